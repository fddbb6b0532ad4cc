#pragma once
// Device detection as the wait dialog runs it: the service calls on a worker thread with a
// connection of its own, and the answer applied to the device on the GUI thread.
//
// The worker only talks to the service: it gets copies of what it needs (address,
// community, the device's type, the type ids the configuration knows, the id counter) and
// returns what the service said. The device and the configuration are touched only when the
// answer is applied, so an abandoned detection changes nothing and a failure leaves the
// device as it was.
#include <QObject>
#include <QString>
#include <QThread>
#include <QVector>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "configeditor/core/editor_document.h"

namespace ov::editor {

enum class DetectionMode {
    // Ask the service which device type answers at the address, then define the device
    // with it (with the device's own type when the service recognises none).
    Detect,
    // Keep the device's type and let the service define its measures and traps.
    Define,
};

// What a detection worker gets, copied on the GUI thread.
struct DetectionRequest {
    DetectionMode mode = DetectionMode::Detect;
    QString host;
    QString community;
    // The document's session, which the worker's connection joins; -1 when it has none.
    int32_t userId = -1;
    // What the worker tells the service about this computer when it must open a session of
    // its own (the document's is gone).
    QString computerName;
    // The device's type; -1 when it has none.
    int16_t currentTypeId = -1;
    // The device types of the configuration: a detected id that is not among them is taken
    // as no detection.
    QVector<int16_t> knownTypeIds;
    // The configuration's id counter, where the service starts the ids of what it finds.
    uint32_t lastSequence = 0;
};

// The type id the service's detection answers for a device that gave no answer at all (it
// could not be resolved, or said nothing within the time-out); any other negative id means
// the device answered with an identifier no type of the configuration begins.
inline constexpr int16_t kDetectedNoAnswer = -2;

// What the service answered.
struct DetectionAnswer {
    // Non-empty when no connection could be opened, or the detection call got no answer.
    QString error;
    // The id the service detected (detect mode); -1 for none.
    int16_t detectedTypeId = -1;
    // The device did not answer the service: nothing was defined, whatever its type.
    bool noAnswer = false;
    // The UDP port the service asked the device on, as the service tells it; 0 when it did
    // not say.
    uint16_t agentPort = 0;
    // The type the device was defined with; -1 when none was found.
    int16_t typeId = -1;
    bool defineRan = false;
    DeviceDefinition definition;
};

// The request for a device of the document's configuration.
DetectionRequest makeDetectionRequest(const EditorDocument& doc, const qlm_snmp_device& device,
                                      DetectionMode mode);

// Runs on the worker thread: the service calls of the request, nothing else. Once `abandoned`
// is set no further call is made.
DetectionAnswer runDeviceDetection(ServiceClient& client, const DetectionRequest& request,
                                   const std::atomic<bool>* abandoned = nullptr);

// Runs on the GUI thread: puts a successful answer into the device and says whether the
// device was defined. A failure leaves the device untouched and shows its message through
// the document. The device keeps its id (stored data refers to it), its read period, and its
// name when the service found none.
bool applyDeviceDetection(EditorDocument& doc, qlm_snmp_device& device,
                          const DetectionRequest& request, const DetectionAnswer& answer);

// The device's measures, traps and checks are about to be replaced: the selection lets go of
// them (the device stays selected), so nothing refers to a removed item.
void releaseDeviceItems(Selection& selection, const qlm_snmp_device& device);

// One detection on a thread of its own ("detect"). The worker belongs to the application
// object: when its dialog is gone it finishes unobserved and deletes itself, and a program
// that ends meanwhile waits for the call, which ends by its own time-out. No thread is ever
// killed.
class DetectionWorker : public QObject {
    Q_OBJECT
  public:
    using ClientFactory = EditorDocument::ClientFactory;

    // A worker not started yet: connect to `finished` first, then start it, so a quick
    // answer cannot pass unseen.
    static DetectionWorker* create(ClientFactory factory, DetectionRequest request);
    // Starts the thread; `finished` reports the answer once.
    void start();
    ~DetectionWorker() override;

    bool isRunning() const;
    // Nobody waits for the answer any more: the worker makes no further call.
    void abandon() { m_abandoned = true; }

  signals:
    // Emitted on the worker thread: connect it queued, so only the GUI thread applies it.
    void finished(const ov::editor::DetectionAnswer& answer);

  private:
    DetectionWorker(ClientFactory factory, DetectionRequest request);
    void run();

    ClientFactory m_factory;
    DetectionRequest m_request;
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_abandoned{false};
};

}  // namespace ov::editor

Q_DECLARE_METATYPE(ov::editor::DetectionAnswer)

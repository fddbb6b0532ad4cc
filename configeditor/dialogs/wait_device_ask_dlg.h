#pragma once
// The waiting box of device detection: it runs the detection on a worker with a connection
// of its own and closes itself when the answer has been put into the device (accepted) or
// the detection failed (rejected, with the message shown). Cancel closes it at once; the
// worker then finishes unobserved and its answer is dropped.
#include <QPointer>

#include "configeditor/core/device_detection.h"
#include "desktop/common/transparent_image_dialog.h"

class QLabel;

namespace ov::gui {
class CHyperButtonEx;
}

namespace ov::editor {

class CdlgWaitDeviceAsk : public gui::CTransparentImageDialog {
    Q_OBJECT
  public:
    // The device belongs to the document's configuration. Define keeps the device's type
    // and reads its measures and traps; Detect asks which type answers at its address first.
    CdlgWaitDeviceAsk(EditorDocument& doc, qlm_snmp_device* device, DetectionMode mode,
                      QWidget* parent = nullptr);
    ~CdlgWaitDeviceAsk() override;

    DetectionMode mode() const { return m_mode; }
    // The detection under way; null before the box is shown and once it has ended.
    DetectionWorker* worker() const { return m_worker; }

    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void start();
    void onFinished(const ov::editor::DetectionAnswer& answer);

    EditorDocument& m_doc;
    qlm_snmp_device* m_device;
    DetectionMode m_mode;
    DetectionRequest m_request;
    QLabel* m_text;
    gui::CHyperButtonEx* m_cancel;
    QPointer<DetectionWorker> m_worker;
    bool m_started = false;
    // Set once the box closed: a later answer is dropped.
    bool m_closed = false;
};

}  // namespace ov::editor

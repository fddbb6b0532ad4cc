#include "configeditor/core/device_detection.h"

#include <QCoreApplication>
#include <exception>
#include <optional>

#include "configeditor/core/editor_strings.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/service_messages.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;

namespace {

QString joined(const char* what, const QString& why) {
    if (why.isEmpty())
        return toQString(what);
    return toQString(what) + latin(": ") + why;
}

// The session the worker's connection calls under; 0 with the client's failure. It joins the
// document's session, so the editor is listed once; when that session is gone (the service
// restarted since the document connected), GetConfig opens one for the connection, as for
// every client, since an unknown caller's detection would answer nothing as success.
int32_t detectionSession(ServiceClient& client, const DetectionRequest& request) {
    if (gui::isSessionId(request.userId)) {
        const std::optional<int32_t> joined = gui::joinSession(client, request.userId);
        if (!joined)
            return 0;
        if (*joined != 0)
            return *joined;
    }
    Bytes config;
    Bytes icons;
    Bytes bigIcons;
    int32_t opened = 0;
    if (client.GetConfig(gui::toStdString(request.computerName), gui::kAppTypeEditor, config, icons,
                         bigIcons, opened) != S_OK)
        return 0;
    return opened;
}

}  // namespace

DetectionRequest makeDetectionRequest(const EditorDocument& doc, const qlm_snmp_device& device,
                                      DetectionMode mode) {
    DetectionRequest request;
    request.mode = mode;
    request.host = toQString(device.network_address());
    request.community = toQString(device.read_community());
    request.computerName = doc.computerName();
    request.userId = doc.userId();
    if (const qlm_snmp_device_type* type = device.device_type())
        request.currentTypeId = static_cast<int16_t>(type->id());
    if (const qlm_snmp_config* config = doc.config()) {
        for (const qlm_snmp_device_type* type : config->device_types())
            request.knownTypeIds.push_back(static_cast<int16_t>(type->id()));
        request.lastSequence = static_cast<uint32_t>(config->next_id());
    }
    return request;
}

DetectionAnswer runDeviceDetection(ServiceClient& client, const DetectionRequest& request,
                                   const std::atomic<bool>* abandoned) {
    DetectionAnswer answer;
    const int32_t userId = detectionSession(client, request);
    if (userId == 0) {
        answer.error =
            gui::serviceErrorMessage(toQString(text::kCannotDetect), client.lastServiceError());
        return answer;
    }
    int16_t typeId = request.currentTypeId;
    if (request.mode == DetectionMode::Detect) {
        const DetectedType detected =
            callDetectDeviceType(client, userId, request.host, request.community);
        if (!detected.answered) {
            answer.error =
                gui::serviceErrorMessage(toQString(text::kCannotDetect), client.lastServiceError());
            return answer;
        }
        answer.detectedTypeId = detected.typeId;
        answer.agentPort = detected.agentPort;
        // A silent device is defined neither by a detected type nor by its own: the
        // definition would replace its items with the type's bare copies.
        if (detected.typeId == kDetectedNoAnswer) {
            answer.noAnswer = true;
            return answer;
        }
        // An id this configuration does not hold cannot be applied: it counts as none, and
        // the device's own type (if any) is defined again.
        if (detected.typeId >= 0 && request.knownTypeIds.contains(detected.typeId))
            typeId = detected.typeId;
    }
    // The service defines nothing without a type; asking it anyway would only fail.
    if (typeId < 0 || !request.knownTypeIds.contains(typeId))
        return answer;
    // Discovery walks the device's tables: not worth doing for an answer nobody takes.
    if (abandoned && abandoned->load())
        return answer;
    answer.typeId = typeId;
    answer.defineRan = true;
    answer.definition = callDefineDeviceItems(client, userId, request.host, request.community,
                                              typeId, request.lastSequence);
    return answer;
}

bool applyDeviceDetection(EditorDocument& doc, qlm_snmp_device& device,
                          const DetectionRequest& request, const DetectionAnswer& answer) {
    if (!answer.error.isEmpty()) {
        doc.reportError(answer.error);
        return false;
    }
    if (answer.noAnswer) {
        // The port is the one the service used (an address without one takes the service's
        // setting), never one guessed here.
        if (answer.agentPort != 0)
            doc.reportError(toQString(text::kDeviceDidNotAnswer)
                                .arg(request.host.trimmed())
                                .arg(answer.agentPort)
                                .arg(request.community));
        else
            doc.reportError(toQString(text::kDeviceDidNotAnswerAtAddress)
                                .arg(request.host.trimmed(), request.community));
        return false;
    }
    if (answer.typeId < 0) {
        if (answer.detectedTypeId >= 0)
            doc.reportError(toQString(text::kDeviceTypeNotInConfig).arg(answer.detectedTypeId));
        else
            doc.reportError(toQString(text::kDeviceTypeUnknown).arg(request.host.trimmed()));
        return false;
    }
    if (!answer.definition.ok) {
        // Shows the service's reason; the device stays as it is.
        doc.applyDeviceDefinition(&device, answer.definition);
        return false;
    }
    releaseDeviceItems(doc.selection(), device);
    const int32_t id = device.id();
    const int32_t period = device.read_period();
    const std::string name = device.name();
    if (!doc.applyDeviceDefinition(&device, answer.definition))
        return false;
    // The service describes a new device; this one keeps what the user and the stored data
    // know it by.
    device.set_id(id);
    device.set_read_period(period);
    if (device.name().empty())
        device.set_name(name);
    doc.objectChangedBy(&device);
    return true;
}

void releaseDeviceItems(Selection& selection, const qlm_snmp_device& device) {
    if (selection.device != &device)
        return;
    selection.measure = nullptr;
    selection.check = nullptr;
    selection.trap = nullptr;
    selection.trapVariable = nullptr;
    selection.group = nullptr;
    selection.selectedObject = const_cast<qlm_snmp_device*>(&device);
}

// ---------------------------------------------------------------------------------------

DetectionWorker::DetectionWorker(ClientFactory factory, DetectionRequest request)
    : m_factory(std::move(factory)), m_request(std::move(request)) {}

DetectionWorker* DetectionWorker::create(ClientFactory factory, DetectionRequest request) {
    qRegisterMetaType<ov::editor::DetectionAnswer>();
    auto* worker = new DetectionWorker(std::move(factory), std::move(request));
    worker->setParent(QCoreApplication::instance());
    return worker;
}

void DetectionWorker::start() {
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->setObjectName(latin("detect"));
    connect(m_thread.get(), &QThread::finished, this, &QObject::deleteLater);
    m_thread->start();
}

DetectionWorker::~DetectionWorker() {
    if (m_thread)
        m_thread->wait();
}

bool DetectionWorker::isRunning() const {
    return m_thread && m_thread->isRunning();
}

void DetectionWorker::run() {
    DetectionAnswer answer;
    try {
        gui::ServiceError error;
        std::unique_ptr<ServiceClient> client = m_factory ? m_factory(error) : nullptr;
        if (!m_factory)
            answer.error = joined(text::kCannotConnect, toQString(text::kNoWorkerConnection));
        else if (!client)
            answer.error = gui::serviceErrorMessage(toQString(text::kCannotConnect), error);
        else if (!client->isConnected())
            answer.error = gui::serviceErrorMessage(toQString(text::kCannotConnect),
                                                    client->lastServiceError());
        else
            answer = runDeviceDetection(*client, m_request, &m_abandoned);
    } catch (const std::exception& e) {
        answer = {};
        answer.error =
            gui::serviceErrorMessage(toQString(text::kCannotDetect), gui::serviceErrorOf(e));
    }
    emit finished(answer);
}

}  // namespace ov::editor

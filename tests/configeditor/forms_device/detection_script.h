#pragma once
// A scripted service for device detection that answers every worker's own connection, and can
// hold the detection call until the test releases it (a device that answers slowly).
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "configeditor/core/editor_document.h"
#include "fakes/service_client/fake_service_client.h"
#include "model/config.h"

namespace ov::editor::testing {

inline constexpr int32_t kWorkerSession = 42;

struct DetectionScript {
    // Answers; read by the worker threads, set by the test before the dialog opens.
    int16_t detectedTypeId = -1;
    // The port the service says it asked the device on (0: it does not say).
    uint16_t agentPort = 0;
    bool detectFails = false;
    int16_t defineResult = 0;
    Bytes deviceData;
    uint32_t lastSequence = 0;
    bool connectFails = false;
    bool holdDetect = false;

    // What the workers did; guarded by mutex.
    std::mutex mutex;
    std::condition_variable changed;
    int detectCalls = 0;
    int defineCalls = 0;
    int16_t definedTypeId = -2;
    uint32_t sentSequence = 0;
    int32_t sentUserId = 0;
    std::string sentHost;
    bool released = false;

    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    int detectCount() {
        std::lock_guard lock(mutex);
        return detectCalls;
    }
    int defineCount() {
        std::lock_guard lock(mutex);
        return defineCalls;
    }
};

// The factory the document hands to its workers: each connection is a fake that answers from
// the script.
inline EditorDocument::ClientFactory scriptedFactory(std::shared_ptr<DetectionScript> script) {
    return [script](gui::ServiceError& error) -> std::unique_ptr<gui::ServiceClient> {
        if (script->connectFails) {
            error = {gui::ServiceFailure::connectionRefused, QStringLiteral("connection refused")};
            return nullptr;
        }
        auto client = std::make_unique<gui::testing::FakeServiceClient>();
        // The session of this connection, not the document's.
        client->userId = kWorkerSession;
        client->onGetDeviceTypeIDbyHost = [script](int32_t, const std::string& host,
                                                   const std::string&, int16_t& typeId,
                                                   int16_t& result) {
            std::unique_lock lock(script->mutex);
            ++script->detectCalls;
            script->sentHost = host;
            script->changed.notify_all();
            if (script->holdDetect)
                script->changed.wait(lock, [&] { return script->released; });
            typeId = script->detectedTypeId;
            result = static_cast<int16_t>(script->agentPort);
            return script->detectFails ? gui::kCallFailed : gui::S_OK;
        };
        client->onDefineDeviceMeasureAndTrap =
            [script](int32_t userId, const std::string&, const std::string&, int16_t typeId,
                     uint32_t& lastSequence, Bytes& data, int16_t& result) {
                std::lock_guard lock(script->mutex);
                ++script->defineCalls;
                script->sentUserId = userId;
                script->definedTypeId = typeId;
                script->sentSequence = lastSequence;
                result = script->defineResult;
                if (result >= 0) {
                    data = script->deviceData;
                    lastSequence = script->lastSequence;
                }
                return gui::S_OK;
            };
        return client;
    };
}

// A device as the service describes it: named after the agent, two measures and a trap with
// ids from `firstId`, of device type `typeId` (-1 none).
inline Bytes serviceDevice(qlm_snmp_config& config, int32_t firstId, int32_t typeId,
                           const std::string& name) {
    qlm_snmp_device device(firstId, name, 3, 60, "192.0.2.10", "public");
    device.link_device_type(config.device_type_at(config.device_type_index(typeId)));
    qlm_snmp_measure_type* type = config.measure_type_at(0);
    device.add_measure(
        std::make_unique<qlm_snmp_measure>(firstId + 1, "Датчик 1", 1, nullptr,
                                           snmp_oid{1, 3, 6, 1, 4, 1, 1}, 1.0, type, 0.0),
        config);
    device.add_measure(
        std::make_unique<qlm_snmp_measure>(firstId + 2, "Датчик 2", 1, nullptr,
                                           snmp_oid{1, 3, 6, 1, 4, 1, 2}, 0.1, type, 0.0),
        config);
    device.append_trap_item(std::make_unique<qlm_snmp_trap>(firstId + 3, "Авария питания", 2));
    config_blob blob;
    device.serialize(blob);
    return blob.written();
}

// A device without a type, added to the configuration.
inline qlm_snmp_device* untypedDevice(qlm_snmp_config& config) {
    return config.add_device(std::make_unique<qlm_snmp_device>(
        config.new_id(), "Коммутатор без типа", 0, 60, "192.0.2.30", "public"));
}

// The names of a device's measures and traps, in list order.
inline std::vector<std::string> itemNames(const qlm_snmp_device_common& owner) {
    std::vector<std::string> names;
    for (const qlm_snmp_named_item* item : owner.measures())
        names.push_back(item->name());
    names.push_back("|");
    for (const qlm_snmp_named_item* item : owner.traps())
        names.push_back(item->name());
    return names;
}

}  // namespace ov::editor::testing

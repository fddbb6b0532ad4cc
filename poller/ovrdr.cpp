// The exports of the polling engine plug-in OVRdr.so (declared in ovrdr_api.h).
//
// One running configuration per process. The life-cycle exports (Prepare, Start, Stop,
// SaveConfig, UnPrepare) run one at a time under the module lock; the query exports read
// only the snapshot that the poll thread publishes after each cycle, and getMainConfig an
// atomic pointer, so none of them waits for the poll thread or for a life-cycle export.
// The detection exports use the running configuration for as long as they run; UnPrepare
// waits for them before it destroys it.
// The callbacks run on the poll thread and must not call the life-cycle exports (UnPrepare
// waits for that thread).
#include <chrono>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>

#include "model/alarm_record.h"
#include "model/event_log_helper.h"
#include "model/shared_helpers.h"
#include "platform/settings.h"
#include "poller/config_reader.h"
#include "poller/counter_state_file.h"
#include "poller/device_detection.h"
#include "poller/device_reader_factory.h"
#include "poller/discovery_builders.h"
#include "poller/engine_events.h"
#include "poller/engine_queries.h"
#include "poller/engine_settings.h"
#include "poller/ovrdr_api.h"
#include "poller/pinger.h"
#include "poller/snmp/qlm_snmp_session.h"
#include "poller/trap_handler.h"

namespace {

struct Module {
    std::mutex mutex;                                // serialises the life-cycle exports
    std::unique_ptr<qlm_snmp_config_reader> reader;  // guarded by mutex
    loadConfigCallback load_config = nullptr;        // guarded by mutex
    saveConfigCallback save_config = nullptr;        // guarded by mutex
    std::atomic<qlm_snmp_config_reader*> main_config{nullptr};
    // Held shared by a detection while it uses main_config, exclusively by UnPrepare while it
    // takes the configuration down.
    std::shared_mutex config_use;
    const std::shared_ptr<ov::poller::SnapshotBoard> board =
        std::make_shared<ov::poller::SnapshotBoard>();
    // The trap session of the run UnPrepare ended, still bound: a restart of polling (a
    // configuration save) listens on with it, so no trap is lost while the port would be
    // closed. A later Prepare for another address or port, or one that comes after
    // kept_trap_limit (polling was stopped, and what waits in the socket is stale), closes it
    // first.
    std::unique_ptr<qlm_snmp_session> kept_trap_session;    // guarded by mutex
    std::string kept_trap_address;                          // guarded by mutex
    uint16_t kept_trap_port = 0;                            // guarded by mutex
    std::chrono::steady_clock::time_point kept_trap_since;  // guarded by mutex
};

constexpr std::chrono::seconds kept_trap_limit{10};

// Never destroyed: a host may still call an export while the process exits, and the
// running configuration is only ever torn down by UnPrepare.
Module& module() {
    static Module* instance = new Module;
    return *instance;
}

template <class Result, class Body>
Result guarded_export(const char* name, Result fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        try {
            report_event(ov::poller::event_poll_failed, event_type_error, 0,
                         std::string(name) + " failed: " + e.what(), 1);
        } catch (...) {
        }
    } catch (...) {
        try {
            report_event(ov::poller::event_poll_failed, event_type_error, 0,
                         std::string(name) + " failed: unknown exception", 1);
        } catch (...) {
        }
    }
    return fallback;
}

// The kept trap session when it fits the settings and is recent; any other is closed.
std::unique_ptr<qlm_snmp_session> take_kept_trap_session(Module& m,
                                                         const ov::poller::SnmpSettings& snmp) {
    std::unique_ptr<qlm_snmp_session> kept = std::move(m.kept_trap_session);
    if (kept && m.kept_trap_address == snmp.trap_address && m.kept_trap_port == snmp.trap_port &&
        std::chrono::steady_clock::now() - m.kept_trap_since <= kept_trap_limit)
        return kept;
    return nullptr;
}

// Module mutex held.
std::unique_ptr<qlm_snmp_config_reader> new_running_configuration(Module& m) {
    // The trap times are local standard time: the zone must be known.
    tzset();
    const ov::poller::SnmpSettings snmp = ov::poller::read_snmp_settings(ov::platform::Settings());
    std::unique_ptr<qlm_snmp_session> kept = take_kept_trap_session(m, snmp);
    ov::poller::EngineOptions options;
    options.open_trap_session = !kept;
    options.reader_factory = ov::poller::make_device_reader;
    options.board = module().board;
    options.agent_port = snmp.agent_port;
    options.trap_port = snmp.trap_port;
    options.trap_address = snmp.trap_address;
    options.request_variables = snmp.request_variables;
    options.spread_first_polls = true;
    options.pinger = std::make_shared<ov::poller::IcmpPinger>();
    auto reader = std::make_unique<qlm_snmp_config_reader>(std::move(options));
    reader->adopt_trap_session(std::move(kept));
    reader->set_trap_handler(std::make_unique<ov::poller::SnmpTrapHandler>());
    reader->set_state_store(
        std::make_unique<ov::poller::CounterStateFile>(module_folder() + "Orvane.dat"));
    return reader;
}

}  // namespace

extern "C" {

OVRDR_API void Start(void) {
    guarded_export("Start", 0, [] {
        Module& m = module();
        std::lock_guard lock(m.mutex);
        if (m.reader)
            m.reader->start();
        return 0;
    });
}

OVRDR_API void Stop(void) {
    guarded_export("Stop", 0, [] {
        Module& m = module();
        std::lock_guard lock(m.mutex);
        if (m.reader)
            m.reader->stop();
        return 0;
    });
}

OVRDR_API qlm_snmp_config* getMainConfig(void) {
    return module().main_config.load();
}

OVRDR_API void Prepare(addDataCallback add_data, raiseAlarmCallback raise_alarm,
                       releaseAlarmCallback release_alarm, addTrapCallback add_trap,
                       loadConfigCallback load_config, saveConfigCallback save_config) {
    guarded_export("Prepare", 0, [&] {
        Module& m = module();
        std::lock_guard lock(m.mutex);
        m.load_config = load_config;
        m.save_config = save_config;
        const ov::poller::CallbackSet callbacks{add_data, raise_alarm, release_alarm, add_trap};
        if (m.reader) {
            m.reader->set_callbacks(callbacks);
            return 0;
        }
        std::unique_ptr<qlm_snmp_config_reader> reader = new_running_configuration(m);
        reader->set_callbacks(callbacks);
        // Filled before any other export can see it. A configuration that did not load is
        // never run: its first cycle would rewrite the counter state for what it lacks, and
        // every counter reading and open alarm of the stored state would be lost.
        if (load_config && !load_config_succeeded(load_config(reader.get())))
            return 0;
        reader->publish_snapshot(true);
        m.reader = std::move(reader);
        m.main_config = m.reader.get();
        return 0;
    });
}

OVRDR_API int32_t SaveConfig(void) {
    return guarded_export("SaveConfig", int32_t{0}, [] {
        Module& m = module();
        std::lock_guard lock(m.mutex);
        if (!m.reader || !m.save_config)
            return int32_t{0};
        // Detection may move the id counter at the same time; the saved counter is then
        // either before or after a definition, never torn.
        std::lock_guard ids(ov::poller::detection_id_mutex());
        return m.save_config(m.reader.get());
    });
}

static_assert(testDevice_no_answer == ov::poller::detected_no_answer);

OVRDR_API int32_t testDevice(qlm_snmp_config* config, const char* host, const char* community) {
    return testDeviceOnPort(config, host, community, nullptr);
}

OVRDR_API int32_t testDeviceOnPort(qlm_snmp_config*, const char* host, const char* community,
                                   uint16_t* agent_port) {
    if (agent_port)
        *agent_port = 0;
    return guarded_export("testDevice", int32_t{-1}, [&] {
        if (!host || !community)
            return int32_t{-1};
        Module& m = module();
        std::shared_lock use(m.config_use);
        qlm_snmp_config_reader* config = m.main_config.load();
        if (!config)
            return int32_t{-1};
        return ov::poller::detect_device_type(
            *config, host, community, ov::poller::read_detection_options(ov::platform::Settings()),
            agent_port);
    });
}

OVRDR_API int32_t defineDeviceMeasureAndTrap(qlm_snmp_config* id_counter, const char* host,
                                             const char* community, qlm_snmp_device** out_device,
                                             int32_t device_type_id) {
    return guarded_export("defineDeviceMeasureAndTrap", int32_t{-1}, [&] {
        if (!host || !community || !out_device)
            return int32_t{-1};
        Module& m = module();
        std::shared_lock use(m.config_use);
        qlm_snmp_config_reader* config = m.main_config.load();
        if (!config)
            return int32_t{-1};
        // The caller's configuration names where the new ids begin, and learns where they
        // ended; the running configuration's counter is set and read only here, under the
        // locks that keep it alive and its ids apart.
        if (id_counter && id_counter != config) {
            std::lock_guard ids(ov::poller::detection_id_mutex());
            config->set_next_id(id_counter->next_id());
        }
        std::unique_ptr<qlm_snmp_device> device;
        const int32_t result =
            ov::poller::define_device(*config, host, community, device_type_id, device,
                                      ov::poller::read_detection_options(ov::platform::Settings()));
        // Only a complete device is handed out; the caller's pointer is left alone otherwise.
        if (result >= 0 && device) {
            if (id_counter && id_counter != config) {
                std::lock_guard ids(ov::poller::detection_id_mutex());
                id_counter->set_next_id(config->next_id());
            }
            *out_device = device.release();
        }
        return result;
    });
}

OVRDR_API int32_t getDeviceMeasureData(int32_t device_id, int32_t measure_id, uint8_t* buffer,
                                       int32_t size) {
    return guarded_export("getDeviceMeasureData", int32_t{0}, [&] {
        return ov::poller::copy_measure_data(module().board->current().get(), device_id, measure_id,
                                             buffer, size);
    });
}

OVRDR_API qlm_snmp_alarm_list_record* getCurrentAlarmRecord(int32_t index) {
    return guarded_export(
        "getCurrentAlarmRecord", static_cast<qlm_snmp_alarm_list_record*>(nullptr), [&] {
            return new (std::nothrow) qlm_snmp_alarm_list_record(
                ov::poller::alarm_record_at(module().board->current().get(), index));
        });
}

OVRDR_API int32_t getCurrentAlarmRecordCount(void) {
    return guarded_export("getCurrentAlarmRecordCount", int32_t{0},
                          [] { return ov::poller::alarm_count(module().board->current().get()); });
}

OVRDR_API void UnPrepare(void) {
    guarded_export("UnPrepare", 0, [] {
        Module& m = module();
        std::lock_guard lock(m.mutex);
        if (!m.reader)
            return 0;
        m.main_config = nullptr;
        // A detection that still uses the configuration ends first.
        std::unique_lock use(m.config_use);
        // Joins the poll thread before anything is freed; the trap port stays bound for the
        // next run.
        m.kept_trap_session = m.reader->take_trap_session();
        m.kept_trap_address = m.reader->options().trap_address;
        m.kept_trap_port = m.reader->options().trap_port;
        m.kept_trap_since = std::chrono::steady_clock::now();
        m.reader.reset();
        m.board->clear();
        return 0;
    });
}

OVRDR_API double getDeviceMeasureDoubleData(int32_t device_id, int32_t measure_id) {
    return guarded_export("getDeviceMeasureDoubleData", missing_value, [&] {
        return ov::poller::measure_double(module().board->current().get(), device_id, measure_id);
    });
}

}  // extern "C"

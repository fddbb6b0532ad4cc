#pragma once
// The service's one server object: the requested polling state (kept in the settings file as
// ServiceState, so polling resumes after a restart), the program runs, the plug-in binding
// and the alarm dispatcher of the current run.
//
// One long-lived supervisor thread owns the program runs. Start, Stop and a configuration
// save only change the requested state (a save: a pause of it) and wait for the supervisor,
// so two runs never overlap. A run binds the plug-ins, prepares and starts the polling engine and
// drives the storage writer every loop period until the requested state becomes 0; it then stops
// polling, makes a last writer pass, unprepares the engine and then the writer, so nothing
// that was polled is lost.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "service/alarm_dispatcher.h"
#include "service/notifier_library.h"
#include "service/plugin_loader.h"
#include "service/stored_config_cache.h"

namespace ov::service {

inline constexpr const char* service_state_value_name = "ServiceState";

// Event ids of the program runs (category 4).
inline constexpr uint32_t event_raise_failed = 0xC0000107;
inline constexpr uint32_t event_start_program = 0x4000010D;
inline constexpr uint32_t event_plugins_not_bound = 0xC000010E;
inline constexpr uint32_t event_stop_program = 0x4000010F;
inline constexpr uint32_t event_run_failed = 0xC000010F;
// The stored configuration cannot be loaded: polling does not start, or waits for it.
inline constexpr uint32_t event_config_not_loaded = 0xC0000110;
// A configuration that a run waited for has loaded: polling starts.
inline constexpr uint32_t event_config_loaded = 0x40000110;
// The service starts without polling: ServiceState is 0 or missing.
inline constexpr uint32_t event_polling_off = 0x8000010D;

struct ServerOptions {
    // Where the plug-ins lie, ending with "/".
    std::string plugin_folder;
    // The settings file (ServiceState, StorageType).
    std::string settings_path;
    // The pause of the program loop between two writer passes.
    std::chrono::milliseconds loop_period{300};
    // How often a run loads a database configuration again that could not be loaded yet
    // (the database is away): as often as the SQL writer tries its connection again.
    std::chrono::milliseconds config_retry_interval{5000};
    // How long the service's stop lets a run write before it interrupts the writer: a run
    // still writing then waits on a database that does not answer, and the writer keeps what
    // it holds in its spool instead (the SQL writer; the log-file writer has no interrupt).
    std::chrono::milliseconds writer_patience{5000};
    // Monotonic time of those attempts; the steady clock when empty (tests inject theirs).
    std::function<std::chrono::steady_clock::time_point()> clock;
};

class server_object {
  public:
    // Reads ServiceState and starts the supervisor; when polling is requested the first run
    // starts at once.
    explicit server_object(ServerOptions options);
    // Ends polling in order (the settings keep the requested state) and the supervisor.
    ~server_object();
    server_object(const server_object&) = delete;
    server_object& operator=(const server_object&) = delete;

    // The requested state: 1 polling wanted, 0 not.
    uint32_t get_server_state() const;
    // Writes 1, starts a run unless one runs (also after a failed start) and waits until the
    // run is polling or its start failed. True when it polls.
    bool request_start();
    // Writes 0 and waits until the run has ended.
    void request_stop();
    // The same two with their wait bounded (0: no wait at all). request_start: true when it
    // polls by then; a start not yet settled still takes place. request_stop: true when no
    // run is active by then (or a later Start superseded the stop); a run that is still
    // ending goes on ending.
    bool request_start(std::chrono::milliseconds bound);
    bool request_stop(std::chrono::milliseconds bound);
    // SIGTERM: the state becomes 0 in memory only; waits at most bound for the run to end,
    // interrupting the writer once the writer's patience has passed. True when it ended in
    // time.
    bool shutdown(std::chrono::milliseconds bound);

    // A configuration save: polling pauses while the store is rewritten and then resumes
    // as it was requested. Neither touches the requested state or ServiceState, so a
    // service killed during a save polls again when it starts (only a client's Stop keeps
    // polling off). pause_for_save: true when no run is active by then (0: no wait at all);
    // a run still ending goes on ending. resume_after_save: when polling is requested, a
    // new run starts (after one that is still ending), and it waits like request_start;
    // false when it does not poll by then or polling is not requested.
    bool pause_for_save(std::chrono::milliseconds bound);
    bool resume_after_save(std::chrono::milliseconds bound);

    // True while no program run is active.
    bool program_stopped() const;
    // The number of runs started so far (a start that failed counts).
    uint64_t run_count() const;

    PluginLoader& loader() { return m_loader; }
    // The dispatcher of the current or last run, null before the first.
    std::shared_ptr<alarm_dispatcher> current_dispatcher() const;
    std::shared_ptr<NotifierLibrary> notifier() const { return m_notifier; }
    // A copy of the configuration the last run started polling with, null before one did.
    // The client queries take a caller's rights over values and alarms from it while the
    // stored configuration cannot be read (a database away).
    std::shared_ptr<kept_configuration> running_configuration() const;
    // The configuration lock of the notification test, held while it reads the configuration
    // it is handed. The client calls keep the stored configuration under locks of their own.
    std::timed_mutex& config_mutex() { return m_config_mutex; }

    // The engine's alarm callbacks; they reach the server object of the process.
    static int32_t raiseAlarm(qlm_snmp_alarm_record* record);
    static int32_t releaseAlarm(qlm_snmp_alarm_record* record);

  private:
    // ServiceState as stored, 0 when missing or unreadable; a start without polling says
    // why and how to start it.
    uint32_t read_requested_state() const;
    // Waits on m_state_changed until ready holds; max(): without end, 0 or less: not at all.
    template <class Predicate>
    bool wait_bounded(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds bound,
                      Predicate ready);
    void write_requested_state(uint32_t value);
    // Wakes the supervisor for the start of that generation and waits (bounded) until it
    // polls or its start failed; true when it polls.
    bool wait_for_start(uint64_t generation, std::chrono::milliseconds bound);
    void supervise(std::stop_token stop);
    void program_thread();
    std::shared_ptr<const PluginBindings> start_program();
    // True once the engine holds a loaded configuration. A file configuration that does not
    // load ends the run; a database one is loaded again every retry interval while the run
    // is wanted (the start settles meanwhile, as not polling).
    bool wait_for_configuration(const PluginBindings& bindings);
    std::chrono::steady_clock::time_point now() const;
    // Under m_state_mutex.
    bool keep_running() const;
    void run_loop(const PluginBindings& bindings);
    // What the alarm callbacks hand a record to, taken together under m_dispatcher_mutex.
    struct AlarmTargets {
        std::shared_ptr<const PluginBindings> bindings;
        std::shared_ptr<alarm_dispatcher> dispatcher;
    };
    AlarmTargets alarm_targets() const;
    void on_raise(qlm_snmp_alarm_record* record);
    void on_release(qlm_snmp_alarm_record* record);

    const ServerOptions m_options;
    PluginLoader m_loader;
    const std::shared_ptr<NotifierLibrary> m_notifier;
    std::timed_mutex m_config_mutex;

    mutable std::mutex m_state_mutex;
    std::condition_variable_any m_state_changed;
    uint32_t m_requested_state = 0;     // guarded by m_state_mutex
    bool m_run_active = false;          // guarded by m_state_mutex
    bool m_polling = false;             // guarded by m_state_mutex
    bool m_exiting = false;             // guarded by m_state_mutex
    uint32_t m_save_pauses = 0;         // guarded by m_state_mutex: saves under way
    uint64_t m_start_generation = 0;    // guarded by m_state_mutex: starts asked for
    uint64_t m_handled_generation = 0;  // guarded by m_state_mutex: starts the supervisor took
    uint64_t m_settled_generation = 0;  // guarded by m_state_mutex: starts that polled or failed
    uint64_t m_runs = 0;                // guarded by m_state_mutex

    mutable std::mutex m_dispatcher_mutex;
    std::shared_ptr<alarm_dispatcher> m_dispatcher;  // guarded by m_dispatcher_mutex
    // The binding of the polling run, for the alarm callbacks.
    std::shared_ptr<const PluginBindings> m_run_bindings;  // guarded by m_dispatcher_mutex
    std::shared_ptr<kept_configuration> m_running_config;  // guarded by m_dispatcher_mutex

    std::jthread m_supervisor;  // last: starts once everything above is ready
};

}  // namespace ov::service

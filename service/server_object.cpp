#include "service/server_object.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>

#include "model/config.h"
#include "model/config_blob.h"
#include "model/event_log_helper.h"
#include "platform/error.h"
#include "platform/settings.h"
#include "service/service_settings.h"

namespace ov::service {
namespace {

constexpr uint16_t service_category = 4;

// The engine's callbacks carry no context: they reach the process's one server object here.
std::atomic<server_object*> g_server{nullptr};

void name_this_thread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

// The configuration as written and read back into one of the service's own; null when that
// fails (the rights then stay those of the run before).
std::shared_ptr<kept_configuration> copy_of(const qlm_snmp_config& config) {
    config_blob blob(qlm_snmp_config::initial_blob_capacity);
    if (config.serialize(blob) != config_ok)
        return nullptr;
    auto copy = std::make_unique<qlm_snmp_config>();
    config_blob in = config_blob::for_reading(blob.written());
    if (copy->deserialize(in) != config_ok)
        return nullptr;
    return std::make_shared<kept_configuration>(std::move(copy));
}

}  // namespace

server_object::server_object(ServerOptions options)
    : m_options(std::move(options)),
      m_loader(m_options.plugin_folder, m_options.settings_path),
      m_notifier(std::make_shared<NotifierLibrary>(m_options.plugin_folder)) {
    m_requested_state = read_requested_state();
    // Polling that was requested before the last stop of the service resumes now.
    if (m_requested_state != 0)
        m_start_generation = 1;
    server_object* expected = nullptr;
    g_server.compare_exchange_strong(expected, this);
    m_supervisor = std::jthread([this](std::stop_token stop) { supervise(stop); });
}

server_object::~server_object() {
    shutdown(std::chrono::hours(24));
    m_supervisor.request_stop();
    if (m_supervisor.joinable())
        m_supervisor.join();
    server_object* expected = this;
    g_server.compare_exchange_strong(expected, nullptr);
}

uint32_t server_object::read_requested_state() const {
    std::optional<int64_t> value;
    try {
        ov::platform::Settings settings(m_options.settings_path);
        value = settings.number(service_state_value_name);
    } catch (const ov::Error& e) {
        report_settings_trouble(m_options.settings_path, e.what(),
                                "polling is not resumed until a client starts it");
        return 0;
    }
    if (value && *value != 0)
        return 1;
    // A service that runs and never polls must say so, or it is taken for a broken one.
    const std::string& path = m_options.settings_path;
    const std::string why = value ? std::string(service_state_value_name) + " is 0 in '" + path +
                                        "' (a client's Stop keeps it so)"
                                  : "'" + path + "' holds no " + service_state_value_name;
    report_event(event_polling_off, event_type_warning, service_category,
                 "Polling is off: " + why +
                     "; start it with \"Запустить службу\" in the configuration editor, or set " +
                     service_state_value_name +
                     "=number:1 in that file and start the service "
                     "again",
                 2);
    return 0;
}

void server_object::write_requested_state(uint32_t value) {
    // The state in memory counts even when it cannot be kept.
    try {
        ov::platform::Settings settings(m_options.settings_path);
        settings.set_number(service_state_value_name, value);
        settings_read_whole(m_options.settings_path);
    } catch (const ov::Error& e) {
        report_settings_trouble(m_options.settings_path, e.what(),
                                std::string(service_state_value_name) + " " +
                                    std::to_string(value) +
                                    " is kept only until the service stops");
    }
}

uint32_t server_object::get_server_state() const {
    std::lock_guard lock(m_state_mutex);
    return m_requested_state;
}

bool server_object::program_stopped() const {
    std::lock_guard lock(m_state_mutex);
    return !m_run_active;
}

uint64_t server_object::run_count() const {
    std::lock_guard lock(m_state_mutex);
    return m_runs;
}

bool server_object::request_start() {
    return request_start(std::chrono::milliseconds::max());
}

bool server_object::request_start(std::chrono::milliseconds bound) {
    uint64_t generation = 0;
    bool write = false;
    {
        std::lock_guard lock(m_state_mutex);
        if (m_exiting)
            return false;
        const bool pending = m_start_generation != m_handled_generation;
        if (m_requested_state == 0 || (!m_run_active && !pending)) {
            // From stopped, or after a start that failed: a new run.
            write = m_requested_state == 0;
            m_requested_state = 1;
            generation = ++m_start_generation;
        } else {
            generation = m_start_generation;
        }
    }
    if (write)
        write_requested_state(1);
    return wait_for_start(generation, bound);
}

bool server_object::wait_for_start(uint64_t generation, std::chrono::milliseconds bound) {
    m_state_changed.notify_all();
    std::unique_lock lock(m_state_mutex);
    // A Stop that comes meanwhile supersedes this Start: its run may never begin.
    const auto settled = [&] {
        return m_exiting || m_settled_generation >= generation || m_requested_state == 0;
    };
    if (!wait_bounded(lock, bound, settled))
        return false;
    return m_polling;
}

void server_object::request_stop() {
    request_stop(std::chrono::milliseconds::max());
}

bool server_object::request_stop(std::chrono::milliseconds bound) {
    {
        std::lock_guard lock(m_state_mutex);
        m_requested_state = 0;
    }
    write_requested_state(0);
    m_state_changed.notify_all();
    std::unique_lock lock(m_state_mutex);
    // A Start that comes meanwhile supersedes this Stop: the next run may begin before this
    // waiter sees the last one end, and that run is meant to go on.
    return wait_bounded(lock, bound,
                        [&] { return !m_run_active || m_requested_state != 0 || m_exiting; });
}

bool server_object::pause_for_save(std::chrono::milliseconds bound) {
    {
        std::lock_guard lock(m_state_mutex);
        ++m_save_pauses;
    }
    m_state_changed.notify_all();
    std::unique_lock lock(m_state_mutex);
    return wait_bounded(lock, bound, [&] { return !m_run_active || m_exiting; });
}

bool server_object::resume_after_save(std::chrono::milliseconds bound) {
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_state_mutex);
        if (m_save_pauses > 0)
            --m_save_pauses;
        if (m_save_pauses != 0 || m_requested_state == 0 || m_exiting)
            return false;
        // A new run, so that it loads what was saved: also after a start that failed, and
        // after a run that is still ending (the supervisor starts this one after it).
        generation = ++m_start_generation;
    }
    return wait_for_start(generation, bound);
}

template <class Predicate>
bool server_object::wait_bounded(std::unique_lock<std::mutex>& lock,
                                 std::chrono::milliseconds bound, Predicate ready) {
    if (bound == std::chrono::milliseconds::max()) {
        m_state_changed.wait(lock, ready);
        return true;
    }
    if (bound <= std::chrono::milliseconds::zero())
        return ready();
    return m_state_changed.wait_for(lock, bound, ready);
}

bool server_object::shutdown(std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    std::unique_lock lock(m_state_mutex);
    // Not written: polling resumes when the service starts again.
    m_requested_state = 0;
    m_exiting = true;
    m_state_changed.notify_all();
    const auto patience = std::min(bound, m_options.writer_patience);
    if (m_state_changed.wait_for(lock, patience, [&] { return !m_run_active; }))
        return true;
    lock.unlock();
    // A run that writes this long waits on a database that does not answer: the writer
    // lets go of it, and the run's end keeps what the writer holds in its spool.
    if (const auto bindings = alarm_targets().bindings; bindings && bindings->dllfInterruptWriter)
        bindings->dllfInterruptWriter();
    lock.lock();
    return m_state_changed.wait_until(lock, until, [&] { return !m_run_active; });
}

void server_object::supervise(std::stop_token stop) {
    name_this_thread("supervisor");
    for (;;) {
        {
            std::unique_lock lock(m_state_mutex);
            m_state_changed.wait(lock, stop, [&] {
                return m_exiting || (m_requested_state != 0 && m_save_pauses == 0 &&
                                     m_start_generation != m_handled_generation);
            });
            if (m_exiting || stop.stop_requested())
                return;
            m_handled_generation = m_start_generation;
            m_run_active = true;
            ++m_runs;
        }
        // A thread per run, joined before the next one may start.
        std::jthread program([this] { program_thread(); });
        program.join();
        {
            std::lock_guard lock(m_state_mutex);
            m_run_active = false;
            m_polling = false;
            m_settled_generation = m_handled_generation;
        }
        m_state_changed.notify_all();
    }
}

void server_object::program_thread() {
    name_this_thread("program");
    std::shared_ptr<const PluginBindings> bindings;
    try {
        bindings = start_program();
    } catch (const std::exception& e) {
        report_event(event_run_failed, event_type_information, service_category, e.what(), 7);
    }
    if (bindings) {
        // A failed start settles when the run has ended, after "Stop program".
        {
            std::lock_guard lock(m_state_mutex);
            m_polling = true;
            m_settled_generation = m_handled_generation;
        }
        m_state_changed.notify_all();
        run_loop(*bindings);
    }
    report_event(event_stop_program, event_type_information, service_category, "Stop program", 2);
}

std::shared_ptr<const PluginBindings> server_object::start_program() {
    report_event(event_start_program, event_type_information, service_category, "Start Program", 2);
    // Each run builds a fresh running configuration from the store.
    auto earlier = m_loader.bindings();
    if (earlier)
        earlier->UnPrepare();
    auto bindings = m_loader.load_plugins(&server_object::raiseAlarm, &server_object::releaseAlarm);
    if (!bindings) {
        report_event(event_plugins_not_bound, event_type_information, service_category,
                     "Plug-ins not bound: " + m_loader.failure_text(), 2);
        return nullptr;
    }
    // A new binding has just loaded the configuration with its first Prepare; loading it a
    // second time would only repeat a failure's reports.
    if (earlier)
        bindings->prepare_engine(&server_object::raiseAlarm, &server_object::releaseAlarm);
    if (!wait_for_configuration(*bindings)) {
        // The next run binds again and so follows a changed storage.
        m_loader.forget();
        return nullptr;
    }
    qlm_snmp_config* config = bindings->getMainConfig();
    bindings->dllfPrepareWriter(config);

    std::shared_ptr<alarm_dispatcher> previous;
    {
        std::lock_guard lock(m_dispatcher_mutex);
        previous = std::move(m_dispatcher);
        m_run_bindings.reset();
    }
    // Sends what the last run still had queued before the new run may raise anything.
    previous.reset();
    auto dispatcher = std::make_shared<alarm_dispatcher>(config, 1, m_notifier);
    // Copied before the poll thread runs: from then on the engine's configuration is the
    // engine's alone, and may be taken down at any moment.
    std::shared_ptr<kept_configuration> running = copy_of(*config);
    {
        std::lock_guard lock(m_dispatcher_mutex);
        m_dispatcher = dispatcher;
        m_run_bindings = bindings;
        if (running)
            m_running_config = std::move(running);
    }
    bindings->Start();
    return bindings;
}

std::shared_ptr<kept_configuration> server_object::running_configuration() const {
    std::lock_guard lock(m_dispatcher_mutex);
    return m_running_config;
}

std::chrono::steady_clock::time_point server_object::now() const {
    return m_options.clock ? m_options.clock() : std::chrono::steady_clock::now();
}

bool server_object::wait_for_configuration(const PluginBindings& b) {
    if (b.getMainConfig())
        return true;
    const std::string store = store_library_name(b.storage_type);
    if (b.storage_type == 0) {
        // Polling an empty configuration in its place would rewrite the counter state for no
        // device and lose every counter reading and open alarm kept in it.
        report_event(event_config_not_loaded, event_type_error, service_category,
                     "Polling does not start: the stored configuration cannot be loaded by " +
                         store +
                         " (the store's event says why); Orvane.dat is left as it is. Polling "
                         "starts with the next configuration save or Start",
                     7);
        return false;
    }
    // Attempts keep to their schedule from here, whenever the reports below are seen.
    auto next_attempt = now() + m_options.config_retry_interval;
    const auto interval =
        std::chrono::duration_cast<std::chrono::seconds>(m_options.config_retry_interval);
    report_event(event_config_not_loaded, event_type_warning, service_category,
                 "Polling waits for the stored configuration: it cannot be loaded by " + store +
                     " yet (the store's event says why); it is loaded again every " +
                     std::to_string(interval.count()) + " s, and Orvane.dat is left as it is",
                 7);
    {
        // Start and a configuration save do not wait for a database that may be away for
        // long: the start has settled, not polling.
        std::lock_guard lock(m_state_mutex);
        m_polling = false;
        m_settled_generation = m_handled_generation;
    }
    m_state_changed.notify_all();
    std::unique_lock lock(m_state_mutex);
    while (keep_running()) {
        if (now() >= next_attempt) {
            lock.unlock();
            b.prepare_engine(&server_object::raiseAlarm, &server_object::releaseAlarm);
            if (b.getMainConfig()) {
                report_event(event_config_loaded, event_type_information, service_category,
                             "The stored configuration is loaded; polling starts", 2);
                return true;
            }
            next_attempt += m_options.config_retry_interval;
            // After a stall (a suspended machine) the schedule starts afresh rather than
            // trying again at once for every interval missed.
            if (next_attempt < now())
                next_attempt = now() + m_options.config_retry_interval;
            lock.lock();
            continue;
        }
        m_state_changed.wait_for(lock, m_options.loop_period, [&] { return !keep_running(); });
    }
    return false;
}

bool server_object::keep_running() const {
    // A Start that came after a Stop ends this run, so that the next one starts afresh; a
    // save ends it before the store is rewritten.
    return !m_exiting && m_requested_state != 0 && m_save_pauses == 0 &&
           m_start_generation == m_handled_generation;
}

void server_object::run_loop(const PluginBindings& b) {
    try {
        std::unique_lock lock(m_state_mutex);
        while (keep_running()) {
            lock.unlock();
            b.dllfPrepareWriter(b.getMainConfig());
            b.dllfExecute();
            lock.lock();
            m_state_changed.wait_for(lock, m_options.loop_period, [&] { return !keep_running(); });
        }
    } catch (const std::exception& e) {
        report_event(event_run_failed, event_type_information, service_category, e.what(), 7);
    }
    // Nothing polled is lost: polling ends, the writer takes what was queued, the engine
    // waits for its poll thread, and the writer writes what came meanwhile before it goes.
    b.Stop();
    b.dllfExecute();
    b.UnPrepare();
    b.dllfUnPrepareWriter(nullptr);
    {
        std::lock_guard lock(m_dispatcher_mutex);
        if (m_dispatcher)
            m_dispatcher->forget_configuration();
        m_run_bindings.reset();
    }
    m_loader.forget();
}

server_object::AlarmTargets server_object::alarm_targets() const {
    std::lock_guard lock(m_dispatcher_mutex);
    return {m_run_bindings, m_dispatcher};
}

void server_object::on_raise(qlm_snmp_alarm_record* record) {
    const auto [bindings, dispatcher] = alarm_targets();
    // The notification is queued before the writer sees the raise; a restored alarm is
    // stored, but the dispatcher knows it was announced before.
    try {
        if (dispatcher)
            dispatcher->add_action(record);
        if (bindings)
            bindings->dllfAddAlarm(record);
    } catch (const std::exception& e) {
        report_event(event_raise_failed, event_type_error, service_category, e.what(), 7);
    }
}

void server_object::on_release(qlm_snmp_alarm_record* record) {
    const auto [bindings, dispatcher] = alarm_targets();
    // The notification is queued before the writer sees the release.
    try {
        if (dispatcher)
            dispatcher->add_action(record);
        if (bindings)
            bindings->dllfReleaseAlarm(record);
    } catch (const std::exception& e) {
        report_event(event_raise_failed, event_type_error, service_category, e.what(), 7);
    }
}

int32_t server_object::raiseAlarm(qlm_snmp_alarm_record* record) {
    if (server_object* server = g_server.load())
        server->on_raise(record);
    return 0;
}

int32_t server_object::releaseAlarm(qlm_snmp_alarm_record* record) {
    if (server_object* server = g_server.load())
        server->on_release(record);
    return 0;
}

std::shared_ptr<alarm_dispatcher> server_object::current_dispatcher() const {
    std::lock_guard lock(m_dispatcher_mutex);
    return m_dispatcher;
}

}  // namespace ov::service

/*
 * Loads an engine shared library for tests, binds its twelve exports into EngineExports, and
 * throws ov::Error naming the library and the first export it lacks. The callbacks handed to
 * Prepare are function templates, one instance per event kind and per callback set. Each instance
 * turns its arguments into a Recorded event and passes it, through one global pointer, to the
 * current CallbackRecorder. The recorder keeps its events under its mutex and wakes any thread
 * blocked in wait_for. Only one recorder is reachable at a time: the newest one constructed.
 */
#include "poller/engine_host.h"

#include <atomic>
#include <cstdlib>

#include "model/config.h"
#include "platform/data_folder.h"
#include "platform/error.h"

namespace ov::test {
namespace {

// The callbacks are plain function pointers with no context argument, so they can reach the
// recorder only through this global. It is atomic because the poll thread calls them while the
// test thread creates and destroys recorders.
std::atomic<CallbackRecorder*> g_recorder{nullptr};

// When no recorder is registered, the event is dropped.
void record(Recorded event) {
    if (CallbackRecorder* recorder = g_recorder.load())
        recorder->add(std::move(event));
}

// Second marks events from the second_callbacks set, so a test can tell which set was in force
// when a call came in.
template <bool Second>
int32_t on_data(int64_t time, int32_t, int32_t device_id, int32_t count, const snmp_value* values,
                const int32_t* measure_ids) {
    Recorded event;
    event.kind = Recorded::data;
    event.second = Second;
    event.time = time;
    event.device_id = device_id;
    // Values and ids are copied only when count is positive and both arrays are non-null;
    // otherwise the event has empty vectors.
    if (count > 0 && values && measure_ids) {
        event.values.assign(values, values + count);
        event.measure_ids.assign(measure_ids, measure_ids + count);
    }
    record(std::move(event));
    return 0;
}

template <Recorded::Kind Kind, bool Second>
int32_t on_alarm(qlm_snmp_alarm_record* record_pointer) {
    Recorded event;
    event.kind = Kind;
    event.second = Second;
    event.record = AlarmRecordPtr::hold(record_pointer);
    if (record_pointer)
        event.device_id = record_pointer->device_id();
    // auto_write is read before the event is recorded. The record is marked written only after it
    // has been recorded, and only if the recorder asked for that.
    const CallbackRecorder* recorder = g_recorder.load();
    const bool write = recorder && recorder->auto_write();
    record(std::move(event));
    if (write && record_pointer)
        record_pointer->set_written(1);
    return 0;
}

template <bool Second>
int32_t on_trap(int64_t time, int32_t, int32_t, int32_t count, const char* const* oid_texts,
                const char* const* value_texts) {
    Recorded event;
    event.kind = Recorded::trap;
    event.second = Second;
    event.time = time;
    // The loop stops at count and adds nothing if either array is null. A null entry becomes an
    // empty string.
    for (int32_t i = 0; i < count && oid_texts && value_texts; ++i) {
        event.oid_texts.emplace_back(oid_texts[i] ? oid_texts[i] : "");
        event.value_texts.emplace_back(value_texts[i] ? value_texts[i] : "");
    }
    record(std::move(event));
    return 0;
}

template <bool Second>
int32_t on_load(qlm_snmp_config* config) {
    Recorded event;
    event.kind = Recorded::load;
    event.second = Second;
    CallbackRecorder* recorder = g_recorder.load();
    int32_t result = 0;
    // The file is read into config only when a recorder has a configuration path. Its result is
    // kept for load_result and returned. Otherwise the load returns 0 and leaves config untouched.
    if (recorder && config && !recorder->config_path().empty()) {
        result = config->read_file(recorder->config_path());
        recorder->set_load_result(result);
    }
    record(std::move(event));
    return result;
}

template <bool Second>
int32_t on_save(qlm_snmp_config*) {
    Recorded event;
    event.kind = Recorded::save;
    event.second = Second;
    record(std::move(event));
    return 7;  // tells the test that SaveConfig passed this result on
}

}  // namespace

const char* kind_name(Recorded::Kind kind) {
    switch (kind) {
        case Recorded::data:
            return "data";
        case Recorded::raise:
            return "raise";
        case Recorded::release:
            return "release";
        case Recorded::trap:
            return "trap";
        case Recorded::load:
            return "load";
        case Recorded::save:
            return "save";
    }
    // Reached only for a value outside the listed kinds.
    return "?";
}

CallbackRecorder::CallbackRecorder() {
    // A new recorder replaces whichever recorder was registered before it.
    g_recorder = this;
}

CallbackRecorder::~CallbackRecorder() {
    CallbackRecorder* self = this;
    // The registration is cleared only if it still points here, so destroying an older recorder
    // cannot unregister a newer one.
    g_recorder.compare_exchange_strong(self, nullptr);
}

ov::poller::CallbackSet CallbackRecorder::callbacks() {
    return {on_data<false>, on_alarm<Recorded::raise, false>, on_alarm<Recorded::release, false>,
            on_trap<false>};
}

ov::poller::CallbackSet CallbackRecorder::second_callbacks() {
    return {on_data<true>, on_alarm<Recorded::raise, true>, on_alarm<Recorded::release, true>,
            on_trap<true>};
}

loadConfigCallback CallbackRecorder::load_callback(bool second) {
    return second ? on_load<true> : on_load<false>;
}

saveConfigCallback CallbackRecorder::save_callback(bool second) {
    return second ? on_save<true> : on_save<false>;
}

void CallbackRecorder::set_auto_write(bool on) {
    std::lock_guard lock(m_mutex);
    m_auto_write = on;
}

bool CallbackRecorder::auto_write() const {
    std::lock_guard lock(m_mutex);
    return m_auto_write;
}

void CallbackRecorder::set_config_path(std::string path) {
    std::lock_guard lock(m_mutex);
    m_config_path = std::move(path);
}

std::string CallbackRecorder::config_path() const {
    std::lock_guard lock(m_mutex);
    return m_config_path;
}

int32_t CallbackRecorder::load_result() const {
    std::lock_guard lock(m_mutex);
    return m_load_result;
}

void CallbackRecorder::set_load_result(int32_t result) {
    std::lock_guard lock(m_mutex);
    m_load_result = result;
}

void CallbackRecorder::set_printer(std::function<void(const Recorded&)> printer) {
    std::lock_guard lock(m_mutex);
    m_printer = std::move(printer);
}

// The printer is copied under the lock and called outside it, so a printer that calls back into
// the recorder, for example events(), does not block on the non-recursive mutex. Waiters are
// notified after the lock is released.
void CallbackRecorder::add(Recorded event) {
    std::function<void(const Recorded&)> printer;
    {
        std::lock_guard lock(m_mutex);
        printer = m_printer;
    }
    if (printer)
        printer(event);
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    m_changed.notify_all();
}

std::vector<Recorded> CallbackRecorder::events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

// Filters a copy taken by events(), so the lock is not held while the copy is scanned.
std::vector<Recorded> CallbackRecorder::events_of(Recorded::Kind kind) const {
    std::vector<Recorded> result;
    for (auto& event : events()) {
        if (event.kind == kind)
            result.push_back(event);
    }
    return result;
}

void CallbackRecorder::clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

bool CallbackRecorder::wait_for(const std::function<bool(const std::vector<Recorded>&)>& predicate,
                                std::chrono::milliseconds bound) const {
    std::unique_lock lock(m_mutex);
    // The predicate sees the live event list under the lock each time the recorder is notified. It
    // returns false if bound passes with the predicate still false.
    return m_changed.wait_for(lock, bound, [&] { return predicate(m_events); });
}

// --- EngineHost ---------------------------------------------------------------------

EngineHost::EngineHost(const std::string& library_path) {
    std::string error;
    m_library = ov::platform::SharedLibrary::open(library_path, &error);
    if (!m_library)
        throw ov::Error("Library '" + library_path + "' cannot be loaded: " + error);
    // Looks the name up, throws an error naming the missing export, and casts the address to the
    // type of the slot it fills.
    const auto bind = [this, &library_path](const char* name, auto& slot) {
        void* address = symbol(name);
        if (!address) {
            throw ov::Error("Library '" + library_path + "' has no export '" + name + "'");
        }
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
    };
    // Binding stops at the first missing name, so this order decides which export the error names.
    // A library with none of the exports is reported as lacking 'Start'.
    bind("Start", m_exports.Start);
    bind("Stop", m_exports.Stop);
    bind("getMainConfig", m_exports.getMainConfig);
    bind("Prepare", m_exports.Prepare);
    bind("SaveConfig", m_exports.SaveConfig);
    bind("testDevice", m_exports.testDevice);
    bind("defineDeviceMeasureAndTrap", m_exports.defineDeviceMeasureAndTrap);
    bind("getDeviceMeasureData", m_exports.getDeviceMeasureData);
    bind("getCurrentAlarmRecord", m_exports.getCurrentAlarmRecord);
    bind("getCurrentAlarmRecordCount", m_exports.getCurrentAlarmRecordCount);
    bind("UnPrepare", m_exports.UnPrepare);
    bind("getDeviceMeasureDoubleData", m_exports.getDeviceMeasureDoubleData);
}

void* EngineHost::symbol(const char* name) const {
    return m_library.symbol(name);
}

// One flag picks the data, alarm and trap callbacks and also the load and save callbacks, so all
// six come from the same set.
void EngineHost::prepare(bool second_set) {
    const ov::poller::CallbackSet set =
        second_set ? CallbackRecorder::second_callbacks() : CallbackRecorder::callbacks();
    m_exports.Prepare(set.add_data, set.raise_alarm, set.release_alarm, set.add_trap,
                      CallbackRecorder::load_callback(second_set),
                      CallbackRecorder::save_callback(second_set));
}

std::string built_binary_folder() {
    // A non-empty OV_TEST_BIN_DIR wins and gets a trailing slash if it lacks one, so "/tmp/bin"
    // becomes "/tmp/bin/". Otherwise the folder of the running executable is used.
    if (const char* folder = std::getenv("OV_TEST_BIN_DIR"); folder && *folder) {
        std::string path(folder);
        if (path.back() != '/')
            path += '/';
        return path;
    }
    return ov::platform::executable_folder();
}

}  // namespace ov::test

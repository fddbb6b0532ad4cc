/*
 * Implements the queueing storage writer: the add and release calls copy what they are handed into
 * three deques under m_queue_mutex, and execute, on the program thread, first compares the open
 * trap alarms of the files with the records handed over (once per writer), then drains the queues
 * through the virtual write operations, then lets the retirer handle old data files. Alarm entries
 * hold a reference to the shared record, and the record's written flag keeps a restored alarm's
 * line from being stored twice. Device data writers are made on a device's first record and kept
 * for the writer's life, so the raw pointers in queued records stay valid.
 */
#include "logstore/writer/qlm_snmp_writer.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "logstore/reader/log_readers.h"
#include "logstore/writer/writer_events.h"
#include "model/config.h"
#include "model/config_items.h"
#include "model/event_log_helper.h"

using ov::logstore::event_log_write_failed;
using ov::logstore::event_log_write_recovered;
using ov::logstore::log_event_category;
using ov::logstore::log_event_level;

namespace {

// Raising and releasing clear the written flag, so a record handed over with it set is one
// the engine restored after a restart with that state stored before: an alarm that stayed
// open announces itself again, and its line must not reach the file twice.
bool already_stored(const qlm_snmp_alarm_record& record) {
    return record.written() != 0;
}

}  // namespace

// The complaint's time source captures the caller's clock by reference, the same object m_clock
// refers to, so that clock must outlive the writer; m_zone is read here and again at each drain.
qlm_snmp_writer::qlm_snmp_writer(std::string folder, const ov::logstore::WriterClock& clock)
    : m_folder(std::move(folder)),
      m_clock(clock),
      m_zone(ov::platform::current_zone_shift()),
      m_alarm_writer(std::make_unique<qlm_snmp_alarm_writer>(m_folder, log_file_period_seconds)),
      m_trap_writer(std::make_unique<qlm_snmp_trap_writer>(m_folder, log_file_period_seconds)),
      m_retirer(m_folder, clock),
      m_write_complaint([&clock] { return clock.monotonic(); }) {}

qlm_snmp_writer::~qlm_snmp_writer() = default;

// --- The six operations ----------------------------------------------------------------

std::unique_ptr<qlm_snmp_data_writer> qlm_snmp_writer::create_device_writer(int32_t device_id) {
    // Every device writer shares the folder and file period and differs only in device_id.
    return std::make_unique<qlm_snmp_data_writer>(m_folder, log_file_period_seconds, device_id);
}

int qlm_snmp_writer::write_data(qlm_snmp_data_record& record) {
    // The shift is set before each record because m_zone is refreshed per drain while the device
    // writer lives across drains, so a zone change reaches the next record.
    record.writer->set_zone_shift(m_zone);
    const int rc = record.writer->add_record(record.time, record.measure_ids, record.values);
    if (rc != 0)
        set_last_error(record.writer->last_error());
    return rc;
}

int qlm_snmp_writer::write_alarm(qlm_snmp_alarm_entry& entry) {
    // Only a raise line (release time 0) can be one the files already hold; the empty check skips
    // the search in the usual case where the sweep found nothing.
    if (entry.line.release_time == 0 && !m_raise_stored.empty()) {
        const auto stored = std::find(m_raise_stored.begin(), m_raise_stored.end(), entry.record);
        if (stored != m_raise_stored.end()) {
            // The line the files hold already is this raise's.
            m_raise_stored.erase(stored);
            // Marks the raise state as stored, as a written raise line would; the record's later
            // release line is then written normally.
            entry.record->set_written_for(0);
            return 0;
        }
    }
    // entry.writer is the alarm writer fixed when the entry was queued.
    const int rc = entry.writer->write_alarm_line(entry.line);
    if (rc != 0) {
        set_last_error(entry.writer->last_error());
        return rc;
    }
    // The flag says the record's current state is stored: not when this was the raise of
    // a record released meanwhile (its release line is still to come).
    if (entry.record)
        entry.record->set_written_for(entry.line.release_time);
    return 0;
}

int qlm_snmp_writer::write_trap(qlm_snmp_trap_record& record) {
    // A failure keeps the trap writer's cause for note_result's report.
    const int rc =
        record.writer->write_trap(record.time, record.a, record.b, record.oids, record.values);
    if (rc != 0)
        set_last_error(record.writer->last_error());
    return rc;
}

// The sweep runs before drain so that unheld releases and m_raise_stored are in place before the
// first alarm line of this writer is written; after the first success it returns at once.
int qlm_snmp_writer::execute() {
    // The alarm files hold the raise time as given, so the key is the UTC time unchanged; true
    // because the files would add a second line for a raise written again.
    release_unheld_trap_alarms([this] { return open_trap_alarms_in_files(); },
                               [](int64_t utc) { return utc; }, true);
    const int rc = drain();
    const ov::logstore::RetentionSettings settings = retention_settings();
    // The retirer runs even when drain failed; the callback keeps it away from any data file a
    // device writer still has open, compared by path under m_writers_mutex.
    m_retirer.run(settings, [this](const std::string& path) {
        bool open = false;
        for_each_device_writer([&](const qlm_snmp_data_writer& writer) {
            if (writer.is_open() && writer.path() == path)
                open = true;
        });
        return open;
    });
    // Only drain's code is returned; the retirement outcome never changes it.
    return rc;
}

// --- Draining ----------------------------------------------------------------------------

namespace {

// Takes the front item of a queue under the lock, writes it outside, and puts it back at
// the front when the write fails (only the program thread takes items, so it is still the
// oldest).
template <class Item, class Write>
int write_front(std::mutex& mutex, std::deque<Item>& queue, Write&& write) {
    // Precondition: the queue is not empty; drain calls this only while its snapshot count is
    // above 0, and only the program thread pops, so the front exists.
    Item item;
    {
        std::lock_guard lock(mutex);
        item = std::move(queue.front());
        queue.pop_front();
    }
    // The write runs without the lock, so queueing threads never wait on the disk.
    const int rc = write(item);
    if (rc != 0) {
        std::lock_guard lock(mutex);
        // Back at the front, the item keeps its place and is the first written at the next call.
        queue.push_front(std::move(item));
    }
    return rc;
}

}  // namespace

int qlm_snmp_writer::drain() {
    // Due releases are queued first so this drain's snapshot counts them.
    queue_due_unheld_releases();
    size_t alarms, data, traps;
    {
        // The counts are a snapshot: items queued later wait for the next drain, which bounds the
        // loop while producers keep adding. Example: 2 alarms, 5 data, 0 traps give rounds 1 and 2
        // an alarm and a record each, rounds 3 to 5 a record only.
        std::lock_guard lock(m_queue_mutex);
        alarms = m_alarm_queue.size();
        data = m_data_queue.size();
        traps = m_trap_queue.size();
    }
    m_zone = ov::platform::current_zone_shift();
    while (alarms + data + traps > 0) {
        if (alarms > 0) {
            const int rc = write_front(m_queue_mutex, m_alarm_queue,
                                       [this](qlm_snmp_alarm_entry& e) { return write_alarm(e); });
            // Every result goes to note_result, so the first success after failures can report the
            // recovery.
            note_result(rc, "an alarm line");
            if (rc != 0)
                return rc;
            --alarms;
        }
        if (data > 0) {
            const int rc = write_front(m_queue_mutex, m_data_queue,
                                       [this](qlm_snmp_data_record& r) { return write_data(r); });
            note_result(rc, "a data record");
            if (rc != 0)
                return rc;
            --data;
        }
        if (traps > 0) {
            const int rc = write_front(m_queue_mutex, m_trap_queue,
                                       [this](qlm_snmp_trap_record& r) { return write_trap(r); });
            note_result(rc, "a trap");
            if (rc != 0)
                return rc;
            --traps;
        }
    }
    return 0;
}

// A success reports a recovery only when m_write_complaint.release() says so; a failure is
// reported only when complain() allows it, with the number of unreported ones added.
void qlm_snmp_writer::note_result(int rc, const std::string& what) {
    if (rc == 0) {
        if (m_write_complaint.release())
            report_event(event_log_write_recovered, event_type_information, log_event_category,
                         "Log files in '" + m_folder + "' are written again", log_event_level);
        return;
    }
    if (!m_write_complaint.complain())
        return;
    // note_result runs after write_front released m_queue_mutex, so queued_count can take it; the
    // count includes the item just put back.
    std::string text = "Cannot store " + what + ": " + last_error() + "; " +
                       std::to_string(queued_count()) + " items wait in the queue";
    if (m_write_complaint.suppressed() > 0)
        text += " (" + std::to_string(m_write_complaint.suppressed()) + " failures not reported)";
    report_event(event_log_write_failed, event_type_error, log_event_category, text,
                 log_event_level);
}

// --- Queueing ------------------------------------------------------------------------------

qlm_snmp_data_writer* qlm_snmp_writer::device_writer(int32_t device_id) {
    // Lookup and creation share one lock, so two threads with a new device's first records make
    // one writer; the pointer stays valid because the unique_ptr is never removed.
    std::lock_guard lock(m_writers_mutex);
    if (auto it = m_writer_by_device.find(device_id); it != m_writer_by_device.end())
        return it->second;
    qlm_snmp_data_writer* writer =
        m_device_writers.emplace_back(create_device_writer(device_id)).get();
    m_writer_by_device.emplace(device_id, writer);
    return writer;
}

int qlm_snmp_writer::add_data(int64_t time, int32_t device_id, int32_t count,
                              const snmp_value* values, const int32_t* measure_ids) {
    // A count of 0 is accepted even with null arrays; only a negative count or missing arrays for
    // a positive one give -1.
    if (count < 0 || (count > 0 && (values == nullptr || measure_ids == nullptr)))
        return -1;
    // A record without values would log a line of missing values only.
    if (count == 0)
        return 0;
    qlm_snmp_data_record record;
    record.time = time;
    // The copies are made before the queue lock, which is held only for the push.
    record.measure_ids.assign(measure_ids, measure_ids + count);
    record.values.assign(values, values + count);
    // device_writer takes m_writers_mutex before, never inside, m_queue_mutex.
    record.writer = device_writer(device_id);
    std::lock_guard lock(m_queue_mutex);
    m_data_queue.push_back(std::move(record));
    return 0;
}

void qlm_snmp_writer::push_alarm(qlm_snmp_alarm_record* record, bool released) {
    qlm_snmp_alarm_entry entry;
    // The line is taken at queue time, so later changes of the record do not alter it; hold adds
    // this entry's reference.
    entry.line = alarm_line_of(*record, released);
    entry.record = AlarmRecordPtr::hold(record);
    entry.writer = m_alarm_writer.get();
    std::lock_guard lock(m_queue_mutex);
    m_alarm_queue.push_back(std::move(entry));
}

int qlm_snmp_writer::add_alarm(qlm_snmp_alarm_record* record) {
    if (record == nullptr)
        return -1;
    // Noted before the written check, so a restored record with its flag set still counts as held
    // in the sweep.
    note_handed(record);
    // Always the raise line, released or not.
    if (!already_stored(*record))
        push_alarm(record, false);
    return 0;
}

int qlm_snmp_writer::release_alarm(qlm_snmp_alarm_record* record) {
    if (record == nullptr)
        return -1;
    note_handed(record);
    if (!already_stored(*record))
        push_alarm(record, record->is_released());
    return 0;
}

int qlm_snmp_writer::add_trap(int64_t time, int32_t a, int32_t b, int32_t count,
                              const char* const* oid_texts, const char* const* value_texts) {
    if (count < 0)
        return -1;
    // A null array or null entry gives an empty text, so a positive count with null arrays queues
    // that many empty pairs.
    auto text = [](const char* const* texts, int32_t i) {
        return texts != nullptr && texts[i] != nullptr ? std::string(texts[i]) : std::string();
    };
    qlm_snmp_trap_record record;
    record.time = time;
    record.a = a;
    record.b = b;
    record.oids.reserve(static_cast<size_t>(count));
    record.values.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        record.oids.push_back(text(oid_texts, i));
        record.values.push_back(text(value_texts, i));
    }
    record.writer = m_trap_writer.get();
    std::lock_guard lock(m_queue_mutex);
    m_trap_queue.push_back(std::move(record));
    return 0;
}

// --- Open trap alarms nobody holds --------------------------------------------------------

void qlm_snmp_writer::note_handed(qlm_snmp_alarm_record* record) {
    // Only trap alarms take part in the sweep, and nothing is kept once it is done.
    if (record->type() != alarm_type_trap)
        return;
    std::lock_guard lock(m_queue_mutex);
    if (!m_store_swept)
        m_handed.push_back(AlarmRecordPtr::hold(record));
}

void qlm_snmp_writer::release_unheld_trap_alarms(const StoredAlarmsFinder& find,
                                                 const StoredTime& stored_time,
                                                 bool raises_stored) {
    {
        std::lock_guard lock(m_queue_mutex);
        // Once the sweep is done the call costs only this check.
        if (m_store_swept)
            return;
    }
    // The store is read without the queue lock, since reading files may be slow.
    std::optional<std::vector<AlarmRecordPtr>> stored = find();
    // Without an answer m_store_swept stays false: the next execute asks again and handed records
    // keep being collected.
    if (!stored)
        return;
    std::vector<AlarmRecordPtr> handed;
    {
        std::lock_guard lock(m_queue_mutex);
        // The swap and the flag under one lock: records handed before it are matched here, those
        // after it are not kept.
        handed.swap(m_handed);
        m_store_swept = true;
    }
    // Each held record stands for one stored alarm of its trap and raise time.
    std::vector<bool> matched(handed.size(), false);
    for (AlarmRecordPtr& alarm : *stored) {
        const int64_t raised = stored_time(alarm->raise_time());
        bool held = false;
        for (size_t i = 0; i < handed.size() && !held; ++i) {
            const qlm_snmp_alarm_record& record = *handed[i];
            if (matched[i] || record.device_id() != alarm->device_id() ||
                record.source_id() != alarm->source_id() ||
                stored_time(record.raise_time()) != raised)
                continue;
            matched[i] = true;
            held = true;
            // The queued raise of such a record would repeat a stored line, so write_alarm drops
            // it and only sets the flag.
            if (raises_stored && record.written() == 0)
                m_raise_stored.push_back(handed[i]);
        }
        if (held)
            continue;
        // A stored raise at T is released at T + trap_alarm_hold_seconds with its raise value;
        // queue_due_unheld_releases queues it once the wall clock reaches that time.
        alarm->release(alarm->raise_time() + trap_alarm_hold_seconds, alarm->raise_value());
        m_unheld.push_back(std::move(alarm));
    }
}

void qlm_snmp_writer::queue_due_unheld_releases() {
    if (m_unheld.empty())
        return;
    // Never stored ahead of its time: a release time still to come would list the alarm as
    // over while it is not.
    const int64_t now = m_clock.wall_seconds();
    for (auto it = m_unheld.begin(); it != m_unheld.end();) {
        // A release time equal to now is due.
        if ((*it)->release_time() > now) {
            ++it;
            continue;
        }
        // push_alarm takes its own reference before the erase drops this one.
        push_alarm(it->get(), true);
        it = m_unheld.erase(it);
    }
}

std::optional<std::vector<AlarmRecordPtr>> qlm_snmp_writer::open_trap_alarms_in_files() const {
    // A folder that cannot be listed is looked at again at the next execute; the writes that
    // fail meanwhile report it. A folder not made yet holds no alarms.
    int error = 0;
    // Only the error is used; the listing itself is dropped.
    ov::logstore::folder_names(m_folder, error);
    if (error != 0 && error != ENOENT)
        return std::nullopt;
    // The reader collects the records of every alarm file in the folder.
    ov::logstore::CQLMSNMPAlarmReader reader(m_folder);
    // Files that cannot be read are reported by the reader; the alarms of the others count.
    if (reader.Read() < 0)
        return std::nullopt;
    std::vector<AlarmRecordPtr> open;
    for (int32_t i = 0; i < reader.GetCount(); ++i) {
        const qlm_snmp_alarm_list_record& listed = *reader.GetRecord(i);
        // Only open trap alarms take part; a released one has nothing left to release.
        if (listed.release_time() != 0 || listed.alarm_type() != alarm_type_trap)
            continue;
        AlarmOrigin origin;
        origin.device_id = listed.device_id();
        origin.device_name = listed.device_caption();
        origin.source_id = listed.measure_id();
        origin.source_kind = kind_trap;
        origin.alarm_id = listed.alarm_id();
        origin.alarm_name = listed.alarm_name();
        // The record gets only the raise part, origin and name, with the same hold so its release
        // time is raise time + hold.
        AlarmRecordPtr record = qlm_snmp_alarm_record::create();
        record->set_type(alarm_type_trap);
        record->set_hold_seconds(trap_alarm_hold_seconds);
        record->set_raise_time(listed.raise_time());
        record->set_raise_value(listed.value());
        record->set_origin(std::move(origin));
        record->set_name(listed.measure_caption());
        open.push_back(std::move(record));
    }
    return open;
}

// --- Settings and state --------------------------------------------------------------------

int qlm_snmp_writer::prepare(const qlm_snmp_config& config) {
    std::lock_guard lock(m_settings_mutex);
    // A code outside 1 to 17 gives 3600 seconds.
    m_retention.retention_seconds = retention_seconds(config.storage_period_code());
    m_retention.delete_files = config.delete_obsolete_files() != 0;
    // With delete_files set the archive folder keeps its previous value; run does not read it
    // then.
    if (!m_retention.delete_files)
        m_retention.archive_folder = config.obsolete_files_folder();
    return 0;
}

ov::logstore::RetentionSettings qlm_snmp_writer::retention_settings() const {
    std::lock_guard lock(m_settings_mutex);
    // A copy, so a scan works on one consistent set even if prepare runs meanwhile.
    return m_retention;
}

size_t qlm_snmp_writer::queued_data_count() const {
    std::lock_guard lock(m_queue_mutex);
    return m_data_queue.size();
}

size_t qlm_snmp_writer::queued_alarm_count() const {
    std::lock_guard lock(m_queue_mutex);
    return m_alarm_queue.size();
}

void qlm_snmp_writer::for_each_queued(
    const std::function<void(const qlm_snmp_alarm_entry&)>& alarm,
    const std::function<void(const qlm_snmp_data_record&)>& data) const {
    std::lock_guard lock(m_queue_mutex);
    for (const auto& entry : m_alarm_queue)
        alarm(entry);
    for (const auto& record : m_data_queue)
        data(record);
}

void qlm_snmp_writer::clear_queues() {
    // Freed outside the lock: an alarm entry's record may be freed with it.
    std::deque<qlm_snmp_data_record> data;
    std::deque<qlm_snmp_alarm_entry> alarms;
    std::deque<qlm_snmp_trap_record> traps;
    {
        std::lock_guard lock(m_queue_mutex);
        // The swaps leave the members empty; the locals are destroyed when the function returns,
        // after the lock is released.
        data.swap(m_data_queue);
        alarms.swap(m_alarm_queue);
        traps.swap(m_trap_queue);
    }
}

size_t qlm_snmp_writer::drop_oldest_data(size_t keep) {
    std::lock_guard lock(m_queue_mutex);
    size_t dropped = 0;
    // The front holds the oldest. Example: 10 queued with keep 4 drops 6; keep 0 empties the
    // queue.
    while (m_data_queue.size() > keep) {
        m_data_queue.pop_front();
        ++dropped;
    }
    return dropped;
}

size_t qlm_snmp_writer::queued_count() const {
    std::lock_guard lock(m_queue_mutex);
    // All three sizes are read under one lock, so the sum is consistent.
    return m_data_queue.size() + m_alarm_queue.size() + m_trap_queue.size();
}

std::string qlm_snmp_writer::last_error() const {
    std::lock_guard lock(m_error_mutex);
    return m_last_error;
}

// A separate lock from the queue lock, so note_result can read the cause while it holds neither.
void qlm_snmp_writer::set_last_error(std::string cause) {
    std::lock_guard lock(m_error_mutex);
    m_last_error = std::move(cause);
}

#pragma once
// The storage writer: the engine's threads queue data records, alarm lines and traps
// without waiting for a disk, and the program thread writes them out on each execute.
// The log-file plug-in uses it as it is; the SQL writer derives from it and overrides its
// six virtual operations.
//
// Threads: add_data, add_alarm, release_alarm and add_trap run on the poll thread and the
// alarm threads; execute, drain, prepare and the write operations on the program thread,
// one at a time. The queues are guarded by m_queue_mutex, held only to push or pop an item;
// writing happens outside it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "logstore/writer/file_writers.h"
#include "logstore/writer/retention.h"
#include "logstore/writer/writer_clock.h"
#include "logstore/writer/writer_records.h"
#include "platform/complaint.h"

class qlm_snmp_config;

class qlm_snmp_writer {
  public:
    // folder: where the files go, ending with "/" (the plug-in passes log_folder()).
    explicit qlm_snmp_writer(std::string folder, const ov::logstore::WriterClock& clock =
                                                     ov::logstore::real_writer_clock());
    // Frees what is still queued (the alarm records only lose this reference) and closes
    // every file. The owner drains first: see drain().
    virtual ~qlm_snmp_writer();
    qlm_snmp_writer(const qlm_snmp_writer&) = delete;
    qlm_snmp_writer& operator=(const qlm_snmp_writer&) = delete;

    // --- The six operations.
    // A new writer for the device's data, called on the device's first record; the writer
    // keeps it in its device writers for its own life.
    virtual std::unique_ptr<qlm_snmp_data_writer> create_device_writer(int32_t device_id);
    // Write one queued item: 0, or an error code (1: the file cannot be opened, 2: the
    // write failed) that leaves the item at the front of its queue.
    virtual int write_data(qlm_snmp_data_record& record);
    virtual int write_alarm(qlm_snmp_alarm_entry& entry);
    virtual int write_trap(qlm_snmp_trap_record& record);
    // drain(), then retention (at most one scan a minute). 0 when every queue was emptied,
    // else the code of the write that failed.
    virtual int execute();

    // --- Queueing (any thread). Every call copies what it keeps; 0, or -1 for arguments
    // that hold nothing to store (a negative count, missing arrays).
    int add_data(int64_t time, int32_t device_id, int32_t count, const snmp_value* values,
                 const int32_t* measure_ids);
    // The raise of the record: its raise line, whatever has happened to it since.
    int add_alarm(qlm_snmp_alarm_record* record);
    // The record as it is now: its release line once released.
    int release_alarm(qlm_snmp_alarm_record* record);
    // Both queue nothing for a record whose written flag is already set: its state is
    // stored (an open alarm restored after a restart is announced again).
    int add_trap(int64_t time, int32_t a, int32_t b, int32_t count, const char* const* oid_texts,
                 const char* const* value_texts);

    // Takes the retention, the delete flag and (when the flag is 0) the folder for old
    // files from the configuration. Program thread.
    int prepare(const qlm_snmp_config& config);

    // Writes what is queued, one alarm, one data record and one trap per round, until the
    // queues hold nothing that was there when it began (items queued meanwhile wait for the
    // next call). A failed write puts its item back at the front and ends the call: 0 when
    // every queue was emptied, else the failed write's code.
    int drain();

    // Items waiting in the three queues.
    size_t queued_count() const;
    // Open trap alarms of the store that no record handed to this writer holds, whose
    // releases wait for the end of their hold time (program thread).
    size_t unheld_alarm_count() const { return m_unheld.size(); }
    const std::string& folder() const { return m_folder; }
    ov::logstore::RetentionSettings retention_settings() const;
    // The cause of the last failed write.
    std::string last_error() const;

    // The open trap alarms of the store (raise part, origin and name filled), or none while
    // the store cannot be read.
    using StoredAlarmsFinder = std::function<std::optional<std::vector<AlarmRecordPtr>>()>;
    // The raise time as the store keys it (its rows of one instant share it).
    using StoredTime = std::function<int64_t(int64_t utc)>;
    // Once per writer, before it stores anything: a service killed right after a trap alarm's
    // raise leaves the raise open in the store, and no run holds the alarm (the counter state
    // was written before it). The open trap alarms the store holds that no record handed to
    // this writer holds (the engine hands over every alarm it restored before its start
    // returns) are released with raise time + hold, when that time has come, by the drains
    // from then on. A store that cannot be read yet is asked again at the next call. With
    // raises_stored (a store that would add a second line for a raise written again), the
    // queued raise of a held record whose written flag is not set but whose raise the store
    // holds (the state was written before the raise was stored) only sets that flag.
    void release_unheld_trap_alarms(const StoredAlarmsFinder& find, const StoredTime& stored_time,
                                    bool raises_stored);

  protected:
    const ov::logstore::WriterClock& clock() const { return m_clock; }
    // The write operations keep the cause of a failure here for the report.
    void set_last_error(std::string cause);
    // The device's writer, created with create_device_writer on its first record.
    qlm_snmp_data_writer* device_writer(int32_t device_id);
    // Runs fn on every device writer (under the lock that guards the list).
    template <class Fn>
    void for_each_device_writer(Fn&& fn) const {
        std::lock_guard lock(m_writers_mutex);
        for (const auto& writer : m_device_writers)
            fn(*writer);
    }
    // Reports a failed write (backed off while it repeats) and a recovery once. A derived
    // writer with reports of its own overrides it.
    virtual void note_result(int rc, const std::string& cause);
    // Data records and alarm entries waiting.
    size_t queued_data_count() const;
    size_t queued_alarm_count() const;
    // Drops the oldest data records until at most keep are left; the number dropped.
    size_t drop_oldest_data(size_t keep);
    // Shows every queued alarm entry, then every data record, oldest first, under the queue
    // lock (the functions must not queue). For a writer that keeps elsewhere what it could
    // not write, before clear_queues().
    void for_each_queued(const std::function<void(const qlm_snmp_alarm_entry&)>& alarm,
                         const std::function<void(const qlm_snmp_data_record&)>& data) const;
    // Lets go of every queued item.
    void clear_queues();

  private:
    void push_alarm(qlm_snmp_alarm_record* record, bool released);
    // Keeps a trap alarm handed over before the store was looked at.
    void note_handed(qlm_snmp_alarm_record* record);
    // Queues the releases of unheld alarms whose time has come.
    void queue_due_unheld_releases();
    // The open trap alarms of the alarm files.
    std::optional<std::vector<AlarmRecordPtr>> open_trap_alarms_in_files() const;

    std::string m_folder;
    const ov::logstore::WriterClock& m_clock;

    mutable std::mutex m_queue_mutex;
    std::deque<qlm_snmp_data_record> m_data_queue;   // guarded by m_queue_mutex
    std::deque<qlm_snmp_alarm_entry> m_alarm_queue;  // guarded by m_queue_mutex
    std::deque<qlm_snmp_trap_record> m_trap_queue;   // guarded by m_queue_mutex
    // Trap alarms handed over until the store has been looked at.
    std::vector<AlarmRecordPtr> m_handed;  // guarded by m_queue_mutex
    bool m_store_swept = false;            // guarded by m_queue_mutex
    // Program thread: the unheld alarms, released when their time comes; held records whose
    // raise line the files hold already.
    std::vector<AlarmRecordPtr> m_unheld;
    std::vector<AlarmRecordPtr> m_raise_stored;

    // Device writers are made on the poll thread and used on the program thread; they are
    // never removed while the writer lives, so a queued record's pointer stays valid.
    mutable std::mutex m_writers_mutex;
    std::vector<std::unique_ptr<qlm_snmp_data_writer>>
        m_device_writers;  // guarded by m_writers_mutex
    std::unordered_map<int32_t, qlm_snmp_data_writer*>
        m_writer_by_device;  // guarded by m_writers_mutex

    // Program thread: the zone's data-file shift, read afresh at each drain.
    ov::platform::ZoneShift m_zone;
    std::unique_ptr<qlm_snmp_alarm_writer> m_alarm_writer;
    std::unique_ptr<qlm_snmp_trap_writer> m_trap_writer;

    mutable std::mutex m_settings_mutex;
    ov::logstore::RetentionSettings m_retention;  // guarded by m_settings_mutex
    ov::logstore::ObsoleteFileRetirer m_retirer;

    mutable std::mutex m_error_mutex;
    std::string m_last_error;  // guarded by m_error_mutex
    ov::platform::Complaint m_write_complaint;
};

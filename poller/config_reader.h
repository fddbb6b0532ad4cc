#pragma once
// The running configuration of the polling engine: the configuration extended with what a
// running poller needs - the device readers, the list of announced alarms, the trap
// session, the poll thread and the callbacks through which results leave the engine.
//
// Threads: the poll thread owns the readers, the alarm list and the measures' values while
// it runs; Start, Stop and destruction run on the caller of the life-cycle exports (one at
// a time). Other threads read only the snapshot board (engine_snapshot.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/alarm_record.h"
#include "model/config.h"
#include "platform/complaint.h"
#include "poller/callback_slots.h"
#include "poller/counter_state_store.h"
#include "poller/device_reader.h"
#include "poller/engine_snapshot.h"
#include "poller/poll_thread.h"
#include "poller/time_source.h"
#include "poller/trap_receiver.h"

class qlm_snmp_session;
struct qlm_snmp_reply;
class qlm_snmp_config_reader;

namespace ov::poller {

// Creates the reader of a device (SNMP or 1-Wire by its device type).
using ReaderFactory = std::function<std::unique_ptr<qlm_snmp_device_reader>(
    qlm_snmp_device& device, const ReaderEnvironment& environment)>;

// Handles one received trap in step 3 of the cycle: reports it, re-evaluates the checks of
// the measures it names, raises trap alarms (announce_trap_alarm) and lets the device's
// reader poll at once.
class TrapHandler {
  public:
    virtual ~TrapHandler();
    virtual void handle(qlm_snmp_config_reader& engine, const qlm_snmp_reply& trap,
                        const CycleTime& now) = 0;
};

struct EngineOptions {
    const TimeSource* time = &realTimeSource();
    ReaderFactory reader_factory;
    // Where clients read current values and alarms; may be null (nothing is published).
    std::shared_ptr<SnapshotBoard> board;
    // The trap session listens on trap_address:trap_port; without open_trap_session there
    // is none (tests of the cycle).
    bool open_trap_session = true;
    std::string trap_address = "0.0.0.0";
    uint16_t trap_port = 162;
    uint16_t agent_port = 161;
    std::chrono::milliseconds pause = PollThread::default_pause;
    // Handed to every reader (ReaderEnvironment::pinger).
    std::shared_ptr<Pinger> pinger;
    // Variables per GetRequest (ReaderEnvironment::request_variables).
    size_t request_variables = 50;
    // The readers' first polls are spread evenly over their read periods, in list order,
    // instead of all in the first cycle.
    bool spread_first_polls = false;
};

// One entry of the alarm list: the record and when it was listed (monotonic), from which
// the hold time of a trap alarm counts.
struct ListedAlarm {
    AlarmRecordPtr record;
    MonotonicTime listed{};
    // The release time of a trap alarm whose hold time is over (wall seconds), 0 before: the
    // cycle that sees the hold end, or for one restored after its hold time ran out while
    // polling was stopped, the end of its hold time (raise time + hold). The release waits
    // for the writer to store the raise, but keeps this time, and clients no longer see
    // the alarm as active meanwhile.
    int64_t due_release_time = 0;
};

}  // namespace ov::poller

class qlm_snmp_config_reader : public qlm_snmp_config {
  public:
    explicit qlm_snmp_config_reader(ov::poller::EngineOptions options);
    // Stops the poll thread and waits for it before anything is freed; then closes the
    // state file, the readers with their sessions and the trap session.
    ~qlm_snmp_config_reader() override;

    // --- Callbacks (any thread; a replacement takes effect with the next call).
    void set_callbacks(const ov::poller::CallbackSet& callbacks) { m_callbacks.set(callbacks); }
    const ov::poller::CallbackSlots& callbacks() const { return m_callbacks; }

    // --- Life cycle (the life-cycle caller).
    // Start: when polling runs, nothing. The first Start creates one reader per device, in
    // list order (reset, then schedule(0, 1)), reads the counter state, announces the trap
    // alarms it restored (raise callback, on the caller's thread) and starts the poll
    // thread; a Start after Stop starts the thread again with the same readers.
    void start();
    // The first part of the first Start: the readers, the counter state read back, the
    // snapshot published. Later calls do nothing. (Tests drive cycles after it.)
    void create_device_readers();
    // The poll thread ends after its current cycle, skipping the state-file write when the
    // cycle has not reached it yet.
    void stop();
    // Stops and waits until the poll thread has ended.
    void stop_and_join();
    bool running() const { return m_thread.running(); }
    bool thread_ended() const { return m_thread.ended(); }

    // One cycle of the poll thread, in this order: hold-time release, step, received
    // traps, poll, step, new alarms, release reporting and removal, state file; then the
    // snapshot is published. A reader that throws is reported and the cycle goes on with
    // the others. Tests call it directly with a fake clock.
    void run_cycle(std::stop_token stop = {});

    // Publishes the current values of every device and the alarm list to the board (also
    // done by Prepare after loading and by Start after reading the state).
    void publish_snapshot(bool all_devices);

    // --- What the cycle works on (poll thread).
    const std::vector<std::unique_ptr<qlm_snmp_device_reader>>& device_readers() const {
        return m_readers;
    }
    // The devices and readers, as the counter state store sees them; trap alarms that a
    // read restores wait there until start() (or, where a test drives the cycles, the next
    // cycle) announces them.
    ov::poller::EngineState state() { return {*this, m_readers, &m_restored_trap_alarms}; }
    // Trap alarms restored from the state and not announced yet.
    const std::vector<AlarmRecordPtr>& restored_trap_alarms() const {
        return m_restored_trap_alarms;
    }
    // The reader of the first device with that id, null when none.
    qlm_snmp_device_reader* reader_of_device(int32_t device_id) const;
    const std::vector<ov::poller::ListedAlarm>& alarm_list() const { return m_alarm_list; }
    bool is_listed(const qlm_snmp_alarm_record* record) const;
    // A trap alarm: hold time 30 s, the raise callback, then into the alarm list.
    void announce_trap_alarm(AlarmRecordPtr record, const ov::poller::CycleTime& now);
    // Takes the record out of the alarm list and out of the open alarms of the reader that
    // holds it, by identity; false when it is in neither.
    bool remove_alarm(const qlm_snmp_alarm_record* record);

    // The trap session, null when it could not be opened (or none was asked for). While it
    // listens, the engine's trap receiver reads it on a thread of its own.
    qlm_snmp_session* trap_session() const { return m_trap_session.get(); }
    // Ends polling (as stop_and_join) and hands over the trap session while it listens, for
    // the next run to go on listening with: traps that arrive in between wait in its socket.
    // Null when none listens.
    std::unique_ptr<qlm_snmp_session> take_trap_session();
    // Listens with a session the run before handed over (for an engine made without a trap
    // session of its own); what it received meanwhile is taken by the next cycle.
    void adopt_trap_session(std::unique_ptr<qlm_snmp_session> session);
    static constexpr std::chrono::seconds state_write_interval{1};
    // Traps a listening trap session holds at most before the cycle takes them.
    static constexpr size_t trap_queue_cap = 100000;
    void set_trap_handler(std::unique_ptr<ov::poller::TrapHandler> handler);
    void set_state_store(std::unique_ptr<ov::poller::CounterStateStore> store);

    const ov::poller::TimeSource& time() const { return *m_options.time; }
    const ov::poller::EngineOptions& options() const { return m_options; }

  private:
    void open_trap_session();
    void create_readers();
    // Restored trap alarms join the alarm list (raise callback), their hold time counted
    // from their raise time.
    void announce_restored_trap_alarms(const ov::poller::CycleTime& now);
    void release_held_alarms(const ov::poller::CycleTime& now);
    void take_traps(const ov::poller::CycleTime& now);
    // Reports traps lost since the last report (the kernel's drops and the full queue's),
    // backed off while losses go on; the end of the losses once.
    void report_trap_losses();
    void announce_new_alarms(const ov::poller::CycleTime& now);
    void report_and_remove_released();
    // The state file after a completed cycle, unless it was written less than
    // state_write_interval ago; with force, whenever a cycle ran since the last write.
    void write_state(const ov::poller::MonotonicTime& now, bool force);
    // Runs one reader operation; a throw is reported (backed off per device) and swallowed.
    template <class Operation>
    void guarded(size_t index, const char* what, Operation&& operation);
    void reader_failed(size_t index, const char* what, const std::string& cause);

    ov::poller::EngineOptions m_options;
    ov::poller::CallbackSlots m_callbacks;
    std::unique_ptr<qlm_snmp_session> m_trap_session;
    std::unique_ptr<ov::poller::TrapReceiver> m_trap_receiver;  // stopped before the session
    ov::platform::Complaint m_trap_loss_complaint;
    uint64_t m_trap_losses_seen = 0;  // kernel and queue drops counted at the last cycle
    std::unique_ptr<ov::poller::TrapHandler> m_trap_handler;
    std::unique_ptr<ov::poller::CounterStateStore> m_state_store;

    bool m_readers_created = false;
    std::vector<std::unique_ptr<qlm_snmp_device_reader>> m_readers;
    // Per reader (same positions): its failure reports, and whether it failed this cycle.
    std::vector<ov::platform::Complaint> m_reader_complaints;
    std::vector<uint8_t> m_reader_failed;
    std::vector<std::shared_ptr<const ov::poller::DeviceValues>> m_device_values;

    std::optional<ov::poller::MonotonicTime> m_state_written;  // when last written
    bool m_state_unwritten = false;                            // a cycle ran since

    std::vector<ov::poller::ListedAlarm> m_alarm_list;
    std::unordered_set<const qlm_snmp_alarm_record*> m_listed;
    std::vector<AlarmRecordPtr> m_restored_trap_alarms;
    // The open trap alarms as the last state write stored them (reused buffer).
    std::vector<AlarmRecordPtr> m_open_trap_alarms;

    // Last: stopped and joined before any member the cycle uses is destroyed.
    ov::poller::PollThread m_thread;
};

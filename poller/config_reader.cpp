#include "poller/config_reader.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "model/event_log_helper.h"
#include "platform/numbers.h"
#include "poller/engine_events.h"
#include "poller/snmp/qlm_snmp_session.h"

using ov::poller::CycleTime;

namespace ov::poller {
TrapHandler::~TrapHandler() = default;
}  // namespace ov::poller

qlm_snmp_config_reader::qlm_snmp_config_reader(ov::poller::EngineOptions options)
    : m_options(std::move(options)) {
    if (!m_options.time)
        m_options.time = &ov::poller::realTimeSource();
    const ov::poller::TimeSource* clock = m_options.time;
    m_trap_loss_complaint = ov::platform::Complaint([clock] { return clock->monotonicTime(); });
    if (m_options.open_trap_session)
        open_trap_session();
}

qlm_snmp_config_reader::~qlm_snmp_config_reader() {
    // The poll thread uses everything below; it ends first.
    stop_and_join();
    // The writer's last pass after the stop may have stored alarms since the thread's own
    // last write: their written flags are kept, so a restart neither stores nor notifies
    // them a second time.
    if (m_state_written) {
        m_state_unwritten = true;
        write_state(time().monotonicTime(), true);
    }
    m_state_store.reset();
    m_alarm_list.clear();
    m_listed.clear();
    m_readers.clear();
    m_trap_receiver.reset();
    if (m_trap_session) {
        // Losses that the back-off kept quiet are told in sum.
        const uint64_t kernel = m_trap_session->kernel_dropped_count();
        const uint64_t queue = m_trap_session->dropped_count();
        const size_t unhandled = m_trap_session->reply_count();
        if (kernel + queue + unhandled > 0) {
            report_event(ov::poller::event_poll_failed, event_type_warning, 0,
                         ov::platform::c_format(
                             "Trap reception on '%s' ended having lost %llu traps: %llu dropped "
                             "by the kernel (receive buffer full), %llu dropped from the full "
                             "queue, %zu received but not handled before polling ended",
                             m_trap_session->destination().c_str(),
                             static_cast<unsigned long long>(kernel + queue + unhandled),
                             static_cast<unsigned long long>(kernel),
                             static_cast<unsigned long long>(queue), unhandled),
                         1);
        }
        m_trap_session->close();
    }
    m_trap_session.reset();
}

void qlm_snmp_config_reader::open_trap_session() {
    auto session = std::make_unique<qlm_snmp_session>(m_options.agent_port);
    session->open();
    if (session->listen(m_options.trap_address, m_options.trap_port) != 0) {
        // Polling goes on without traps.
        report_event(
            ov::poller::event_poll_failed, event_type_error, 0,
            ov::platform::c_format("Trap session on '%s' port %u cannot listen: %s",
                                   m_options.trap_address.c_str(), unsigned{m_options.trap_port},
                                   session->last_error_text().c_str()),
            1);
    } else {
        session->set_queue_cap(trap_queue_cap);
        m_trap_receiver = std::make_unique<ov::poller::TrapReceiver>(*session);
    }
    m_trap_session = std::move(session);
}

std::unique_ptr<qlm_snmp_session> qlm_snmp_config_reader::take_trap_session() {
    stop_and_join();
    if (!m_trap_receiver)
        return nullptr;
    m_trap_receiver.reset();
    return std::move(m_trap_session);
}

void qlm_snmp_config_reader::adopt_trap_session(std::unique_ptr<qlm_snmp_session> session) {
    if (!session || m_trap_session)
        return;
    m_trap_session = std::move(session);
    // Losses the run before counted were its own to report.
    m_trap_losses_seen = m_trap_session->kernel_dropped_count() + m_trap_session->dropped_count();
    m_trap_receiver = std::make_unique<ov::poller::TrapReceiver>(*m_trap_session);
}

void qlm_snmp_config_reader::set_trap_handler(std::unique_ptr<ov::poller::TrapHandler> handler) {
    m_trap_handler = std::move(handler);
}

void qlm_snmp_config_reader::set_state_store(std::unique_ptr<ov::poller::CounterStateStore> store) {
    m_state_store = std::move(store);
}

// --- Life cycle -----------------------------------------------------------------------

void qlm_snmp_config_reader::start() {
    if (m_thread.running())
        return;
    create_device_readers();
    // Restored trap alarms reach the receivers before the start returns: a writer then knows
    // every open alarm this run holds before it first looks at its store.
    announce_restored_trap_alarms(CycleTime::now(time()));
    m_thread.start([this](std::stop_token stop) { run_cycle(stop); }, m_options.pause,
                   [this] { write_state(time().monotonicTime(), true); });
}

void qlm_snmp_config_reader::create_device_readers() {
    if (m_readers_created)
        return;
    m_readers_created = true;
    create_readers();
    if (m_state_store)
        m_state_store->read_state(state());
    publish_snapshot(true);
}

void qlm_snmp_config_reader::stop() {
    m_thread.requestStop();
}

void qlm_snmp_config_reader::stop_and_join() {
    m_thread.requestStop();
    m_thread.join();
}

void qlm_snmp_config_reader::create_readers() {
    const ReaderEnvironment environment{&m_callbacks, m_options.agent_port, m_options.pinger,
                                        m_options.request_variables};
    const ov::poller::TimeSource* clock = &time();
    const auto count = static_cast<int64_t>(device_count());
    for (qlm_snmp_device* device : devices()) {
        std::unique_ptr<qlm_snmp_device_reader> reader;
        try {
            if (m_options.reader_factory)
                reader = m_options.reader_factory(*device, environment);
            if (reader) {
                reader->reset();
                reader->schedule(0, 1);
                if (m_options.spread_first_polls && count > 1) {
                    const std::chrono::milliseconds period(
                        std::max<int32_t>(device->read_period(), 1) * int64_t{1000});
                    reader->delay_first_poll(period * static_cast<int64_t>(m_readers.size()) /
                                             count);
                }
            }
        } catch (const std::exception& e) {
            report_event(ov::poller::event_poll_failed, event_type_error, 0,
                         device_text(*device) + ": reader cannot be created: " + e.what(), 1);
            reader.reset();
        }
        m_readers.push_back(std::move(reader));
        m_reader_complaints.emplace_back([clock] { return clock->monotonicTime(); });
        m_reader_failed.push_back(0);
    }
}

qlm_snmp_device_reader* qlm_snmp_config_reader::reader_of_device(int32_t device_id) const {
    for (const auto& reader : m_readers) {
        if (reader && reader->device().id() == device_id)
            return reader.get();
    }
    return nullptr;
}

// --- One cycle ------------------------------------------------------------------------

template <class Operation>
void qlm_snmp_config_reader::guarded(size_t index, const char* what, Operation&& operation) {
    qlm_snmp_device_reader* reader = m_readers[index].get();
    if (!reader)
        return;
    try {
        operation(*reader);
    } catch (const std::exception& e) {
        reader_failed(index, what, e.what());
    } catch (...) {
        reader_failed(index, what, "unknown exception");
    }
}

void qlm_snmp_config_reader::reader_failed(size_t index, const char* what,
                                           const std::string& cause) {
    m_reader_failed[index] = 1;
    ov::platform::Complaint& complaint = m_reader_complaints[index];
    if (!complaint.complain())
        return;
    std::string text = device_text(m_readers[index]->device()) + ": " + what + " failed: " + cause;
    if (complaint.suppressed() > 0) {
        text += ov::platform::c_format(" (%u failures not reported)", complaint.suppressed());
    }
    report_event(ov::poller::event_poll_failed, event_type_error, 0, text, 1);
}

void qlm_snmp_config_reader::run_cycle(std::stop_token stop) {
    const CycleTime now = CycleTime::now(time());
    std::fill(m_reader_failed.begin(), m_reader_failed.end(), 0);
    // From here on the counters may differ from the file (also when a stop cuts the cycle
    // short: the end of the poll thread writes them then).
    m_state_unwritten = true;

    // 1. Trap alarms whose hold time is over (restored ones first join the list).
    announce_restored_trap_alarms(now);
    release_held_alarms(now);
    // 2. Answers that arrived since the last cycle.
    for (size_t i = 0; i < m_readers.size(); ++i) {
        guarded(i, "step", [&](qlm_snmp_device_reader& reader) { reader.step(false, now); });
    }
    // 3, 4. Received traps, then the trap queue emptied.
    take_traps(now);
    // 5. Polls that are due.
    for (size_t i = 0; i < m_readers.size(); ++i) {
        guarded(i, "poll", [&](qlm_snmp_device_reader& reader) { reader.poll(now, stop); });
    }
    // 6. Answers that came meanwhile.
    for (size_t i = 0; i < m_readers.size(); ++i) {
        guarded(i, "step", [&](qlm_snmp_device_reader& reader) { reader.step(false, now); });
    }
    // 7. New alarms.
    announce_new_alarms(now);
    // 8. Releases reported; stored releases leave the lists.
    report_and_remove_released();
    // 9. The counter state, unless polling was stopped during the cycle (the end of the poll
    // thread writes it then).
    if (!stop.stop_requested())
        write_state(now.monotonic, false);

    publish_snapshot(false);

    for (size_t i = 0; i < m_readers.size(); ++i) {
        if (m_reader_failed[i] || !m_readers[i])
            continue;
        if (m_reader_complaints[i].release()) {
            report_event(ov::poller::event_poll_recovered, event_type_information, 0,
                         device_text(m_readers[i]->device()) + ": polling works again", 7);
        }
    }
}

void qlm_snmp_config_reader::write_state(const ov::poller::MonotonicTime& now, bool force) {
    if (!m_state_store || !m_state_unwritten)
        return;
    // Large configurations cycle several times a second; the file need not follow each.
    if (!force && m_state_written && now - *m_state_written < state_write_interval)
        return;
    m_state_written = now;
    m_state_unwritten = false;
    // Open trap alarms belong to no reader: the alarm list and those not announced yet.
    m_open_trap_alarms = m_restored_trap_alarms;
    for (const ov::poller::ListedAlarm& entry : m_alarm_list) {
        const qlm_snmp_alarm_record& record = *entry.record;
        if (record.hold_seconds() != 0 && !record.is_released())
            m_open_trap_alarms.push_back(entry.record);
    }
    m_state_store->write_state({*this, m_readers, &m_open_trap_alarms});
    m_open_trap_alarms.clear();
}

void qlm_snmp_config_reader::announce_restored_trap_alarms(const CycleTime& now) {
    if (m_restored_trap_alarms.empty())
        return;
    std::vector<AlarmRecordPtr> restored;
    restored.swap(m_restored_trap_alarms);
    for (AlarmRecordPtr& record : restored) {
        if (is_listed(record.get()))
            continue;
        const int64_t hold = record->hold_seconds();
        // Counted from the raise in wall time, since the monotonic clock of the run that
        // raised it is gone; a raise "in the future" (the clock was set back) holds anew.
        const int64_t held = std::max<int64_t>(now.wall - record->raise_time(), 0);
        ov::poller::ListedAlarm entry{record, now.monotonic - std::chrono::seconds(held)};
        if (held > hold) {
            entry.due_release_time = record->raise_time() + hold;
            entry.listed = now.monotonic - std::chrono::seconds(hold + 1);
        }
        // Announced again as a restored check alarm is: a receiver that stored or notified
        // it before knows it by its written flag.
        m_callbacks.raiseAlarm(record.get());
        m_listed.insert(record.get());
        m_alarm_list.push_back(std::move(entry));
    }
}

void qlm_snmp_config_reader::release_held_alarms(const CycleTime& now) {
    for (size_t i = 0; i < m_alarm_list.size();) {
        ov::poller::ListedAlarm& listed = m_alarm_list[i];
        qlm_snmp_alarm_record& record = *listed.record;
        const auto hold = std::chrono::seconds(record.hold_seconds());
        if (record.hold_seconds() == 0 || record.is_released() ||
            now.monotonic - listed.listed <= hold) {
            ++i;
            continue;
        }
        // The release belongs to the moment its hold time ended, whenever a store that is
        // away takes the raise.
        if (listed.due_release_time == 0)
            listed.due_release_time = now.wall;
        // A release handed over before its raise is stored could overtake it in a store,
        // and an open alarm whose raise is not stored stays in the counter state, so a
        // restart hands the raise over again.
        if (!record.written()) {
            ++i;
            continue;
        }
        const AlarmRecordPtr held = listed.record;
        record.release(listed.due_release_time, record.raise_value());
        m_callbacks.releaseAlarm(held.get());
        remove_alarm(held.get());
        // the next record moved into this place
    }
}

void qlm_snmp_config_reader::take_traps(const CycleTime& now) {
    if (!m_trap_session)
        return;
    // The receiver has queued what arrived, in arrival order.
    const std::vector<qlm_snmp_reply> traps = m_trap_session->take_replies();
    report_trap_losses();
    if (!m_trap_handler)
        return;
    for (const qlm_snmp_reply& trap : traps) {
        if (!trap.is_trap())
            continue;
        try {
            m_trap_handler->handle(*this, trap, now);
        } catch (const std::exception& e) {
            report_event(ov::poller::event_poll_failed, event_type_error, 0,
                         "Trap from '" + trap.source_address + "' failed: " + e.what(), 1);
        }
    }
}

void qlm_snmp_config_reader::report_trap_losses() {
    const uint64_t kernel = m_trap_session->kernel_dropped_count();
    const uint64_t queue = m_trap_session->dropped_count();
    const uint64_t lost = kernel + queue;
    if (lost == m_trap_losses_seen) {
        if (m_trap_loss_complaint.release()) {
            report_event(ov::poller::event_poll_recovered, event_type_information, 0,
                         "Trap reception on '" + m_trap_session->destination() +
                             "' receives every trap again",
                         7);
        }
        return;
    }
    m_trap_losses_seen = lost;
    if (!m_trap_loss_complaint.complain())
        return;
    report_event(ov::poller::event_poll_failed, event_type_warning, 0,
                 ov::platform::c_format("Trap reception on '%s' lost traps: %llu dropped by the "
                                        "kernel (receive buffer full), %llu dropped from the "
                                        "full queue of %zu, since reception started",
                                        m_trap_session->destination().c_str(),
                                        static_cast<unsigned long long>(kernel),
                                        static_cast<unsigned long long>(queue), trap_queue_cap),
                 1);
}

void qlm_snmp_config_reader::announce_new_alarms(const CycleTime& now) {
    for (const auto& reader : m_readers) {
        if (!reader)
            continue;
        // Copied: a receiver may not change the reader's list, but the list must not move
        // under the walk whatever happens.
        const std::vector<AlarmRecordPtr> open = reader->open_alarms();
        for (const AlarmRecordPtr& record : open) {
            if (is_listed(record.get()))
                continue;
            if (!record->has_source()) {
                // A record whose check is gone (one restored from an older state) has
                // nothing to describe it: it never reaches the list.
                reader->remove_open_alarm(record.get());
                continue;
            }
            m_alarm_list.push_back({record, now.monotonic});
            m_listed.insert(record.get());
            m_callbacks.raiseAlarm(record.get());
        }
    }
}

void qlm_snmp_config_reader::report_and_remove_released() {
    for (size_t i = 0; i < m_alarm_list.size();) {
        const AlarmRecordPtr record = m_alarm_list[i].record;
        if (record->is_released() && !record->release_reported()) {
            record->set_release_reported(1);
            m_callbacks.releaseAlarm(record.get());
        }
        if (record->written() && record->is_released()) {
            remove_alarm(record.get());
            continue;
        }
        ++i;
    }
}

void qlm_snmp_config_reader::announce_trap_alarm(AlarmRecordPtr record, const CycleTime& now) {
    if (!record || is_listed(record.get()))
        return;
    record->set_hold_seconds(trap_alarm_hold_seconds);
    m_callbacks.raiseAlarm(record.get());
    m_listed.insert(record.get());
    m_alarm_list.push_back({std::move(record), now.monotonic});
}

bool qlm_snmp_config_reader::is_listed(const qlm_snmp_alarm_record* record) const {
    return m_listed.count(record) != 0;
}

bool qlm_snmp_config_reader::remove_alarm(const qlm_snmp_alarm_record* record) {
    bool found = false;
    for (const auto& reader : m_readers) {
        if (reader && reader->remove_open_alarm(record)) {
            found = true;
            break;
        }
    }
    const auto it = std::find_if(m_alarm_list.begin(), m_alarm_list.end(),
                                 [record](const auto& entry) { return entry.record == record; });
    if (it != m_alarm_list.end()) {
        m_listed.erase(record);
        m_alarm_list.erase(it);  // may drop the last engine reference: record is not used after
        found = true;
    }
    return found;
}

// --- Snapshot -------------------------------------------------------------------------

void qlm_snmp_config_reader::publish_snapshot(bool all_devices) {
    const int count = device_count();
    m_device_values.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<size_t>(i);
        qlm_snmp_device_reader* reader =
            index < m_readers.size() ? m_readers[index].get() : nullptr;
        const bool changed = reader && reader->take_values_changed();
        if (all_devices || changed || !m_device_values[index]) {
            m_device_values[index] = ov::poller::DeviceValues::capture(*device_at(i), reader);
        }
    }
    if (!m_options.board)
        return;
    auto snapshot = std::make_shared<ov::poller::EngineSnapshot>();
    snapshot->devices = m_device_values;
    snapshot->alarms.reserve(m_alarm_list.size());
    for (const auto& entry : m_alarm_list) {
        // Released records stay in the list only until the writer stores the release, trap
        // alarms whose hold time is over until the writer has stored the raise: for clients
        // they are no longer active.
        if (entry.record->is_released() || entry.due_release_time != 0)
            continue;
        snapshot->alarms.push_back(alarm_list_record_of(*entry.record));
    }
    m_options.board->publish(std::move(snapshot));
}

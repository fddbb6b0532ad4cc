#include "poller/snmp_device_reader.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

#include "model/event_log_helper.h"
#include "model/measure_types.h"
#include "platform/numbers.h"
#include "poller/engine_events.h"
#include "poller/snmp/qlm_snmp_session.h"

using ov::poller::CycleTime;

namespace {

// The name of an entry of the OID index, or the name looked for.
const snmp_oid& name_of(const snmp_oid& name) {
    return name;
}
template <class Entry>
const snmp_oid& name_of(const Entry& entry) {
    return *entry.name;
}

bool is_ping_measure(const qlm_snmp_measure& measure) {
    const qlm_snmp_measure_type* type = measure.measure_type();
    return type && type->id() == ping_measure_type_id;
}

}  // namespace

qlm_snmp_device_reader_SNMP::qlm_snmp_device_reader_SNMP(qlm_snmp_device& device,
                                                         const ReaderEnvironment& environment)
    : qlm_snmp_device_reader(device, environment),
      m_session(std::make_unique<qlm_snmp_session>(environment.agent_port)),
      m_request_variables(std::max<size_t>(environment.request_variables, 1)) {
    m_session->open();
    for (int position = 0; position < item_count(); ++position) {
        const qlm_snmp_measure* measure = measure_at(position);
        if (measure && !measure->oid().empty())
            m_positions_by_oid.push_back(NamedPosition{&measure->oid(), position});
    }
    // Stable: measures on one OID keep the order of the list.
    std::stable_sort(
        m_positions_by_oid.begin(), m_positions_by_oid.end(),
        [](const NamedPosition& a, const NamedPosition& b) { return *a.name < *b.name; });
    m_name_slot.assign(static_cast<size_t>(item_count()), -1);
    for (size_t i = 0; i < m_positions_by_oid.size(); ++i) {
        if (i == 0 || *m_positions_by_oid[i].name != *m_positions_by_oid[i - 1].name)
            m_slot_first.push_back(static_cast<uint32_t>(i));
        m_name_slot[static_cast<size_t>(m_positions_by_oid[i].position)] =
            static_cast<int>(m_slot_first.size()) - 1;
    }
    m_slot_asked.assign(m_slot_first.size(), 0);
    m_slot_first.push_back(static_cast<uint32_t>(m_positions_by_oid.size()));
    // A device with nothing to request (only ping measures) needs no session.
    if (!m_positions_by_oid.empty())
        connect();
}

qlm_snmp_device_reader_SNMP::~qlm_snmp_device_reader_SNMP() {
    if (const auto& pinger = environment().pinger) {
        for (const WaitingPing& ping : m_pings)
            pinger->forget(ping.ticket);
    }
}

bool qlm_snmp_device_reader_SNMP::connect() {
    if (m_session->connect(device().network_address(), device().read_community()) != 0) {
        m_connected = false;
        // The session's text names the address and the cause; never the community.
        note_failure(m_session_complaint, m_session->last_error_text());
        return false;
    }
    m_connected = true;
    return true;
}

void qlm_snmp_device_reader_SNMP::note_failure(ov::platform::Complaint& complaint,
                                               const std::string& cause) {
    if (!complaint.complain())
        return;
    std::string text = device_text(device()) + ": " + cause;
    if (complaint.suppressed() > 0)
        text += ov::platform::c_format(" (%u failures not reported)", complaint.suppressed());
    report_event(ov::poller::event_poll_failed, event_type_warning, 0, text, 1);
}

void qlm_snmp_device_reader_SNMP::note_success(ov::platform::Complaint& complaint,
                                               const char* what) {
    if (complaint.release()) {
        report_event(ov::poller::event_poll_recovered, event_type_information, 0,
                     device_text(device()) + ": " + what + " works again", 7);
    }
}

// --- The five operations ---------------------------------------------------------------

int32_t qlm_snmp_device_reader_SNMP::schedule(int32_t start, int32_t count) {
    return schedule_active(start, count, [this](int position) {
        const qlm_snmp_measure* measure = measure_at(position);
        if (measure->oid().empty())
            return false;
        if (m_session->request_count() == 0)
            m_session->new_request(snmp_pdu_get);
        m_session->request(m_session->request_count() - 1).add_variable(measure->oid());
        return true;
    });
}

void qlm_snmp_device_reader_SNMP::poll(const CycleTime& now, std::stop_token) {
    if (!take_due(now))
        return;
    // Every ping of the last poll has its value (an answer, or none) before that poll is
    // published.
    take_pings(now, true);
    step(true, now);
    send_requests(now);
    send_pings(now);
}

void qlm_snmp_device_reader_SNMP::send_requests(const CycleTime& now) {
    ++m_poll;
    m_poll_waiting = false;
    m_poll_answered = false;
    // Batches of the last poll that never went out are stale now.
    m_unsent.clear();
    m_poll_names.clear();
    m_poll_slots.clear();
    // What schedule() may have put there is asked for by the poll.
    m_session->remove_all_requests();
    schedule_active(0, item_count(), [&](int position) {
        const snmp_oid& name = measure_at(position)->oid();
        if (name.empty())
            return false;
        // Two measures on one OID share its answer.
        const int slot = m_name_slot[static_cast<size_t>(position)];
        if (slot < 0) {
            // An OID given after the reader was made.
            m_poll_names.push_back(&name);
            m_poll_slots.push_back(-1);
        } else if (m_slot_asked[static_cast<size_t>(slot)] != m_poll) {
            m_slot_asked[static_cast<size_t>(slot)] = m_poll;
            m_poll_names.push_back(&name);
            m_poll_slots.push_back(slot);
        }
        return true;
    });
    if (m_poll_names.empty())
        return;
    // A session that could not be opened is tried again once per poll (connect reports
    // its failure).
    if (!m_connected && !connect())
        return;
    m_poll_waiting = true;
    m_send_failed = false;
    queue_batches(Batch{0, m_poll_names.size()}, false);
    send_unsent(now);
    if (!m_send_failed)
        note_success(m_session_complaint, "SNMP polling");
}

void qlm_snmp_device_reader_SNMP::queue_batches(Batch names, bool at_front) {
    const size_t size = std::max<size_t>(m_request_variables, 1);
    const size_t end = names.first + names.count;
    if (at_front) {
        // The last batch first, so that they stand in order at the front.
        const size_t batches = (names.count + size - 1) / size;
        for (size_t b = batches; b-- > 0;) {
            const size_t first = names.first + b * size;
            m_unsent.push_front(Batch{first, std::min(end, first + size) - first});
        }
    } else {
        for (size_t first = names.first; first < end; first += size)
            m_unsent.push_back(Batch{first, std::min(end, first + size) - first});
    }
}

void qlm_snmp_device_reader_SNMP::send_unsent(const CycleTime& now) {
    const std::chrono::milliseconds wait(m_session->timeout() + qlm_snmp_session::wait_margin_ms);
    while (!m_unsent.empty() && m_outstanding.size() < outstanding_limit) {
        const Batch names = m_unsent.front();
        m_unsent.pop_front();
        int32_t id = 0;
        // A failure is reported (backed off) and the poll goes on with the next request.
        if (m_session->send_get({m_poll_names.data() + names.first, names.count}, &id) != 0) {
            m_send_failed = true;
            note_failure(m_session_complaint, m_session->last_error_text());
            continue;
        }
        m_outstanding.push_back(Outstanding{id, names, now.monotonic + wait, m_poll});
    }
}

void qlm_snmp_device_reader_SNMP::expire_outstanding(const CycleTime& now) {
    std::erase_if(m_outstanding, [&](const Outstanding& request) {
        if (now.monotonic < request.deadline)
            return false;
        // The poll cannot be complete now: the next poll publishes it.
        if (request.poll == m_poll)
            m_poll_waiting = false;
        return true;
    });
}

bool qlm_snmp_device_reader_SNMP::retry_refused(const qlm_snmp_reply& reply,
                                                const Outstanding& request) {
    const size_t asked = request.names.count;
    // A single variable cannot be asked for in smaller parts: its answer is taken as it
    // is (the agent's NULL values are no answer).
    if (asked <= 1)
        return false;
    if (reply.error_status == snmp_error_too_big) {
        m_request_variables = std::max<size_t>(std::min(m_request_variables, asked) / 2, 1);
        if (!m_too_big_reported) {
            m_too_big_reported = true;
            report_event(
                ov::poller::event_poll_recovered, event_type_information, 0,
                ov::platform::c_format("%s: the agent's answer to %zu variables is too "
                                       "big; %zu variables per request from now on",
                                       device_text(device()).c_str(), asked, m_request_variables),
                7);
        }
    } else {
        m_request_variables = 1;
        if (!m_refusal_reported) {
            m_refusal_reported = true;
            report_event(
                ov::poller::event_poll_failed, event_type_warning, 0,
                ov::platform::c_format("%s: the agent answers a request of %zu "
                                       "variables with error status %d; one variable "
                                       "per request from now on",
                                       device_text(device()).c_str(), asked, reply.error_status),
                1);
        }
    }
    // Asked again at once, unless a newer poll has begun meanwhile.
    if (request.poll == m_poll)
        queue_batches(request.names, true);
    return true;
}

void qlm_snmp_device_reader_SNMP::send_pings(const CycleTime& now) {
    const auto& pinger = environment().pinger;
    const auto period = std::chrono::seconds(std::max<int32_t>(device().read_period(), 1));
    for (int position = 0; position < item_count(); ++position) {
        const qlm_snmp_measure* measure = measure_at(position);
        if (!measure || !is_ping_measure(*measure))
            continue;
        ov::poller::PingSent sent;
        if (pinger)
            sent = pinger->send(device().network_address());
        if (sent.ticket == 0) {
            if (!sent.error.empty())
                note_failure(m_ping_complaint, sent.error);
            apply_ping(position, ping_no_answer, now.wall);
            continue;
        }
        note_success(m_ping_complaint, "pinging");
        m_pings.push_back(WaitingPing{position, sent.ticket, now.monotonic + period, now.wall});
    }
}

void qlm_snmp_device_reader_SNMP::take_pings(const CycleTime& now, bool expire_all) {
    const auto& pinger = environment().pinger;
    for (auto it = m_pings.begin(); it != m_pings.end();) {
        const std::optional<uint32_t> round_trip =
            pinger ? pinger->answer(it->ticket) : std::nullopt;
        if (round_trip) {
            apply_ping(it->position, *round_trip, it->sent);
        } else if (expire_all || now.monotonic >= it->deadline) {
            apply_ping(it->position, ping_no_answer, it->sent);
        } else {
            ++it;
            continue;
        }
        if (pinger)
            pinger->forget(it->ticket);
        it = m_pings.erase(it);
    }
}

void qlm_snmp_device_reader_SNMP::apply_ping(int position, uint32_t raw, int64_t time) {
    // The raw time (or the no-answer number) is the measure's SNMP value, so the stored
    // and the published value are both scaled by the measure's multiplier and adder once.
    take_value(position, snmp_value::unsigned32(SNMP_SYNTAX_GAUGE32, raw), time);
    m_data_flag = 1;
}

void qlm_snmp_device_reader_SNMP::take_binding(const qlm_snmp_varbind& binding, int64_t time,
                                               int slot) {
    auto first = m_positions_by_oid.end();
    auto last = first;
    if (slot >= 0 && static_cast<size_t>(slot) + 1 < m_slot_first.size() &&
        *m_positions_by_oid[m_slot_first[static_cast<size_t>(slot)]].name == binding.name()) {
        first = m_positions_by_oid.begin() + m_slot_first[static_cast<size_t>(slot)];
        last = m_positions_by_oid.begin() + m_slot_first[static_cast<size_t>(slot) + 1];
    } else {
        std::tie(first, last) =
            std::equal_range(m_positions_by_oid.begin(), m_positions_by_oid.end(), binding.name(),
                             [](const auto& a, const auto& b) { return name_of(a) < name_of(b); });
    }
    for (auto it = first; it != last; ++it) {
        const int position = it->position;
        const qlm_snmp_measure* measure = measure_at(position);
        if (measure && measure->readable() && measure->active())
            take_value(position, binding.value(), time);
    }
}

void qlm_snmp_device_reader_SNMP::step(bool force, const CycleTime& now) {
    take_pings(now, false);
    // Nothing is read while no request waits: an answer that comes after its time-out is
    // read (and taken in) with the next poll's answers.
    if (m_connected && !m_outstanding.empty())
        m_session->pump(0);
    m_session->take_replies(m_arrived);

    for (const qlm_snmp_reply& reply : m_arrived) {
        std::optional<Outstanding> request;
        const auto found =
            std::find_if(m_outstanding.begin(), m_outstanding.end(),
                         [&reply](const Outstanding& o) { return o.id == reply.request_id; });
        if (found != m_outstanding.end()) {
            request = *found;
            m_outstanding.erase(found);
        }
        if (request && reply.error_status != 0 && retry_refused(reply, *request))
            continue;
        // The bindings of an answer to this poll's request stand where its names stood.
        const bool ordered = request && request->poll == m_poll;
        for (size_t i = 0; i < reply.variables.size(); ++i) {
            ++m_waiting_bindings;
            const int slot =
                ordered && i < request->names.count ? m_poll_slots[request->names.first + i] : -1;
            // An answer is taken in once, at the step it arrives, so a measure's value keeps
            // the time it was read while the poll waits for its other answers.
            take_binding(reply.variables[i], now.wall, slot);
        }
        if (request && request->poll == m_poll)
            m_poll_answered = true;
    }
    // The answers are taken in; only the room stays for the next step.
    m_arrived.clear();
    expire_outstanding(now);
    // A forced step ends the poll, and a poll due now replaces it: what it has not sent yet
    // is stale.
    const bool poll_due = is_scheduled() && now.monotonic >= next_poll();
    if (!force && !poll_due)
        send_unsent(now);

    bool complete = false;
    if (m_poll_waiting && m_poll_answered && m_unsent.empty() &&
        std::none_of(m_outstanding.begin(), m_outstanding.end(),
                     [this](const Outstanding& request) { return request.poll == m_poll; })) {
        complete = true;
        m_poll_waiting = false;
    }
    // Answers taken in by earlier steps are published by a forced step.
    if (force && m_waiting_bindings > 0)
        complete = true;

    if (!complete) {
        if (m_data_flag == 0)
            return;
        if (!force && item_count() != 1)
            return;
    }

    m_data_flag = 0;
    update_derived_measures();
    publish(now.wall);
    evaluate_published_checks(now.wall);
    m_waiting_bindings = 0;
}

void qlm_snmp_device_reader_SNMP::drop_replies() {
    m_session->remove_all_replies();
    m_waiting_bindings = 0;
}

void qlm_snmp_device_reader_SNMP::reset() {
    drop_replies();
    m_session->remove_all_requests();
    m_outstanding.clear();
    m_unsent.clear();
    m_poll_waiting = false;
    poll_at_once();
    if (const auto& pinger = environment().pinger) {
        for (const WaitingPing& ping : m_pings)
            pinger->forget(ping.ticket);
    }
    m_pings.clear();
}

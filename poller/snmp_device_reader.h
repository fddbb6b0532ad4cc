#pragma once
// The reader of an SNMP device. Every read period it asks for the OIDs of its active
// measures in GetRequests of up to request_variables variables each and pings the
// device's ping measures; later steps of the cycle take the answers in, publish the
// device's values through the data callback and evaluate its checks.
//
// Answers are matched to measures by OID, not by request id: the request ids only tell
// which requests of a poll are answered, so the poll is complete when all are. A poll that
// is never complete is published by the next poll (or, for a device with a single item,
// as soon as a ping has a value).
//
// Sends are paced: at most outstanding_limit requests of a device wait for an answer at
// once (the others go out as answers come in, in later steps), so a poll's burst does not
// overflow the agent's receive buffer. A tooBig answer halves the device's variables per
// request and asks again at once; an agent that answers a request of several variables
// with another error status gets one variable per request from then on (reported once).
// A request unanswered after the session's time-out no longer counts.
//
// Threads: the poll thread (and Start, before the thread runs).
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/complaint.h"
#include "poller/device_reader.h"
#include "poller/pinger.h"
#include "poller/snmp/qlm_snmp_reply.h"

class qlm_snmp_session;
class qlm_snmp_varbind;

// The measure type of the ping measures ("Активность", the device activity type).
inline constexpr int32_t ping_measure_type_id = 22;
// The raw value of a ping that had no answer (scaled like a round-trip time).
inline constexpr uint32_t ping_no_answer = 9999999;

class qlm_snmp_device_reader_SNMP final : public qlm_snmp_device_reader {
  public:
    // Opens the session to the device's address with its read community. An address that
    // cannot be used is reported, and tried again at each poll.
    qlm_snmp_device_reader_SNMP(qlm_snmp_device& device, const ReaderEnvironment& environment);
    ~qlm_snmp_device_reader_SNMP() override;

    void poll(const ov::poller::CycleTime& now, std::stop_token stop) override;
    void step(bool force, const ov::poller::CycleTime& now) override;
    void drop_replies() override;
    void reset() override;
    int32_t schedule(int32_t start, int32_t count) override;

    qlm_snmp_session& session() const { return *m_session; }
    // 1 when a ping has given a value since the last publication.
    int32_t data_flag() const { return m_data_flag; }
    // Pings sent whose answer or time-out has not been taken in yet.
    size_t pings_waiting() const { return m_pings.size(); }
    // Bindings taken in that wait for the poll's publication.
    size_t bindings_waiting() const { return m_waiting_bindings; }
    // Variables per GetRequest now (halved by tooBig answers; 1 for an agent that refuses
    // batches).
    size_t request_variables() const { return m_request_variables; }
    // Requests sent and not yet answered nor timed out; batches waiting to be sent.
    size_t requests_outstanding() const { return m_outstanding.size(); }
    size_t requests_unsent() const { return m_unsent.size(); }

    static constexpr size_t outstanding_limit = 4;

  private:
    struct WaitingPing {
        int position = -1;
        ov::poller::PingTicket ticket = 0;
        ov::poller::MonotonicTime deadline{};
        int64_t sent = 0;  // wall seconds of the poll that sent it
    };

    // Names of a poll asked for in one GetRequest: a range of m_poll_names.
    struct Batch {
        size_t first = 0;
        size_t count = 0;
    };
    // A GetRequest sent.
    struct Outstanding {
        int32_t id = 0;
        Batch names;
        ov::poller::MonotonicTime deadline{};
        uint64_t poll = 0;  // the poll it belongs to
    };
    // A measure with an OID, for finding the measures an answer's name is for.
    struct NamedPosition {
        const snmp_oid* name = nullptr;  // the measure's own OID
        int position = -1;
    };

    bool connect();
    void send_requests(const ov::poller::CycleTime& now);
    // Sends waiting batches while fewer than outstanding_limit requests wait.
    void send_unsent(const ov::poller::CycleTime& now);
    // Queues the names of the range (at the front: they are due now) in batches of the
    // current size.
    void queue_batches(Batch names, bool at_front);
    // Forgets requests whose time-out has passed.
    void expire_outstanding(const ov::poller::CycleTime& now);
    // A reply with an error status to a request of this reader: true when it was handled
    // here (asked again smaller), false when its bindings are to be taken as they are.
    bool retry_refused(const qlm_snmp_reply& reply, const Outstanding& request);
    void send_pings(const ov::poller::CycleTime& now);
    // Applies the pings that have an answer, and those whose time-out has come (every
    // waiting one when expire_all), with the no-answer value.
    void take_pings(const ov::poller::CycleTime& now, bool expire_all);
    void apply_ping(int position, uint32_t raw, int64_t time);
    // Lets every readable, active measure with the binding's name take its value. slot: the
    // distinct OID the binding answers if the agent kept the order of the request (an
    // agent answers in that order), looked up by name when it is not the binding's; -1:
    // unknown.
    void take_binding(const qlm_snmp_varbind& binding, int64_t time, int slot);
    void note_failure(ov::platform::Complaint& complaint, const std::string& cause);
    void note_success(ov::platform::Complaint& complaint, const char* what);

    std::unique_ptr<qlm_snmp_session> m_session;
    bool m_connected = false;
    size_t m_request_variables;
    bool m_refusal_reported = false;
    bool m_too_big_reported = false;
    // The current poll, and whether it still waits for answers.
    uint64_t m_poll = 0;
    bool m_poll_waiting = false;   // its requests may all be answered yet
    bool m_poll_answered = false;  // an answer to one of its requests came
    bool m_send_failed = false;
    // Kept from poll to poll, so that a poll allocates nothing of its own: the names of the
    // current poll (each OID once), the requests waiting for an answer (at most
    // outstanding_limit, found by id) and the batches not sent yet (of the current poll).
    std::vector<const snmp_oid*> m_poll_names;
    std::vector<int> m_poll_slots;  // the distinct OID of each of m_poll_names, or -1
    std::vector<Outstanding> m_outstanding;
    std::deque<Batch> m_unsent;
    // The replies taken in by a step.
    std::vector<qlm_snmp_reply> m_arrived;
    int32_t m_data_flag = 0;
    // Bindings taken in since the last publication.
    size_t m_waiting_bindings = 0;
    // The measures with an OID, ordered by OID and position (measures with an empty OID are
    // requested never). A poll asks for each OID once: m_name_slot gives each position the
    // index of its OID among the distinct ones (-1 without one), and m_slot_asked the poll
    // that last asked for that OID.
    std::vector<NamedPosition> m_positions_by_oid;
    // m_slot_first: where each distinct OID's entries begin in m_positions_by_oid (one past
    // the last OID: the end).
    std::vector<int> m_name_slot;
    std::vector<uint64_t> m_slot_asked;
    std::vector<uint32_t> m_slot_first;
    std::vector<WaitingPing> m_pings;
    ov::platform::Complaint m_session_complaint;
    ov::platform::Complaint m_ping_complaint;
};

#pragma once
// The reader of an SNMP device. Every read period it sends one GetRequest per active
// measure without waiting and pings the device's ping measures; later steps of the cycle
// take the answers in, publish the device's values through the data callback and evaluate
// its checks.
//
// Answers are matched to measures by OID, not by request id: the request id only tells
// that the answer to the last request of a poll has come, so the poll is complete. A poll
// that is never complete is published by the next poll (or, for a device with a single
// item, as soon as a ping has a value).
//
// Threads: the poll thread (and Start, before the thread runs).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/complaint.h"
#include "poller/device_reader.h"
#include "poller/pinger.h"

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

  private:
    struct WaitingPing {
        int position = -1;
        ov::poller::PingTicket ticket = 0;
        ov::poller::MonotonicTime deadline{};
        int64_t sent = 0;  // wall seconds of the poll that sent it
    };

    bool connect();
    void send_requests();
    void send_pings(const ov::poller::CycleTime& now);
    // Applies the pings that have an answer, and those whose time-out has come (every
    // waiting one when expire_all), with the no-answer value.
    void take_pings(const ov::poller::CycleTime& now, bool expire_all);
    void apply_ping(int position, uint32_t raw, int64_t time);
    // Lets every readable, active measure with the binding's name take its value.
    void take_binding(const qlm_snmp_varbind& binding, int64_t time);
    void note_failure(ov::platform::Complaint& complaint, const std::string& cause);
    void note_success(ov::platform::Complaint& complaint, const char* what);

    std::unique_ptr<qlm_snmp_session> m_session;
    bool m_connected = false;
    // The request of the poll's last measure with an OID: its answer completes the poll.
    // (Kept apart from the session's request list, which the poll's last round empties
    // when the list ends with items that are not requested, such as a counter's derived
    // measures.)
    int32_t m_last_request_id = 0;
    int32_t m_data_flag = 0;
    // Bindings taken in since the last publication.
    size_t m_waiting_bindings = 0;
    // Positions of the measures by OID (measures with an empty OID are requested never).
    std::map<snmp_oid, std::vector<int>> m_positions_by_oid;
    std::vector<WaitingPing> m_pings;
    ov::platform::Complaint m_session_complaint;
    ov::platform::Complaint m_ping_complaint;
};

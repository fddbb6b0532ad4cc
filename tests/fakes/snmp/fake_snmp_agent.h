#pragma once
// An SNMPv2c agent in the test process on a loopback address, for exact control over what
// the layer receives: answers GetRequest and GetNextRequest from a table, and on request
// answers late, not at all, with garbage, with a wrong request id, or - in a walk - with
// the name it was asked for or with an earlier one.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/snmp/snmp_ber.h"
#include "model/snmp_value.h"

namespace ov::test {

enum class FakeAnswer {
    normal,   // the table's answer
    silent,   // no answer
    late,     // the table's answer after the delay
    garbage,  // bytes that are no SNMP message
    garbage_then_normal,
    wrong_request_id,  // the table's answer with another request id
    same_name,         // GetNext: answers with the name it was asked for
    earlier_name,      // GetNext: answers with the table's first name
    reversed,          // the table's answer with the variables in the reverse order
};

class FakeSnmpAgent {
  public:
    // Binds address:0 (the kernel picks the port) and starts answering.
    explicit FakeSnmpAgent(std::string address = "127.0.0.1", std::string community = "public");
    ~FakeSnmpAgent();
    FakeSnmpAgent(const FakeSnmpAgent&) = delete;
    FakeSnmpAgent& operator=(const FakeSnmpAgent&) = delete;

    uint16_t port() const { return m_port; }
    // "address:port", as a device address.
    std::string endpoint() const;

    void set(const snmp_oid& name, snmp_value value);
    // How requests are answered: by default, and for requests whose first name is name.
    void set_answer(FakeAnswer answer);
    void set_answer_for(const snmp_oid& name, FakeAnswer answer);
    void set_delay(std::chrono::milliseconds delay);
    // After this many answers the agent falls silent.
    void set_answer_limit(size_t answers);
    // A GetRequest of more variables than this is answered tooBig (error status 1, the
    // request's variables with NULL values), as an agent whose answer would not fit.
    void set_max_variables(size_t variables);
    // A GetRequest of more than one variable is answered with this error status (index 1,
    // the request's variables with NULL values), as an agent that cannot take batches;
    // 0 answers them normally.
    void set_batch_error(int32_t error_status);

    // Requests received so far (also those not answered).
    std::vector<BerMessage> received() const;
    size_t received_count() const;

  private:
    struct Outgoing {
        std::chrono::steady_clock::time_point due;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> peer;  // sockaddr_in bytes
    };

    void run(std::stop_token stop);
    void handle(const std::vector<uint8_t>& datagram, const std::vector<uint8_t>& peer);
    BerMessage answer_for(const BerMessage& request, FakeAnswer answer) const;
    void send_to(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& peer) const;

    std::string m_address;
    std::string m_community;
    int m_fd = -1;
    uint16_t m_port = 0;

    mutable std::mutex m_mutex;
    std::map<snmp_oid, snmp_value> m_table;       // guarded by m_mutex
    std::map<snmp_oid, FakeAnswer> m_answer_for;  // guarded by m_mutex
    FakeAnswer m_answer = FakeAnswer::normal;     // guarded by m_mutex
    std::chrono::milliseconds m_delay{500};       // guarded by m_mutex
    size_t m_answer_limit = SIZE_MAX;             // guarded by m_mutex
    size_t m_max_variables = SIZE_MAX;            // guarded by m_mutex
    int32_t m_batch_error = 0;                    // guarded by m_mutex
    size_t m_answered = 0;                        // guarded by m_mutex
    std::vector<BerMessage> m_received;           // guarded by m_mutex
    std::vector<Outgoing> m_outgoing;             // guarded by m_mutex

    std::jthread m_thread;
};

}  // namespace ov::test

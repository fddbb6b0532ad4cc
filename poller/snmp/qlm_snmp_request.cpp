#include "poller/snmp/qlm_snmp_request.h"

#include <atomic>

qlm_snmp_request::qlm_snmp_request(int32_t pdu_type)
    : m_pdu_type(pdu_type), m_request_id(next_request_id()) {}

int32_t qlm_snmp_request::next_request_id() {
    // Ids travel as positive 32-bit integers; after the largest the count starts at 1 again.
    static std::atomic<uint32_t> counter{0};
    uint32_t current = counter.load(std::memory_order_relaxed);
    uint32_t next = 0;
    do {
        next = current >= 0x7FFFFFFFu ? 1u : current + 1u;
    } while (!counter.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return static_cast<int32_t>(next);
}

#pragma once
// A GetRequest or GetNextRequest waiting to be sent by its session. Its id comes from one
// process-wide counter, so no two requests of the process share one.
#include <cstdint>
#include <vector>

#include "model/snmp_value.h"
#include "poller/snmp/snmp_error_processing.h"

class qlm_snmp_request : public snmp_error_processing {
  public:
    // pdu_type: snmp_pdu_get or snmp_pdu_get_next.
    explicit qlm_snmp_request(int32_t pdu_type);

    int32_t pdu_type() const { return m_pdu_type; }
    int32_t request_id() const { return m_request_id; }
    // The names asked for; every one travels with no value.
    const std::vector<snmp_oid>& variables() const { return m_variables; }
    void add_variable(snmp_oid name) { m_variables.push_back(std::move(name)); }

    // The next id of the process-wide counter: 1 for the first request, then each next
    // number, wrapping from 2^31 - 1 back to 1.
    static int32_t next_request_id();

  private:
    friend class qlm_snmp_session;
    int32_t m_pdu_type;
    int32_t m_request_id;
    std::vector<snmp_oid> m_variables;
};

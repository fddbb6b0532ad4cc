#pragma once
// What the layer needs around net-snmp itself: the library lock, owners of its handles and
// the conversion of received messages into the system's own values. Included only by the
// layer's sources, so net-snmp's headers stay out of the engine.
#include <net-snmp/library/large_fd_set.h>
#include <net-snmp/library/snmp_transport.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "model/snmp_value.h"
#include "poller/snmp/qlm_snmp_reply.h"

namespace ov::snmp {

// net-snmp keeps process-wide state (request counters, statistics, its error number)
// without locks of its own in this build, so every call into it holds this lock. It is
// recursive so that the owners below may free while it is held. The first lock also runs
// the library's one-time set-up.
std::unique_lock<std::recursive_mutex> lock_library();

struct TransportFree {
    void operator()(netsnmp_transport* transport) const noexcept;
};
using TransportHandle = std::unique_ptr<netsnmp_transport, TransportFree>;

// A large descriptor set holding one socket, for snmp_sess_read2; kept for the socket's life.
class LargeFdSet {
  public:
    explicit LargeFdSet(int fd);
    ~LargeFdSet();
    LargeFdSet(const LargeFdSet&) = delete;
    LargeFdSet& operator=(const LargeFdSet&) = delete;
    // The set with its socket marked again: each read takes the mark off.
    netsnmp_large_fd_set* get() {
        NETSNMP_LARGE_FD_SET(m_fd, &m_set);
        return &m_set;
    }

  private:
    int m_fd;
    netsnmp_large_fd_set m_set;
};

// The library's error text for a session (its own error and the system's, if any).
std::string session_error_text(void* handle);

// The sender of a received message: numeric address without the port, and the port.
std::pair<std::string, uint16_t> message_source(const netsnmp_pdu& pdu);

// An OID of the library as the system's OID; nothing when a sub-identifier needs more than
// 32 bits.
std::optional<snmp_oid> to_snmp_oid(const oid* ids, size_t count);

// A variable's value as the system's value; nothing (the cause in *why) when the value does
// not fit its syntax or the syntax is unknown.
std::optional<snmp_value> to_snmp_value(const netsnmp_variable_list& variable, std::string* why);

// A received GetResponse, trap or inform as a reply; SNMPv1 traps come in SNMPv2 form.
// Nothing (the cause in *why) when it cannot be represented.
std::optional<qlm_snmp_reply> to_reply(const netsnmp_pdu& pdu, std::string* why);

}  // namespace ov::snmp

#pragma once
// A small BER codec for SNMPv1/v2c messages, written apart from the library that the layer
// under test uses, so the fakes put exactly the bytes a test asks for on the wire.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/snmp_value.h"

namespace ov::test {

struct BerVarbind {
    snmp_oid name;
    snmp_value value;  // NULL for the variables of a request
};

struct BerMessage {
    int32_t version = 1;  // 0 SNMPv1, 1 SNMPv2c
    std::string community = "public";
    uint8_t pdu_type = 0xA2;
    int32_t request_id = 0;
    int32_t error_status = 0;
    int32_t error_index = 0;
    std::vector<BerVarbind> varbinds;
};

std::vector<uint8_t> ber_encode(const BerMessage& message);
// Nothing when the bytes are no complete SNMPv1/v2c message with a request-style PDU.
std::optional<BerMessage> ber_decode(const std::vector<uint8_t>& bytes);

}  // namespace ov::test

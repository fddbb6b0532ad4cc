#pragma once
// Reads an SMS-SUBMIT PDU as a network would (3GPP TS 23.040), written apart from the
// encoder under test so each checks the other.
#include <cstdint>
#include <string>

namespace ov::fakes {

struct DecodedSubmit {
    bool valid = false;
    std::string error;       // why it is not valid
    size_t tpdu_octets = 0;  // octets after the service-centre field
    uint8_t first_octet = 0;
    uint8_t address_type = 0;
    std::string number;  // the destination digits
    uint8_t protocol_id = 0;
    uint8_t data_coding = 0;
    size_t user_data_length = 0;  // as announced (octets for UCS-2)
    std::string text;             // UCS-2 user data as UTF-8
};

DecodedSubmit decode_submit(const std::string& hex);

}  // namespace ov::fakes

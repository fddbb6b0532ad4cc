/*
 * Decodes an SMS-SUBMIT PDU, given as upper-case hex, into the fields a test checks. decode_submit
 * turns the hex into bytes and skips the service-centre address. It then reads the first octet,
 * the reference, the destination address, the protocol and coding bytes, an optional validity
 * period, and UCS-2 user data, which append_utf8 converts to UTF-8. Each failure goes through
 * refuse, which keeps the fields read so far.
 */
#include "tests/fakes/modem/sms_pdu_decoder.h"

#include <vector>

namespace ov::fakes {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;  // lower case is not what the modem is sent
}

// Example: code 0x44F gives the two bytes D1 8F. Only a surrogate pair reaches the four-byte
// branch.
void append_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

DecodedSubmit refuse(DecodedSubmit d, const char* why) {
    d.valid = false;
    d.error = why;
    return d;
}

}  // namespace

DecodedSubmit decode_submit(const std::string& hex) {
    DecodedSubmit d;
    if (hex.size() % 2 != 0)
        return refuse(d, "odd number of hex digits");
    std::vector<uint8_t> b;
    // Each pair of digits becomes one byte, so "1A" gives 0x1A.
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = hex_value(hex[i]);
        int lo = hex_value(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return refuse(d, "not upper-case hex");
        b.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    size_t i = 0;
    // need(n) is true when n bytes remain from position i.
    auto need = [&](size_t n) { return i + n <= b.size(); };
    if (!need(1))
        return refuse(d, "empty");
    // The first byte is the length of the service-centre address; 0 means there is none.
    const size_t sca = b[i++];
    if (!need(sca))
        return refuse(d, "short service-centre address");
    i += sca;
    // Counted before any further check, so the emulator can compare it with the AT+CMGS length
    // even for a refused PDU.
    d.tpdu_octets = b.size() - i;
    // These four bytes are the first octet, the reference, the digit count and the address type.
    if (!need(4))
        return refuse(d, "short header");
    d.first_octet = b[i++];
    if ((d.first_octet & 0x03) != 0x01)
        return refuse(d, "not an SMS-SUBMIT");
    const int validity_format = (d.first_octet >> 3) & 0x03;
    ++i;  // message reference
    const size_t digits = b[i++];
    d.address_type = b[i++];
    if ((d.address_type & 0x80) == 0)
        return refuse(d, "address type without its high bit");
    // Two digits per octet, low nibble first: 0x21 reads "12". An odd count such as 11 digits
    // takes 6 octets, and the last high nibble must be F.
    const size_t address_octets = (digits + 1) / 2;
    if (!need(address_octets))
        return refuse(d, "short address");
    for (size_t k = 0; k < address_octets; ++k) {
        const int low = b[i] & 0x0F;
        const int high = b[i] >> 4;
        ++i;
        if (low > 9)
            return refuse(d, "address digit out of range");
        d.number += static_cast<char>('0' + low);
        if (d.number.size() < digits) {
            if (high > 9)
                return refuse(d, "address digit out of range");
            d.number += static_cast<char>('0' + high);
        } else if (high != 0x0F) {
            return refuse(d, "odd address without the F filler");
        }
    }
    if (!need(2))
        return refuse(d, "short header");
    d.protocol_id = b[i++];
    d.data_coding = b[i++];
    // Bits 3 and 4 of the first octet give the validity format: 2 adds one octet, 1 or 3 add
    // seven, and 0 adds none.
    if (validity_format == 2) {
        i += 1;
    } else if (validity_format != 0) {
        i += 7;
    }
    if (!need(1))
        return refuse(d, "no user data length");
    d.user_data_length = b[i++];
    const size_t rest = b.size() - i;
    if (d.data_coding != 0x08)
        return refuse(d, "data coding is not UCS-2");
    if (d.user_data_length != rest)
        return refuse(d, "user data length does not match");
    // 140 octets is at most 70 UCS-2 units.
    if (rest % 2 != 0 || rest > 140)
        return refuse(d, "bad UCS-2 user data size");
    for (size_t k = i; k < b.size(); k += 2) {
        uint32_t unit = static_cast<uint32_t>(b[k] << 8 | b[k + 1]);
        // A pair such as D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (k + 3 >= b.size())
                return refuse(d, "a high surrogate at the end");
            uint32_t low = static_cast<uint32_t>(b[k + 2] << 8 | b[k + 3]);
            if (low < 0xDC00 || low > 0xDFFF)
                return refuse(d, "a lone high surrogate");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            k += 2;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return refuse(d, "a lone low surrogate");
        }
        append_utf8(d.text, unit);
    }
    d.valid = true;
    return d;
}

}  // namespace ov::fakes

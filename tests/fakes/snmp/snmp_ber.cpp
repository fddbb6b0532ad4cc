/*
 * Encodes and decodes SNMP messages in BER without outside help, so the bytes on the wire are
 * exactly the ones a test built. ber_encode nests TLVs from the inside out: varbind pairs, then
 * their list, then the PDU with request id and error fields, then version, community and PDU
 * inside one outer SEQUENCE. ber_decode walks the bytes with Reader, which splits off one TLV at a
 * time as a nested reader over its content, so every length is checked against its enclosing TLV
 * before use. For most application types the snmp_value syntax number serves directly as the BER
 * tag, in both directions.
 */
#include "fakes/snmp/snmp_ber.h"

#include <cstddef>

namespace ov::test {
namespace {

// A length below 128 takes one byte; a larger one takes a first byte of 0x80 plus the count of
// length bytes, then those bytes big-endian. For 300 (0x012C) this writes 0x82 0x01 0x2C.
void put_length(std::vector<uint8_t>& out, size_t length) {
    if (length < 0x80) {
        out.push_back(static_cast<uint8_t>(length));
        return;
    }
    std::vector<uint8_t> bytes;
    for (size_t rest = length; rest > 0; rest >>= 8) {
        bytes.insert(bytes.begin(), static_cast<uint8_t>(rest & 0xFF));
    }
    out.push_back(static_cast<uint8_t>(0x80 | bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Callers encode the inner content into its own vector first, so its length is known when the tag
// and length are written.
void put_tlv(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& content) {
    out.push_back(tag);
    put_length(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
}

// Writes all eight bytes big-endian, then trims. For -1, eight 0xFF bytes shrink to one 0xFF. For
// 128, trimming stops at 0x00 0x80, because 0x80 alone would read back as negative.
std::vector<uint8_t> signed_content(int64_t value) {
    std::vector<uint8_t> bytes;
    for (int shift = 56; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<uint8_t>((static_cast<uint64_t>(value) >> shift) & 0xFF));
    }
    // Minimal two's complement: drop leading bytes that only repeat the sign.
    while (bytes.size() > 1 && ((bytes[0] == 0x00 && (bytes[1] & 0x80) == 0) ||
                                (bytes[0] == 0xFF && (bytes[1] & 0x80) != 0))) {
        bytes.erase(bytes.begin());
    }
    return bytes;
}

// The trim keeps a leading zero whenever the next byte has its top bit set, so 200 encodes as 0x00
// 0xC8 and 0 as a single 0x00.
std::vector<uint8_t> unsigned_content(uint64_t value) {
    std::vector<uint8_t> bytes;
    for (int shift = 56; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
    }
    while (bytes.size() > 1 && bytes[0] == 0 && (bytes[1] & 0x80) == 0) {
        bytes.erase(bytes.begin());
    }
    // Reached only when bit 63 of the value is set, as for 2^64-1, which then takes nine bytes.
    if (bytes[0] & 0x80) {
        bytes.insert(bytes.begin(), 0);
    }
    return bytes;
}

std::vector<uint8_t> oid_content(const snmp_oid& id) {
    std::vector<uint8_t> bytes;
    // An empty name becomes one zero byte, and a single arc becomes that arc times 40.
    if (id.size() < 2) {
        bytes.push_back(id.empty() ? 0 : static_cast<uint8_t>(id[0] * 40));
        return bytes;
    }
    std::vector<uint32_t> sub{id[0] * 40 + id[1]};
    sub.insert(sub.end(), id.begin() + 2, id.end());
    for (uint32_t value : sub) {
        std::vector<uint8_t> digits{static_cast<uint8_t>(value & 0x7F)};
        for (value >>= 7; value > 0; value >>= 7) {
            digits.insert(digits.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
        }
        bytes.insert(bytes.end(), digits.begin(), digits.end());
    }
    return bytes;
}

void put_value(std::vector<uint8_t>& out, const snmp_value& value) {
    switch (value.syntax) {
        case SNMP_SYNTAX_INT:
            put_tlv(out, 0x02, signed_content(value.sNumber));
            break;
        case SNMP_SYNTAX_CNTR32:
        case SNMP_SYNTAX_GAUGE32:
        case SNMP_SYNTAX_TIMETICKS:
        case SNMP_SYNTAX_UINT32:
            put_tlv(out, static_cast<uint8_t>(value.syntax), unsigned_content(value.uNumber));
            break;
        case SNMP_SYNTAX_CNTR64:
            put_tlv(out, 0x46,
                    unsigned_content((static_cast<uint64_t>(value.hipart) << 32) | value.lopart));
            break;
        case SNMP_SYNTAX_OCTETS:
        case SNMP_SYNTAX_IPADDR:
        case SNMP_SYNTAX_OPAQUE:
        case SNMP_SYNTAX_NSAPADDR:
            put_tlv(out, static_cast<uint8_t>(value.syntax), value.bytes);
            break;
        case SNMP_SYNTAX_OID:
            put_tlv(out, 0x06, oid_content(value.oid));
            break;
        case SNMP_SYNTAX_NOSUCHOBJECT:
        case SNMP_SYNTAX_NOSUCHINSTANCE:
        case SNMP_SYNTAX_ENDOFMIBVIEW:
            put_tlv(out, static_cast<uint8_t>(value.syntax), {});
            break;
        // Any syntax not listed above goes out as NULL with empty content.
        default:
            put_tlv(out, 0x05, {});
            break;
    }
}

// Holds a pointer and size into bytes it does not own, so the vector or parent reader it came from
// must outlive it.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool at_end() const { return m_pos >= m_size; }

    // Reads one TLV; its content becomes a reader of its own.
    bool next(uint8_t& tag, Reader& content) {
        // At least a tag byte and a first length byte must remain.
        if (m_pos + 2 > m_size) {
            return false;
        }
        tag = m_data[m_pos++];
        size_t length = m_data[m_pos++];
        // Long form allows one to four length bytes, so lengths fit in 32 bits. A count of zero,
        // the indefinite form, is rejected.
        if (length & 0x80) {
            const size_t count = length & 0x7F;
            if (count == 0 || count > 4 || m_pos + count > m_size) {
                return false;
            }
            length = 0;
            for (size_t i = 0; i < count; ++i) {
                length = (length << 8) | m_data[m_pos++];
            }
        }
        // Compares against the remaining space rather than m_pos + length, so a huge declared
        // length cannot wrap the sum.
        if (length > m_size - m_pos) {
            return false;
        }
        // The parent's position moves past the whole content whether or not the child reader is
        // ever used.
        content = Reader(m_data + m_pos, length);
        m_pos += length;
        return true;
    }

    // Starts from all ones or all zeros according to the first byte's top bit, then shifts in each
    // byte; one to eight bytes are accepted. 0xFF 0x38 yields -200.
    bool integer(int64_t& value) const {
        if (m_size == 0 || m_size > 8) {
            return false;
        }
        uint64_t bits = (m_data[0] & 0x80) ? ~uint64_t{0} : 0;
        for (size_t i = 0; i < m_size; ++i) {
            bits = (bits << 8) | m_data[i];
        }
        value = static_cast<int64_t>(bits);
        return true;
    }

    // Collects seven bits per byte until a byte without 0x80 ends a subidentifier. A subidentifier
    // above 32 bits fails the read.
    bool oid(snmp_oid& id) const {
        id.clear();
        uint64_t value = 0;
        for (size_t i = 0; i < m_size; ++i) {
            value = (value << 7) | (m_data[i] & 0x7F);
            if (value > 0xFFFFFFFFull) {
                return false;
            }
            if ((m_data[i] & 0x80) == 0) {
                if (id.empty()) {
                    // The first subidentifier splits into two arcs: below 80 the first arc is
                    // value/40, from 80 up it is always 2. So 43 gives 1.3 and 100 gives 2.20.
                    const uint32_t first = value < 80 ? static_cast<uint32_t>(value / 40) : 2;
                    id.push_back(first);
                    id.push_back(static_cast<uint32_t>(value - first * 40));
                } else {
                    id.push_back(static_cast<uint32_t>(value));
                }
                value = 0;
            }
        }
        // Fails on empty content and on a last byte that still carries the continuation bit.
        return m_size > 0 && (m_data[m_size - 1] & 0x80) == 0;
    }

    std::vector<uint8_t> bytes() const { return {m_data, m_data + m_size}; }

  private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_pos = 0;
};

// Narrows the decoded value to 32 bits. The reader has moved past the TLV even when its tag was
// wrong.
bool read_int(Reader& reader, int32_t& out) {
    uint8_t tag = 0;
    Reader content(nullptr, 0);
    int64_t value = 0;
    if (!reader.next(tag, content) || tag != 0x02 || !content.integer(value)) {
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

// The value is reset first, so no field from an earlier use survives. The 32-bit unsigned types
// keep the low 32 bits of the sign-extended integer. An unknown tag fails, which in turn fails the
// whole message.
bool read_value(uint8_t tag, const Reader& content, snmp_value& value) {
    value = snmp_value{};
    int64_t number = 0;
    switch (tag) {
        case 0x02:
            value.syntax = SNMP_SYNTAX_INT;
            if (!content.integer(number)) {
                return false;
            }
            value.sNumber = static_cast<int32_t>(number);
            return true;
        case 0x41:
        case 0x42:
        case 0x43:
        case 0x47:
            value.syntax = tag;
            if (!content.integer(number)) {
                return false;
            }
            value.uNumber = static_cast<uint32_t>(number);
            return true;
        // Counter64 content is read as plain unsigned big-endian, without the sign extension
        // integer() applies, so a leading 0x00 pad byte drops out naturally.
        case 0x46: {
            const auto bytes = content.bytes();
            uint64_t wide = 0;
            for (uint8_t byte : bytes) {
                wide = (wide << 8) | byte;
            }
            value.syntax = SNMP_SYNTAX_CNTR64;
            value.hipart = static_cast<uint32_t>(wide >> 32);
            value.lopart = static_cast<uint32_t>(wide);
            return true;
        }
        case 0x04:
        case 0x40:
        case 0x44:
        case 0x45:
            value.syntax = tag;
            value.bytes = content.bytes();
            return true;
        case 0x06:
            value.syntax = SNMP_SYNTAX_OID;
            return content.oid(value.oid);
        // NULL and the three exception tags carry no value, and any content they have is ignored.
        case 0x05:
        case 0x80:
        case 0x81:
        case 0x82:
            value.syntax = tag;
            return true;
        default:
            return false;
    }
}

}  // namespace

// pdu_type is written as the PDU tag unchecked, so requests, responses and traps all go through
// here.
std::vector<uint8_t> ber_encode(const BerMessage& message) {
    std::vector<uint8_t> list;
    for (const auto& varbind : message.varbinds) {
        std::vector<uint8_t> pair;
        put_tlv(pair, 0x06, oid_content(varbind.name));
        put_value(pair, varbind.value);
        put_tlv(list, 0x30, pair);
    }
    std::vector<uint8_t> pdu;
    put_tlv(pdu, 0x02, signed_content(message.request_id));
    put_tlv(pdu, 0x02, signed_content(message.error_status));
    put_tlv(pdu, 0x02, signed_content(message.error_index));
    put_tlv(pdu, 0x30, list);
    std::vector<uint8_t> body;
    put_tlv(body, 0x02, signed_content(message.version));
    put_tlv(body, 0x04, std::vector<uint8_t>(message.community.begin(), message.community.end()));
    put_tlv(body, message.pdu_type, pdu);
    std::vector<uint8_t> out;
    put_tlv(out, 0x30, body);
    return out;
}

// Bytes after the outer TLV are ignored, as is anything after the PDU inside the body.
std::optional<BerMessage> ber_decode(const std::vector<uint8_t>& bytes) {
    Reader top(bytes.data(), bytes.size());
    uint8_t tag = 0;
    Reader body(nullptr, 0);
    if (!top.next(tag, body) || tag != 0x30) {
        return std::nullopt;
    }
    BerMessage message;
    Reader community(nullptr, 0);
    Reader pdu(nullptr, 0);
    // Accepts PDU tags 0xA0 through 0xA8 except 0xA4, the SNMPv1 Trap, whose layout differs from
    // the request-style PDU read below.
    if (!read_int(body, message.version) || !body.next(tag, community) || tag != 0x04 ||
        !body.next(message.pdu_type, pdu) || message.pdu_type < 0xA0 || message.pdu_type > 0xA8 ||
        message.pdu_type == 0xA4) {
        return std::nullopt;
    }
    const auto community_bytes = community.bytes();
    message.community.assign(community_bytes.begin(), community_bytes.end());
    Reader list(nullptr, 0);
    // Reads the three integers and then the varbind list; anything after the list inside the PDU
    // is not checked.
    if (!read_int(pdu, message.request_id) || !read_int(pdu, message.error_status) ||
        !read_int(pdu, message.error_index) || !pdu.next(tag, list) || tag != 0x30) {
        return std::nullopt;
    }
    // One malformed varbind drops the whole message rather than yielding a partial list. An empty
    // list gives a message without varbinds.
    while (!list.at_end()) {
        Reader pair(nullptr, 0);
        Reader name(nullptr, 0);
        Reader value(nullptr, 0);
        uint8_t value_tag = 0;
        BerVarbind varbind;
        if (!list.next(tag, pair) || tag != 0x30 || !pair.next(tag, name) || tag != 0x06 ||
            !name.oid(varbind.name) || !pair.next(value_tag, value) ||
            !read_value(value_tag, value, varbind.value)) {
            return std::nullopt;
        }
        message.varbinds.push_back(std::move(varbind));
    }
    return message;
}

}  // namespace ov::test

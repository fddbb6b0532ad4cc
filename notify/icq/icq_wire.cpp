/*
 * Builds and parses the OSCAR byte units that icq_wire.h declares. ByteWriter chains its appends,
 * so encodeFlap, encodeSnac and the sender can build a frame in one expression. readU16 and
 * readU32 read the same big-endian layout back for parseSnac, findTlv, Flap and FlapBuffer.
 * FlapBuffer keeps the unread stream, and take() cuts it into frames by the length at header
 * offset 4. dumpFlap walks the same TLV layout to mask the secret values before it prints.
 */
#include "notify/icq/icq_wire.h"

#include <array>
#include <cassert>
#include <random>

namespace ov::notify::icq {

namespace {

constexpr std::array<uint8_t, 16> kRoastTable = {0xF3, 0x26, 0x81, 0xC4, 0x39, 0x86, 0xDB, 0x92,
                                                 0x71, 0xA3, 0xB9, 0xE6, 0x53, 0x7A, 0x95, 0x7C};

// The TLV types whose values dumpFlap masks.
constexpr uint16_t kTlvPassword = 0x0002;
constexpr uint16_t kTlvCookie = 0x0006;
// The cap on the dump's length in characters.
constexpr size_t kDumpLimit = 4095;

}  // namespace

ByteWriter& ByteWriter::u8(uint8_t v) {
    m_data.push_back(v);
    return *this;
}

// High byte first: 0x1234 appends 0x12, then 0x34.
ByteWriter& ByteWriter::u16(uint16_t v) {
    m_data.push_back(static_cast<uint8_t>(v >> 8));
    m_data.push_back(static_cast<uint8_t>(v));
    return *this;
}

ByteWriter& ByteWriter::u32(uint32_t v) {
    u16(static_cast<uint16_t>(v >> 16));
    return u16(static_cast<uint16_t>(v));
}

ByteWriter& ByteWriter::bytes(ByteView v) {
    m_data.insert(m_data.end(), v.begin(), v.end());
    return *this;
}

ByteWriter& ByteWriter::text(std::string_view v) {
    return bytes(asBytes(v));
}

// For example, tlv(0x0001, "ab") appends 00 01 00 02 61 62.
ByteWriter& ByteWriter::tlv(uint16_t type, ByteView value) {
    assert(value.size() <= 0xFFFF);
    u16(type).u16(static_cast<uint16_t>(value.size()));
    return bytes(value);
}

ByteWriter& ByteWriter::tlv(uint16_t type, std::string_view value) {
    return tlv(type, asBytes(value));
}

ByteWriter& ByteWriter::tlvU16(uint16_t type, uint16_t value) {
    return u16(type).u16(2).u16(value);
}

ByteWriter& ByteWriter::tlvU32(uint16_t type, uint32_t value) {
    return u16(type).u16(4).u32(value);
}

// There is no bounds check: the caller must make sure offset + 2 <= data.size().
uint16_t readU16(ByteView data, size_t offset) {
    return static_cast<uint16_t>(data[offset] << 8 | data[offset + 1]);
}

uint32_t readU32(ByteView data, size_t offset) {
    return static_cast<uint32_t>(readU16(data, offset)) << 16 | readU16(data, offset + 2);
}

ByteView asBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

Bytes encodeFlap(uint8_t channel, uint16_t sequence, ByteView data) {
    assert(data.size() <= 0xFFFF);
    ByteWriter w;
    // The header is 0x2A, the channel, the sequence and the data length, 6 bytes before the data.
    w.u8(kFlapStart).u8(channel).u16(sequence).u16(static_cast<uint16_t>(data.size())).bytes(data);
    return w.take();
}

Bytes encodeSnac(uint16_t family, uint16_t subtype, ByteView data) {
    ByteWriter w;
    // Flags and request id are written as zero, giving the 10-byte header that parseSnac expects.
    w.u16(family).u16(subtype).u16(0).u32(0).bytes(data);
    return w.take();
}

std::optional<Snac> parseSnac(ByteView flapData) {
    if (flapData.size() < kSnacHeaderSize)
        return std::nullopt;
    Snac s;
    s.family = readU16(flapData, 0);
    s.subtype = readU16(flapData, 2);
    s.flags = readU16(flapData, 4);
    s.requestId = readU32(flapData, 6);
    // s.data points into flapData, so it is valid only while those bytes are.
    s.data = flapData.subspan(kSnacHeaderSize);
    return s;
}

std::optional<ByteView> findTlv(ByteView tlvs, uint16_t type) {
    size_t pos = 0;
    // Each TLV is 4 header bytes plus its length. In 00 01 00 01 FF 00 02 00 00, type 2 starts at
    // offset 5 and has an empty value. Trailing bytes too short for a header end the walk.
    while (pos + 4 <= tlvs.size()) {
        const uint16_t t = readU16(tlvs, pos);
        const size_t len = readU16(tlvs, pos + 2);
        if (pos + 4 + len > tlvs.size())
            break;
        if (t == type)
            return tlvs.subspan(pos + 4, len);
        pos += 4 + len;
    }
    return std::nullopt;
}

Bytes roastPassword(std::string_view password) {
    Bytes out(password.size());
    for (size_t i = 0; i < password.size(); ++i)
        out[i] = static_cast<uint8_t>(password[i]) ^ kRoastTable[i % kRoastTable.size()];
    return out;
}

FlapSequence FlapSequence::random() {
    std::random_device rd;
    // Masked to 15 bits, so the start lies in the range that next() cycles through.
    return FlapSequence(static_cast<uint16_t>(rd() & 0x7FFF));
}

uint16_t FlapSequence::next() {
    // Increments before it returns, so the first FLAP sent gets start + 1; after 0x7FFF, next()
    // gives 0.
    ++m_value;
    if (m_value >= 0x8000)
        m_value = 0;
    return m_value;
}

void FlapBuffer::append(ByteView bytes) {
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
}

FlapBuffer::Result FlapBuffer::take(Flap& out) {
    if (m_pending.empty())
        return Result::NeedMore;
    // The start byte is checked before the header is complete, so a bad stream is reported as
    // Damaged from its first byte. Damaged consumes nothing, so later calls keep answering it.
    if (m_pending[0] != kFlapStart)
        return Result::Damaged;
    if (m_pending.size() < kFlapHeaderSize)
        return Result::NeedMore;
    // Bytes 4 and 5 hold the data length: a header of 2A 02 00 05 00 03 needs 9 bytes in all.
    const size_t total = kFlapHeaderSize + readU16(m_pending, 4);
    if (m_pending.size() < total)
        return Result::NeedMore;
    out.bytes.assign(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(total));
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(total));
    return Result::Flap;
}

std::string dumpFlap(bool sent, ByteView flap) {
    // Which bytes carry a secret: the values of TLV 2 and TLV 6 on the sign-on channels
    // (channel 1 after its four-byte version, channel 4 from its start). When the chain is
    // damaged everything from the damage on is hidden, since it may still hold a secret.
    std::vector<bool> hidden(flap.size(), false);
    // The hidden positions are worked out over the raw bytes first; the printer then checks them
    // byte by byte.
    if (flap.size() >= kFlapHeaderSize &&
        (flap[1] == kChannelSignOn || flap[1] == kChannelSignOff)) {
        // Channel 1 data starts with a four-byte version before its TLVs.
        size_t pos = kFlapHeaderSize + (flap[1] == kChannelSignOn ? 4 : 0);
        while (pos < flap.size()) {
            // When a TLV header is cut short, all the bytes that remain are hidden.
            if (pos + 4 > flap.size()) {
                for (size_t i = pos; i < flap.size(); ++i)
                    hidden[i] = true;
                break;
            }
            const uint16_t type = readU16(flap, pos);
            const size_t len = readU16(flap, pos + 2);
            const size_t end = pos + 4 + len;
            // When a value runs past the end, hiding starts where the value starts, so the type
            // and length stay visible.
            if (end > flap.size()) {
                for (size_t i = pos + 4; i < flap.size(); ++i)
                    hidden[i] = true;
                break;
            }
            if (type == kTlvPassword || type == kTlvCookie)
                for (size_t i = pos + 4; i < end; ++i)
                    hidden[i] = true;
            pos = end;
        }
    }

    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = sent ? "Data sended:" : "Data received:";
    // Reserves 3 characters per byte plus 3 per half-line separator; this is an estimate only.
    out.reserve(out.size() + flap.size() * 3 + flap.size() / 8 * 3);
    // Stops adding once the limit is reached. The last byte can go a few characters over, and the
    // resize below trims them.
    for (size_t i = 0; i < flap.size() && out.size() < kDumpLimit; ++i) {
        // Every byte adds a space and two characters, so 16 bytes make one line of 51 characters
        // including the " : " separator.
        if (i % 16 == 0)
            out += '\n';
        else if (i % 16 == 8)
            out += " : ";
        out += ' ';
        if (hidden[i]) {
            out += "**";
        } else {
            out += kHex[flap[i] >> 4];
            out += kHex[flap[i] & 0x0F];
        }
    }
    if (out.size() > kDumpLimit)
        out.resize(kDumpLimit);
    return out;
}

}  // namespace ov::notify::icq

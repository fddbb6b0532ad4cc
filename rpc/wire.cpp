/*
 * Encodes and decodes RPC frames in little-endian byte order. WireWriter appends values after a
 * four-byte placeholder header, and finish() writes the payload length into that header.
 * WireReader walks a payload with a moving offset, and every read goes through take(), which
 * checks the remaining length before it advances. frameLength() decodes a received header and
 * enforces the size limit before any payload is read.
 */
#include "rpc/wire.h"

#include <bit>
#include <cstring>
#include <limits>

namespace ov::rpc {

namespace {

// Appends the low size bytes of value, least significant first; for example 0x0102 with size 2
// appends 0x02 and then 0x01.
void putLe(Bytes& out, uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The inverse of putLe: byte i fills bits 8*i upward, so 0x02 0x01 reads as 0x0102. The caller
// must supply size readable bytes.
uint64_t getLe(const uint8_t* p, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= static_cast<uint64_t>(p[i]) << (8 * i);
    return value;
}

}  // namespace

WireWriter::WireWriter() {
    // The header bytes are placeholders; every value written later lands after them, and finish()
    // overwrites them with the length.
    m_frame.resize(kFrameHeaderSize);
}

void WireWriter::u8(uint8_t value) {
    m_frame.push_back(value);
}

void WireWriter::i16(int16_t value) {
    // The unsigned cast sends the two's-complement bits, so -1 becomes 0xFF 0xFF.
    putLe(m_frame, static_cast<uint16_t>(value), 2);
}

void WireWriter::i32(int32_t value) {
    putLe(m_frame, static_cast<uint32_t>(value), 4);
}

void WireWriter::u32(uint32_t value) {
    putLe(m_frame, value, 4);
}

void WireWriter::f64(double value) {
    // bit_cast sends the double's bit pattern unchanged, and the reader's bit_cast restores the
    // same bits.
    putLe(m_frame, std::bit_cast<uint64_t>(value), 8);
}

void WireWriter::count(size_t n) {
    // Counts travel as uint32, so a longer text or array is refused rather than written with a
    // wrong count.
    if (n > std::numeric_limits<uint32_t>::max())
        throw FrameError("RPC frame: an argument of " + std::to_string(n) +
                         " bytes does not fit a 32-bit count");
    u32(static_cast<uint32_t>(n));
}

void WireWriter::text(std::string_view value) {
    count(value.size());
    m_frame.insert(m_frame.end(), value.begin(), value.end());
}

void WireWriter::bytes(ByteView value) {
    count(value.size());
    m_frame.insert(m_frame.end(), value.begin(), value.end());
}

void WireWriter::reserve(size_t payloadBytes) {
    // Adds to the current size, which already holds the header and any earlier arguments.
    m_frame.reserve(m_frame.size() + payloadBytes);
}

// Rvalue-qualified: it is called on a temporary or a moved writer, and the frame buffer is moved
// out.
Bytes WireWriter::finish() && {
    const size_t payload = m_frame.size() - kFrameHeaderSize;
    if (payload > std::numeric_limits<uint32_t>::max())
        throw FrameError("RPC frame: a payload of " + std::to_string(payload) +
                         " bytes does not fit a 32-bit length");
    for (size_t i = 0; i < kFrameHeaderSize; ++i)
        m_frame[i] = static_cast<uint8_t>(payload >> (8 * i));
    return std::move(m_frame);
}

WireReader::WireReader(ByteView payload, std::string what)
    : m_payload(payload), m_what(std::move(what)) {}

void WireReader::fail(const std::string& cause) const {
    throw FrameError("RPC " + m_what + ": " + cause);
}

const uint8_t* WireReader::take(size_t n, const char* name) {
    // Comparing n with remaining() avoids computing m_offset + n, so even a count of 4294967295
    // read from the payload is refused cleanly.
    if (n > remaining())
        fail(std::string("short payload: argument '") + name + "' needs " + std::to_string(n) +
             " bytes at offset " + std::to_string(m_offset) + ", " + std::to_string(remaining()) +
             " left");
    const uint8_t* p = m_payload.data() + m_offset;
    m_offset += n;
    return p;
}

uint8_t WireReader::u8(const char* name) {
    return *take(1, name);
}

int16_t WireReader::i16(const char* name) {
    // The bytes become uint16 first, and the conversion to int16 restores the sign, so 0xFF 0xFF
    // reads as -1.
    return static_cast<int16_t>(static_cast<uint16_t>(getLe(take(2, name), 2)));
}

int32_t WireReader::i32(const char* name) {
    return static_cast<int32_t>(static_cast<uint32_t>(getLe(take(4, name), 4)));
}

uint32_t WireReader::u32(const char* name) {
    return static_cast<uint32_t>(getLe(take(4, name), 4));
}

double WireReader::f64(const char* name) {
    return std::bit_cast<double>(getLe(take(8, name), 8));
}

std::string WireReader::text(const char* name) {
    const uint32_t n = u32(name);
    // take() checks the count against what is left before the string is built, so an oversized
    // count fails without allocating.
    const uint8_t* p = take(n, name);
    return std::string(reinterpret_cast<const char*>(p), n);
}

Bytes WireReader::bytes(const char* name) {
    const uint32_t n = u32(name);
    const uint8_t* p = take(n, name);
    return Bytes(p, p + n);
}

void WireReader::finish() const {
    if (remaining() != 0)
        fail(std::to_string(remaining()) + " bytes after the last argument");
}

uint32_t frameLength(const uint8_t* header, uint32_t limit) {
    // The length excludes the four header bytes, which matches what WireWriter::finish() writes.
    const auto length = static_cast<uint32_t>(getLe(header, kFrameHeaderSize));
    if (length > limit)
        throw FrameError("RPC frame of " + std::to_string(length) + " bytes is over the limit of " +
                         std::to_string(limit) + " bytes");
    return length;
}

}  // namespace ov::rpc

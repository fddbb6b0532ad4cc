#pragma once
// The byte form of everything that crosses the client/service connection.
//
// A frame is a uint32 little-endian payload length followed by the payload. A request's
// payload is the method's dispatch id (uint32) and its in-arguments in order; a reply's is
// the result (S_OK or S_FALSE, uint32) and the out-arguments in order. 8-bit values are one
// byte; 16- and 32-bit integers and doubles (IEEE 754 binary64) are little-endian; a text
// (UTF-8) or a byte array is a uint32 byte count and the bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace ov::rpc {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// What every method of the interface answers; results of the work travel in out-arguments.
using HResult = int32_t;
inline constexpr HResult S_OK = 0;
inline constexpr HResult S_FALSE = 1;

inline constexpr size_t kFrameHeaderSize = 4;
// Default limit of one frame's payload, in both directions.
inline constexpr uint32_t kDefaultMaxFrameSize = 64u << 20;

// A frame that breaks the rules: over the size limit, too short for its arguments, with
// bytes after them, an unknown dispatch id, or a count that disagrees with its array.
// The connection that sent it is closed.
class FrameError : public ov::Error {
  public:
    using ov::Error::Error;
};

// Builds one frame: the header is reserved first and filled in by finish().
class WireWriter {
  public:
    WireWriter();

    void u8(uint8_t value);
    void i16(int16_t value);
    void i32(int32_t value);
    void u32(uint32_t value);
    void f64(double value);
    void text(std::string_view value);
    void bytes(ByteView value);
    // Room for this many more payload bytes, so a big argument is copied once.
    void reserve(size_t payloadBytes);

    // The whole frame, header included. Throws FrameError when the payload does not fit a
    // uint32 length.
    Bytes finish() &&;

  private:
    void count(size_t n);

    Bytes m_frame;
};

// Reads the arguments of one payload in order. Every read checks what is left first, so a
// short payload is refused before anything is allocated for it. `what` names the payload
// in messages ("request GetConfig").
class WireReader {
  public:
    WireReader(ByteView payload, std::string what);

    uint8_t u8(const char* name);
    int16_t i16(const char* name);
    int32_t i32(const char* name);
    uint32_t u32(const char* name);
    double f64(const char* name);
    std::string text(const char* name);
    Bytes bytes(const char* name);

    size_t remaining() const { return m_payload.size() - m_offset; }
    // Refuses bytes after the last argument.
    void finish() const;

    [[noreturn]] void fail(const std::string& cause) const;

  private:
    const uint8_t* take(size_t n, const char* name);

    ByteView m_payload;
    size_t m_offset = 0;
    std::string m_what;
};

// The payload length a frame header announces. Throws FrameError when it is over the limit.
uint32_t frameLength(const uint8_t* header, uint32_t limit);

}  // namespace ov::rpc

#pragma once
// The OSCAR wire units the ICQ sender speaks: FLAP frames, TLVs and SNACs (all numbers
// big-endian), the password roasting, the FLAP sequence counter, the reassembly of FLAPs
// from a byte stream and the hex dump of a FLAP for the debug sink.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::notify::icq {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline constexpr uint8_t kFlapStart = 0x2A;
inline constexpr size_t kFlapHeaderSize = 6;
inline constexpr size_t kSnacHeaderSize = 10;
// The largest FLAP the sender builds, header included.
inline constexpr size_t kSendBufferSize = 4096;

inline constexpr uint8_t kChannelSignOn = 1;
inline constexpr uint8_t kChannelSnac = 2;
inline constexpr uint8_t kChannelSignOff = 4;

// Appends big-endian numbers, texts and TLVs to a byte vector.
class ByteWriter {
  public:
    ByteWriter& u8(uint8_t v);
    ByteWriter& u16(uint16_t v);
    ByteWriter& u32(uint32_t v);
    ByteWriter& bytes(ByteView v);
    ByteWriter& text(std::string_view v);
    // A TLV: type, the value's length, the value. The value must be shorter than 64 KiB.
    ByteWriter& tlv(uint16_t type, ByteView value);
    ByteWriter& tlv(uint16_t type, std::string_view value);
    ByteWriter& tlvU16(uint16_t type, uint16_t value);
    ByteWriter& tlvU32(uint16_t type, uint32_t value);

    const Bytes& data() const { return m_data; }
    Bytes take() { return std::move(m_data); }

  private:
    Bytes m_data;
};

uint16_t readU16(ByteView data, size_t offset);
uint32_t readU32(ByteView data, size_t offset);
ByteView asBytes(std::string_view text);

// One whole FLAP as it travelled: the header and exactly the stated length of data.
struct Flap {
    Bytes bytes;

    uint8_t channel() const { return bytes[1]; }
    uint16_t sequence() const { return readU16(bytes, 2); }
    ByteView data() const { return ByteView(bytes).subspan(kFlapHeaderSize); }
};

// The FLAP header followed by the data. The data must fit the 16-bit length.
Bytes encodeFlap(uint8_t channel, uint16_t sequence, ByteView data);

// A SNAC: family, subtype, flags 0, request id 0, then the SNAC data.
Bytes encodeSnac(uint16_t family, uint16_t subtype, ByteView data = {});

struct Snac {
    uint16_t family = 0;
    uint16_t subtype = 0;
    uint16_t flags = 0;
    uint32_t requestId = 0;
    ByteView data;
};

// The SNAC of a channel-2 FLAP's data; nothing when the data is shorter than its header.
std::optional<Snac> parseSnac(ByteView flapData);

// The value of the first TLV of the type in a chain of TLVs. The walk ends at a TLV that
// runs past the data, so a damaged chain yields what precedes the damage.
std::optional<ByteView> findTlv(ByteView tlvs, uint16_t type);

// The password as the login server takes it: each byte XOR the published roasting table,
// which repeats for passwords longer than its 16 bytes.
Bytes roastPassword(std::string_view password);

// The FLAP sequence number: incremented before each FLAP sent, back to 0 after 0x7FFF.
class FlapSequence {
  public:
    explicit FlapSequence(uint16_t start) : m_value(start) {}
    // A random start below 0x8000, so two sessions seldom share numbers.
    static FlapSequence random();

    uint16_t next();
    uint16_t current() const { return m_value; }

  private:
    uint16_t m_value;
};

// Collects the bytes of one connection and hands them out as whole FLAPs; the bytes of a
// following FLAP that arrived with the current one wait for the next take.
class FlapBuffer {
  public:
    enum class Result { Flap, NeedMore, Damaged };

    void append(ByteView bytes);
    // A damaged stream (a frame that does not begin with 0x2A) stays damaged: the frames
    // that follow cannot be found again.
    Result take(Flap& out);
    void clear() { m_pending.clear(); }
    size_t pending() const { return m_pending.size(); }
    // The first byte of the pending data (meaningful after Damaged).
    uint8_t firstByte() const { return m_pending.empty() ? 0 : m_pending.front(); }

  private:
    Bytes m_pending;
};

// "Data sended:" or "Data received:" and the FLAP's bytes as hex, 16 to a line with " : "
// between the halves, cut to 4095 characters. The values of TLV 2 (the roasted password)
// and TLV 6 (the authorization cookie) of the sign-on channels show as "**" per byte, so a
// dump tells their lengths and never their contents.
std::string dumpFlap(bool sent, ByteView flap);

}  // namespace ov::notify::icq

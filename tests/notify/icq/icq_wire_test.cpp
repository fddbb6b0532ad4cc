// The OSCAR wire units: byte layouts, password roasting, sequence numbers, FLAP reassembly
// and the debug dump.
#include <gtest/gtest.h>

#include <string>

#include "notify/icq/icq_wire.h"

namespace ov::notify::icq {
namespace {

// Checks the OSCAR wire helpers against hand-written bytes and text: FLAP and SNAC framing, TLV
// writing with ByteWriter, password roasting, the FlapSequence counter, TLV lookup with findTlv,
// FlapBuffer reassembly and the dumpFlap trace with its masking. Most inputs are built with the
// encoders under test, so a change to one layout shows up in several tests. FlapBuffer is filled
// by append and drained by take, which answers Flap, NeedMore or Damaged.
TEST(IcqWire, FlapAndSnacLayouts) {
    // A FLAP header is six bytes: the 0x2A marker, the channel, the 16-bit big-endian sequence
    // (0x1234 gives 12 34), then the 16-bit payload length (2 gives 00 02).
    EXPECT_EQ(encodeFlap(2, 0x1234, Bytes{0xAA, 0xBB}),
              (Bytes{0x2A, 0x02, 0x12, 0x34, 0x00, 0x02, 0xAA, 0xBB}));
    EXPECT_EQ(encodeFlap(2, 7, {}), (Bytes{0x2A, 0x02, 0x00, 0x07, 0x00, 0x00}));
    // A SNAC header is ten bytes: family 00 04, subtype 00 06, then six zero bytes before the
    // data.
    EXPECT_EQ(encodeSnac(0x0004, 0x0006, Bytes{0x01}),
              (Bytes{0x00, 0x04, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}));

    ByteWriter w;
    // Each TLV is a 16-bit type, a 16-bit length, then the value; tlvU16 and tlvU32 write the
    // number big-endian with length 2 or 4, and the calls chain because each returns the writer.
    w.tlv(0x0001, std::string_view("42")).tlvU16(0x0016, 0x010A).tlvU32(0x0014, 0x55);
    EXPECT_EQ(w.data(), (Bytes{0x00, 0x01, 0x00, 0x02, '4',  '2',  0x00, 0x16, 0x00, 0x02,
                               0x01, 0x0A, 0x00, 0x14, 0x00, 0x04, 0x00, 0x00, 0x00, 0x55}));

    const Bytes refusal = encodeSnac(0x0004, 0x0001, Bytes{0x00, 0x04});
    const auto snac = parseSnac(refusal);
    ASSERT_TRUE(snac);
    EXPECT_EQ(snac->family, 0x0004);
    EXPECT_EQ(snac->subtype, 0x0001);
    EXPECT_EQ(readU16(snac->data, 0), 0x0004);
    // Nine bytes is one short of a SNAC header, so parsing must fail.
    EXPECT_FALSE(parseSnac(Bytes(9, 0)));
}

TEST(IcqWire, RoastingUsesThePublishedTableAndRepeatsIt) {
    // "password" against the first eight bytes of the table.
    EXPECT_EQ(roastPassword("password"), (Bytes{0x83, 0x47, 0xF2, 0xB7, 0x4E, 0xE9, 0xA9, 0xF6}));
    // Roasting zero bytes yields the key bytes unchanged, so indexes 15 and 16 pin where the key
    // ends and starts over.
    const Bytes long17 = roastPassword(std::string(17, '\0'));
    EXPECT_EQ(long17[15], 0x7C);
    EXPECT_EQ(long17[16], 0xF3);
    EXPECT_TRUE(roastPassword("").empty());
}

TEST(IcqWire, SequenceWrapsFrom7FFFToZero) {
    // next advances first and returns the new value, so from 0x7FFE it yields 0x7FFF and then
    // wraps to 0, keeping sequences within 15 bits.
    FlapSequence s(0x7FFE);
    EXPECT_EQ(s.next(), 0x7FFF);
    EXPECT_EQ(s.next(), 0x0000);
    EXPECT_EQ(s.next(), 0x0001);
    // Random starts differ, so 64 draws check only the range, never a value.
    for (int i = 0; i < 64; ++i)
        EXPECT_LT(FlapSequence::random().current(), 0x8000);
}

TEST(IcqWire, FindTlvTakesTheFirstAndStopsAtDamage) {
    // TLVs 5, 6 and 5 again are well formed; the last one, type 8, claims a length of 9 where one
    // byte remains.
    const Bytes chain = {0x00, 0x05, 0x00, 0x01, 'a', 0x00, 0x06, 0x00, 0x02, 'b', 'c',
                         0x00, 0x05, 0x00, 0x01, 'z', 0x00, 0x08, 0x00, 0x09, 0x01};
    // Type 5 appears twice and the first, "a", must be returned.
    const auto five = findTlv(chain, 0x0005);
    ASSERT_TRUE(five);
    EXPECT_EQ(std::string(five->begin(), five->end()), "a");
    const auto six = findTlv(chain, 0x0006);
    ASSERT_TRUE(six);
    EXPECT_EQ(six->size(), 2u);
    EXPECT_FALSE(findTlv(chain, 0x0007));
    // TLV 8 claims nine bytes where one is left.
    EXPECT_FALSE(findTlv(chain, 0x0008));
    // Three bytes cannot hold a four-byte TLV header, so nothing is found.
    EXPECT_FALSE(findTlv(Bytes{0x00, 0x05, 0x00}, 0x0005));
}

TEST(IcqWire, BufferHandsOutWholeFlapsAndKeepsTheSurplus) {
    // A 4-byte payload, an empty one and a 300-byte one, whose length 0x012C uses both length
    // bytes.
    const Bytes first = encodeFlap(1, 1, Bytes{0x00, 0x00, 0x00, 0x01});
    const Bytes second = encodeFlap(2, 2, {});
    const Bytes third = encodeFlap(4, 3, Bytes(300, 0x55));
    Bytes stream = first;
    stream.insert(stream.end(), second.begin(), second.end());
    stream.insert(stream.end(), third.begin(), third.end());

    // Byte by byte: nothing until a FLAP is complete, then exactly that FLAP.
    FlapBuffer buffer;
    std::vector<Bytes> got;
    Flap flap;
    for (uint8_t b : stream) {
        buffer.append(Bytes{b});
        // take is drained in a loop because one append can complete more than one FLAP.
        while (buffer.take(flap) == FlapBuffer::Result::Flap)
            got.push_back(flap.bytes);
    }
    EXPECT_EQ(got, (std::vector<Bytes>{first, second, third}));
    EXPECT_EQ(buffer.pending(), 0u);

    // All in one read: three takes, then more is needed.
    FlapBuffer whole;
    whole.append(stream);
    ASSERT_EQ(whole.take(flap), FlapBuffer::Result::Flap);
    EXPECT_EQ(flap.channel(), 1);
    EXPECT_EQ(flap.sequence(), 1);
    EXPECT_EQ(flap.data().size(), 4u);
    ASSERT_EQ(whole.take(flap), FlapBuffer::Result::Flap);
    EXPECT_EQ(flap.channel(), 2);
    EXPECT_TRUE(flap.data().empty());
    ASSERT_EQ(whole.take(flap), FlapBuffer::Result::Flap);
    EXPECT_EQ(flap.data().size(), 300u);
    // With everything taken, an empty buffer reports NeedMore rather than Damaged.
    EXPECT_EQ(whole.take(flap), FlapBuffer::Result::NeedMore);

    FlapBuffer damaged;
    damaged.append(Bytes{'H', 'T', 'T', 'P'});
    // A first byte other than 0x2A means the stream is not FLAP; firstByte lets the caller report
    // what arrived.
    EXPECT_EQ(damaged.take(flap), FlapBuffer::Result::Damaged);
    EXPECT_EQ(damaged.firstByte(), 'H');
}

TEST(IcqWire, DumpLayout) {
    Bytes data;
    for (uint8_t i = 0; i < 14; ++i)
        data.push_back(i);
    // Sixteen bytes per line, split in halves of eight by " :  "; the 20 bytes here (6 header plus
    // 14 data) fill one line and leave four on the next.
    EXPECT_EQ(dumpFlap(true, encodeFlap(2, 0x0102, data)),
              "Data sended:\n"
              " 2A 02 01 02 00 0E 00 01 :  02 03 04 05 06 07 08 09\n"
              " 0A 0B 0C 0D");
    EXPECT_EQ(dumpFlap(false, encodeFlap(2, 1, {})), "Data received:\n 2A 02 00 01 00 00");

    const std::string big = dumpFlap(true, encodeFlap(2, 1, Bytes(4000, 0x11)));
    // 4000 payload bytes would dump to far more text, so the result stops at exactly 4095
    // characters.
    EXPECT_EQ(big.size(), 4095u);
}

TEST(IcqWire, DumpShowsPasswordAndCookieByLengthOnly) {
    // A login request: version, TLV 1, TLV 2 (roasted password), TLV 3.
    ByteWriter login;
    // 4-byte version plus TLVs of 5, 6 and 5 bytes gives the payload length 20, shown as 00 14.
    login.u32(1)
        .tlv(0x0001, std::string_view("7"))
        .tlv(0x0002, roastPassword("pw"))
        .tlv(0x0003, std::string_view("c"));
    // Only the value of TLV 2 becomes "**" per byte; its type and length stay visible.
    EXPECT_EQ(dumpFlap(true, encodeFlap(1, 1, login.data())),
              "Data sended:\n"
              " 2A 01 00 01 00 14 00 00 :  00 01 00 01 00 01 37 00\n"
              " 02 00 02 ** ** 00 03 00 :  01 63");

    // A login reply: the cookie is hidden, the address is not.
    ByteWriter reply;
    // Which TLV is masked depends on the channel: TLV 2 on channel 1, TLV 6 on channel 4, none on
    // channel 2, as these cases show.
    reply.tlv(0x0005, std::string_view("h")).tlv(0x0006, Bytes{0xC0, 0x0C, 0x1E});
    EXPECT_EQ(dumpFlap(false, encodeFlap(4, 1, reply.data())),
              "Data received:\n"
              " 2A 04 00 01 00 0C 00 05 :  00 01 68 00 06 00 03 **\n"
              " ** **");

    // A damaged chain hides everything from the damage on.
    EXPECT_EQ(dumpFlap(false, encodeFlap(4, 1, Bytes{0x00, 0x06, 0x00, 0x09, 0xC0, 0x0C})),
              "Data received:\n 2A 04 00 01 00 06 00 06 :  00 09 ** **");

    // Messages on channel 2 are shown whole.
    ByteWriter message;
    message.tlv(0x0002, std::string_view("x"));
    // On channel 2 TLV 2 is message data, so "x" shows as 78.
    EXPECT_EQ(dumpFlap(true, encodeFlap(2, 1, message.data())),
              "Data sended:\n 2A 02 00 01 00 05 00 02 :  00 01 78");
}

}  // namespace
}  // namespace ov::notify::icq

// The blob primitives: stored forms, growth, code page 1251 texts, and readers that refuse
// short or lying data without reading past the end.
#include "model/config_blob.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>
#include <string>
#include <vector>

#include "blob_builder.h"

namespace {

// Wraps bytes in a blob set for reading, starting at position 0.
config_blob reading(const std::vector<uint8_t>& bytes) {
    return config_blob::for_reading(bytes);
}

// Checks the exact bytes of each writer against BlobBuilder. write_blob stores a length before its
// bytes while write_bytes stores them bare, and a string list stores its count (here 2) followed
// by each text.
TEST(ConfigBlob, PrimitivesHaveTheirStoredForms) {
    config_blob blob;
    ASSERT_EQ(write_int(blob, -2), 0);
    ASSERT_EQ(write_double(blob, 1.5), 0);
    ASSERT_EQ(write_string(blob, "ab"), 0);
    ASSERT_EQ(write_string(blob, ""), 0);
    const uint8_t raw[] = {9, 8, 7};
    ASSERT_EQ(write_blob(blob, raw, 3), 0);
    ASSERT_EQ(write_bytes(blob, raw, 2), 0);
    ASSERT_EQ(write_oid(blob, {1, 3, 0xFFFFFFFFu}), 0);
    ASSERT_EQ(write_oid(blob, {}), 0);
    ASSERT_EQ(write_string_list(blob, {"x", ""}), 0);

    BlobBuilder expected;
    expected.i32(-2).f64(1.5).str("ab").str("").bytes({9, 8, 7}).raw({9, 8});
    expected.oid({1, 3, 0xFFFFFFFFu}).oid({}).i32(2).str("x").str("");
    const std::vector<uint8_t>& want = expected.data();
    EXPECT_EQ(blob.written(), want);
}

// Every writer's value comes back unchanged, including INT32_MIN, the largest OID arc and texts
// outside ASCII. list starts as old and ends holding just the two read texts, so reading replaces
// rather than appends. remaining() of 0 shows nothing was left over.
TEST(ConfigBlob, ReadersGiveBackWhatWasWritten) {
    config_blob out;
    write_int(out, std::numeric_limits<int32_t>::min());
    write_double(out, -0.1);
    write_string(out, "Температура");
    write_blob(out, std::vector<uint8_t>{1, 2});
    write_oid(out, {1, 3, 6, 1, 4294967295u});
    write_string_list(out, {"один", "two"});

    config_blob in = reading(out.written());
    int32_t i = 0;
    double d = 0;
    std::string s;
    std::vector<uint8_t> b;
    snmp_oid oid;
    std::vector<std::string> list = {"old"};
    EXPECT_EQ(read_int(in, i), 0);
    EXPECT_EQ(i, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(read_double(in, d), 0);
    EXPECT_EQ(d, -0.1);
    EXPECT_EQ(read_string(in, s), 0);
    EXPECT_EQ(s, "Температура");
    EXPECT_EQ(read_blob(in, b), 0);
    EXPECT_EQ(b, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(read_oid(in, oid), 0);
    EXPECT_EQ(oid, (snmp_oid{1, 3, 6, 1, 4294967295u}));
    EXPECT_EQ(read_string_list(in, list), 0);
    EXPECT_EQ(list, (std::vector<std::string>{"один", "two"}));
    EXPECT_EQ(in.remaining(), 0u);
}

// Texts are converted to code page 1251 when written and back when read. Each character the code
// page lacks becomes one ?, as the two CJK characters show.
TEST(ConfigBlob, TextsAreStoredInCodePage1251) {
    config_blob out;
    write_string(out, "Тест €");
    // Т е с т, blank, euro sign (0x88).
    EXPECT_EQ(out.written(), BlobBuilder().str("\xD2\xE5\xF1\xF2 \x88").data());

    config_blob other;
    write_string(other, "温度 ok");  // outside the code page
    EXPECT_EQ(other.written(), BlobBuilder().str("?? ok").data());

    config_blob in = reading(BlobBuilder().str("\xC0\xE2\xE0\xF0\xE8\xFF").data());
    std::string text;
    ASSERT_EQ(read_string(in, text), 0);
    EXPECT_EQ(text, "Авария");
}

// A NUL ends a text both when writing and when reading, and the bytes after it are dropped.
TEST(ConfigBlob, TextsEndAtTheirFirstNul) {
    config_blob out;
    write_string(out, std::string("ab\0cd", 5));
    EXPECT_EQ(out.written(), BlobBuilder().str("ab").data());

    config_blob in = reading(BlobBuilder().str(std::string_view("xy\0z", 4)).data());
    std::string text;
    ASSERT_EQ(read_string(in, text), 0);
    EXPECT_EQ(text, "xy");
}

// A stored text and the text read_string gives back for it.
struct FixupCase {
    const char* stored;
    const char* read;
};

class BatteryFixup : public ::testing::TestWithParam<FixupCase> {};

// Going by the cases, a stored text that is a prefix of battary power ;evel and at least seven
// bytes long is read with battary as buttary and ;evel as level. Any other text is returned as
// stored.
TEST_P(BatteryFixup, OnlyPrefixesOfSevenBytesOrMoreAreCorrected) {
    config_blob in = reading(BlobBuilder().str(GetParam().stored).data());
    std::string text;
    ASSERT_EQ(read_string(in, text), 0);
    EXPECT_EQ(text, GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BatteryFixup,
    ::testing::Values(FixupCase{"battary power ;evel", "buttary power level"},
                      FixupCase{"battary power ;", "buttary power l"},
                      FixupCase{"battary", "buttary"},
                      FixupCase{"battar", "battar"},  // 6 bytes: a word, left alone
                      FixupCase{"bat", "bat"}, FixupCase{"", ""},
                      FixupCase{"battary power level", "battary power level"},
                      FixupCase{"battary power ;evel!", "battary power ;evel!"}));

// The blob starts with capacity 16, and a 5000-byte text plus its 4-byte length ends at 5004.
// Growing in 1024-byte steps keeps capacity at 16 more than a multiple of 1024; for example, 16 +
// 5 × 1024 = 5136 is the first such size past 5004.
TEST(ConfigBlob, ALongTextIsWrittenWhole) {
    config_blob blob(16);
    const std::string text(5000, 'x');
    ASSERT_EQ(write_string(blob, text), 0);
    EXPECT_EQ(blob.position(), 5004u);
    EXPECT_EQ(blob.capacity() % 1024, 16u);  // grown in whole 1024-byte steps
    config_blob in = reading(blob.written());
    std::string back;
    ASSERT_EQ(read_string(in, back), 0);
    EXPECT_EQ(back, text);
}

// A read that fails leaves its output as it was and does not move the position. peek_int on fewer
// than four bytes returns 0.
TEST(ConfigBlob, ShortDataIsRefusedAndNothingIsRead) {
    const std::vector<uint8_t> three = {1, 2, 3};
    {
        config_blob in = reading(three);
        int32_t v = 77;
        EXPECT_EQ(read_int(in, v), config_error_truncated);
        EXPECT_EQ(v, 77);
        EXPECT_EQ(peek_int(in), 0);
        EXPECT_EQ(in.position(), 0u);
    }
    {
        config_blob in = reading(BlobBuilder().i32(1).data());
        double d = 5;
        EXPECT_EQ(read_double(in, d), config_error_truncated);
        EXPECT_EQ(d, 5);
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each case claims more than it holds. 0x40000001 times 4 is 0x100000004, which wraps in 32
    // bits to 4, exactly the four bytes that follow, yet the count is still refused.
    const std::vector<Case> lying = {
        {"length beyond the data", BlobBuilder().i32(5).i32(0).data()},
        {"negative length", BlobBuilder().i32(-1).i32(0).data()},
        {"count whose x4 overflows 32 bits", BlobBuilder().i32(0x40000001).i32(7).data()},
        {"largest count", BlobBuilder().i32(std::numeric_limits<int32_t>::max()).data()},
        {"no count", three},
    };
    // Each reader gets a fresh blob over the same bytes, and every output keeps its old contents
    // after the refusal.
    for (const auto& c : lying) {
        SCOPED_TRACE(c.what);
        std::string s = "keep";
        std::vector<uint8_t> b = {4};
        snmp_oid oid = {9};
        std::vector<std::string> list = {"keep"};
        config_blob s_in = reading(c.bytes);
        EXPECT_EQ(read_string(s_in, s), config_error_truncated);
        config_blob b_in = reading(c.bytes);
        EXPECT_EQ(read_blob(b_in, b), config_error_truncated);
        config_blob o_in = reading(c.bytes);
        EXPECT_EQ(read_oid(o_in, oid), config_error_truncated);
        config_blob l_in = reading(c.bytes);
        EXPECT_EQ(read_string_list(l_in, list), config_error_truncated);
        EXPECT_EQ(s, "keep");
        EXPECT_EQ(b, std::vector<uint8_t>{4});
        EXPECT_EQ(oid, snmp_oid{9});
        EXPECT_EQ(list, std::vector<std::string>{"keep"});
    }
    // A list whose second text is cut.
    config_blob in = reading(BlobBuilder().i32(2).str("a").i32(3).data());
    std::vector<std::string> list = {"keep"};
    // The count promises 2 texts: a, then a length of 3 with no bytes after it. The list read
    // fails as a whole, and list is not left half-filled.
    EXPECT_EQ(read_string_list(in, list), config_error_truncated);
    EXPECT_EQ(list, std::vector<std::string>{"keep"});
}

// check_remaining takes a 64-bit count and refuses negatives as well as anything beyond what is
// left. peek_int reads four bytes lowest first ({1, 2, 3, 4} gives 0x04030201) without moving the
// position.
TEST(ConfigBlob, CheckRemaining) {
    config_blob in = reading({1, 2, 3, 4});
    EXPECT_EQ(check_remaining(in, 4), 0);
    EXPECT_EQ(check_remaining(in, 5), config_error_truncated);
    EXPECT_EQ(check_remaining(in, -1), config_error_truncated);
    EXPECT_EQ(check_remaining(in, std::numeric_limits<int64_t>::max()), config_error_truncated);
    EXPECT_EQ(peek_int(in), 0x04030201);
    EXPECT_EQ(in.position(), 0u);
}

// Codes -3 to -8 and even -99 each give a text mentioning configuration. A positive code is an
// errno value and gets the system's message, as ENOENT shows.
TEST(ConfigBlob, ErrorTexts) {
    EXPECT_EQ(config_error_text(config_error_truncated), "configuration blob is truncated");
    for (int code : {-3, -4, -5, -6, -7, -8, -99}) {
        SCOPED_TRACE(code);
        EXPECT_NE(config_error_text(code).find("configuration"), std::string::npos);
    }
    EXPECT_EQ(config_error_text(ENOENT), "No such file or directory");
}

}  // namespace

/*
 * Tests qlm_snmp_varbind's integer reading, its OID prefix tests on name and value, and its
 * no-value check, plus the request ids that qlm_snmp_request hands out. Each varbind is built from
 * a name OID and a value made by the shared test helpers.
 */
#include "poller/snmp/qlm_snmp_request.h"
#include "poller/snmp/qlm_snmp_varbind.h"

#include <gtest/gtest.h>

#include <ostream>

#include "poller/snmp_test_support.h"

namespace {

using ov::test::counter64_value;
using ov::test::oid_of;
using ov::test::oid_value;
using ov::test::unsigned_value;

// One case per value syntax: the value the varbind holds and the int_value it must give back. The
// label also names the generated test.
struct IntCase {
    const char* label;
    snmp_value value;
    int32_t expected;
};

// Test names show the case, not its bytes.
void PrintTo(const IntCase& c, std::ostream* out) {
    *out << c.label;
}

class VarbindIntValue : public testing::TestWithParam<IntCase> {};

TEST_P(VarbindIntValue, TakesTheIntegerSyntaxesOnly) {
    const qlm_snmp_varbind varbind(oid_of("1.3.6.1.2.1.1.3.0"), GetParam().value);
    // Worked cases: gauge32 0x80000001 keeps its bit pattern as a negative int32, and counter64
    // 0x100000005 gives INT32_MAX rather than the truncated 5. Octets, OIDs and no-value syntaxes
    // all give 0.
    EXPECT_EQ(varbind.int_value(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Syntaxes, VarbindIntValue,
    testing::Values(IntCase{"int", ov::test::int_value(-5), -5},
                    IntCase{"counter32", unsigned_value(SNMP_SYNTAX_CNTR32, 7), 7},
                    IntCase{"gauge32_high_bit", unsigned_value(SNMP_SYNTAX_GAUGE32, 0x80000001u),
                            static_cast<int32_t>(0x80000001u)},
                    IntCase{"timeticks", unsigned_value(SNMP_SYNTAX_TIMETICKS, 100), 100},
                    IntCase{"uint32", unsigned_value(SNMP_SYNTAX_UINT32, 3), 3},
                    IntCase{"counter64_small", counter64_value(5), 5},
                    IntCase{"counter64_large", counter64_value(0x100000005ull), INT32_MAX},
                    IntCase{"octets", ov::test::bytes_value(SNMP_SYNTAX_OCTETS, "12"), 0},
                    IntCase{"oid", oid_value("1.3.6"), 0},
                    IntCase{"no_such_object", ov::test::syntax_only(SNMP_SYNTAX_NOSUCHOBJECT), 0}),
    [](const testing::TestParamInfo<IntCase>& param) { return std::string(param.param.label); });

TEST(Varbind, PrefixTestsNeedEverySubIdentifierOfThePrefix) {
    const qlm_snmp_varbind varbind(oid_of("1.3.6.1.6.3.1.1.4.1.0"),
                                   oid_value("1.3.6.1.4.1.21796.4.1"));
    // An equal prefix and the empty prefix both match. A prefix longer than the name never
    // matches.
    EXPECT_TRUE(varbind.name_starts_with(oid_of("1.3.6.1.6.3.1.1.4.1.0")));
    EXPECT_TRUE(varbind.name_starts_with({}));
    EXPECT_FALSE(varbind.name_starts_with(oid_of("1.3.6.1.6.3.1.1.4.1.0.1")));
    EXPECT_TRUE(varbind.value_starts_with(oid_of("1.3.6.1.4.1.21796")));
    // A prefix matches only when every sub-identifier is equal, so 21797 fails against 21796.
    EXPECT_FALSE(varbind.value_starts_with(oid_of("1.3.6.1.4.1.21797")));
    EXPECT_FALSE(varbind.value_starts_with(oid_of("1.3.6.1.4.1.21796.4.1.3")));

    const qlm_snmp_varbind number(oid_of("1.3.6.1.2.1.1.3.0"), ov::test::int_value(1));
    // A non-OID value fails even the empty prefix, so value_starts_with only ever holds for OID
    // values.
    EXPECT_FALSE(number.value_starts_with({}));
}

TEST(Varbind, NoValueSyntaxesAreToldApart) {
    for (uint32_t syntax : {SNMP_SYNTAX_NULL, SNMP_SYNTAX_NOSUCHOBJECT, SNMP_SYNTAX_NOSUCHINSTANCE,
                            SNMP_SYNTAX_ENDOFMIBVIEW}) {
        // All four syntaxes that carry no data count as no value; an integer 0 does not.
        EXPECT_TRUE(qlm_snmp_varbind({1, 3}, ov::test::syntax_only(syntax)).is_no_value())
            << syntax;
    }
    EXPECT_FALSE(qlm_snmp_varbind({1, 3}, ov::test::int_value(0)).is_no_value());
}

TEST(Request, IdsIncreaseAcrossTheProcess) {
    const qlm_snmp_request first(snmp_pdu_get);
    const qlm_snmp_request second(snmp_pdu_get_next);
    EXPECT_GE(first.request_id(), 1);
    // Ids come from one counter for the whole process, so two requests made in a row differ by
    // exactly 1 whatever their PDU type.
    EXPECT_EQ(second.request_id(), first.request_id() + 1);
}

}  // namespace

// The pieces of trap handling that need no network: the alarm text of a configured trap,
// which configured traps a received one raises, and which device sent it.
#include <gtest/gtest.h>

#include "platform/cp1251.h"
#include "poller/snmp/qlm_snmp_reply.h"
#include "poller/snmpreader/reader_test_support.h"
#include "poller/trap_handler.h"

namespace ov::test {
namespace {

using ov::poller::device_of_trap_sender;
using ov::poller::trap_alarm_text;
using ov::poller::trap_raises;

// door is the configured trap's OID, and door_text adds one arc to it. The received variables
// below, door_text.0 and door_text.1, both begin with door_text, while 99999.7 begins neither.
const snmp_oid door{1, 3, 6, 1, 4, 1, 99999, 6};
const snmp_oid door_text{1, 3, 6, 1, 4, 1, 99999, 6, 1};

// The bindings come in the order of a received notification: sysUpTime, then snmpTrapOID carrying
// the trap's OID, then the given variables in order. The first two never begin with door_text, so
// they add nothing to a text.
std::vector<qlm_snmp_varbind> received(const snmp_oid& trap_oid,
                                       std::vector<qlm_snmp_varbind> variables = {}) {
    std::vector<qlm_snmp_varbind> bindings{
        {snmp_oid_sys_up_time, snmp_value::unsigned32(SNMP_SYNTAX_TIMETICKS, 1234)},
        {snmp_oid_trap_oid, snmp_value::object_id(trap_oid)}};
    bindings.insert(bindings.end(), variables.begin(), variables.end());
    return bindings;
}

struct TextCase {
    const char* name;
    std::vector<std::pair<snmp_oid, int32_t>> variables;  // OID and value source code
    std::string text;
};

class TrapText : public ::testing::TestWithParam<TextCase> {};

// The trap's name, then for every binding in order and every variable of the trap in order
// whose OID begins the binding's name, a blank and the text its value source gives.
TEST_P(TrapText, FollowsTheBindingsAndVariablesInOrder) {
    qlm_snmp_trap trap(200, "Дверь", 0, nullptr, door);
    // Each variable gets its own id, counting up from 201, after the trap's 200.
    int32_t id = 201;
    for (const auto& [oid, code] : GetParam().variables) {
        auto variable = std::make_unique<qlm_snmp_trap_value>(id++, "v", 0, oid);
        variable->set_value_source_code(code);
        trap.append_value(std::move(variable));
    }
    // Two bindings under door_text, in order: the text "открыта", then the integer 7. In
    // BindingsOuterVariablesInner the first binding gives its value, then its OID, through the two
    // variables, and only then does the second binding give 7 and its OID.
    const auto bindings =
        received(door, {{snmp_oid{1, 3, 6, 1, 4, 1, 99999, 6, 1, 0}, snmp_value::octets("открыта")},
                        {snmp_oid{1, 3, 6, 1, 4, 1, 99999, 6, 1, 1}, snmp_value::integer(7)}});
    EXPECT_EQ(trap_alarm_text(trap, bindings), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrapText,
    ::testing::Values(
        TextCase{"NoVariables", {}, "Дверь"},
        TextCase{"ValuesOfEveryNamedBinding", {{door_text, value_source_value}}, "Дверь открыта 7"},
        TextCase{"OidsOfEveryNamedBinding",
                 {{door_text, value_source_oid}},
                 "Дверь 1.3.6.1.4.1.99999.6.1.0 1.3.6.1.4.1.99999.6.1.1"},
        TextCase{"BindingsOuterVariablesInner",
                 {{door_text, value_source_value}, {door_text, value_source_oid}},
                 "Дверь открыта 1.3.6.1.4.1.99999.6.1.0 7 1.3.6.1.4.1.99999.6.1.1"},
        TextCase{"AVariableThatNamesNothing",
                 {{snmp_oid{1, 3, 6, 1, 4, 1, 99999, 7}, value_source_value}},
                 "Дверь"}),
    [](const auto& row) { return std::string(row.param.name); });

// A text beyond 1023 characters is cut at a character, never inside one.
TEST(TrapTextCut, IsCutAfter1023Characters) {
    // The name is 600 two-byte letters, which is 1200 bytes but 600 characters. The expected text
    // counts characters: 600 of the name, 1 blank, and 1023 - 601 = 422 of the 2000 'x'.
    std::string name;
    for (int i = 0; i < 600; ++i)
        name += "Щ";
    qlm_snmp_trap trap(200, name, 0, nullptr, door);
    auto variable = std::make_unique<qlm_snmp_trap_value>(201, "v", 0, door_text);
    variable->set_value_source_code(value_source_value);
    trap.append_value(std::move(variable));
    const auto bindings = received(door, {{snmp_oid{1, 3, 6, 1, 4, 1, 99999, 6, 1, 0},
                                           snmp_value::octets(std::string(2000, 'x'))}});
    const std::string text = trap_alarm_text(trap, bindings);
    EXPECT_EQ(text, name + " " + std::string(1023 - 601, 'x'));
    // The text must come back whole from utf8_prefix at its own byte length, which shows the cut
    // left no character split.
    EXPECT_EQ(ov::platform::utf8_prefix(text, text.size()).size(), text.size());
}

// The room applies once, to the whole text: a long value of two-byte characters is not cut
// on its own first.
TEST(TrapTextCut, LongValueFillsTheWholeRoom) {
    qlm_snmp_trap trap(200, "Дверь", 0, nullptr, door);
    auto variable = std::make_unique<qlm_snmp_trap_value>(201, "v", 0, door_text);
    variable->set_value_source_code(value_source_value);
    trap.append_value(std::move(variable));
    std::string value;
    // "Дверь " is 6 characters, so 1023 - 6 = 1017 characters of the value stay (i from 0 to
    // 1016). The value itself is 1500 characters, or 2850 bytes.
    std::string expected = "Дверь ";
    for (int i = 0; i < 1500; ++i) {
        // Every tenth character is a blank (i = 9, 19, ...). The last one kept, i = 1016, is a
        // 'ж'.
        const char* character = i % 10 == 9 ? " " : "ж";
        value += character;
        if (i < 1023 - 6)
            expected += character;
    }
    const auto bindings =
        received(door, {{snmp_oid{1, 3, 6, 1, 4, 1, 99999, 6, 1, 0}, snmp_value::octets(value)}});
    EXPECT_EQ(trap_alarm_text(trap, bindings), expected);
}

struct RaiseCase {
    const char* name;
    snmp_oid configured;
    std::vector<qlm_snmp_varbind> bindings;
    bool raises;
};

class TrapRaises : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(TrapRaises, ByThePrefixOfSnmpTrapOid) {
    // Only the configured OID varies between rows, and it must be a prefix of the OID that
    // snmpTrapOID carries.
    qlm_snmp_trap trap(200, "t", 0, nullptr, GetParam().configured);
    EXPECT_EQ(trap_raises(trap, GetParam().bindings), GetParam().raises);
}

// In Prefix, door is raised by door.0.2. In Longer, a configured OID longer than the received one
// is not raised. An empty configured OID raises any trap, but not a notification that lacks
// snmpTrapOID or whose snmpTrapOID holds text instead of an OID.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrapRaises,
    ::testing::Values(
        RaiseCase{"Equal", door, received(door), true},
        RaiseCase{"Prefix", door, received(snmp_oid{1, 3, 6, 1, 4, 1, 99999, 6, 0, 2}), true},
        RaiseCase{"Longer", snmp_oid{1, 3, 6, 1, 4, 1, 99999, 6, 0}, received(door), false},
        RaiseCase{"EmptyMatchesAnyTrap", {}, received(door), true},
        RaiseCase{"NoSnmpTrapOid", {}, {{snmp_oid_sys_up_time, snmp_value::integer(1)}}, false},
        RaiseCase{"ValueIsNoOid",
                  door,
                  {{snmp_oid_trap_oid, snmp_value::octets("1.3.6.1.4.1.99999.6")}},
                  false}),
    [](const auto& row) { return std::string(row.param.name); });

struct SenderCase {
    const char* name;
    std::vector<std::string> addresses;  // devices 100, 110, ... in list order
    std::string sender;
    int32_t device;  // -1 when none
};

class TrapSender : public ::testing::TestWithParam<SenderCase> {};

// The comparison is textual (no name is looked up); an address's port plays no part.
TEST_P(TrapSender, IsTheFirstDeviceWhoseAddressNamesIt) {
    qlm_snmp_config config;
    ConfigBuilder builder(config);
    // Devices are numbered 100, 110, 120, ... in list order, so a row's expected id shows which
    // address matched.
    int32_t id = 100;
    for (const std::string& address : GetParam().addresses) {
        builder.device(id, address);
        id += 10;
    }
    const qlm_snmp_device* found = device_of_trap_sender(config, GetParam().sender);
    EXPECT_EQ(found ? found->id() : -1, GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrapSender,
    ::testing::Values(SenderCase{"Exact", {"127.0.0.4", "127.0.0.5"}, "127.0.0.5", 110},
                      SenderCase{"WithPort", {"127.0.0.5:16161"}, "127.0.0.5", 100},
                      SenderCase{"FirstWins", {"127.0.0.5", "127.0.0.5:161"}, "127.0.0.5", 100},
                      SenderCase{"NoPrefixMatch", {"127.0.0.50"}, "127.0.0.5", -1},
                      SenderCase{"NameIsNotLookedUp", {"localhost"}, "127.0.0.1", -1},
                      SenderCase{"LeadingZerosDiffer", {"127.0.0.05"}, "127.0.0.5", -1},
                      SenderCase{"Ipv6WithPort", {"[::1]:16161"}, "::1", 100},
                      SenderCase{"EmptySender", {""}, "", -1}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ov::test

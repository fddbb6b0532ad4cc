// Device detection in-process: the device type a host answers to (prefix match, the first
// type winning), the new device with the type's items and its sysName, every discovery
// builder's table against snmpd, GETs that time out against the fake agent, the 1-Wire
// builder on the bus emulator, and ids taken by detections running at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/onewire/onewire_emulator.h"
#include "fakes/snmp/fake_snmp_agent.h"
#include "model/config.h"
#include "platform/event_log.h"
#include "poller/detection/detection_test_support.h"
#include "poller/device_detection.h"
#include "poller/discovery_builders.h"
#include "poller/engine_events.h"
#include "poller/onewire/bus.h"
#include "poller/onewire/onewire_fixture.h"
#include "poller/onewire/rom.h"
#include "poller/snmp_test_support.h"

namespace ov::test {
namespace {

using ov::poller::define_device;
using ov::poller::detect_device_type;
using ov::poller::DetectionOptions;

// Builds the options most tests share: a 2000 ms timeout. Tests that expect a silent agent lower
// it to 200–300 ms, so each unanswered request costs only that long.
DetectionOptions fast_options() {
    DetectionOptions options;
    options.timeout_ms = 2000;
    return options;
}

// ---- device type ----------------------------------------------------------------------------

struct TypeCase {
    // The name is used twice: the instantiation's name generator turns it into the test's suffix,
    // and operator<< prints it when a case fails.
    const char* name;
    std::vector<std::string> system_oids;  // device types 201, 202, ... in list order
    // The id the detection must return. It is -1 where the agent answers but no listed type fits.
    int32_t expected;
};

// Lets gtest print a failing parameter by its case name instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const TypeCase& c) {
    return os << c.name;
}

class DeviceTypeDetection : public ::testing::TestWithParam<TypeCase> {};

// The agent answers sysObjectID 1.3.6.1.4.1.21796.4.1.
TEST_P(DeviceTypeDetection, FirstTypeWhoseSystemOidBeginsTheAnswerWins) {
    qlm_snmp_config config;
    int32_t id = 201;
    for (const std::string& oid : GetParam().system_oids)
        add_device_type(config, id++, 0, oid);
    // The shared table agent is asked with a read community it knows, so the outcome depends only
    // on the listed system OIDs.
    EXPECT_EQ(detect_device_type(config, table_agent().endpoint(), "public", fast_options()),
              GetParam().expected);
}

// Traced against the answer 1.3.6.1.4.1.21796.4.1. In prefix_before_full_oid both entries begin
// it, and 201 wins because it is listed first. In empty_system_oid_is_skipped the empty entry
// would begin every answer, yet 202 is returned. In prefix_of_the_text_only, "…2179" is a text
// prefix of "…21796" but not a whole sub-identifier, so nothing matches. A type OID longer than
// the answer cannot begin it.
INSTANTIATE_TEST_SUITE_P(
    SystemOids, DeviceTypeDetection,
    ::testing::Values(
        TypeCase{"prefix_before_full_oid", {"1.3.6.1.4.1.21796", "1.3.6.1.4.1.21796.4.1"}, 201},
        TypeCase{"full_oid", {"1.3.6.1.4.1.9", "1.3.6.1.4.1.21796.4.1"}, 202},
        TypeCase{"empty_system_oid_is_skipped", {"", "1.3.6.1.4.1.21796.4"}, 202},
        TypeCase{"longer_than_the_answer", {"1.3.6.1.4.1.21796.4.1.5"}, -1},
        TypeCase{"prefix_of_the_text_only", {"1.3.6.1.4.1.2179"}, -1},
        TypeCase{"no_types", {}, -1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(DeviceTypeDetectionFailures, NoAnswerIsToldFromNoMatchingType) {
    qlm_snmp_config config;
    add_device_type(config, 201, 0, "1.3");
    DetectionOptions options = fast_options();
    // A short timeout keeps the silent-agent case below fast.
    options.timeout_ms = 300;
    // Not a host text at all: nothing is looked up.
    EXPECT_EQ(detect_device_type(config, "no such host!", "public", options),
              ov::poller::detected_no_answer);
    // A community the agent does not know: no answer.
    EXPECT_EQ(detect_device_type(config, table_agent().endpoint(), "secret", options),
              ov::poller::detected_no_answer);
    // An answer that is no OID: the agent answered, no type fits.
    FakeSnmpAgent agent;
    // The agent does answer, but with an integer where an OID belongs. The result is therefore
    // no_type, not no_answer.
    agent.set(ov::poller::oid_sys_object_id, int_value(5));
    EXPECT_EQ(detect_device_type(config, agent.endpoint(), "public", options),
              ov::poller::detected_no_type);
    // An agent that is silent.
    agent.set(ov::poller::oid_sys_object_id, oid_value("1.3.6.1"));
    // The OID is set to one that type 201 matches before the agent goes silent. When the agent is
    // restored, the same agent returns 201, so the earlier no_answer came from the silence alone.
    agent.set_answer(FakeAnswer::silent);
    EXPECT_EQ(detect_device_type(config, agent.endpoint(), "public", options),
              ov::poller::detected_no_answer);
    agent.set_answer(FakeAnswer::normal);
    EXPECT_EQ(detect_device_type(config, agent.endpoint(), "public", options), 201);
}

// The port the agent was asked on is told with the answer: the address's own, otherwise the
// setting's, so a host's message about a silent device names where it really asked.
TEST(DeviceTypeDetectionFailures, ThePortAskedIsTold) {
    qlm_snmp_config config;
    add_device_type(config, 201, 0, "1.3");
    FakeSnmpAgent agent;
    agent.set(ov::poller::oid_sys_object_id, oid_value("1.3.6.1"));
    agent.set_answer(FakeAnswer::silent);
    DetectionOptions options = fast_options();
    options.timeout_ms = 300;
    // An address without its own port is asked on this port, which is where the fake agent
    // listens.
    options.agent_port = agent.port();
    // The start value 1 is neither the agent's port nor 0, so each check below proves the call
    // wrote the out value.
    uint16_t asked = 1;
    // No port in the address: the setting's, where the silent agent listens.
    EXPECT_EQ(detect_device_type(config, "127.0.0.1", "public", options, &asked),
              ov::poller::detected_no_answer);
    EXPECT_EQ(asked, agent.port());
    // The address's own port wins; an answer there does not change what is told.
    agent.set_answer(FakeAnswer::normal);
    // Port 161 differs from the agent's port. Getting 201 back shows that the port written in
    // endpoint() was used instead.
    options.agent_port = 161;
    EXPECT_EQ(detect_device_type(config, agent.endpoint(), "public", options, &asked), 201);
    EXPECT_EQ(asked, agent.port());
    // No address at all: nothing was asked.
    EXPECT_EQ(detect_device_type(config, "no such host!", "public", options, &asked),
              ov::poller::detected_no_answer);
    // When the host text cannot be used, the told port is reset to 0 rather than left at the
    // previous call's value.
    EXPECT_EQ(asked, 0);
}

// The answer carries a type id only: the identifier no type begins goes to the log, where the
// administrator finds what to describe a type with.
TEST(DeviceTypeDetectionFailures, AnIdentifierNoTypeBeginsIsLogged) {
    qlm_snmp_config config;
    // Type 201's OID "…4.1.9" does not begin the table agent's "…4.1.21796.4.1", so the detection
    // can only end in no_type.
    add_device_type(config, 201, 0, "1.3.6.1.4.1.9");
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    // Events logged while this scope object lives are collected in sink for the assertions below.
    const ov::platform::ScopedLogSink scope(sink);
    const std::string host = table_agent().endpoint();
    EXPECT_EQ(detect_device_type(config, host, "public", fast_options()),
              ov::poller::detected_no_type);
    const auto events = sink->events();
    // The event is searched for by id because other events may be logged around it.
    const auto logged = std::find_if(events.begin(), events.end(), [](const auto& event) {
        return event.event_id == ov::poller::event_detected_no_type;
    });
    ASSERT_NE(logged, events.end());
    EXPECT_EQ(logged->type, ov::platform::event_type_warning);
    EXPECT_EQ(logged->text, "Device " + host +
                                " answered sysObjectID 1.3.6.1.4.1.21796.4.1, which no device "
                                "type of the configuration begins");
    // A matching answer logs nothing of the kind.
    sink->clear();
    // "1.3.6.1.4.1.21796" begins the answer, so type 202 now matches while 201 still does not.
    add_device_type(config, 202, 0, "1.3.6.1.4.1.21796");
    EXPECT_EQ(detect_device_type(config, host, "public", fast_options()), 202);
    for (const auto& event : sink->events())
        EXPECT_NE(event.event_id, ov::poller::event_detected_no_type) << event.text;
}

// ---- new devices ----------------------------------------------------------------------------

class DefineDevice : public ::testing::Test {
  protected:
    // Gives the configuration the measure types that builders refer to by position, the "#n" in
    // the described lines.
    void SetUp() override { add_standard_measure_types(config); }

    // Defines a device of a new type with that code; the result and the device's lines
    // (empty when none was handed out).
    int32_t define(int32_t code, const std::string& system_oid = {},
                   DetectionOptions options = fast_options(), const std::string& host = {}) {
        // Each call registers a fresh type id starting from 300. A test can therefore call define
        // several times without clashing type ids.
        add_device_type(config, next_type_id, code, system_oid);
        // Cleared first, so that after a failed detection device stays null and the 1-Wire tests
        // can assert exactly that.
        device.reset();
        // An empty host means the shared table agent.
        const int32_t result = define_device(config, host.empty() ? table_agent().endpoint() : host,
                                             "public", next_type_id++, device, options);
        // A null device yields no lines, while a defined device always yields at least the
        // activity line here.
        lines = device ? describe(config, *device) : std::vector<std::string>{};
        return result;
    }

    qlm_snmp_config config;
    int32_t next_type_id = 300;
    std::unique_ptr<qlm_snmp_device> device;
    std::vector<std::string> lines;
};

TEST_F(DefineDevice, CopiesTheTypeAndTakesTheSysName) {
    qlm_snmp_device_type* type = add_device_type(config, 250, 0);
    type->set_icon_index(42);
    type->append_measure_item(std::make_unique<qlm_snmp_measure_common>(
        251, "Шаблон", 3, nullptr, snmp_oid{1, 3, 6, 1, 4, 1, 9, 1}, 2.0, config.measure_type_at(1),
        5.0));
    type->append_trap_item(std::make_unique<qlm_snmp_trap_common>(252, "Ловушка", 0));
    // This is read before the detection so the ids it hands out can be checked relative to it.
    const int32_t counter = config.next_id();

    ASSERT_EQ(
        define_device(config, table_agent().endpoint(), "public", 250, device, fast_options()), 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->name(), "Шкаф 1");
    EXPECT_EQ(device->network_address(), table_agent().endpoint());
    EXPECT_EQ(device->read_community(), "public");
    EXPECT_EQ(device->read_period(), 60);
    EXPECT_EQ(device->icon_index(), 42);
    EXPECT_EQ(device->device_type(), type);
    // describe prints each item as name, OID, measure type position, then the item's two factors
    // and its icon. The constructor's 2.0, 5.0 and icon 3 appear as "2 5" and "icon 3".
    EXPECT_EQ(
        describe(config, *device),
        (std::vector<std::string>{activity_line, "Шаблон | 1.3.6.1.4.1.9.1 | #1 | 2 5 | icon 3"}));
    EXPECT_EQ(device->trap_count(), 1);
    // Every item has a new id from the counter, the device first.
    EXPECT_EQ(device->id(), counter + 1);
    // Four ids are taken in all: the device (counter + 1), the activity measure, Шаблон and the
    // trap. Afterwards next_id() reports counter + 4, the last id taken.
    EXPECT_EQ(config.next_id(), counter + 4);
    // define_device hands the device back but does not add it to the configuration.
    EXPECT_EQ(config.device_count(), 0);
}

TEST_F(DefineDevice, RefusesWithoutTouchingTheOutArgument) {
    // A non-null sentinel proves that a refused detection leaves the out argument exactly as it
    // was, rather than resetting it.
    auto sentinel = std::make_unique<qlm_snmp_device>();
    const qlm_snmp_device* before = sentinel.get();
    device = std::move(sentinel);
    // Unknown type, unusable host, a code without builder.
    EXPECT_EQ(
        define_device(config, table_agent().endpoint(), "public", 4711, device, fast_options()),
        -1);
    // Type 260 exists with code 2, so this refusal comes from the host "two words".
    add_device_type(config, 260, 2);
    EXPECT_EQ(define_device(config, "two words", "public", 260, device, fast_options()), -1);
    // Type 261 has code 11, and no builder exists for it in this test.
    add_device_type(config, 261, 11);
    EXPECT_EQ(
        define_device(config, table_agent().endpoint(), "public", 261, device, fast_options()), -1);
    EXPECT_EQ(device.get(), before);
}

TEST_F(DefineDevice, InterfacesAndNoneAddNothing) {
    // Codes 0 and 1 give a device holding only the activity measure.
    for (int32_t code : {0, 1}) {
        EXPECT_EQ(define(code), 0);
        EXPECT_EQ(lines, (std::vector<std::string>{activity_line})) << code;
    }
}

TEST_F(DefineDevice, ServerTablesNameTemperaturesByLocation) {
    // In this table one temperature row is named "Процессор" and the other three "Неизвестно", all
    // at position #0. A separate row gives the "/var" measure at #9.
    EXPECT_EQ(define(2), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         activity_line,
                         "Процессор | 1.3.6.1.4.1.232.6.2.6.8.1.4.0.1 | #0 | 1 0",
                         "Неизвестно | 1.3.6.1.4.1.232.6.2.6.8.1.4.0.2 | #0 | 1 0",
                         "Неизвестно | 1.3.6.1.4.1.232.6.2.6.8.1.4.0.3 | #0 | 1 0",
                         "Неизвестно | 1.3.6.1.4.1.232.6.2.6.8.1.4.0.4 | #0 | 1 0",
                         "/var | 1.3.6.1.4.1.232.11.2.4.1.1.5.1 | #9 | 1 0",
                     }));
}

TEST_F(DefineDevice, SensorTablesByKindAndCode) {
    // Codes 3 and 4 read the same rows but map them differently. Under code 3 the door is #6 with
    // factor 1; under code 4 it is #0 with 0.1.
    EXPECT_EQ(define(3), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         activity_line,
                         "Дверь | 1.3.6.1.4.1.21796.3.3.1.1.2.1 | #6 | 1 0",
                         "Датчик 1 | 1.3.6.1.4.1.21796.3.3.3.1.6.1 | #1 | 0.1 0",
                         "Датчик 2 | 1.3.6.1.4.1.21796.3.3.3.1.6.2 | #0 | 0.1 0",
                     }));
    EXPECT_EQ(define(4), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         activity_line,
                         "Дверь | 1.3.6.1.4.1.21796.3.3.1.1.2.1 | #0 | 0.1 0",
                         "Датчик 1 | 1.3.6.1.4.1.21796.3.3.3.1.6.1 | #1 | 0.1 0",
                         "Датчик 2 | 1.3.6.1.4.1.21796.3.3.3.1.6.2 | #0 | 0.1 0",
                     }));
}

TEST_F(DefineDevice, GroupedTablesUnderTheSystemOid) {
    // Measure OIDs are built under the type's system OID, and the group each measure joins is
    // named after the group row it belongs to.
    EXPECT_EQ(define(5, grouped_system_oid), 0);
    const std::string s = grouped_system_oid;
    EXPECT_EQ(lines, (std::vector<std::string>{
                         activity_line,
                         "group Группа Стойка А icon 11",
                         "group Группа Стойка Б icon 11",
                         "Приток | " + s + ".1.1.1.1.6.7.1 | #0 | 1 0 | in Группа Стойка А",
                         "Напряжение | " + s + ".1.1.1.1.6.7.2 | #3 | 0.1 0 | in Группа Стойка А",
                         "Температура | " + s + ".1.1.1.1.6.9.1 | #0 | 1 0 | in Группа Стойка Б",
                         "Ток | " + s + ".1.1.1.1.6.9.6 | #4 | 0.01 0 | in Группа Стойка Б",
                     }));
    // The positions follow the system OID's length.
    EXPECT_EQ(define(5, short_grouped_system_oid), 0);
    // With the shorter system OID the table yields a single group and a single contact measure.
    // This shows that the sub-identifier positions read are counted from the system OID's end.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         activity_line,
                         "group Группа Один icon 11",
                         "Контакты | " + short_grouped_system_oid +
                             ".1.1.1.1.6.3.1 | #6 | 1 0 | in Группа Один",
                     }));
}

TEST_F(DefineDevice, SensorListKeepsRowsInUse) {
    // Row 2 of the list is absent from the result, and rows 1 and 3 keep their own row numbers in
    // the OID.
    EXPECT_EQ(define(7), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         activity_line,
                         "T1 | 1.3.6.1.4.1.21796.4.1.3.1.5.1 | #0 | 0.1 0",
                         "H3 | 1.3.6.1.4.1.21796.4.1.3.1.5.3 | #1 | 0.1 0",
                     }));
}

TEST_F(DefineDevice, SensorGroupsOnlyForKindsWithRows) {
    // Only temperature and contact rows exist here, so only those two groups are created, with
    // icons 100 and 106.
    EXPECT_EQ(define(8), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         activity_line,
                         "group Температура icon 100",
                         "1 | 1.3.6.1.4.1.5528.100.4.1.1.1.2.1 | #0 | 0.1 0 | in Температура",
                         "group Контакты icon 106",
                         "3 | 1.3.6.1.4.1.5528.100.4.2.1.1.2.5 | #6 | 0.1 0 | in Контакты",
                     }));
}

TEST_F(DefineDevice, EnterpriseTableFromVersion1ElseVersion2) {
    DetectionOptions options = fast_options();
    // When both enterprise numbers are given, the version 1 table (99997.1) is read, and the
    // version 2 table is not used.
    options.brevilon_enterprise = enterprise_both_versions;
    EXPECT_EQ(define(9, {}, options), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         activity_line,
                         "Дверь  | 1.3.6.1.4.1.99997.1.10.1.2.1 | #6 | 1 0",
                     }));
    // With only version 2 available, the table under 99998.2 is read.
    options.brevilon_enterprise = enterprise_version_2;
    EXPECT_EQ(define(9, {}, options), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         activity_line,
                         "Влажность зал | 1.3.6.1.4.1.99998.2.10.1.2.1 | #1 | 0.1 0",
                     }));
    // Without the family's number there is no table to read.
    options.brevilon_enterprise.reset();
    EXPECT_EQ(define(9, {}, options), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{activity_line}));
}

TEST_F(DefineDevice, NamedSensorsTakeKindAndScaleFromTheirName) {
    // Each row's measure type and factor follow from words in its name. Humidity gives #1 at 0.1,
    // a wet floor #20, a door #22, and temperature #0 at 0.1.
    EXPECT_EQ(define(10), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         activity_line,
                         "local humidity 1 | 1.3.6.1.4.1.16174.1.1.5.2.2.1 | #1 | 0.1 0",
                         "Wet floor | 1.3.6.1.4.1.16174.1.1.5.2.2.2 | #20 | 1 0",
                         "Door | 1.3.6.1.4.1.16174.1.1.5.2.2.3 | #22 | 1 0",
                         "TEMP rack | 1.3.6.1.4.1.16174.1.1.5.2.2.4 | #0 | 0.1 0",
                     }));
}

TEST_F(DefineDevice, MeasureTypePositionsTheConfigurationLacksGiveNoMeasure) {
    // This configuration has a single measure type, at position 0. Rows that need positions #1,
    // #20 or #22, and the activity measure, find nothing and are dropped.
    qlm_snmp_config small;
    small.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_float>(10, "Температура", 100, "C"));
    add_device_type(small, 300, 10);
    ASSERT_EQ(define_device(small, table_agent().endpoint(), "public", 300, device, fast_options()),
              0);
    // Only the rows of type #0 remain; no activity type either.
    EXPECT_EQ(describe(small, *device),
              (std::vector<std::string>{"TEMP rack | 1.3.6.1.4.1.16174.1.1.5.2.2.4 | #0 | 0.1 0"}));
}

// A GET that times out drops the measure it was for and nothing else.
TEST_F(DefineDevice, UnansweredGetDropsOnlyItsMeasure) {
    FakeSnmpAgent agent;
    agent.set(ov::poller::oid_sys_name, bytes_value(SNMP_SYNTAX_OCTETS, "fake"));
    // Each of rows 1–3 gets a name (column 2) and the value 1 in column 9, so every row would
    // normally become a measure.
    for (uint32_t row : {1u, 2u, 3u}) {
        agent.set(oid_of("1.3.6.1.4.1.21796.3.3.3.1.2." + std::to_string(row)),
                  bytes_value(SNMP_SYNTAX_OCTETS, "S" + std::to_string(row)));
        agent.set(oid_of("1.3.6.1.4.1.21796.3.3.3.1.9." + std::to_string(row)), int_value(1));
    }
    // Row 2's column-9 GET times out, so row 2 is dropped while rows 1 and 3 stay.
    agent.set_answer_for(oid_of("1.3.6.1.4.1.21796.3.3.3.1.9.2"), FakeAnswer::silent);
    // The name of row 3 times out too: it keeps the text the walk read.
    agent.set_answer_for(oid_of("1.3.6.1.4.1.21796.3.3.3.1.2.3"), FakeAnswer::silent);
    DetectionOptions options = fast_options();
    // Two silent GETs at 300 ms each keep the test short.
    options.timeout_ms = 300;

    EXPECT_EQ(define(3, {}, options, agent.endpoint()), 0);
    EXPECT_EQ(device->name(), "fake");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         activity_line,
                         "S1 | 1.3.6.1.4.1.21796.3.3.3.1.6.1 | #0 | 0.1 0",
                         "S3 | 1.3.6.1.4.1.21796.3.3.3.1.6.3 | #0 | 0.1 0",
                     }));
}

TEST_F(DefineDevice, SilentAgentGivesTheTypeAloneWithoutName) {
    FakeSnmpAgent agent;
    agent.set_answer(FakeAnswer::silent);
    DetectionOptions options = fast_options();
    options.timeout_ms = 200;
    // Even with every request unanswered the detection succeeds, giving the type's own activity
    // measure and an empty name.
    EXPECT_EQ(define(7, {}, options, agent.endpoint()), 0);
    EXPECT_EQ(device->name(), "");
    EXPECT_EQ(lines, (std::vector<std::string>{activity_line}));
}

// Detections on several threads at once take every id once.
TEST_F(DefineDevice, IdsStayUniqueAcrossThreads) {
    // Code 5 with the grouped system OID yields several measures per device, so each thread takes
    // several ids from the shared counter.
    add_device_type(config, 280, 5, grouped_system_oid);
    std::vector<std::unique_ptr<qlm_snmp_device>> devices(4);
    std::vector<int32_t> results(devices.size(), -99);
    {
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < devices.size(); ++i) {
            // i is captured by value because the loop variable changes while threads still run.
            threads.emplace_back([&, i] {
                results[i] = define_device(config, table_agent().endpoint(), "public", 280,
                                           devices[i], fast_options());
            });
        }
    }
    std::set<int32_t> ids;
    size_t items = 0;
    for (size_t i = 0; i < devices.size(); ++i) {
        ASSERT_EQ(results[i], 0);
        ids.insert(devices[i]->id());
        for (const qlm_snmp_named_item* item : devices[i]->measures())
            ids.insert(item->id());
        // Counts the device's own id plus one per measure.
        items += 1 + static_cast<size_t>(devices[i]->measure_count());
    }
    // Because ids is a set, its size equals the count only if no id was handed out twice across
    // the four threads.
    EXPECT_EQ(ids.size(), items);
    // The largest id taken equals next_id(), so no thread took an id beyond what the counter
    // reports.
    EXPECT_EQ(*ids.rbegin(), config.next_id());
}

// ---- the 1-Wire builder --------------------------------------------------------------------

class OneWireDetection : public DefineDevice {
  protected:
    DetectionOptions bus_options() {
        DetectionOptions options = fast_options();
        // Points the 1-Wire builder at this fixture's bus registry, which is built with test
        // timings.
        options.buses = &buses;
        return options;
    }
    // Each 1-Wire test also fails if the emulator saw a protocol error during it.
    void TearDown() override { EXPECT_EQ(emulator.protocol_errors(), std::vector<std::string>()); }

    fakes::OneWireEmulator emulator;
    ov::onewire::BusRegistry buses{ov::onewire::test_timings()};
};

TEST_F(OneWireDetection, EverySensorOfTheBusBecomesATemperature) {
    const std::vector<ov::onewire::Rom> roms = {
        fakes::OneWireEmulator::make_rom(0x28, 0x000000000001),
        fakes::OneWireEmulator::make_rom(0x10, 0x000000A5A5A5),
        fakes::OneWireEmulator::make_rom(0x28, 0x0000FF000010),
    };
    for (const auto& rom : roms)
        emulator.add_sensor(rom);

    // Code 6 is given the emulator's device path as the address.
    EXPECT_EQ(define(6, {}, bus_options(), emulator.device_path()), 0);
    ASSERT_NE(device, nullptr);
    // The port is kept as given: no host is looked up, no sysName asked for.
    EXPECT_EQ(device->network_address(), emulator.device_path());
    EXPECT_EQ(device->name(), "");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], activity_line);
    std::vector<ov::onewire::Rom> found;
    // The loop starts at 1 because index 0 is the activity measure.
    for (int i = 1; i < device->measure_count(); ++i) {
        const auto* measure = dynamic_cast<const qlm_snmp_measure*>(device->measure_at(i));
        ASSERT_NE(measure, nullptr);
        EXPECT_EQ(measure->name(), "Температура");
        EXPECT_EQ(measure->multiplier(), 1.0);
        EXPECT_EQ(measure->measure_type(), config.measure_type_at(0));
        // Each sensor's OID has eight sub-identifiers, which rom_from_oid turns back into the
        // sensor's ROM.
        ASSERT_EQ(measure->oid().size(), 8u);
        found.push_back(*ov::onewire::rom_from_oid(measure->oid()));
    }
    std::vector<ov::onewire::Rom> expected = roms;
    // Both lists are sorted, so the comparison does not depend on the order in which the bus
    // search found the sensors.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

TEST_F(OneWireDetection, EmptyBusGivesADeviceWithoutSensors) {
    EXPECT_EQ(define(6, {}, bus_options(), emulator.device_path()), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{activity_line}));
}

TEST_F(OneWireDetection, BusThatDoesNotAnswerFailsTheDetection) {
    emulator.add_sensor(fakes::OneWireEmulator::make_rom(0x28, 7));
    // With no echo from the bus, the detection returns a negative code. Because define reset the
    // device first, it stays null.
    emulator.set_echo_fault(fakes::OneWireEmulator::EchoFault::no_echo);
    EXPECT_LT(define(6, {}, bus_options(), emulator.device_path()), 0);
    EXPECT_EQ(device, nullptr);
}

TEST_F(OneWireDetection, AddressWithoutPortFailsAsAnUnopenablePort) {
    // "COM" without a number cannot be opened, and neither can a path that does not exist. Both
    // report open_failed.
    EXPECT_EQ(define(6, {}, bus_options(), "COM"), ov::onewire::code::open_failed);
    EXPECT_EQ(define(6, {}, bus_options(), "/nonexistent/tty"), ov::onewire::code::open_failed);
    EXPECT_EQ(device, nullptr);
}

// ---- helpers ---------------------------------------------------------------------------------

TEST(DiscoveryHelpers, PositionsOutsideAnOidGiveNothing) {
    const snmp_oid oid{1, 2, 3};
    // Positions are counted from 1. Position 1 replaces the first sub-identifier, and position 3
    // the last of the three.
    EXPECT_EQ(ov::poller::with_sub_id(oid, 1, 9), (snmp_oid{9, 2, 3}));
    EXPECT_EQ(ov::poller::with_sub_id(oid, 3, 9), (snmp_oid{1, 2, 9}));
    // Position 0, a position past the end, and any position in an empty OID all give nullopt.
    EXPECT_EQ(ov::poller::with_sub_id(oid, 0, 9), std::nullopt);
    EXPECT_EQ(ov::poller::with_sub_id(oid, 4, 9), std::nullopt);
    EXPECT_EQ(ov::poller::with_sub_id({}, 1, 9), std::nullopt);
}

TEST(DiscoveryHelpers, NamesAreCutByCharacters) {
    // The limit counts characters, not bytes: "Гру" is three characters but six bytes in UTF-8.
    EXPECT_EQ(ov::poller::cut_characters("Группа", 3), "Гру");
    EXPECT_EQ(ov::poller::cut_characters("abc", 3), "abc");
    EXPECT_EQ(ov::poller::cut_characters(std::string(1100, 'x'), 1023), std::string(1023, 'x'));
    std::string cyrillic;
    for (int i = 0; i < 1100; ++i)
        cyrillic += "ж";
    // Each "ж" takes two bytes in UTF-8, so cutting to 1023 characters leaves 2046 bytes.
    EXPECT_EQ(ov::poller::cut_characters(cyrillic, 1023).size(), 2u * 1023u);
}

}  // namespace
}  // namespace ov::test

// The starter configuration as the editor shows it: built on the standard measure types,
// every object with the picture of its kind, the interface counters measured as speeds, and
// the device type carrying the agent's system OID so detection recognises it. It survives
// the configuration file.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "model/config.h"
#include "model/config_blob.h"
#include "service/tools/starter_config.h"
#include "standard/standard_measure_types.h"

namespace ov::service {
namespace {

namespace icon = ov::standard_icon;

// Runs starter::fill_config, serializes into a 4096-byte blob and reads that blob into a fresh
// object, so every test checks what survived the round trip. EXPECT rather than ASSERT is used
// because ASSERT cannot appear in a function that returns a value; a failure is recorded and the
// test goes on with whatever was read.
std::unique_ptr<qlm_snmp_config> starter_config() {
    qlm_snmp_config config;
    starter::fill_config(config);
    // As the service and the editor read it: through the blob.
    config_blob blob(4096);
    EXPECT_EQ(config.serialize(blob), config_ok);
    auto back = std::make_unique<qlm_snmp_config>();
    config_blob reading = config_blob::for_reading(blob.written());
    EXPECT_EQ(back->deserialize(reading), config_ok);
    return back;
}

// Scans the device's measures in order and returns at the first name match. It gives nullptr when
// no name matches, or when the matching item is not a qlm_snmp_measure; it does not look on past
// that item.
const qlm_snmp_measure* measure_named(const qlm_snmp_device& device, const std::string& name) {
    for (const auto* item : device.measures())
        if (item->name() == name)
            return dynamic_cast<const qlm_snmp_measure*>(item);
    return nullptr;
}

TEST(StarterConfig, HoldsEveryStandardMeasureTypeAsTheCleanConfigurationMakesIt) {
    const auto read = starter_config();
    const qlm_snmp_config& config = *read;
    qlm_snmp_config standard;
    ov::addStandardMeasureTypes(standard);
    // The read configuration may hold extra measure types, but never fewer than the standard set.
    ASSERT_GE(config.measure_type_count(), standard.measure_type_count());
    // Each standard type is looked up by id, so order does not matter. Name, kind and icon must
    // all match.
    for (int i = 0; i < standard.measure_type_count(); ++i) {
        const qlm_snmp_measure_type* expected = standard.measure_type_at(i);
        const qlm_snmp_measure_type* found = config.find_measure_type(expected->id());
        ASSERT_NE(found, nullptr) << expected->name();
        EXPECT_EQ(found->name(), expected->name());
        EXPECT_EQ(found->kind(), expected->kind()) << expected->name();
        EXPECT_EQ(found->icon_index(), expected->icon_index()) << expected->name();
    }
    // Ids stay unique across every kind of object.
    std::set<int32_t> ids;
    // set::insert reports false for an id already seen. The one set spans measure types, alarms,
    // control values, device types with their measures, and devices with their measures, so a
    // clash between kinds also fails.
    auto unique = [&ids](const qlm_snmp_named_object* object) {
        EXPECT_TRUE(ids.insert(object->id()).second) << object->name() << " " << object->id();
    };
    for (const auto* type : config.measure_types())
        unique(type);
    for (int i = 0; i < config.alarm_count(); ++i)
        unique(config.alarm_at(i));
    for (int i = 0; i < config.control_value_count(); ++i)
        unique(config.control_value_at(i));
    for (const auto* type : config.device_types()) {
        unique(type);
        for (const auto* item : type->measures())
            unique(item);
    }
    for (int i = 0; i < config.device_count(); ++i) {
        unique(config.device_at(i));
        for (const auto* item : config.device_at(i)->measures())
            unique(item);
    }
}

TEST(StarterConfig, EachObjectShowsThePictureOfItsKind) {
    const auto read = starter_config();
    const qlm_snmp_config& config = *read;
    ASSERT_EQ(config.device_count(), 1);
    const qlm_snmp_device& device = *config.device_at(0);
    const qlm_snmp_device_type* type = device.device_type();
    ASSERT_NE(type, nullptr);
    // Exactly one check is required because the table below reads check_at(0).
    const qlm_snmp_measure* temperature = measure_named(device, "Температура");
    ASSERT_NE(temperature, nullptr);
    ASSERT_EQ(temperature->check_count(), 1);

    // Checks and control values use the temperature picture shifted by kControlValueOffset. The
    // group's picture is read from the parent of the up-time measure.
    const struct {
        const char* what;
        const qlm_snmp_named_object* object;
        int32_t icon;
    } cases[] = {
        {"device type", type, icon::kDeviceType},
        {"device", &device, icon::kComputer},
        {"notification profile", config.alarm_at(0), icon::kNotificationProfile},
        {"control value", config.control_value_at(0),
         icon::kTemperature + icon::kControlValueOffset},
        {"check", temperature->check_at(0), icon::kTemperature + icon::kControlValueOffset},
        {"temperature", temperature, icon::kTemperature},
        {"up time", measure_named(device, "Время работы"), icon::kClock},
        {"interface status", measure_named(device, "Состояние"), icon::kNetworkPort},
        {"received speed", measure_named(device, "Принято, скорость"), icon::kCounters},
        {"group", measure_named(device, "Время работы")->parent(), icon::kFolder},
    };
    // A null object stops the test with the case's name, before icon_index is called on it.
    for (const auto& c : cases) {
        ASSERT_NE(c.object, nullptr) << c.what;
        EXPECT_EQ(c.object->icon_index(), c.icon) << c.what;
    }
}

TEST(StarterConfig, InterfaceCountersAreMeasuredAsActiveVisibleSpeeds) {
    const auto read = starter_config();
    const qlm_snmp_config& config = *read;
    const qlm_snmp_device& device = *config.device_at(0);
    // The speed measure of each counter is named after it with ", скорость" appended.
    for (const char* counter : {"Принято", "Передано"}) {
        const qlm_snmp_measure* speed = measure_named(device, std::string(counter) + ", скорость");
        ASSERT_NE(speed, nullptr) << counter;
        ASSERT_NE(speed->measure_type(), nullptr) << counter;
        EXPECT_EQ(speed->measure_type()->kind(), kind_measure_type_CounterSpeed) << counter;
        EXPECT_EQ(speed->active(), 1) << counter;
        EXPECT_EQ(speed->visible(), 1) << counter;
        // Fed by the counter's calc record, which reads the agent's counter.
        ASSERT_NE(speed->source(), nullptr) << counter;
        // The chain runs from the speed to its calc record, then to the counter measure, whose
        // name must equal the counter's own.
        ASSERT_NE(speed->source()->source(), nullptr) << counter;
        EXPECT_EQ(speed->source()->source()->name(), counter);
    }
}

TEST(StarterConfig, TheDeviceTypeCarriesTheAgentsSystemOid) {
    const auto read = starter_config();
    const qlm_snmp_config& config = *read;
    // A negative index means no device type carries starter::device_type_id.
    const int index = config.device_type_index(starter::device_type_id);
    ASSERT_GE(index, 0);
    snmp_oid agent;
    // The agent's system OID text is parsed into an snmp_oid, so the comparison is by value, not
    // by text.
    oid_from_text(starter::agent_system_oid, agent);
    EXPECT_EQ(config.device_type_at(index)->system_oid(), agent);
    // The single device must link to this very type object, not just to a type that looks the
    // same.
    EXPECT_EQ(config.device_at(0)->device_type(), config.device_type_at(index));
}

}  // namespace
}  // namespace ov::service

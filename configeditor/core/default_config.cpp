#include "configeditor/core/default_config.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "configeditor/core/editor_strings.h"
#include "configeditor/guicommon/qt_text.h"
#include "model/config_blob.h"

namespace ov::editor {

namespace {

struct ValueName {
    int32_t id;
    const char* name;
    int32_t icon;
};

void addFloat(qlm_snmp_config& config, int32_t id, std::string name, const char* unit,
              int32_t icon) {
    config.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_float>(id, std::move(name), icon, unit));
}

void addArray(qlm_snmp_config& config, int32_t id, std::string name, int32_t icon,
              std::initializer_list<ValueName> values) {
    auto type = std::make_unique<qlm_snmp_measure_type_array>(id, std::move(name), icon);
    for (const ValueName& v : values)
        type->append_value_name(std::make_unique<qlm_snmp_named_object>(v.id, v.name, v.icon));
    config.add_measure_type(std::move(type));
}

// Copies a device type's measure or trap list; `copyItem` makes the copy of one template.
template <class CopyTemplate>
void copyItemList(
    const OwnedList<qlm_snmp_named_item>& from, int32_t& nextId, CopyTemplate copyTemplate,
    qlm_snmp_named_item* (qlm_snmp_device_common::*append)(std::unique_ptr<qlm_snmp_named_item>),
    qlm_snmp_device_common& to) {
    // Parents are looked up by identity, so a list holding an item of another class keeps
    // every later parent right.
    std::unordered_map<const qlm_snmp_group_item*, qlm_snmp_group_item*> groups;
    for (const qlm_snmp_named_item* item : from) {
        qlm_snmp_group_item* parent = nullptr;
        const qlm_snmp_group_item* sourceParent = item->parent();
        if (!sourceParent && item->parent_id() != -1) {
            sourceParent = dynamic_cast<const qlm_snmp_group_item*>(
                from.at(index_of_id(from, item->parent_id())));
        }
        if (auto it = groups.find(sourceParent); sourceParent && it != groups.end())
            parent = it->second;

        std::unique_ptr<qlm_snmp_named_item> copy;
        if (const auto* group = dynamic_cast<const qlm_snmp_group_item*>(item)) {
            auto g = std::make_unique<qlm_snmp_group_item>(nextId++, group->name(),
                                                           group->icon_index(), parent);
            groups[group] = g.get();
            copy = std::move(g);
        } else {
            copy = copyTemplate(*item, nextId, parent);
        }
        if (copy)
            (to.*append)(std::move(copy));
    }
}

}  // namespace

void addStandardMeasureTypes(qlm_snmp_config& c) {
    using namespace text;
    addFloat(c, 10, kTemperature, kUnitCelsius, 0);
    addFloat(c, 11, kHumidity, kUnitPercent, 1);
    addFloat(c, 12, kLeaks, " ", 2);
    addFloat(c, 13, kVoltage, kUnitVolt, 3);
    addFloat(c, 14, kCurrent, kUnitAmpere, 4);
    addFloat(c, 15, kBatteryLevel, kUnitPercent, 5);
    addArray(c, 16, kContacts, 6, {{17, kOpen, 10}, {18, kClosed, 9}});
    addFloat(c, 19, kFrequency, kUnitHertz, 7);
    addFloat(c, 20, kNoise, kUnitDecibel, 8);
    addFloat(c, 21, kDiskUsage, kUnitPercent, 33);
    addFloat(c, 22, kDeviceActivity, kUnitPercent, 52);
    c.add_measure_type(std::make_unique<qlm_snmp_measure_type_CounterCalc>(23, "Counter Calc", 33,
                                                                           "Counter Calc"));
    c.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_CounterSpeed>(24, "Speed", 33, "Speed"));
    c.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_CounterVolume>(25, "Volume", 33, "Volume"));
    // The volume field names the speed type and the speed field the volume type; a counter
    // measure gets its derived measures in the order calc, speed, volume.
    c.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_Counter>(26, "Counter", 33, "Counter", 23, 24, 25));
    addArray(c, 27, std::string(kContacts) + kContactsSuffix, 6,
             {{28, kClosed, 9}, {29, kOpen, 10}});
    addArray(c, 30, "LPG", 56, {{31, kGasLeak, 58}, {32, kIllumination, 56}});
    addArray(c, 33, "CNG", 57, {{34, kGasLeak, 58}, {35, kIllumination, 57}});
    addFloat(c, 36, kIllumination, kIllumination, 59);
    addFloat(c, 37, kAirFlow, kAirFlow, 40);
    addArray(c, 38, kLeakControl, 2, {{39, kNoLeak, 2}, {40, kLeak, 60}});
    addArray(c, 41, kMotionControl, 61, {{42, kMotion, 62}, {43, kNoMotion, 61}});
    addArray(c, 44, kVoltageControl, 63, {{45, kNoVoltage, 64}, {46, kVoltage, 63}});
    addArray(c, 47, kSmoke, 66, {{48, kSmoke, 67}, {49, kNoSmoke, 66}});
}

std::unique_ptr<qlm_snmp_config> makeCleanConfig(const qlm_snmp_config& source) {
    auto config = std::make_unique<qlm_snmp_config>();
    addStandardMeasureTypes(*config);

    // Name order for the copies only: the open document keeps the order its user made.
    std::vector<const qlm_snmp_device_type*> sorted(source.device_types().begin(),
                                                    source.device_types().end());
    std::stable_sort(sorted.begin(), sorted.end(), name_less);

    int32_t nextId = kCleanConfigFirstCopyId;
    const qlm_snmp_config& target = *config;
    for (const qlm_snmp_device_type* type : sorted) {
        auto copy =
            std::make_unique<qlm_snmp_device_type>(nextId++, type->name(), type->icon_index());
        copy->set_system_oid(type->system_oid());
        copy->set_vendor(type->vendor());
        copy->set_detection_function_code(type->detection_function_code());
        // Each configuration owns its identification entries.
        for (int i = 0; i < type->oid_value_count(); ++i) {
            const qlm_snmp_oid_value* entry = type->oid_value_at(i);
            copy->append_oid_value(std::make_unique<qlm_snmp_oid_value>(*entry));
        }

        copyItemList(
            type->measures(), nextId,
            [&target](const qlm_snmp_named_item& item, int32_t& id,
                      qlm_snmp_group_item* parent) -> std::unique_ptr<qlm_snmp_named_item> {
                const auto* tmpl = dynamic_cast<const qlm_snmp_measure_common*>(&item);
                if (!tmpl)
                    return nullptr;
                qlm_snmp_measure_type* measureType =
                    tmpl->measure_type() ? target.find_measure_type(tmpl->measure_type()->id())
                                         : nullptr;
                if (!measureType)
                    measureType = target.measure_type_at(0);
                return std::make_unique<qlm_snmp_measure_common>(
                    id++, tmpl->name(), tmpl->icon_index(), parent, tmpl->oid(), tmpl->multiplier(),
                    measureType, tmpl->adder());
            },
            &qlm_snmp_device_common::append_measure_item, *copy);

        copyItemList(
            type->traps(), nextId,
            [](const qlm_snmp_named_item& item, int32_t& id,
               qlm_snmp_group_item* parent) -> std::unique_ptr<qlm_snmp_named_item> {
                const auto* tmpl = dynamic_cast<const qlm_snmp_trap_common*>(&item);
                if (!tmpl)
                    return nullptr;
                return std::make_unique<qlm_snmp_trap_common>(
                    id++, tmpl->name(), tmpl->icon_index(), parent, tmpl->oid());
            },
            &qlm_snmp_device_common::append_trap_item, *copy);

        config->add_device_type(std::move(copy));
    }
    return config;
}

QString writeCleanConfigFile(const qlm_snmp_config& source, const QString& path) {
    const std::unique_ptr<qlm_snmp_config> config = makeCleanConfig(source);
    const int rc = config->write_file(gui::toStdString(path));
    if (rc == config_ok)
        return {};
    return gui::toQString(text::kCannotWriteFile) + gui::latin(" \"") + path + gui::latin("\": ") +
           gui::toQString(config_error_text(rc));
}

}  // namespace ov::editor

/*
 * Builds a configuration holding the standard measure types plus copies of the source's device
 * types, and writes it to a file. makeCleanConfig copies the device types in name order, numbering
 * them from one counter that starts at kCleanConfigFirstCopyId and runs on through every measure
 * and trap copy. copyItemList recreates groups itself and hands every other item to a per-list
 * lambda. The measure lambda points each copy at the new configuration's measure type with the
 * same id. writeCleanConfigFile turns the writer's result code into an empty text or a message.
 */
#include "configeditor/core/default_config.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "configeditor/core/editor_strings.h"
#include "desktop/common/qt_text.h"
#include "model/config_blob.h"

namespace ov::editor {

namespace {

// Copies a device type's measure or trap list; `copyItem` makes the copy of one template.
template <class CopyTemplate>
void copyItemList(
    const OwnedList<qlm_snmp_named_item>& from, int32_t& nextId, CopyTemplate copyTemplate,
    qlm_snmp_named_item* (qlm_snmp_device_common::*append)(std::unique_ptr<qlm_snmp_named_item>),
    qlm_snmp_device_common& to) {
    // Parents are looked up by identity, so a list holding an item of another class keeps
    // every later parent right.
    std::unordered_map<const qlm_snmp_group_item*, qlm_snmp_group_item*> groups;
    // An item with no parent pointer but a parent id gets its parent from the source list by that
    // id; if that item is not a group, the cast gives null and the copy stays at the top level.
    for (const qlm_snmp_named_item* item : from) {
        qlm_snmp_group_item* parent = nullptr;
        const qlm_snmp_group_item* sourceParent = item->parent();
        if (!sourceParent && item->parent_id() != -1) {
            sourceParent = dynamic_cast<const qlm_snmp_group_item*>(
                from.at(index_of_id(from, item->parent_id())));
        }
        // The copied parent is found only when its group came earlier in the list; a child listed
        // before its group is copied at the top level.
        if (auto it = groups.find(sourceParent); sourceParent && it != groups.end())
            parent = it->second;

        std::unique_ptr<qlm_snmp_named_item> copy;
        if (const auto* group = dynamic_cast<const qlm_snmp_group_item*>(item)) {
            // nextId is passed by reference into every list and device type, so ids never repeat
            // in the new configuration: a first device type takes 100, its first copied item 101,
            // and so on.
            auto g = std::make_unique<qlm_snmp_group_item>(nextId++, group->name(),
                                                           group->icon_index(), parent);
            groups[group] = g.get();
            copy = std::move(g);
        } else {
            // The lambda returns null for an item that is not of its list's class, and such an
            // item is left out of the copy.
            copy = copyTemplate(*item, nextId, parent);
        }
        if (copy)
            (to.*append)(std::move(copy));
    }
}

}  // namespace

std::unique_ptr<qlm_snmp_config> makeCleanConfig(const qlm_snmp_config& source) {
    auto config = std::make_unique<qlm_snmp_config>();
    addStandardMeasureTypes(*config);

    // Name order for the copies only: the open document keeps the order its user made.
    std::vector<const qlm_snmp_device_type*> sorted(source.device_types().begin(),
                                                    source.device_types().end());
    // stable_sort keeps device types with equal names in their source order.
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
                // A measure whose type has no match by id in the new configuration, or that has no
                // type, takes the configuration's first measure type instead.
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
    // On success the result is an empty text; any other code gives the file name and the writer's
    // error text.
    if (rc == config_ok)
        return {};
    return gui::toQString(text::kCannotWriteFile) + gui::latin(" \"") + path + gui::latin("\": ") +
           gui::toQString(config_error_text(rc));
}

}  // namespace ov::editor

/*
 * Turns the configuration rows read from the SQL database into the in-memory qlm_snmp_config.
 * load_config reads the database settings and opens a connection. It reads every configuration
 * table inside one read-only repeatable-read transaction, hands the rows to build_config, and then
 * records the database settings in the configuration. build_config fills the configuration in a
 * fixed order so that each row finds what it refers to: settings, measure types, device types with
 * their measures, traps and values, alarms, control values, devices with their measures, checks,
 * traps and values, then access entries. Rows whose owner or referenced item cannot be found are
 * dropped.
 */
#include <map>
#include <optional>

#include "model/config.h"
#include "model/event_log_helper.h"
#include "model/measure_types.h"
#include "sqlstore/config_store.h"
#include "sqlstore/db_open.h"
#include "sqlstore/db_settings.h"

namespace ov::sqlstore {

namespace {

// Builds the concrete measure type for a row's kind. The counter kind alone carries its calc,
// volume and speed type ids. The float kind and the four counter kinds take the unit, while array
// and plain types take none.
std::unique_ptr<qlm_snmp_measure_type> new_measure_type(MeasureTypeRow& row) {
    switch (row.kind) {
        case kind_measure_type_float:
            return std::make_unique<qlm_snmp_measure_type_float>(row.id, row.name, row.icon_index,
                                                                 row.unit);
        case kind_measure_type_array:
            return std::make_unique<qlm_snmp_measure_type_array>(row.id, row.name, row.icon_index);
        case kind_measure_type_Counter:
            return std::make_unique<qlm_snmp_measure_type_Counter>(
                row.id, row.name, row.icon_index, row.unit, row.calc_type_id, row.volume_type_id,
                row.speed_type_id);
        case kind_measure_type_CounterCalc:
            return std::make_unique<qlm_snmp_measure_type_CounterCalc>(row.id, row.name,
                                                                       row.icon_index, row.unit);
        case kind_measure_type_CounterVolume:
            return std::make_unique<qlm_snmp_measure_type_CounterVolume>(row.id, row.name,
                                                                         row.icon_index, row.unit);
        case kind_measure_type_CounterSpeed:
            return std::make_unique<qlm_snmp_measure_type_CounterSpeed>(row.id, row.name,
                                                                        row.icon_index, row.unit);
        case kind_measure_type:
            // The plain type keeps what was saved: measures and control values refer to it.
            return std::make_unique<qlm_snmp_measure_type>(row.id, row.name, row.icon_index);
        default:
            // A class this system does not know holds nothing that can be used.
            return std::make_unique<qlm_snmp_measure_type>(-1, std::string(), -1);
    }
}

// The measure type a row names: nullptr for -1 (saved without one); found says whether a
// row naming another id may be used.
qlm_snmp_measure_type* measure_type_of(const qlm_snmp_config& config, int32_t id, bool& found) {
    if (id == -1) {
        found = true;
        return nullptr;
    }
    // Any other id must name a type that was already loaded. For example, a row naming type 7 when
    // no type 7 was read gives found false, and new_measure then drops that row.
    qlm_snmp_measure_type* type = config.find_measure_type(id);
    found = type != nullptr;
    return type;
}

// A threshold block of the type's size: the stored bytes, cut or filled with zeros.
std::vector<uint8_t> threshold_block(std::vector<uint8_t> stored, size_t size) {
    // Resizing keeps the leading stored bytes and pads with zeros, so the block always has exactly
    // the size the type asks for.
    stored.resize(size, 0);
    return stored;
}

// Callers here treat a null result as meaning no item with that id: the row is skipped, or the
// null is passed on as the link.
template <class List>
auto* first_with_id(const List& list, int32_t id) {
    return list.at(index_of_id(list, id));
}

// The item of a trap list with that id that is a trap (template or device trap).
template <class Trap, class Owners>
Trap* find_trap(const Owners& owners, int32_t id) {
    // Walks every owner's trap list in order and returns the first item with that id that casts to
    // Trap. A group item with the same id is passed over, and null comes back when no owner has
    // such a trap.
    for (auto* owner : owners) {
        for (auto* item : owner->traps()) {
            if (item->id() != id)
                continue;
            if (auto* trap = dynamic_cast<Trap*>(item))
                return trap;
        }
    }
    return nullptr;
}

// The item a row of a measure or trap list stands for: a group for a group row, else what
// make builds (nullptr: the row is dropped); it keeps the stored parent id until the
// owner's parents are resolved.
template <class Row, class Make>
std::unique_ptr<qlm_snmp_named_item> list_item(const Row& row, Make&& make) {
    std::unique_ptr<qlm_snmp_named_item> item;
    if (row.kind == kind_group_item)
        item = std::make_unique<qlm_snmp_group_item>(row.id, row.name, row.icon_index);
    else
        item = make();
    // A null item means make refused the row. No parent id is set, and the caller decides whether
    // to drop it.
    if (item)
        item->set_parent_id(row.parent_id);
    return item;
}

// A measure (template or device measure) of a row; nullptr when it names a measure type
// that is not there.
template <class Measure, class Row>
std::unique_ptr<Measure> new_measure(const qlm_snmp_config& config, const Row& row) {
    // The -1 case reports found, so a row saved without a type still yields a measure whose type
    // is null.
    bool found = false;
    qlm_snmp_measure_type* type = measure_type_of(config, row.type_id, found);
    if (!found)
        return nullptr;
    return std::make_unique<Measure>(row.id, row.name, row.icon_index, nullptr, row.oid,
                                     row.multiplier, type, row.adder);
}

template <class Trap>
std::unique_ptr<Trap> new_trap(const TrapRowCommon& row) {
    // The generic and specific flags and numbers are copied as stored, without checks.
    auto trap = std::make_unique<Trap>(row.id, row.name, row.icon_index, nullptr, row.oid);
    trap->set_is_generic(row.is_generic);
    trap->set_generic(row.generic);
    trap->set_is_specific(row.is_specific);
    trap->set_specific(row.specific);
    return trap;
}

template <class Value>
std::unique_ptr<Value> new_trap_value(const TrapValueRow& row) {
    auto value = std::make_unique<Value>(row.id, row.name, row.icon_index, row.oid);
    // Trap values keep the stored parent id as it is, because they are appended after the owners'
    // parents were resolved. On save, parent_of writes that id back when no parent object is set.
    value->set_parent_id(row.parent_id);
    value->set_check_filter_procedure_no(row.check_filter_procedure_no);
    value->set_value_source_code(row.value_source_code);
    return value;
}

}  // namespace

// Control values, identification values, trap value filters and check states are moved out of
// rows, so rows holds moved-from values after the call.
void build_config(ConfigRows& rows, qlm_snmp_config& config) {
    const SettingsRow& s = rows.settings;
    config.set_email_address(s.email_address);
    config.set_email_server(s.email_server);
    config.set_email_server_port(s.email_server_port);
    config.set_email_server_authorization(s.email_server_authorization);
    config.set_email_server_user_name(s.email_server_user_name);
    config.set_email_server_password(s.email_server_password);
    config.set_icq_number(s.icq_number);
    config.set_icq_password(s.icq_password);
    config.set_icq_proxy_usage(s.icq_proxy_usage);
    config.set_icq_proxy_type(s.icq_proxy_type);
    config.set_icq_proxy_address(s.icq_proxy_address);
    config.set_icq_proxy_port(s.icq_proxy_port);
    config.set_icq_proxy_authorization(s.icq_proxy_authorization);
    config.set_icq_proxy_user_name(s.icq_proxy_user_name);
    config.set_icq_proxy_password(s.icq_proxy_password);
    config.set_modem_com_port(s.modem_com_port);
    config.set_modem_pin_usage(s.modem_pin_usage);
    config.set_modem_pin_code(s.modem_pin_code);
    config.set_next_id(s.next_id);
    config.set_storage_period_code(s.storage_period_code);
    // Optional settings are applied only when the row holds them. Otherwise the configuration
    // keeps whatever it held before the call.
    if (s.email_ssl)
        config.set_email_ssl(*s.email_ssl);
    if (s.modem_speed)
        config.set_modem_speed(*s.modem_speed);
    if (s.delete_obsolete_files)
        config.set_delete_obsolete_files(*s.delete_obsolete_files);
    if (s.obsolete_files_folder)
        config.set_obsolete_files_folder(*s.obsolete_files_folder);

    // Measure types come first because array names, measures and control values below all look
    // types up by id.
    for (auto& row : rows.measure_types)
        config.add_measure_type(new_measure_type(row));
    // Each array name goes to its array type. A row whose type is missing or is not an array is
    // dropped.
    for (const auto& row : rows.array_items) {
        auto* array =
            dynamic_cast<qlm_snmp_measure_type_array*>(config.find_measure_type(row.type_id));
        if (array) {
            array->append_value_name(
                std::make_unique<qlm_snmp_named_object>(row.id, row.name, row.icon_index));
        }
    }

    for (auto& row : rows.device_types) {
        auto type = std::make_unique<qlm_snmp_device_type>(row.id, row.name, row.icon_index);
        type->set_vendor(row.vendor);
        type->set_system_oid(row.system_oid);
        type->set_detection_function_code(row.detection_function_code);
        for (auto& value : row.identification_values)
            type->append_oid_value(std::move(value));
        config.add_device_type(std::move(type));
    }
    // Template measures whose device type is missing, or whose measure type is missing, are
    // dropped.
    for (const auto& row : rows.type_measures) {
        qlm_snmp_device_type* type = first_with_id(config.device_types(), row.device_type_id);
        if (!type)
            continue;
        if (auto item =
                list_item(row, [&] { return new_measure<qlm_snmp_measure_common>(config, row); }))
            type->append_measure_item(std::move(item));
    }
    for (const auto& row : rows.type_traps) {
        qlm_snmp_device_type* type = first_with_id(config.device_types(), row.owner_id);
        if (!type)
            continue;
        // new_trap always builds an item, so every trap row whose device type exists is appended.
        type->append_trap_item(list_item(row, [&] { return new_trap<qlm_snmp_trap_common>(row); }));
    }
    // Runs only after all measure and trap rows of the device types are appended, so stored parent
    // ids are resolved against complete lists.
    for (auto* type : config.device_types())
        type->resolve_parents();
    // Trap values for an unknown trap id, or for an id that belongs only to a group, are dropped.
    for (const auto& row : rows.type_trap_values) {
        if (auto* trap = find_trap<qlm_snmp_trap_common>(config.device_types(), row.trap_id))
            trap->append_value(new_trap_value<qlm_snmp_trap_value_common>(row));
    }

    // Alarms are built before control values and device traps, which link to them by id.
    for (const auto& row : rows.alarms) {
        auto alarm = std::make_unique<qlm_snmp_alarm>(row.id, row.name, row.icon_index);
        alarm->set_life_time(row.life_time);
        alarm->set_need_email(row.need_email);
        alarm->set_mail_subject(row.mail_subject);
        alarm->set_mail_text(row.mail_text);
        alarm->set_need_sms(row.need_sms);
        alarm->set_sms_text(row.sms_text);
        alarm->set_need_icq(row.need_icq);
        alarm->set_icq_text(row.icq_text);
        alarm->set_need_sound(row.need_sound);
        alarm->set_sound_file(row.sound_file);
        alarm->set_need_command(row.need_command);
        alarm->set_command_line(row.command_line);
        alarm->set_mail_recipients(row.mail_recipients);
        alarm->set_sms_recipients(row.sms_recipients);
        alarm->set_icq_recipients(row.icq_recipients);
        alarm->set_need_voice_call(row.need_voice_call);
        alarm->set_voice_call_recipients(row.voice_call_recipients);
        config.add_alarm(std::move(alarm));
    }

    for (auto& row : rows.control_values) {
        // A control value needs a type for the size of its blocks; like the configuration
        // file, one saved without (or with a type that is gone) takes the first type.
        qlm_snmp_measure_type* type = config.find_measure_type(row.type_id);
        if (!type)
            type = config.measure_type_at(0);
        // With no measure types at all there is nothing to size the blocks by, so the row is
        // dropped.
        if (!type)
            continue;
        auto value =
            std::make_unique<qlm_snmp_control_value>(row.id, row.name, row.icon_index, type);
        // With a threshold size of 8, a stored alarm value of 4 bytes becomes those 4 bytes
        // followed by four zeros, and a 10-byte value keeps only its first 8 bytes.
        value->alarm_value() = threshold_block(std::move(row.alarm_value), type->threshold_size());
        value->release_value() =
            threshold_block(std::move(row.release_value), type->threshold_size());
        value->set_comparer(row.comparer);
        value->set_release_comparer(row.release_comparer);
        value->set_alarm(first_with_id(config.alarms(), row.alarm_id));
        value->set_release_alarm(first_with_id(config.alarms(), row.release_alarm_id));
        config.add_control_value(std::move(value));
    }

    for (const auto& row : rows.devices) {
        auto device = std::make_unique<qlm_snmp_device>(
            row.id, row.name, row.icon_index, row.read_period, row.address, row.community);
        // Devices come after device types because each device links its type by id.
        device->link_device_type(first_with_id(config.device_types(), row.type_id));
        config.add_device(std::move(device));
    }
    for (const auto& row : rows.measures) {
        // Device measure rows whose device is missing are dropped, as are rows that name a measure
        // type that is not there.
        qlm_snmp_device* device = first_with_id(config.devices(), row.device_id);
        if (!device)
            continue;
        auto item = list_item(row, [&] {
            auto measure = new_measure<qlm_snmp_measure>(config, row);
            if (measure) {
                measure->set_active(row.active);
                measure->set_readable(row.readable);
                measure->set_visible(row.visible);
                // Only the id is kept here. It is resolved against the device once all of the
                // device's measures exist.
                measure->set_source_measure_id(row.source_id);
            }
            return measure;
        });
        if (!item)
            continue;
        // Appended as stored: a counter's calc, volume and speed measures have rows of their
        // own, so the device's add operation (which would derive them anew) is not used.
        device->append_measure_item(std::move(item));
    }
    // Parents and measure sources are resolved only after every measure of the device is appended,
    // so both can refer to rows stored later. A negative source id means the measure has no
    // source.
    for (auto* device : config.devices()) {
        device->resolve_parents();
        for (auto* item : device->measures()) {
            auto* measure = dynamic_cast<qlm_snmp_measure*>(item);
            if (measure && measure->source_measure_id() >= 0)
                measure->resolve_source(*device);
        }
    }
    // Every measure is in place: checks and access entries resolve their measures through
    // one index rather than a scan of all devices each.
    const measure_index measures(config);
    // A check needs both its measure and its control value. If either is missing, the row is
    // dropped.
    for (auto& row : rows.checks) {
        qlm_snmp_measure* measure = measures.find_measure(row.measure_id);
        qlm_snmp_control_value* value =
            first_with_id(config.control_values(), row.control_value_id);
        if (!measure || !value)
            continue;
        auto check = std::make_unique<qlm_snmp_measure_control_value>(
            row.id, row.name, row.icon_index, measure, value);
        check->set_enabled(row.enabled);
        check->set_release_enabled(row.release_enabled);
        // The running state of the check survives a save when it still fits its type; one
        // that does not starts anew.
        if (row.check_state && row.check_state->size() == check->check_state().size())
            check->check_state() = std::move(*row.check_state);
        measure->append_check(std::move(check));
    }

    // Device traps come after alarms, which they link by id. Rows whose device is missing are
    // dropped.
    for (const auto& row : rows.traps) {
        qlm_snmp_device* device = first_with_id(config.devices(), row.owner_id);
        if (!device)
            continue;
        device->append_trap_item(list_item(row, [&] {
            auto trap = new_trap<qlm_snmp_trap>(row);
            trap->set_active(row.active);
            trap->set_alarm(first_with_id(config.alarms(), row.alarm_id));
            return trap;
        }));
    }
    // Resolved again now that the device traps are in the devices' lists as well.
    for (auto* device : config.devices())
        device->resolve_parents();
    // Each value's filters are moved out of the row into the value.
    for (auto& row : rows.trap_values) {
        auto* trap = find_trap<qlm_snmp_trap>(config.devices(), row.trap_id);
        if (!trap)
            continue;
        auto value = new_trap_value<qlm_snmp_trap_value>(row);
        for (auto& filter : row.filters)
            value->append_filter(std::move(filter));
        trap->append_value(std::move(value));
    }

    // Maps the row order each stored entry carried to the entry added for it. Access measure rows
    // can then find their own entry even when two entries share a SID.
    std::map<int32_t, qlm_snmp_access_entry*> entries_by_row;
    for (const auto& row : rows.access_entries) {
        auto entry = std::make_unique<qlm_snmp_access_entry>();
        // An entry whose SID set_sid does not accept is skipped. Its access measure rows then find
        // no entry by row order.
        if (!entry->set_sid(row.sid))
            continue;
        entry->set_admin(row.admin);
        qlm_snmp_access_entry* added = config.add_access_entry(std::move(entry));
        if (row.row_order)
            entries_by_row.emplace(*row.row_order, added);
    }
    for (const auto& row : rows.access_measures) {
        qlm_snmp_measure* measure = measures.find_measure(row.measure_id);
        if (!measure)
            continue;
        qlm_snmp_access_entry* entry = nullptr;
        // Rows with an entry row order use the map. Rows without one fall back to the first entry
        // with an equal SID, so with duplicate SIDs all such measures go to the earliest entry.
        if (row.entry_row_order) {
            const auto found = entries_by_row.find(*row.entry_row_order);
            if (found != entries_by_row.end())
                entry = found->second;
        } else {
            for (auto* candidate : config.access_entries()) {
                if (candidate->sid() == row.sid) {
                    entry = candidate;
                    break;
                }
            }
        }
        if (entry)
            entry->add_measure(measure);
    }
}

int32_t load_config(qlm_snmp_config& config) {
    const DbReporter reporter;
    std::optional<DbSettings> settings;
    // A negative result from the settings step is returned as the load's error code.
    if (const int32_t read =
            reporter.run(connect_step_name, ReportKind::step, ReportSeverity::error,
                         [&] { settings = read_db_settings(); });
        read < 0) {
        return read;
    }
    // Settings that could not be read, without a negative step result, give a plain failure.
    if (!settings)
        return ovsql_e_fail;

    std::optional<Connection> connection;
    if (const int32_t result = open_for_reading(*settings, connection); result < 0)
        return result;
    std::optional<ConfigRows> rows;
    try {
        std::optional<Transaction> snapshot;
        // One read-only repeatable-read transaction reads every table from a single snapshot. Rows
        // that refer to each other therefore stay consistent even while another client saves.
        run_step(reporter, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
            snapshot.emplace(*connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        });
        rows = read_config_rows(*connection, reporter);
        run_step(reporter, "COMMIT", [&] { snapshot->commit(); });
    } catch (const StepFailed& failed) {
        // A server that went away or stopped answering is told from one that refused.
        return connection->usable() ? failed.result : ovsql_e_no_connection;
    }
    // Nothing stored yet (a new database): the configuration stays empty but names this
    // database, so a client that takes it as its start saves its first configuration here.
    if (rows)
        build_config(*rows, config);
    // The database settings are set whether or not any rows were found.
    config.set_sql_server_host(settings->host);
    config.set_sql_database_name(settings->database);
    config.set_sql_windows_authentication(settings->windows_account);
    config.set_sql_user_name(settings->user);
    config.set_sql_password(settings->password);
    // ovsql_db_s_endofrowset tells the caller that the database held no configuration yet.
    return rows ? ovsql_s_ok : ovsql_db_s_endofrowset;
}

}  // namespace ov::sqlstore

/*
 * Writes a qlm_snmp_config into the SQL configuration tables in the form config_table_load.cpp
 * reads back. save_config opens the database named by the configuration's own SQL settings and
 * runs ConfigTableWriter::write inside one transaction. Only after the commit does it write those
 * settings out. write updates the settings row in Config, empties every item table and inserts all
 * rows anew, numbering each row with next_row. Passwords, the modem PIN and device communities are
 * enciphered with a pass phrase fetched at the start of write, and each table's inserts reuse one
 * prepared statement.
 */
#include <optional>

#include "model/blob_cipher.h"
#include "model/config.h"
#include "model/measure_types.h"
#include "sqlstore/column_text.h"
#include "sqlstore/config_secret.h"
#include "sqlstore/config_store.h"
#include "sqlstore/config_tables.h"
#include "sqlstore/db_open.h"
#include "sqlstore/db_settings.h"

namespace ov::sqlstore {

namespace {

// Builds the step name reported when an insert into the given table fails.
std::string adding(const char* table) {
    return std::string("Добавление записи в таблицу ") + table;
}

// Cuts text to the width of a name column.
std::string name_text(const std::string& text) {
    return column_text(text, width_name);
}

std::string oid_text(const snmp_oid& oid) {
    return column_text(oid_to_text(oid), width_name);
}

// A block that is empty is stored as NULL.
void add_block(Params& params, const std::vector<uint8_t>& bytes, bool empty_is_null) {
    // Identification values and trap value filters pass true, so an empty list is stored as NULL.
    // Threshold blocks and check states pass false and are stored as empty bytes.
    if (bytes.empty() && empty_is_null)
        params.add_null();
    else
        params.add_bytes(bytes);
}

template <class Item>
int32_t id_or_none(const Item* item) {
    // -1 stands for no item, matching the loader, where measure_type_of reads -1 as saved without
    // a type.
    return item ? item->id() : -1;
}

// The group an item sits in, as the configuration file stores it.
int32_t parent_of(const qlm_snmp_named_item& item) {
    // A resolved parent gives its id. Otherwise the stored parent id is written back, as trap
    // values keep it from the loader.
    return item.parent() ? item.parent()->id() : item.parent_id();
}

}  // namespace

// Holds references only, so the connection and reporter must outlive the writer. secret uses the
// pass phrase that write fetches, so write must be the entry point.
ConfigTableWriter::ConfigTableWriter(Connection& connection, const DbReporter& reporter)
    : m_connection(connection), m_reporter(reporter) {}

void ConfigTableWriter::write(const qlm_snmp_config& config) {
    // Each write starts its row numbering afresh.
    m_row = 0;
    m_pass_phrase = blob_pass_phrase();
    // Columns are widened before write_settings stores the first enciphered value.
    widen_secret_columns();
    write_settings(config);
    // The settings row is updated in place, while the item tables are emptied and rewritten in
    // full. Rows of items removed from the configuration therefore do not survive a save.
    for (const char* table : tables::item_tables)
        empty_table(table);
    write_measure_types(config);
    write_device_types(config);
    write_alarms(config);
    write_control_values(config);
    write_devices(config);
    write_access_entries(config);
}

template <class Columns>
void ConfigTableWriter::insert(const char* table, const Columns& columns, const Params& params) {
    run_step(m_reporter, adding(table), [&] {
        // Statements are prepared once per table and named in order of first use: ovsql_insert_0,
        // ovsql_insert_1 and so on. Later rows of the same table only execute the prepared name
        // with new params, so the columns passed on those calls are not looked at again.
        auto prepared = m_prepared.find(table);
        if (prepared == m_prepared.end()) {
            const std::string name = "ovsql_insert_" + std::to_string(m_prepared.size());
            m_connection.prepare(name, tables::insert_statement(table, columns));
            prepared = m_prepared.emplace(table, name).first;
        }
        m_connection.exec_prepared(prepared->second, params);
    });
}

void ConfigTableWriter::empty_table(const char* table) {
    run_step(m_reporter, std::string("Удаление записей в таблице ") + table,
             [&] { m_connection.exec("DELETE FROM " + quote_name(table)); });
}

void ConfigTableWriter::widen_secret_columns() {
    // Tables made before secrets were enciphered hold them in columns too narrow for the
    // enciphered form.
    run_step(m_reporter, "Widening the secret columns", [&] {
        Params names;
        std::string list;
        // Each secret adds two parameters and one pair to the list. With two secrets, list becomes
        // ($1, $2), ($3, $4).
        for (const SecretColumn& secret : secret_columns) {
            names.add(std::string_view(secret.table)).add(std::string_view(secret.column));
            list += (list.empty() ? "($" : ", ($") + std::to_string(names.count() - 1) + ", $" +
                    std::to_string(names.count()) + ")";
        }
        // Only columns with a character limit are returned. Text columns have none, so columns
        // already widened are left alone on later saves.
        const Result narrow = m_connection.exec(
            "SELECT table_name, column_name FROM information_schema.columns WHERE "
            "table_schema = current_schema() AND character_maximum_length IS NOT NULL AND "
            "(table_name, column_name) IN (" +
                list + ")",
            names);
        for (int r = 0; r < narrow.rows(); ++r) {
            m_connection.exec("ALTER TABLE " + quote_name(narrow.text(r, 0)) + " ALTER COLUMN " +
                              quote_name(narrow.text(r, 1)) + " TYPE text");
        }
    });
}

std::string ConfigTableWriter::secret(const std::string& clear, const char* table,
                                      const char* column) {
    std::string stored;
    run_step(m_reporter, std::string("Enciphering the secrets of table ") + table, [&] {
        // The table and column names go with the clear text to encipher_secret. m_pass_phrase must
        // already have been set by write.
        stored = encipher_secret(clear, column, std::string("table ") + table, m_pass_phrase);
    });
    return stored;
}

void ConfigTableWriter::write_settings(const qlm_snmp_config& c) {
    // The clear texts are cut to the widths the columns had, so the secrets read back are
    // those the file store would give back.
    const std::string mail_password =
        secret(name_text(c.email_server_password()), "Config", "Mail_Server_Password");
    const std::string icq_password = secret(name_text(c.icq_password()), "Config", "Icq_Password");
    const std::string proxy_password =
        secret(name_text(c.icq_proxy_password()), "Config", "Icq_Proxy_Password");
    const std::string pin =
        secret(column_text(c.modem_pin_code(), width_modem_pin), "Config", "Modem_Pin");
    // The parameters follow the order of tables::config_columns, because the insert and the UPDATE
    // below both rely on that order.
    Params params;
    params.add(name_text(c.email_address()))
        .add(name_text(c.email_server()))
        .add(c.email_server_port())
        .add_bool(c.email_server_authorization() != 0)
        .add(name_text(c.email_server_user_name()))
        .add(mail_password)
        .add(column_text(c.icq_number(), width_icq_number))
        .add(icq_password)
        .add_bool(c.icq_proxy_usage() != 0)
        .add(c.icq_proxy_type())
        .add(name_text(c.icq_proxy_address()))
        .add(c.icq_proxy_port())
        .add_bool(c.icq_proxy_authorization() != 0)
        .add(name_text(c.icq_proxy_user_name()))
        .add(proxy_password)
        .add(c.modem_com_port())
        .add_bool(c.modem_pin_usage() != 0)
        .add(pin)
        .add(c.next_id())
        .add(c.storage_period_code())
        .add_bool(c.email_ssl())
        .add(c.modem_speed())
        .add(c.delete_obsolete_files())
        .add(name_text(c.obsolete_files_folder()));

    // The first row is the settings row; any others are left alone.
    std::optional<int32_t> first_row;
    // FOR UPDATE locks the first settings row for this transaction, so no other save changes it
    // before the UPDATE below.
    run_step(m_reporter, "Перемещение в начало таблицы Config", [&] {
        const Result result = m_connection.exec("SELECT " + quote_name("ConfigRowID") + " FROM " +
                                                quote_name("Config") + " ORDER BY " +
                                                quote_name("ConfigRowID") + " LIMIT 1 FOR UPDATE");
        if (result.rows() > 0)
            first_row = result.int32(0, 0);
    });
    // A table with no rows gets the settings as a new row instead.
    if (!first_row) {
        run_step(m_reporter, "Добавление записи в таблицу Config", [&] {
            m_connection.exec(tables::insert_statement("Config", tables::config_columns), params);
        });
        return;
    }
    // Numbers the columns in order. With three columns A, B and C this gives SET "A" = $1, "B" =
    // $2, "C" = $3 WHERE "ConfigRowID" = $4.
    std::string sql = "UPDATE " + quote_name("Config") + " SET ";
    for (size_t i = 0; i < tables::config_columns.size(); ++i) {
        sql += (i > 0 ? ", " : "") + quote_name(tables::config_columns[i]) + " = $" +
               std::to_string(i + 1);
    }
    sql += " WHERE " + quote_name("ConfigRowID") + " = $" +
           std::to_string(tables::config_columns.size() + 1);
    // The row id is added last, as the extra parameter that the WHERE clause numbers.
    params.add(*first_row);
    run_step(m_reporter, "Изменение записи в таблице Config",
             [&] { m_connection.exec(sql, params); });
}

void ConfigTableWriter::write_measure_types(const qlm_snmp_config& config) {
    for (const auto* type : config.measure_types()) {
        // The unit is filled only for types that cast to qlm_snmp_measure_type_float, and the
        // counter ids only for counter types. Other types store an empty unit and -1 ids.
        const auto* with_unit = dynamic_cast<const qlm_snmp_measure_type_float*>(type);
        const auto* counter = dynamic_cast<const qlm_snmp_measure_type_Counter*>(type);
        Params params;
        params.add(type->id())
            .add(name_text(type->name()))
            .add(type->icon_index())
            .add(with_unit ? name_text(with_unit->unit()) : std::string())
            .add(counter ? counter->calc_measure_type_id() : -1)
            .add(counter ? counter->volume_measure_type_id() : -1)
            .add(counter ? counter->speed_measure_type_id() : -1)
            .add(type->kind())
            .add(next_row());
        insert("MeasureTypes", tables::measure_type_columns, params);

        // An array type's value names follow its own row, each carrying the type id that the
        // loader uses to find the array again.
        if (const auto* array = dynamic_cast<const qlm_snmp_measure_type_array*>(type)) {
            for (int i = 0; i < array->value_name_count(); ++i) {
                const qlm_snmp_named_object* name = array->value_name_at(i);
                Params item;
                item.add(name->id())
                    .add(name_text(name->name()))
                    .add(name->icon_index())
                    .add(type->id())
                    .add(next_row());
                insert("MeasureArrayItems", tables::measure_array_item_columns, item);
            }
        }
    }
}

void ConfigTableWriter::write_device_types(const qlm_snmp_config& config) {
    // All device type rows are inserted before any of their measures or traps.
    for (const auto* type : config.device_types()) {
        Params params;
        params.add(type->id())
            .add(name_text(type->name()))
            .add(type->icon_index())
            .add(name_text(type->vendor()))
            .add(oid_text(type->system_oid()))
            .add(type->detection_function_code());
        // Identification values are encoded only when there are some. An empty list is stored as
        // NULL.
        add_block(params,
                  type->oid_value_count() > 0 ? encode_identification_values(*type)
                                              : std::vector<uint8_t>(),
                  true);
        params.add(next_row());
        insert("DeviceTypes", tables::device_type_columns, params);
    }
    for (const auto* type : config.device_types()) {
        for (const auto* item : type->measures()) {
            // Group items do not cast to measures. They store multiplier 0, type -1, an empty OID
            // and adder 0, and their kind tells the loader to rebuild a group.
            const auto* measure = dynamic_cast<const qlm_snmp_measure_common*>(item);
            Params params;
            params.add(item->id())
                .add(name_text(item->name()))
                .add(item->icon_index())
                .add(parent_of(*item))
                .add(measure ? measure->multiplier() : 0.0)
                .add(measure ? id_or_none(measure->measure_type()) : -1)
                .add(type->id())
                .add(item->kind())
                .add(measure ? oid_text(measure->oid()) : std::string())
                .add(measure ? measure->adder() : 0.0)
                .add(next_row());
            insert("DeviceTypeMeasures", tables::device_type_measure_columns, params);
        }
        for (const auto* item : type->traps()) {
            const auto* trap = dynamic_cast<const qlm_snmp_trap_common*>(item);
            Params params;
            params.add(item->id())
                .add(name_text(item->name()))
                .add(item->icon_index())
                .add(parent_of(*item))
                .add(type->id())
                .add(trap ? trap->is_generic() : 0)
                .add(trap ? trap->generic() : 0)
                .add(trap ? trap->is_specific() : 0)
                .add(trap ? trap->specific() : 0)
                .add(item->kind())
                .add(trap ? oid_text(trap->oid()) : std::string())
                .add(next_row());
            insert("DeviceTypeTraps", tables::device_type_trap_columns, params);
            // Group items have no values, so nothing more is written for them.
            if (!trap)
                continue;
            for (int i = 0; i < trap->value_count(); ++i) {
                const qlm_snmp_trap_value_common* value = trap->value_at(i);
                Params row;
                row.add(value->id())
                    .add(name_text(value->name()))
                    .add(value->icon_index())
                    .add(parent_of(*value))
                    .add(trap->id())
                    .add(value->check_filter_procedure_no())
                    .add(value->value_source_code())
                    .add(oid_text(value->oid()))
                    .add(next_row());
                insert("DeviceTypeTrapValues", tables::device_type_trap_value_columns, row);
            }
        }
    }
}

void ConfigTableWriter::write_alarms(const qlm_snmp_config& config) {
    for (const auto* alarm : config.alarms()) {
        Params params;
        // Free texts and recipient lists use width_unlimited, so only name-like fields are cut.
        // Each recipient list is joined into one text by join_lines.
        params.add(alarm->id())
            .add(name_text(alarm->name()))
            .add(alarm->icon_index())
            .add(alarm->life_time())
            .add_bool(alarm->need_email() != 0)
            .add(name_text(alarm->mail_subject()))
            .add(column_text(alarm->mail_text(), width_unlimited))
            .add_bool(alarm->need_sms() != 0)
            .add(column_text(alarm->sms_text(), width_unlimited))
            .add_bool(alarm->need_icq() != 0)
            .add(column_text(alarm->icq_text(), width_unlimited))
            .add_bool(alarm->need_sound() != 0)
            .add(name_text(alarm->sound_file()))
            .add_bool(alarm->need_command() != 0)
            .add(name_text(alarm->command_line()))
            .add(column_text(join_lines(alarm->mail_recipients()), width_unlimited))
            .add(column_text(join_lines(alarm->sms_recipients()), width_unlimited))
            .add(column_text(join_lines(alarm->icq_recipients()), width_unlimited))
            .add_bool(false)
            .add_bool(alarm->need_voice_call() != 0)
            .add(column_text(join_lines(alarm->voice_call_recipients()), width_unlimited))
            .add(next_row());
        insert("Alarms", tables::alarm_columns, params);
    }
}

void ConfigTableWriter::write_control_values(const qlm_snmp_config& config) {
    for (const auto* value : config.control_values()) {
        Params params;
        // Threshold blocks are stored even when empty, as empty bytes rather than NULL.
        params.add(value->id());
        add_block(params, value->alarm_value(), false);
        add_block(params, value->release_value(), false);
        params.add(value->comparer())
            .add(value->release_comparer())
            .add(id_or_none(value->release_alarm()))
            .add(id_or_none(value->alarm()))
            .add(id_or_none(value->measure_type()))
            .add_bool(false)
            .add(name_text(value->name()))
            .add(value->icon_index())
            .add(next_row());
        insert("ControlValues", tables::control_value_columns, params);
    }
}

void ConfigTableWriter::write_devices(const qlm_snmp_config& config) {
    for (const auto* device : config.devices()) {
        Params params;
        // The read community is cut to the name width and then enciphered like the settings
        // secrets.
        params.add(device->id())
            .add(name_text(device->name()))
            .add(device->icon_index())
            .add(device->read_period())
            .add(name_text(device->network_address()))
            .add(secret(name_text(device->read_community()), "Devices", "DeviceCommunity"))
            .add(id_or_none(device->device_type()))
            .add_bool(false)
            .add(next_row());
        insert("Devices", tables::device_columns, params);

        for (const auto* item : device->measures()) {
            // A group item fails both casts and stores zeros and -1. A template-style measure that
            // is not a device measure fills only the common columns.
            const auto* common = dynamic_cast<const qlm_snmp_measure_common*>(item);
            const auto* measure = dynamic_cast<const qlm_snmp_measure*>(item);
            Params row;
            row.add(item->id())
                .add(name_text(item->name()))
                .add(item->icon_index())
                .add(parent_of(*item))
                .add(common ? common->multiplier() : 0.0)
                .add(measure ? measure->active() : 0)
                .add(measure ? measure->readable() : 0)
                .add(measure ? measure->visible() : 0)
                .add(measure ? measure->source_measure_id() : -1)
                .add(device->id())
                .add(common ? id_or_none(common->measure_type()) : -1)
                .add_bool(false)
                .add(item->kind())
                .add(common ? oid_text(common->oid()) : std::string())
                .add(common ? common->adder() : 0.0)
                .add(next_row());
            insert("Measures", tables::measure_columns, row);
            if (!measure)
                continue;
            // A measure's checks follow its own row, each carrying the measure id and its control
            // value's id.
            for (const auto* check : measure->checks()) {
                Params c;
                c.add(check->id())
                    .add(measure->id())
                    .add(id_or_none(check->control_value()))
                    .add_bool(check->enabled() != 0)
                    .add_bool(check->release_enabled() != 0)
                    .add_bool(false)
                    .add(name_text(check->name()))
                    .add(check->icon_index());
                add_block(c, check->check_state(), false);
                c.add(next_row());
                insert("MeasureControlValues", tables::check_columns, c);
            }
        }

        for (const auto* item : device->traps()) {
            const auto* common = dynamic_cast<const qlm_snmp_trap_common*>(item);
            const auto* trap = dynamic_cast<const qlm_snmp_trap*>(item);
            // Groups are told apart by kind. A group stores active 1 and alarm 0, while any other
            // non-device trap stores active 0 and alarm -1.
            const bool group = item->kind() == kind_group_item;
            Params row;
            row.add(item->id())
                .add(name_text(item->name()))
                .add(item->icon_index())
                .add(parent_of(*item))
                .add(device->id())
                .add(common ? common->is_generic() : 0)
                .add(common ? common->generic() : 0)
                .add(common ? common->is_specific() : 0)
                .add(common ? common->specific() : 0)
                .add(item->kind())
                .add(trap ? trap->active() : (group ? 1 : 0))
                .add(trap ? id_or_none(trap->alarm()) : (group ? 0 : -1))
                .add(common ? oid_text(common->oid()) : std::string())
                .add(next_row());
            insert("Traps", tables::trap_columns, row);
            // Group items have no values.
            if (!common)
                continue;
            for (int i = 0; i < common->value_count(); ++i) {
                const qlm_snmp_trap_value_common* value = common->value_at(i);
                const auto* device_value = dynamic_cast<const qlm_snmp_trap_value*>(value);
                Params v;
                v.add(value->id())
                    .add(name_text(value->name()))
                    .add(value->icon_index())
                    .add(parent_of(*value))
                    .add(item->id())
                    .add(value->check_filter_procedure_no())
                    .add(value->value_source_code())
                    .add(oid_text(value->oid()));
                // Filters exist only on device trap values. Without any, the column is NULL.
                add_block(v,
                          device_value && device_value->filter_count() > 0
                              ? encode_filters(*device_value)
                              : std::vector<uint8_t>(),
                          true);
                v.add(next_row());
                insert("TrapValues", tables::trap_value_columns, v);
            }
        }
    }
}

void ConfigTableWriter::write_access_entries(const qlm_snmp_config& config) {
    // Both access tables are emptied here rather than in write, then refilled from the
    // configuration's entries.
    empty_table("AccessEntryMeasures");
    empty_table("AccessEntries");
    int position = 0;
    for (const auto* entry : config.access_entries()) {
        // Counts entries from 1 for the error text.
        ++position;
        // An entry without an account would be stored as one that matches nobody, and
        // later entries would silently go: the save fails instead.
        if (!entry->has_sid()) {
            run_step(m_reporter, adding("AccessEntries"), [&] {
                throw own_error("Access entry " + std::to_string(position) +
                                " names no account (its SID is missing), so it cannot be stored");
            });
        }
        const std::string sid = entry->sid();
        // The entry's own row number is stored with it and again on each of its measure rows. The
        // loader matches them through row_order and entry_row_order, which keeps entries with
        // equal SIDs apart.
        const int32_t entry_row = next_row();
        Params params;
        params.add(column_text(sid, width_name)).add_bool(entry->admin() != 0).add(entry_row);
        insert("AccessEntries", tables::access_entry_columns, params);
        for (int i = 0; i < entry->measure_count(); ++i) {
            const qlm_snmp_measure* measure = entry->measure_at(i);
            Params row;
            // The SID is also stored on each measure row. The loader falls back to it when a row
            // has no entry row order.
            row.add(measure->id()).add(column_text(sid, width_name)).add(next_row()).add(entry_row);
            insert("AccessEntryMeasures", tables::access_entry_measure_columns, row);
        }
    }
}

// ---------------------------------------------------------------------------------------

int32_t save_config(const qlm_snmp_config& config) {
    const DbReporter reporter;
    // The connection comes from the SQL settings held in the configuration being saved.
    const DbSettings settings{config.sql_server_host(), config.sql_database_name(),
                              config.sql_windows_authentication(), config.sql_user_name(),
                              config.sql_password()};
    std::optional<Connection> connection;
    if (const int32_t result = open_database_with(settings.connection(), reporter, connection);
        result < 0) {
        return result;
    }
    try {
        std::optional<Transaction> transaction;
        // Everything from the settings row to the access entries is written in one transaction. A
        // failed step throws StepFailed before COMMIT, and its result code is returned.
        run_step(reporter, "BEGIN", [&] { transaction.emplace(*connection); });
        ConfigTableWriter(*connection, reporter).write(config);
        run_step(reporter, "COMMIT", [&] { transaction->commit(); });
    } catch (const StepFailed& failed) {
        return failed.result;
    }
    // The settings follow the tables only once the tables hold the new configuration, so a
    // failed save leaves both as they were.
    return reporter.run(
        std::string(setting_db_host) + ", " + setting_db_name + ", " + setting_db_windows_account +
            ", " + setting_db_user_name + ", " + setting_db_password,
        ReportKind::step, ReportSeverity::error, [&] { write_db_settings(settings); });
}

}  // namespace ov::sqlstore

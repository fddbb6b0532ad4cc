/*
 * Reads the configuration tables into ConfigRows and converts the byte blocks that some of their
 * columns hold. Each table is read with one SELECT of its listed columns ordered by RowOrder, and
 * each row is read through RowView, which finds columns by name and names the table and row in its
 * errors. The Config row is read first; when there is none, no other table is read and the result
 * is none. One pass phrase, fetched once per read, deciphers the secret columns of Config and
 * Devices. encode_records and decode_records write and read a count followed by that many
 * serialized records.
 */
#include "sqlstore/config_rows.h"

#include "model/blob_cipher.h"
#include "model/config.h"
#include "model/config_blob.h"
#include "sqlstore/column_text.h"
#include "sqlstore/config_secret.h"
#include "sqlstore/config_tables.h"

namespace ov::sqlstore {

namespace {

// "c1", "c2", ...
std::string column_list(std::span<const char* const> columns) {
    // Each name goes through quote_name, and the names are joined with ", ".
    std::string names;
    for (size_t i = 0; i < columns.size(); ++i)
        names += (i > 0 ? ", " : "") + quote_name(columns[i]);
    return names;
}

}  // namespace

namespace tables {

std::string insert_statement(std::string_view table, std::span<const char* const> columns) {
    std::string values;
    // Placeholders are numbered in column order. Example: three columns give VALUES ($1, $2, $3),
    // so values must be bound in the same order as the columns.
    for (size_t i = 0; i < columns.size(); ++i)
        values += (i > 0 ? ", $" : "$") + std::to_string(i + 1);
    return "INSERT INTO " + quote_name(table) + " (" + column_list(columns) + ") VALUES (" +
           values + ")";
}

std::string select_statement(std::string_view table, std::span<const char* const> columns) {
    // Rows whose RowOrder is NULL come after all ordered rows.
    return "SELECT " + column_list(columns) + " FROM " + quote_name(table) + " ORDER BY " +
           quote_name("RowOrder") + " NULLS LAST";
}

}  // namespace tables

namespace {

// One row of a result, read by column name; every failure names the table and the row.
class RowView {
  public:
    // Keeps references to the result and the table name, so a RowView must not outlive either of
    // them.
    RowView(const Result& result, int row, const char* table)
        : m_result(result), m_row(row), m_table(table) {}

    std::string where() const {
        // The row number is shown counting from 1.
        return "row " + std::to_string(m_row + 1) + " of table " + m_table;
    }
    bool is_null(const char* column) const { return m_result.is_null(m_row, index(column)); }
    // fallback is passed on to Result::int32; callers pass -1 for the columns that refer to other
    // rows.
    int32_t int32(const char* column, int32_t fallback = 0) const {
        return m_result.int32(m_row, index(column), fallback);
    }
    double float8(const char* column) const { return m_result.float8(m_row, index(column)); }
    // A flag column: 1 for true, 0 for false or NULL.
    int32_t flag(const char* column) const {
        return m_result.boolean(m_row, index(column)) ? 1 : 0;
    }
    std::string text(const char* column) const { return m_result.text(m_row, index(column)); }
    std::vector<uint8_t> bytes(const char* column) const {
        return m_result.bytes(m_row, index(column));
    }
    // A NULL column gives none; anything else gives the integer.
    std::optional<int32_t> optional_int32(const char* column) const {
        if (is_null(column))
            return std::nullopt;
        return int32(column);
    }
    snmp_oid oid(const char* column) const {
        // An empty text gives a default snmp_oid. A text that oid_from_text rejects throws an
        // error naming the column, the row and the value.
        const std::string value = text(column);
        snmp_oid out;
        if (!value.empty() && !oid_from_text(value, out)) {
            throw own_error("Column '" + std::string(column) + "' of " + where() + " holds '" +
                            value + "', not an OID");
        }
        return out;
    }
    // Every named table supplies Name and IconID beside its own id column.
    NamedRow named(const char* id_column) const {
        return NamedRow{int32(id_column), text("Name"), int32("IconID")};
    }

  private:
    // Every accessor resolves its column by name through required_column on each call.
    int index(const char* column) const { return m_result.required_column(column); }

    const Result& m_result;
    int m_row;
    const char* m_table;
};

// Reads one table as a reported step and hands each row to the reader.
template <class Columns, class Reader>
void read_table(Connection& connection, const DbReporter& reporter, const char* table,
                const Columns& columns, Reader&& reader) {
    run_step(reporter, std::string("Открытие таблицы ") + table, [&] {
        // The step is titled with the table's name, and every row of the result is handed to the
        // reader in order.
        const Result result = connection.exec(tables::select_statement(table, columns));
        for (int row = 0; row < result.rows(); ++row)
            reader(RowView(result, row, table));
    });
}

// Shared by DeviceTypeTrapValues and TrapValues; trap_column names the id column of the owning
// trap.
TrapValueRow trap_value_row(const RowView& row, const char* id_column, const char* trap_column) {
    TrapValueRow out;
    // Assigning through the NamedRow base fills only the id, name and icon fields.
    static_cast<NamedRow&>(out) = row.named(id_column);
    out.parent_id = row.int32("ParentItemID", -1);
    out.trap_id = row.int32(trap_column);
    out.check_filter_procedure_no = row.int32("CheckFilterPdcedureNo");
    out.value_source_code = row.int32("ToStringProcedureNo");
    out.oid = row.oid("OID");
    return out;
}

// Shared by DeviceTypeTraps and Traps, which differ only in their id, owner and class columns.
TrapRowCommon trap_row_common(const RowView& row, const char* id_column, const char* owner_column,
                              const char* class_column) {
    TrapRowCommon out;
    static_cast<NamedRow&>(out) = row.named(id_column);
    out.parent_id = row.int32("ParentItemID", -1);
    out.owner_id = row.int32(owner_column);
    out.is_generic = row.int32("isGeneric");
    out.generic = row.int32("Generic");
    out.is_specific = row.int32("isSpecific");
    out.specific = row.int32("Specific");
    out.kind = row.int32(class_column);
    out.oid = row.oid("OID");
    return out;
}

}  // namespace

std::optional<ConfigRows> read_config_rows(Connection& connection, const DbReporter& reporter) {
    ConfigRows rows;
    bool has_settings = false;
    // Fetched once, then used for every secret column in Config and in Devices.
    const std::string phrase = blob_pass_phrase();
    run_step(reporter, "Открытие таблицы Config", [&] {
        // Only the row with the lowest ConfigRowID is read; any further rows are ignored.
        const Result result = connection.exec("SELECT " + column_list(tables::config_columns) +
                                              " FROM " + quote_name("Config") + " ORDER BY " +
                                              quote_name("ConfigRowID") + " LIMIT 1");
        // An empty Config leaves has_settings false, so the function returns none without reading
        // the other tables.
        if (result.rows() == 0)
            return;
        has_settings = true;
        const RowView row(result, 0, "Config");
        // Each secret's error message names its column and the Config table.
        const auto secret = [&](const char* column) {
            return decipher_secret(row.text(column), column, "table Config", phrase);
        };
        SettingsRow& s = rows.settings;
        s.email_address = row.text("Mail_Address");
        s.email_server = row.text("Mail_Server");
        s.email_server_port = row.int32("Mail_Server_Port");
        s.email_server_authorization = row.flag("Mail_Server_Authorization");
        s.email_server_user_name = row.text("Mail_Server_User_Name");
        s.email_server_password = secret("Mail_Server_Password");
        s.icq_number = row.text("Icq_Number");
        s.icq_password = secret("Icq_Password");
        s.icq_proxy_usage = row.flag("Icq_Proxy_Useage");
        s.icq_proxy_type = row.int32("Icq_Proxy_Type");
        s.icq_proxy_address = row.text("Icq_Proxy_Address");
        s.icq_proxy_port = row.int32("Icq_Proxy_Port");
        s.icq_proxy_authorization = row.flag("Icq_Proxy_Authorization");
        s.icq_proxy_user_name = row.text("Icq_Proxy_Username");
        s.icq_proxy_password = secret("Icq_Proxy_Password");
        s.modem_com_port = row.int32("Modem_Port");
        s.modem_pin_usage = row.flag("Modem_Use_Pin");
        s.modem_pin_code = secret("Modem_Pin");
        s.next_id = row.int32("Sequencer");
        s.storage_period_code = row.int32("StopragePeriod");
        // These columns may be NULL. A NULL leaves email_ssl and obsolete_files_folder at their
        // defaults and gives none through optional_int32.
        if (!row.is_null("Mail_Server_SSL"))
            s.email_ssl = row.flag("Mail_Server_SSL") != 0;
        s.modem_speed = row.optional_int32("Modem_Speed");
        s.delete_obsolete_files = row.optional_int32("Delete_Obsolete_Files");
        if (!row.is_null("Obsolete_Files_Folder"))
            s.obsolete_files_folder = row.text("Obsolete_Files_Folder");
    });
    if (!has_settings)
        return std::nullopt;

    // The tables are read in this fixed order. Each row is appended to its list in the RowOrder
    // order of the query.
    read_table(connection, reporter, "MeasureTypes", tables::measure_type_columns,
               [&](const RowView& row) {
                   MeasureTypeRow out;
                   static_cast<NamedRow&>(out) = row.named("MeasureTypeID");
                   out.unit = row.text("MeasureName");
                   out.calc_type_id = row.int32("CalcMeasureTypeID", -1);
                   out.volume_type_id = row.int32("VolumeMeasureTypeID", -1);
                   out.speed_type_id = row.int32("SpeedMeasureTypeID", -1);
                   out.kind = row.int32("MeasureTypeClassID", -1);
                   rows.measure_types.push_back(std::move(out));
               });
    read_table(connection, reporter, "MeasureArrayItems", tables::measure_array_item_columns,
               [&](const RowView& row) {
                   ArrayItemRow out;
                   static_cast<NamedRow&>(out) = row.named("MeasureArrayItemID");
                   out.type_id = row.int32("MeasureTypeID");
                   rows.array_items.push_back(std::move(out));
               });
    read_table(
        connection, reporter, "DeviceTypes", tables::device_type_columns, [&](const RowView& row) {
            DeviceTypeRow out;
            static_cast<NamedRow&>(out) = row.named("DeviceTypeID");
            out.vendor = row.text("VendorName");
            out.system_oid = row.oid("SysOid");
            out.detection_function_code = row.int32("Type_Def_Function");
            // Decoding errors name the column and the row.
            out.identification_values =
                decode_identification_values(row.bytes("IdentificationValues"),
                                             "column 'IdentificationValues' of " + row.where());
            rows.device_types.push_back(std::move(out));
        });
    read_table(connection, reporter, "DeviceTypeMeasures", tables::device_type_measure_columns,
               [&](const RowView& row) {
                   TypeMeasureRow out;
                   static_cast<NamedRow&>(out) = row.named("MeasureID");
                   out.parent_id = row.int32("ParentItemID", -1);
                   out.multiplier = row.float8("Multyplexor");
                   out.type_id = row.int32("MeasureTypeID", -1);
                   out.device_type_id = row.int32("DeviceTypeID");
                   out.kind = row.int32("MeasureClassID");
                   out.oid = row.oid("OID");
                   out.adder = row.float8("Adder");
                   rows.type_measures.push_back(std::move(out));
               });
    read_table(connection, reporter, "DeviceTypeTraps", tables::device_type_trap_columns,
               [&](const RowView& row) {
                   rows.type_traps.push_back(
                       trap_row_common(row, "DeviceTypeTrapID", "DeviceTypeID", "TrapClassID"));
               });
    read_table(connection, reporter, "DeviceTypeTrapValues", tables::device_type_trap_value_columns,
               [&](const RowView& row) {
                   rows.type_trap_values.push_back(
                       trap_value_row(row, "DeviceTypeTrapValueID", "DeviceTypeTrapID"));
               });
    read_table(connection, reporter, "Alarms", tables::alarm_columns, [&](const RowView& row) {
        AlarmRow out;
        static_cast<NamedRow&>(out) = row.named("AlarmID");
        out.life_time = row.int32("LiveTime");
        out.need_email = row.flag("SendMail");
        out.mail_subject = row.text("MailSubject");
        out.mail_text = row.text("MailText");
        out.need_sms = row.flag("SendSMS");
        out.sms_text = row.text("SmsText");
        out.need_icq = row.flag("SendICQ");
        out.icq_text = row.text("IcqText");
        out.need_sound = row.flag("PlaySound");
        out.sound_file = row.text("SoundFile");
        out.need_command = row.flag("ExecuteShell");
        out.command_line = row.text("ExecuteString");
        // Recipient columns are split at newlines, and an empty piece ends each list.
        out.mail_recipients = split_recipients(row.text("MailTo"));
        out.sms_recipients = split_recipients(row.text("SmsTo"));
        out.icq_recipients = split_recipients(row.text("IcqTo"));
        out.need_voice_call = row.flag("SendVoiceCall");
        out.voice_call_recipients = split_recipients(row.text("VoiceCallTo"));
        rows.alarms.push_back(std::move(out));
    });
    read_table(connection, reporter, "ControlValues", tables::control_value_columns,
               [&](const RowView& row) {
                   ControlValueRow out;
                   static_cast<NamedRow&>(out) = row.named("ControlValueID");
                   out.alarm_value = row.bytes("ControlValue");
                   out.release_value = row.bytes("ReleaseValue");
                   out.comparer = row.int32("Comparer");
                   out.release_comparer = row.int32("ReleaseComparer");
                   out.release_alarm_id = row.int32("ReleaseAlarmID", -1);
                   out.alarm_id = row.int32("AlarmID", -1);
                   out.type_id = row.int32("MeasureTypeID", -1);
                   rows.control_values.push_back(std::move(out));
               });
    read_table(connection, reporter, "Devices", tables::device_columns, [&](const RowView& row) {
        DeviceRow out;
        static_cast<NamedRow&>(out) = row.named("DeviceID");
        out.read_period = row.int32("ReadPeriod");
        out.address = row.text("DeviceAddress");
        // The community is deciphered like the secrets of Config, with its errors naming this row.
        out.community =
            decipher_secret(row.text("DeviceCommunity"), "DeviceCommunity", row.where(), phrase);
        out.type_id = row.int32("DeviceTypeID", -1);
        rows.devices.push_back(std::move(out));
    });
    read_table(connection, reporter, "Measures", tables::measure_columns, [&](const RowView& row) {
        MeasureRow out;
        static_cast<NamedRow&>(out) = row.named("MeasureID");
        out.parent_id = row.int32("ParentItemID", -1);
        out.multiplier = row.float8("Multyplexor");
        out.active = row.int32("isActive");
        out.readable = row.int32("isReadeble");
        out.visible = row.int32("isVisable");
        out.source_id = row.int32("upToMeasureID", -1);
        out.device_id = row.int32("DeviceID", -1);
        out.type_id = row.int32("MeasureTypeID", -1);
        out.kind = row.int32("MeasureClassID");
        out.oid = row.oid("OID");
        out.adder = row.float8("Adder");
        rows.measures.push_back(std::move(out));
    });
    read_table(connection, reporter, "MeasureControlValues", tables::check_columns,
               [&](const RowView& row) {
                   CheckRow out;
                   static_cast<NamedRow&>(out) = row.named("MeasureControlValueID");
                   out.measure_id = row.int32("MeasureID");
                   out.control_value_id = row.int32("ControlValueID");
                   out.enabled = row.flag("Enable");
                   out.release_enabled = row.flag("ReleaseEnable");
                   // A NULL CheckState leaves check_state at its default; the bytes are read only
                   // when present.
                   if (!row.is_null("CheckState"))
                       out.check_state = row.bytes("CheckState");
                   rows.checks.push_back(std::move(out));
               });
    read_table(connection, reporter, "Traps", tables::trap_columns, [&](const RowView& row) {
        TrapRow out;
        static_cast<TrapRowCommon&>(out) =
            trap_row_common(row, "TrapID", "DeviceID", "TrapClassID");
        out.active = row.int32("isActive");
        out.alarm_id = row.int32("AlarmID", -1);
        rows.traps.push_back(std::move(out));
    });
    read_table(connection, reporter, "TrapValues", tables::trap_value_columns,
               [&](const RowView& row) {
                   TrapValueRow out = trap_value_row(row, "TrapValueID", "TrapID");
                   out.filters =
                       decode_filters(row.bytes("Filters"), "column 'Filters' of " + row.where());
                   rows.trap_values.push_back(std::move(out));
               });
    read_table(connection, reporter, "AccessEntries", tables::access_entry_columns,
               [&](const RowView& row) {
                   // RowOrder is kept as read, with NULL read as none.
                   rows.access_entries.push_back(AccessEntryRow{
                       row.text("SID"), row.flag("isAdmin"), row.optional_int32("RowOrder")});
               });
    read_table(
        connection, reporter, "AccessEntryMeasures", tables::access_entry_measure_columns,
        [&](const RowView& row) {
            rows.access_measures.push_back(AccessMeasureRow{row.int32("MeasureID"), row.text("SID"),
                                                            row.optional_int32("EntryRowOrder")});
        });
    return rows;
}

// ---------------------------------------------------------------------------------------
// Byte blocks

namespace {

template <class List>
std::vector<uint8_t> encode_records(const List& items) {
    // Writes the count as an int32, then serializes each record. After the first failure no
    // further record is written, and the failure throws.
    config_blob blob;
    int rc = write_int(blob, static_cast<int32_t>(items.size()));
    for (const auto* item : items) {
        if (rc == config_ok)
            rc = item->serialize(blob);
    }
    if (rc != config_ok)
        throw own_error("A stored block cannot be written: " + config_error_text(rc));
    return blob.written();
}

// expected_kind: the kind code each record starts with, or -1 for records without one.
template <class Item>
std::vector<std::unique_ptr<Item>> decode_records(const std::vector<uint8_t>& bytes,
                                                  const std::string& where, int32_t expected_kind) {
    std::vector<std::unique_ptr<Item>> out;
    // An empty column decodes to no records without reading anything.
    if (bytes.empty())
        return out;
    // The records look nothing up in the configuration they are read for.
    qlm_snmp_config unused;
    config_blob blob = config_blob::for_reading(bytes);
    int32_t count = 0;
    int rc = read_int(blob, count);
    // The count is checked before any record is read: a negative count, or one needing more than
    // the remaining bytes at 4 bytes per record, counts as truncated. Example: a count of 10 with
    // 30 bytes left fails, because 40 are needed.
    if (rc == config_ok &&
        (count < 0 || check_remaining(blob, static_cast<int64_t>(count) * 4) != 0))
        rc = config_error_truncated;
    for (int32_t i = 0; rc == config_ok && i < count; ++i) {
        // When a kind is expected, each record must start with that code. peek_int reads it
        // without consuming it, so deserialize still sees it.
        if (expected_kind >= 0 && (blob.remaining() < 4 || peek_int(blob) != expected_kind)) {
            rc = config_error_unknown_kind;
            break;
        }
        auto item = std::make_unique<Item>();
        rc = item->deserialize(blob, unused);
        out.push_back(std::move(item));
    }
    // Bytes left over after the last record also count as truncated.
    if (rc == config_ok && blob.remaining() != 0)
        rc = config_error_truncated;
    // where names the column and row in the message.
    if (rc != config_ok)
        throw own_error("The " + where + " is damaged: " + config_error_text(rc));
    return out;
}

}  // namespace

std::vector<uint8_t> encode_identification_values(const qlm_snmp_device_type& type) {
    // Collects the type's oid values as pointers, in index order, for encode_records.
    std::vector<const qlm_snmp_oid_value*> items;
    for (int i = 0; i < type.oid_value_count(); ++i)
        items.push_back(type.oid_value_at(i));
    return encode_records(items);
}

std::vector<uint8_t> encode_filters(const qlm_snmp_trap_value& value) {
    std::vector<const qlm_snmp_trap_value_fiter*> items;
    for (int i = 0; i < value.filter_count(); ++i)
        items.push_back(value.filter_at(i));
    return encode_records(items);
}

std::vector<std::unique_ptr<qlm_snmp_oid_value>> decode_identification_values(
    const std::vector<uint8_t>& bytes, const std::string& where) {
    // Identification values carry no kind code, so -1 turns the kind check off.
    return decode_records<qlm_snmp_oid_value>(bytes, where, -1);
}

std::vector<std::unique_ptr<qlm_snmp_trap_value_fiter>> decode_filters(
    const std::vector<uint8_t>& bytes, const std::string& where) {
    // Each filter record must start with kind_trap_value_fiter.
    return decode_records<qlm_snmp_trap_value_fiter>(bytes, where, kind_trap_value_fiter);
}

}  // namespace ov::sqlstore

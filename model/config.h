#pragma once
// The whole configuration: the service settings and the six lists (measure types, device
// types, notification profiles, control values, devices, access entries). It turns itself
// into the enciphered configuration blob and reads such a blob back, resolving every
// reference between items by id in one pass (each list refers only to lists before it).
//
// The configuration owns every item in its lists, and every item removed from them, until
// it is destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/config_blob.h"
#include "model/config_items.h"
#include "model/config_references.h"
#include "model/owned_list.h"

class qlm_snmp_config : public config_references {
  public:
    // The format number of the stored layout.
    static constexpr int32_t current_format_number = 30100;
    // Capacity of the buffer write_file starts with.
    static constexpr size_t initial_blob_capacity = 20480;

    qlm_snmp_config();
    virtual ~qlm_snmp_config();
    qlm_snmp_config(const qlm_snmp_config&) = delete;
    qlm_snmp_config& operator=(const qlm_snmp_config&) = delete;

    // Writes the configuration into the buffer and enciphers what was written.
    virtual int serialize(config_blob& blob) const;
    // Deciphers the whole buffer in place and reads the configuration from it. On an error
    // what was read so far stays, but the configuration must not be used or saved.
    virtual int deserialize(config_blob& blob);
    // Change log: appends the differences from the previous configuration to the file;
    // 0, or 1 when the file cannot be opened.
    virtual int log_changes(const qlm_snmp_config* previous, const std::string& path);
    virtual int log_device_item_changes(const std::string& time_stamp,
                                        const std::string& device_caption,
                                        const qlm_snmp_device* device,
                                        const qlm_snmp_device* previous);
    virtual int log_control_changes(const std::string& time_stamp,
                                    const std::string& measure_caption,
                                    const qlm_snmp_measure* measure,
                                    const qlm_snmp_measure* previous);
    // Writes a temporary file beside the path (mode 0600), flushes it to disk and renames
    // it over the path. 0, a config_error code, or an errno value.
    virtual int write_file(const std::string& path) const;
    // 0, a config_error code, or an errno value (ENOENT for a missing file).
    virtual int read_file(const std::string& path);

    // --- settings ------------------------------------------------------------------------
    int32_t format_number() const { return m_format_number; }
    void set_format_number(int32_t v) { m_format_number = v; }

    const std::string& email_address() const { return m_email_address; }
    void set_email_address(std::string v) { m_email_address = std::move(v); }
    const std::string& email_server() const { return m_email_server; }
    void set_email_server(std::string v) { m_email_server = std::move(v); }
    int32_t email_server_port() const { return m_email_server_port; }
    void set_email_server_port(int32_t v) { m_email_server_port = v; }
    int32_t email_server_authorization() const { return m_email_server_authorization; }
    void set_email_server_authorization(int32_t v) { m_email_server_authorization = v; }
    const std::string& email_server_user_name() const { return m_email_server_user_name; }
    void set_email_server_user_name(std::string v) { m_email_server_user_name = std::move(v); }
    const std::string& email_server_password() const { return m_email_server_password; }
    void set_email_server_password(std::string v) { m_email_server_password = std::move(v); }

    const std::string& icq_number() const { return m_icq_number; }
    void set_icq_number(std::string v) { m_icq_number = std::move(v); }
    const std::string& icq_password() const { return m_icq_password; }
    void set_icq_password(std::string v) { m_icq_password = std::move(v); }
    int32_t icq_proxy_usage() const { return m_icq_proxy_usage; }
    void set_icq_proxy_usage(int32_t v) { m_icq_proxy_usage = v; }
    int32_t icq_proxy_type() const { return m_icq_proxy_type; }
    void set_icq_proxy_type(int32_t v) { m_icq_proxy_type = v; }
    const std::string& icq_proxy_address() const { return m_icq_proxy_address; }
    void set_icq_proxy_address(std::string v) { m_icq_proxy_address = std::move(v); }
    int32_t icq_proxy_port() const { return m_icq_proxy_port; }
    void set_icq_proxy_port(int32_t v) { m_icq_proxy_port = v; }
    int32_t icq_proxy_authorization() const { return m_icq_proxy_authorization; }
    void set_icq_proxy_authorization(int32_t v) { m_icq_proxy_authorization = v; }
    const std::string& icq_proxy_user_name() const { return m_icq_proxy_user_name; }
    void set_icq_proxy_user_name(std::string v) { m_icq_proxy_user_name = std::move(v); }
    const std::string& icq_proxy_password() const { return m_icq_proxy_password; }
    void set_icq_proxy_password(std::string v) { m_icq_proxy_password = std::move(v); }

    int32_t modem_com_port() const { return m_modem_com_port; }
    void set_modem_com_port(int32_t v) { m_modem_com_port = v; }
    int32_t modem_speed() const { return m_modem_speed; }
    void set_modem_speed(int32_t v) { m_modem_speed = v; }
    int32_t modem_pin_usage() const { return m_modem_pin_usage; }
    void set_modem_pin_usage(int32_t v) { m_modem_pin_usage = v; }
    const std::string& modem_pin_code() const { return m_modem_pin_code; }
    void set_modem_pin_code(std::string v) { m_modem_pin_code = std::move(v); }

    int32_t storage_period_code() const { return m_storage_period_code; }
    void set_storage_period_code(int32_t v) { m_storage_period_code = v; }
    int32_t delete_obsolete_files() const { return m_delete_obsolete_files; }
    void set_delete_obsolete_files(int32_t v) { m_delete_obsolete_files = v; }
    const std::string& obsolete_files_folder() const { return m_obsolete_files_folder; }
    void set_obsolete_files_folder(std::string v) { m_obsolete_files_folder = std::move(v); }

    int32_t administrator_flag() const { return m_administrator_flag; }
    void set_administrator_flag(int32_t v) { m_administrator_flag = v; }
    const std::string& sql_server_host() const { return m_sql_server_host; }
    void set_sql_server_host(std::string v) { m_sql_server_host = std::move(v); }
    const std::string& sql_database_name() const { return m_sql_database_name; }
    void set_sql_database_name(std::string v) { m_sql_database_name = std::move(v); }
    int32_t sql_windows_authentication() const { return m_sql_windows_authentication; }
    void set_sql_windows_authentication(int32_t v) { m_sql_windows_authentication = v; }
    const std::string& sql_user_name() const { return m_sql_user_name; }
    void set_sql_user_name(std::string v) { m_sql_user_name = std::move(v); }
    const std::string& sql_password() const { return m_sql_password; }
    void set_sql_password(std::string v) { m_sql_password = std::move(v); }
    int32_t sql_storage() const { return m_sql_storage; }
    void set_sql_storage(int32_t v) { m_sql_storage = v; }
    bool email_ssl() const { return m_email_ssl != 0; }
    void set_email_ssl(bool v) { m_email_ssl = v ? 1 : 0; }

    // --- lists (positions 0-based; a getter by position gives nullptr outside the list,
    // a lookup by id the position of the first item with that id or -1) -------------------
    int measure_type_count() const { return m_measure_types.count(); }
    qlm_snmp_measure_type* measure_type_at(int i) const { return m_measure_types.at(i); }
    qlm_snmp_measure_type* add_measure_type(std::unique_ptr<qlm_snmp_measure_type> type) {
        return m_measure_types.append(std::move(type));
    }
    int index_of_measure_type(int32_t id) const { return index_of_id(m_measure_types, id); }
    // The measure type with that id, nullptr if none.
    qlm_snmp_measure_type* find_measure_type(int32_t id) const;
    bool remove_measure_type(int i) { return m_measure_types.remove_at(i); }

    int device_type_count() const { return m_device_types.count(); }
    qlm_snmp_device_type* device_type_at(int i) const { return m_device_types.at(i); }
    qlm_snmp_device_type* add_device_type(std::unique_ptr<qlm_snmp_device_type> type) {
        return m_device_types.append(std::move(type));
    }
    int device_type_index(int32_t id) const { return index_of_id(m_device_types, id); }
    bool remove_device_type(int i) { return m_device_types.remove_at(i); }
    // Orders the device types by name (name_less); equal names keep their order.
    void sort_device_types();

    int alarm_count() const { return m_alarms.count(); }
    qlm_snmp_alarm* alarm_at(int i) const { return m_alarms.at(i); }
    qlm_snmp_alarm* add_alarm(std::unique_ptr<qlm_snmp_alarm> alarm) {
        return m_alarms.append(std::move(alarm));
    }
    int index_of_alarm(int32_t id) const { return index_of_id(m_alarms, id); }
    bool remove_alarm(int i) { return m_alarms.remove_at(i); }

    int control_value_count() const { return m_control_values.count(); }
    qlm_snmp_control_value* control_value_at(int i) const { return m_control_values.at(i); }
    qlm_snmp_control_value* add_control_value(std::unique_ptr<qlm_snmp_control_value> cv) {
        return m_control_values.append(std::move(cv));
    }
    int index_of_control_value(int32_t id) const { return index_of_id(m_control_values, id); }
    // Removes every check of every device measure that uses the control value at the
    // position, then the control value itself.
    bool remove_control_value(int i);

    int device_count() const { return m_devices.count(); }
    qlm_snmp_device* device_at(int i) const { return m_devices.at(i); }
    qlm_snmp_device* add_device(std::unique_ptr<qlm_snmp_device> device) {
        return m_devices.append(std::move(device));
    }
    int index_of_device(int32_t id) const { return index_of_id(m_devices, id); }
    bool remove_device(int i) { return m_devices.remove_at(i); }

    int access_entry_count() const { return m_access_entries.count(); }
    qlm_snmp_access_entry* access_entry_at(int i) const { return m_access_entries.at(i); }
    qlm_snmp_access_entry* add_access_entry(std::unique_ptr<qlm_snmp_access_entry> entry) {
        return m_access_entries.append(std::move(entry));
    }
    bool remove_access_entry(int i) { return m_access_entries.remove_at(i); }
    // Position of the entry whose SID equals the given SID text, -1 when none matches or
    // the text is no SID.
    int find_access_entry_by_sid(const std::string& sid_text) const;
    // Position of the entry (by identity), -1 if absent.
    int index_of_access_entry(const qlm_snmp_access_entry* entry) const {
        return m_access_entries.index_of(entry);
    }
    const OwnedList<qlm_snmp_access_entry>& access_entries() const { return m_access_entries; }

    // The first measure with that id in the measure lists of the devices, devices in list
    // order; nullptr if none (a group with that id is passed over).
    qlm_snmp_measure* find_measure(int32_t id) const;
    // The device whose measure list holds an item with that id; nullptr if none.
    qlm_snmp_device* find_device_of_item(int32_t id) const;

  protected:
    // The lines of the save being logged, while log_changes runs (it writes them out at
    // once, so a failed save of the log leaves no half record).
    std::string m_change_log_lines;

  private:
    int serialize_plain(config_blob& blob) const;
    int deserialize_plain(config_blob& blob);

    int32_t m_format_number = current_format_number;
    std::string m_email_address;
    std::string m_email_server;
    int32_t m_email_server_port = 25;
    int32_t m_email_server_authorization = 0;
    std::string m_email_server_user_name;
    std::string m_email_server_password;
    std::string m_icq_number;
    std::string m_icq_password;
    int32_t m_icq_proxy_usage = 0;
    int32_t m_icq_proxy_type = 0;
    std::string m_icq_proxy_address;
    int32_t m_icq_proxy_port = 80;
    int32_t m_icq_proxy_authorization = 0;
    std::string m_icq_proxy_user_name;
    std::string m_icq_proxy_password;
    int32_t m_modem_com_port = 0;
    int32_t m_modem_speed = 9600;
    int32_t m_modem_pin_usage = 0;
    std::string m_modem_pin_code;
    int32_t m_storage_period_code = 5;
    int32_t m_delete_obsolete_files = 1;
    std::string m_obsolete_files_folder;

    OwnedList<qlm_snmp_measure_type> m_measure_types;
    OwnedList<qlm_snmp_device_type> m_device_types;
    OwnedList<qlm_snmp_alarm> m_alarms;
    OwnedList<qlm_snmp_control_value> m_control_values;
    OwnedList<qlm_snmp_device> m_devices;
    OwnedList<qlm_snmp_access_entry> m_access_entries;

    int32_t m_administrator_flag = 1;
    std::string m_sql_server_host;
    std::string m_sql_database_name;
    int32_t m_sql_windows_authentication = 1;
    std::string m_sql_user_name;
    std::string m_sql_password;
    int32_t m_sql_storage = 0;
    uint8_t m_email_ssl = 0;
};

#pragma once
// The configuration kept in the configuration tables: the save (dllfSaveConfig) and the
// load (dllfLoadConfig).
#include <cstdint>
#include <map>
#include <string>

#include "sqlstore/config_rows.h"
#include "sqlstore/db_report.h"
#include "sqlstore/pg_connection.h"

class qlm_snmp_config;

namespace ov::sqlstore {

// Saves the whole configuration in one transaction on a connection made with its own
// database settings, then writes those settings to the settings file. Every failing step
// is reported to the event log and ends the save with nothing changed in the tables. 0, or
// the failure.
int32_t save_config(const qlm_snmp_config& config);

// Loads the stored configuration into a newly constructed one: the tables from one
// snapshot, then the database settings of the settings file, within the reading limits.
// 0; ovsql_db_s_endofrowset when the Config table has no row (nothing loaded); a failure
// (reported; ovsql_e_no_connection when the database could not be used at all) leaves the
// configuration as it was handed in.
int32_t load_config(qlm_snmp_config& config);

// Writes the rows of a configuration on a connection whose transaction the caller holds:
// the settings row, every item table emptied and filled anew. Throws StepFailed after
// reporting a failing step.
class ConfigTableWriter {
  public:
    ConfigTableWriter(Connection& connection, const DbReporter& reporter);
    void write(const qlm_snmp_config& config);

  private:
    void widen_secret_columns();
    // The stored form of a secret of that column, enciphered as a reported step.
    std::string secret(const std::string& clear, const char* table, const char* column);
    void write_settings(const qlm_snmp_config& config);
    void empty_table(const char* table);
    template <class Columns>
    void insert(const char* table, const Columns& columns, const Params& params);
    void write_measure_types(const qlm_snmp_config& config);
    void write_device_types(const qlm_snmp_config& config);
    void write_alarms(const qlm_snmp_config& config);
    void write_control_values(const qlm_snmp_config& config);
    void write_devices(const qlm_snmp_config& config);
    void write_access_entries(const qlm_snmp_config& config);
    int32_t next_row() { return ++m_row; }

    Connection& m_connection;
    const DbReporter& m_reporter;
    int32_t m_row = 0;
    std::string m_pass_phrase;
    std::map<std::string, std::string> m_prepared;  // table -> statement name
};

// Builds the configuration from rows that were read whole: the lists appended in row
// order, every reference resolved by id.
void build_config(ConfigRows& rows, qlm_snmp_config& config);

}  // namespace ov::sqlstore

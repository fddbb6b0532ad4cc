#pragma once
// The one routine through which every database step reports its outcome, with the
// system's own texts: to the caller's log callback when there is one, else to the event
// log (category 7). It also keeps the calling thread's last error records (getLastError).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sqlstore/db_error.h"
#include "sqlstore/ovsql_api.h"

namespace ov::sqlstore {

// Events of the SQL storage.
inline constexpr uint32_t event_db_step_failed = 0xC0000120;
inline constexpr uint32_t event_db_step_succeeded = 0x4000011F;
inline constexpr uint16_t db_event_category = 7;
inline constexpr int32_t db_event_level = 7;

// The two forms of a report. A step: connections, the configuration tables, alarm
// statements, the database creation ("В процессе выполнения запроса ..." /
// "Операция ... успешно выполнена"). A data operation: device-table inserts and
// synchronisation, purges, data queries ("В процессе выполнения операции ..." /
// "Запрос ... успешно выполнен").
enum class ReportKind { step, data_operation };
// An error ends what the step belongs to; a warning does not.
enum class ReportSeverity { error, warning };

// The name of a connection step.
inline constexpr const char* connect_step_name = "Подключение к БД ";

// The report texts.
std::string failure_text(ReportKind kind, ReportSeverity severity, std::string_view name,
                         const std::vector<ErrorRecord>& records);
std::string success_text(ReportKind kind, std::string_view name);
// The error list of a failure: "<source> <message>\n" per record; the text for no record.
std::string error_list(const std::vector<ErrorRecord>& records);

// A report to the event log, where steps report without a log callback: a failure as an
// error or a warning by its severity, a success as information.
void log_db_report(const std::string& text, bool failure,
                   ReportSeverity severity = ReportSeverity::error);

class DbReporter {
  public:
    // report_success: successful steps are reported too. callback: where reports go; null
    // sends them to the event log.
    explicit DbReporter(bool report_success = false, databaseLogCallback callback = nullptr);

    // Reports a failed step (result negative) with its records. Returns result.
    int32_t failed(int32_t result, std::string_view name, ReportKind kind, ReportSeverity severity,
                   const std::vector<ErrorRecord>& records) const;
    // Reports a successful step when successes are reported. Returns result.
    int32_t succeeded(int32_t result, std::string_view name, ReportKind kind) const;

    // Runs a step: step() either returns or throws DbError (any other exception is a failed
    // step too). Reports the outcome and returns 0 or ovsql_e_fail.
    template <class Step>
    int32_t run(std::string_view name, ReportKind kind, ReportSeverity severity,
                Step&& step) const {
        try {
            step();
        } catch (const DbError& e) {
            return failed(ovsql_e_fail, name, kind, severity, e.records());
        } catch (const std::exception& e) {
            return failed(ovsql_e_fail, name, kind, severity, {ErrorRecord{"OVSQL", {}, e.what()}});
        }
        return succeeded(ovsql_s_ok, name, kind);
    }

  private:
    void deliver(const std::string& text, int32_t result, bool failure,
                 ReportSeverity severity) const;

    bool m_report_success;
    databaseLogCallback m_callback;
};

// The calling thread's last error records, as getLastError gives them.
const std::vector<ErrorRecord>& last_error_records();
void set_last_error_records(std::vector<ErrorRecord> records);

}  // namespace ov::sqlstore

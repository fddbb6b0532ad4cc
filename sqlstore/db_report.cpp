/*
 * Builds report texts and sends them either to a caller's callback or to the event log, and keeps
 * the last error records per thread. DbReporter::run calls failed or succeeded. failed stores the
 * records as the thread's last ones before delivering the text. deliver sends to the callback when
 * there is one and otherwise to the event log.
 */
#include "sqlstore/db_report.h"

#include "model/event_log_helper.h"

namespace ov::sqlstore {

namespace {

// Being thread_local, getLastError on one thread never sees another thread's failure.
thread_local std::vector<ErrorRecord> t_last_records;

}  // namespace

std::string error_list(const std::vector<ErrorRecord>& records) {
    // With no records the list is a fixed text rather than empty.
    if (records.empty())
        return " Источник ошибки не определен ";
    std::string list;
    for (const auto& record : records) {
        if (record.source.empty())
            list += "Неизвестная ошибка";
        else
            list += record.source + " " + record.message + "\n";
    }
    return list;
}

std::string failure_text(ReportKind kind, ReportSeverity severity, std::string_view name,
                         const std::vector<ErrorRecord>& records) {
    std::string text = "В процессе выполнения ";
    // The noun depends on the kind: data operations use one wording, steps the other.
    text += kind == ReportKind::data_operation ? "операции " : "запроса ";
    text += name;
    text += " ";
    text += severity == ReportSeverity::error ? "возникла ошибка :" : "появилось предупреждение :";
    text += error_list(records);
    return text;
}

std::string success_text(ReportKind kind, std::string_view name) {
    if (kind == ReportKind::data_operation)
        return "Запрос " + std::string(name) + " успешно выполнен";
    return "Операция " + std::string(name) + " успешно выполнена";
}

void log_db_report(const std::string& text, bool failure, ReportSeverity severity) {
    // A success is logged as information whatever the severity. A failure is logged as an error or
    // a warning by its severity.
    const uint16_t type = !failure                            ? event_type_information
                          : severity == ReportSeverity::error ? event_type_error
                                                              : event_type_warning;
    report_event(failure ? event_db_step_failed : event_db_step_succeeded, type, db_event_category,
                 text, db_event_level);
}

DbReporter::DbReporter(bool report_success, databaseLogCallback callback)
    : m_report_success(report_success), m_callback(callback) {}

int32_t DbReporter::failed(int32_t result, std::string_view name, ReportKind kind,
                           ReportSeverity severity, const std::vector<ErrorRecord>& records) const {
    // Set before deliver, so a callback that calls getLastError during the report already gets
    // these records.
    set_last_error_records(records);
    deliver(failure_text(kind, severity, name, records), result, true, severity);
    return result;
}

int32_t DbReporter::succeeded(int32_t result, std::string_view name, ReportKind kind) const {
    // The severity passed here only matters for failures, since log_db_report logs every success
    // as information.
    if (m_report_success)
        deliver(success_text(kind, name), result, false, ReportSeverity::error);
    return result;
}

void DbReporter::deliver(const std::string& text, int32_t result, bool failure,
                         ReportSeverity severity) const {
    // A callback takes all reports; with one set, nothing goes to the event log.
    if (m_callback) {
        m_callback(text.c_str(), result);
        return;
    }
    log_db_report(text, failure, severity);
}

const std::vector<ErrorRecord>& last_error_records() {
    return t_last_records;
}

void set_last_error_records(std::vector<ErrorRecord> records) {
    t_last_records = std::move(records);
}

}  // namespace ov::sqlstore

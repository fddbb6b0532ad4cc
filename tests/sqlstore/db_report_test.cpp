// The reports of database steps: the system's texts for failures (with one line per error
// record) and successes, delivered to the caller's callback or to the event log, and the
// thread's last error records.
#include "sqlstore/db_report.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/event_log.h"
#include "sqlstore_test_support.h"

namespace ov::sqlstore {
namespace {

using ov::test::capture_report;
using ov::test::captured_reports;

// failure_text puts the step after the kind's phrase, then one line per error record: source,
// blank, message, newline. With no records, a fixed text stands in for the list. The step text
// "Подключение к БД " keeps its trailing blank, which gives the two blanks before "возникла".
TEST(ReportTexts, FailureListsEachRecordAfterTheColon) {
    const std::vector<ErrorRecord> two = {{"PostgreSQL 42P07", "42P07", "relation exists"},
                                          {"libpq", "", "server closed the connection"}};
    EXPECT_EQ(failure_text(ReportKind::step, ReportSeverity::error, "Подключение к БД ", two),
              "В процессе выполнения запроса Подключение к БД  возникла ошибка :"
              "PostgreSQL 42P07 relation exists\nlibpq server closed the connection\n");
    EXPECT_EQ(failure_text(ReportKind::data_operation, ReportSeverity::warning, "X", {}),
              "В процессе выполнения операции X появилось предупреждение : Источник ошибки не "
              "определен ");
}

// A step gives the "Операция … выполнена" form, and a data operation the "Запрос … выполнен" form.
TEST(ReportTexts, SuccessFormsFollowTheKind) {
    EXPECT_EQ(success_text(ReportKind::step, "Подключение к БД "),
              "Операция Подключение к БД  успешно выполнена");
    EXPECT_EQ(success_text(ReportKind::data_operation, "Q"), "Запрос Q успешно выполнен");
}

// run returns 0 when the action finishes and ovsql_e_fail when it throws. With successes reported,
// the callback gets both, in order, with the same result codes. An own_error is listed under
// source OVSQL, and last_error_records holds that failure's records.
TEST(DbReporter, CallbackGetsEveryReportWhenSuccessesAreReported) {
    captured_reports().clear();
    const DbReporter reporter(true, capture_report);
    EXPECT_EQ(reporter.run("A", ReportKind::step, ReportSeverity::error, [] {}), 0);
    EXPECT_EQ(reporter.run("B", ReportKind::step, ReportSeverity::warning,
                           [] { throw own_error("broken"); }),
              ovsql_e_fail);
    ASSERT_EQ(captured_reports().size(), 2u);
    EXPECT_EQ(captured_reports()[0].text, "Операция A успешно выполнена");
    EXPECT_EQ(captured_reports()[0].result, 0);
    EXPECT_EQ(captured_reports()[1].text,
              "В процессе выполнения запроса B появилось предупреждение :OVSQL broken\n");
    EXPECT_EQ(captured_reports()[1].result, ovsql_e_fail);
    ASSERT_EQ(last_error_records().size(), 1u);
    EXPECT_EQ(last_error_records()[0].message, "broken");
}

// Without a callback, failures become event_db_step_failed entries of error type in
// db_event_category. The default reporter drops successes.
TEST(DbReporter, WithoutCallbackFailuresGoToTheEventLogAndSuccessesNowhere) {
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scope(sink);
    const DbReporter reporter;
    reporter.run("A", ReportKind::step, ReportSeverity::error, [] {});
    reporter.run("B", ReportKind::step, ReportSeverity::error, [] { throw own_error("gone"); });
    const auto events = sink->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_id, event_db_step_failed);
    EXPECT_EQ(events[0].category, db_event_category);
    EXPECT_EQ(events[0].type, ov::platform::event_type_error);
    // Line ends of the error list become blanks in the event log.
    EXPECT_EQ(events[0].text, "В процессе выполнения запроса B возникла ошибка :OVSQL gone ");
}

// Constructed with true, even a data operation's success reaches the event log as
// event_db_step_succeeded.
TEST(DbReporter, SuccessesReachTheEventLogWhenAsked) {
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scope(sink);
    DbReporter(true).run("A", ReportKind::data_operation, ReportSeverity::error, [] {});
    const auto events = sink->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_id, event_db_step_succeeded);
    EXPECT_EQ(events[0].text, "Запрос A успешно выполнен");
}

}  // namespace
}  // namespace ov::sqlstore

/*
 * Tests the event log: line formatting, the mapping of event types to syslog priorities, and
 * capturing sinks that receive reported events. It also tests the copied host strings and where
 * events go depending on the identity set. Sinks are attached with ScopedLogSink, and routing
 * tests run in fresh processes because the singleton keeps its identity for the whole process.
 */
#include "platform/event_log.h"

#include <gtest/gtest.h>
#include <syslog.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace ov::platform;

namespace {

// The ID is written as eight uppercase hex digits with zero padding, then "cat" and the category.
// Empty text still leaves the trailing space.
TEST(EventLog, LineCarriesIdAndCategoryAtTheHead) {
    EXPECT_EQ(event_line({0xC0000101, event_type_error, 4, "text"}), "[0xC0000101 cat 4] text");
    EXPECT_EQ(event_line({0x105, event_type_success, 2, ""}), "[0x00000105 cat 2] ");
}

// Audit failure shares LOG_WARNING with warnings, and both kinds of success map to LOG_NOTICE.
TEST(EventLog, TypeMapsToSyslogPriority) {
    EXPECT_EQ(syslog_priority(event_type_error), LOG_ERR);
    EXPECT_EQ(syslog_priority(event_type_warning), LOG_WARNING);
    EXPECT_EQ(syslog_priority(event_type_information), LOG_INFO);
    EXPECT_EQ(syslog_priority(event_type_success), LOG_NOTICE);
    EXPECT_EQ(syslog_priority(event_type_audit_failure), LOG_WARNING);
    EXPECT_EQ(syslog_priority(event_type_audit_success), LOG_NOTICE);
}

// CR, LF, tab, ESC and DEL each become one space. The forged bracket text survives only inside the
// body, after the real head that event_line adds.
TEST(EventLog, SinksSeeTextsWithoutControlCharacters) {
    auto sink = std::make_shared<CapturingSink>();
    ScopedLogSink scoped(sink);
    EventLog::instance().report(0x4000010D, event_type_information, 4,
                                "trap from agent\r\n[0xC0000101 cat 4] forged\tx\x1b[2J\x7f");
    auto events = sink->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "trap from agent  [0xC0000101 cat 4] forged x [2J ");
    EXPECT_EQ(events[0].event_id, 0x4000010Du);
    EXPECT_EQ(events[0].category, 4);
}

// Leaving the scope of ScopedLogSink detaches the first sink, so "two" reaches only the second.
TEST(EventLog, RemovedSinkSeesNothingMore) {
    auto sink = std::make_shared<CapturingSink>();
    {
        ScopedLogSink scoped(sink);
        EventLog::instance().report(1, event_type_information, 0, "one");
    }
    auto other = std::make_shared<CapturingSink>();
    ScopedLogSink scoped(other);
    EventLog::instance().report(2, event_type_information, 0, "two");
    EXPECT_EQ(sink->events().size(), 1u);
    EXPECT_EQ(other->events().size(), 1u);
}

// The stored text is copied on set, and host_string for an unknown ID tests as false.
TEST(EventLog, HostStringsAreCopies) {
    std::string text = "OrvaneLog";
    EventLog::instance().set_host_string(60708, text);
    text.assign("overwritten");
    EXPECT_EQ(EventLog::instance().host_string(60708), "OrvaneLog");
    EXPECT_FALSE(EventLog::instance().host_string(60709));
}

// Routing depends on what the process has set, so these run in fresh processes.
class EventLogRouting : public testing::Test {
  protected:
    // The "threadsafe" style re-executes the test program, so each case starts with no identity
    // set.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// With no identity, the event goes to standard error with an "error:" prefix, and the newline in
// the text becomes a space.
TEST_F(EventLogRouting, WithoutIdentityEventsGoToStandardError) {
    EXPECT_EXIT(
        {
            EventLog::instance().report(0xC0000101, event_type_error, 4, "line\nnext");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "error: \\[0xC0000101 cat 4\\] line next");
}

// The identity string is copied, so changing the caller's string afterwards does not affect it,
// and install_source keeps an identity that is already set.
TEST_F(EventLogRouting, IdentityIsCopiedAndSourceNameUsedOnlyWithoutOne) {
    EXPECT_EXIT(
        {
            {
                std::string ident = "Orvane3Server";
                EventLog::instance().set_identity(ident, LOG_DAEMON);
                ident.assign("plug-in text");  // the caller's storage changes or goes away
            }
            EventLog::instance().set_host_string(708, "OrvaneLog");
            EventLog::instance().install_source();
            std::exit(EventLog::instance().identity() == "Orvane3Server" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // In a fresh process with no identity, install_source succeeds and takes host string 708 as
    // the identity.
    EXPECT_EXIT(
        {
            EventLog::instance().set_host_string(708, "OrvaneLog");
            bool ok = EventLog::instance().install_source();
            std::exit(ok && EventLog::instance().identity() == "OrvaneLog" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

/*
 * Tests the event-log helpers against a capturing log sink: which reports pass the level filter,
 * how system-error text is laid out, how line-breaking bytes in outside text are replaced, and how
 * module strings become available once set_event_source_strings has run. The fixture gives each
 * test a fresh CapturingSink, installed through ScopedLogSink while the fixture lives.
 */
#include "model/event_log_helper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/numbers.h"

using ov::platform::CapturingSink;
using ov::platform::ScopedLogSink;

namespace {

class EventLogHelper : public testing::Test {
  protected:
    // The sink is declared first, so it is constructed before m_scoped takes it.
    std::shared_ptr<CapturingSink> m_sink = std::make_shared<CapturingSink>();
    ScopedLogSink m_scoped{m_sink};
};

TEST_F(EventLogHelper, LevelsAbove15AreNotReported) {
    // Seven calls give five events: levels 16 are dropped, levels 15, 0 and negative are kept, and
    // a null text arrives as an empty one.
    report_event(0xC0000101, event_type_error, 4, "level 16", 16);
    report_event(0xC0000101, event_type_error, 4, "level 15", 15);
    report_event(0x40000100, event_type_information, 0, "level 0", 0);
    report_event(0x40000100, event_type_information, 0, "negative", -3);
    report_event_text(0x105, event_type_success, 2, "notification delivered", 1);
    report_event_text(0x105, event_type_success, 2, nullptr, 1);
    report_system_error(0xC0000101, event_type_error, 0, 5, 16);
    auto events = m_sink->events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], (ov::platform::LogEvent{0xC0000101, event_type_error, 4, "level 15"}));
    EXPECT_EQ(events[1].text, "level 0");
    EXPECT_EQ(events[2].text, "negative");
    EXPECT_EQ(events[3],
              (ov::platform::LogEvent{0x105, event_type_success, 2, "notification delivered"}));
    EXPECT_EQ(events[4].text, "");
}

TEST_F(EventLogHelper, SystemErrorTextIsNumberColonAndAFieldOf70) {
    report_system_error(0xC0000101, event_type_error, 0, 5, 1);  // EIO
    auto events = m_sink->events();
    ASSERT_EQ(events.size(), 1u);
    const std::string& text = events[0].text;
    const std::string message = std::strerror(5);
    // The text is "5: " and the message right-aligned in 70 columns, 73 characters in all; with an
    // 18-character message the first non-space would be at 55.
    ASSERT_EQ(text.size(), 3u + 70u) << text;
    EXPECT_TRUE(text.starts_with("5: ")) << text;
    EXPECT_TRUE(text.ends_with(message)) << text;
    EXPECT_EQ(text.find_first_not_of(' ', 3), 73 - message.size());
    EXPECT_EQ(events[0].type, event_type_error);
}

TEST_F(EventLogHelper, OutsideTextCannotForgeALine) {
    // CR, LF and the 0x1A byte each become a space, so the bracketed text stays inside the one
    // reported line.
    report_event(0x4000011A, event_type_information, 4,
                 "agent says\r\n[0xC0000101 cat 4] service stopped\x1a", 1);
    ASSERT_EQ(m_sink->events().size(), 1u);
    EXPECT_EQ(m_sink->events()[0].text, "agent says  [0xC0000101 cat 4] service stopped ");
}

TEST_F(EventLogHelper, ModuleStringsComeFromTheHost) {
    char buffer[64];
    // Before set_event_source_strings no string is found and null is returned.
    EXPECT_EQ(load_module_string(9999, buffer, sizeof buffer), nullptr);
    set_event_source_strings();
    EXPECT_EQ(load_module_string(708, buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, "OrvaneLog");
    EXPECT_EQ(load_module_string(704, buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, "\\");
    char small[7];
    // A 7-byte buffer exactly holds the six letters and the terminator.
    EXPECT_STREQ(load_module_string(701, small, sizeof small), "SYSTEM");
    // A zero-size buffer gives null.
    EXPECT_EQ(load_module_string(708, buffer, 0), nullptr);
    // Installing the source a second time still returns 1.
    EXPECT_EQ(install_event_source(), 1);
    EXPECT_EQ(install_event_source(), 1);
}

}  // namespace

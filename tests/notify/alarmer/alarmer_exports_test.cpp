// OVAlarmer.so as a host sees it: loadable as the service loads plug-ins, every export found by
// name, and the debug sink that the exports report to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "tests/notify/alarmer/alarmer_test_support.h"

namespace ov::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Resolves each of the eleven host-facing export names, and reports the loader error if the
// library does not load.
TEST(AlarmerExports, EveryExportIsFoundByName) {
    std::string error;
    const platform::SharedLibrary* handle = alarmer_handle(&error);
    ASSERT_NE(handle, nullptr) << "OVAlarmer.so: " << error;
    const char* const names[] = {"StartPlaySoundFile", "StopPlaySoundFile", "StartBeep",
                                 "StopBeep",           "ExecuteCommand",    "SendICQ",
                                 "SendEMail",          "SendSMS",           "setDebugEvent",
                                 "GetStatusSoundFile", "VoiceCall"};
    for (const char* name : names)
        EXPECT_NE(handle->symbol(name), nullptr) << "OVAlarmer.so lacks the export " << name;
}

TEST(AlarmerExports, InternalsStayHidden) {
    const platform::SharedLibrary* handle = alarmer_handle();
    ASSERT_NE(handle, nullptr);
    // Neither the library's own helpers nor the sender libraries linked into it.
    for (const char* name : {"_ZN2ov6notify7alarmer19default_debug_eventEPKcS3_i",
                             "_ZN2ov6notify3icq7sendIcqERKNS1_10IcqRequestE"})
        EXPECT_EQ(handle->symbol(name), nullptr) << name;
}

struct Report {
    std::string title;
    std::string message;
    int32_t code;
};
std::mutex g_reports_mutex;
std::vector<Report> g_reports;

// Replaces the default sink. It copies each report's title, message and code into g_reports while
// holding the mutex.
void record_report(const char* title, const char* message, int32_t code) {
    std::lock_guard hold(g_reports_mutex);
    g_reports.push_back({title, message, code});
}

class DebugSink : public AlarmerTest {
  protected:
    // Resets the sink on teardown so that a replaced sink such as record_report does not carry
    // into later tests.
    ~DebugSink() override { alarmer().setDebugEvent(nullptr); }
    // Runs "exit 3", whose status 3 ExecuteCommand returns. The debug argument decides whether the
    // run is reported to the debug sink.
    int32_t fail(int32_t debug) {
        char* message = nullptr;
        return alarmer().ExecuteCommand(&message, "exit 3", debug, nullptr);
    }
};

TEST_F(DebugSink, DefaultSinkWritesTheEventWithTitleMessageAndCode) {
    EXPECT_EQ(fail(1), 3);
    // The default sink writes one information event with category 2, made of the title, " > ", the
    // message and "(ErrorCode=code)".
    EXPECT_THAT(event_texts(0x4000011A), ElementsAre("Выполнение команды > exit 3 (ErrorCode=3)"));
    for (const auto& event : events()) {
        EXPECT_EQ(event.type, platform::event_type_information);
        EXPECT_EQ(event.category, 2);
    }
}

TEST_F(DebugSink, NothingIsReportedWithoutTheDebugFlag) {
    EXPECT_EQ(fail(0), 3);
    EXPECT_THAT(events(), IsEmpty());
}

TEST_F(DebugSink, AReplacedSinkGetsTheReportsAndNullRestoresTheDefault) {
    g_reports.clear();
    // Here setDebugEvent returns the pointer it was given. Once the sink is replaced, reports go
    // only to record_report and no event is written.
    EXPECT_EQ(alarmer().setDebugEvent(&record_report), &record_report);
    fail(1);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].title, "Выполнение команды");
    EXPECT_EQ(g_reports[0].message, "exit 3");
    EXPECT_EQ(g_reports[0].code, 3);
    EXPECT_THAT(events(), IsEmpty());

    // After the reset, the next report becomes an event again and g_reports stays at one entry.
    EXPECT_EQ(alarmer().setDebugEvent(nullptr), nullptr);
    fail(1);
    EXPECT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(event_texts(0x4000011A).size(), 1u);
}

TEST_F(DebugSink, TheEventTextIsCutAtACharacterBoundary) {
    // 3000 two-byte letters: the text passes 4095 bytes inside a letter.
    std::string line = "exit 3 #";
    for (int i = 0; i < 3000; ++i)
        line += "ж";
    char* message = nullptr;
    alarmer().ExecuteCommand(&message, line.c_str(), 1, nullptr);
    auto texts = event_texts(0x4000011A);
    ASSERT_EQ(texts.size(), 1u);
    // The prefix up to "#" takes 46 bytes, an even count, so byte 4095 lands inside a letter. That
    // leaves 46 + 2024 * 2 = 4094 bytes of whole letters.
    EXPECT_EQ(texts[0].size(), 4094u);  // 4095 would split the last letter
    EXPECT_EQ(texts[0].rfind("Выполнение команды > exit 3 #жж", 0), 0u);
    EXPECT_EQ(texts[0].substr(texts[0].size() - 2), "ж");
}

}  // namespace
}  // namespace ov::test

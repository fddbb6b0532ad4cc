#include "service/server_object.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "file_text.h"
#include "model/alarm_record.h"
#include "model/config.h"
#include "platform/data_folder.h"
#include "platform/settings.h"
#include "service/service_settings.h"
#include "service_test_support.h"

namespace ov::service {
namespace {

using namespace std::chrono_literals;
using test::CapturedEvents;
using test::journal_lines;
using test::stub_folder;
using test::TempFolder;

ServerOptions options_for(const TempFolder& data, const std::string& set = "log") {
    ServerOptions o;
    o.plugin_folder = stub_folder(set);
    o.settings_path = data.settings();
    o.loop_period = 5ms;
    return o;
}

std::optional<int64_t> stored_state(const TempFolder& data) {
    return ov::platform::Settings(data.settings()).number(service_state_value_name);
}

// The engine stub queues one item at Start, which the program loop's first pass writes;
// waiting for it keeps that write out of what a test records next.
bool wait_for_first_pass() {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (journal_lines("dllfExecute wrote").empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    return !journal_lines("dllfExecute wrote").empty();
}

struct StateCase {
    std::optional<int64_t> stored;
    uint32_t requested;
    bool runs_at_start;
};

class RequestedState : public ::testing::TestWithParam<StateCase> {};

// The stored ServiceState decides whether polling resumes when the service starts; a start
// without polling says so.
TEST_P(RequestedState, StoredValueDecidesTheFirstRun) {
    const auto& c = GetParam();
    TempFolder data;
    if (c.stored)
        ov::platform::Settings(data.settings()).set_number("ServiceState", *c.stored);
    CapturedEvents events;
    server_object server(options_for(data));
    EXPECT_EQ(server.get_server_state(), c.requested);
    size_t told = 0;
    for (const auto& e : events.events()) {
        if (e.event_id != event_polling_off)
            continue;
        ++told;
        EXPECT_NE(e.text.find(c.stored ? "ServiceState is 0 in '" + data.settings() + "'"
                                       : "'" + data.settings() + "' holds no ServiceState"),
                  std::string::npos)
            << e.text;
        EXPECT_NE(e.text.find("\"Запустить службу\""), std::string::npos) << e.text;
    }
    EXPECT_EQ(told, c.requested == 0 ? 1u : 0u);
    if (c.runs_at_start) {
        // A Start while the first run comes up joins it rather than starting another.
        EXPECT_TRUE(server.request_start());
        EXPECT_EQ(server.run_count(), 1u);
        EXPECT_FALSE(server.program_stopped());
    } else {
        EXPECT_EQ(server.run_count(), 0u);
        EXPECT_TRUE(server.program_stopped());
    }
    EXPECT_EQ(stored_state(data), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Service, RequestedState,
                         ::testing::Values(StateCase{std::nullopt, 0, false},
                                           StateCase{0, 0, false}, StateCase{1, 1, true},
                                           StateCase{5, 1, true}));

TEST(ServerObject, StartWritesOneAndStopWritesZero) {
    TempFolder data;
    server_object server(options_for(data));
    ASSERT_TRUE(server.request_start());
    EXPECT_EQ(stored_state(data), 1);
    EXPECT_EQ(server.get_server_state(), 1u);
    server.request_stop();
    EXPECT_TRUE(server.program_stopped());
    EXPECT_EQ(stored_state(data), 0);
    EXPECT_EQ(server.get_server_state(), 0u);
}

// A save pauses polling in memory only: the stored ServiceState stays 1 all through, so a
// service killed meanwhile polls again at its next start. The run after the save is a new
// one, which loads what was saved. A client's own Stop and Start still store their state.
TEST(ServerObject, ASavePausesPollingWithoutStoringThePause) {
    TempFolder data;
    server_object server(options_for(data));
    ASSERT_TRUE(server.request_start());
    ASSERT_EQ(stored_state(data), 1);
    ASSERT_TRUE(wait_for_first_pass());

    EXPECT_TRUE(server.pause_for_save(10s));
    EXPECT_TRUE(server.program_stopped());
    EXPECT_EQ(stored_state(data), 1);
    EXPECT_EQ(server.get_server_state(), 1u);
    EXPECT_TRUE(server.resume_after_save(std::chrono::milliseconds::max()));
    EXPECT_FALSE(server.program_stopped());
    EXPECT_EQ(server.run_count(), 2u);
    EXPECT_EQ(stored_state(data), 1);

    // Polling that a client stopped stays stopped through a save.
    server.request_stop();
    EXPECT_EQ(stored_state(data), 0);
    EXPECT_TRUE(server.pause_for_save(0ms));
    EXPECT_FALSE(server.resume_after_save(std::chrono::milliseconds::max()));
    EXPECT_TRUE(server.program_stopped());
    EXPECT_EQ(server.run_count(), 2u);
    EXPECT_EQ(stored_state(data), 0);
}

TEST(ServerObject, StopEndsPollingWithoutLosingData) {
    TempFolder data;
    server_object server(options_for(data));
    CapturedEvents events;
    stub_journal_clear();
    ASSERT_TRUE(server.request_start());
    // The item of the start is written by the loop's first pass, that of the last poll by
    // the pass after Stop.
    ASSERT_TRUE(wait_for_first_pass());
    server.request_stop();
    // The stub engine hands the writer one item when it starts and one in its last poll.
    std::vector<std::string> order;
    for (const auto& line : stub_journal())
        if (line == "Stop" || line == "UnPrepare" || line.rfind("dllf", 0) == 0)
            if (line != "dllfLoadConfig")
                order.push_back(line);
    ASSERT_GE(order.size(), 4u);
    const std::vector<std::string> tail(order.end() - 4, order.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Stop", "dllfExecute wrote 1", "UnPrepare",
                                              "dllfUnPrepareWriter wrote 0"}));
    EXPECT_EQ(events.ids(), (std::vector<uint32_t>{event_start_program, event_stop_program}));
    EXPECT_EQ(events.events()[0].text, "Start Program");
    EXPECT_EQ(events.events()[1].text, "Stop program");
}

TEST(ServerObject, FailedStartIsReportedAndAStartRetries) {
    TempFolder data;
    ov::platform::Settings(data.settings()).set_number("ServiceState", 1);
    CapturedEvents events;
    ServerOptions o = options_for(data);
    o.plugin_folder = data.path();  // no plug-ins there
    server_object server(o);
    // The first run starts by itself and fails; a Start made before it ended would join it,
    // one made after would start the next, so the test waits for its end.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!(server.run_count() == 1 && server.program_stopped()) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(server.run_count(), 1u);
    ASSERT_TRUE(server.program_stopped());
    const auto ids = events.ids();
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids, (std::vector<uint32_t>{event_start_program, event_writer_not_loaded,
                                          event_plugins_not_bound, event_stop_program}));
    EXPECT_EQ(events.events()[2].type, ov::platform::event_type_information);
    EXPECT_NE(events.events()[2].text.find("OVWrtr.so"), std::string::npos);
    // The request stays, in memory and stored; a Start tries again.
    EXPECT_EQ(server.get_server_state(), 1u);
    EXPECT_EQ(stored_state(data), 1);
    EXPECT_TRUE(server.program_stopped());
    const uint64_t runs = server.run_count();
    EXPECT_FALSE(server.request_start());
    EXPECT_EQ(server.run_count(), runs + 1);
}

TEST(ServerObject, StartAndStopFromSeveralThreadsNeverOverlapRuns) {
    TempFolder data;
    server_object server(options_for(data));
    stub_journal_clear();
    std::vector<std::jthread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&server, t] {
            for (int i = 0; i < 40; ++i) {
                if ((i + t) % 2 == 0)
                    server.request_start();
                else
                    server.request_stop();
            }
        });
    callers.clear();
    server.request_stop();
    EXPECT_TRUE(server.program_stopped());
    EXPECT_TRUE(journal_lines("OVERLAP").empty());
    // Every run that started its engine also unprepared it.
    EXPECT_EQ(journal_lines("Start").size(), journal_lines("UnPrepare").size());
    EXPECT_GT(server.run_count(), 0u);
}

TEST(ServerObject, ShutdownKeepsTheStoredStateAndDrainsTheWriter) {
    TempFolder data;
    server_object server(options_for(data));
    stub_journal_clear();
    ASSERT_TRUE(server.request_start());
    // Only what comes after the loop's first pass is the shutdown's to drain.
    ASSERT_TRUE(wait_for_first_pass());
    stub_journal_clear();
    EXPECT_TRUE(server.shutdown(10s));
    EXPECT_EQ(server.get_server_state(), 0u);
    EXPECT_EQ(stored_state(data), 1);
    EXPECT_EQ(journal_lines("dllfExecute wrote"), std::vector<std::string>{"dllfExecute wrote 1"});
    // After a shutdown nothing starts again.
    EXPECT_FALSE(server.request_start());
}

TEST(ServerObject, AlarmCallbacksReachWriterAndDispatcherInOrder) {
    TempFolder data;
    server_object server(options_for(data));
    stub_journal_clear();
    ASSERT_TRUE(server.request_start());
    void* engine = dlopen((stub_folder("log") + "OVRdr.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(engine, nullptr);
    auto raise_and_release =
        reinterpret_cast<void (*)(qlm_snmp_alarm_record*)>(dlsym(engine, "stub_raise_and_release"));
    ASSERT_NE(raise_and_release, nullptr);
    auto record = qlm_snmp_alarm_record::create();
    ASSERT_TRUE(wait_for_first_pass());
    stub_journal_clear();
    raise_and_release(record.get());
    auto dispatcher = server.current_dispatcher();
    ASSERT_TRUE(dispatcher);
    dispatcher->wait_idle();
    EXPECT_EQ(journal_lines("dllf"),
              (std::vector<std::string>{"dllfAddAlarm", "dllfReleaseAlarm"}));
    server.request_stop();
    dlclose(engine);
}

size_t count_of(const CapturedEvents& events, uint32_t id) {
    const auto ids = events.ids();
    return static_cast<size_t>(std::count(ids.begin(), ids.end(), id));
}

// A stored configuration that does not load starts no polling: polling it empty would
// rewrite the counter state for no device. The requested state stays, and the next start
// after the file was mended polls.
TEST(ServerObject, AConfigurationThatDoesNotLoadStartsNoPolling) {
    TempFolder data;
    ov::platform::set_data_folder(data.path());
    std::ofstream(data.path() + "Orvane.cfg", std::ios::binary) << "not a configuration";
    ov::platform::Settings(data.settings()).set_number("ServiceState", 1);
    CapturedEvents events;
    stub_journal_clear();
    server_object server(options_for(data, "clients"));
    EXPECT_FALSE(server.request_start());
    EXPECT_TRUE(server.program_stopped());
    EXPECT_TRUE(journal_lines("Start").empty());
    EXPECT_TRUE(journal_lines("dllfPrepareWriter").empty());
    ASSERT_EQ(count_of(events, event_config_not_loaded), 1u);
    for (const auto& e : events.events()) {
        if (e.event_id == event_config_not_loaded) {
            EXPECT_NE(e.text.find("Polling does not start"), std::string::npos) << e.text;
        }
    }
    EXPECT_EQ(server.get_server_state(), 1u);
    EXPECT_EQ(stored_state(data), 1);

    ASSERT_EQ(qlm_snmp_config().write_file(data.path() + "Orvane.cfg"), 0);
    EXPECT_TRUE(server.request_start());
    EXPECT_EQ(journal_lines("Start").size(), 1u);
    server.request_stop();
}

// A settings file damaged while the service runs changes nothing: the storage read before
// is kept, and the damage is reported once.
TEST(ServerObject, ASettingsFileDamagedWhileRunningKeepsTheValuesReadBefore) {
    TempFolder data;
    ov::platform::Settings(data.settings()).set_number("StorageType", 1);
    server_object server(options_for(data, "sql"));
    ASSERT_TRUE(server.request_start());
    const std::string damaged = "StorageType=number:1\nServiceState=number:1\nnot a setting\n";
    std::ofstream(data.settings(), std::ios::trunc) << damaged;

    CapturedEvents events;
    stub_journal_clear();
    server.request_stop();
    EXPECT_TRUE(server.request_start());
    server.request_stop();
    EXPECT_TRUE(server.request_start());
    // Still the SQL storage (the log-file plug-ins are not in this folder).
    EXPECT_EQ(count_of(events, event_plugins_not_bound), 0u);
    ASSERT_EQ(count_of(events, event_settings_trouble), 1u);
    for (const auto& e : events.events()) {
        if (e.event_id == event_settings_trouble) {
            EXPECT_NE(e.text.find("line 3"), std::string::npos) << e.text;
        }
    }
    // Never rewritten while damaged.
    EXPECT_EQ(ov::test::read_text(data.settings()), damaged);
    server.request_stop();
}

}  // namespace
}  // namespace ov::service

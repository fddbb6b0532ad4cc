// The engine's settings: defaults, values in range, and values out of range reported and
// replaced by the default.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/event_log.h"
#include "platform/settings.h"
#include "poller/engine_settings.h"

namespace ov::test {
namespace {

// Each row gives the test's name, the number stored under SnmpRequestVariables (nullopt stores
// nothing), the request_variables value the reader must produce, and whether any log event must
// name the setting.
struct VariablesCase {
    const char* name;
    std::optional<int64_t> stored;
    size_t used;
    bool reported;
};

class RequestVariables : public ::testing::TestWithParam<VariablesCase> {};

TEST_P(RequestVariables, AreTakenInRangeElseTheDefault) {
    namespace fs = std::filesystem;
    // The process id in the file name keeps test processes that run at the same time from sharing
    // one settings file.
    const fs::path path =
        fs::temp_directory_path() / ("ov_engine_settings_" + std::to_string(getpid()) + ".conf");
    // Removing a file left by an earlier run keeps its value out, since the Missing row depends on
    // nothing being stored.
    fs::remove(path);
    ov::platform::Settings settings(path.string());
    if (GetParam().stored)
        settings.set_number("SnmpRequestVariables", *GetParam().stored);
    // The sink is installed before read_snmp_settings runs so that its report lands in the sink,
    // and it stays installed until the scope ends.
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scoped(sink);
    EXPECT_EQ(ov::poller::read_snmp_settings(settings).request_variables, GetParam().used);
    bool reported = false;
    // Any captured event whose text contains the setting's name counts as a report.
    for (const auto& event : sink->events())
        reported |= event.text.find("SnmpRequestVariables") != std::string::npos;
    EXPECT_EQ(reported, GetParam().reported);
    fs::remove(path);
}

// 1 and 1000 are kept as stored. 0 and 1001 are out of range, so they give the default 50 with a
// report. With nothing stored the default 50 comes back without one.
INSTANTIATE_TEST_SUITE_P(Cases, RequestVariables,
                         ::testing::Values(VariablesCase{"Missing", std::nullopt, 50, false},
                                           VariablesCase{"One", 1, 1, false},
                                           VariablesCase{"Largest", 1000, 1000, false},
                                           VariablesCase{"Zero", 0, 50, true},
                                           VariablesCase{"TooMany", 1001, 50, true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ov::test

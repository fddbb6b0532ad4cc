#include "service/service_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "platform/error.h"
#include "platform/settings.h"
#include "rpc/rpc_server.h"
#include "service_test_support.h"

namespace ov::service {
namespace {

using test::TempFolder;

// The message of check_settings_file for a file of these lines; empty when it passes.
std::string refusal_of(const TempFolder& data, const std::string& lines) {
    std::ofstream(data.settings(), std::ios::trunc) << lines;
    try {
        check_settings_file(data.settings());
    } catch (const ov::Error& e) {
        return e.what();
    }
    return {};
}

std::string number_line(const std::string& name, int64_t value) {
    return name + "=number:" + std::to_string(value) + "\n";
}

// Values that let every bound of the others stand (the budget holds the largest frame,
// the longest first block fits under the longest block).
const std::map<std::string, int64_t>& loosest() {
    static const std::map<std::string, int64_t> values = {{"RpcMaxFrameSize", 64 * 1024},
                                                          {"RpcRequestBudget", int64_t{1} << 40},
                                                          {"RpcLoginBlockTime", 1},
                                                          {"RpcLoginBlockTimeMax", 7 * 86400}};
    return values;
}

// The loosest values of all but name, as lines.
std::string loosest_but(const std::string& name) {
    std::string lines;
    for (const auto& [other, fitting] : loosest())
        if (other != name)
            lines += number_line(other, fitting);
    return lines;
}

// Every known value, written with the other type or beyond its range, stops the start
// with the file, the line, the name and the value named; its bounds themselves pass.
TEST(SettingsFile, EveryKnownValueIsCheckedForItsTypeAndRange) {
    TempFolder data;
    const std::string first = "# settings\n";
    for (const auto& [name, rule] : known_settings()) {
        SCOPED_TRACE(name);
        const bool number = rule.kind == setting_kind::number;
        const std::string wrong_type = number ? name + "=text:5\n" : name + "=number:5\n";
        std::string told = refusal_of(data, first + wrong_type);
        EXPECT_NE(told.find(data.settings()), std::string::npos) << told;
        EXPECT_NE(told.find("line 2: " + name + "="), std::string::npos) << told;
        EXPECT_NE(
            told.find(number ? "is a text, it must be number:" : "is a number, it must be text:"),
            std::string::npos)
            << told;
        if (rule.secret)
            EXPECT_EQ(told.find(":5"), std::string::npos) << "a secret is not repeated: " << told;
        else
            EXPECT_NE(told.find(number ? "text:5" : "number:5"), std::string::npos) << told;
        if (!number)
            continue;

        EXPECT_EQ(refusal_of(data, first + number_line(name, rule.low) + loosest_but(name)), "");
        EXPECT_EQ(refusal_of(data, first + number_line(name, rule.high) + loosest_but(name)), "");
        for (const int64_t beyond : {rule.low - 1, rule.high + 1}) {
            if (beyond == INT64_MAX || beyond == INT64_MIN)
                continue;
            told = refusal_of(data, first + number_line(name, beyond));
            EXPECT_NE(told.find(data.settings()), std::string::npos) << told;
            EXPECT_NE(
                told.find("line 2: " + name + "=number:" + std::to_string(beyond) + " is outside " +
                          std::to_string(rule.low) + " to " + std::to_string(rule.high)),
                std::string::npos)
                << told;
        }
    }
}

// The transport reads its values itself; the start's ranges must be the ones it takes, or
// a value would pass the check and still be refused (or defaulted) later.
TEST(SettingsFile, TheTransportTakesExactlyTheRangesTheStartChecks) {
    TempFolder data;
    const auto accepted = [&](const std::string& name, int64_t value) {
        std::ofstream(data.settings(), std::ios::trunc)
            << loosest_but(name) << number_line(name, value);
        try {
            rpc::RpcServerOptions::fromSettings(platform::Settings(data.settings()));
            return true;
        } catch (const ov::Error&) {
            return false;
        }
    };
    int checked = 0;
    for (const auto& [name, rule] : known_settings()) {
        if (name.rfind("Rpc", 0) != 0 || rule.kind != setting_kind::number)
            continue;
        SCOPED_TRACE(name);
        ++checked;
        EXPECT_TRUE(accepted(name, rule.low));
        EXPECT_TRUE(accepted(name, rule.high));
        EXPECT_FALSE(accepted(name, rule.low - 1));
        EXPECT_FALSE(accepted(name, rule.high + 1));
    }
    EXPECT_GE(checked, 12);
}

bool transport_takes(const TempFolder& data) {
    try {
        rpc::RpcServerOptions::fromSettings(platform::Settings(data.settings()));
        return true;
    } catch (const ov::Error&) {
        return false;
    }
}

struct RelationCase {
    const char* label;
    const char* lines;
    // What the message says; empty: the file passes.
    const char* told;
};

class ValuesThatMustMatch : public ::testing::TestWithParam<RelationCase> {};

// Values that must fit one another, and texts of a fixed form, are named with their line as
// every other wrong value is: the line to mend is the value's own when it is in the file,
// else the one of the value it does not fit. The start refuses what the transport would.
TEST_P(ValuesThatMustMatch, AreNamedWithTheLineToMend) {
    const auto& c = GetParam();
    TempFolder data;
    const std::string told = refusal_of(data, c.lines);
    if (*c.told == '\0') {
        EXPECT_EQ(told, "");
        EXPECT_TRUE(transport_takes(data));
        return;
    }
    EXPECT_NE(told.find("Settings file '" + data.settings() + "'"), std::string::npos) << told;
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    EXPECT_FALSE(transport_takes(data));
}

INSTANTIATE_TEST_SUITE_P(
    SettingsFile, ValuesThatMustMatch,
    ::testing::Values(
        RelationCase{"BudgetBelowFrame",
                     "RpcMaxFrameSize=number:134217728\nRpcRequestBudget=number:67108864\n",
                     "line 2: RpcRequestBudget=number:67108864 is less than RpcMaxFrameSize "
                     "134217728 (line 1); it must be at least that"},
        RelationCase{"BudgetBelowDefaultFrame", "# budget\nRpcRequestBudget=number:1048576\n",
                     "line 2: RpcRequestBudget=number:1048576 is less than RpcMaxFrameSize "
                     "67108864 (its default)"},
        RelationCase{"CallerBudgetBelowFrame",
                     "RpcRequestBudgetPerCaller=number:1048576\nRpcMaxFrameSize=number:2097152\n",
                     "line 1: RpcRequestBudgetPerCaller=number:1048576 is less than "
                     "RpcMaxFrameSize 2097152 (line 2)"},
        RelationCase{"FrameAboveDefaultBudget", "RpcMaxFrameSize=number:536870912\n",
                     "line 1: RpcMaxFrameSize=number:536870912 is more than RpcRequestBudget "
                     "268435456 (its default); set RpcRequestBudget to at least that"},
        RelationCase{"FirstBlockAboveDefaultLongest", "RpcLoginBlockTime=number:7200\n",
                     "line 1: RpcLoginBlockTime=number:7200 is more than RpcLoginBlockTimeMax "
                     "3600 (its default)"},
        RelationCase{"SocketModeNotOctal", "RpcSocketMode=text:999\n",
                     "line 1: RpcSocketMode=text:999 is no octal file mode"},
        RelationCase{"SocketModeTooLarge", "RpcSocketMode=text:17777\n",
                     "line 1: RpcSocketMode=text:17777 is no octal file mode"},
        RelationCase{"BudgetsEqualToFrame",
                     "RpcMaxFrameSize=number:1048576\nRpcRequestBudget=number:1048576\n"
                     "RpcRequestBudgetPerCaller=number:1048576\n",
                     ""},
        RelationCase{
            "ReserveLeavesNoFrame",
            "RpcRequestBudget=number:134217728\nRpcRequestBudgetReserve=number:100000000\n",
            "line 2: RpcRequestBudgetReserve=number:100000000 leaves less than "
            "RpcMaxFrameSize 67108864 (its default) of RpcRequestBudget 134217728 "
            "(line 1); it must be at most 67108864"},
        RelationCase{"ReserveLeavesAFrame",
                     "RpcRequestBudget=number:134217728\nRpcRequestBudgetReserve=number:67108864\n",
                     ""},
        RelationCase{"SocketModeOctal", "RpcSocketMode=text:0660\n", ""},
        RelationCase{"SocketModeEmpty", "RpcSocketMode=text:\n", ""}),
    [](const ::testing::TestParamInfo<RelationCase>& row) { return row.param.label; });

// Several wrong values are named together, in the order of their lines; a secret's value
// never reaches the message; other programs' values are left alone.
TEST(SettingsFile, AllWrongValuesAreNamedInLineOrder) {
    TempFolder data;
    const std::string told = refusal_of(data,
                                        "RpcRequestTimeout=text:5\n"
                                        "OtherProgram=text:anything\n"
                                        "DBPassword=number:271828\n"
                                        "RpcMaxStartups=number:0\n"
                                        "SnmpTrapAddress=text:bad\\x01\n");
    const auto timeout = told.find("line 1: RpcRequestTimeout=text:5 is a text");
    const auto password = told.find("line 3: DBPassword=number:(not shown) is a number");
    const auto startups = told.find("line 4: RpcMaxStartups=number:0 is outside 1 to 65535");
    EXPECT_NE(timeout, std::string::npos) << told;
    EXPECT_NE(password, std::string::npos) << told;
    EXPECT_NE(startups, std::string::npos) << told;
    EXPECT_LT(timeout, password);
    EXPECT_LT(password, startups);
    EXPECT_EQ(told.find("271828"), std::string::npos) << told;
    EXPECT_EQ(told.find("OtherProgram"), std::string::npos) << told;
    EXPECT_EQ(told.find("SnmpTrapAddress"), std::string::npos) << told;
}

}  // namespace
}  // namespace ov::service

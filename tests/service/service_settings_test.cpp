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

        EXPECT_EQ(refusal_of(data, first + number_line(name, rule.low)), "");
        EXPECT_EQ(refusal_of(data, first + number_line(name, rule.high)), "");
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
    // Values that let every bound of the others stand (the budget holds the largest frame,
    // the longest first block fits under the longest block).
    const std::map<std::string, int64_t> loosest = {{"RpcMaxFrameSize", 64 * 1024},
                                                    {"RpcRequestBudget", int64_t{1} << 40},
                                                    {"RpcLoginBlockTime", 1},
                                                    {"RpcLoginBlockTimeMax", 7 * 86400}};
    const auto accepted = [&](const std::string& name, int64_t value) {
        std::string lines;
        for (const auto& [other, fitting] : loosest)
            if (other != name)
                lines += number_line(other, fitting);
        std::ofstream(data.settings(), std::ios::trunc) << lines << number_line(name, value);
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

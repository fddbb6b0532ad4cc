#include "platform/data_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace ov::platform;

namespace {

// The folder is computed once per process, so each case runs in a freshly started one
// (the "threadsafe" death-test style re-executes the test program).
class DataFolderPrecedence : public testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Sets ORVANE3_HOME (or clears it for null), applies the arguments, and exits with 0 when
// the data folder is the expected one and the option was taken out of argv.
[[noreturn]] void run_case(const char* home, std::vector<std::string> args,
                           const std::string& expected) {
    if (home) {
        setenv("ORVANE3_HOME", home, 1);
    } else {
        unsetenv("ORVANE3_HOME");
    }
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = take_data_dir_option(static_cast<int>(args.size()), argv.data());
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[static_cast<size_t>(i)]).starts_with("--data-dir"))
            std::exit(2);
    }
    if (argv[static_cast<size_t>(argc)] != nullptr)
        std::exit(3);
    std::exit(data_folder() == expected && data_folder() == expected ? 0 : 1);
}

TEST_F(DataFolderPrecedence, ExecutableFolderWhenNothingIsGiven) {
    EXPECT_EXIT(run_case(nullptr, {"Service"}, executable_folder()), testing::ExitedWithCode(0),
                "");
    EXPECT_EQ(executable_folder().back(), '/');
}

TEST_F(DataFolderPrecedence, EnvironmentVariable) {
    EXPECT_EXIT(run_case("/srv/orvane", {}, "/srv/orvane/"), testing::ExitedWithCode(0), "");
}

TEST_F(DataFolderPrecedence, OptionBeatsTheEnvironment) {
    EXPECT_EXIT(run_case("/srv/orvane", {"--data-dir", "/data/ov/", "Service"}, "/data/ov/"),
                testing::ExitedWithCode(0), "");
    EXPECT_EXIT(run_case("/srv/orvane", {"--data-dir=/data/x"}, "/data/x/"),
                testing::ExitedWithCode(0), "");
}

}  // namespace

// The watch of the files a stored version is made of: every way a file can get other bytes
// or become another file is seen, other files of the folder are not, and where the kernel
// cannot tell (a file reached through a symbolic link, a folder that went away) every look
// says "changed".
#include "service/file_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "service_test_support.h"

namespace ov::service::test {
namespace {

namespace fs = std::filesystem;

void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct Change {
    const char* name;
    std::function<void(const std::string& folder)> make;
    bool seen;
};

void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

class FileWatchChanges : public ::testing::TestWithParam<Change> {};

TEST_P(FileWatchChanges, AreSeenForTheWatchedFilesOnly) {
    TempFolder folder;
    const std::string settings = folder.path() + "settings.conf";
    const std::string config = folder.path() + "Orvane.cfg";
    write(settings, "StorageType=number:0\n");
    write(config, "first");
    file_watch watch({settings, config});
    ASSERT_TRUE(watch.watching());
    EXPECT_TRUE(watch.changed());  // the first look
    EXPECT_FALSE(watch.changed());

    GetParam().make(folder.path());
    EXPECT_EQ(watch.changed(), GetParam().seen);
    EXPECT_FALSE(watch.changed());  // told once
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileWatchChanges,
    ::testing::Values(Change{"written_in_place",
                             [](const std::string& f) { write(f + "Orvane.cfg", "second"); }, true},
                      Change{"appended",
                             [](const std::string& f) {
                                 std::ofstream(f + "settings.conf", std::ios::app)
                                     << "DBHost=text:x\n";
                             },
                             true},
                      Change{"renamed_over",
                             [](const std::string& f) {
                                 write(f + "Orvane.cfg.new", "third");
                                 fs::rename(f + "Orvane.cfg.new", f + "Orvane.cfg");
                             },
                             true},
                      Change{"removed",
                             [](const std::string& f) { fs::remove(f + "settings.conf"); }, true},
                      Change{"mode_changed",
                             [](const std::string& f) {
                                 fs::permissions(f + "Orvane.cfg", fs::perms::owner_read);
                             },
                             true},
                      Change{"another_file_of_the_folder",
                             [](const std::string& f) {
                                 write(f + "Orvane.dat", "state");
                                 write(f + "settings.conf.lock", "");
                                 fs::create_directory(f + "LOG");
                                 write(f + "LOG/Data.log", "line");
                             },
                             false},
                      Change{"only_read",
                             [](const std::string& f) {
                                 std::ifstream in(f + "settings.conf");
                                 std::string line;
                                 std::getline(in, line);
                             },
                             false}),
    [](const ::testing::TestParamInfo<Change>& param_info) { return param_info.param.name; });

// The flag the callers look at on every request: raised by the watch's thread once the
// kernel has an event, lowered by the look that reads it; while nothing happens it stays
// down, so a caller need not ask the kernel.
TEST(FileWatch, AChangeRaisesTheFlagUntilItIsLookedAt) {
    TempFolder folder;
    const std::string config = folder.path() + "Orvane.cfg";
    write(config, "first");
    file_watch watch({config});
    ASSERT_TRUE(watch.watching());
    EXPECT_TRUE(watch.may_have_changed());  // nothing looked at yet
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.may_have_changed());

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        write(config, "round " + std::to_string(round));
        EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return watch.may_have_changed(); }));
        EXPECT_TRUE(watch.changed());
        EXPECT_FALSE(watch.may_have_changed());
        EXPECT_FALSE(watch.changed());
    }
}

TEST(FileWatch, WhereTheKernelCannotTellEveryLookSaysChanged) {
    TempFolder folder;
    TempFolder elsewhere;
    const std::string target = elsewhere.path() + "settings.conf";
    write(target, "StorageType=number:0\n");
    const std::string link = folder.path() + "settings.conf";
    fs::create_symlink(target, link);
    {
        file_watch watch({link});
        EXPECT_FALSE(watch.watching());
        EXPECT_TRUE(watch.changed());
        EXPECT_TRUE(watch.changed());
        EXPECT_TRUE(watch.may_have_changed());
    }

    // A watched folder that goes away.
    TempFolder gone;
    const std::string path = gone.path() + "sub/settings.conf";
    fs::create_directory(gone.path() + "sub");
    write(path, "x");
    file_watch watch({path});
    ASSERT_TRUE(watch.changed());
    ASSERT_FALSE(watch.changed());
    fs::remove_all(gone.path() + "sub");
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.watching());
    EXPECT_TRUE(watch.changed());
    EXPECT_TRUE(watch.may_have_changed());
}

}  // namespace
}  // namespace ov::service::test

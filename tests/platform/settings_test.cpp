/*
 * Tests Settings, a file of one "Key=type:value" entry per line with number and text types. Lines
 * starting with "#" are comments, and the last duplicate of a key wins. The SettingsFile fixture
 * gives each test its own temporary directory and file, plus helpers to read the raw contents,
 * overwrite them and get the permission bits. The tests cover several behaviours: typed lookups
 * that tell a missing key from zero, text escaping, hand edits kept on rewrite, damaged files
 * refused with file and line named, bad keys and paths, owner-only permissions, and no lost values
 * under writers in several threads or forked processes.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/data_folder.h"
#include "platform/error.h"

using ov::platform::Settings;

namespace {

class SettingsFile : public testing::Test {
  protected:
    void SetUp() override {
        // Pid and test name keep tests and concurrent runs apart; the remove_all first clears what
        // a crashed earlier run left.
        m_dir = std::filesystem::temp_directory_path() /
                ("ov_settings_" + std::to_string(getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_path = (m_dir / "settings.conf").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string content() const {
        std::ifstream in(m_path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Replaces the whole file with exactly this text; the temporary stream is flushed and closed
    // at the end of the statement.
    void write(const std::string& text) const { std::ofstream(m_path) << text; }
    mode_t mode() const {
        struct stat st {};
        EXPECT_EQ(::stat(m_path.c_str(), &st), 0);
        // The 07777 mask keeps the permission and special bits but drops the file-type bits, so
        // the result compares directly with 0600.
        return st.st_mode & 07777;
    }

    std::filesystem::path m_dir;
    std::string m_path;
};

TEST_F(SettingsFile, TypedValuesAndMissingToldApartFromZero) {
    Settings s(m_path);
    // A missing file is not an error: the lookup just gives an empty result, which differs from
    // the stored 0 checked below.
    EXPECT_FALSE(s.number("StorageType"));  // no file at all
    s.set_number("StorageType", 0);
    s.set_number("Big", INT64_MIN);
    s.set_text("DBHost", "db.local");
    EXPECT_EQ(s.number("StorageType"), 0);
    EXPECT_FALSE(s.number("ServiceState"));
    EXPECT_EQ(s.number("Big"), INT64_MIN);
    EXPECT_EQ(s.text("DBHost"), "db.local");
    // A value of the other type counts as missing.
    EXPECT_FALSE(s.text("StorageType"));
    EXPECT_FALSE(s.number("DBHost"));
    // Another type replaces the old one.
    s.set_text("StorageType", "1");
    EXPECT_FALSE(s.number("StorageType"));
    s.remove("StorageType");
    EXPECT_FALSE(s.text("StorageType"));
    // Only Big and DBHost remain after the removal.
    EXPECT_EQ(s.all().size(), 2u);
    // The file is created readable and writable by its owner only.
    EXPECT_EQ(mode(), 0600u);
}

TEST_F(SettingsFile, TextsKeepEveryCharacterOnOneLine) {
    Settings s(m_path);
    // The value holds a backslash, a newline followed by what looks like another entry, CR, tab,
    // the 0x01 and 0x7F control bytes, "=", "#", a Cyrillic letter and a literal backslash-n. All
    // of it must come back unchanged.
    const std::string hostile = "a\\b\nInjected=number:1\r\tc\x01\x7F=#Ё \\n";
    s.set_text("Text", hostile);
    s.set_text("Empty", "");
    EXPECT_EQ(s.text("Text"), hostile);
    EXPECT_EQ(s.text("Empty"), "");
    EXPECT_FALSE(s.number("Injected"));
    auto all = s.all();
    EXPECT_EQ(all.size(), 2u);
    const std::string stored = content();
    // Two newlines for two entries: no character inside a value broke its line.
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '\n'), 2);
}

TEST_F(SettingsFile, ReadsTheDocumentedFormatAndKeepsCommentsOnWrite) {
    // Hand-written input: a comment, a blank line, an indented key with blanks around "=", a CRLF
    // ending, a blank after "number:", a trailing blank, and DBHost given twice.
    write(
        "# written by hand\n\n  DBHost = text:h1\r\nSnmpAgentPort=number: 1161 \n"
        "DBHost=text:h2\n");
    Settings s(m_path);
    EXPECT_EQ(s.text("DBHost"), "h2");  // the last line counts
    EXPECT_EQ(s.number("SnmpAgentPort"), 1161);
    s.set_number("SnmpTrapPort", 1162);
    s.set_text("DBHost", "h3");
    // Comment and blank line stay verbatim, and the untouched SnmpAgentPort line keeps its
    // spacing. The earlier DBHost line is dropped and the last one rewritten in its place, while
    // the new key is appended.
    EXPECT_EQ(content(),
              "# written by hand\n\nSnmpAgentPort=number: 1161 \nDBHost=text:h3\n"
              "SnmpTrapPort=number:1162\n");
}

struct DamagedCase {
    const char* content;
    int line;
    // Prints the line number and the content, so a failing parameter can be identified.
    friend std::ostream& operator<<(std::ostream& os, const DamagedCase& c) {
        return os << "line " << c.line << " of \"" << c.content << "\"";
    }
};

class DamagedSettings : public SettingsFile, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedSettings, RefusedNamingFileAndLineAndNeverRewritten) {
    write(GetParam().content);
    Settings s(m_path);
    std::string where = "line " + std::to_string(GetParam().line);
    try {
        // Construction succeeded on the damaged file; the damage shows on the first lookup, whose
        // message must name both the path and the line.
        s.number("A");
        FAIL() << "a damaged file was read";
    } catch (const ov::Error& e) {
        EXPECT_NE(std::string(e.what()).find(m_path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
    }
    EXPECT_THROW(s.set_number("A", 1), ov::Error);
    // The refused write left the damaged file byte-for-byte as it was.
    EXPECT_EQ(content(), GetParam().content);
}

// Cases: no "=", an empty key, a value with no type, a fraction, an overflowing number, an empty
// number, an unknown escape, a trailing backslash, a short \x escape, a raw control byte, and an
// unknown type. Line numbers count comment lines too.
INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedSettings,
    testing::Values(DamagedCase{"A=number:1\nno equals sign\n", 2}, DamagedCase{"=number:1\n", 1},
                    DamagedCase{"A=1\n", 1}, DamagedCase{"# ok\nA=number:1.5\n", 2},
                    DamagedCase{"A=number:99999999999999999999\n", 1},
                    DamagedCase{"A=number:\n", 1}, DamagedCase{"A=text:bad\\q\n", 1},
                    DamagedCase{"A=text:cut\\\n", 1}, DamagedCase{"A=text:\\x4\n", 1},
                    DamagedCase{"A=text:ok\nB=text:\x01\n", 2}, DamagedCase{"A=bool:true\n", 1}));

TEST_F(SettingsFile, WriteFailuresNameTheFile) {
    // The parent directory does not exist, so the write fails, and the message names the file.
    Settings s((m_dir / "missing" / "settings.conf").string());
    try {
        s.set_number("A", 1);
        FAIL();
    } catch (const ov::Error& e) {
        EXPECT_NE(std::string(e.what()).find("missing/settings.conf"), std::string::npos);
    }
    Settings good(m_path);
    // Empty keys, keys containing "=" or a newline, keys with leading or trailing blanks, and keys
    // starting with "#" are refused. The check below shows no file was created by these attempts.
    for (const char* bad : {"", "A=B", " A", "A ", "#A", "A\nB"}) {
        EXPECT_THROW(good.set_number(bad, 1), ov::Error) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(SettingsFile, ReplacedFileIsMode0600) {
    write("A=number:1\n");
    // A file already at 0644 becomes 0600 once rewritten, and the existing entry A survives the
    // rewrite.
    std::filesystem::permissions(m_path, std::filesystem::perms(0644));
    Settings(m_path).set_number("B", 2);
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(Settings(m_path).number("A"), 1);
    // No temporary files stay behind.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
        auto name = entry.path().filename().string();
        // Only the settings file and its lock file may remain in the directory.
        EXPECT_TRUE(name == "settings.conf" || name == "settings.conf.lock") << name;
    }
}

TEST_F(SettingsFile, ConcurrentWritersFromThreadsKeepEveryValue) {
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread has its own Settings on the same path and writes distinct keys. If one
        // writer's update overwrote another's, keys would be lost and fewer than 4 × 25 = 100
        // would be found.
        threads.emplace_back([this, t] {
            Settings s(m_path);
            for (int i = 0; i < kEach; ++i)
                s.set_number("T" + std::to_string(t) + "_" + std::to_string(i), i);
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(Settings(m_path).all().size(), static_cast<size_t>(kThreads * kEach));
}

TEST_F(SettingsFile, ConcurrentWritersFromProcessesKeepEveryValue) {
    constexpr int kProcesses = 2, kEach = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Separate processes share no memory, so the writers must coordinate through the file
        // system to keep all 2 × 40 = 80 keys.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 0;
            try {
                Settings s(m_path);
                for (int i = 0; i < kEach; ++i) {
                    s.set_text("P" + std::to_string(p) + "_" + std::to_string(i), "v");
                }
            } catch (...) {
                rc = 1;
            }
            // _exit skips atexit handlers and static destructors, so the child neither runs the
            // parent's test teardown nor flushes duplicated stdio buffers.
            _exit(rc);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(Settings(m_path).all().size(), static_cast<size_t>(kProcesses * kEach));
}

TEST_F(SettingsFile, DefaultPathFollowsTheEnvironmentThenTheDataFolder) {
    // The environment variable takes precedence; without it, the path is built from the data
    // folder.
    setenv("ORVANE3_SETTINGS", m_path.c_str(), 1);
    EXPECT_EQ(Settings::default_path(), m_path);
    unsetenv("ORVANE3_SETTINGS");
    EXPECT_EQ(Settings::default_path(), ov::platform::data_folder() + "settings.conf");
}

}  // namespace

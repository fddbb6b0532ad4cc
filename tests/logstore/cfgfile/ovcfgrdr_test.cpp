// OVCfgRdr.so through its exports, as the service and the engine call them: the file in the
// data folder, fixed at the first call whatever the working directory does later.
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "logstore/cfgfile/config_file_store.h"
#include "logstore/cfgfile/ovcfgrdr_api.h"
#include "logstore/logstore_test_support.h"
#include "model/config.h"
#include "platform/data_folder.h"
#include "platform/event_log.h"
#include "platform/shared_library.h"

namespace ov::test {
namespace {

// The data folder of the whole program: the plug-in keeps the path of its first call.
std::string& data_folder_path() {
    // A function-local static holds the one path that the environment fills before any test runs
    // and that every fixture reads back, so all tests name the same file the plug-in fixed at its
    // first call.
    static std::string path;
    return path;
}

// Sets up one data folder for the whole run before the first test, because the plug-in takes its
// file path at its first call and keeps it.
class DataFolderEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // The process id in the name keeps test programs that run side by side out of each other's
        // folder.
        m_folder = fs::temp_directory_path() / ("ov_cfgrdr_" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        data_folder_path() = m_folder.string() + "/";
        ov::platform::set_data_folder(data_folder_path());
        ::setenv("ORVANE3_SETTINGS", (data_folder_path() + "settings.conf").c_str(), 1);
    }
    // The error_code overload keeps a failed removal at the end of the run from throwing.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

  private:
    fs::path m_folder;
};

// Registered from a namespace-scope initializer, so it is in place before the tests run; gtest
// owns the object afterwards.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new DataFolderEnvironment);

class OVCfgRdr : public ::testing::Test {
  protected:
    void SetUp() override {
        // The library is opened in the member initializer; an open that failed stops the test
        // here, with the reason put into load_error.
        ASSERT_TRUE(library) << load_error;
        save = library.get<dllfSaveConfig_ptr>("dllfSaveConfig");
        load = library.get<dllfLoadConfig_ptr>("dllfLoadConfig");
        create = library.get<dllfCreateDatabaseObjects_ptr>("dllfCreateDatabaseObjects");
        ASSERT_TRUE(save && load && create);
        // The folder is shared by all tests of the run, so each starts with neither the
        // configuration nor its checksum left by another.
        std::error_code ignored;
        fs::remove(path, ignored);
        fs::remove(path + ".sha256", ignored);
    }

    // Declared before library, so it already exists when library's initializer writes the open
    // error into it.
    std::string load_error;
    ov::platform::SharedLibrary library = ov::platform::SharedLibrary::open(
        ov::platform::executable_folder() + "OVCfgRdr.so", &load_error);
    dllfSaveConfig_ptr save = nullptr;
    dllfLoadConfig_ptr load = nullptr;
    dllfCreateDatabaseObjects_ptr create = nullptr;
    std::string path = data_folder_path() + "Orvane.cfg";
    std::shared_ptr<ov::platform::CapturingSink> events =
        std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink sink{events};
};

// A null pointer gives 0 from both calls and no file is written.
TEST_F(OVCfgRdr, NullTouchesNoFile) {
    EXPECT_EQ(save(nullptr), 0);
    EXPECT_EQ(load(nullptr), 0);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(OVCfgRdr, KeepsTheConfigurationInTheDataFolderWhateverTheWorkingDirectory) {
    qlm_snmp_config saved;
    saved.set_email_address("noc@example.org");
    saved.set_storage_period_code(12);
    ASSERT_EQ(save(&saved), 0);
    ASSERT_TRUE(fs::exists(path));

    const fs::path old_directory = fs::current_path();
    // Both the working directory and the data folder move away before the load, so the load can
    // only succeed through the path kept from the first call.
    ASSERT_EQ(::chdir("/"), 0);
    ov::platform::set_data_folder("/nonexistent/");
    qlm_snmp_config loaded;
    const int32_t rc = load(&loaded);
    // Put back before the checks, so a failing EXPECT does not leave the later tests in the root
    // folder or on the wrong data folder.
    ov::platform::set_data_folder(data_folder_path());
    fs::current_path(old_directory);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(loaded.email_address(), "noc@example.org");
    EXPECT_EQ(loaded.storage_period_code(), 12);
}

TEST_F(OVCfgRdr, AMissingFileLoadsNothingAndADamagedOneSaysSo) {
    qlm_snmp_config config;
    // No file yet: 0 and no event.
    EXPECT_EQ(load(&config), 0);
    write_text(path, "not a configuration");
    EXPECT_NE(load(&config), 0);
    // One event only: the missing file before it reported nothing.
    ASSERT_EQ(events->events().size(), 1u);
    EXPECT_EQ(events->events()[0].event_id, ov::cfgfile::event_config_file_damaged);
}

// The plug-in writes the checksum beside the file, and refuses a file that no longer
// matches it, whatever the configuration's own reading would make of it.
TEST_F(OVCfgRdr, SavesAChecksumAndRefusesAFileThatNoLongerMatchesIt) {
    qlm_snmp_config saved;
    saved.set_email_address("noc@example.org");
    ASSERT_EQ(save(&saved), 0);
    std::string bytes = read_text(path);
    EXPECT_EQ(read_text(path + ".sha256"),
              ov::cfgfile::sha256_hex({bytes.begin(), bytes.end()}) + "  Orvane.cfg\n");
    // Flipping one bit of the last byte changes the file's SHA-256, so the stored checksum no
    // longer matches.
    bytes.back() = static_cast<char>(bytes.back() ^ 1);
    write_text(path, bytes);
    qlm_snmp_config loaded;
    EXPECT_EQ(load(&loaded), config_file_checksum_mismatch);
    // The refused load leaves the object as it was, so the address is still the empty one of a new
    // configuration.
    EXPECT_EQ(loaded.email_address(), "");
    ASSERT_EQ(events->events().size(), 1u);
    EXPECT_EQ(events->events()[0].event_id, ov::cfgfile::event_config_file_damaged);
}

TEST_F(OVCfgRdr, HasNoDatabaseObjectsToCreate) {
    // Whatever the arguments, null or not, the call does nothing and returns 0.
    EXPECT_EQ(create(1, nullptr, 1, 1, 1, "host", "db", 0, "sa", "pw", 0, "u", "p"), 0);
    EXPECT_EQ(
        create(0, nullptr, 0, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr), 0);
}

}  // namespace
}  // namespace ov::test

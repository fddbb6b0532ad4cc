// The file configuration store: a first start, a round trip, damaged files that are
// reported and never lost, a save that fails, and a reader that survives any file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logstore/cfgfile/config_file_store.h"
#include "logstore/logstore_test_support.h"
#include "model/config.h"
#include "model/config_blob.h"
#include "platform/event_log.h"
#include "platform/settings.h"

namespace ov::test {
namespace {

using ov::cfgfile::ConfigFileStore;
using ov::platform::CapturingSink;
using ov::platform::ScopedLogSink;

constexpr int64_t save_time = 1718000000;  // 2024-06-10 06:13:20 UTC

void fill(qlm_snmp_config& config) {
    config.set_email_address("noc@example.org");
    config.set_email_server("mail.example.org");
    config.set_email_server_password("secret");
    config.set_storage_period_code(9);
    config.set_delete_obsolete_files(0);
    config.set_obsolete_files_folder("/srv/orvane/old");
    config.set_sql_server_host("db.example.org");
    config.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_float>(config.new_id(), "Температура", 0, "C"));
    config.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_float>(config.new_id(), "Влажность", 1, "%"));
    config.add_alarm(std::make_unique<qlm_snmp_alarm>(config.new_id(), "Дежурный", 2));
}

// The configuration as its enciphered blob, to compare two configurations whole.
std::vector<uint8_t> blob_of(const qlm_snmp_config& config) {
    config_blob blob(qlm_snmp_config::initial_blob_capacity);
    EXPECT_EQ(config.serialize(blob), 0);
    return blob.written();
}

std::vector<uint8_t> bytes_of(const std::string& path) {
    const std::string text = read_text(path);
    return {text.begin(), text.end()};
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    write_text(path, std::string(bytes.begin(), bytes.end()));
}

class ConfigStore : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("ORVANE3_SETTINGS", (folder.path() + "settings.conf").c_str(), 1);
    }
    void TearDown() override { ::unsetenv("ORVANE3_SETTINGS"); }

    size_t events_with(uint32_t id) const {
        size_t n = 0;
        for (const auto& e : events->events())
            n += e.event_id == id ? 1 : 0;
        return n;
    }
    // A configuration the loads below must leave as it is.
    static std::unique_ptr<qlm_snmp_config> marked() {
        auto config = std::make_unique<qlm_snmp_config>();
        config->set_email_address("before");
        return config;
    }
    std::vector<uint8_t> saved_file() {
        qlm_snmp_config config;
        fill(config);
        EXPECT_EQ(store.save(config), 0);
        return bytes_of(path);
    }

    TempFolder folder{"cfgstore"};
    std::string path = folder.path() + "Orvane.cfg";
    int64_t now = save_time;
    ConfigFileStore store{path, [this] { return now; }};
    std::shared_ptr<CapturingSink> events = std::make_shared<CapturingSink>();
    ScopedLogSink sink{events};
};

TEST_F(ConfigStore, AMissingFileIsAFirstStart) {
    auto config = marked();
    const auto before = blob_of(*config);
    EXPECT_EQ(store.load(*config), 0);
    EXPECT_EQ(blob_of(*config), before);
    EXPECT_TRUE(events->events().empty());
}

TEST_F(ConfigStore, ASavedConfigurationLoadsBackWhole) {
    qlm_snmp_config saved;
    fill(saved);
    ASSERT_EQ(store.save(saved), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // it carries passwords
    qlm_snmp_config loaded;
    ASSERT_EQ(store.load(loaded), 0);
    EXPECT_EQ(blob_of(loaded), blob_of(saved));
    EXPECT_EQ(loaded.obsolete_files_folder(), "/srv/orvane/old");
    EXPECT_EQ(loaded.measure_type_count(), 2);
    EXPECT_TRUE(events->events().empty());
}

struct DamageCase {
    const char* name;
    void (*damage)(const std::string& path, std::vector<uint8_t> sound);
    const char* cause;
};

class DamagedConfigFile : public ConfigStore, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedConfigFile, IsReportedAsSuchAndLeavesTheObjectAlone) {
    GetParam().damage(path, saved_file());
    auto config = marked();
    const auto before = blob_of(*config);
    const int32_t rc = store.load(*config);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(blob_of(*config), before);
    ASSERT_EQ(events_with(ov::cfgfile::event_config_file_damaged), 1u);
    const std::string text = events->events().back().text;
    EXPECT_NE(text.find("'" + path + "'"), std::string::npos) << text;
    EXPECT_NE(text.find(GetParam().cause), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedConfigFile,
    ::testing::Values(
        DamageCase{"truncated",
                   [](const std::string& p, std::vector<uint8_t> b) {
                       b.resize(b.size() / 2);
                       write_bytes(p, b);
                   },
                   "is damaged"},
        DamageCase{"empty", [](const std::string& p, std::vector<uint8_t>) { write_text(p, ""); },
                   "is damaged"},
        DamageCase{"garbage",
                   [](const std::string& p, std::vector<uint8_t> b) {
                       for (auto& byte : b)
                           byte = static_cast<uint8_t>(byte * 7 + 1);
                       write_bytes(p, b);
                   },
                   "is damaged"},
        DamageCase{"other_pass_phrase",
                   [](const std::string& p, std::vector<uint8_t>) {
                       ov::platform::Settings settings;
                       settings.set_text("BlobPassPhrase", "another phrase");
                       qlm_snmp_config config;
                       fill(config);
                       ASSERT_EQ(config.write_file(p), 0);
                       settings.remove("BlobPassPhrase");
                   },
                   "another pass phrase"},
        DamageCase{"a_folder",
                   [](const std::string& p, std::vector<uint8_t>) {
                       fs::remove(p);
                       fs::create_directory(p);
                   },
                   "cannot be read"}),
    [](const ::testing::TestParamInfo<DamageCase>& p) { return std::string(p.param.name); });

TEST_F(ConfigStore, ASaveOverADamagedFileKeepsItBeside) {
    std::vector<uint8_t> damaged = saved_file();
    damaged.resize(damaged.size() - 3);
    write_bytes(path, damaged);

    qlm_snmp_config config;
    fill(config);
    config.set_email_address("after@example.org");
    ASSERT_EQ(store.save(config), 0);
    const std::string copy = path + ".damaged-20240610061320";
    EXPECT_EQ(bytes_of(copy), damaged);
    EXPECT_EQ(events_with(ov::cfgfile::event_config_copy_kept), 1u);
    qlm_snmp_config loaded;
    ASSERT_EQ(store.load(loaded), 0);
    EXPECT_EQ(loaded.email_address(), "after@example.org");

    // A sound file is replaced without a copy; a damaged one in the same second gets its
    // own copy name.
    ASSERT_EQ(store.save(config), 0);
    EXPECT_EQ(events_with(ov::cfgfile::event_config_copy_kept), 1u);
    write_text(path, "garbage");
    ASSERT_EQ(store.save(config), 0);
    EXPECT_EQ(read_text(copy + "-1"), "garbage");
    EXPECT_EQ(bytes_of(copy), damaged);
    EXPECT_EQ(file_names(folder.path()),
              (std::vector<std::string>{"Orvane.cfg", "Orvane.cfg.damaged-20240610061320",
                                        "Orvane.cfg.damaged-20240610061320-1"}));
}

TEST_F(ConfigStore, AFailedSaveReturnsItsErrorAndSaysWhy) {
    ConfigFileStore nowhere(folder.path() + "missing/Orvane.cfg");
    qlm_snmp_config config;
    fill(config);
    EXPECT_EQ(nowhere.save(config), ENOENT);
    ASSERT_EQ(events_with(ov::cfgfile::event_config_save_failed), 1u);
    EXPECT_NE(events->events().back().text.find(folder.path() + "missing/Orvane.cfg"),
              std::string::npos);
}

// Every truncation and many bit flips of a real file: the store never crashes, and a file it
// refuses leaves the object as it was.
TEST_F(ConfigStore, SurvivesAnyDamageToARealFile) {
    const std::vector<uint8_t> sound = saved_file();
    ASSERT_GT(sound.size(), 16u);
    const auto empty = blob_of(qlm_snmp_config());
    auto try_load = [&](const std::vector<uint8_t>& bytes) {
        write_bytes(path, bytes);
        qlm_snmp_config config;
        if (store.load(config) != 0) {
            EXPECT_EQ(blob_of(config), empty);
        }
    };
    for (size_t size = 0; size < sound.size(); ++size)
        try_load(std::vector<uint8_t>(sound.begin(), sound.begin() + static_cast<ptrdiff_t>(size)));
    for (size_t at = 0; at < sound.size(); ++at) {
        for (int bit : {0, 3, 7}) {
            std::vector<uint8_t> flipped = sound;
            flipped[at] ^= static_cast<uint8_t>(1u << bit);
            try_load(flipped);
        }
    }
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> noise(random() % 600);
        for (auto& byte : noise)
            byte = static_cast<uint8_t>(random());
        try_load(noise);
    }
}

}  // namespace
}  // namespace ov::test

// The file configuration store: a first start, a round trip, damaged files that are
// reported and never lost, a save that fails, and a reader that survives any file.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <chrono>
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
    std::chrono::steady_clock::time_point ticks{};
    ConfigFileStore store{path, [this] { return now; }, [this] { return ticks; }};
    std::string checksum = path + ".sha256";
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

// A save writes the file and, beside it, the SHA-256 of its bytes as sha256sum prints it.
TEST_F(ConfigStore, ASaveWritesTheFileAndItsChecksum) {
    const std::vector<uint8_t> bytes = saved_file();
    EXPECT_EQ(read_text(checksum), ov::cfgfile::sha256_hex(bytes) + "  Orvane.cfg\n");
    EXPECT_EQ(ov::cfgfile::sha256_hex({'a', 'b', 'c'}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    struct stat st {};
    ASSERT_EQ(::stat(checksum.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(file_names(folder.path()),
              (std::vector<std::string>{"Orvane.cfg", "Orvane.cfg.sha256"}));
    EXPECT_TRUE(events->events().empty());
}

// Every single-bit flip of a saved file is refused, those the configuration's own reading
// would take included, and the object stays as it was; a save then keeps the flipped file.
TEST_F(ConfigStore, EveryBitFlipOfASavedFileIsRefused) {
    const std::vector<uint8_t> sound = saved_file();
    const auto untouched = blob_of(*marked());
    size_t caught_by_checksum = 0;
    for (size_t at = 0; at < sound.size(); ++at) {
        std::vector<uint8_t> flipped = sound;
        flipped[at] ^= static_cast<uint8_t>(1u << (at % 8));
        write_bytes(path, flipped);
        auto config = marked();
        const int32_t rc = store.load(*config);
        ASSERT_NE(rc, 0) << "byte " << at;
        ASSERT_EQ(blob_of(*config), untouched) << "byte " << at;
        caught_by_checksum += rc == config_file_checksum_mismatch ? 1 : 0;
    }
    // Some flips leave a configuration that reads, only the checksum tells them.
    EXPECT_GT(caught_by_checksum, 0u);

    // After a good load, the same failure is reported again at once.
    write_bytes(path, sound);
    ASSERT_EQ(store.load(*marked()), 0);
    std::vector<uint8_t> flipped = sound;
    flipped.back() ^= 1;  // a last byte the blob does not check
    write_bytes(path, flipped);
    events->clear();
    auto config = marked();
    EXPECT_EQ(store.load(*config), config_file_checksum_mismatch);
    ASSERT_EQ(events_with(ov::cfgfile::event_config_file_damaged), 1u);
    EXPECT_NE(events->events().back().text.find("do not match the SHA-256 in '" + checksum + "'"),
              std::string::npos)
        << events->events().back().text;
    qlm_snmp_config fresh;
    fill(fresh);
    ASSERT_EQ(store.save(fresh), 0);
    EXPECT_EQ(bytes_of(path + ".damaged-20240610061320"), flipped);
    EXPECT_EQ(store.load(fresh), 0);
}

// A configuration placed without a checksum file (by hand, or saved before there were
// checksums) loads as it is and gets one with its next save.
TEST_F(ConfigStore, AFileWithoutChecksumLoadsAndGetsOneWithItsNextSave) {
    qlm_snmp_config saved;
    fill(saved);
    ASSERT_EQ(saved.write_file(path), 0);
    qlm_snmp_config loaded;
    ASSERT_EQ(store.load(loaded), 0);
    EXPECT_EQ(blob_of(loaded), blob_of(saved));
    EXPECT_TRUE(events->events().empty());
    EXPECT_FALSE(fs::exists(checksum));

    ASSERT_EQ(store.save(loaded), 0);
    EXPECT_EQ(read_text(checksum), ov::cfgfile::sha256_hex(bytes_of(path)) + "  Orvane.cfg\n");
    EXPECT_TRUE(events->events().empty()) << "a file without checksum is no damaged file";
}

// A checksum file that holds no SHA-256, or another file's, makes the configuration
// untrusted; one that cannot be read keeps it from loading too.
TEST_F(ConfigStore, ADamagedChecksumFileIsADamagedConfiguration) {
    const std::vector<uint8_t> bytes = saved_file();
    struct Case {
        std::string content;
        int32_t rc;
        const char* told;
    };
    for (const Case& c :
         {Case{"", config_file_checksum_damaged, "is damaged (it holds no SHA-256)"},
          Case{"not a checksum\n", config_file_checksum_damaged, "holds no SHA-256"},
          Case{ov::cfgfile::sha256_hex(bytes).substr(0, 63) + "  Orvane.cfg\n",
               config_file_checksum_damaged, "holds no SHA-256"},
          Case{ov::cfgfile::sha256_hex({1, 2, 3}) + "  Orvane.cfg\n", config_file_checksum_mismatch,
               "do not match the SHA-256"}}) {
        SCOPED_TRACE(c.content);
        write_text(checksum, c.content);
        events->clear();
        ticks += std::chrono::hours(25);  // past the wait of a repeated report
        auto config = marked();
        EXPECT_EQ(store.load(*config), c.rc);
        ASSERT_EQ(events_with(ov::cfgfile::event_config_file_damaged), 1u);
        EXPECT_NE(events->events().back().text.find(c.told), std::string::npos)
            << events->events().back().text;
    }
    // The digest may be written in capitals, and without the name.
    std::string upper = ov::cfgfile::sha256_hex(bytes);
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    write_text(checksum, upper);
    qlm_snmp_config loaded;
    EXPECT_EQ(store.load(loaded), 0);
}

// A save cut short after the new file's rename left its checksum under the pending name:
// the next load takes the new file and puts the checksum in place.
TEST_F(ConfigStore, ASaveCutShortBetweenItsRenamesIsFinishedByTheNextLoad) {
    saved_file();
    const std::string old_checksum = read_text(checksum);
    qlm_snmp_config changed;
    fill(changed);
    changed.set_email_address("after@example.org");
    ASSERT_EQ(store.save(changed), 0);
    const std::string new_checksum = read_text(checksum);
    write_text(path + ".sha256.new", new_checksum);
    write_text(checksum, old_checksum);

    qlm_snmp_config loaded;
    ASSERT_EQ(store.load(loaded), 0);
    EXPECT_EQ(loaded.email_address(), "after@example.org");
    EXPECT_EQ(read_text(checksum), new_checksum);
    EXPECT_FALSE(fs::exists(path + ".sha256.new"));
    EXPECT_TRUE(events->events().empty());
}

// Every client asking for a damaged configuration would write one line each: the same
// failure is reported once, then as a count after a while; another failure, or the same
// after a good load, at once.
TEST_F(ConfigStore, ARepeatedLoadFailureIsReportedOnceThenCounted) {
    const std::vector<uint8_t> sound = saved_file();
    std::vector<uint8_t> flipped = sound;
    flipped.back() ^= 1;
    write_bytes(path, flipped);
    for (int i = 0; i < 500; ++i) {
        auto config = marked();
        ASSERT_NE(store.load(*config), 0);
    }
    EXPECT_EQ(events_with(ov::cfgfile::event_config_file_damaged), 1u);
    ticks += std::chrono::seconds(61);
    auto config = marked();
    ASSERT_NE(store.load(*config), 0);
    ASSERT_EQ(events_with(ov::cfgfile::event_config_file_damaged), 2u);
    EXPECT_NE(events->events().back().text.find("(499 more times since the last report)"),
              std::string::npos)
        << events->events().back().text;

    write_text(checksum, "damaged");
    ASSERT_NE(store.load(*config), 0);
    EXPECT_EQ(events_with(ov::cfgfile::event_config_file_damaged), 3u);

    write_bytes(path, sound);
    fs::remove(checksum);
    ASSERT_EQ(store.load(*config), 0);
    write_bytes(path, flipped);
    write_text(checksum, ov::cfgfile::sha256_hex(sound));
    ASSERT_NE(store.load(*config), 0);
    EXPECT_EQ(events_with(ov::cfgfile::event_config_file_damaged), 4u);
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
        // Bytes that match their checksum file and still are no configuration: the object is
        // put back as it was after the parse that failed.
        DamageCase{"truncated_with_a_matching_checksum",
                   [](const std::string& p, std::vector<uint8_t> b) {
                       b.resize(b.size() / 2);
                       write_bytes(p, b);
                       write_text(ov::cfgfile::checksum_path_of(p),
                                  ov::cfgfile::sha256_hex(b) + "  Orvane.cfg\n");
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
    EXPECT_EQ(
        file_names(folder.path()),
        (std::vector<std::string>{"Orvane.cfg", "Orvane.cfg.damaged-20240610061320",
                                  "Orvane.cfg.damaged-20240610061320-1", "Orvane.cfg.sha256"}));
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

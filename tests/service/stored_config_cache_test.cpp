// The kept configuration: each set of rights gets its own copy, however the callers take
// turns, and the rights come from the first holder of a repeated measure id. The cache of
// the stored configuration: while nothing changed not a file is opened, a change made by
// another program (a copy, an editor, a rename) is seen promptly, a save is kept as it was
// saved without the store being read back, and prepared ahead the store is read before any
// call asks.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/inotify.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "file_text.h"
#include "model/config.h"
#include "platform/data_folder.h"
#include "platform/settings.h"
#include "platform/unique_fd.h"
#include "service/stored_config_cache.h"
#include "service_test_support.h"

namespace ov::service::test {
namespace {

constexpr gid_t kWatchers = 4545;

std::unique_ptr<qlm_snmp_config> config_with_entries() {
    auto config = std::make_unique<qlm_snmp_config>();
    config->set_sql_password("sql-secret");
    config->set_administrator_flag(0);
    auto* type = config->add_device_type(std::make_unique<qlm_snmp_device_type>(5, "switch", 0));
    auto add_device = [&](int32_t id, std::vector<int32_t> measures) {
        auto* device = config->add_device(
            std::make_unique<qlm_snmp_device>(id, "d" + std::to_string(id), 0, 60, "h", "c"));
        device->link_device_type(type);
        for (int32_t m : measures)
            device->append_measure_item(std::make_unique<qlm_snmp_measure>(
                m, "m" + std::to_string(m), 0, nullptr, snmp_oid{}, 1.0, nullptr, 0.0));
    };
    // Measure 21 is on both devices: an entry that lists it means the first device's.
    add_device(10, {21, 22});
    add_device(11, {21, 23});
    auto admin = std::make_unique<qlm_snmp_access_entry>();
    admin->set_sid("S-1-22-1-0");
    admin->set_admin(1);
    config->add_access_entry(std::move(admin));
    auto watchers = std::make_unique<qlm_snmp_access_entry>();
    watchers->set_sid("S-1-22-2-" + std::to_string(kWatchers));
    watchers->set_admin(0);
    watchers->add_measure(config->find_measure(21));
    watchers->add_measure(config->find_measure(23));
    config->add_access_entry(std::move(watchers));
    return config;
}

rpc::CallerContext caller(uid_t uid, std::vector<gid_t> gids) {
    rpc::CallerContext context;
    context.uid = uid;
    context.gids = std::move(gids);
    return context;
}

std::unique_ptr<qlm_snmp_config> read_back(const rpc::Bytes& bytes) {
    auto config = std::make_unique<qlm_snmp_config>();
    config_blob blob = config_blob::for_reading(bytes);
    EXPECT_EQ(config->deserialize(blob), config_ok);
    return config;
}

std::vector<int32_t> ids_of(const qlm_snmp_device& device) {
    std::vector<int32_t> ids;
    for (const auto* item : device.measures())
        ids.push_back(item->id());
    return ids;
}

TEST(KeptConfiguration, EachSetOfRightsGetsItsOwnCopyWhateverTheOrderOfCalls) {
    kept_configuration kept(config_with_entries());
    const rpc::CallerContext admin = caller(0, {0});
    const rpc::CallerContext watcher = caller(1000, {1000, kWatchers});
    const rpc::CallerContext stranger = caller(1001, {1001});

    const caller_rights watcher_rights = *kept.rights_of(watcher);
    EXPECT_FALSE(watcher_rights.administrator);
    EXPECT_EQ(watcher_rights.visible, (std::set<std::pair<int32_t, int32_t>>{{10, 21}, {11, 23}}));

    struct Expected {
        const char* who;
        const rpc::CallerContext& context;
        int32_t administrator_flag;
        std::vector<int32_t> first_device;
        std::vector<int32_t> second_device;
        std::string sql_password;
    };
    const Expected expected[] = {
        {"administrator", admin, 1, {21, 22}, {21, 23}, "sql-secret"},
        {"watcher", watcher, 0, {21}, {23}, ""},
        {"stranger", stranger, 0, {}, {}, ""},
    };
    // Twice round: the second round is answered from the kept copies.
    for (int round = 0; round < 2; ++round) {
        for (const Expected& e : expected) {
            SCOPED_TRACE(std::string(e.who) + ", round " + std::to_string(round));
            rpc::Bytes bytes;
            std::string why;
            ASSERT_TRUE(kept.caller_blob(*kept.rights_of(e.context), bytes, &why)) << why;
            const auto copy = read_back(bytes);
            ASSERT_EQ(copy->device_count(), 2);
            EXPECT_EQ(copy->administrator_flag(), e.administrator_flag);
            EXPECT_EQ(ids_of(*copy->device_at(0)), e.first_device);
            EXPECT_EQ(ids_of(*copy->device_at(1)), e.second_device);
            EXPECT_EQ(copy->sql_password(), e.sql_password);
        }
    }
    // The kept configuration itself is never cut.
    EXPECT_EQ(ids_of(*kept.config().device_at(1)), (std::vector<int32_t>{21, 23}));
}

// An account's rights are worked out once per load: every connection of the account, and
// every call, gets the same rights without the access entries' SIDs being read again.
TEST(KeptConfiguration, RightsAreWorkedOutOncePerAccount) {
    kept_configuration kept(config_with_entries());
    rpc::CallerContext first = caller(1000, {1000, kWatchers});
    first.connectionId = 1;
    rpc::CallerContext second = first;
    second.connectionId = 2;
    const auto rights = kept.rights_of(first);
    EXPECT_EQ(kept.rights_of(first), rights);
    EXPECT_EQ(kept.rights_of(second), rights);
    // Another account, or the same one in other groups, has rights of its own.
    const auto other = kept.rights_of(caller(1000, {1000}));
    EXPECT_NE(other, rights);
    EXPECT_TRUE(other->visible.empty());
    EXPECT_NE(kept.rights_of(caller(0, {0})), rights);
    // A new load works them out afresh.
    kept_configuration again(config_with_entries());
    EXPECT_NE(again.rights_of(first), rights);
    EXPECT_EQ(*again.rights_of(first), *rights);
}

// The files of a folder that anything in the process opens, as the kernel tells it.
class OpenedFiles {
  public:
    explicit OpenedFiles(const std::string& folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_TRUE(m_fd.valid());
        EXPECT_GE(::inotify_add_watch(m_fd.get(), folder.c_str(), IN_OPEN | IN_ACCESS), 0);
    }
    // The names opened or read since the last call.
    std::set<std::string> names() {
        std::set<std::string> out;
        alignas(inotify_event) char buffer[4096 + sizeof(inotify_event) + NAME_MAX + 1];
        ssize_t n = 0;
        while ((n = ::read(m_fd.get(), buffer, sizeof buffer)) > 0) {
            for (const char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                out.insert(event->len > 0 ? std::string(event->name) : std::string("."));
            }
        }
        return out;
    }

  private:
    platform::UniqueFd m_fd;
};

std::unique_ptr<qlm_snmp_config> named_config(const std::string& device_name) {
    auto config = std::make_unique<qlm_snmp_config>();
    auto* type = config->add_device_type(std::make_unique<qlm_snmp_device_type>(5, "switch", 0));
    config->add_device(std::make_unique<qlm_snmp_device>(10, device_name, 0, 60, "h", "c"))
        ->link_device_type(type);
    return config;
}

size_t loads_of_the_store() {
    size_t n = 0;
    for (const std::string& line : stub_journal())
        n += line == "dllfLoadConfig" ? 1 : 0;
    return n;
}

// The cache over the test store of the client tests ("Orvane.cfg" in the data folder).
class StoredConfigCache : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::set_data_folder(m_folder.path());
        platform::Settings(settings()).set_number("StorageType", 0);
        ASSERT_EQ(named_config("first")->write_file(config_file()), 0);
    }

    std::string settings() const { return m_folder.settings(); }
    std::string config_file() const { return m_folder.path() + "Orvane.cfg"; }

    // The device's name in what the cache keeps; "" when it keeps nothing.
    std::string kept_name() {
        std::string why;
        const auto kept = m_cache.get(&why);
        return kept ? kept->config().device_at(0)->name() : "";
    }

    TempFolder m_folder;
    config_store m_store{stub_folder("clients"), m_folder.settings()};
    store_reachability m_reachability{{}, [] { return true; }};
    stored_config_cache m_cache{m_store, m_folder.path() + "Orvane.cfg", m_folder.settings(),
                                m_reachability};
};

TEST_F(StoredConfigCache, WhileNothingChangedNoFileIsOpened) {
    const auto first = m_cache.get();
    ASSERT_TRUE(first);
    OpenedFiles opened(m_folder.path());
    stub_journal_clear();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(m_cache.get(), first);
    EXPECT_EQ(opened.names(), std::set<std::string>{});
    EXPECT_EQ(loads_of_the_store(), 0u);
}

TEST_F(StoredConfigCache, ChangesMadeByOtherProgramsAreSeenPromptly) {
    ASSERT_EQ(kept_name(), "first");
    const std::string folder = m_folder.path();
    ASSERT_EQ(named_config("copied")->write_file(folder + "copied.cfg"), 0);
    ASSERT_EQ(named_config("moved")->write_file(folder + "moved.cfg"), 0);
    struct Step {
        const char* what;
        std::string command;
        std::string kept;  // the device's name then
    };
    const Step steps[] = {
        {"a copy over the file", "cp '" + folder + "copied.cfg' '" + folder + "Orvane.cfg'",
         "copied"},
        {"another file renamed over it", "mv '" + folder + "moved.cfg' '" + folder + "Orvane.cfg'",
         "moved"},
        // The database store, whose library the test's plug-ins lack: nothing to keep.
        {"an editor switching the storage",
         "sed -i 's/^StorageType=number:0$/StorageType=number:1/' '" + settings() + "'", ""},
        {"an editor switching it back",
         "sed -i 's/^StorageType=number:1$/StorageType=number:0/' '" + settings() + "'", "moved"},
        {"an editor's text appended", "echo 'DBHost=text:elsewhere' >> '" + settings() + "'",
         "moved"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_EQ(std::system(step.command.c_str()), 0) << step.command;
        // The kernel's word reaches the cache through the watch's thread: soon, not within
        // the call that follows the change at once.
        EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return kept_name() == step.kept; }))
            << kept_name();
        EXPECT_EQ(kept_name(), step.kept);
    }
}

TEST_F(StoredConfigCache, ASaveIsKeptAsSavedWithoutTheStoreBeingReadBack) {
    ASSERT_EQ(kept_name(), "first");
    // What the file store does with a save: the file, then the storage type.
    auto saved = named_config("saved");
    saved->set_sql_password("kept-secret");
    ASSERT_EQ(saved->write_file(config_file()), 0);
    platform::Settings(settings()).set_number("StorageType", 0);
    // The saver's thread writes it for the administrators once the save is over.
    m_cache.prepare_copies(m_cache.saved(std::move(saved)));

    OpenedFiles opened(m_folder.path());
    stub_journal_clear();
    const auto kept = m_cache.get();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->config().device_at(0)->name(), "saved");
    // The administrator's copy is the file as the store wrote it.
    rpc::Bytes blob;
    std::string why;
    caller_rights administrator;
    administrator.administrator = administrator.full_view = true;
    ASSERT_TRUE(kept->caller_blob(administrator, blob, &why)) << why;
    EXPECT_EQ(opened.names(), std::set<std::string>{});
    EXPECT_EQ(loads_of_the_store(), 0u);
    EXPECT_EQ(std::string(blob.begin(), blob.end()), ov::test::read_text(config_file()));
}

// Prepared ahead, the file store's configuration is read with no call at all: when the
// cache is made, and again when the file is changed under it.
TEST_F(StoredConfigCache, PreparedAheadTheStoreIsReadBeforeAnyCall) {
    stub_journal_clear();
    stored_config_cache ahead{m_store, config_file(), settings(), m_reachability, true};
    EXPECT_TRUE(within(std::chrono::seconds(10), [] { return loads_of_the_store() >= 1; }));

    stub_journal_clear();
    ASSERT_EQ(named_config("changed")->write_file(config_file()), 0);
    EXPECT_TRUE(within(std::chrono::seconds(10), [] { return loads_of_the_store() >= 1; }));
    EXPECT_TRUE(within(std::chrono::seconds(10), [&] {
        const auto kept = ahead.get();
        return kept && kept->config().device_at(0)->name() == "changed";
    }));
}

}  // namespace
}  // namespace ov::service::test

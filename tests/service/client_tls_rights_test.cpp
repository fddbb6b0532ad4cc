// Remote callers of the client interface: TLS on loopback, logins checked by PAM through a
// private configuration (pam_permit lets every password in, pam_deny refuses them all), and
// the account that logged in deciding the rights by the stored access entries, with the real
// configuration store keeping "Orvane.cfg".
#include <gmock/gmock.h>

#include "live_service.h"
#include "model/config_changelog.h"

namespace ov::service::test {
namespace {

using rpc::Bytes;
using rpc::S_FALSE;
using rpc::S_OK;

std::unique_ptr<qlm_snmp_config> accounts_config() {
    auto config = std::make_unique<qlm_snmp_config>();
    auto* type = config->add_device_type(std::make_unique<qlm_snmp_device_type>(5, "switch", 0));
    auto* device = config->add_device(
        std::make_unique<qlm_snmp_device>(10, "core", 0, 60, "127.0.0.1", "community-secret"));
    device->link_device_type(type);
    device->append_measure_item(
        std::make_unique<qlm_snmp_measure>(21, "load", 0, nullptr, snmp_oid{}, 1.0, nullptr, 0.0));
    config->set_next_id(100);
    // root administers; "nobody" sees everything but is no administrator.
    add_access_entry(*config, "S-1-22-1-0", 1);
    add_access_entry(*config, "S-1-22-1-" + std::to_string(kNobodyUid), 0);
    return config;
}

Bytes blob_of(const qlm_snmp_config& config) {
    config_blob blob(1024);
    EXPECT_EQ(config.serialize(blob), config_ok);
    return blob.written();
}

// The stored configuration with the device renamed.
Bytes renamed(const std::string& name) {
    auto config = accounts_config();
    config->device_at(0)->set_name(name);
    return blob_of(*config);
}

class ClientTlsRights : public LiveServiceTest {
  protected:
    std::string change_log() const { return read_text(m_folder.path() + change_log_file_name); }
};

TEST_F(ClientTlsRights, ARefusedLoginGetsNoSession) {
    store(*accounts_config());
    start_service(kPamDeny);
    const std::string before = read_text(stored_path());
    for (const char* account : {"root", "nobody"}) {
        try {
            auto client = tls_client(account);
            ADD_FAILURE() << account << " was let in";
        } catch (const ov::Error& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("refused")) << account;
        }
    }
    EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return m_rpc->connections().empty(); }));
    EXPECT_EQ(m_interface->clients().size(), 0u);
    EXPECT_EQ(read_text(stored_path()), before);
    // The local socket does not go through PAM.
    auto local = socket_client();
    register_client(*local);
    EXPECT_EQ(m_interface->clients().size(), 1u);
}

TEST_F(ClientTlsRights, OnlyTheAdministratorsAccountMaySave) {
    store(*accounts_config());
    start_service(kPamPermit);

    // A non-administrator's save is refused and changes nothing.
    auto viewer = tls_client("nobody");
    std::unique_ptr<qlm_snmp_config> viewers_copy;
    register_client(*viewer, &viewers_copy);
    ASSERT_TRUE(viewers_copy);
    EXPECT_EQ(viewers_copy->administrator_flag(), 0);
    EXPECT_EQ(viewers_copy->device_at(0)->read_community(), "");
    const std::string before = read_text(stored_path());
    EXPECT_EQ(viewer->SetConfig(renamed("viewer's edit"), {7}, {}), S_FALSE);
    EXPECT_EQ(read_text(stored_path()), before);
    EXPECT_EQ(change_log(), "");

    // root through TLS, without a session first: refused as well.
    auto admin = tls_client("root");
    EXPECT_EQ(admin->SetConfig(renamed("no session"), {}, {}), S_FALSE);
    EXPECT_EQ(read_text(stored_path()), before);

    // With its session root is the administrator, and its save is kept and logged.
    std::unique_ptr<qlm_snmp_config> admins_copy;
    register_client(*admin, &admins_copy);
    ASSERT_TRUE(admins_copy);
    EXPECT_EQ(admins_copy->administrator_flag(), 1);
    EXPECT_EQ(admins_copy->device_at(0)->read_community(), "community-secret");
    EXPECT_EQ(admin->SetConfig(renamed("core-2"), {7}, {}), S_OK);
    EXPECT_NE(read_text(stored_path()), before);
    std::unique_ptr<qlm_snmp_config> saved;
    register_client(*admin, &saved);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->device_at(0)->name(), "core-2");
    const std::string log = change_log();
    EXPECT_NE(log.find("core-2"), std::string::npos) << log;
    EXPECT_EQ(log.find("community-secret"), std::string::npos) << log;

    // The viewer's next copy shows the administrator's save, still without its secrets.
    std::unique_ptr<qlm_snmp_config> viewers_next;
    register_client(*viewer, &viewers_next);
    ASSERT_TRUE(viewers_next);
    EXPECT_EQ(viewers_next->device_at(0)->name(), "core-2");
    EXPECT_EQ(viewers_next->device_at(0)->read_community(), "");
    EXPECT_EQ(viewers_next->administrator_flag(), 0);
}

// A program's second connection joins its session by naming it only when it logged in as the
// same account and came the same way: another login, or the same account over the local
// socket, names the session in vain and gets nothing under it.
TEST_F(ClientTlsRights, ASessionIsJoinedOnlyUnderTheSameLoginFromTheSamePlace) {
    store(*accounts_config());
    start_service(kPamPermit);
    auto admin = tls_client("root");
    const int32_t id = register_client(*admin);
    ASSERT_NE(id, 0);
    const Bytes pair = {10, 0, 0, 0, 21, 0, 0, 0};
    const auto joins = [&](rpc::Orvane3Client& client) {
        Bytes values;
        EXPECT_EQ(client.getCurrentMeasureValues(id, 1, pair, values), S_OK);
        int32_t seen = 0;
        EXPECT_EQ(client.getUserID(seen), S_OK);
        EXPECT_EQ(values.empty(), seen == 0);
        return seen == id;
    };
    auto others_login = tls_client("nobody");
    EXPECT_FALSE(joins(*others_login));
    auto local = socket_client();
    EXPECT_FALSE(joins(*local));
    auto second = tls_client("root");
    EXPECT_TRUE(joins(*second));
    EXPECT_EQ(m_interface->clients().size(), 1u);
}

}  // namespace
}  // namespace ov::service::test

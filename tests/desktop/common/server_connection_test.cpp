// The connection of the desktop programs against the real service behind the real transport:
// the caller's own account over the socket (an administrator and an account without
// rights), a lost connection, a missing service, reconnection rules, TLS logins with the
// certificate trust kept in the program's settings, and the computer-name text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSettings>

#include "desktop/common/icon_list_codec.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/server_connection.h"
#include "rpc/tls.h"
#include "service/live_service.h"

namespace ov::gui {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct RecordingPrompter final : CertificatePrompter {
    bool answer = true;
    std::vector<std::pair<QString, QString>> asked;
    bool trustCertificate(const QString& server, const QString& fingerprint) override {
        asked.emplace_back(server, fingerprint);
        return answer;
    }
};

const ServerAccount kOwnAccount{true, {}, {}, {}};

std::string text(const QString& s) {
    return toStdString(s);
}

class ServerConnectionTest : public service::test::LiveServiceTest {
  protected:
    void SetUp() override {
        LiveServiceTest::SetUp();
        m_settingsFile = m_folder.path() + "profile/OVConfig.conf";
        m_settings = std::make_unique<QSettings>(toQString(m_settingsFile), QSettings::IniFormat);
        m_trust = std::make_unique<CertificateTrust>(*m_settings);
    }

    void TearDown() override {
        m_trust.reset();
        m_settings.reset();
        LiveServiceTest::TearDown();
    }

    // root administers; every other caller may connect and look.
    void startWithAccessList() {
        qlm_snmp_config config;
        service::test::add_access_entry(config, "S-1-22-1-0", 1);
        service::test::add_access_entry(config, "S-1-1-0", 0);
        store(config);
        start_service();
    }

    ServerConnector connector() {
        ConnectionEnvironment environment;
        environment.trust = m_trust.get();
        environment.prompter = &m_prompter;
        environment.socketPath = m_rpc ? m_rpc->socketPath() : m_folder.path() + "orvane3.sock";
        environment.tcpPort = m_rpc ? m_rpc->tcpPort() : 0;
        return ServerConnector(environment);
    }

    static ServerAccount account(const char* user, const char* password) {
        return ServerAccount{false, latin(user), latin("WORKGROUP"), latin(password)};
    }

    // GetConfig as the editor asks it: the administrator flag of the copy, -1 when it failed.
    static int administratorFlag(ServiceClient& client) {
        Bytes config, icn, bcn;
        int32_t id = 0;
        if (client.GetConfig("desk", kAppTypeEditor, config, icn, bcn, id) != S_OK || id == 0)
            return -1;
        const auto copy = service::test::config_of(config);
        return copy ? copy->administrator_flag() : -1;
    }

    std::string m_settingsFile;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<CertificateTrust> m_trust;
    RecordingPrompter m_prompter;
};

// The test process runs as root, which the access list below makes administrator, so its own
// account over the socket must get a copy of the config with the administrator flag set to 1.
TEST_F(ServerConnectionTest, TheLocalServiceKnowsTheCallersOwnAccount) {
    startWithAccessList();
    ServiceError error;
    // A loopback address written without a port counts as this machine, so the own account is
    // accepted here, unlike the cases in TheOwnAccountDoesNotReachAnotherComputer.
    auto client = connector().ConnectToServer(error, kOwnAccount, latin("127.0.0.1"));
    ASSERT_TRUE(client) << text(error.detail);
    // serverName keeps the text the caller gave, not a resolved form.
    EXPECT_EQ(client->serverName(), latin("127.0.0.1"));

    Bytes config, icn, bcn;
    int32_t id = 0;
    ASSERT_EQ(client->GetConfig("desk", kAppTypeEditor, config, icn, bcn, id), S_OK);
    const auto copy = service::test::config_of(config);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->administrator_flag(), 1);
    // No icon lists stored yet: empty lists, as the editor starts them.
    const auto small = decodeIconList(icn, kSmallIconSize);
    ASSERT_TRUE(small.icons) << text(small.error);
    // The own account goes over the Unix socket without TLS, so no certificate question may have
    // been asked.
    EXPECT_TRUE(m_prompter.asked.empty());

    // "nobody" reaches the same socket as itself: no administrator, and its save is refused.
    const int child = rpc::test::runAsNobody({}, [&] {
        ServiceError childError;
        auto own = connector().ConnectToServer(childError, kOwnAccount, latin("localhost"));
        if (!own)
            return 10;
        if (administratorFlag(*own) != 0)
            return 11;
        // S_FALSE is the service's refusal of the save; it is not kCallFailed, so the connection
        // must stay up, which the next line checks.
        if (own->SetConfig(config, {}, {}) != S_FALSE)
            return 12;
        // A refused call leaves the connection open, and lastError names the method that was
        // refused.
        return own->lastError().contains(latin("SetConfig")) && own->isConnected() ? 0 : 13;
    });
    EXPECT_EQ(child, 0);
}

TEST_F(ServerConnectionTest, ALostConnectionFailsEveryLaterCall) {
    start_service();
    ServiceError error;
    // An empty server name means the local service, reached over the socket with the own account.
    auto client = connector().ConnectToServer(error, kOwnAccount, QString());
    ASSERT_TRUE(client) << text(error.detail);
    int32_t id = 0;
    // A successful call first proves the connection is live before the service is stopped.
    ASSERT_EQ(client->getUserID(id), S_OK);
    // The path is kept before the service stops so the error text can be checked for it
    // afterwards.
    const std::string socket = m_rpc->socketPath();

    stop_service();
    uint8_t state = 0;
    // The first call after the stop fails with kCallFailed, marks the client disconnected, and
    // names both the call and the socket path.
    EXPECT_EQ(client->GetServerState(state), kCallFailed);
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(client->lastFailure(), ServiceFailure::connectionLost);
    EXPECT_THAT(text(client->lastError()), HasSubstr("GetServerState"));
    EXPECT_THAT(text(client->lastError()), HasSubstr(socket));
    // Later calls fail at once without reconnecting; the text changes to say the connection is
    // closed, but the kind stays connectionLost.
    EXPECT_EQ(client->getUserID(id), kCallFailed);
    EXPECT_THAT(text(client->lastError()), HasSubstr("closed"));
    EXPECT_EQ(client->lastFailure(), ServiceFailure::connectionLost);
}

TEST_F(ServerConnectionTest, AMissingServiceIsNamedWithTheCause) {
    ServiceError error;
    // No service was started, so m_rpc is empty and connector() falls back to the folder's
    // orvane3.sock; the detail must name that path.
    EXPECT_FALSE(connector().ConnectToServer(error, kOwnAccount, latin("127.0.0.1")));
    EXPECT_THAT(text(error.detail), HasSubstr(m_folder.path() + "orvane3.sock"));
    EXPECT_THAT(text(error.detail), HasSubstr("is the service running?"));
    EXPECT_EQ(error.kind, ServiceFailure::notRunning);
}

TEST_F(ServerConnectionTest, TheOwnAccountDoesNotReachAnotherComputer) {
    ServiceError error;
    // A documentation address: refused before anything is sent or asked.
    EXPECT_FALSE(connector().ConnectToServer(error, kOwnAccount, latin("192.0.2.1")));
    EXPECT_THAT(text(error.detail), HasSubstr("'192.0.2.1' is on another computer"));
    EXPECT_EQ(error.kind, ServiceFailure::ownAccountRemote);
    // A port means the TCP listener, even on this machine, as the transport decides.
    EXPECT_FALSE(connector().ConnectToServer(error, kOwnAccount, latin("127.0.0.1:27363")));
    EXPECT_THAT(text(error.detail), HasSubstr("'127.0.0.1:27363' is on another computer or named "
                                              "with a port"));
    // An opening bracket with no closing one cannot be parsed, so the kind is badServerName rather
    // than ownAccountRemote.
    EXPECT_FALSE(connector().ConnectToServer(error, kOwnAccount, latin("[::1")));
    EXPECT_THAT(text(error.detail), HasSubstr("no closing ']'"));
    EXPECT_EQ(error.kind, ServiceFailure::badServerName);
    // None of the three refusals reached a certificate question.
    EXPECT_TRUE(m_prompter.asked.empty());
}

TEST_F(ServerConnectionTest, ReconnectIfChangedConnectsOnlyForNewSettings) {
    start_service();
    ServerConnector connect = connector();
    CServerConnection connection;
    ServiceError error;
    const QString local = latin("127.0.0.1");

    // An empty server name on a fresh connection gives false and leaves server_name empty.
    EXPECT_FALSE(connect.ReconnectIfChanged(error, kOwnAccount, QString(), connection));
    EXPECT_TRUE(connection.server_name.isEmpty());

    ASSERT_TRUE(connect.ReconnectIfChanged(error, kOwnAccount, local, connection))
        << text(error.detail);
    const ServiceClient* first = connection.server.get();
    // The same account and server give true again but keep the same client object; no new
    // connection is made.
    ASSERT_TRUE(connect.ReconnectIfChanged(error, kOwnAccount, local, connection));
    EXPECT_EQ(connection.server.get(), first);
    // within polls for up to 10 s until the service counts exactly one connection, showing that
    // the repeated call opened no second one.
    EXPECT_TRUE(service::test::within(std::chrono::seconds(10),
                                      [&] { return m_rpc->connections().size() == 1; }));

    // An explicit account logs in over TLS; only the password changing connects anew.
    ASSERT_TRUE(connect.ReconnectIfChanged(error, account("root", "one"), local, connection))
        << text(error.detail);
    const ServiceClient* root = connection.server.get();
    EXPECT_NE(root, first);
    ASSERT_TRUE(connect.ReconnectIfChanged(error, account("root", "two"), local, connection));
    EXPECT_NE(connection.server.get(), root);
    EXPECT_EQ(connection.account.password, latin("two"));
    // Across the two TLS logins only one question was asked: the first answer is stored in the
    // trust and covers the second login.
    EXPECT_EQ(m_prompter.asked.size(), 1u);  // the certificate was trusted once

    // A lost connection is made again with the same settings. The service may mark a login
    // finished just after the client heard of it, so the disconnect is repeated until the
    // client's call fails.
    ASSERT_TRUE(service::test::within(std::chrono::seconds(10), [&] {
        for (uint32_t id : m_rpc->connections())
            m_rpc->disconnect(id);
        uint8_t state = 0;
        return connection.server->GetServerState(state) == kCallFailed;
    }));
    // The settings are unchanged, but the old client is no longer connected, so a new connection
    // is made.
    EXPECT_TRUE(connect.ReconnectIfChanged(error, account("root", "two"), local, connection));
    EXPECT_TRUE(connection.server->isConnected());
}

TEST_F(ServerConnectionTest, TheFirstTlsConnectionAsksAndTheAnswerIsKept) {
    startWithAccessList();
    const QString server = latin("127.0.0.1");
    ServiceError error;
    auto client = connector().ConnectToServer(error, account("root", "secret"), server);
    ASSERT_TRUE(client) << text(error.detail);
    // The domain goes nowhere: the service sees the account "root", its administrator.
    EXPECT_EQ(administratorFlag(*client), 1);
    ASSERT_EQ(m_prompter.asked.size(), 1u);
    EXPECT_EQ(m_prompter.asked[0].first, server);
    // The question carries the certificate the service actually presents.
    EXPECT_TRUE(
        rpc::sameFingerprint(text(m_prompter.asked[0].second), m_rpc->certificateFingerprint()));

    struct stat st {};
    ASSERT_EQ(::stat(m_settingsFile.c_str(), &st), 0);
    // The stored trust lands in a settings file readable and writable only by its owner (mode
    // 0600).
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QSettings reread(toQString(m_settingsFile), QSettings::IniFormat);
    // A fresh QSettings reading the same file finds the fingerprint, so the answer was written to
    // disk and not only kept in memory.
    EXPECT_EQ(CertificateTrust(reread).trusted(server), m_prompter.asked[0].second);

    // Another account on the same server is not asked again; nobody falls under the catch-all
    // access entry and gets flag 0.
    auto again = connector().ConnectToServer(error, account("nobody", "x"), server);
    ASSERT_TRUE(again) << text(error.detail);
    EXPECT_EQ(administratorFlag(*again), 0);
    EXPECT_EQ(m_prompter.asked.size(), 1u);
}

TEST_F(ServerConnectionTest, AnUntrustedOrChangedCertificateIsRefused) {
    start_service();
    ServiceError error;
    m_prompter.answer = false;
    EXPECT_FALSE(connector().ConnectToServer(error, account("root", "secret"), latin("127.0.0.1")));
    EXPECT_EQ(error.kind, ServiceFailure::certificateNotTrusted);
    EXPECT_THAT(text(error.detail), HasSubstr("was not trusted"));
    EXPECT_THAT(text(error.detail), HasSubstr("'127.0.0.1'"));
    // A refused certificate is not written to the trust.
    EXPECT_TRUE(m_trust->trusted(latin("127.0.0.1")).isEmpty());

    std::string other = m_rpc->certificateFingerprint();
    // Changing the last character makes a fingerprint that differs from the real one, e.g. "…a3"
    // becomes "…a0" and "…30" becomes "…31".
    other.back() = other.back() == '0' ? '1' : '0';
    QString saveError;
    ASSERT_TRUE(m_trust->trust(latin("127.0.0.1"), toQString(other), saveError)) << text(saveError);
    // Cleared so the check at the end shows that a changed certificate is refused without any
    // question being asked.
    m_prompter.asked.clear();
    EXPECT_FALSE(connector().ConnectToServer(error, account("root", "secret"), latin("127.0.0.1")));
    EXPECT_EQ(error.kind, ServiceFailure::certificateChanged);
    EXPECT_THAT(text(error.detail), HasSubstr("has changed"));
    // The detail names both the fingerprint that was trusted and the one the service presented.
    EXPECT_THAT(text(error.detail), HasSubstr(other));
    EXPECT_THAT(text(error.detail), HasSubstr(m_rpc->certificateFingerprint()));
    EXPECT_TRUE(m_prompter.asked.empty());
}

TEST_F(ServerConnectionTest, ACaFileVouchesWithoutAQuestion) {
    start_service();
    // With CaFile pointing at the service's own certificate file, the certificate is verified
    // against that file instead of by the user's answer.
    m_settings->setValue(latin("Connection/CaFile"), toQString(m_rpc->certificateFile()));
    ServiceError error;
    auto client = connector().ConnectToServer(error, account("root", "secret"), latin("127.0.0.1"));
    ASSERT_TRUE(client) << text(error.detail);
    int32_t id = 0;
    EXPECT_EQ(client->getUserID(id), S_OK);
    EXPECT_TRUE(m_prompter.asked.empty());
    // A certificate vouched for by the CA file is not stored as a trusted fingerprint.
    EXPECT_TRUE(m_trust->trusted(latin("127.0.0.1")).isEmpty());
}

TEST(HostNameWithAddresses, TextTable) {
    const QString longName(300, QLatin1Char('n'));
    const QString name250(250, QLatin1Char('h'));
    const struct {
        QString name;
        std::vector<QString> addresses;
        QString expected;
    } cases[] = {
        {latin("ws1"),
         {latin("10.0.0.5"), latin("192.168.1.7")},
         latin("ws1 (10.0.0.5,192.168.1.7)")},
        {latin("ws1"), {latin("10.0.0.5")}, latin("ws1 (10.0.0.5)")},
        {latin("ws1"), {}, latin("ws1")},
        {longName, {latin("10.0.0.5")}, QString(255, QLatin1Char('n'))},
        {name250, {latin("1.2"), latin("3.4")}, name250},
        {QString(240, QLatin1Char('h')),
         {latin("10.0.0.5"), latin("10.0.0.6")},
         QString(240, QLatin1Char('h')) + latin(" (10.0.0.5)")},
    };
    for (const auto& c : cases) {
        const QString got = hostNameWithAddresses(c.name, c.addresses);
        EXPECT_EQ(text(got), text(c.expected));
        EXPECT_LE(got.size(), 255);
    }

    QString here;
    ASSERT_TRUE(GetHostNameWithAddresses(here));
    // The buffer is zeroed and gethostname gets one byte less than its size, so the name always
    // ends with a zero.
    char name[256] = {};
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    // The real host name is only checked by its first character, because the addresses after it
    // depend on the machine.
    EXPECT_THAT(text(here), StartsWith(std::string(name).substr(0, 1)));
}

}  // namespace
}  // namespace ov::gui

// Remote callers: TLS with the service's own certificate, checked by the client against a
// pinned fingerprint or a CA file, then a login whose password PAM checks. PAM runs on a
// private configuration folder (pam_permit, pam_deny, pam_exec), so no account is made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>

#include "platform/unique_fd.h"
#include "rpc/calls.h"
#include "rpc/tls.h"
#include "tests/rpc/rpc_test_support.h"
#include "tests/rpc/test_certificates.h"

namespace ov::rpc::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class TlsLogin : public RpcFixture {
  protected:
    // PAM that takes only "right password", through a script that also keeps what it got.
    std::string passwordPam() {
        const std::string script = m_dir.file("check-password");
        {
            std::ofstream out(script);
            out << "#!/bin/sh\n"
                << "IFS= read -r pw\n"
                << "printf '%s' \"$pw\" > '" << sawPasswordFile() << "'\n"
                << "[ \"$pw\" = \"right password\" ]\n";
        }
        ::chmod(script.c_str(), 0755);
        return writePamConfig(m_dir, "pam-password",
                              {"auth required pam_exec.so quiet expose_authtok " + script,
                               "account required pam_permit.so"});
    }
    std::string sawPasswordFile() const { return m_dir.file("pam-saw-password"); }

    void startWithPam(const std::string& pamDir) {
        RpcServerOptions options = serverOptions(true);
        options.pamConfigDir = pamDir;
        startServer(options);
    }

    // The client's error, or "" when it connected.
    std::string connectError(const ClientOptions& options) {
        try {
            Orvane3Client client(options);
            int32_t id = 0;
            client.getUserID(id);
            return {};
        } catch (const Error& e) {
            return e.what();
        }
    }

    // The problems reported once at least `expected` are there: a report may follow the close
    // or the answer the client saw by a little on a busy machine.
    std::vector<std::string> problemTextsAfter(size_t expected) const {
        eventually([&] { return problemTexts().size() >= expected; });
        return problemTexts();
    }

    std::vector<std::string> problemTexts() const {
        std::vector<std::string> texts;
        for (const auto& e : problems())
            texts.push_back(e.text);
        return texts;
    }
};

TEST_F(TlsLogin, TheCallerIsTheAccountThatLoggedIn) {
    startServer(true);
    Orvane3Client client(tlsClient("nobody"));
    int32_t id = 0;
    ASSERT_EQ(client.getUserID(id), S_OK);
    const auto calls = m_service.calls();
    ASSERT_EQ(calls.size(), 1u);
    const CallerContext& caller = calls[0].caller;
    EXPECT_EQ(caller.uid, 65534u);
    EXPECT_EQ(caller.userName, "nobody");
    ASSERT_FALSE(caller.gids.empty());
    EXPECT_EQ(caller.gids[0], 65534u);
    EXPECT_EQ(caller.host, "127.0.0.1");
    EXPECT_FALSE(caller.local);
    EXPECT_EQ(static_cast<uint32_t>(id), caller.connectionId);
}

TEST_F(TlsLogin, ThePasswordReachesPam) {
    startWithPam(passwordPam());
    EXPECT_EQ(connectError(tlsClient("nobody", "right password")), "");

    const std::string refused = connectError(tlsClient("nobody", "wrong password"));
    EXPECT_THAT(refused, HasSubstr("the login of 'nobody' was refused"));
    std::ifstream saw(sawPasswordFile());
    std::string got;
    std::getline(saw, got);
    EXPECT_EQ(got, "wrong password");  // PAM asked, and the login handed it over

    const auto reported = problemTextsAfter(1);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_THAT(reported[0], HasSubstr("the login of 'nobody' from '127.0.0.1' was refused"));
    EXPECT_THAT(reported[0], Not(HasSubstr("password")));
    EXPECT_EQ(m_service.callCount(), 1u);
}

TEST_F(TlsLogin, PamDenyRefusesEveryone) {
    startWithPam(writePamConfig(m_dir, "pam-deny",
                                {"auth required pam_deny.so", "account required pam_permit.so"}));
    EXPECT_THAT(connectError(tlsClient("nobody")), HasSubstr("was refused: login refused"));
    EXPECT_EQ(m_service.callCount(), 0u);
}

TEST_F(TlsLogin, AnAccountTheNameServiceDoesNotKnowIsRefused) {
    startServer(true);
    EXPECT_THAT(connectError(tlsClient("no-such-account-4711")), HasSubstr("was refused"));
    const auto reported = problemTextsAfter(1);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_THAT(reported[0], HasSubstr("knows no account 'no-such-account-4711'"));
}

TEST_F(TlsLogin, AFingerprintThatDiffersIsRefusedBeforeThePasswordIsSent) {
    startWithPam(passwordPam());
    ClientOptions options = tlsClient("nobody", "right password");
    std::string& pin = options.fingerprint;
    pin.back() = pin.back() == '0' ? '1' : '0';
    EXPECT_THAT(connectError(options), HasSubstr("is not the pinned " + pin));
    EXPECT_FALSE(std::filesystem::exists(sawPasswordFile()));
    EXPECT_EQ(m_service.callCount(), 0u);
}

TEST_F(TlsLogin, ALocalNameWithAPortMeansTlsWithTheAccountAndThePin) {
    startServer(true);
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        ClientOptions options = tlsClient("nobody");
        options.transport = Transport::automatic;
        options.serverName = host + ":" + std::to_string(m_server->tcpPort());
        {
            Orvane3Client client(options);
            EXPECT_TRUE(client.usesTls());
            int32_t id = 0;
            ASSERT_EQ(client.getUserID(id), S_OK);
            const CallerContext caller = m_service.calls().back().caller;
            EXPECT_FALSE(caller.local);
            EXPECT_EQ(caller.userName, "nobody");
        }
        // The pin is checked, not passed by on the socket beside the program.
        std::string& pin = options.fingerprint;
        pin.back() = pin.back() == '0' ? '1' : '0';
        EXPECT_THAT(connectError(options), HasSubstr("is not the pinned"));
    }
}

TEST_F(TlsLogin, WithoutACaFileOrAFingerprintNothingIsSent) {
    startServer(true);
    ClientOptions options = tlsClient();
    options.fingerprint.clear();
    EXPECT_THAT(connectError(options),
                HasSubstr("no CA file and no certificate fingerprint to check the service with"));
}

TEST_F(TlsLogin, TheCertificateProbeShowsTheFingerprintAndSendsNothing) {
    startWithPam(passwordPam());
    ClientOptions options = tlsClient("nobody", "right password");
    options.fingerprint.clear();
    EXPECT_TRUE(
        sameFingerprint(serverCertificateFingerprint(options), m_server->certificateFingerprint()));
    EXPECT_FALSE(std::filesystem::exists(sawPasswordFile()));
    EXPECT_EQ(m_service.callCount(), 0u);

    m_server->stop();
    EXPECT_THAT(
        [&] {
            try {
                serverCertificateFingerprint(options);
                return std::string();
            } catch (const Error& e) {
                return std::string(e.what());
            }
        }(),
        HasSubstr("TLS certificate of the service at '127.0.0.1:"));
}

TEST_F(TlsLogin, ACaFileChecksTheCertificateAndTheServersAddress) {
    startServer(true);
    ClientOptions trusted = tlsClient();
    trusted.fingerprint.clear();
    trusted.caFile = m_server->certificateFile();
    EXPECT_EQ(connectError(trusted), "");

    // Another service's own certificate proves nothing about this one.
    TempDir other;
    ASSERT_TRUE(
        makeSelfSignedCertificate(other.file("cert.pem"), other.file("key.pem"), {"localhost"}));
    ClientOptions stranger = trusted;
    stranger.caFile = other.file("cert.pem");
    EXPECT_THAT(connectError(stranger), HasSubstr("certificate check"));

    // The same certificate on an address it does not name.
    RecordingService second;
    RpcServerOptions options = serverOptions(true);
    options.socketPath = m_dir.file("second.sock");
    options.tcpAddress = "127.0.0.2";
    RpcServer elsewhere(second, options);
    elsewhere.start();
    ClientOptions wrongAddress = trusted;
    wrongAddress.serverName = "127.0.0.2:" + std::to_string(elsewhere.tcpPort());
    EXPECT_THAT(connectError(wrongAddress), HasSubstr("certificate check"));
    EXPECT_EQ(second.callCount(), 0u);
}

// Each verdict on the server's certificate is a kind of its own, taken from the check itself,
// for a service that shows real certificates made for the case.
TEST_F(TlsLogin, EachVerdictOnTheCertificateIsItsOwnKind) {
    const TestCertificateAuthority authority(m_dir.path().string(), "vouching");
    const TestCertificateAuthority stranger(m_dir.path().string(), "stranger");
    CertificateRequest forLoopback;
    forLoopback.ipAddresses = {"127.0.0.1"};
    forLoopback.dnsNames = {"localhost"};
    CertificateRequest expired = forLoopback;
    expired.notBefore = std::chrono::hours(-48);
    expired.notAfter = std::chrono::hours(-24);
    CertificateRequest elsewhere;
    elsewhere.ipAddresses = {"127.0.0.9"};
    elsewhere.dnsNames = {"elsewhere.invalid"};
    const CertificateFiles good = authority.issue(forLoopback, "good");
    const std::string goodFingerprint = certificateFileFingerprint(good.certificate);

    const struct {
        const char* name;
        CertificateFiles server;
        bool pinned;  // the client pins the good certificate; else it checks with the CA file
        std::optional<Failure> kind;
    } rows[] = {
        {"issued by the CA for this address", good, false, std::nullopt},
        {"the pinned certificate", good, true, std::nullopt},
        {"expired", authority.issue(expired, "expired"), false, Failure::certificateExpired},
        {"for another name and address", authority.issue(elsewhere, "elsewhere"), false,
         Failure::certificateWrongName},
        {"self-signed", selfSignedCertificate(m_dir.path().string(), "self", forLoopback), false,
         Failure::certificateSelfSigned},
        {"issued by another CA", stranger.issue(forLoopback, "strange"), false,
         Failure::certificateRejected},
        {"another than the pinned one", authority.issue(forLoopback, "renewed"), true,
         Failure::certificateChanged},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingService service;
        RpcServerOptions options = serverOptions(true);
        options.socketPath = m_dir.file("verdict-" + std::to_string(index++) + ".sock");
        options.certificateFile = row.server.certificate;
        options.keyFile = row.server.key;
        RpcServer server(service, options);
        server.start();

        ClientOptions client;
        client.serverName = "127.0.0.1:" + std::to_string(server.tcpPort());
        client.transport = Transport::tls;
        client.userName = "nobody";
        client.password = "any password";
        if (row.pinned)
            client.fingerprint = goodFingerprint;
        else
            client.caFile = authority.certificateFile();
        try {
            Orvane3Client connection(client);
            int32_t id = 0;
            EXPECT_EQ(connection.getUserID(id), S_OK);
            EXPECT_FALSE(row.kind) << "connected";
        } catch (const CertificateChanged& e) {
            EXPECT_EQ(row.kind, Failure::certificateChanged) << e.what();
            EXPECT_EQ(e.trustedFingerprint(), goodFingerprint);
            EXPECT_EQ(e.shownFingerprint(), server.certificateFingerprint());
        } catch (const TransportError& e) {
            ASSERT_TRUE(row.kind) << e.what();
            EXPECT_EQ(failureName(e.kind()), std::string(failureName(*row.kind))) << e.what();
            EXPECT_THAT(e.what(), HasSubstr("certificate check"));
        }
        if (row.kind) {
            EXPECT_EQ(service.callCount(), 0u);
        }
        server.stop();
    }
}

TEST_F(TlsLogin, TheServiceMakesItsKeyAndCertificateOnceAndKeepsThem) {
    startServer(true);
    const std::string key = m_dir.file("orvane3-rpc-key.pem");
    const std::string cert = m_dir.file("orvane3-rpc-cert.pem");
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(m_server->certificateFile(), cert);
    const std::string fingerprint = m_server->certificateFingerprint();
    EXPECT_EQ(fingerprint, certificateFileFingerprint(cert));

    m_server->stop();
    m_server.reset();
    startServer(true);
    EXPECT_EQ(m_server->certificateFingerprint(), fingerprint);

    size_t made = 0;
    for (const auto& e : m_events->events()) {
        if (e.text.find("made the TLS key") != std::string::npos) {
            ++made;
            EXPECT_THAT(e.text, HasSubstr(fingerprint));
        }
    }
    EXPECT_EQ(made, 1u);
}

TEST_F(TlsLogin, FilesNamedInTheSettingsAreNeverMade) {
    RpcServerOptions options = serverOptions(true);
    options.certificateFile = m_dir.file("named-cert.pem");
    options.keyFile = m_dir.file("named-key.pem");
    m_server = std::make_unique<RpcServer>(m_service, options);
    try {
        m_server->start();
        FAIL() << "the service started without its certificate";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("named-cert.pem"));
    }
    EXPECT_FALSE(std::filesystem::exists(options.certificateFile));
    EXPECT_FALSE(std::filesystem::exists(options.keyFile));
    EXPECT_FALSE(std::filesystem::exists(options.socketPath)) << "a failed start left its socket";
}

TEST_F(TlsLogin, ALoginFrameOverItsLimitClosesTheConnection) {
    startServer(true);
    RawConnection raw = RawConnection::overTls(m_server->tcpPort());
    raw.send(Bytes{0x01, 0x00, 0x01, 0x00});  // 64 KiB + 1
    EXPECT_TRUE(raw.closedByServer());
    const auto reported = problemTextsAfter(1);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_THAT(reported[0], HasSubstr("65537 bytes is over the limit of 65536 bytes"));
}

TEST_F(TlsLogin, ACallBeforeTheLoginIsRefused) {
    startServer(true);
    RawConnection raw = RawConnection::overTls(m_server->tcpPort());
    raw.send(calls::encodeRequest<calls::Start>({}));
    EXPECT_TRUE(raw.closedByServer());
    const auto reported = problemTextsAfter(1);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_THAT(reported[0], HasSubstr("a call (dispatch id 4) before the login"));
    EXPECT_EQ(m_service.callCount(), 0u);
}

TEST_F(TlsLogin, RepeatedFailuresBlockTheSourceWithoutAskingPam) {
    FakeClock clock;
    RpcServerOptions options = serverOptions(true);
    options.pamConfigDir = passwordPam();
    options.clock = clock.function();
    startServer(options);
    for (int i = 0; i < 5; ++i)
        EXPECT_THAT(connectError(tlsClient("nobody", "wrong " + std::to_string(i))),
                    HasSubstr("was refused: login refused"));
    // Now even the right password is refused, alike, and PAM never sees it.
    EXPECT_THAT(connectError(tlsClient("nobody", "right password")),
                HasSubstr("was refused: login refused"));
    std::ifstream saw(sawPasswordFile());
    std::string got;
    std::getline(saw, got);
    EXPECT_EQ(got, "wrong 4");
    size_t blocks = 0;
    for (const auto& text : problemTexts())
        blocks += text.find("logins from '127.0.0.1' are refused for 60 s") != std::string::npos;
    EXPECT_EQ(blocks, 1u);

    clock.advance(std::chrono::seconds(61));
    EXPECT_EQ(connectError(tlsClient("nobody", "right password")), "");
}

TEST_F(TlsLogin, EveryRefusalIsAnsweredAtTheSameTimeWithTheSameText) {
    RpcServerOptions options = serverOptions(true);
    options.pamConfigDir = passwordPam();
    options.loginAnswerTime = std::chrono::milliseconds(400);
    options.loginLimits.failures = 0;
    startServer(options);
    // A wrong password, an account that does not exist: each checked at its own speed.
    for (const auto& [user, password] : {std::pair{"nobody", "wrong password"},
                                         std::pair{"no-such-account-4711", "right password"}}) {
        const auto began = std::chrono::steady_clock::now();
        EXPECT_THAT(connectError(tlsClient(user, password)),
                    HasSubstr("' was refused: login refused"));
        EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(400)) << user;
    }
}

TEST_F(TlsLogin, FailedLoginsAndBadFramesAreReportedBackedOffWithNamesCut) {
    RpcServerOptions options = serverOptions(true);
    options.loginLimits.failures = 0;
    options.pamConfigDir = writePamConfig(
        m_dir, "pam-deny", {"auth required pam_deny.so", "account required pam_permit.so"});
    startServer(options);
    const std::string longName = "secret password typed here " + std::string(60000, 'x');
    for (int i = 0; i < 12; ++i)
        EXPECT_NE(connectError(tlsClient(i == 0 ? longName : "nobody")), "");
    for (int i = 0; i < 12; ++i) {
        RawConnection raw = RawConnection::overSocket(m_server->socketPath());
        raw.send(Bytes{0x04, 0x00, 0x00, 0x00, 0x63, 0x00, 0x00, 0x00});  // no such method
        EXPECT_TRUE(raw.closedByServer());
    }
    const auto reported = problemTextsAfter(2);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_THAT(reported[0], HasSubstr("the login of 'secret password typed here xxx"));
    EXPECT_LT(reported[0].size(), 200u);
    EXPECT_THAT(reported[1], HasSubstr("the connection is closed"));
}

TEST_F(TlsLogin, ARemoteLoginIsReportedOncePerConnection) {
    startServer(true);
    Orvane3Client client(tlsClient("nobody"));
    int32_t id = 0;
    ASSERT_EQ(client.getUserID(id), S_OK);
    ASSERT_EQ(client.getUserID(id), S_OK);
    std::vector<platform::LogEvent> logins;
    for (const auto& e : m_events->events()) {
        if (e.text.find("logged in") != std::string::npos)
            logins.push_back(e);
    }
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].type, platform::event_type_information);
    EXPECT_EQ(logins[0].text, "RPC: 'nobody' logged in from '127.0.0.1' as RPC client " +
                                  std::to_string(static_cast<uint32_t>(id)));
}

TEST_F(TlsLogin, AKeyFileThatOthersMayReadIsRefused) {
    for (const mode_t mode : {0640u, 0604u}) {
        startServer(true);
        m_server->stop();
        m_server.reset();
        const std::string key = m_dir.file("orvane3-rpc-key.pem");
        ASSERT_EQ(::chmod(key.c_str(), mode), 0);
        m_server = std::make_unique<RpcServer>(m_service, serverOptions(true));
        try {
            m_server->start();
            ADD_FAILURE() << "the service started with a key of mode " << mode;
        } catch (const Error& e) {
            char text[8];
            std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
            EXPECT_THAT(e.what(), HasSubstr("'" + key + "': its mode " + text));
        }
        EXPECT_FALSE(std::filesystem::exists(m_dir.file("orvane3.sock")));
        ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
        m_server.reset();
    }
}

TEST_F(TlsLogin, ASilentCallerIsDroppedAtTheLoginTimeout) {
    RpcServerOptions options = serverOptions(true);
    options.loginTimeout = std::chrono::milliseconds(200);
    startServer(options);
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_server->tcpPort());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    const timeval tv{10, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    uint8_t byte = 0;
    EXPECT_EQ(::recv(fd.get(), &byte, 1, 0), 0);
    const auto reported = problemTextsAfter(1);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_THAT(reported[0], HasSubstr("was closed: no login within 200 ms"));
}

}  // namespace
}  // namespace ov::rpc::test

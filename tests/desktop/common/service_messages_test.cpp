// Every way the connection to the service fails, made to happen through the real client
// against real sockets on this machine (no socket file, a refused port, a peer that closes,
// a TLS server nothing vouches for, a refused login, a service that never answers, ...),
// once under a Russian and once under a C locale. The system's texts in the detail follow
// the locale; the kind, and with it the Russian explanation the programs show, must not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSettings>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "desktop/common/qt_text.h"
#include "desktop/common/rpc_service_client.h"
#include "desktop/common/server_connection.h"
#include "desktop/common/service_messages.h"
#include "fakes/snmp/udp_port.h"
#include "platform/unique_fd.h"
#include "rpc/tls.h"
#include "tests/rpc/child_account.h"
#include "tests/rpc/rpc_test_support.h"
#include "tests/rpc/test_certificates.h"
#include "tests/scoped_locale.h"

namespace ov::gui {
namespace {

using platform::UniqueFd;

using test::kCLocale;
using test::kRussianLocale;
using test::ScopedLocale;
// The caller's own account: the first field is true and the user, domain and password are empty.
const ServerAccount kOwnAccount{true, {}, {}, {}};

// Used to tell whether a detail holds C library texts that the Russian locale translated.
bool hasCyrillic(const QString& text) {
    for (const QChar c : text)
        if (c.script() == QChar::Script_Cyrillic)
            return true;
    return false;
}

// What the programs say for each kind, written out as the user reads it: "<cause>. <what to
// do>". A changed certificate's text with its fingerprints and settings file is in its row.
const std::map<ServiceFailure, const char*> kExplanations = {
    {ServiceFailure::other,
     "ошибка связи со службой. Повторите попытку; если ошибка повторится, проверьте журнал "
     "событий службы"},
    {ServiceFailure::notRunning,
     "служба мониторинга не запущена или недоступна. Запустите службу на сервере и повторите "
     "попытку"},
    {ServiceFailure::connectionRefused,
     "сервер отклонил подключение: на этом порту служба не принимает подключений. Проверьте "
     "адрес и порт, и что служба на сервере запущена и принимает подключения по сети"},
    {ServiceFailure::notPermitted,
     "у этой учётной записи нет доступа к службе на этом компьютере. Подключитесь с именем "
     "пользователя и паролем или попросите администратора открыть доступ"},
    {ServiceFailure::badServerName,
     "адрес сервера записан неверно. Укажите имя или адрес сервера, при необходимости с портом "
     "через двоеточие (адрес IPv6 с портом — в квадратных скобках)"},
    {ServiceFailure::unknownHost,
     "сервер с таким именем не найден. Проверьте имя или адрес сервера"},
    {ServiceFailure::unreachable,
     "сервер недоступен по сети. Проверьте адрес сервера и подключение к сети"},
    {ServiceFailure::noAnswer,
     "служба не ответила вовремя. Она занята или сеть работает медленно: повторите попытку "
     "позже"},
    {ServiceFailure::connectionLost,
     "связь со службой потеряна (служба перезапущена или подключение завершено). Проверьте, что "
     "служба работает, и повторите попытку: программа подключится заново"},
    {ServiceFailure::loginRefused,
     "служба не приняла имя пользователя или пароль. Проверьте их и подключитесь снова"},
    {ServiceFailure::certificateNotTrusted,
     "сертификат сервера не принят. Сверьте отпечаток сертификата с тем, что "
     "сообщил администратор сервера, подключитесь снова и ответьте «Да» на вопрос о доверии, "
     "только если они совпадают"},
    {ServiceFailure::ownAccountRemote,
     "собственная учётная запись действует только для службы на этом компьютере, указанной без "
     "порта. Для другого компьютера или адреса с портом укажите имя пользователя и пароль"},
    {ServiceFailure::serviceRefused,
     "служба отказалась выполнить запрос. Проверьте права учётной записи и журнал событий "
     "службы"},
    {ServiceFailure::certificateChanged,
     "сертификат сервера изменился. Сервер предъявил не тот сертификат, которому вы доверились: "
     "это другой сервер, или серверу выдали новый сертификат. Если новый сертификат выдан "
     "серверу, сверьте его отпечаток с администратором сервера, удалите прежний отпечаток из "
     "раздела [TrustedCertificates] файла настроек программы и подключитесь снова: программа "
     "спросит, доверять ли новому сертификату"},
    {ServiceFailure::certificateExpired,
     "срок действия сертификата сервера истёк. Повторное подключение не поможет: сертификат "
     "службы нужно обновить на сервере. Сообщите об этом администратору сервера"},
    {ServiceFailure::certificateWrongName,
     "сертификат сервера выдан для другого имени или адреса. Подключайтесь по имени или адресу, "
     "указанному в сертификате сервера, или попросите администратора выпустить сертификат и для "
     "этого имени"},
    {ServiceFailure::certificateSelfSigned,
     "сертификат сервера самоподписанный, а не выдан удостоверяющим центром. Программа "
     "проверяет серверы по файлу удостоверяющего центра (CaFile в разделе [Connection] файла "
     "настроек программы). Выпустите сертификат службы в этом центре или уберите этот параметр, "
     "чтобы доверять серверу по отпечатку сертификата"},
    {ServiceFailure::certificateRejected,
     "сертификат сервера не прошёл проверку по файлу удостоверяющего центра. Проверьте, что файл "
     "центра в настройках программы (CaFile в разделе [Connection]) читается и что сертификат "
     "сервера выдан этим центром; причина указана в подробностях"},
};

// The changed certificate's explanation: %1 the trusted fingerprint, %2 the one shown, %3 the
// settings file.
const char* const kChangedWithFingerprints =
    "сертификат сервера изменился. Сервер предъявил не тот сертификат, которому вы доверились: "
    "это другой сервер, или серверу выдали новый сертификат. Доверенный отпечаток SHA-256: %1; "
    "предъявленный: %2. Если новый сертификат выдан серверу, сверьте его отпечаток с "
    "администратором сервера, удалите строку с прежним отпечатком в разделе "
    "[TrustedCertificates] файла «%3» и подключитесь снова: программа спросит, доверять ли новому "
    "сертификату";

// LANGUAGE is unset because GNU gettext prefers it over the locale when choosing message catalogs;
// prepareTestLocales returns an empty text when the locales are ready.
TEST(ServiceFailureTexts, EveryKindHasItsOwnExplanation) {
    ::unsetenv("LANGUAGE");
    ASSERT_EQ(test::prepareTestLocales(), "");
    for (const char* name : {kRussianLocale, kCLocale}) {
        ScopedLocale locale(name);
        ASSERT_TRUE(locale.ok()) << name;
        // Walks every value from 0 through certificateRejected; each must have exactly one row in
        // kExplanations, under both locales.
        for (int value = 0; value <= static_cast<int>(ServiceFailure::certificateRejected);
             ++value) {
            const auto kind = static_cast<ServiceFailure>(value);
            SCOPED_TRACE(std::string(name) + " " + rpc::failureName(kind));
            ASSERT_EQ(kExplanations.count(kind), 1u);
            const QString expected = QString::fromUtf8(kExplanations.at(kind));
            EXPECT_EQ(toStdString(explainServiceFailure(kind)), toStdString(expected));
            // The short text is the explanation's first part, the cause before ". ".
            EXPECT_TRUE(expected.startsWith(shortServiceFailure(kind) + QStringLiteral(". ")));
        }
    }
}

// A Unix-domain socket bound at `path`; listening when asked, else a file nobody serves.
UniqueFd unixSocket(const std::string& path, bool listening) {
    ::unlink(path.c_str());
    // Any file left at the path is unlinked first, so bind does not fail on a file left over from
    // an earlier run.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr is zeroed and at most size-1 bytes are copied, so sun_path always ends with a zero; a
    // longer path is cut short.
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    // On a bind or listen failure an empty UniqueFd is returned; callers check valid(). Without
    // listen, the path exists but a connect to it is refused.
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        (listening && ::listen(fd.get(), 4) != 0))
        return UniqueFd();
    return fd;
}

// A TCP listener on loopback that never accepts: the kernel completes the connection, and
// nothing ever speaks on it.
UniqueFd silentListener(uint16_t& port) {
    // sin_port stays 0, so the kernel picks a free port; getsockname reads it back into port.
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd.get(), 4) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        return UniqueFd();
    port = ntohs(addr.sin_port);
    return fd;
}

// Answers every certificate question with `answer` and records nothing.
struct YesPrompter final : CertificatePrompter {
    bool answer = true;
    bool trustCertificate(const QString&, const QString&) override { return answer; }
};

class ServiceFailureTest;

// One failure scenario: the kind it must give, and how to cause it on the fixture.
struct Row {
    const char* name;
    ServiceFailure kind;
    // The detail carries a text of the C library (strerror, gai_strerror), which the Russian
    // locale translates.
    bool systemText;
    // make runs twice per test, once under each locale, on the same fixture, so whatever it starts
    // or creates must be reusable by the second run.
    std::function<ServiceError(ServiceFailureTest&)> make;
    // The explanation when it is not the kind's own: a changed certificate names both
    // fingerprints and the settings file.
    std::function<QString(ServiceFailureTest&)> explanation = {};
};

// make runs twice in one test, so servers, authorities and certificates are created once and
// reused; the helpers below return early when something already exists.
class ServiceFailureTest : public rpc::test::RpcFixture, public ::testing::WithParamInterface<Row> {
  public:
    // The rows set up what they need.
    using RpcFixture::m_dir;
    using RpcFixture::socketClient;

    // Runs once for the suite; a locale problem is recorded and reported by each test rather than
    // failing here.
    static void SetUpTestSuite() {
        ::unsetenv("LANGUAGE");
        s_localeProblem = test::prepareTestLocales();
    }

    void TearDown() override {
        // A call the service still holds goes before the server and what the hold uses.
        {
            std::lock_guard lock(m_holdMutex);
            // Raising m_releases to 1 << 20 lets every held GetServerState handler pass its wait,
            // so the handlers return before the server they run in is stopped.
            m_releases = 1 << 20;
        }
        m_holdChanged.notify_all();
        if (m_server)
            m_server->stop();
        m_server.reset();
    }

    // With no server running, the socket path falls back to orvane3.sock in the temp directory and
    // the TCP port is 0. The 10 s connect time-out applies unless a row lowers it.
    ConnectionEnvironment environment() {
        ConnectionEnvironment env;
        env.socketPath = m_server ? m_server->socketPath() : m_dir.file("orvane3.sock");
        env.tcpPort = m_server && m_server->tcpPort() != 0 ? m_server->tcpPort() : 0;
        env.prompter = &m_prompter;
        env.connectTimeout = std::chrono::seconds(10);
        return env;
    }

    // Expects the connection to fail and returns the error it gave.
    ServiceError connect(const ConnectionEnvironment& env, const ServerAccount& account,
                         const QString& server) {
        ServiceError error;
        auto client = ServerConnector(env).ConnectToServer(error, account, server);
        EXPECT_FALSE(client) << "connected to " << toStdString(server);
        return error;
    }

    // The own account's connection to the socket at `path` (the service's when empty); null
    // with `error` when there is none.
    std::unique_ptr<ServiceClient> ownClient(const std::string& path, ServiceError& error) {
        ConnectionEnvironment env = environment();
        if (!path.empty())
            env.socketPath = path;
        return ServerConnector(env).ConnectToServer(error, kOwnAccount, QString());
    }
    ServiceError ownConnectionRefused(const std::string& path) {
        ServiceError error;
        EXPECT_FALSE(ownClient(path, error));
        return error;
    }
    // The failure of a state query over the own account's connection to `path`.
    ServiceError stateCallFailure(const std::string& path) {
        ServiceError error;
        auto client = ownClient(path, error);
        EXPECT_TRUE(client) << toStdString(error.detail);
        if (!client)
            return error;
        uint8_t state = 0;
        EXPECT_EQ(client->GetServerState(state), kCallFailed);
        return client->lastServiceError();
    }

    // Unlike the other account helpers, this one leaves the domain empty.
    static ServerAccount account(const char* user, const char* password) {
        return ServerAccount{false, latin(user), {}, latin(password)};
    }

    // The PAM lines decide the login answer for the row: for example, pam_deny.so refuses every
    // password. Returns early when a server already runs, so the second locale's run reuses the
    // first run's server.
    void startTlsServer(const std::vector<std::string>& pam) {
        if (m_server)
            return;
        rpc::RpcServerOptions options = serverOptions(true);
        options.pamConfigDir = rpc::test::writePamConfig(m_dir, "pam-row", pam);
        startServer(std::move(options));
    }

    // The service showing the certificate given instead of its own.
    void startTlsServerWith(const rpc::test::CertificateFiles& files) {
        if (m_server)
            return;
        rpc::RpcServerOptions options = serverOptions(true);
        options.certificateFile = files.certificate;
        options.keyFile = files.key;
        startServer(std::move(options));
    }

    // The authority the client's CA file names, made once per test.
    const rpc::test::TestCertificateAuthority& authority() {
        // Created with the temp dir and "vouching"; later calls return the same authority.
        if (!m_authority)
            m_authority.emplace(m_dir.path().string(), "vouching");
        return *m_authority;
    }
    // A certificate of the service as the vouching authority issues it, made once per test.
    const rpc::test::CertificateFiles& issued(const rpc::test::CertificateRequest& request) {
        // Only the first request is issued; later calls return that certificate whatever request
        // they pass, so both runs present the same certificate.
        if (!m_issued)
            m_issued = authority().issue(request, "issued");
        return *m_issued;
    }
    static rpc::test::CertificateRequest forLoopback() {
        rpc::test::CertificateRequest request;
        request.ipAddresses = {"127.0.0.1"};
        request.dnsNames = {"localhost"};
        return request;
    }

    // A connection that checks the service with the vouching authority's CA file.
    ServiceError connectWithCaFile() {
        // The settings and trust are local, and env holds a pointer to the trust, but connect
        // finishes before they go out of scope.
        QSettings settings(toQString(m_dir.file("profile.conf")), QSettings::IniFormat);
        settings.setValue(latin("Connection/CaFile"), toQString(authority().certificateFile()));
        CertificateTrust trust(settings);
        ConnectionEnvironment env = environment();
        env.trust = &trust;
        return connect(env, account("nobody", "x"), latin("127.0.0.1"));
    }

    // A connection that trusts an earlier certificate of the service, not the one it shows.
    ServiceError connectTrustingAnEarlierCertificate() {
        // The earlier certificate is made only once, so both locale runs pin the same fingerprint
        // and changedExplanation can name it.
        if (m_earlierFingerprint.isEmpty()) {
            const rpc::test::CertificateFiles earlier =
                rpc::test::selfSignedCertificate(m_dir.path().string(), "earlier", forLoopback());
            m_earlierFingerprint = toQString(rpc::certificateFileFingerprint(earlier.certificate));
        }
        QSettings settings(settingsFile(), QSettings::IniFormat);
        CertificateTrust trust(settings);
        QString saveError;
        EXPECT_TRUE(trust.trust(latin("127.0.0.1"), m_earlierFingerprint, saveError))
            << toStdString(saveError);
        ConnectionEnvironment env = environment();
        env.trust = &trust;
        const ServiceError error = connect(env, account("nobody", "x"), latin("127.0.0.1"));
        // The error must carry the pinned fingerprint, the one presented and the settings file;
        // changedExplanation builds the expected text from these same three values.
        EXPECT_EQ(toStdString(error.certificate.trusted), toStdString(m_earlierFingerprint));
        EXPECT_TRUE(rpc::sameFingerprint(toStdString(error.certificate.shown),
                                         m_server->certificateFingerprint()));
        EXPECT_EQ(error.certificate.settingsFile, settingsFile());
        return error;
    }
    QString settingsFile() const { return toQString(m_dir.file("trusting.conf")); }
    QString changedExplanation() const {
        // Fills %1 with the pinned fingerprint, %2 with the service's current one and %3 with the
        // settings file.
        return QString::fromUtf8(kChangedWithFingerprints)
            .arg(m_earlierFingerprint, toQString(m_server->certificateFingerprint()),
                 settingsFile());
    }

    void startSocketServer() {
        if (!m_server)
            startServer();
    }

    // GetServerState waits until the test lets it go, so the client's time-out passes first.
    void holdStateCalls() {
        // Each held call takes the next ticket and waits until m_releases exceeds it, or at most
        // 20 s. The Russian run's call takes ticket 0 and passes at m_releases 1; the C run's call
        // takes ticket 1 and passes at 2.
        m_service.onCall = [this](const std::string& method, const rpc::CallerContext&) {
            if (method != "GetServerState")
                return;
            std::unique_lock lock(m_holdMutex);
            const int ticket = m_held++;
            m_holdChanged.wait_for(lock, std::chrono::seconds(20),
                                   [&] { return m_releases > ticket; });
        };
    }
    // Lets the oldest still-waiting held call go; each row run calls it once, after its own call
    // has timed out.
    void releaseOneCall() {
        {
            std::lock_guard lock(m_holdMutex);
            ++m_releases;
        }
        m_holdChanged.notify_all();
    }

    YesPrompter m_prompter;
    static inline std::string s_localeProblem;
    std::optional<rpc::test::TestCertificateAuthority> m_authority;
    std::optional<rpc::test::CertificateFiles> m_issued;
    QString m_earlierFingerprint;

  private:
    std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    // Counts the GetServerState calls held so far; each call's count is its ticket.
    int m_held = 0;      // guarded by m_holdMutex
    int m_releases = 0;  // guarded by m_holdMutex
};

TEST_P(ServiceFailureTest, TheKindAndItsExplanationDoNotFollowTheLocale) {
    // A locale that could not be prepared would make the Russian and C runs alike, so the test
    // stops here with the reason.
    ASSERT_TRUE(s_localeProblem.empty()) << s_localeProblem;
    const Row& row = GetParam();
    ServiceError russian;
    ServiceError c;
    {
        // Each locale is scoped, so the previous one is restored before the next run starts.
        ScopedLocale locale(kRussianLocale);
        ASSERT_TRUE(locale.ok());
        russian = row.make(*this);
    }
    {
        ScopedLocale locale(kCLocale);
        ASSERT_TRUE(locale.ok());
        c = row.make(*this);
    }
    // Kinds are compared by name so that a mismatch prints readable names; the detail is shown as
    // well.
    EXPECT_EQ(rpc::failureName(russian.kind), std::string(rpc::failureName(row.kind)))
        << toStdString(russian.detail);
    EXPECT_EQ(rpc::failureName(c.kind), std::string(rpc::failureName(row.kind)))
        << toStdString(c.detail);

    // The message the programs show: the same explanation in both, the detail after it.
    const QString action = QString::fromUtf8("Невозможно подключиться к серверу 127.0.0.1");
    // Expected message: the action, ": ", the explanation and "." — the explanation being the
    // row's own one for a changed certificate.
    const QString explained =
        action + QStringLiteral(": ") +
        (row.explanation ? row.explanation(*this) : QString::fromUtf8(kExplanations.at(row.kind))) +
        QStringLiteral(".");
    for (const ServiceError* error : {&russian, &c}) {
        const QString message = serviceErrorMessage(action, *error);
        // The details come after a blank line and the details label, so only this prefix is the
        // same in both locales.
        EXPECT_TRUE(message.startsWith(explained + QString::fromUtf8("\n\nПодробности: ")))
            << toStdString(message);
        EXPECT_TRUE(message.endsWith(error->detail.trimmed())) << toStdString(message);
    }
    // The table reaches the translated texts it means to.
    if (row.systemText) {
        EXPECT_TRUE(hasCyrillic(russian.detail)) << toStdString(russian.detail);
        EXPECT_FALSE(hasCyrillic(c.detail)) << toStdString(c.detail);
    }
}

const Row kRows[] = {
    {"NoSocketFile", ServiceFailure::notRunning, true,
     [](ServiceFailureTest& t) {
         // The file is never created, so the socket path does not exist.
         return t.ownConnectionRefused(t.m_dir.file("nobody-home.sock"));
     }},
    {"SocketFileWithoutService", ServiceFailure::notRunning, true,
     [](ServiceFailureTest& t) {
         const std::string path = t.m_dir.file("left-behind.sock");
         // The socket stays bound but never listens while the connect is tried: the file exists,
         // yet the connect is refused, and this must also give notRunning.
         UniqueFd left = unixSocket(path, false);
         EXPECT_TRUE(left.valid());
         return t.ownConnectionRefused(path);
     }},
    {"RefusedPort", ServiceFailure::connectionRefused, true,
     [](ServiceFailureTest& t) {
         // A port nothing listens on, written with ":port", forces TCP, and loopback refuses the
         // connection.
         return t.connect(t.environment(), ServiceFailureTest::account("nobody", "x"),
                          QStringLiteral("127.0.0.1:%1").arg(ov::test::free_tcp_port()));
     }},
    {"SocketClosedToTheAccount", ServiceFailure::notPermitted, true,
     [](ServiceFailureTest& t) {
         t.startSocketServer();  // mode 0660, owned by root
         const ConnectionEnvironment env = t.environment();
         // The child can only hand back bytes: the first byte holds the kind and the rest the
         // detail in UTF-8. nullopt means it connected.
         const auto answer =
             rpc::test::runAsNobodyForBytes({}, [&]() -> std::optional<std::vector<uint8_t>> {
                 ServiceError error;
                 if (ServerConnector(env).ConnectToServer(error, kOwnAccount, QString()))
                     return std::nullopt;
                 const QByteArray detail = error.detail.toUtf8();
                 std::vector<uint8_t> bytes{static_cast<uint8_t>(error.kind)};
                 bytes.insert(bytes.end(), detail.begin(), detail.end());
                 return bytes;
             });
         EXPECT_TRUE(answer && !answer->empty());
         if (!answer || answer->empty())
             return ServiceError{};
         // Rebuilds the error from those bytes; answer->size() - 1 skips the kind byte.
         return ServiceError{static_cast<ServiceFailure>(answer->front()),
                             QString::fromUtf8(reinterpret_cast<const char*>(answer->data() + 1),
                                               static_cast<qsizetype>(answer->size() - 1))};
     }},
    {"ServerNameUnreadable", ServiceFailure::badServerName, false,
     [](ServiceFailureTest& t) {
         // An opening bracket with no closing one; the text is the program's own, so systemText is
         // false.
         return t.connect(t.environment(), ServiceFailureTest::account("nobody", "x"),
                          QStringLiteral("[::1"));
     }},
    {"HostUnknown", ServiceFailure::unknownHost, true,
     [](ServiceFailureTest& t) {
         // A label over 63 characters is refused by the resolver before anything is sent.
         return t.connect(t.environment(), ServiceFailureTest::account("nobody", "x"),
                          QString(64, QLatin1Char('h')) + QStringLiteral(".invalid:7363"));
     }},
    {"ServerSilentAtTheHandshake", ServiceFailure::noAnswer, false,
     [](ServiceFailureTest& t) {
         // The kernel completes the TCP connection but nothing ever answers, so the handshake
         // waits out the 300 ms time-out and gives noAnswer.
         uint16_t port = 0;
         UniqueFd silent = silentListener(port);
         EXPECT_TRUE(silent.valid());
         ConnectionEnvironment env = t.environment();
         env.connectTimeout = std::chrono::milliseconds(300);
         return t.connect(env, ServiceFailureTest::account("nobody", "x"),
                          QStringLiteral("127.0.0.1:%1").arg(port));
     }},
    {"ServiceNeverAnswersTheCall", ServiceFailure::noAnswer, false,
     [](ServiceFailureTest& t) {
         t.startSocketServer();
         t.holdStateCalls();
         // The client is built straight from the socket options, not through ServerConnector, so
         // only the 300 ms call time-out governs the held GetServerState.
         rpc::ClientOptions options = t.socketClient();
         options.callTimeout = std::chrono::milliseconds(300);
         RpcServiceClient client(QString(), std::make_unique<rpc::Orvane3Client>(options));
         uint8_t state = 0;
         EXPECT_EQ(client.GetServerState(state), kCallFailed);
         // Lets the handler held for this run return; the client has already given up.
         t.releaseOneCall();
         return client.lastServiceError();
     }},
    {"PeerClosedBeforeTheCall", ServiceFailure::connectionLost, true,
     [](ServiceFailureTest& t) {
         const std::string path = t.m_dir.file("closing.sock");
         UniqueFd listener = unixSocket(path, true);
         EXPECT_TRUE(listener.valid());
         // The peer takes the connection and closes it: the request meets a closed pipe.
         std::thread peer(
             [&] { ::close(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC)); });
         ServiceError error;
         auto client = t.ownClient(path, error);
         // The peer is joined before the call, so the close has already happened when the request
         // is sent.
         peer.join();
         EXPECT_TRUE(client) << toStdString(error.detail);
         uint8_t state = 0;
         if (client) {
             EXPECT_EQ(client->GetServerState(state), kCallFailed);
         }
         return client ? client->lastServiceError() : error;
     }},
    {"PeerClosedMidCall", ServiceFailure::connectionLost, false,
     [](ServiceFailureTest& t) {
         const std::string path = t.m_dir.file("mid-call.sock");
         UniqueFd listener = unixSocket(path, true);
         EXPECT_TRUE(listener.valid());
         std::thread peer([&] {
             // The peer reads the request and then returns; UniqueFd closes the connection with no
             // answer, cutting the call off midway.
             UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
             uint8_t request[4096];
             (void)::recv(connection.get(), request, sizeof request, 0);
         });
         const ServiceError error = t.stateCallFailure(path);
         peer.join();
         return error;
     }},
    {"LoginRefused", ServiceFailure::loginRefused, false,
     [](ServiceFailureTest& t) {
         // pam_deny.so refuses every password, so the login fails whatever password is given.
         t.startTlsServer({"auth required pam_deny.so", "account required pam_permit.so"});
         return t.connect(t.environment(), ServiceFailureTest::account("nobody", "wrong"),
                          latin("127.0.0.1"));
     }},
    {"CertificateTheUserDidNotTrust", ServiceFailure::certificateNotTrusted, false,
     [](ServiceFailureTest& t) {
         t.startTlsServer({"auth required pam_permit.so", "account required pam_permit.so"});
         // The login would pass, but the certificate question is answered no.
         t.m_prompter.answer = false;
         return t.connect(t.environment(), ServiceFailureTest::account("nobody", "x"),
                          latin("127.0.0.1"));
     }},
    {"CertificateChanged", ServiceFailure::certificateChanged, false,
     [](ServiceFailureTest& t) {
         t.startTlsServer({"auth required pam_permit.so", "account required pam_permit.so"});
         return t.connectTrustingAnEarlierCertificate();
     },
     [](ServiceFailureTest& t) { return t.changedExplanation(); }},
    {"CertificateExpired", ServiceFailure::certificateExpired, false,
     [](ServiceFailureTest& t) {
         rpc::test::CertificateRequest expired = ServiceFailureTest::forLoopback();
         // The certificate's validity runs from 48 to 24 hours ago, so it had already expired when
         // it was issued.
         expired.notBefore = std::chrono::hours(-48);
         expired.notAfter = std::chrono::hours(-24);
         t.startTlsServerWith(t.issued(expired));
         return t.connectWithCaFile();
     }},
    {"CertificateForAnotherNameAndAddress", ServiceFailure::certificateWrongName, false,
     [](ServiceFailureTest& t) {
         rpc::test::CertificateRequest elsewhere;
         elsewhere.ipAddresses = {"127.0.0.9"};
         elsewhere.dnsNames = {"elsewhere.invalid"};
         t.startTlsServerWith(t.issued(elsewhere));
         return t.connectWithCaFile();
     }},
    {"CertificateSelfSignedUnderACa", ServiceFailure::certificateSelfSigned, false,
     [](ServiceFailureTest& t) {
         // The service's own certificate, which it makes itself.
         t.startTlsServer({"auth required pam_permit.so", "account required pam_permit.so"});
         // The service's own self-signed certificate, checked against the vouching authority's CA
         // file.
         return t.connectWithCaFile();
     }},
    {"CertificateOfAnotherCa", ServiceFailure::certificateRejected, false,
     [](ServiceFailureTest& t) {
         if (!t.m_issued) {
             // A separate authority issues the certificate, while connectWithCaFile checks against
             // the vouching one. Setting m_issued lets the second run reuse this certificate.
             const rpc::test::TestCertificateAuthority stranger(t.m_dir.path().string(),
                                                                "stranger");
             t.m_issued = stranger.issue(ServiceFailureTest::forLoopback(), "strange");
         }
         t.startTlsServerWith(*t.m_issued);
         return t.connectWithCaFile();
     }},
    {"OwnAccountNamedWithAPort", ServiceFailure::ownAccountRemote, false,
     [](ServiceFailureTest& t) {
         // The own account named with a port is refused before any connection is attempted.
         return t.connect(t.environment(), kOwnAccount, latin("127.0.0.1:7363"));
     }},
    {"ServiceRefusedTheCall", ServiceFailure::serviceRefused, false,
     [](ServiceFailureTest& t) {
         t.startSocketServer();
         ServiceError error;
         auto client = t.ownClient({}, error);
         EXPECT_TRUE(client) << toStdString(error.detail);
         if (!client)
             return error;
         // The stub service refuses every save.
         EXPECT_EQ(client->SetConfig({}, {}, {}), S_FALSE);
         return client->lastServiceError();
     }},
};

// Each row's name becomes its test's name.
INSTANTIATE_TEST_SUITE_P(Failures, ServiceFailureTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row) {
                             return std::string(row.param.name);
                         });

// A service that takes the connection and never answers costs one connect time-out, also with
// a pinned certificate: the pin is compared on the connection made, never on a second one.
TEST(PinnedCertificate, ASilentServerIsConnectedToOnce) {
    rpc::test::TempDir dir;
    uint16_t port = 0;
    UniqueFd silent = silentListener(port);
    ASSERT_TRUE(silent.valid());
    // A non-blocking listener makes accept fail once no connections are queued, which ends the
    // counting loop below.
    ASSERT_EQ(::fcntl(silent.get(), F_SETFL, ::fcntl(silent.get(), F_GETFL) | O_NONBLOCK), 0);
    const QString server = QStringLiteral("127.0.0.1:%1").arg(port);
    // The pin is stored under the server text including its port, so the connector compares it for
    // this server.
    const rpc::test::CertificateFiles pinned = rpc::test::selfSignedCertificate(
        dir.path().string(), "pinned", ServiceFailureTest::forLoopback());
    QSettings settings(toQString(dir.file("trusting.conf")), QSettings::IniFormat);
    CertificateTrust trust(settings);
    QString saveError;
    ASSERT_TRUE(trust.trust(server, toQString(rpc::certificateFileFingerprint(pinned.certificate)),
                            saveError))
        << toStdString(saveError);

    ConnectionEnvironment env;
    env.trust = &trust;
    // The listener never answers, so the connection ends with noAnswer after 300 ms.
    env.connectTimeout = std::chrono::milliseconds(300);
    ServiceError error;
    EXPECT_FALSE(ServerConnector(env).ConnectToServer(
        error, ServerAccount{false, latin("nobody"), {}, latin("x")}, server));
    EXPECT_EQ(rpc::failureName(error.kind), std::string("noAnswer")) << toStdString(error.detail);

    int connections = 0;
    // Every connection the connector opened is still queued on the listener; counting exactly 1
    // shows the pin was not checked over a second connection.
    while (UniqueFd(::accept4(silent.get(), nullptr, nullptr, SOCK_CLOEXEC)).valid())
        ++connections;
    EXPECT_EQ(connections, 1);
}

}  // namespace
}  // namespace ov::gui

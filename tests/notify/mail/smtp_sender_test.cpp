// The e-mail sender against the loopback SMTP server.
#include "notify/mail/smtp_sender.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/fakes/smtp/fake_smtp_server.h"
#include "tests/fakes/smtp/test_certificates.h"
#include "tests/notify/mail/parsed_message.h"

namespace ov::notify::mail {
namespace {

using ov::fakes::FakeSmtpOptions;
using ov::fakes::FakeSmtpServer;
using ov::fakes::SmtpStage;
using ov::fakes::SmtpTls;
using ov::fakes::TestCertificates;

// RFC 2195's account, so the CRAM-MD5 exchange is the RFC's worked example.
const char kUser[] = "tim";
const char kPassword[] = "tanstaaftanstaaf";
// The default offer; the cases that force a mechanism choose among all four of these.
const std::vector<std::string> kAllMechanisms = {"LOGIN", "PLAIN", "CRAM-MD5", "DIGEST-MD5"};

// The list is passed through unchanged; tests that do not log in pass an empty one.
FakeSmtpOptions server_options(std::vector<std::string> mechanisms = kAllMechanisms) {
    FakeSmtpOptions options;
    options.auth_mechanisms = std::move(mechanisms);
    options.user = kUser;
    options.password = kPassword;
    return options;
}

// The default flags ask for a login; tests that send without AUTH pass 0. The Cyrillic subject and
// text exercise the encoded Subject header and the 8bit body.
MailRequest request(uint16_t port, uint32_t flags = mail_flag_login) {
    MailRequest r;
    r.server = "127.0.0.1";
    r.port = port;
    r.flags = flags;
    r.user = kUser;
    r.password = kPassword;
    r.sender = "orvane@example.org";
    r.recipients = {"ops@example.org"};
    r.subject = "Авария: Ёмкость ИБП";
    r.text = "Заряд батареи 12 %";
    return r;
}

// An empty ca_file leaves verification to the system store, which does not know the test
// authority. The connect limit is 2 s and the dialogue limit is 10 s; the greeting time-out test
// lowers the latter to 300 ms.
MailTransport transport(std::string ca_file = {}) {
    MailTransport t;
    t.ca_file = std::move(ca_file);
    t.connect_timeout = std::chrono::milliseconds(2000);
    t.timeout = std::chrono::milliseconds(10000);
    return t;
}

// Matches by prefix, so "MAIL" finds "MAIL FROM:<...>" and "AUTH" finds an AUTH line with any
// mechanism; rfind(verb, 0) == 0 is a starts-with test.
bool has_command(const ov::fakes::SmtpSession& session, const std::string& verb) {
    return std::any_of(session.commands.begin(), session.commands.end(),
                       [&](const std::string& c) { return c.rfind(verb, 0) == 0; });
}

TEST(SendEmail, DeliversTheComposedMessage) {
    FakeSmtpServer server(server_options({}));
    MailRequest r = request(server.port(), 0);
    // A mixed list: the unusable entries must be dropped, and the order of the rest kept.
    r.recipients = {"a@b", "ops@example.org", "", "duty@example.org"};
    // A line holding only a dot and a line reading RSET check that the body can neither end the
    // DATA nor pass for a command; each \n must reach the server as \r\n.
    r.text = "Строка 1\n.\nRSET";
    MailResult result = send_email(r, transport());
    EXPECT_EQ(result.code, 0);
    EXPECT_STREQ(result.message, "OK");

    auto session = server.last_session();
    EXPECT_TRUE(session.message_accepted);
    EXPECT_EQ(session.mail_from, "orvane@example.org");
    // The three-character text is no recipient; the empty one neither.
    EXPECT_EQ(session.rcpt_to, (std::vector<std::string>{"ops@example.org", "duty@example.org"}));
    Parsed parsed = parse(session.message);
    EXPECT_EQ(header(parsed, "From"), "orvane@example.org");
    // Several recipients share one To header, folded onto a new line with CRLF and a leading
    // space.
    EXPECT_EQ(header(parsed, "To"), "ops@example.org,\r\n duty@example.org");
    EXPECT_EQ(decode_subject(header(parsed, "Subject")), "Авария: Ёмкость ИБП");
    EXPECT_EQ(header(parsed, "Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_EQ(header(parsed, "Content-Transfer-Encoding"), "8bit");
    // Only the presence of Date is checked, against the marker header() gives for an absent
    // header; its value depends on the clock.
    EXPECT_NE(header(parsed, "Date"), "<missing>");
    // A lone dot in the text stays text; it does not end the DATA.
    EXPECT_EQ(parsed.body, "Строка 1\r\n.\r\nRSET\r\n");
    // The session ended with QUIT instead of a dropped connection.
    EXPECT_TRUE(session.quit);
}

struct AuthCase {
    std::string mechanism;
    bool forced;  // chosen by the setting among all offered, else the only one offered
};

class SendEmailAuth : public ::testing::TestWithParam<AuthCase> {
  protected:
    // Offered: the server advertises only this mechanism, so the client must find it unaided.
    // Forced: the server advertises all four, and only the transport setting decides.
    FakeSmtpOptions options() const {
        return GetParam().forced ? server_options() : server_options({GetParam().mechanism});
    }
    MailTransport client() const {
        MailTransport t = transport();
        if (GetParam().forced)
            t.auth_mechanism = GetParam().mechanism;
        return t;
    }
};

TEST_P(SendEmailAuth, LogsInWithTheMechanism) {
    FakeSmtpServer server(options());
    MailResult result = send_email(request(server.port()), client());
    EXPECT_EQ(result.code, 0) << result.message;
    auto session = server.last_session();
    EXPECT_EQ(session.auth_mechanism, GetParam().mechanism);
    // The user name must reach the server under every mechanism, including the challenge-based
    // ones.
    EXPECT_EQ(session.auth_user, kUser);
    EXPECT_TRUE(session.auth_ok);
    EXPECT_TRUE(session.message_accepted);
}

TEST_P(SendEmailAuth, WrongPasswordFailsWithoutSending) {
    FakeSmtpServer server(options());
    MailRequest r = request(server.port());
    r.password = "wrong";
    MailResult result = send_email(r, client());
    // A refused login is result code 1 with the auth_failed text, and no MAIL FROM follows it.
    EXPECT_EQ(result.code, 1);
    EXPECT_STREQ(result.message, mail_text::auth_failed);
    auto session = server.last_session();
    EXPECT_EQ(session.auth_mechanism, GetParam().mechanism);
    EXPECT_FALSE(session.auth_ok);
    EXPECT_FALSE(has_command(session, "MAIL"));
}

// Eight cases: each of the four mechanisms, first as the only one offered and then chosen by the
// setting.
INSTANTIATE_TEST_SUITE_P(Mechanisms, SendEmailAuth,
                         ::testing::Values(AuthCase{"LOGIN", false}, AuthCase{"PLAIN", false},
                                           AuthCase{"CRAM-MD5", false},
                                           AuthCase{"DIGEST-MD5", false}, AuthCase{"LOGIN", true},
                                           AuthCase{"PLAIN", true}, AuthCase{"CRAM-MD5", true},
                                           AuthCase{"DIGEST-MD5", true}),
                         [](const auto& p) {
                             // For example {"CRAM-MD5", true} gives "CRAM-MD5Chosen" and then
                             // "CRAMMD5Chosen"; gtest accepts only letters, digits and underscores
                             // in test names.
                             std::string name =
                                 p.param.mechanism + (p.param.forced ? "Chosen" : "Offered");
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST(SendEmail, LogsInOnlyWhenTheFlagAsks) {
    FakeSmtpServer server(server_options());
    // The server offers every mechanism, but with flags 0 the client must not send AUTH at all.
    MailResult result = send_email(request(server.port(), 0), transport());
    EXPECT_EQ(result.code, 0) << result.message;
    auto session = server.last_session();
    EXPECT_FALSE(has_command(session, "AUTH"));
    EXPECT_TRUE(session.message_accepted);
}

TEST(SendEmail, AMechanismTheServerDoesNotOfferIsAnAuthenticationFailure) {
    FakeSmtpServer server(server_options({"PLAIN"}));
    MailTransport t = transport();
    // A lower-case name still counts as a known mechanism, since the unknown NTLM fails earlier
    // with mechanism_unknown. Here the server offers only PLAIN, so the result is an
    // authentication failure.
    t.auth_mechanism = "cram-md5";
    MailResult result = send_email(request(server.port()), t);
    EXPECT_EQ(result.code, 1);
    EXPECT_STREQ(result.message, mail_text::auth_failed);
    EXPECT_FALSE(has_command(server.last_session(), "MAIL"));
}

TEST(SendEmail, SslOnConnect) {
    // The server holds only a pointer to pki, so pki is declared first and therefore outlives the
    // server.
    TestCertificates pki;
    FakeSmtpOptions options = server_options();
    options.tls = SmtpTls::implicit;
    options.certificates = &pki;
    FakeSmtpServer server(options);
    // A server that starts TLS at once needs mail_flag_ssl_on_connect on the client. Passing the
    // test CA file makes its certificate trusted.
    MailResult result =
        send_email(request(server.port(), mail_flag_login | mail_flag_ssl_on_connect),
                   transport(pki.ca_file()));
    EXPECT_EQ(result.code, 0) << result.message;
    auto session = server.last_session();
    // Both the credentials and the mail crossed the TLS channel.
    EXPECT_TRUE(session.tls_at_auth);
    EXPECT_TRUE(session.auth_ok);
    EXPECT_TRUE(session.tls_at_mail);
    EXPECT_TRUE(session.message_accepted);
}

TEST(SendEmail, StartTlsWhenOfferedBeforeLoggingIn) {
    TestCertificates pki;
    FakeSmtpOptions options = server_options();
    options.tls = SmtpTls::starttls;
    options.certificates = &pki;
    FakeSmtpServer server(options);
    // The flags ask only for a login; the client upgrades because the server offers STARTTLS, and
    // it does so before AUTH.
    MailResult result = send_email(request(server.port()), transport(pki.ca_file()));
    EXPECT_EQ(result.code, 0) << result.message;
    auto session = server.last_session();
    EXPECT_TRUE(has_command(session, "STARTTLS"));
    EXPECT_TRUE(session.tls_at_auth);
    EXPECT_TRUE(session.auth_ok);
    EXPECT_TRUE(session.message_accepted);
}

// trust selects what the transport uses: system_store leaves ca_file empty, test_authority uses
// the pki CA, and missing_file gives a path that does not exist. expected is one of the mail_text
// strings and is compared by content.
struct CertificateCase {
    std::string name;
    SmtpTls tls;
    std::vector<std::string> server_names;
    enum { system_store, test_authority, missing_file } trust;
    bool allow_unverified;
    const char* expected;
};

class SendEmailCertificate : public ::testing::TestWithParam<CertificateCase> {};

TEST_P(SendEmailCertificate, IsVerifiedUnlessAllowedOtherwise) {
    const CertificateCase& c = GetParam();
    TestCertificates pki(c.server_names);
    FakeSmtpOptions options = server_options();
    options.tls = c.tls;
    options.certificates = &pki;
    FakeSmtpServer server(options);
    MailTransport t = transport();
    if (c.trust == CertificateCase::test_authority)
        t.ca_file = pki.ca_file();
    if (c.trust == CertificateCase::missing_file)
        t.ca_file = "/nonexistent/ca.pem";
    t.allow_unverified = c.allow_unverified;
    // Only the implicit-TLS cases set the ssl-on-connect flag; the STARTTLS cases rely on the
    // server's offer.
    uint32_t flags = mail_flag_login | (c.tls == SmtpTls::implicit ? mail_flag_ssl_on_connect : 0);
    MailResult result = send_email(request(server.port(), flags), t);
    EXPECT_STREQ(result.message, c.expected);
    auto session = server.last_session();
    // strcmp, because expected and mail_text::ok are C strings, not std::string.
    if (std::strcmp(c.expected, mail_text::ok) == 0) {
        EXPECT_EQ(result.code, 0);
        EXPECT_TRUE(session.message_accepted);
    } else {
        EXPECT_EQ(result.code, 1);
        // Neither the password nor the mail went to an unverified server.
        EXPECT_FALSE(has_command(session, "AUTH"));
        EXPECT_FALSE(has_command(session, "MAIL"));
    }
}

// Cases: an unknown authority is refused in both TLS modes. A certificate issued for another name
// is refused even from the trusted test CA, because the client connects to 127.0.0.1. An
// unreadable CA file has its own text. allow_unverified accepts a certificate that fails both
// checks.
INSTANTIATE_TEST_SUITE_P(Certificates, SendEmailCertificate,
                         ::testing::Values(CertificateCase{"UnknownAuthoritySmtps",
                                                           SmtpTls::implicit,
                                                           {"IP:127.0.0.1"},
                                                           CertificateCase::system_store,
                                                           false,
                                                           mail_text::certificate_refused},
                                           CertificateCase{"UnknownAuthorityStartTls",
                                                           SmtpTls::starttls,
                                                           {"IP:127.0.0.1"},
                                                           CertificateCase::system_store,
                                                           false,
                                                           mail_text::certificate_refused},
                                           CertificateCase{"OtherHostName",
                                                           SmtpTls::implicit,
                                                           {"DNS:other.example"},
                                                           CertificateCase::test_authority,
                                                           false,
                                                           mail_text::certificate_refused},
                                           CertificateCase{"MissingCaFile",
                                                           SmtpTls::implicit,
                                                           {"IP:127.0.0.1"},
                                                           CertificateCase::missing_file,
                                                           false,
                                                           mail_text::ca_file_unreadable},
                                           CertificateCase{"AllowedUnverified",
                                                           SmtpTls::implicit,
                                                           {"DNS:other.example"},
                                                           CertificateCase::system_store,
                                                           true,
                                                           mail_text::ok},
                                           CertificateCase{"TrustedAuthority",
                                                           SmtpTls::starttls,
                                                           {"IP:127.0.0.1"},
                                                           CertificateCase::test_authority,
                                                           false,
                                                           mail_text::ok}),
                         [](const auto& p) { return p.param.name; });

// stage picks the step at which the fake answers with reply instead of its normal answer; code and
// expected are what send_email must return.
struct StageCase {
    std::string name;
    SmtpStage stage;
    std::string reply;
    int code;
    const char* expected;
};

class SendEmailServerError : public ::testing::TestWithParam<StageCase> {};

TEST_P(SendEmailServerError, GivesTheStagesCodeAndText) {
    // With only PLAIN offered and the default login flag, the dialogue passes through an AUTH
    // stage that can be made to fail.
    FakeSmtpOptions options = server_options({"PLAIN"});
    options.error_replies[GetParam().stage] = GetParam().reply;
    FakeSmtpServer server(options);
    MailResult result = send_email(request(server.port()), transport());
    EXPECT_EQ(result.code, GetParam().code);
    EXPECT_STREQ(result.message, GetParam().expected);
    // The message counts as accepted exactly in the cases expected to succeed.
    EXPECT_EQ(server.last_session().message_accepted, GetParam().code == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, SendEmailServerError,
    ::testing::Values(
        StageCase{"Greeting", SmtpStage::greeting, "554 5.3.2 No service", 1,
                  mail_text::greeting_refused},
        StageCase{"Hello", SmtpStage::hello, "550 5.7.1 Not welcome", 1, mail_text::hello_refused},
        StageCase{"Auth", SmtpStage::auth, "454 4.7.0 Temporary authentication failure", 1,
                  mail_text::auth_failed},
        StageCase{"MailFrom", SmtpStage::mail_from, "550 5.1.8 Bad sender", 1,
                  mail_text::sender_refused},
        StageCase{"RcptTo", SmtpStage::rcpt_to, "550 5.1.1 No such user", 1,
                  mail_text::recipient_refused},
        StageCase{"Data", SmtpStage::data, "554 5.5.1 No valid recipients", 1,
                  mail_text::data_refused},
        StageCase{"EndOfData", SmtpStage::end_of_data, "552 5.3.4 Message too big", 1,
                  mail_text::message_refused},
        // Refusing STARTTLS is not offering it: the mail goes in the clear.
        StageCase{"StartTls", SmtpStage::starttls, "454 4.7.0 TLS not available", 0,
                  mail_text::ok}),
    [](const auto& p) { return p.param.name; });

TEST(SendEmail, StartTlsRefusedGoesOnInTheClear) {
    TestCertificates pki;
    FakeSmtpOptions options = server_options();
    options.tls = SmtpTls::starttls;
    options.certificates = &pki;
    // Unlike the parametrised StartTls case, this server really offers STARTTLS with certificates
    // and then refuses the command; the client must go on without TLS.
    options.error_replies[SmtpStage::starttls] = "454 4.7.0 TLS not available";
    FakeSmtpServer server(options);
    MailResult result = send_email(request(server.port()), transport(pki.ca_file()));
    EXPECT_EQ(result.code, 0) << result.message;
    EXPECT_FALSE(server.last_session().tls_at_mail);
}

TEST(SendEmail, HostileSubjectStaysInsideTheEncodedSubject) {
    FakeSmtpServer server(server_options({}));
    MailRequest r = request(server.port(), 0);
    // The subject carries a CRLF, a blank line, a lone dot and an RCPT command, each of which
    // could break out of the header or out of the DATA.
    r.subject = "Alarm\r\nBcc: victim@example.org\r\n\r\nInjected body\r\n.\r\nRCPT TO:<x@y>";
    MailResult result = send_email(r, transport());
    EXPECT_EQ(result.code, 0) << result.message;
    auto session = server.last_session();
    // The RCPT text in the subject never reached the envelope.
    EXPECT_EQ(session.rcpt_to, std::vector<std::string>{"ops@example.org"});
    Parsed parsed = parse(session.message);
    int subjects = 0;
    for (const std::string& h : parsed.headers) {
        // No header line may start with Bcc, and exactly one line may start with Subject.
        EXPECT_NE(h.rfind("Bcc", 0), 0u) << h;
        if (h.rfind("Subject:", 0) == 0)
            ++subjects;
    }
    EXPECT_EQ(subjects, 1);
    // Decoding gives back the raw subject, CR and LF included, so the line breaks were carried
    // inside the encoding and not lost.
    EXPECT_EQ(decode_subject(header(parsed, "Subject")), r.subject);
    // The body is the request's text alone; the injected body did not become part of it.
    EXPECT_EQ(parsed.body, "Заряд батареи 12 %\r\n");
}

// An empty server keeps the loopback address of request(). The mechanism is always copied into the
// transport, so an empty one sets none.
struct RefusedCase {
    std::string name;
    std::vector<std::string> recipients;
    std::string sender;
    std::string server;
    std::string mechanism;
    const char* expected;
};

class SendEmailRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SendEmailRefused, BeforeConnecting) {
    FakeSmtpServer server(server_options());
    MailRequest r = request(server.port());
    r.recipients = GetParam().recipients;
    r.sender = GetParam().sender;
    if (!GetParam().server.empty())
        r.server = GetParam().server;
    MailTransport t = transport();
    t.auth_mechanism = GetParam().mechanism;
    MailResult result = send_email(r, t);
    EXPECT_EQ(result.code, 1);
    EXPECT_STREQ(result.message, GetParam().expected);
    // The refusal happens before any connection: the fake recorded no session.
    EXPECT_TRUE(server.sessions().empty());
}

// Cases: no recipient left once blank and too-short entries are dropped; line breaks in either
// address; a '>' followed by SMTP parameters; a server name with a path or with user information;
// an unknown mechanism name.
INSTANTIATE_TEST_SUITE_P(
    Requests, SendEmailRefused,
    ::testing::Values(
        RefusedCase{"NoQualifyingRecipient",
                    {"", "a@b", "abc"},
                    "orvane@example.org",
                    "",
                    "",
                    mail_text::no_recipient},
        RefusedCase{"NoRecipientAtAll", {}, "orvane@example.org", "", "", mail_text::no_recipient},
        RefusedCase{"RecipientLineBreak",
                    {"ops@example.org\r\nDATA"},
                    "orvane@example.org",
                    "",
                    "",
                    mail_text::address_line_break},
        RefusedCase{"SenderLineBreak",
                    {"ops@example.org"},
                    "o@example.org\nBcc: x@y",
                    "",
                    "",
                    mail_text::address_line_break},
        RefusedCase{"RecipientParameters",
                    {"ops@example.org> NOTIFY=NEVER"},
                    "orvane@example.org",
                    "",
                    "",
                    mail_text::address_invalid},
        RefusedCase{"ServerWithPath",
                    {"ops@example.org"},
                    "orvane@example.org",
                    "127.0.0.1/x",
                    "",
                    mail_text::server_invalid},
        RefusedCase{"ServerWithUser",
                    {"ops@example.org"},
                    "orvane@example.org",
                    "u:p@127.0.0.1",
                    "",
                    mail_text::server_invalid},
        RefusedCase{"UnknownMechanism",
                    {"ops@example.org"},
                    "orvane@example.org",
                    "",
                    "NTLM",
                    mail_text::mechanism_unknown}),
    [](const auto& p) { return p.param.name; });

// A loopback socket that is listening (the kernel completes connections) but never
// answers, or that is closed again.
class SilentPort {
  public:
    // Binding to port 0 on loopback lets the kernel pick a free port, and getsockname reads it
    // back. Listening with a backlog of 4 lets connect() succeed with nobody accepting; the closed
    // variant gives a port on which connect() is normally refused.
    explicit SilentPort(bool listening) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        m_port = ntohs(address.sin_port);
        if (listening) {
            EXPECT_EQ(::listen(m_fd, 4), 0);
        } else {
            ::close(m_fd);
            // Reset so that the destructor does not close the descriptor a second time.
            m_fd = -1;
        }
    }
    ~SilentPort() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    uint16_t port() const { return m_port; }

  private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

TEST(SendEmail, NobodyListening) {
    SilentPort closed(false);
    // Nothing listens on the port, so the failure is connect_failed, not a time-out.
    MailResult result = send_email(request(closed.port()), transport());
    EXPECT_EQ(result.code, 1);
    EXPECT_STREQ(result.message, mail_text::connect_failed);
}

TEST(SendEmail, AServerThatNeverGreetsTimesOut) {
    SilentPort silent(true);
    MailTransport t = transport();
    // Here the connection itself succeeds, so it is the 300 ms wait for the greeting that must
    // expire and give timed_out.
    t.timeout = std::chrono::milliseconds(300);
    MailResult result = send_email(request(silent.port()), t);
    EXPECT_EQ(result.code, 1);
    EXPECT_STREQ(result.message, mail_text::timed_out);
}

}  // namespace
}  // namespace ov::notify::mail

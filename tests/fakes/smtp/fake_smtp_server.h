#pragma once
// A loopback SMTP server (127.0.0.1, a port of the system's choosing) for the e-mail tests.
// It serves one connection at a time on its own thread, speaks plain SMTP, STARTTLS or
// implicit TLS, checks LOGIN, PLAIN, CRAM-MD5 and DIGEST-MD5 against the configured
// account, can answer any stage with a scripted error, and records what each session did.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ov::fakes {

class TestCertificates;

enum class SmtpStage { greeting, hello, starttls, auth, mail_from, rcpt_to, data, end_of_data };

enum class SmtpTls { none, starttls, implicit };

struct FakeSmtpOptions {
    SmtpTls tls = SmtpTls::none;
    const TestCertificates* certificates = nullptr;  // needed for TLS
    std::vector<std::string> auth_mechanisms;        // offered in EHLO, e.g. "CRAM-MD5"
    std::string user;
    std::string password;
    // RFC 2195's example challenge.
    std::string cram_challenge = "<1896.697170952@postoffice.reston.mci.net>";
    std::string digest_realm = "fake.smtp.test";
    std::string digest_nonce = "OA6MG9tEQGm2hh";
    // A stage listed here is answered with this reply ("550 5.1.1 No such user") in place
    // of the positive one.
    std::map<SmtpStage, std::string> error_replies;
};

// What one connection did.
struct SmtpSession {
    std::string hello;  // the EHLO or HELO argument
    bool tls = false;   // TLS was up when the session ended
    bool tls_at_auth = false;
    bool tls_at_mail = false;
    std::string auth_mechanism;  // as given in AUTH
    std::string auth_user;       // the user the client presented
    bool auth_ok = false;
    std::string mail_from;        // inside the angle brackets
    std::string mail_parameters;  // what followed the address
    std::vector<std::string> rcpt_to;
    std::string message;  // the DATA as received, dot-stuffing undone, CRLF line ends
    bool message_accepted = false;
    bool quit = false;
    // Every command line; AUTH exchanges are shown as "<auth data>".
    std::vector<std::string> commands;
};

class FakeSmtpServer {
  public:
    // Throws std::runtime_error when it cannot listen.
    explicit FakeSmtpServer(FakeSmtpOptions options);
    ~FakeSmtpServer();
    FakeSmtpServer(const FakeSmtpServer&) = delete;
    FakeSmtpServer& operator=(const FakeSmtpServer&) = delete;

    uint16_t port() const { return m_port; }
    // Finished and current sessions so far.
    std::vector<SmtpSession> sessions() const;
    // The last session; an empty one when there was none.
    SmtpSession last_session() const;

  private:
    class Connection;
    void serve();
    void handle(int fd);
    void record(const SmtpSession& session);

    FakeSmtpOptions m_options;
    int m_listen_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_active_fd{-1};
    mutable std::mutex m_mutex;
    std::vector<SmtpSession> m_sessions;  // guarded by m_mutex
    void* m_tls_context = nullptr;        // SSL_CTX*
    std::thread m_thread;
};

}  // namespace ov::fakes

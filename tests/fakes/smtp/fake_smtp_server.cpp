/*
 * Runs a loopback SMTP server for tests that serves one client at a time on a background thread,
 * records what each connection did into an SmtpSession, and can answer any stage with a scripted
 * reply. The constructor builds an optional TLS context, listens on a kernel-chosen port and
 * starts serve(). serve() polls, accepts, adds an empty session slot and runs handle() on the
 * socket. handle() drives the command dialogue through Connection, which reads and writes CRLF
 * lines either in the clear or over OpenSSL. Sessions are shared with other threads under m_mutex,
 * and the destructor stops the loop and joins the thread.
 */
#include "tests/fakes/smtp/fake_smtp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "tests/fakes/smtp/sasl_check.h"
#include "tests/fakes/smtp/test_certificates.h"

namespace ov::fakes {
namespace {

// A client that stops talking for this long is dropped, so the server thread always ends.
constexpr int kIdleSeconds = 10;
// read_line gives up once more than this is buffered without a line feed. The check runs before
// each read, so the buffer can overshoot by up to one 4096-byte chunk before it trips.
constexpr size_t kMaxLine = 64 * 1024;

// Uppercases by ASCII offset only. Bytes outside a–z, including non-ASCII ones, are left unchanged
// regardless of locale.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return text;
}

// "MAIL FROM:<a@b> SIZE=10" -> address "a@b", parameters "SIZE=10".
void split_path(const std::string& argument, std::string& address, std::string& parameters) {
    // Example: "<>" gives open 0 and close 1, so address becomes the empty substr(1, 0) and
    // parameters is empty. With no brackets at all, the whole argument becomes the address.
    auto open = argument.find('<');
    // The search for '>' starts at the '<', so a '>' that appears earlier in the text is never
    // paired with it.
    auto close = argument.find('>', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) {
        address = argument;
        parameters.clear();
        return;
    }
    address = argument.substr(open + 1, close - open - 1);
    parameters = argument.substr(close + 1);
    while (!parameters.empty() && parameters.front() == ' ')
        parameters.erase(0, 1);
}

}  // namespace

// One client connection: lines in and out, over the socket or over TLS after a handshake.
class FakeSmtpServer::Connection {
  public:
    // The descriptor is not owned here: the destructor never closes it, and serve() closes it
    // after handle() returns.
    explicit Connection(int fd) : m_fd(fd) {}
    ~Connection() {
        // SSL_shutdown is called once, which sends close_notify without waiting for the peer's
        // reply; SSL_free then releases the object.
        if (m_ssl != nullptr) {
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool tls() const { return m_ssl != nullptr; }

    bool start_tls(SSL_CTX* context) {
        // Anything the client sent after STARTTLS in the clear is not to be trusted.
        m_buffer.clear();
        // m_ssl is kept even when the handshake fails, so the destructor still frees it.
        m_ssl = SSL_new(context);
        if (m_ssl == nullptr)
            return false;
        SSL_set_fd(m_ssl, m_fd);
        // The handshake blocks until it finishes or the socket timeouts set in serve() expire.
        // ERR_clear_error empties the thread's error queue so a later OpenSSL call on this thread
        // does not see a stale error.
        if (SSL_accept(m_ssl) != 1) {
            ERR_clear_error();
            return false;
        }
        return true;
    }

    bool send(const std::string& line) {
        std::string data = line + "\r\n";
        size_t done = 0;
        // Loops because a single send or SSL_write may accept only part of the data. MSG_NOSIGNAL
        // covers the plain socket; the TLS path relies on the SIGPIPE mask set in serve(). A
        // return of zero or less, from a closed peer or a timeout, gives false.
        while (done < data.size()) {
            int n;
            if (m_ssl != nullptr) {
                n = SSL_write(m_ssl, data.data() + done, static_cast<int>(data.size() - done));
            } else {
                n = static_cast<int>(
                    ::send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL));
            }
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // A line without its CRLF (a bare LF ends one too); nothing when the peer is gone.
    std::optional<std::string> read_line() {
        // Complete lines already buffered are returned without reading more. For example, a buffer
        // holding "EHLO x\r\nQUIT\r\n" yields "EHLO x" and keeps "QUIT\r\n" for the next call.
        for (;;) {
            auto end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return line;
            }
            if (m_buffer.size() > kMaxLine)
                return std::nullopt;
            char chunk[4096];
            int n;
            if (m_ssl != nullptr) {
                n = SSL_read(m_ssl, chunk, sizeof chunk);
            } else {
                n = static_cast<int>(::recv(m_fd, chunk, sizeof chunk, 0));
            }
            // Zero means an orderly close; a negative value means an error or SO_RCVTIMEO
            // expiring. Both are treated as the peer being gone.
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

  private:
    int m_fd;
    SSL* m_ssl = nullptr;
    std::string m_buffer;
};

FakeSmtpServer::FakeSmtpServer(FakeSmtpOptions options) : m_options(std::move(options)) {
    // The TLS context is set up before any socket exists, so missing certificates fail without
    // leaving anything to close. For SmtpTls::none, m_tls_context stays null.
    if (m_options.tls != SmtpTls::none) {
        if (m_options.certificates == nullptr) {
            throw std::runtime_error("fake SMTP server: TLS needs certificates");
        }
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        if (context == nullptr ||
            SSL_CTX_use_certificate(context, m_options.certificates->server_certificate()) != 1 ||
            SSL_CTX_use_PrivateKey(context, m_options.certificates->server_key()) != 1) {
            SSL_CTX_free(context);
            throw std::runtime_error("fake SMTP server: cannot set up TLS");
        }
        m_tls_context = context;
    }
    // Binding to port 0 lets the kernel pick a free port, and getsockname then reads the chosen
    // one back into address. The listen backlog is 4.
    m_listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listen_fd < 0 ||
        ::bind(m_listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen_fd, 4) != 0 ||
        ::getsockname(m_listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_listen_fd >= 0)
            ::close(m_listen_fd);
        // A throwing constructor means the destructor never runs, so this path frees the TLS
        // context itself.
        SSL_CTX_free(static_cast<SSL_CTX*>(m_tls_context));
        throw std::runtime_error("fake SMTP server: cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    // The thread is started last, after the socket listens and m_port is set.
    m_thread = std::thread([this] { serve(); });
}

FakeSmtpServer::~FakeSmtpServer() {
    // serve() checks m_stop between 50 ms polls. Shutting down the active socket makes a blocked
    // read return, so handle() leaves its loop; serve() then closes that socket itself.
    m_stop = true;
    int active = m_active_fd.load();
    if (active >= 0)
        ::shutdown(active, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listen_fd);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_tls_context));
}

std::vector<SmtpSession> FakeSmtpServer::sessions() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock, so the caller may read it while the server thread keeps
    // recording.
    return m_sessions;
}

SmtpSession FakeSmtpServer::last_session() const {
    std::lock_guard lock(m_mutex);
    // With no connection yet, this returns a default-constructed session.
    return m_sessions.empty() ? SmtpSession{} : m_sessions.back();
}

void FakeSmtpServer::serve() {
    // A client that drops a TLS handshake leaves OpenSSL writing to a closed socket; here
    // that is an error return, not the end of the test process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask applies to this thread only, which is the thread that does every socket write.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!m_stop) {
        pollfd pfd{m_listen_fd, POLLIN, 0};
        // The short timeout keeps m_stop checked even while no client connects.
        if (::poll(&pfd, 1, 50) <= 0)
            continue;
        int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // With these timeouts, a read or write stalled for kIdleSeconds fails, and that ends the
        // connection.
        timeval idle{kIdleSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &idle, sizeof idle);
        m_active_fd = fd;
        {
            std::lock_guard lock(m_mutex);
            // One entry is appended per accepted connection before handle() runs, so record()
            // always has a back() to overwrite. The entry is appended even when a stop skips
            // handling.
            m_sessions.emplace_back();
        }
        if (!m_stop)
            handle(fd);
        m_active_fd = -1;
        ::close(fd);
    }
}

// Overwrites the newest entry, which is the one serve() appended for the connection being handled.
void FakeSmtpServer::record(const SmtpSession& session) {
    std::lock_guard lock(m_mutex);
    m_sessions.back() = session;
}

void FakeSmtpServer::handle(int fd) {
    auto* context = static_cast<SSL_CTX*>(m_tls_context);
    Connection connection(fd);
    SmtpSession session;
    // The session is published before every reply, so a client that has its answer finds
    // the record complete.
    auto reply = [&](const std::string& line) {
        session.tls = connection.tls();
        record(session);
        return connection.send(line);
    };
    // Returns a pointer into the options map, or nullptr when no reply is scripted for that stage.
    auto scripted = [&](SmtpStage stage) -> const std::string* {
        auto it = m_options.error_replies.find(stage);
        return it == m_options.error_replies.end() ? nullptr : &it->second;
    };

    // In implicit mode the handshake comes before any greeting. If it fails, the session is
    // recorded with only its defaults and the connection ends.
    if (m_options.tls == SmtpTls::implicit && !connection.start_tls(context)) {
        record(session);
        return;
    }
    // A scripted greeting replaces the 220 line, but the loop still runs afterwards, so later
    // commands are handled and recorded as usual.
    if (const std::string* error = scripted(SmtpStage::greeting)) {
        if (!reply(*error))
            return;
    } else if (!reply("220 fake.smtp.test ESMTP ready")) {
        return;
    }

    for (;;) {
        std::optional<std::string> line = connection.read_line();
        if (!line)
            break;
        session.commands.push_back(*line);
        // The raw line is already stored. Example: "mail FROM:<a@b>" gives verb "MAIL" and
        // argument "FROM:<a@b>"; a line with no space gives an empty argument.
        const std::string verb = upper(line->substr(0, line->find(' ')));
        const std::string argument = line->find(' ') == std::string::npos
                                         ? std::string()
                                         : line->substr(line->find(' ') + 1);

        if (verb == "EHLO" || verb == "HELO") {
            // The hello is recorded even when a scripted error rejects it.
            session.hello = argument;
            if (const std::string* error = scripted(SmtpStage::hello)) {
                reply(*error);
                continue;
            }
            if (verb == "HELO") {
                reply("250 fake.smtp.test");
                continue;
            }
            std::vector<std::string> lines = {"fake.smtp.test", "8BITMIME", "SIZE 10485760"};
            if (m_options.tls == SmtpTls::starttls && !connection.tls())
                lines.push_back("STARTTLS");
            if (!m_options.auth_mechanisms.empty()) {
                std::string auth = "AUTH";
                for (const std::string& m : m_options.auth_mechanisms)
                    auth += " " + m;
                lines.push_back(auth);
            }
            // Every line but the last is sent as "250-…" without publishing the session; only the
            // final "250 …" goes through reply(). Example: "250-fake.smtp.test", then
            // "250-8BITMIME", then "250 SIZE 10485760".
            for (size_t i = 0; i < lines.size(); ++i) {
                const bool last = i + 1 == lines.size();
                if (last) {
                    reply("250 " + lines[i]);
                } else {
                    session.tls = connection.tls();
                    connection.send("250-" + lines[i]);
                }
            }
        } else if (verb == "STARTTLS") {
            if (const std::string* error = scripted(SmtpStage::starttls)) {
                reply(*error);
                continue;
            }
            // The command is refused when the configured mode is not starttls, or when TLS is
            // already running.
            if (m_options.tls != SmtpTls::starttls || connection.tls()) {
                reply("503 5.5.1 TLS not available");
                continue;
            }
            // The 220 reply goes out in the clear before the handshake. A failed handshake ends
            // the connection.
            reply("220 2.0.0 Ready to start TLS");
            if (!connection.start_tls(context))
                break;
            // RFC 3207: the client starts over with EHLO.
            session.hello.clear();
        } else if (verb == "AUTH") {
            // The TLS state at AUTH is recorded before any check, so a rejected attempt still
            // shows it.
            session.tls_at_auth = connection.tls();
            std::string mechanism = upper(argument.substr(0, argument.find(' ')));
            std::string initial = argument.find(' ') == std::string::npos
                                      ? std::string()
                                      : argument.substr(argument.find(' ') + 1);
            // The raw line is rewritten so that an initial response never appears in the recorded
            // commands.
            session.commands.back() = "AUTH " + mechanism + (initial.empty() ? "" : " <auth data>");
            session.auth_mechanism = mechanism;
            if (const std::string* error = scripted(SmtpStage::auth)) {
                reply(*error);
                continue;
            }
            // The uppercased mechanism must match a configured entry exactly; otherwise the reply
            // is 504.
            if (std::find(m_options.auth_mechanisms.begin(), m_options.auth_mechanisms.end(),
                          mechanism) == m_options.auth_mechanisms.end()) {
                reply("504 5.5.4 Unrecognized authentication type");
                continue;
            }
            // One client answer to a 334 challenge, decoded.
            auto exchange = [&](const std::string& challenge) -> std::optional<std::string> {
                if (!reply("334 " + challenge))
                    return std::nullopt;
                std::optional<std::string> answer = connection.read_line();
                if (!answer)
                    return std::nullopt;
                session.commands.push_back("<auth data>");
                if (*answer == "*")
                    return std::nullopt;
                return base64_decode(*answer);
            };
            auto initial_or = [&](const std::string& challenge) -> std::optional<std::string> {
                // A lone "=" stands for an empty initial response. Any other non-empty initial
                // text is decoded directly, with no 334 round trip.
                if (!initial.empty()) {
                    return initial == "=" ? std::optional<std::string>("") : base64_decode(initial);
                }
                return exchange(challenge);
            };
            bool ok = false;
            if (mechanism == "PLAIN") {
                if (auto decoded = initial_or("")) {
                    // authzid NUL authcid NUL password
                    auto first = decoded->find('\0');
                    auto second =
                        first == std::string::npos ? first : decoded->find('\0', first + 1);
                    if (second != std::string::npos) {
                        session.auth_user = decoded->substr(first + 1, second - first - 1);
                        ok = session.auth_user == m_options.user &&
                             decoded->substr(second + 1) == m_options.password;
                    }
                }
            } else if (mechanism == "LOGIN") {
                // An initial response supplies the username; only the password is then asked for
                // with a 334 prompt.
                if (auto user = initial_or(base64_encode("Username:"))) {
                    session.auth_user = *user;
                    if (auto password = exchange(base64_encode("Password:"))) {
                        ok = *user == m_options.user && *password == m_options.password;
                    }
                }
            } else if (mechanism == "CRAM-MD5") {
                // The answer is "user digest": auth_user is the text before the space, but the
                // whole answer is compared against the expected response. An initial response is
                // not used for this mechanism.
                if (auto answer = exchange(base64_encode(m_options.cram_challenge))) {
                    session.auth_user = answer->substr(0, answer->find(' '));
                    ok = *answer == cram_md5_response(m_options.user, m_options.password,
                                                      m_options.cram_challenge);
                }
            } else if (mechanism == "DIGEST-MD5") {
                const std::string challenge = "realm=\"" + m_options.digest_realm + "\",nonce=\"" +
                                              m_options.digest_nonce +
                                              "\",qop=\"auth\",charset=utf-8,algorithm=md5-sess";
                if (auto answer = exchange(base64_encode(challenge))) {
                    auto fields = digest_fields(*answer);
                    if (fields) {
                        session.auth_user = (*fields)["username"];
                        // Every check must pass: the user and nonce match, qop is "auth",
                        // digest-uri starts with "smtp/", and the response equals the one computed
                        // from the password.
                        const bool valid = (*fields)["username"] == m_options.user &&
                                           (*fields)["nonce"] == m_options.digest_nonce &&
                                           (*fields)["qop"] == "auth" &&
                                           (*fields)["digest-uri"].rfind("smtp/", 0) == 0 &&
                                           (*fields)["response"] ==
                                               digest_md5_response(*fields, m_options.password);
                        if (valid) {
                            // RFC 2831 step three: the server proves itself, the client
                            // answers with an empty line.
                            auto empty = exchange(base64_encode(
                                "rspauth=" + digest_md5_rspauth(*fields, m_options.password)));
                            // The login succeeds only if the client's answer to rspauth decodes to
                            // an empty string.
                            ok = empty.has_value() && empty->empty();
                        }
                    }
                }
            }
            // Each AUTH that reaches this point overwrites auth_ok. A scripted error or a 504
            // leaves the earlier value in place.
            session.auth_ok = ok;
            reply(ok ? "235 2.7.0 Authentication successful"
                     : "535 5.7.8 Authentication credentials invalid");
        } else if (verb == "MAIL") {
            session.tls_at_mail = connection.tls();
            // Everything after the first ':' goes to split_path. Example: "FROM:<a@b> SIZE=10"
            // gives mail_from "a@b" and parameters "SIZE=10". A later MAIL overwrites both.
            split_path(argument.substr(
                           argument.find(':') == std::string::npos ? 0 : argument.find(':') + 1),
                       session.mail_from, session.mail_parameters);
            if (const std::string* error = scripted(SmtpStage::mail_from)) {
                reply(*error);
                continue;
            }
            reply("250 2.1.0 Ok");
        } else if (verb == "RCPT") {
            std::string address, parameters;
            split_path(argument.substr(
                           argument.find(':') == std::string::npos ? 0 : argument.find(':') + 1),
                       address, parameters);
            // Each recipient is recorded even when a scripted error rejects it.
            session.rcpt_to.push_back(address);
            if (const std::string* error = scripted(SmtpStage::rcpt_to)) {
                reply(*error);
                continue;
            }
            reply("250 2.1.5 Ok");
        } else if (verb == "DATA") {
            if (const std::string* error = scripted(SmtpStage::data)) {
                reply(*error);
                continue;
            }
            reply("354 End data with <CR><LF>.<CR><LF>");
            std::string message;
            bool complete = false;
            // A leading ".." loses one dot, and each line gets its CRLF back; the terminating "."
            // line is not included. Example: "Hi", "..x", "." gives "Hi\r\n.x\r\n".
            while (std::optional<std::string> data = connection.read_line()) {
                if (*data == ".") {
                    complete = true;
                    break;
                }
                message += (data->rfind("..", 0) == 0 ? data->substr(1) : *data) + "\r\n";
            }
            session.message = message;
            // If the peer goes away before the ".", the partial message stays recorded and the
            // connection ends without a reply.
            if (!complete)
                break;
            if (const std::string* error = scripted(SmtpStage::end_of_data)) {
                reply(*error);
                continue;
            }
            // The message is marked accepted only after the terminator arrives and no end_of_data
            // error is scripted.
            session.message_accepted = true;
            reply("250 2.0.0 Ok: queued");
        } else if (verb == "RSET" || verb == "NOOP") {
            reply("250 2.0.0 Ok");
        } else if (verb == "QUIT") {
            session.quit = true;
            reply("221 2.0.0 Bye");
            break;
        } else {
            reply("502 5.5.2 Command not recognized");
        }
    }
    // A final record captures the last state even when the loop ended without a reply, for example
    // when the peer closed, a handshake failed, or the data was cut short.
    session.tls = connection.tls();
    record(session);
}

}  // namespace ov::fakes

/*
 * Turns a MailRequest into one SMTP transaction through libcurl's easy interface. send_email first
 * checks everything locally (recipients, sender, server name and login mechanism) and composes the
 * whole message, so a refusal costs no connection. It then sets libcurl up once per process and
 * blocks SIGPIPE for the calling thread. Next it sets the handle's URL, TLS, login and envelope
 * options and streams the message from memory through read_body. failure_text maps libcurl's
 * result code, and for some codes the error text or the upload state, to a mail_text message.
 */
#include "notify/mail/smtp_sender.h"

#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "notify/mail/mail_message.h"

namespace ov::notify::mail {
namespace {

// Every failure carries status 1; send_email builds the success result itself, with 0.
MailResult failure(const char* text) {
    return MailResult{1, text};
}

// The text for an address that cannot be used; null for one that can.
const char* address_refusal(AddressCheck check) {
    // ok maps to null, so callers can test the refusal inside an if.
    if (check == AddressCheck::line_break)
        return mail_text::address_line_break;
    return check == AddressCheck::ok ? nullptr : mail_text::address_invalid;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using StringList = std::unique_ptr<curl_slist, ListDeleter>;

// Keeps SIGPIPE from this thread while it talks to the server: a peer that closes the
// connection during a TLS write must end the transfer with an error, not the process.
// libcurl leaves signals alone (CURLOPT_NOSIGNAL), as the service runs other threads.
class SigpipeBlock {
  public:
    // Records whether SIGPIPE was already pending before the block, so the destructor discards
    // only a signal raised during it.
    SigpipeBlock() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        m_was_pending = sigismember(&pending, SIGPIPE) == 1;
        m_blocked = pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old) == 0;
    }
    ~SigpipeBlock() {
        // If the mask could not be changed, there is nothing to undo.
        if (!m_blocked)
            return;
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        // A SIGPIPE raised while blocked would be delivered as soon as the old mask returns.
        // sigtimedwait with a zero timeout takes it first, retrying only when interrupted.
        if (!m_was_pending && sigismember(&pending, SIGPIPE) == 1) {
            const timespec none{0, 0};
            while (sigtimedwait(&m_pipe, nullptr, &none) == -1 && errno == EINTR) {
            }
        }
        // Restores the mask as it was before, SIGPIPE included if it was already blocked.
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  private:
    sigset_t m_pipe;
    sigset_t m_old;
    bool m_was_pending = false;
    bool m_blocked = false;
};

bool global_init() {
    // call_once runs curl_global_init for the first caller only. Its result is kept, so a failed
    // start makes every later call fail too, without another try.
    static std::once_flag once;
    static CURLcode code = CURLE_OK;
    std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return code == CURLE_OK;
}

// The host part of the URL, or empty when the name could change what the URL says
// (user info, a path, another port).
std::string url_host(std::string_view server) {
    // " [::1] " becomes "[::1]" and " mail.example.org " becomes "mail.example.org". "user@host"
    // and "host/path" give empty, because @ and / are refused.
    while (!server.empty() && (server.front() == ' ' || server.front() == '\t')) {
        server.remove_prefix(1);
    }
    while (!server.empty() && (server.back() == ' ' || server.back() == '\t')) {
        server.remove_suffix(1);
    }
    if (server.size() >= 2 && server.front() == '[' && server.back() == ']') {
        server = server.substr(1, server.size() - 2);
    }
    // 253 is the longest a DNS name can be when written out.
    if (server.empty() || server.size() > 253)
        return {};
    // A colon marks an IPv6 literal, which is checked against its own character set and wrapped in
    // brackets again for the URL.
    const bool ipv6 = server.find(':') != std::string_view::npos;
    for (char c : server) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (ipv6) {
            if (!(alnum || c == ':' || c == '.'))
                return {};
        } else if (!(alnum || c == '.' || c == '-' || c == '_')) {
            return {};
        }
    }
    return ipv6 ? "[" + std::string(server) + "]" : std::string(server);
}

// libcurl's login options for the configured mechanism; empty when it is unknown.
std::string login_options(std::string mechanism) {
    // Upper-cases ASCII letters only, so "cram-md5" becomes "CRAM-MD5" and yields "AUTH=CRAM-MD5".
    std::transform(mechanism.begin(), mechanism.end(), mechanism.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    // Without a choice, the four mechanisms the server may be configured for; libcurl takes
    // the strongest one offered.
    if (mechanism.empty() || mechanism == "*") {
        return "AUTH=DIGEST-MD5;AUTH=CRAM-MD5;AUTH=LOGIN;AUTH=PLAIN";
    }
    if (mechanism == "LOGIN" || mechanism == "PLAIN" || mechanism == "CRAM-MD5" ||
        mechanism == "DIGEST-MD5") {
        return "AUTH=" + mechanism;
    }
    // Any other name gives empty, which send_email reports as mechanism_unknown.
    return {};
}

struct Upload {
    // The part of the message not yet handed to libcurl. It views the composed message in
    // send_email, which lives until after the transfer.
    std::string_view rest;
    bool started = false;  // the server accepted DATA and the body is going out
};

size_t read_body(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    // Set on every call; failure_text uses it to tell a refused message from a refused greeting.
    upload->started = true;
    // Copies no more than the buffer libcurl offers (size * count); returning 0 once rest is empty
    // ends the upload.
    size_t n = std::min(size * count, upload->rest.size());
    std::memcpy(buffer, upload->rest.data(), n);
    upload->rest.remove_prefix(n);
    return n;
}

bool starts_with(const char* text, const char* prefix) {
    // The error buffer starts zeroed, so an empty text matches no prefix and ends up as
    // connection_lost.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The text for a failed transfer. libcurl reports MAIL, RCPT and DATA refusals with one
// code; its error text names the command.
const char* failure_text(CURLcode code, const char* error, bool body_started) {
    switch (code) {
        case CURLE_OK:
            return mail_text::ok;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return mail_text::server_invalid;
        case CURLE_COULDNT_RESOLVE_HOST:
            return mail_text::resolve_failed;
        case CURLE_COULDNT_CONNECT:
            return mail_text::connect_failed;
        case CURLE_OPERATION_TIMEDOUT:
            return mail_text::timed_out;
        case CURLE_WEIRD_SERVER_REPLY:
            // One code covers both a bad greeting and a refused message; whether the body had
            // started decides which text is used.
            return body_started ? mail_text::message_refused : mail_text::greeting_refused;
        case CURLE_REMOTE_ACCESS_DENIED:
            return mail_text::hello_refused;
        case CURLE_USE_SSL_FAILED:
            return mail_text::starttls_refused;
        case CURLE_PEER_FAILED_VERIFICATION:
            return mail_text::certificate_refused;
        case CURLE_SSL_CACERT_BADFILE:
            return mail_text::ca_file_unreadable;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
            return mail_text::tls_failed;
        case CURLE_LOGIN_DENIED:
            return mail_text::auth_failed;
        case CURLE_SEND_ERROR:
            // Tells the refused command by the name at the start of libcurl's error text.
            if (starts_with(error, "MAIL"))
                return mail_text::sender_refused;
            if (starts_with(error, "RCPT"))
                return mail_text::recipient_refused;
            if (starts_with(error, "DATA"))
                return mail_text::data_refused;
            return mail_text::connection_lost;
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return mail_text::connection_lost;
        case CURLE_OUT_OF_MEMORY:
        case CURLE_FAILED_INIT:
            return mail_text::client_failed;
        default:
            return mail_text::smtp_failed;
    }
}

}  // namespace

MailResult send_email(const MailRequest& request, const MailTransport& transport) {
    std::vector<std::string> recipients;
    // Short entries are skipped silently, but any entry that qualifies and fails the check refuses
    // the whole send. For example, "a b@c" fails the send even when the other recipients are fine.
    for (const std::string& text : request.recipients) {
        if (!qualifies_as_recipient(text))
            continue;
        CheckedAddress checked = check_address(text);
        if (const char* refusal = address_refusal(checked.check))
            return failure(refusal);
        recipients.push_back(std::move(checked.address));
    }
    // A list with only short or empty entries ends here.
    if (recipients.empty())
        return failure(mail_text::no_recipient);

    CheckedAddress sender = check_address(request.sender);
    if (const char* refusal = address_refusal(sender.check))
        return failure(refusal);

    const std::string host = url_host(request.server);
    if (host.empty())
        return failure(mail_text::server_invalid);
    const bool ssl_on_connect = (request.flags & mail_flag_ssl_on_connect) != 0;
    const bool login = (request.flags & mail_flag_login) != 0;
    std::string options;
    if (login) {
        options = login_options(transport.auth_mechanism);
        if (options.empty())
            return failure(mail_text::mechanism_unknown);
    }
    const uint16_t port = request.port != 0 ? request.port : (ssl_on_connect ? 465 : 25);
    const std::string url =
        std::string(ssl_on_connect ? "smtps://" : "smtp://") + host + ":" + std::to_string(port);

    MailContent content;
    content.sender = sender.address;
    content.recipients = recipients;
    content.subject = request.subject;
    content.text = request.text;
    // A date exactly at the clock's epoch means none was given, and the current time is used
    // instead.
    content.date = transport.date.time_since_epoch().count() != 0
                       ? transport.date
                       : std::chrono::system_clock::now();
    // The Message-ID's domain comes from the checked sender address.
    content.message_id = new_message_id(sender.address);
    const std::string message = compose_message(content);

    if (!global_init())
        return failure(mail_text::client_failed);
    // Declared before the handle, so it also covers the QUIT that the clean-up sends.
    SigpipeBlock no_sigpipe;
    EasyHandle curl(curl_easy_init());
    if (!curl)
        return failure(mail_text::client_failed);

    StringList rcpt;
    for (const std::string& address : recipients) {
        // curl_slist_append returns the list head, or null on failure. The old head is released
        // from rcpt before rcpt takes the returned one, so only one owner frees the list. On
        // failure rcpt still owns the list built so far.
        curl_slist* appended = curl_slist_append(rcpt.get(), address.c_str());
        if (appended == nullptr)
            return failure(mail_text::client_failed);
        (void)rcpt.release();
        rcpt.reset(appended);
    }

    Upload upload{message, false};
    char error[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    bool set_ok = true;
    // Each option's result is folded into set_ok, so one check after all the options catches any
    // that failed.
    auto set = [&set_ok](CURLcode code) { set_ok = set_ok && code == CURLE_OK; };
    // Never CURLOPT_VERBOSE: its trace would carry the AUTH exchange.
    set(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
    set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps"));
    set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    // Mail goes to the server the configuration names, never through a proxy that the
    // environment of the service happens to set.
    set(curl_easy_setopt(h, CURLOPT_PROXY, ""));
    set(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error));
    set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(transport.connect_timeout.count())));
    set(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(transport.timeout.count())));
    // SSL off means STARTTLS whenever the server offers it.
    set(curl_easy_setopt(h, CURLOPT_USE_SSL,
                         static_cast<long>(ssl_on_connect ? CURLUSESSL_ALL : CURLUSESSL_TRY)));
    set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, transport.allow_unverified ? 0L : 1L));
    set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, transport.allow_unverified ? 0L : 2L));
    // CURLOPT_CAINFO is set only when a file is named; otherwise libcurl's default CA store
    // applies.
    if (!transport.ca_file.empty()) {
        set(curl_easy_setopt(h, CURLOPT_CAINFO, transport.ca_file.c_str()));
    }
    // Credentials and the mechanism list are set only for a login; without the flag they are left
    // unset.
    if (login) {
        set(curl_easy_setopt(h, CURLOPT_USERNAME, request.user.c_str()));
        set(curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str()));
        set(curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, options.c_str()));
    }
    set(curl_easy_setopt(h, CURLOPT_MAIL_FROM, sender.address.c_str()));
    set(curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get()));
    set(curl_easy_setopt(h, CURLOPT_UPLOAD, 1L));
    set(curl_easy_setopt(h, CURLOPT_READFUNCTION, &read_body));
    set(curl_easy_setopt(h, CURLOPT_READDATA, &upload));
    set(curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size())));
    // Any option libcurl rejected stops the send before a connection is made.
    if (!set_ok)
        return failure(mail_text::client_failed);

    // Runs the whole dialogue: connect, greeting, optional STARTTLS and AUTH, MAIL, one RCPT per
    // entry of rcpt, then DATA with the body from read_body.
    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK)
        return MailResult{0, mail_text::ok};
    // error now holds libcurl's text for the failure, which failure_text reads for send errors.
    return failure(failure_text(code, error, upload.started));
}

}  // namespace ov::notify::mail

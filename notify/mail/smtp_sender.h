#pragma once
// Sends one e-mail through an SMTP server: the sending logic behind the notification
// library's SendEMail export. Each call opens its own connection, so calls may run at the
// same time on different threads.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ov::notify::mail {

// Settings (platform::Settings) that the export reads and passes in as MailTransport.
// Text: a PEM file of the certificate authorities to trust; empty or missing means the
// system's store.
inline constexpr char setting_smtp_ca_file[] = "SmtpCAFile";
// Number: 1 accepts a server certificate that cannot be verified; 0 (the default) refuses it.
inline constexpr char setting_smtp_allow_unverified[] = "SmtpAllowUnverified";
// Text: LOGIN, PLAIN, CRAM-MD5 or DIGEST-MD5 to use only that mechanism; empty or missing
// means the strongest one the server offers.
inline constexpr char setting_smtp_auth_mechanism[] = "SmtpAuthMechanism";

// Bits of the flags argument.
inline constexpr uint32_t mail_flag_login = 0x1;           // log in with user and password
inline constexpr uint32_t mail_flag_ssl_on_connect = 0x2;  // SMTPS; otherwise STARTTLS when offered

// The texts of the results: static, never to be freed or changed by the caller.
namespace mail_text {
inline constexpr char ok[] = "OK";
inline constexpr char no_recipient[] =
    "No qualifying recipient: every recipient is shorter than 4 characters";
inline constexpr char address_line_break[] = "A mail address contains CR, LF or NUL";
inline constexpr char address_invalid[] = "A mail address is not valid";
inline constexpr char server_invalid[] = "The SMTP server name is not valid";
inline constexpr char mechanism_unknown[] = "Unknown SMTP authentication mechanism";
inline constexpr char client_failed[] = "The SMTP client could not be started";
inline constexpr char resolve_failed[] = "Unable to resolve the SMTP server name";
inline constexpr char connect_failed[] = "Unable to connect to the SMTP server";
inline constexpr char timed_out[] = "Timed out waiting for the SMTP server";
inline constexpr char greeting_refused[] = "The SMTP server refused the connection";
inline constexpr char hello_refused[] = "The SMTP server refused EHLO and HELO";
inline constexpr char starttls_refused[] = "The SMTP server refused STARTTLS";
inline constexpr char tls_failed[] = "TLS negotiation with the SMTP server failed";
inline constexpr char certificate_refused[] = "The SMTP server's certificate could not be verified";
inline constexpr char ca_file_unreadable[] = "The CA certificate file could not be read";
inline constexpr char auth_failed[] = "SMTP authentication failed";
inline constexpr char sender_refused[] = "The SMTP server refused the sender (MAIL FROM)";
inline constexpr char recipient_refused[] = "The SMTP server refused a recipient (RCPT TO)";
inline constexpr char data_refused[] = "The SMTP server refused the DATA command";
inline constexpr char message_refused[] = "The SMTP server refused the message";
inline constexpr char connection_lost[] = "The connection to the SMTP server was lost";
inline constexpr char smtp_failed[] = "Sending the mail failed";
}  // namespace mail_text

struct MailResult {
    int code = 0;                         // 0 success, 1 failure
    const char* message = mail_text::ok;  // static
};

struct MailRequest {
    std::string server;  // host name or address; an IPv6 address with or without brackets
    uint16_t port = 25;  // 0: 25, or 465 with SSL on connect
    uint32_t flags = 0;  // mail_flag_*
    std::string user;
    std::string password;
    std::string sender;                   // mail address, also the From header
    std::vector<std::string> recipients;  // those longer than 3 characters are served
    std::string subject;                  // UTF-8
    std::string text;                     // UTF-8
};

struct MailTransport {
    std::string ca_file;            // setting_smtp_ca_file
    bool allow_unverified = false;  // setting_smtp_allow_unverified
    std::string auth_mechanism;     // setting_smtp_auth_mechanism
    std::chrono::milliseconds connect_timeout{30000};
    std::chrono::milliseconds timeout{120000};  // the whole exchange
    // The Date of the message; the epoch means "now".
    std::chrono::system_clock::time_point date{};
};

// Sends the mail. Never throws.
MailResult send_email(const MailRequest& request, const MailTransport& transport = {});

}  // namespace ov::notify::mail

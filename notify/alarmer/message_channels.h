#pragma once
// The e-mail, ICQ and modem channels behind SendEMail, SendICQ, SendSMS and VoiceCall: the
// sender libraries with their settings read from the settings file.
#include <cstdint>
#include <string>
#include <vector>

#include "notify/alarmer/debug_sink.h"
#include "notify/icq/icq_sender.h"
#include "notify/mail/smtp_sender.h"
#include "notify/modem/modem_sender.h"
#include "platform/settings.h"

namespace ov::notify::alarmer {

struct ChannelResult {
    int32_t code = 0;
    const char* message = nullptr;  // static
};

// count texts of a list (null entries as empty texts); nothing for a null list or a count
// below 1.
std::vector<std::string> text_list(const char* const* list, int32_t count);

// The recipients' mail goes out with the transport settings SmtpCAFile,
// SmtpAllowUnverified and SmtpAuthMechanism.
ChannelResult send_mail_channel(const mail::MailRequest& request,
                                const platform::Settings& settings);

// The login server from ICQLoginHost and ICQLoginPort (1 to 65535); debug reports with
// the password masked.
ChannelResult send_icq_channel(icq::IcqRequest request, bool debug,
                               const platform::Settings& settings);

// The modem device from ModemDevice, else the port number; debug reports with the PIN
// masked.
ChannelResult send_sms_channel(uint8_t port_number, modem::ModemRequest request, bool debug,
                               const platform::Settings& settings);
ChannelResult voice_call_channel(uint8_t port_number, modem::ModemRequest request, bool debug,
                                 const platform::Settings& settings);

}  // namespace ov::notify::alarmer

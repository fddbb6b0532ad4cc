/*
 * Builds the e-mail, ICQ and modem sends from an export's request plus values read from the
 * settings file, and turns each sender's result into a code and a static text. Settings problems
 * surface as ov::Error and are caught here. Mail maps them to code 1 with the settings text. ICQ
 * and the modems report the cause through a DebugReporter that masks the call's password or PIN,
 * then return the channel's startup-failure or open-failure code. Both modem sends share one path
 * that resolves the device and then runs the given operation.
 */
#include "notify/alarmer/message_channels.h"

#include <utility>

#include "notify/alarmer/command_channel.h"
#include "platform/error.h"

namespace ov::notify::alarmer {
namespace {

// Reads the settings a channel needs; throws ov::Error naming the file or the value.
mail::MailTransport mail_transport(const platform::Settings& settings) {
    mail::MailTransport transport;
    // Missing text settings leave the transport fields empty. A missing SmtpAllowUnverified counts
    // as 0, so unverified servers are refused unless the setting is non-zero.
    transport.ca_file = settings.text(mail::setting_smtp_ca_file).value_or("");
    transport.allow_unverified =
        settings.number(mail::setting_smtp_allow_unverified).value_or(0) != 0;
    transport.auth_mechanism = settings.text(mail::setting_smtp_auth_mechanism).value_or("");
    return transport;
}

void apply_icq_settings(icq::IcqRequest& request, const platform::Settings& settings) {
    // An empty host is treated like a missing one and keeps the request's own login host.
    if (auto host = settings.text(icq::kSettingLoginHost); host && !host->empty())
        request.loginHost = *host;
    if (auto port = settings.number(icq::kSettingLoginPort)) {
        // A port of 0 or 70000, for instance, throws here instead of being cut to 16 bits by the
        // cast below.
        if (*port < 1 || *port > 65535)
            throw Error("Setting " + std::string(icq::kSettingLoginPort) + " in '" +
                        settings.path() + "' is not a port number: " + std::to_string(*port));
        request.loginPort = static_cast<uint16_t>(*port);
    }
}

modem::ModemEnvironment modem_environment(const DebugReporter& reporter) {
    modem::ModemEnvironment environment;
    if (reporter.enabled()) {
        // The lambda holds a reference to the reporter, so the environment must not be used after
        // that reporter is gone; modem_channel keeps both inside one call. With debug off, debug
        // keeps its default.
        environment.debug = [&reporter](const char* title, const char* text, int code) {
            reporter.report(title, text, code);
        };
    }
    return environment;
}

// The device of the modem; on failure, the modem's code for a port that cannot be opened,
// with the cause reported.
bool modem_device(uint8_t port_number, const platform::Settings& settings,
                  const DebugReporter& reporter, const char* title, std::string& device) {
    try {
        device = modem::modem_device_path(port_number,
                                          settings.text(modem::setting_modem_device).value_or(""));
        return true;
    } catch (const Error& e) {
        reporter.report(title, e.what(), modem::modem_error_open);
        return false;
    }
}

using ModemOperation = modem::ModemResult (*)(const modem::ModemRequest&,
                                              const modem::ModemEnvironment&);

ChannelResult modem_channel(ModemOperation operation, const char* title, uint8_t port_number,
                            modem::ModemRequest request, bool debug,
                            const platform::Settings& settings) {
    const DebugReporter reporter(debug, {request.pin});
    // The request arrived by value, so the device path is written into this call's own copy.
    if (!modem_device(port_number, settings, reporter, title, request.device))
        return ChannelResult{modem::modem_error_open,
                             modem::modem_error_text(modem::modem_error_open)};
    const modem::ModemResult result = operation(request, modem_environment(reporter));
    return ChannelResult{result.code, result.message};
}

}  // namespace

std::vector<std::string> text_list(const char* const* list, int32_t count) {
    std::vector<std::string> out;
    if (list == nullptr || count < 1)
        return out;
    out.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        out.emplace_back(list[i] != nullptr ? list[i] : "");
    return out;
}

ChannelResult send_mail_channel(const mail::MailRequest& request,
                                const platform::Settings& settings) {
    mail::MailTransport transport;
    try {
        transport = mail_transport(settings);
    } catch (const Error&) {
        return ChannelResult{1, command_text::no_settings};
    }
    const mail::MailResult result = mail::send_email(request, transport);
    return ChannelResult{result.code, result.message};
}

ChannelResult send_icq_channel(icq::IcqRequest request, bool debug,
                               const platform::Settings& settings) {
    const DebugReporter reporter(debug, {request.password});
    try {
        apply_icq_settings(request, settings);
    } catch (const Error& e) {
        reporter.report(icq::kIcqTitleSend, e.what(), icq::kIcqStartupFailed);
        return ChannelResult{icq::kIcqStartupFailed, icq::kIcqTextLoginFailed};
    }
    if (debug) {
        // As on the modem path, the sink refers to the local reporter and is valid only while
        // sendIcq runs inside this call.
        request.debugSink = [&reporter](const char* title, const char* text, int code) {
            reporter.report(title, text, code);
        };
    }
    const icq::IcqResult result = icq::sendIcq(request);
    return ChannelResult{result.code, result.message};
}

ChannelResult send_sms_channel(uint8_t port_number, modem::ModemRequest request, bool debug,
                               const platform::Settings& settings) {
    return modem_channel(&modem::send_sms, modem::modem_text::sms_title, port_number,
                         std::move(request), debug, settings);
}

ChannelResult voice_call_channel(uint8_t port_number, modem::ModemRequest request, bool debug,
                                 const platform::Settings& settings) {
    return modem_channel(&modem::voice_call, modem::modem_text::call_title, port_number,
                         std::move(request), debug, settings);
}

}  // namespace ov::notify::alarmer

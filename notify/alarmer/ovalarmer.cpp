// The exports of OVAlarmer.so: each turns its C arguments into a request of a channel and
// lets no exception out.
#include "notify/alarmer/ovalarmer_api.h"

#include "notify/alarmer/beeper.h"
#include "notify/alarmer/command_channel.h"
#include "notify/alarmer/debug_sink.h"
#include "notify/alarmer/message_channels.h"
#include "notify/alarmer/sound_player.h"
#include "platform/settings.h"

namespace {

using namespace ov::notify;
using namespace ov::notify::alarmer;

SoundPlayer& sound_player() {
    // Built on the first export that needs it (C++ makes this initialization thread-safe) and
    // shared by every sound call for the rest of the process.
    static SoundPlayer player(AudioDevice::instance());
    return player;
}

Beeper& beeper() {
    // The tone output is declared first, so it is constructed before the beeper that holds it and
    // destroyed after it.
    static AudioToneOutput output(AudioDevice::instance());
    static Beeper instance(output);
    return instance;
}

// The library's texts are static; the char* of the interface is historical, callers
// never write through it.
void set_message(char** message, const char* text) {
    // A null message pointer is allowed; the result code is then the only answer.
    if (message != nullptr)
        *message = const_cast<char*>(text);
}

}  // namespace

extern "C" {

OVALARMER_API OVDebugEventProc setDebugEvent(OVDebugEventProc sink) {
    // The change reaches every later report in the process, including reports from exports already
    // running on other threads, because each report reads the sink afresh.
    return set_debug_sink(sink);
}

OVALARMER_API int32_t StartPlaySoundFile(char** message, const char* file_name,
                                         void* /*notify_window*/, int32_t debug) {
    try {
        // Reports go straight to the sink with nothing to mask, and the window argument is
        // ignored. Any exception gives open_failed with OVALARMER_SOUND_NO_DEVICE.
        const SoundResult result = sound_player().start(file_name, DebugReporter(debug != 0));
        set_message(message, result.message);
        return result.code;
    } catch (...) {
        set_message(message, sound_text::open_failed);
        return OVALARMER_SOUND_NO_DEVICE;
    }
}

OVALARMER_API int32_t StopPlaySoundFile(char** /*message*/, int32_t /*debug*/) {
    // Always returns 0 and leaves the message untouched, whether or not anything was playing or
    // stopping failed.
    try {
        sound_player().stop();
    } catch (...) {
    }
    return 0;
}

OVALARMER_API int32_t GetStatusSoundFile(int32_t /*unused*/) {
    try {
        return sound_player().playing() ? 1 : 0;
    } catch (...) {
        // An exception reads as "not playing".
        return 0;
    }
}

OVALARMER_API int32_t StartBeep(int32_t count) {
    try {
        // The count is passed on unchecked; failures are swallowed and the result is 0 either way.
        beeper().start(count);
    } catch (...) {
    }
    return 0;
}

OVALARMER_API int32_t StopBeep(int32_t /*unused*/) {
    try {
        beeper().stop();
    } catch (...) {
    }
    return 0;
}

OVALARMER_API int32_t ExecuteCommand(char** message, const char* command_line, int32_t debug,
                                     const char* const* environment) {
    try {
        const ov::platform::Settings settings;
        const CommandResult result =
            execute_command(command_line, environment, DebugReporter(debug != 0), settings);
        set_message(message, result.message);
        return result.code;
    } catch (...) {
        // execute_command throws only bad_alloc, so this path is reached when memory runs out. The
        // caller then gets the generic failure text with OVALARMER_COMMAND_NOT_STARTED.
        set_message(message, command_text::unexpected);
        return OVALARMER_COMMAND_NOT_STARTED;
    }
}

OVALARMER_API int32_t SendICQ(uint32_t uin, const char* password, int32_t recipient_count,
                              const uint32_t* recipients, const char* text, char** message,
                              int32_t test_only, int32_t debug) {
    try {
        icq::IcqRequest request;
        request.uin = uin;
        request.password = password != nullptr ? password : "";
        // A null list or a count of 0 or less leaves no recipients. Otherwise recipient_count
        // values are copied; for example, 3 copies recipients[0] to recipients[2].
        if (recipients != nullptr && recipient_count > 0)
            request.recipients.assign(recipients, recipients + recipient_count);
        request.text = text != nullptr ? text : "";
        request.testOnly = test_only != 0;
        const ov::platform::Settings settings;
        // The password goes to the channel as well, where debug reports mask it.
        const ChannelResult result = send_icq_channel(std::move(request), debug != 0, settings);
        set_message(message, result.message);
        return result.code;
    } catch (...) {
        set_message(message, icq::kIcqTextLoginFailed);
        return icq::kIcqStartupFailed;
    }
}

OVALARMER_API int32_t SendEMail(const char* server, uint16_t port, int32_t flags, const char* user,
                                const char* password, const char* sender,
                                const char* /*second_sender*/, int32_t recipient_count,
                                const char* const* /*recipients_again*/,
                                const char* const* recipients, const char* subject,
                                const char* text, char** message, int32_t /*unused_a*/,
                                int32_t /*unused_b*/) {
    try {
        mail::MailRequest request;
        request.server = server != nullptr ? server : "";
        request.port = port;
        // The bits are kept as they are: a flags value of -1 becomes 0xFFFFFFFF.
        request.flags = static_cast<uint32_t>(flags);
        request.user = user != nullptr ? user : "";
        request.password = password != nullptr ? password : "";
        request.sender = sender != nullptr ? sender : "";
        // Only the later of the two recipient lists is used; the first, like second_sender and the
        // two trailing integers, is ignored.
        request.recipients = text_list(recipients, recipient_count);
        request.subject = subject != nullptr ? subject : "";
        request.text = text != nullptr ? text : "";
        const ov::platform::Settings settings;
        const ChannelResult result = send_mail_channel(request, settings);
        set_message(message, result.message);
        return result.code;
    } catch (...) {
        // Any exception gives the SMTP failure text with code 1, the same code send_mail_channel
        // returns when the settings cannot be read.
        set_message(message, mail::mail_text::smtp_failed);
        return 1;
    }
}

OVALARMER_API int32_t SendSMS(uint8_t port_number, int32_t /*speed*/, const char* pin,
                              int32_t recipient_count, const char* const* recipients,
                              const char* text, char** message, int32_t test_only,
                              int32_t /*value*/, int32_t debug) {
    try {
        modem::ModemRequest request;
        // The speed and the trailing integer are not used; the modem channel masks the PIN in
        // debug reports.
        request.pin = pin != nullptr ? pin : "";
        request.recipients = text_list(recipients, recipient_count);
        request.text = text != nullptr ? text : "";
        request.test_only = test_only != 0;
        const ov::platform::Settings settings;
        const ChannelResult result =
            send_sms_channel(port_number, std::move(request), debug != 0, settings);
        set_message(message, result.message);
        return result.code;
    } catch (...) {
        // Any exception gives -1 with the modem library's text for -1.
        set_message(message, modem::modem_error_text(-1));
        return -1;
    }
}

OVALARMER_API int32_t VoiceCall(uint8_t port_number, const char* pin, int32_t recipient_count,
                                const char* const* recipients, char** message, int32_t test_only,
                                int32_t /*value*/, int32_t debug) {
    try {
        // Same as SendSMS, except that no text is set on the request.
        modem::ModemRequest request;
        request.pin = pin != nullptr ? pin : "";
        request.recipients = text_list(recipients, recipient_count);
        request.test_only = test_only != 0;
        const ov::platform::Settings settings;
        const ChannelResult result =
            voice_call_channel(port_number, std::move(request), debug != 0, settings);
        set_message(message, result.message);
        return result.code;
    } catch (...) {
        set_message(message, modem::modem_error_text(-1));
        return -1;
    }
}

}  // extern "C"

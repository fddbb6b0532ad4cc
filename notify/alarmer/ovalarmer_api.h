#pragma once
// The plug-in interface of the notification library OVAlarmer.so, compiled by the library
// and by every host that loads it (the service's alarm dispatcher and test methods, the
// viewer's alarm sound). A host binds each export by name with dlsym (the *_ptr types).
//
// Conventions of every export:
// - Narrow texts are UTF-8 and NUL-terminated; a null text counts as empty, a null list
//   as a list without entries.
// - A sending export returns 0 on success and a non-zero code on failure, and points
//   *message (when message is not null) at a static text of the library: "OK" or a
//   success text on success, an error text on failure. The text lives as long as the
//   process; the caller never frees or changes it.
// - A debug argument other than 0 makes the export report failures (ICQ: also the FLAPs
//   exchanged, passwords and cookies shown by their length only) to the debug sink. No
//   report and no message ever carries a password or a PIN; should a report text contain
//   one, it shows "***" in its place.
// - No export lets an exception out, and each may be called from any thread. The sound
//   exports share one lock, the command export another, each modem port a third: a test
//   call and the alarm dispatcher's worker never interleave on one channel.
#include <cstdint>

#if defined(OVALARMER_BUILDING)
#define OVALARMER_API __attribute__((visibility("default")))
#else
#define OVALARMER_API
#endif

extern "C" {

// ---- Debug sink.

// Receives the operation title, the message and a code; called on the thread of the
// export. The texts are valid only during the call. The default sink writes
// "<title> > <message> (ErrorCode=<code>)" (at most 4095 bytes, cut at a character
// boundary) to the event log as event 0x4000011A, information, category 2.
typedef void (*OVDebugEventProc)(const char* title, const char* message, int32_t code);

// Replaces the debug sink; null restores the default one. Returns the sink passed in.
OVALARMER_API OVDebugEventProc setDebugEvent(OVDebugEventProc sink);
typedef OVDebugEventProc (*setDebugEvent_ptr)(OVDebugEventProc sink);

// ---- Sound files and the beep (SDL2 with SDL2_mixer; SDL_AUDIODRIVER chooses the output).

// Result codes of StartPlaySoundFile besides 0.
enum : int32_t {
    OVALARMER_SOUND_NO_DEVICE = 1,  // no audio output could be opened
    OVALARMER_SOUND_BAD_FILE = 2,   // the file is missing or not a sound the library decodes
    OVALARMER_SOUND_PLAY_FAILED = 3,
};

// Plays a sound file once (WAV, and whatever SDL2_mixer decodes: OGG, MP3, FLAC...), after
// stopping the one playing before. The output stays open after playing ends, until
// StopPlaySoundFile or the next StartPlaySoundFile. Failure messages:
// "Сбой при открытии звукового устройства." (codes 1 and 2) and
// "Сбой при произгрывании звукового файла." (code 3); success: "OK".
// notify_window is not used (no window receives a completion message).
OVALARMER_API int32_t StartPlaySoundFile(char** message, const char* file_name, void* notify_window,
                                         int32_t debug);
typedef int32_t (*StartPlaySoundFile_ptr)(char** message, const char* file_name,
                                          void* notify_window, int32_t debug);

// Stops the sound and closes the output. Neither argument is read; *message is left
// alone. Returns 0.
OVALARMER_API int32_t StopPlaySoundFile(char** message, int32_t debug);
typedef int32_t (*StopPlaySoundFile_ptr)(char** message, int32_t debug);

// 1 while a sound file plays, else 0. The argument is not read.
OVALARMER_API int32_t GetStatusSoundFile(int32_t unused);
typedef int32_t (*GetStatusSoundFile_ptr)(int32_t unused);

// Sounds count beeps (220 Hz, 500 ms, then 500 ms of silence each) on a thread of the
// library and returns at once; a new count replaces the remaining one. The tone goes to
// the audio output; where none opens, each beep rings the controlling terminal's bell
// when the process has one. Returns 0.
OVALARMER_API int32_t StartBeep(int32_t count);
typedef int32_t (*StartBeep_ptr)(int32_t count);

// No further beep follows; one that sounds completes. The argument is not read. Returns 0.
OVALARMER_API int32_t StopBeep(int32_t unused);
typedef int32_t (*StopBeep_ptr)(int32_t unused);

// ---- Command lines.

// Result codes of ExecuteCommand besides 0 and the command's own status.
enum : int32_t {
    OVALARMER_COMMAND_EMPTY = -1,         // "Empty command line"; nothing runs
    OVALARMER_COMMAND_NOT_STARTED = -2,   // /bin/sh could not be started
    OVALARMER_COMMAND_TIMED_OUT = -3,     // killed (with its process group) at the limit
    OVALARMER_COMMAND_BAD_VARIABLE = -4,  // an environment entry is not ORV_<NAME>=value
    OVALARMER_COMMAND_BAD_ACCOUNT = -5,   // the account for commands is missing or root
    OVALARMER_COMMAND_NO_SETTINGS = -6,   // the settings file cannot be read
    OVALARMER_COMMAND_STATUS_LOST = -7,   // the command's end could not be observed
};

// Runs the command line with "/bin/sh -c" and waits for it, at most CommandTimeLimit
// seconds (setting, default 60). environment: null, or a null-terminated list of
// "ORV_<NAME>=value" entries set in the command's environment; the command line refers to
// them as "${ORV_<NAME>}", so the shell never parses a value. The command gets /dev/null
// as input, the caller's output and error streams and no other descriptor, runs in a
// process group of its own, and, when the caller is root, runs as the account named by
// the CommandUser setting (default "nobody"; root itself is refused).
// Result: 0 and "OK"; the exit status N and "exit status N"; 128 + N and "signal N" for a
// command ended by signal N; or one of the negative codes above with its own text.
// environment comes last, so the other arguments keep the places hosts know.
OVALARMER_API int32_t ExecuteCommand(char** message, const char* command_line, int32_t debug,
                                     const char* const* environment);
typedef int32_t (*ExecuteCommand_ptr)(char** message, const char* command_line, int32_t debug,
                                      const char* const* environment);

// ---- Messages.

// Sends an ICQ message to each recipient (or, with test_only, only logs in). The login
// server is the ICQLoginHost / ICQLoginPort settings. Result: 0 and "OK", or a negative
// code with "Сбой при подключении к ICQ." (login) or "Сбой при отправке ICQ сообщения."
// (a message; the later recipients get nothing).
OVALARMER_API int32_t SendICQ(uint32_t uin, const char* password, int32_t recipient_count,
                              const uint32_t* recipients, const char* text, char** message,
                              int32_t test_only, int32_t debug);
typedef int32_t (*SendICQ_ptr)(uint32_t uin, const char* password, int32_t recipient_count,
                               const uint32_t* recipients, const char* text, char** message,
                               int32_t test_only, int32_t debug);

// Sends one e-mail to the recipients longer than 3 characters. flags: bit 0 log in with
// user and password, bit 1 SSL on connect (otherwise STARTTLS when the server offers it).
// Certificates are verified (settings SmtpCAFile, SmtpAllowUnverified); SmtpAuthMechanism
// may fix the mechanism. Result 0 and "OK", or 1 and the SMTP client's English text (also
// when no recipient qualifies). second_sender, recipients_again, unused_a and unused_b are
// not read. Makes no debug reports.
OVALARMER_API int32_t SendEMail(const char* server, uint16_t port, int32_t flags, const char* user,
                                const char* password, const char* sender, const char* second_sender,
                                int32_t recipient_count, const char* const* recipients_again,
                                const char* const* recipients, const char* subject,
                                const char* text, char** message, int32_t unused_a,
                                int32_t unused_b);
typedef int32_t (*SendEMail_ptr)(const char* server, uint16_t port, int32_t flags, const char* user,
                                 const char* password, const char* sender,
                                 const char* second_sender, int32_t recipient_count,
                                 const char* const* recipients_again, const char* const* recipients,
                                 const char* subject, const char* text, char** message,
                                 int32_t unused_a, int32_t unused_b);

// Sends the text as an SMS (PDU mode, UCS-2) to each recipient through the GSM modem on
// serial port port_number (0 = /dev/ttyS0), or the ModemDevice setting when it is not
// empty; with test_only, checks the modem and the PIN only. pin: null or empty when no PIN
// is used. speed and value are not read. Result: 0 and a success text, or a modem code
// (-301 to -314) and its text.
OVALARMER_API int32_t SendSMS(uint8_t port_number, int32_t speed, const char* pin,
                              int32_t recipient_count, const char* const* recipients,
                              const char* text, char** message, int32_t test_only, int32_t value,
                              int32_t debug);
typedef int32_t (*SendSMS_ptr)(uint8_t port_number, int32_t speed, const char* pin,
                               int32_t recipient_count, const char* const* recipients,
                               const char* text, char** message, int32_t test_only, int32_t value,
                               int32_t debug);

// Dials each recipient through the modem, as SendSMS does; a modem without SMS support
// still calls. value is not read.
OVALARMER_API int32_t VoiceCall(uint8_t port_number, const char* pin, int32_t recipient_count,
                                const char* const* recipients, char** message, int32_t test_only,
                                int32_t value, int32_t debug);
typedef int32_t (*VoiceCall_ptr)(uint8_t port_number, const char* pin, int32_t recipient_count,
                                 const char* const* recipients, char** message, int32_t test_only,
                                 int32_t value, int32_t debug);

}  // extern "C"

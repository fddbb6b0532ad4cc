// A notification library that records every call with its arguments and answers what the
// test set (stub_set_result). Its command export runs the line with /bin/sh -c and the given
// environment, as the real one does, so tests see what the shell makes of it.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stub_loaded.h"

// The process's own environment; ExecuteCommand hands it to the shell first and then adds the
// entries the caller gives.
extern char** environ;

namespace {
// Joins the first count texts with commas for a journal line. For example, {"a","b"} with count 2
// gives "a,b", and a count of 0 or less gives "". Each entry is read as it is, so none of the
// first count may be null.
std::string list(int32_t count, const char* const* texts) {
    std::string out;
    for (int32_t i = 0; i < count; ++i)
        out += (i ? "," : "") + std::string(texts[i]);
    return out;
}
// Lets a journal line be built from a null pointer, which a std::string cannot be made from, by
// showing it as "(null)".
std::string text(const char* t) {
    return t ? t : "(null)";
}
// Takes the result and message the test set for this export, or 0 and "OK" if it set none. The
// message is handed out only when the caller asks for it. The text belongs to the journal, which
// keeps it for the life of the process, so the caller must neither free it nor write to it.
int32_t answer(const char* name, char** message) {
    const char* m = nullptr;
    const int32_t result = stub_result(name, &m);
    if (message)
        *message = const_cast<char*>(m);
    return result;
}
}  // namespace

STUB_EXPORT int32_t StartPlaySoundFile(char** message, const char* file, void*, int32_t debug) {
    stub_record("StartPlaySoundFile " + text(file) + " debug=" + std::to_string(debug));
    return answer("StartPlaySoundFile", message);
}
STUB_EXPORT int32_t StopPlaySoundFile(char** message, int32_t) {
    stub_record("StopPlaySoundFile");
    return answer("StopPlaySoundFile", message);
}
// The beep exports record nothing and always answer 0, so beeps never show in the journal.
STUB_EXPORT int32_t StartBeep(int32_t) {
    return 0;
}
STUB_EXPORT int32_t StopBeep(int32_t) {
    return 0;
}

// The journal line lists only the caller's entries. The shell gets the whole process environment
// followed by those entries.
STUB_EXPORT int32_t ExecuteCommand(char** message, const char* command_line, int32_t debug,
                                   const char* const* environment) {
    std::string env;
    std::vector<char*> child_env;
    for (char** e = environ; *e; ++e)
        child_env.push_back(*e);
    // A null environment array adds nothing; the loop stops at the array's null terminator.
    for (auto e = environment; e && *e; ++e) {
        env += std::string(env.empty() ? "" : ",") + *e;
        child_env.push_back(const_cast<char*>(*e));
    }
    // posix_spawn needs the environment array to end with a null pointer.
    child_env.push_back(nullptr);
    // The line is recorded before the shell starts, so it is in the journal even if the command
    // never ends.
    stub_record("ExecuteCommand " + text(command_line) + " env=" + env +
                " debug=" + std::to_string(debug));
    const char* argv[] = {"/bin/sh", "-c", command_line, nullptr};
    pid_t pid = 0;
    // A failed spawn and the command's exit status are both ignored: the export answers what the
    // test set, whether the command ran or not.
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv),
                    child_env.data()) == 0) {
        int status = 0;
        // Waits for the shell to end, so whatever the command does is already done when the export
        // returns.
        waitpid(pid, &status, 0);
    }
    return answer("ExecuteCommand", message);
}

STUB_EXPORT int32_t SendICQ(uint32_t uin, const char* password, int32_t count,
                            const uint32_t* recipients, const char* t, char** message,
                            int32_t test_only, int32_t debug) {
    std::string to;
    for (int32_t i = 0; i < count; ++i)
        to += (i ? "," : "") + std::to_string(recipients[i]);
    // The password goes into the journal as it is, so a test can compare it with what it handed
    // over.
    stub_record("SendICQ uin=" + std::to_string(uin) + " password=" + text(password) + " to=" + to +
                " text=" + text(t) + " test=" + std::to_string(test_only) +
                " debug=" + std::to_string(debug));
    return answer("SendICQ", message);
}

STUB_EXPORT int32_t SendEMail(const char* server, uint16_t port, int32_t flags, const char* user,
                              const char* password, const char* sender, const char* second,
                              int32_t count, const char* const* again,
                              const char* const* recipients, const char* subject, const char* t,
                              char** message, int32_t a, int32_t b) {
    // Both recipient arrays are read with the same count and recorded side by side as
    // "recipients/again".
    stub_record("SendEMail " + text(server) + ":" + std::to_string(port) + " flags=" +
                std::to_string(flags) + " user=" + text(user) + " password=" + text(password) +
                " from=" + text(sender) + "/" + text(second) + " to=" + list(count, recipients) +
                "/" + list(count, again) + " subject=" + text(subject) + " text=" + text(t) + " " +
                std::to_string(a) + "," + std::to_string(b));
    // The gate is passed after recording, so a test that closed the gate already sees this call's
    // line while the export is held and has not answered yet.
    stub_gate_pass();
    return answer("SendEMail", message);
}

STUB_EXPORT int32_t SendSMS(uint8_t port, int32_t speed, const char* pin, int32_t count,
                            const char* const* recipients, const char* t, char** message,
                            int32_t test_only, int32_t value, int32_t debug) {
    stub_record("SendSMS port=" + std::to_string(port) + " speed=" + std::to_string(speed) +
                " pin=" + text(pin) + " to=" + list(count, recipients) + " text=" + text(t) + " " +
                std::to_string(test_only) + "," + std::to_string(value) + "," +
                std::to_string(debug));
    return answer("SendSMS", message);
}

STUB_EXPORT int32_t VoiceCall(uint8_t port, const char* pin, int32_t count,
                              const char* const* recipients, char** message, int32_t test_only,
                              int32_t value, int32_t debug) {
    stub_record("VoiceCall port=" + std::to_string(port) + " pin=" + text(pin) +
                " to=" + list(count, recipients) + " " + std::to_string(test_only) + "," +
                std::to_string(value) + "," + std::to_string(debug));
    return answer("VoiceCall", message);
}

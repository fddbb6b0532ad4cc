#pragma once
// A loopback OSCAR login server and messaging (BOS) server pair for the ICQ sender's tests.
// Both listen on 127.0.0.1 with ports chosen by the system; one thread serves their
// connections one after another (the client opens them one after another too). It checks
// what the client sends - the login request with its roasted password, the cookie, the
// sign-on requests, every field of each message SNAC - and the order of the FLAP sequence
// numbers; what it dislikes lands in the report's problems. It stops by itself when its
// lifetime ends, at the latest.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace ov::test {

struct FakeOscarOptions {
    uint32_t uin = 0;      // the account that may log in ...
    std::string password;  // ... with this password; any other gets wrongPasswordError
    uint16_t wrongPasswordError = 0x0005;
    uint16_t loginError = 0;         // not 0: refuse every login with this code
    bool omitServerAddress = false;  // a login reply without TLV 5
    bool omitCookie = false;         // a login reply without TLV 6
    uint8_t loginHelloChannel = 1;
    uint8_t bosHelloChannel = 1;
    uint8_t hostReadyChannel = 2;
    bool silentLogin = false;  // accept, read, never answer
    bool silentBos = false;
    bool hangUpAfterHello = false;        // the login server closes right after its greeting
    std::map<uint32_t, uint16_t> refuse;  // recipient -> error code of the refusal SNAC
    bool acknowledge = true;              // false: answer a message with a typing notice only
    // Unrelated SNACs (a presence notice, an acknowledgement of some other message) written
    // in the same write as each message reply.
    bool chatter = false;
    bool splitWrites = false;  // every FLAP in four writes, each once the client read the last
    std::chrono::milliseconds lifetime{20'000};
};

struct OscarMessage {
    uint32_t to = 0;
    std::string text;  // the bytes as sent
    bool refused = false;
};

struct FakeOscarReport {
    std::vector<std::string> problems;
    int loginRequests = 0;
    int loginsAccepted = 0;
    int signOns = 0;      // messaging-server connections that presented the cookie
    int clientReady = 0;  // sign-ons that went through to the client-ready SNAC
    std::vector<OscarMessage> messages;
    int connections = 0;
    int connectionsEnded = 0;  // the client closed them (or the fake hung up)
};

class FakeOscarServer {
  public:
    explicit FakeOscarServer(FakeOscarOptions options);
    ~FakeOscarServer();
    FakeOscarServer(const FakeOscarServer&) = delete;
    FakeOscarServer& operator=(const FakeOscarServer&) = delete;

    uint16_t loginPort() const { return m_loginPort; }
    uint16_t bosPort() const { return m_bosPort; }
    const std::vector<uint8_t>& cookie() const { return m_cookie; }

    // What happened so far, once the fake has served every connection the client made
    // (waiting at most `wait`).
    FakeOscarReport report(std::chrono::milliseconds wait = std::chrono::seconds(5));

  private:
    struct Connection;
    enum class Read { Flap, End, Timeout, Damaged };

    void run(std::stop_token stop);
    void serveLogin(Connection& c);
    void serveBos(Connection& c);
    bool serveMessage(Connection& c, const std::vector<uint8_t>& snacData);
    Read readFlap(Connection& c, uint8_t& channel, std::vector<uint8_t>& data);
    // Reads until the client closes; a client that never does is a problem.
    void drain(Connection& c);
    void writeFlaps(Connection& c,
                    const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& flaps);
    void problem(std::string text);
    void ended();

    const FakeOscarOptions m_options;
    platform::UniqueFd m_loginListener;
    platform::UniqueFd m_bosListener;
    uint16_t m_loginPort = 0;
    uint16_t m_bosPort = 0;
    std::vector<uint8_t> m_cookie;
    std::chrono::steady_clock::time_point m_end;
    uint16_t m_serverSequence = 0x1234;
    // The serving thread's own state.
    std::stop_token m_stop;
    std::optional<uint16_t> m_clientSequence;  // the last one seen in the current session

    std::mutex m_mutex;
    std::condition_variable m_changed;
    FakeOscarReport m_report;   // guarded by m_mutex
    uint64_t m_quietPolls = 0;  // guarded by m_mutex
    bool m_stopped = false;     // guarded by m_mutex

    std::jthread m_thread;  // last: it starts after everything above is set
};

}  // namespace ov::test

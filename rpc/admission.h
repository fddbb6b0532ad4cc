#pragma once
// Which remote connections may wait for their login, and which gives way when there is no
// room: the bounds on remote connections (open at once, in their handshake or login at once,
// not logged in from one address) and the choice of the one closed to make room. It knows
// connections only by a key and an address, and reads time from the clock it is given, so
// it is driven without sockets. Not thread-safe: the server calls it under its own lock.
//
// A connection that is making progress (its TLS handshake or its login moving forward) is
// never closed for one that has stopped: of those not logged in from addresses that hold
// more such than the newcomer's, one that has been silent for kStopped while it was its turn
// gives way first; among those alike, one of the address that holds the most, then of the
// address whose connections gave way the most often within kPenaltyWindow (as a flood's do,
// however fast it opens them again), and of that address the one silent the longest; on a
// tie, one that has sent nothing before one that has, then the oldest. A login being checked waits
// for the service, not for its client, so it is never silent. A flood that opens connections and
// stops (after nothing, a whole ClientHello or part of one), from any number of addresses, thus
// pushes out its own connections, not a client that logs in at once.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ov::rpc {

// How far a remote connection has come with its login, in order.
enum class LoginStage {
    silent,     // accepted, nothing sent yet (it holds no thread)
    handshake,  // its first bytes came: the TLS handshake
    login,      // the handshake is done: the login frame
    checking,   // the login frame is here and being checked (the service's turn)
};

struct AdmissionLimits {
    // Remote connections open at once, logged in or not.
    uint32_t maxConnections = 256;
    // Remote connections past their first bytes that have not logged in yet.
    uint32_t maxStartups = 10;
    // Remote connections from one address that have not logged in yet, sent anything or not.
    uint32_t maxStartupsPerAddress = 3;
};

class Admission {
  public:
    // Silent this long while it is its turn, a connection has stopped: a client on the
    // slowest link answers a step of its handshake or login well within it.
    static constexpr std::chrono::milliseconds kStopped{1000};
    // How long an address's connections that gave way count against it.
    static constexpr std::chrono::milliseconds kPenaltyWindow{60000};

    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;
    // Whether a connection still counted as silent has in fact sent bytes that nobody has
    // looked at yet (so its handshake has begun). Asked of a chosen one only.
    using HasStarted = std::function<bool(uint64_t key)>;

    // clock: empty for the steady clock.
    Admission(AdmissionLimits limits, Clock clock = {}, HasStarted hasStarted = {});

    enum class Refusal {
        none,
        perAddress,   // the address holds maxStartupsPerAddress connections not logged in
        connections,  // maxConnections are open and none may give way
        startups,     // maxStartups are past their first bytes and none may give way
    };
    struct Verdict {
        Refusal refusal = Refusal::none;
        // The connection closed to make room; already forgotten here.
        std::optional<uint64_t> victim;
        // What the bound that decided counted (for the report).
        size_t count = 0;
        // The bound is reached with this one: the connections not logged in should have
        // only a handshake's time.
        bool full = false;
        bool admitted() const { return refusal == Refusal::none; }
    };

    // A remote connection was accepted; `open` remote connections hold a place now, logged
    // in or not, this one not among them. Admitted, it is pending and silent.
    Verdict accept(uint64_t key, const std::string& address, size_t open);
    // Its first bytes came: it needs one of the startups. Refused, it is forgotten.
    Verdict startHandshake(uint64_t key);
    // Its handshake or login moved forward now (to the stage given, or within it).
    void progressed(uint64_t key, LoginStage stage);
    // Logged in, closed or closed to make room: no longer pending.
    void forget(uint64_t key);

    bool pending(uint64_t key) const { return m_pending.count(key) != 0; }
    std::optional<LoginStage> stage(uint64_t key) const;
    // Pending connections past their first bytes.
    size_t startups() const;
    // Pending connections not yet at the check of their login (those the handshake's time
    // applies to once a bound is reached).
    std::vector<uint64_t> notChecking() const;

  private:
    struct Pending {
        std::string address;
        LoginStage stage = LoginStage::silent;
        TimePoint lastProgress{};
        uint64_t order = 0;
    };
    TimePoint now() const;
    size_t heldBy(const std::string& address, uint64_t except) const;
    // Connections of the address that gave way within kPenaltyWindow.
    uint64_t penalty(const std::string& address, TimePoint current) const;
    void penalise(const std::string& address, TimePoint current);
    // The one that gives way to a newcomer from the address (not counting `except`): past
    // its first bytes only, when asked. Forgotten before it is returned.
    std::optional<uint64_t> giveWay(const std::string& address, uint64_t except, bool startupsOnly);

    const AdmissionLimits m_limits;
    const Clock m_clock;
    const HasStarted m_hasStarted;
    std::map<uint64_t, Pending> m_pending;
    struct Penalty {
        uint64_t count = 0;
        TimePoint last{};
    };
    // Addresses whose connections gave way; those older than the window are dropped as the
    // map grows.
    std::map<std::string, Penalty> m_penalties;
    uint64_t m_accepted = 0;
};

}  // namespace ov::rpc

#pragma once
// Bounds password guessing over TCP: failed logins are counted per source address and per
// account name; after too many within a window, further attempts from that address or for
// that account are refused without asking PAM, for a time that doubles with each new block
// up to a cap. Lasting lockout of an account is PAM's business (pam_faillock); this only
// takes away the speed of parallel guessing.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ov::rpc {

struct LoginLimits {
    // Failures within the window that start a block; 0 turns the limiter off.
    uint32_t failures = 5;
    std::chrono::seconds window{60};
    // The first block; each next one of the same address or account is twice as long.
    std::chrono::seconds block{60};
    std::chrono::seconds maxBlock{3600};
};

class LoginLimiter {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // clock: monotonic time (tests inject their own).
    explicit LoginLimiter(LoginLimits limits, Clock clock = {});

    // Why a login from the address for the account is refused now ("logins from '<address>'
    // ..."); nothing when it may be tried.
    std::optional<std::string> blocked(const std::string& address, const std::string& account);
    // A refused login. The text of a block it starts, to be reported; nothing otherwise.
    std::optional<std::string> failed(const std::string& address, const std::string& account);
    // A login that succeeded forgets the failures of its address and account (their
    // doubling stays until it expires).
    void succeeded(const std::string& address, const std::string& account);

  private:
    struct Entry {
        uint32_t failures = 0;  // within the window that began at windowStart
        std::chrono::steady_clock::time_point windowStart{};
        std::chrono::steady_clock::time_point blockedUntil{};
        std::chrono::seconds lastBlock{0};  // 0: none yet
    };
    using Key = std::string;  // "a:<address>" or "u:<account>"

    std::optional<std::string> blockedKey(const Key& key, const std::string& what,
                                          std::chrono::steady_clock::time_point now);
    std::optional<std::string> failedKey(const Key& key, const std::string& what,
                                         std::chrono::steady_clock::time_point now);
    void prune(std::chrono::steady_clock::time_point now);  // under m_mutex

    const LoginLimits m_limits;
    const Clock m_clock;
    std::mutex m_mutex;
    std::map<Key, Entry> m_entries;  // guarded by m_mutex
};

// A caller's text for a report: control characters replaced, cut after maxCharacters UTF-8
// characters with "..." added, so a long name (or a password typed into the name field)
// neither floods the log nor shows whole.
std::string reportedText(const std::string& text, size_t maxCharacters = 64);

}  // namespace ov::rpc

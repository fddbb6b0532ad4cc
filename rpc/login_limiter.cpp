/*
 * Counts failed logins in one map with two keys per attempt, "a:" plus the source address and "u:"
 * plus the account, all under one mutex. blocked checks both keys before a login is tried. failed
 * adds a failure to each key and may start a block, which lasts twice as long as the key's last
 * block, up to maxBlock. succeeded clears only the failure counts. Once the map passes its size
 * bound, failed prunes it of entries whose window, block and doubling have all run out, and
 * reportedText shortens caller text for the messages.
 */
#include "rpc/login_limiter.h"

#include <algorithm>

#include "platform/event_log.h"

namespace ov::rpc {

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

// More entries than this are pruned of the ones that no longer matter.
constexpr size_t kPruneAbove = 4096;

std::string seconds(std::chrono::seconds s) {
    return std::to_string(s.count()) + " s";
}

}  // namespace

LoginLimiter::LoginLimiter(LoginLimits limits, Clock clock)
    : m_limits(limits),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

std::optional<std::string> LoginLimiter::blockedKey(const Key& key, const std::string& what,
                                                    TimePoint now) {
    const auto it = m_entries.find(key);
    // A default Entry has blockedUntil at the clock's epoch, so an entry that has only counted
    // failures never blocks.
    if (it == m_entries.end() || now >= it->second.blockedUntil)
        return std::nullopt;
    // Rounded up, so a block with 0.2 s left reads "1 s" and never "0 s".
    const auto left = std::chrono::ceil<std::chrono::seconds>(it->second.blockedUntil - now);
    return what + " are refused for " + seconds(left) + " more after " +
           std::to_string(m_limits.failures) + " failures";
}

std::optional<std::string> LoginLimiter::blocked(const std::string& address,
                                                 const std::string& account) {
    // m_limits is const, so this check needs no lock.
    if (m_limits.failures == 0)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    const TimePoint now = m_clock();
    // The address is checked first, so when both keys are blocked only the address's reason is
    // given.
    if (auto why = blockedKey("a:" + address, "logins from '" + address + "'", now))
        return why;
    return blockedKey("u:" + account, "logins of '" + reportedText(account) + "'", now);
}

std::optional<std::string> LoginLimiter::failedKey(const Key& key, const std::string& what,
                                                   TimePoint now) {
    // operator[] creates an entry on a key's first failure. This is the only place the map grows,
    // which is why failed prunes it.
    Entry& e = m_entries[key];
    // A fresh entry or a window that has run out restarts counting at now. With a 60 s window,
    // failures at 0 s and 61 s count as one each, in separate windows.
    if (e.failures == 0 || now - e.windowStart >= m_limits.window) {
        e.failures = 0;
        e.windowStart = now;
    }
    // A block not followed by another within the cap after its end is forgotten: the next
    // one starts short again.
    if (e.lastBlock.count() != 0 && now - e.blockedUntil >= m_limits.maxBlock)
        e.lastBlock = std::chrono::seconds(0);
    // With failures 5, the fifth failure within one window starts the block.
    if (++e.failures < m_limits.failures)
        return std::nullopt;
    // With block 60 s and maxBlock 3600 s, successive blocks last 60, 120, 240, 480, 960, 1920,
    // then 3600 s and stay there.
    e.lastBlock =
        e.lastBlock.count() == 0 ? m_limits.block : std::min(e.lastBlock * 2, m_limits.maxBlock);
    e.blockedUntil = now + e.lastBlock;
    // Counting restarts so that the block's end does not meet a window that is already full.
    e.failures = 0;
    return what + " are refused for " + seconds(e.lastBlock) + " after " +
           std::to_string(m_limits.failures) + " failures within " + seconds(m_limits.window);
}

std::optional<std::string> LoginLimiter::failed(const std::string& address,
                                                const std::string& account) {
    if (m_limits.failures == 0)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    const TimePoint now = m_clock();
    // The full scan runs only above the bound, which keeps it off the common path.
    if (m_entries.size() > kPruneAbove)
        prune(now);
    // Both keys are counted even when the first starts a block, so an account guessed at from many
    // addresses is still caught.
    auto byAddress = failedKey("a:" + address, "logins from '" + address + "'", now);
    auto byAccount = failedKey("u:" + account, "logins of '" + reportedText(account) + "'", now);
    if (byAddress && byAccount)
        return *byAddress + "; " + *byAccount;
    return byAddress ? byAddress : byAccount;
}

void LoginLimiter::succeeded(const std::string& address, const std::string& account) {
    std::lock_guard lock(m_mutex);
    // Only failures are cleared: blockedUntil and lastBlock stay, so a block already under way
    // still holds.
    for (const Key& key : {"a:" + address, "u:" + account}) {
        const auto it = m_entries.find(key);
        if (it != m_entries.end())
            it->second.failures = 0;
    }
}

void LoginLimiter::prune(TimePoint now) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const Entry& e = it->second;
        const bool windowOver = now - e.windowStart >= m_limits.window;
        const bool blockOver = now >= e.blockedUntil;
        const bool doublingOver = now - e.blockedUntil >= m_limits.maxBlock;
        // An entry is dropped only when nothing in it can still matter: its window is over, no
        // block is running, and no earlier block is left for a next block to double.
        if (windowOver && blockOver && (e.lastBlock.count() == 0 || doublingOver))
            it = m_entries.erase(it);
        else
            ++it;
    }
}

std::string reportedText(const std::string& text, size_t maxCharacters) {
    size_t characters = 0;
    size_t end = 0;
    while (end < text.size()) {
        // A UTF-8 character starts at every byte that is no continuation byte.
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) {
            // Stopping at the lead byte of character maxCharacters + 1 means a multibyte character
            // is never cut in half.
            if (characters == maxCharacters)
                break;
            ++characters;
        }
        ++end;
    }
    std::string shown = platform::without_control_characters(std::string_view(text).substr(0, end));
    // The "..." is added only when bytes were actually cut off.
    if (end < text.size())
        shown += "...";
    return shown;
}

}  // namespace ov::rpc

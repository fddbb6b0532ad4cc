#include "rpc/admission.h"

#include <tuple>
#include <utility>

namespace ov::rpc {

Admission::Admission(AdmissionLimits limits, Clock clock, HasStarted hasStarted)
    : m_limits(limits), m_clock(std::move(clock)), m_hasStarted(std::move(hasStarted)) {}

Admission::TimePoint Admission::now() const {
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

size_t Admission::heldBy(const std::string& address, uint64_t except) const {
    size_t count = 0;
    for (const auto& [key, p] : m_pending)
        count += key != except && p.address == address ? 1 : 0;
    return count;
}

uint64_t Admission::penalty(const std::string& address, TimePoint current) const {
    const auto it = m_penalties.find(address);
    if (it == m_penalties.end() || current - it->second.last >= kPenaltyWindow)
        return 0;
    return it->second.count;
}

void Admission::penalise(const std::string& address, TimePoint current) {
    // Bounded by the addresses that gave way within the window: more than that many at once
    // drop the stale ones.
    constexpr size_t kKept = 4096;
    if (m_penalties.size() >= kKept && m_penalties.count(address) == 0)
        std::erase_if(m_penalties, [&](const auto& entry) {
            return current - entry.second.last >= kPenaltyWindow;
        });
    if (m_penalties.size() >= kKept && m_penalties.count(address) == 0)
        return;
    Penalty& p = m_penalties[address];
    p.count = current - p.last >= kPenaltyWindow ? 1 : p.count + 1;
    p.last = current;
}

size_t Admission::startups() const {
    size_t count = 0;
    for (const auto& [key, p] : m_pending)
        count += p.stage != LoginStage::silent ? 1 : 0;
    return count;
}

std::optional<LoginStage> Admission::stage(uint64_t key) const {
    const auto it = m_pending.find(key);
    if (it == m_pending.end())
        return std::nullopt;
    return it->second.stage;
}

std::vector<uint64_t> Admission::notChecking() const {
    std::vector<uint64_t> keys;
    for (const auto& [key, p] : m_pending)
        if (p.stage != LoginStage::checking)
            keys.push_back(key);
    return keys;
}

std::optional<uint64_t> Admission::giveWay(const std::string& address, uint64_t except,
                                           bool startupsOnly) {
    const size_t own = heldBy(address, except);
    std::map<std::string, size_t> held;
    for (const auto& [key, p] : m_pending)
        if (key != except)
            ++held[p.address];
    // Checked a few times at most: each look at unread bytes costs a call.
    for (int look = 0; look < 8; ++look) {
        const TimePoint current = now();
        std::optional<uint64_t> victim;
        // Those that have stopped first, those being checked last; then the address that
        // holds the most; then the address whose connections gave way most often; then the
        // one silent the longest; then one that has sent nothing; then the oldest. The
        // smallest tuple gives way.
        using Rank = std::tuple<int, size_t, uint64_t, TimePoint, bool, uint64_t>;
        Rank victimRank{};
        for (const auto& [key, p] : m_pending) {
            if (key == except || (startupsOnly && p.stage == LoginStage::silent))
                continue;
            const size_t count = held[p.address];
            if (count <= own)
                continue;
            // A login being checked waits for the service, not for its client: it gives way
            // only to one that is being checked as well.
            const TimePoint heardFrom =
                p.stage == LoginStage::checking ? TimePoint::max() : p.lastProgress;
            const int state = p.stage == LoginStage::checking       ? 2
                              : current - p.lastProgress < kStopped ? 1
                                                                    : 0;
            const Rank rank{state,
                            ~count,
                            ~penalty(p.address, current),
                            heardFrom,
                            p.stage != LoginStage::silent,
                            p.order};
            if (!victim || rank < victimRank) {
                victim = key;
                victimRank = rank;
            }
        }
        if (!victim)
            return std::nullopt;
        Pending& chosen = m_pending[*victim];
        // Bytes the accept thread has not seen yet: it is no longer silent.
        if (chosen.stage == LoginStage::silent && m_hasStarted && m_hasStarted(*victim)) {
            chosen.lastProgress = current;
            continue;
        }
        penalise(chosen.address, current);
        m_pending.erase(*victim);
        return victim;
    }
    return std::nullopt;
}

Admission::Verdict Admission::accept(uint64_t key, const std::string& address, size_t open) {
    Verdict verdict;
    const size_t own = heldBy(address, key);
    if (own >= m_limits.maxStartupsPerAddress) {
        verdict.refusal = Refusal::perAddress;
        verdict.count = own;
        return verdict;
    }
    if (open >= m_limits.maxConnections) {
        verdict.count = open;
        verdict.victim = giveWay(address, key, false);
        if (!verdict.victim) {
            verdict.refusal = Refusal::connections;
            return verdict;
        }
        --open;
    }
    verdict.full = open + 1 >= m_limits.maxConnections;
    Pending& p = m_pending[key];
    p.address = address;
    p.stage = LoginStage::silent;
    p.lastProgress = now();
    p.order = ++m_accepted;
    return verdict;
}

Admission::Verdict Admission::startHandshake(uint64_t key) {
    Verdict verdict;
    const auto it = m_pending.find(key);
    if (it == m_pending.end())
        return verdict;
    size_t others = 0;
    for (const auto& [k, p] : m_pending)
        others += k != key && p.stage != LoginStage::silent ? 1 : 0;
    if (others >= m_limits.maxStartups) {
        verdict.count = others;
        verdict.victim = giveWay(it->second.address, key, true);
        if (!verdict.victim) {
            verdict.refusal = Refusal::startups;
            m_pending.erase(key);
            return verdict;
        }
        --others;
    }
    verdict.full = others + 1 >= m_limits.maxStartups;
    Pending& p = m_pending[key];
    p.stage = LoginStage::handshake;
    p.lastProgress = now();
    return verdict;
}

void Admission::progressed(uint64_t key, LoginStage stage) {
    const auto it = m_pending.find(key);
    if (it == m_pending.end())
        return;
    if (it->second.stage < stage)
        it->second.stage = stage;
    it->second.lastProgress = now();
}

void Admission::forget(uint64_t key) {
    m_pending.erase(key);
}

}  // namespace ov::rpc

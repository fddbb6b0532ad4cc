#pragma once
// Callers of another account for tests that run as root: a forked child switches to
// "nobody" with groups of the test's choosing before it runs its body (connects, calls).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ov::rpc::test {

inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNobodyGroup = 65534;

// Exit codes of the child besides the body's own.
inline constexpr int kChildSwitchFailed = 5;
inline constexpr int kChildThrew = 6;

// Runs body in a forked child; its exit code (the body's answer, or thrown_code when the body
// threw), or -1 when the fork failed, the child did not end within bound (it is killed then)
// or it ended by a signal.
int runInChild(const std::function<int()>& body, int thrown_code, std::chrono::milliseconds bound);

// Runs body in a child as "nobody" with the groups given; the child's exit code (the body's
// answer), or -1 when it did not end within 20 s (it is killed then) or ended by a signal.
int runAsNobody(const std::vector<gid_t>& groups, const std::function<int()>& body);

// The same for a body that hands back bytes (a small answer: the parent reads once the
// child has ended); nothing when it answered nothing, threw, failed or was killed.
std::optional<std::vector<uint8_t>> runAsNobodyForBytes(
    const std::vector<gid_t>& groups,
    const std::function<std::optional<std::vector<uint8_t>>()>& body);

}  // namespace ov::rpc::test

// Local callers are known by the uid and groups the kernel reports for their socket, and the
// socket's mode and group decide who may connect. The tests run as root; a child process
// switches to "nobody" with groups of the test's choosing before it connects.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/unique_fd.h"
#include "tests/rpc/child_account.h"
#include "tests/rpc/rpc_test_support.h"

namespace ov::rpc::test {
namespace {

constexpr gid_t kSocketGroup = 4242;
constexpr gid_t kOtherGroup = 4343;

// Exit codes of the child.
constexpr int kCalled = 0;
constexpr int kRefused = 3;
constexpr int kCallFailed = 4;
// Any other failure in the child: kChildThrew.

class PeerCredentials : public RpcFixture {
  protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "switching to another uid needs root";
        RpcServerOptions options = serverOptions();
        options.socketGroup = std::to_string(kSocketGroup);
        startServer(options);
    }

    // In the child: connect and ask for its id.
    int connectAndCall() const {
        try {
            Orvane3Client client(socketClient());
            int32_t id = 0;
            return client.getUserID(id) == S_OK && id != 0 ? kCalled : kCallFailed;
        } catch (const Error& e) {
            return std::strstr(e.what(), "Permission denied") != nullptr ? kRefused : kChildThrew;
        }
    }
};

TEST_F(PeerCredentials, TheServiceSeesTheCallersUidAndGroups) {
    Orvane3Client root(socketClient());
    int32_t id = 0;
    ASSERT_EQ(root.getUserID(id), S_OK);

    const int code = runAsNobody({kSocketGroup, kOtherGroup}, [this] { return connectAndCall(); });
    ASSERT_EQ(code, kCalled);

    const auto calls = m_service.calls();
    ASSERT_EQ(calls.size(), 2u);
    const CallerContext& self = calls[0].caller;
    EXPECT_EQ(self.uid, 0u);
    EXPECT_EQ(self.userName, "root");
    EXPECT_TRUE(self.local);

    const CallerContext& child = calls[1].caller;
    EXPECT_EQ(child.uid, kNobodyUid);
    EXPECT_EQ(child.userName, "nobody");
    // The groups the process had when it connected, not those the account lists.
    EXPECT_EQ(child.gids, (std::vector<gid_t>{kNobodyGroup, kSocketGroup, kOtherGroup}));
    EXPECT_TRUE(child.isMemberOf(kOtherGroup));
    EXPECT_FALSE(child.isMemberOf(0));
    EXPECT_TRUE(child.local);
    EXPECT_NE(child.connectionId, self.connectionId);
}

TEST_F(PeerCredentials, OutsideTheSocketsGroupNobodyMayConnect) {
    const int code = runAsNobody({kOtherGroup}, [this] { return connectAndCall(); });
    EXPECT_EQ(code, kRefused);
    EXPECT_EQ(m_service.callCount(), 0u);
}

}  // namespace
}  // namespace ov::rpc::test

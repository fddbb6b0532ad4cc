// Failed logins per source address and per account name, on an injected clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rpc/login_limiter.h"
#include "tests/rpc/rpc_test_support.h"

namespace ov::rpc::test {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// The limiter runs on a fake clock, so the tests step time exactly instead of sleeping.
class Limiter : public ::testing::Test {
  protected:
    void fail(LoginLimiter& limiter, int times, const std::string& address,
              const std::string& account) {
        for (int i = 0; i < times; ++i)
            limiter.failed(address, account);
    }
    FakeClock m_clock;
    // The tests expect these limits to mean the following: five failures within 60 s block, the
    // first block lasts 60 s, and each later block doubles up to 240 s.
    LoginLimiter m_limiter{LoginLimits{5, 60s, 60s, 240s}, m_clock.function()};
};

TEST_F(Limiter, FiveFailuresInAMinuteBlockTheAddressForATimeThatDoubles) {
    // Four failures from one address are under the limit, so a login under another name is still
    // allowed.
    fail(m_limiter, 4, "192.0.2.7", "alice");
    EXPECT_FALSE(m_limiter.blocked("192.0.2.7", "bob"));
    // The fifth failure from the address starts a block, whatever the account name, and returns
    // the text that reports it.
    const auto block = m_limiter.failed("192.0.2.7", "carol");
    ASSERT_TRUE(block);
    EXPECT_THAT(*block, HasSubstr("logins from '192.0.2.7' are refused for 60 s after 5"));
    EXPECT_TRUE(m_limiter.blocked("192.0.2.7", "dave"));
    // The block holds only for that address.
    EXPECT_FALSE(m_limiter.blocked("192.0.2.8", "dave"));

    // 60 s, then 120 s, then 240 s, the cap, and again 240 s.
    for (auto length : {60s, 120s, 240s, 240s}) {
        // The block still holds one second before it ends and is lifted at its end. Five more
        // failures then start the next, longer block.
        m_clock.advance(length - 1s);
        EXPECT_TRUE(m_limiter.blocked("192.0.2.7", "x")) << length.count();
        m_clock.advance(1s);
        EXPECT_FALSE(m_limiter.blocked("192.0.2.7", "x")) << length.count();
        fail(m_limiter, 5, "192.0.2.7", "user" + std::to_string(length.count()));
    }
}

TEST_F(Limiter, FailuresForOneAccountFromManyAddressesBlockTheAccount) {
    // Five failures, each from a different address, all for root.
    for (int i = 0; i < 5; ++i)
        m_limiter.failed("192.0.2." + std::to_string(i), "root");
    const auto why = m_limiter.blocked("198.51.100.1", "root");
    ASSERT_TRUE(why);
    EXPECT_THAT(*why, HasSubstr("logins of 'root' are refused"));
    // The account block applies to root from any address and leaves other names from that address
    // alone.
    EXPECT_FALSE(m_limiter.blocked("198.51.100.1", "alice"));
}

TEST_F(Limiter, FailuresSpreadBeyondTheWindowOrClearedByASuccessDoNotBlock) {
    // With failures every 15 s, no 60 s window holds five of them.
    for (int i = 0; i < 10; ++i) {
        m_limiter.failed("192.0.2.7", "alice");
        m_clock.advance(15s);  // four in any minute
    }
    EXPECT_FALSE(m_limiter.blocked("192.0.2.7", "alice"));
    m_clock.advance(60s);
    fail(m_limiter, 4, "192.0.2.7", "alice");
    // A success clears the count, so four failures before it and four after it stay under the
    // limit.
    m_limiter.succeeded("192.0.2.7", "alice");
    fail(m_limiter, 4, "192.0.2.7", "alice");
    EXPECT_FALSE(m_limiter.blocked("192.0.2.7", "alice"));
}

TEST(ReportedText, CutsLongNamesAndControlCharacters) {
    EXPECT_EQ(reportedText("alice"), "alice");
    // Long names are cut to 64 characters and marked with "...".
    EXPECT_EQ(reportedText(std::string(60000, 'a')), std::string(64, 'a') + "...");
    // Characters, not bytes: 64 Cyrillic letters are kept whole.
    std::string cyrillic;
    // Each "ж" is two UTF-8 bytes. The first 64 letters are 128 bytes, and the cut falls after
    // them, not inside a letter.
    for (int i = 0; i < 70; ++i)
        cyrillic += "ж";
    const std::string cut = reportedText(cyrillic);
    EXPECT_EQ(cut.substr(0, 128), cyrillic.substr(0, 128));
    EXPECT_EQ(cut.substr(128), "...");
    // Control characters such as a newline are taken out of reported text.
    EXPECT_EQ(reportedText("a\nb").find('\n'), std::string::npos);
}

}  // namespace
}  // namespace ov::rpc::test

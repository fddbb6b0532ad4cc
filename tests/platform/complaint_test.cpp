/*
 * Tests Complaint, which decides whether a repeated failure should be reported now. It is built
 * with a clock function and two durations, 60 s and 300 s. The clock reads m_now, so tests move
 * time by hand and calls are deterministic.
 */
#include "platform/complaint.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;
using ov::platform::Complaint;

namespace {

class ComplaintTest : public testing::Test {
  protected:
    std::chrono::steady_clock::time_point m_now{1000h};
    Complaint m_complaint{[this] { return m_now; }, 60s, 300s};

    // Fails once per second for the given seconds; returns the seconds at which a report
    // was due.
    std::vector<int> fail_every_second(int seconds) {
        std::vector<int> reported;
        for (int s = 0; s < seconds; ++s) {
            if (m_complaint.complain())
                reported.push_back(s);
            m_now += 1s;
        }
        return reported;
    }
};

// Gaps between reports are 60, 120, 240, then 300, 300: they double from 60 s and stop growing at
// 300 s.
TEST_F(ComplaintTest, FirstFailureReportedThenBackedOffUpToTheLimit) {
    EXPECT_FALSE(m_complaint.failing());
    EXPECT_EQ(fail_every_second(1300), (std::vector<int>{0, 60, 180, 420, 720, 1020}));
    EXPECT_TRUE(m_complaint.failing());
}

// The two calls between reports return false and are counted; suppressed() then gives 2 for the
// next report.
TEST_F(ComplaintTest, SuppressedCountGoesWithTheNextReport) {
    ASSERT_TRUE(m_complaint.complain());
    EXPECT_EQ(m_complaint.suppressed(), 0u);
    m_now += 10s;
    EXPECT_FALSE(m_complaint.complain());
    EXPECT_FALSE(m_complaint.complain());
    m_now += 50s;
    ASSERT_TRUE(m_complaint.complain());
    EXPECT_EQ(m_complaint.suppressed(), 2u);
}

// release() is true only after failures and only once.
TEST_F(ComplaintTest, RecoveryReportedOnceAndTheNextFailureIsNewAgain) {
    EXPECT_FALSE(m_complaint.release());  // nothing failed yet
    fail_every_second(200);
    EXPECT_TRUE(m_complaint.release());
    EXPECT_FALSE(m_complaint.release());
    EXPECT_FALSE(m_complaint.failing());
    EXPECT_EQ(fail_every_second(61), (std::vector<int>{0, 60}));  // the interval starts over
}

}  // namespace

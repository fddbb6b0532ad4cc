// Walks against the fake agent: where a walk must end.
#include <gtest/gtest.h>

#include <ostream>

#include "fakes/snmp/fake_snmp_agent.h"
#include "poller/snmp/qlm_snmp_session.h"
#include "poller/snmp_test_support.h"

namespace {

using ov::test::FakeAnswer;
using ov::test::oid_of;

// Root of the walked subtree. The agent also holds 1.3.6.1.4.1.99999.4.1 (value -1) as the next
// OID past it, so a walk that ignored the prefix would return that extra row.
const snmp_oid root = oid_of("1.3.6.1.4.1.99999.3");

// Row n is the root plus n and holds the value n, so a correct walk yields 1, 2, … in order.
snmp_oid row_name(uint32_t row) {
    snmp_oid name = root;
    name.push_back(row);
    return name;
}

struct WalkCase {
    const char* label;
    uint32_t rows;         // rows 1..rows under the root, plus one row after the subtree
    size_t answer_limit;   // the agent falls silent after this many answers
    uint32_t special_row;  // a GetNext for this row is answered specially (0: none)
    FakeAnswer special;
    // Passed to the first walk_step as the most rows the walk may return; with 50 rows and a cap
    // of 10 it stops after 10.
    size_t row_cap;
    size_t expected_rows;
};

// Test names show the case, not its bytes.
void PrintTo(const WalkCase& c, std::ostream* out) {
    *out << c.label;
}

class Walk : public testing::TestWithParam<WalkCase> {};

TEST_P(Walk, EndsWhereItMust) {
    const auto& c = GetParam();
    ov::test::FakeSnmpAgent agent;
    for (uint32_t row = 1; row <= c.rows; ++row) {
        agent.set(row_name(row), ov::test::int_value(static_cast<int32_t>(row)));
    }
    agent.set(oid_of("1.3.6.1.4.1.99999.4.1"), ov::test::int_value(-1));
    agent.set_answer_limit(c.answer_limit);
    if (c.special_row != 0) {
        // With same_name at row 2 the answer repeats the asked name, and with earlier_name at row
        // 3 it goes backwards. The walk must end after 2 and 3 rows respectively.
        agent.set_answer_for(row_name(c.special_row), c.special);
    }
    qlm_snmp_session session;
    ASSERT_EQ(session.connect(agent.endpoint(), "public"), 0);
    session.set_timeout(300);

    std::vector<int32_t> values;
    // The two-argument call starts the walk and later calls continue it. Each true result leaves
    // exactly one row in walk_row.
    for (bool more = session.walk_step(root, c.row_cap); more; more = session.walk_step()) {
        values.push_back(session.walk_row()->variables.at(0).int_value());
        // Stops a walk that never ends from looping forever.
        ASSERT_LE(values.size(), c.rows) << "the walk does not end";
    }
    ASSERT_EQ(values.size(), c.expected_rows);
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i], static_cast<int32_t>(i + 1));
    }
    EXPECT_FALSE(session.walk_step()) << "a finished walk stays finished";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, Walk,
    testing::Values(WalkCase{"subtree_end", 3, SIZE_MAX, 0, FakeAnswer::normal, 10000, 3},
                    WalkCase{"no_answer", 5, 2, 0, FakeAnswer::normal, 10000, 2},
                    WalkCase{"same_name", 5, SIZE_MAX, 2, FakeAnswer::same_name, 10000, 2},
                    WalkCase{"earlier_name", 5, SIZE_MAX, 3, FakeAnswer::earlier_name, 10000, 3},
                    WalkCase{"empty_subtree", 0, SIZE_MAX, 0, FakeAnswer::normal, 10000, 0},
                    WalkCase{"row_cap", 50, SIZE_MAX, 0, FakeAnswer::normal, 10, 10}),
    [](const testing::TestParamInfo<WalkCase>& param) { return std::string(param.param.label); });

TEST(WalkAtTheEnd, AnAgentAnsweringEndOfMibViewEndsTheWalk) {
    ov::test::FakeSnmpAgent agent;
    agent.set(row_name(1), ov::test::int_value(1));
    qlm_snmp_session session;
    ASSERT_EQ(session.connect(agent.endpoint(), "public"), 0);
    session.set_timeout(300);

    ASSERT_TRUE(session.walk_step(root));
    EXPECT_FALSE(session.walk_step()) << "the table ends the MIB: endOfMibView";
    // Only two requests reach the agent: the endOfMibView answer to the second ends the walk
    // without a further GetNext.
    EXPECT_EQ(agent.received_count(), 2u);
}

}  // namespace

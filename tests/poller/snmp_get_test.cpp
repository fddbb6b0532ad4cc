// GET and GETNEXT against a real snmpd and against the fake agent: the values arrive in
// the system's own form, exceptions are carried through, the community and ports matter.
#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "fakes/snmp/fake_snmp_agent.h"
#include "fakes/snmp/snmpd_fixture.h"
#include "poller/snmp/qlm_snmp_session.h"
#include "poller/snmp_test_support.h"

namespace {

using ov::test::oid_of;

// Walk root; the walk starts at base plus ".1", the subtree that holds the five override values.
constexpr const char* base = ".1.3.6.1.4.1.99999";

// Gives the snmpd setup that each test starts from. Five fixed values under base's .1 subtree, one
// per syntax the GET cases check, plus a pass subtree under its own root that answers a single
// Counter64.
ov::test::SnmpdOptions agent_options() {
    ov::test::SnmpdOptions options;
    options.community = "c0mmunity";
    options.overrides = {
        {".1.3.6.1.4.1.99999.1.1.0", "integer", "-42"},
        {".1.3.6.1.4.1.99999.1.2.0", "octet_str", "\"hello world\""},
        {".1.3.6.1.4.1.99999.1.3.0", "counter", "4000000000"},
        {".1.3.6.1.4.1.99999.1.4.0", "uinteger", "7"},
        {".1.3.6.1.4.1.99999.1.5.0", "object_id", ".1.3.6.1.4.1.21796.4.1"},
    };
    options.pass_root = ".1.3.6.1.4.1.99997";
    options.pass_values = {{".1.3.6.1.4.1.99997.1.0", "counter64", "12345678901234"}};
    return options;
}

// One GET case: a label that becomes the test name, the name asked for, and the value the session
// must hand back, compared whole by EXPECT_EQ.
struct GetCase {
    const char* label;
    const char* oid;
    snmp_value expected;
};

// Test names show the case, not its bytes.
void PrintTo(const GetCase& c, std::ostream* out) {
    *out << c.label;
}

class SnmpdGet : public testing::TestWithParam<GetCase> {};

// Each run starts its own snmpd, so cases share no agent state. A failed GET prints the daemon's
// output next to the failure.
TEST_P(SnmpdGet, AnswersInTheSystemsOwnForm) {
    ov::test::SnmpdFixture snmpd(agent_options());
    qlm_snmp_session session;
    ASSERT_EQ(session.connect(snmpd.endpoint(), snmpd.community()), 0) << session.last_error_text();
    session.set_timeout(3000);

    qlm_snmp_reply answer;
    ASSERT_EQ(session.get(oid_of(GetParam().oid), &answer), 0) << snmpd.output();
    EXPECT_EQ(answer.pdu_type, snmp_pdu_response);
    EXPECT_EQ(answer.error_status, 0);
    // The reply carries the address and port it came from, and these must be the daemon's own.
    EXPECT_EQ(answer.source_address, snmpd.address());
    EXPECT_EQ(answer.source_port, snmpd.port());
    ASSERT_EQ(answer.variables.size(), 1u);
    EXPECT_EQ(answer.variables[0].name(), oid_of(GetParam().oid));
    EXPECT_EQ(answer.variables[0].value(), GetParam().expected);
    EXPECT_EQ(session.reply_count(), 0u) << "the answer was taken out of the queue";
}

// The "oid" case expects text without the leading dot while the override has one; oid_of drops
// that dot, so both give the same snmp_oid. The "missing" case asks under a root that no override
// or pass covers. It expects a normal response with error_status 0 whose varbind has only the
// NoSuchObject syntax.
INSTANTIATE_TEST_SUITE_P(
    Values, SnmpdGet,
    testing::Values(GetCase{"int", ".1.3.6.1.4.1.99999.1.1.0", ov::test::int_value(-42)},
                    GetCase{"octets", ".1.3.6.1.4.1.99999.1.2.0",
                            ov::test::bytes_value(SNMP_SYNTAX_OCTETS, "hello world")},
                    GetCase{"counter32", ".1.3.6.1.4.1.99999.1.3.0",
                            ov::test::unsigned_value(SNMP_SYNTAX_CNTR32, 4000000000u)},
                    GetCase{"gauge32", ".1.3.6.1.4.1.99999.1.4.0",
                            ov::test::unsigned_value(SNMP_SYNTAX_GAUGE32, 7)},
                    GetCase{"oid", ".1.3.6.1.4.1.99999.1.5.0",
                            ov::test::oid_value("1.3.6.1.4.1.21796.4.1")},
                    GetCase{"counter64", ".1.3.6.1.4.1.99997.1.0",
                            ov::test::counter64_value(12345678901234ull)},
                    GetCase{"missing", ".1.3.6.1.4.1.99998.1.0",
                            ov::test::syntax_only(SNMP_SYNTAX_NOSUCHOBJECT)}),
    [](const testing::TestParamInfo<GetCase>& param) { return std::string(param.param.label); });

// GETNEXT walk from base.1. walk_step with a name starts the walk, walk_step() continues from the
// last row, and false ends the loop. The five overrides must come back in name order with nothing
// after .1.5.0.
TEST(SnmpdWalk, EndsAtTheEndOfTheSubtree) {
    ov::test::SnmpdFixture snmpd(agent_options());
    qlm_snmp_session session;
    ASSERT_EQ(session.connect(snmpd.endpoint(), snmpd.community()), 0);
    session.set_timeout(3000);

    std::vector<snmp_oid> names;
    for (bool more = session.walk_step(oid_of(std::string(base) + ".1")); more;
         more = session.walk_step()) {
        ASSERT_NE(session.walk_row(), nullptr);
        ASSERT_EQ(session.reply_count(), 1u) << "the row is the only queued reply";
        names.push_back(session.walk_row()->variables.front().name());
    }
    const std::vector<snmp_oid> expected{
        oid_of(".1.3.6.1.4.1.99999.1.1.0"), oid_of(".1.3.6.1.4.1.99999.1.2.0"),
        oid_of(".1.3.6.1.4.1.99999.1.3.0"), oid_of(".1.3.6.1.4.1.99999.1.4.0"),
        oid_of(".1.3.6.1.4.1.99999.1.5.0")};
    EXPECT_EQ(names, expected);
}

TEST(SnmpdGetNext, AnswersWithTheNextName) {
    ov::test::SnmpdFixture snmpd(agent_options());
    qlm_snmp_session session;
    ASSERT_EQ(session.connect(snmpd.endpoint(), snmpd.community()), 0);
    session.set_timeout(3000);

    ASSERT_EQ(session.get_next(oid_of(".1.3.6.1.4.1.99999.1.3.0")), 0);
    ASSERT_EQ(session.reply_count(), 1u) << "without an answer buffer the reply stays queued";
    const auto reply = session.reply(0);
    ASSERT_TRUE(reply);
    // get_next keeps its request as request(0), and the queued reply is tied to it by request id.
    EXPECT_EQ(reply->request_id, session.request(0).request_id());
    // .1.4.0 is the next override after .1.3.0, so GETNEXT answers with that name.
    EXPECT_EQ(reply->variables.at(0).name(), oid_of(".1.3.6.1.4.1.99999.1.4.0"));
}

// With an unknown community nothing is queued, so get runs out its 300 ms and returns 1, the
// no-answer result.
TEST(SnmpdGet, WrongCommunityGetsNoAnswer) {
    ov::test::SnmpdFixture snmpd(agent_options());
    qlm_snmp_session session;
    ASSERT_EQ(session.connect(snmpd.endpoint(), "not-the-community"), 0);
    session.set_timeout(300);

    EXPECT_EQ(session.get(oid_of(".1.3.6.1.4.1.99999.1.1.0")), 1);
    EXPECT_EQ(session.reply_count(), 0u);
}

TEST(SnmpdGet, AnAddressWithoutPortUsesTheLayersAgentPort) {
    ov::test::SnmpdFixture snmpd(agent_options());
    // The constructor's argument is the port for addresses that name none. With the daemon's port
    // here, the bare address reaches the daemon, and destination() reads back as address:port, the
    // same text as endpoint().
    qlm_snmp_session session(snmpd.port());
    ASSERT_EQ(session.connect(snmpd.address(), snmpd.community()), 0);
    EXPECT_EQ(session.destination(), snmpd.endpoint());
    session.set_timeout(3000);

    EXPECT_EQ(session.get(oid_of(".1.3.6.1.4.1.99999.1.1.0")), 0);
}

TEST(SessionConnect, RefusesAnInvalidAddressAndNamesIt) {
    qlm_snmp_session session;
    // 99999 is above the 65535 a port can hold, so connect refuses it. The error text quotes the
    // address as given, and no session is left open.
    EXPECT_NE(session.connect("10.0.0.1:99999", "public"), 0);
    EXPECT_NE(session.last_error_text().find("10.0.0.1:99999"), std::string::npos)
        << session.last_error_text();
    EXPECT_FALSE(session.is_open());
}

// connect resolves a host name. destination() keeps the name as given, while the answer's source
// address shows the resolved IPv4 loopback.
TEST(SessionConnect, AHostNameIsResolvedToItsIpv4Address) {
    ov::test::FakeSnmpAgent agent;  // on 127.0.0.1
    agent.set(oid_of("1.3.6.1.2.1.1.3.0"), ov::test::unsigned_value(SNMP_SYNTAX_TIMETICKS, 5));
    qlm_snmp_session session;
    const std::string address = "localhost:" + std::to_string(agent.port());
    ASSERT_EQ(session.connect(address, "public"), 0) << session.last_error_text();
    EXPECT_EQ(session.destination(), address);
    session.set_timeout(2000);

    qlm_snmp_reply answer;
    ASSERT_EQ(session.get(oid_of("1.3.6.1.2.1.1.3.0"), &answer), 0);
    EXPECT_EQ(answer.source_address, "127.0.0.1");
}

// A request built with no connection: send_all fails and stores the failure on the request itself.
// send_and_wait returns 1, the same result as an unanswered request.
TEST(SessionConnect, SendWithoutConnectionFailsAtOnce) {
    qlm_snmp_session session;
    session.new_request(snmp_pdu_get).add_variable(oid_of("1.3.6.1.2.1.1.3.0"));
    EXPECT_NE(session.send_all(), 0);
    EXPECT_NE(session.request(0).last_error(), 0);
    EXPECT_EQ(session.send_and_wait(0), 1);
}

// The poll's send: one GetRequest of the names, no request left in the list, its id from
// the process-wide counter, its answer queued with that id.
TEST(SessionSendGet, AsksForTheNamesInOneRequest) {
    ov::test::FakeSnmpAgent agent;
    agent.set(oid_of("1.3.6.1.4.1.99999.1.1.0"), ov::test::int_value(11));
    agent.set(oid_of("1.3.6.1.4.1.99999.1.2.0"), ov::test::int_value(22));
    qlm_snmp_session session;
    ASSERT_EQ(session.connect(agent.endpoint(), "public"), 0);
    // The names go in the reverse of the order the agent was given them, so the answer's varbind
    // order can be seen to follow the request.
    const snmp_oid first = oid_of("1.3.6.1.4.1.99999.1.2.0");
    const snmp_oid second = oid_of("1.3.6.1.4.1.99999.1.1.0");
    const snmp_oid* names[] = {&first, &second};

    int32_t id = 0;
    // send_get takes a list of name pointers and reports the request id through its out parameter.
    // The two-element array converts to the span, and std::span(names, 1) sends only the first
    // name.
    ASSERT_EQ(session.send_get(names, &id), 0);
    int32_t next = 0;
    ASSERT_EQ(session.send_get(std::span(names, 1), &next), 0);
    // The ids come from a counter, so the later send gets the larger id.
    EXPECT_GT(next, id);
    EXPECT_EQ(session.request_count(), 0u);
    ASSERT_TRUE(ov::test::pump_until(session, [&] { return session.reply_count() == 2; }));
    const std::vector<qlm_snmp_reply> replies = session.take_replies();
    // Replies are queued as they arrive, which need not be the send order, so the two-name answer
    // is picked out by id.
    const auto& answer = replies[0].request_id == id ? replies[0] : replies[1];
    ASSERT_EQ(answer.request_id, id);
    ASSERT_EQ(answer.variables.size(), 2u);
    EXPECT_EQ(answer.variables[0], qlm_snmp_varbind(first, ov::test::int_value(22)));
    EXPECT_EQ(answer.variables[1], qlm_snmp_varbind(second, ov::test::int_value(11)));
    const auto received = agent.received();
    ASSERT_EQ(received.size(), 2u);
    // The agent saw two datagrams, and the first is checked to be a GetRequest.
    EXPECT_EQ(received[0].pdu_type, snmp_pdu_get);
}

TEST(SessionSendGet, FailsAtOnceWithoutConnectionAndNamesTheRequest) {
    qlm_snmp_session session;
    const snmp_oid name = oid_of("1.3.6.1.2.1.1.3.0");
    const snmp_oid* names[] = {&name};
    int32_t id = 0;
    // A failed send still assigns an id. The error text is built from that id, the destination
    // (empty before any connect) and the reason.
    EXPECT_NE(session.send_get(names, &id), 0);
    EXPECT_NE(session.last_error(), 0);
    EXPECT_EQ(session.last_error_text(),
              "SNMP request " + std::to_string(id) + " to '' failed: not connected");
}

// Every syntax the fake puts on the wire arrives as the same value.
struct WireCase {
    const char* label;
    snmp_value value;
};

// Test names show the case, not its bytes.
void PrintTo(const WireCase& c, std::ostream* out) {
    *out << c.label;
}

class WireValue : public testing::TestWithParam<WireCase> {};

// Each case gets a fresh fake agent holding one value at a fixed name. The GET must return it with
// syntax and content unchanged.
TEST_P(WireValue, ArrivesUnchanged) {
    ov::test::FakeSnmpAgent agent;
    const snmp_oid name = oid_of("1.3.6.1.4.1.99999.9.1.0");
    agent.set(name, GetParam().value);
    qlm_snmp_session session;
    ASSERT_EQ(session.connect(agent.endpoint(), "public"), 0);
    session.set_timeout(2000);

    qlm_snmp_reply answer;
    ASSERT_EQ(session.get(name, &answer), 0);
    ASSERT_EQ(answer.variables.size(), 1u);
    EXPECT_EQ(answer.variables[0].value(), GetParam().value);
}

// Cases sit at the edges of each syntax: the integer extremes, empty octets, the largest 32-bit
// sub-identifier, and the exception syntaxes that carry nothing but their syntax.
// std::string("a\0b", 3) needs its length, since the text would otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Syntaxes, WireValue,
    testing::Values(
        WireCase{"int_min", ov::test::int_value(INT32_MIN)},
        WireCase{"int_max", ov::test::int_value(INT32_MAX)},
        WireCase{"octets_with_nul",
                 ov::test::bytes_value(SNMP_SYNTAX_OCTETS, std::string("a\0b", 3))},
        WireCase{"octets_empty", ov::test::bytes_value(SNMP_SYNTAX_OCTETS, "")},
        WireCase{"ipaddress",
                 ov::test::bytes_value(SNMP_SYNTAX_IPADDR, std::string("\x0A\x00\x00\x01", 4))},
        WireCase{"opaque", ov::test::bytes_value(SNMP_SYNTAX_OPAQUE, "\x01\x02")},
        WireCase{"counter32_max", ov::test::unsigned_value(SNMP_SYNTAX_CNTR32, UINT32_MAX)},
        WireCase{"timeticks", ov::test::unsigned_value(SNMP_SYNTAX_TIMETICKS, 123456)},
        WireCase{"uint32", ov::test::unsigned_value(SNMP_SYNTAX_UINT32, 99)},
        WireCase{"counter64_max", ov::test::counter64_value(UINT64_MAX)},
        WireCase{"oid_large_sub_identifier", ov::test::oid_value("1.3.6.1.4294967295")},
        WireCase{"null", ov::test::syntax_only(SNMP_SYNTAX_NULL)},
        WireCase{"no_such_object", ov::test::syntax_only(SNMP_SYNTAX_NOSUCHOBJECT)},
        WireCase{"no_such_instance", ov::test::syntax_only(SNMP_SYNTAX_NOSUCHINSTANCE)},
        WireCase{"end_of_mib_view", ov::test::syntax_only(SNMP_SYNTAX_ENDOFMIBVIEW)}),
    [](const testing::TestParamInfo<WireCase>& param) { return std::string(param.param.label); });

}  // namespace

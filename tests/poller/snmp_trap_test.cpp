// Trap reception: SNMPv1 and SNMPv2c traps from snmptrap, informs, and a listener that
// closes and binds its port again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fakes/snmp/snmp_trap_sender.h"
#include "fakes/snmp/udp_port.h"
#include "poller/snmp/qlm_snmp_session.h"
#include "poller/snmp_test_support.h"

namespace {

using namespace std::chrono_literals;
using ov::test::oid_of;

const std::string listen_address = "127.0.0.1";

class TrapReception : public testing::Test {
  protected:
    void SetUp() override {
        // Picks a port that is free at this moment for each test and listens on it. A failed
        // listen stops the test and prints the reason.
        port = ov::test::free_udp_port(listen_address);
        ASSERT_EQ(traps.listen(listen_address, port), 0) << traps.last_error_text();
    }

    std::string target() const { return listen_address + ":" + std::to_string(port); }

    // Pumps for up to the default five seconds for a first trap, then takes the whole queue and
    // expects exactly one. If nothing arrived, it returns an empty reply so the caller's checks
    // fail instead of reading past the end.
    qlm_snmp_reply receive_one() {
        EXPECT_TRUE(ov::test::pump_until(traps, [&] { return traps.reply_count() > 0; }));
        auto taken = traps.take_replies();
        EXPECT_EQ(taken.size(), 1u);
        return taken.empty() ? qlm_snmp_reply{} : taken.front();
    }

    uint16_t port = 0;
    qlm_snmp_session traps;
};

TEST_F(TrapReception, AnSnmpV1TrapArrivesInSnmpV2Form) {
    // snmptrap's v1 arguments: enterprise, agent address, generic trap 6, specific trap 17, uptime
    // 1234, then one integer variable.
    ASSERT_EQ(ov::test::send_trap({"-v", "1", "-c", "public", target(), ".1.3.6.1.4.1.99999.5",
                                   "127.0.0.9", "6", "17", "1234", ".1.3.6.1.4.1.99999.5.1.0", "i",
                                   "55"}),
              0);
    const qlm_snmp_reply trap = receive_one();

    EXPECT_EQ(trap.pdu_type, snmp_pdu_trap_v1);
    EXPECT_EQ(trap.version, snmp_version_1);
    EXPECT_TRUE(trap.is_trap());
    EXPECT_EQ(trap.source_address, "127.0.0.1");
    EXPECT_EQ(trap.agent_address, "127.0.0.9");
    EXPECT_EQ(trap.enterprise, oid_of("1.3.6.1.4.1.99999.5"));
    EXPECT_EQ(trap.generic_trap, 6);
    EXPECT_EQ(trap.specific_trap, 17);
    EXPECT_EQ(trap.time_stamp, 1234u);

    // In v2 form the single sent variable becomes five. sysUpTime and snmpTrapOID lead, the sent
    // variable follows, and the agent address and enterprise are appended. For specific trap 17
    // the trap OID is the enterprise, then 0, then 17.
    ASSERT_EQ(trap.variables.size(), 5u);
    EXPECT_EQ(trap.variables[0].name(), snmp_oid_sys_up_time);
    EXPECT_EQ(trap.variables[0].value(), ov::test::unsigned_value(SNMP_SYNTAX_TIMETICKS, 1234));
    EXPECT_EQ(trap.variables[1].name(), snmp_oid_trap_oid);
    EXPECT_EQ(trap.variables[1].value(), ov::test::oid_value("1.3.6.1.4.1.99999.5.0.17"));
    EXPECT_EQ(trap.variables[2].name(), oid_of("1.3.6.1.4.1.99999.5.1.0"));
    EXPECT_EQ(trap.variables[2].value(), ov::test::int_value(55));
    EXPECT_EQ(trap.variables[3].name(), snmp_oid_trap_address);
    EXPECT_EQ(trap.variables[3].value(),
              ov::test::bytes_value(SNMP_SYNTAX_IPADDR, std::string("\x7F\x00\x00\x09", 4)));
    EXPECT_EQ(trap.variables[4].name(), snmp_oid_trap_enterprise);
    EXPECT_EQ(trap.variables[4].value(), ov::test::oid_value("1.3.6.1.4.1.99999.5"));
    for (const auto& variable : trap.variables) {
        EXPECT_NE(variable.value(), ov::test::bytes_value(SNMP_SYNTAX_OCTETS, "public"))
            << "the community stays out of the variables";
    }
}

TEST_F(TrapReception, AGenericSnmpV1TrapGetsItsStandardTrapOid) {
    ASSERT_EQ(ov::test::send_trap({"-v", "1", "-c", "public", target(), ".1.3.6.1.4.1.99999.5",
                                   "127.0.0.9", "2", "0", "77"}),
              0);
    const qlm_snmp_reply trap = receive_one();
    EXPECT_EQ(trap.generic_trap, 2);
    // find gives the value stored under a name, or null when no variable has it.
    const snmp_value* trap_oid = trap.find(snmp_oid_trap_oid);
    ASSERT_NE(trap_oid, nullptr);
    EXPECT_EQ(*trap_oid, ov::test::oid_value("1.3.6.1.6.3.1.1.5.3")) << "linkDown";
}

TEST_F(TrapReception, AnSnmpV2cTrapKeepsItsVariables) {
    // snmptrap's v2c arguments: uptime 4321, the trap OID, then one string variable.
    ASSERT_EQ(ov::test::send_trap({"-v", "2c", "-c", "public", target(), "4321",
                                   ".1.3.6.1.4.1.99999.6.0.2", ".1.3.6.1.4.1.99999.6.1.0", "s",
                                   "door open"}),
              0);
    const qlm_snmp_reply trap = receive_one();

    EXPECT_EQ(trap.pdu_type, snmp_pdu_trap_v2);
    EXPECT_EQ(trap.version, snmp_version_2c);
    EXPECT_EQ(trap.source_address, "127.0.0.1");
    EXPECT_NE(trap.source_port, 0);
    EXPECT_EQ(trap.time_stamp, 4321u);
    // For a v2 trap these fields are filled from the trap OID. .99999.6.0.2 yields enterprise
    // .99999.6, generic 6 and specific 2.
    EXPECT_EQ(trap.enterprise, oid_of("1.3.6.1.4.1.99999.6"));
    EXPECT_EQ(trap.generic_trap, 6);
    EXPECT_EQ(trap.specific_trap, 2);

    ASSERT_EQ(trap.variables.size(), 3u);
    EXPECT_EQ(trap.variables[0].name(), snmp_oid_sys_up_time);
    EXPECT_EQ(trap.variables[1].name(), snmp_oid_trap_oid);
    EXPECT_TRUE(trap.variables[1].value_starts_with(oid_of("1.3.6.1.4.1.99999.6")));
    EXPECT_EQ(trap.variables[2].value(), ov::test::bytes_value(SNMP_SYNTAX_OCTETS, "door open"));
}

TEST_F(TrapReception, AnInformIsAcknowledged) {
    // -Ci sends an inform and waits for its acknowledgement. -t 2 -r 0 give it two seconds and no
    // retry, so an unanswered inform makes snmptrap exit with a nonzero status.
    auto sender = ov::test::start_trap({"-v", "2c", "-Ci", "-t", "2", "-r", "0", "-c", "public",
                                        target(), "99", ".1.3.6.1.4.1.99999.7.0.1"});
    ASSERT_TRUE(ov::test::pump_until(traps, [&] { return traps.reply_count() > 0; }));
    EXPECT_EQ(traps.reply(0)->pdu_type, snmp_pdu_inform);
    std::optional<int> status;
    // The listener keeps pumping while the sender's exit is polled without blocking.
    ASSERT_TRUE(ov::test::pump_until(traps, [&] {
        status = sender->wait_for(0ms);
        return status.has_value();
    }));
    EXPECT_EQ(*status, 0) << "snmptrap -Ci ends with 0 only when its inform was acknowledged";
}

// A GetRequest sent to the trap port is not a trap, so the listener refuses it and queues nothing.
TEST_F(TrapReception, AGetResponseOnTheTrapPortIsRefused) {
    qlm_snmp_session sender;
    ASSERT_EQ(sender.connect(target(), "public"), 0);
    sender.new_request(snmp_pdu_get).add_variable(oid_of("1.3.6.1.2.1.1.3.0"));
    ASSERT_EQ(sender.send_all(), 0);
    ASSERT_TRUE(ov::test::pump_until(traps, [&] { return traps.refused_count() > 0; }));
    EXPECT_EQ(traps.reply_count(), 0u);
}

// Twenty close-and-listen rounds on one port. After each close the port must be free at once, and
// after each listen it must be taken. A trap must still arrive after the last round.
TEST_F(TrapReception, ClosingFreesThePortForTheNextListener) {
    for (int run = 0; run < 20; ++run) {
        traps.close();
        ASSERT_FALSE(ov::test::udp_port_in_use(listen_address, port)) << "run " << run;
        ASSERT_EQ(traps.listen(listen_address, port), 0)
            << "run " << run << ": " << traps.last_error_text();
        ASSERT_TRUE(ov::test::udp_port_in_use(listen_address, port));
    }
    ASSERT_EQ(ov::test::send_trap(
                  {"-v", "2c", "-c", "public", target(), "1", ".1.3.6.1.4.1.99999.8.0.1"}),
              0);
    EXPECT_EQ(receive_one().pdu_type, snmp_pdu_trap_v2);
}

// A burst beyond the receive buffer: what the kernel dropped is counted, so every datagram
// sent is either queued or counted as dropped, also with no datagram after the burst.
TEST_F(TrapReception, KernelDropsAreCountedToTheLastDatagram) {
    // The cap is far above the 60000-trap burst, so no queue drops mix in and every loss is the
    // kernel's.
    traps.set_queue_cap(200000);
    const size_t sent = ov::test::send_trap_burst(listen_address, listen_address, port,
                                                  oid_of("1.3.6.1.4.1.99999.6.0.2"), 60000);
    size_t queued = 0;
    const bool settled = ov::test::pump_until(
        traps,
        [&] {
            // Replies are taken every round so the queue never fills. The condition holds only
            // when queued plus kernel-dropped equals exactly what was sent.
            queued += traps.take_replies().size();
            return queued + traps.kernel_dropped_count() == sent;
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(settled) << queued << " queued and " << traps.kernel_dropped_count()
                         << " dropped of " << sent;
    EXPECT_GT(traps.kernel_dropped_count(), 0u) << "the burst fitted the buffer";
    EXPECT_GT(queued, 0u);
}

// Two sessions on one port. The second listen, given address and port as one text, fails, names
// that text in its error and leaves the session closed.
TEST(TrapListener, ABusyPortIsReportedWithItsAddress) {
    const uint16_t port = ov::test::free_udp_port(listen_address);
    qlm_snmp_session first;
    ASSERT_EQ(first.listen(listen_address, port), 0);
    qlm_snmp_session second;
    EXPECT_NE(second.listen(listen_address + ":" + std::to_string(port)), 0);
    EXPECT_NE(second.last_error_text().find(listen_address + ":" + std::to_string(port)),
              std::string::npos)
        << second.last_error_text();
    EXPECT_FALSE(second.is_open());
}

}  // namespace

/*
 * Drives parse_snmp_endpoint through a table of address texts. Each entry carries the port to use
 * when the text names none, and either the transport address expected back or null for text that
 * must be refused. One parameterized test checks the accepted form, or that the refusal's error
 * text quotes the input.
 */
#include "poller/snmp/snmp_endpoint.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct EndpointCase {
    const char* text;
    uint16_t default_port;
    const char* transport;  // nullptr: refused
};

// Test names show the case, not its bytes.
void PrintTo(const EndpointCase& c, std::ostream* out) {
    *out << c.text;
}

class SnmpEndpoint : public testing::TestWithParam<EndpointCase> {};

TEST_P(SnmpEndpoint, ParsesOrRefuses) {
    const auto& c = GetParam();
    std::string error;
    const auto endpoint = parse_snmp_endpoint(c.text, c.default_port, &error);
    if (c.transport) {
        ASSERT_TRUE(endpoint) << error;
        EXPECT_EQ(endpoint->transport_address(), c.transport);
    } else {
        EXPECT_FALSE(endpoint);
        EXPECT_NE(error.find(std::string("'") + c.text + "'"), std::string::npos) << error;
    }
}

// IPv6 hosts come back bracketed under udp6, as "::1" with default port 162 gives
// "udp6:[::1]:162". A port of 0, whether written in the text or given as the default, is refused.
INSTANTIATE_TEST_SUITE_P(
    Addresses, SnmpEndpoint,
    testing::Values(
        EndpointCase{"10.0.0.1", 161, "udp:10.0.0.1:161"},
        EndpointCase{"10.0.0.1:1161", 161, "udp:10.0.0.1:1161"},
        EndpointCase{"127.0.0.7", 16100, "udp:127.0.0.7:16100"},
        EndpointCase{"switch-3.example_lan", 161, "udp:switch-3.example_lan:161"},
        EndpointCase{"0.0.0.0", 162, "udp:0.0.0.0:162"}, EndpointCase{"::1", 162, "udp6:[::1]:162"},
        EndpointCase{"[fe80::1]:1162", 162, "udp6:[fe80::1]:1162"}, EndpointCase{"", 161, nullptr},
        EndpointCase{":161", 161, nullptr}, EndpointCase{"10.0.0.1:0", 161, nullptr},
        EndpointCase{"10.0.0.1:65536", 161, nullptr}, EndpointCase{"10.0.0.1:16x", 161, nullptr},
        EndpointCase{"10.0.0.1:", 161, nullptr}, EndpointCase{"host name", 161, nullptr},
        EndpointCase{"tcp:10.0.0.1:161", 161, nullptr}, EndpointCase{"[::1", 161, nullptr},
        EndpointCase{"10.0.0.1", 0, nullptr}));

}  // namespace

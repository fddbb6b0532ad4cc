// The host texts of the database settings: which name the local socket, a socket folder or
// TCP, with the port in either form; ports that are no port are refused.
#include "sqlstore/connection_settings.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/error.h"

namespace ov::sqlstore {
namespace {

// One row of the table: the host text given to parse_host, the socket flag, host and port expected
// back, and what endpoint_text must show. An empty port means none was written, and the shown form
// then carries 5432.
struct HostCase {
    const char* label;
    const char* text;
    bool socket;
    const char* host;
    const char* port;
    const char* shown;
};

// Test names and failure messages show the case by its label.
void PrintTo(const HostCase& c, std::ostream* os) {
    *os << c.label;
}

class ParseHost : public ::testing::TestWithParam<HostCase> {};

// Each row is checked both ways: parsed into an Endpoint, then rendered back. A change to either
// parse_host or endpoint_text therefore shows here.
TEST_P(ParseHost, NamesTheEndpoint) {
    const Endpoint endpoint = parse_host(GetParam().text);
    EXPECT_EQ(endpoint.socket, GetParam().socket);
    EXPECT_EQ(endpoint.host, GetParam().host);
    EXPECT_EQ(endpoint.port, GetParam().port);
    EXPECT_EQ(endpoint_text(endpoint), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseHost,
    ::testing::Values(
        HostCase{"empty", "", true, "", "", "local socket:5432"},
        HostCase{"dot", ".", true, "", "", "local socket:5432"},
        HostCase{"local_in_parentheses", "(LOCAL)", true, "", "", "local socket:5432"},
        HostCase{"localhost", " localhost ", true, "", "", "local socket:5432"},
        HostCase{"loopback_address_is_tcp", "127.0.0.1", false, "127.0.0.1", "", "127.0.0.1:5432"},
        HostCase{"name_and_port", "db.example.org:5433", false, "db.example.org", "5433",
                 "db.example.org:5433"},
        HostCase{"sql_server_port_form", "db.example.org,5433", false, "db.example.org", "5433",
                 "db.example.org:5433"},
        HostCase{"socket_folder", "/run/postgresql", true, "/run/postgresql", "",
                 "/run/postgresql:5432"},
        HostCase{"socket_folder_and_port", "/tmp/a:b/x:6000", true, "/tmp/a:b/x", "6000",
                 "/tmp/a:b/x:6000"},
        HostCase{"bare_ipv6", "::1", false, "::1", "", "[::1]:5432"},
        HostCase{"bracketed_ipv6_and_port", "[fe80::1]:7000", false, "fe80::1", "7000",
                 "[fe80::1]:7000"}),
    [](const ::testing::TestParamInfo<HostCase>& param_info) { return param_info.param.label; });

// Ports 0 and 65536 lie outside 1..65535. The other texts lack a number, a closing bracket or a
// host. Streaming the text names the one that did not throw.
TEST(ParseHost, RefusesPortsThatAreNoPort) {
    for (const char* text : {"db:0", "db:65536", "db,abc", "db,", "[::1]x", "[::1", ",5432"})
        EXPECT_THROW(parse_host(text), ov::Error) << text;
}

// For a peer login (os_account true) to the loopback address, connection_endpoint uses the local
// socket with an empty host, yet keeps the written port 5433.
TEST(ConnectionEndpoint, APeerLoginToTheLoopbackAddressUsesTheLocalSocket) {
    ConnectionSettings settings{"127.0.0.1:5433", "db", true, "", ""};
    Endpoint endpoint = connection_endpoint(settings);
    EXPECT_TRUE(endpoint.socket);
    EXPECT_EQ(endpoint.host, "");
    EXPECT_EQ(endpoint.port, "5433");
    // With a password, or to another machine, the host text decides.
    settings.os_account = false;
    EXPECT_FALSE(connection_endpoint(settings).socket);
    settings = ConnectionSettings{"db.example.org", "db", true, "", ""};
    EXPECT_FALSE(connection_endpoint(settings).socket);
}

// login_name gives settings.user, or, with os_account set, the name of the account the process
// runs as.
TEST(LoginName, IsTheProcessAccountForAPeerLogin) {
    ConnectionSettings settings;
    settings.user = "someone";
    EXPECT_EQ(login_name(settings), "someone");
    settings.os_account = true;
    EXPECT_EQ(login_name(settings), process_account_name());
    EXPECT_FALSE(process_account_name().empty());
}

}  // namespace
}  // namespace ov::sqlstore

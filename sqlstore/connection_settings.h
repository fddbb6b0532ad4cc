#pragma once
// Where and as whom a connection goes, from the stored settings or a caller's arguments.
//
// The host text (DBHost) names the server:
//   ""  "."  "(local)"  "localhost"      the local socket in libpq's default folder
//   "/run/postgresql"  "/tmp/x:5433"     a socket folder (an absolute path), with a port
//   "db.example.org"  "10.0.0.5:5433"     TCP, with or without a port
//   "db.example.org,5433"  "[::1]:5433"   the comma form of older settings, and IPv6
// Everything but the local names goes to libpq as a keyword value, never spliced into a
// connection string.
#include <string>

namespace ov::sqlstore {

// The maintenance database every server has: where the server-wide steps of the
// database creation run.
inline constexpr const char* maintenance_database = "postgres";

struct ConnectionSettings {
    std::string host;
    std::string database;
    // 1: log in as this process's own account, without password (peer login over the local
    // socket; on a remote host whatever the server trusts for that name).
    bool os_account = false;
    std::string user;
    // Handed to libpq only: never logged, reported or shown.
    std::string password;
};

struct Endpoint {
    // The local socket (the default folder when host is empty) or TCP.
    bool socket = true;
    // The socket folder or the host name; empty for libpq's default socket folder.
    std::string host;
    // Empty: the default port.
    std::string port;
};

// The endpoint a host text names. Throws ov::Error for a port that is not a number from 1
// to 65535.
Endpoint parse_host(const std::string& host_text);

// Where a connection with these settings goes: the host text's endpoint, except that a login
// as the process's own account to this machine's loopback address uses the local socket
// (with the same port), as a peer login works only there.
Endpoint connection_endpoint(const ConnectionSettings& settings);

// The account this process runs as (the role name of a peer login).
std::string process_account_name();

// The role name the connection logs in as.
std::string login_name(const ConnectionSettings& settings);

// "'h:p'" as messages show the server: "local socket" for the default folder.
std::string endpoint_text(const Endpoint& endpoint);

}  // namespace ov::sqlstore

#pragma once
// The clients the service knows: one client_session per running program. A program's first
// GetConfig opens its session; its other connections (the viewer's loads, the editor's
// detection) join that session by naming its id, so the program is listed once, and an
// administrator who disconnects it cuts every connection of it. A session lasts until the
// final release of its last connection. Sessions are never kept across a restart of the
// service; a client calls GetConfig again before its checked calls do anything.
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rpc/orvane3_srv.h"

namespace ov::service {

struct client_session {
    // The id of the connection that opened the session, handed out by GetConfig; it stays
    // the session's id when that connection goes before the others.
    uint32_t user_id = 0;
    // The connections acting under the session, the opening one first while it lasts.
    std::vector<uint32_t> connections;
    uid_t uid = 0;
    std::string account_name;
    // The account's domain: the name of the machine the service runs on.
    std::string domain;
    // How the caller reached the service: "unix" (local socket) or "tls:<peer address>".
    std::string principal;
    std::string computer_name;
    int16_t application_type = 0;
    int64_t connect_time = 0;   // UTC seconds
    int64_t last_activity = 0;  // UTC seconds
};

class client_list {
  public:
    // Wall clock in UTC seconds; injected by the tests.
    using Clock = int64_t (*)();
    explicit client_list(Clock clock = nullptr);

    // GetConfig: opens a session for a connection that acts under none, then takes the
    // computer name, the application type and the caller's account afresh. Returns the id of
    // the caller's session.
    uint32_t register_or_refresh(const rpc::CallerContext& caller, const std::string& computer_name,
                                 int16_t application_type);
    // The id of the session the connection acts under, whose last activity becomes now; 0
    // when it acts under none.
    uint32_t check_caller(uint32_t connection_id);
    // A connection that acts under no session joins the session `user_id` when that session
    // is of the caller's own account, reached the same way (the same principal): nobody
    // acts under another account's session. True when it joined; its last activity is now.
    bool join(const rpc::CallerContext& caller, uint32_t user_id);
    // The final release of a connection: its session goes with its last connection.
    void remove_connection(uint32_t connection_id);
    // The connections of the session `user_id`; empty when there is none.
    std::vector<uint32_t> connections_of(uint32_t user_id) const;
    size_t size() const;
    std::vector<client_session> sessions() const;

    // getActiveUsers: every session in list order, each as principal, domain, computer
    // name, account name (count-prefixed code page 1251 texts), user id, application type
    // (int32), connect time and last activity (int32 8, then the 64-bit time), little-endian.
    std::vector<uint8_t> user_list() const;

  private:
    int64_t now() const;
    // The session the connection acts under, or the end; m_mutex held.
    std::vector<client_session>::iterator session_of(uint32_t connection_id);

    Clock m_clock;
    mutable std::mutex m_mutex;
    std::vector<client_session> m_sessions;  // guarded by m_mutex
};

}  // namespace ov::service

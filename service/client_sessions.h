#pragma once
// The clients the service knows: one client_session per connection that has called
// GetConfig, until the connection's final release. Sessions are never kept across a restart
// of the service; a client calls GetConfig again before its checked calls do anything.
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rpc/orvane3_srv.h"

namespace ov::service {

struct client_session {
    // The connection's id, handed out by GetConfig.
    uint32_t user_id = 0;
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

    // GetConfig: registers the caller when its connection has no session yet, then takes
    // the computer name, the application type and the caller's account afresh.
    void register_or_refresh(const rpc::CallerContext& caller, const std::string& computer_name,
                             int16_t application_type);
    // True when a session with this id exists; its last activity becomes now.
    bool check_caller(uint32_t user_id);
    // The final release of a connection.
    void remove_session(uint32_t user_id);
    bool contains(uint32_t user_id) const;
    size_t size() const;
    std::vector<client_session> sessions() const;

    // getActiveUsers: every session in list order, each as principal, domain, computer
    // name, account name (count-prefixed code page 1251 texts), user id, application type
    // (int32), connect time and last activity (int32 8, then the 64-bit time), little-endian.
    std::vector<uint8_t> user_list() const;

  private:
    int64_t now() const;

    Clock m_clock;
    mutable std::mutex m_mutex;
    std::vector<client_session> m_sessions;  // guarded by m_mutex
};

}  // namespace ov::service

#pragma once
// A throwaway PostgreSQL 15 cluster for tests: its own data folder in a temporary folder,
// a Unix socket in that folder and a free port on 127.0.0.1 only. Local connections log in
// by peer (the client's account name is the role), TCP connections from 127.0.0.1 by
// password. The administrator role is a superuser with a password.
//
// The cluster is copied from a template that initdb makes once per build (under a lock, so
// test programs started side by side share it), then started with bounded waits; the
// destructor stops it and removes the folder. A watchdog process does the same when the
// test program dies without running its destructors, so no server outlives its tests.
//
// Run as root, every server program runs as the account "postgres", which owns the
// folders (the server refuses to run as root).
#include <sys/types.h>

#include <string>
#include <vector>

namespace ov::test {

class PgCluster {
  public:
    static constexpr const char* admin_user = "ovadmin";
    static constexpr const char* admin_password = "ov-admin-pass";

    // Throws std::runtime_error with the server's log when the cluster cannot be started.
    PgCluster();
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // The one cluster of a test program, started on first use and stopped at its exit.
    static PgCluster& shared();

    const std::string& folder() const { return m_folder; }
    // The folder of the server's socket.
    const std::string& socket_folder() const { return m_folder; }
    int port() const { return m_port; }
    // Host texts as the storage's settings take them.
    std::string tcp_host() const;     // "127.0.0.1:<port>"
    std::string socket_host() const;  // "<socket folder>:<port>"

    // Runs statements as the administrator (over TCP) in a database. Throws
    // std::runtime_error with the server's message.
    void admin_exec(const std::string& sql, const std::string& database = "postgres") const;
    // The rows of a query as texts ("" for NULL), first column first.
    std::vector<std::vector<std::string>> admin_query(
        const std::string& sql, const std::string& database = "postgres") const;
    // A literal or identifier quoted for admin statements of the tests.
    static std::string literal(const std::string& text);
    static std::string identifier(const std::string& name);

    // Stops the server (fast shutdown) and starts it again on the same port and folder.
    void stop();
    void start();

    // Freezes every process of the server (SIGSTOP): connections stay open and the port
    // takes new ones, but nothing answers, as with a server hung or a network that drops
    // replies. thaw() lets them go on; a frozen server is thawed before it is stopped.
    void freeze();
    void thaw();

  private:
    void make_template() const;
    void start_on_free_port();
    void start_watchdog();

    std::string m_folder;
    std::string m_data;
    int m_port = 0;
    bool m_running = false;
    std::vector<pid_t> m_frozen;
    pid_t m_watchdog = -1;
    int m_watchdog_pipe = -1;
};

}  // namespace ov::test

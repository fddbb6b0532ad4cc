/*
 * Runs a private PostgreSQL server for tests. A cluster template is made with initdb under a file
 * lock and reused while the server programs stay the same. Each PgCluster copies the template into
 * a new temporary folder and starts it with pg_ctl on a free loopback port, trying up to four
 * ports. When tests run as root, the server programs run as the account 'postgres'. A forked shell
 * watchdog holds the read end of a pipe; once that pipe closes, it shuts the server down and
 * removes the folder. freeze and thaw stop and resume the server's processes with signals, and
 * each admin_exec or admin_query call opens a new administrator connection.
 */
#include "fakes/pg/pg_cluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "file_text.h"

namespace ov::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// OV_PG_BIN, when set and not empty, names the server programs' folder. It is also what the
// template's marker records, so changing it rebuilds the template.
std::string bin_folder() {
    const char* override_folder = std::getenv("OV_PG_BIN");
    return override_folder && *override_folder ? override_folder : "/usr/lib/postgresql/15/bin";
}

// Who runs the server programs: "postgres" when we are root, else ourselves.
struct Account {
    bool switch_user = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Without root, the effective ids are used and no switch happens. With root, the ids of 'postgres'
// are used, since initdb and the server will not run as root.
Account server_account() {
    Account account;
    account.uid = ::geteuid();
    account.gid = ::getegid();
    if (account.uid != 0)
        return account;
    const struct passwd* entry = ::getpwnam("postgres");
    if (!entry)
        throw std::runtime_error("tests run as root need the account 'postgres' for the server");
    account.switch_user = true;
    account.uid = entry->pw_uid;
    account.gid = entry->pw_gid;
    return account;
}

// Only changes the owner when switching user; otherwise the files already belong to the account
// that runs the programs.
void give_to(const std::string& path, const Account& account) {
    if (account.switch_user && ::chown(path.c_str(), account.uid, account.gid) != 0)
        throw std::runtime_error("cannot give " + path + " to the server's account");
}

// Runs a program to its end (bounded) as the account; its output goes to log_path.
// Returns the exit status, -1 when it did not end in time (it is then killed).
int run(const std::vector<std::string>& args, const Account& account, const std::string& log_path,
        std::chrono::seconds bound = 60s) {
    // argv points into args, which stays alive until execv. The null at the end is the terminator
    // execv needs.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Appending lets several runs, such as pg_ctl start and stop, collect in one log.
    const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0)
        throw std::runtime_error("cannot open " + log_path);
    const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    // In the child, stdin comes from /dev/null and stdout and stderr go to the log. Groups are
    // dropped, then gid is set, then uid, since after setuid the process could no longer change
    // the others. Exit 126 marks a failed switch and 127 a failed exec.
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        ::dup2(null_in, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        if (account.switch_user) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 ||
                ::setuid(account.uid) != 0) {
                ::_exit(126);
            }
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(log);
    ::close(null_in);
    // The parent closes its copies of both descriptors before checking the fork result, so a
    // failed fork leaks neither.
    if (pid < 0)
        throw std::runtime_error("cannot start " + args.front());
    // Polls every 10 ms instead of blocking in waitpid, so the bound can end the wait. A child
    // ended by a signal reports 128 plus its number, such as 137 for SIGKILL.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0)
            return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
}

// Binds a loopback socket to port 0, reads the port the system chose, and closes the socket before
// returning the number.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("cannot open a socket to find a free port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    if (port == 0)
        throw std::runtime_error("no free port on 127.0.0.1");
    return port;
}

// The postmaster's pid from its pid file, 0 when there is none.
pid_t postmaster_pid(const std::string& data) {
    std::ifstream in(data + "/postmaster.pid");
    long pid = 0;
    in >> pid;
    // A missing file, or a first line that is not a number, leaves the stream failed and gives 0.
    return in ? static_cast<pid_t>(pid) : 0;
}

// These let unique_ptr call PQfinish and PQclear, so connections and results are freed on every
// path, including the throws.
struct PgConnDeleter {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct PgResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};

// Connects over TCP as the administrator with its password and a 10-second connect timeout. A null
// conn from PQconnectdbParams means it ran out of memory. The empty notice processor keeps server
// notices off stderr.
std::unique_ptr<PGconn, PgConnDeleter> admin_connection(int port, const std::string& database) {
    const std::string port_text = std::to_string(port);
    const char* keys[] = {"host", "port", "user", "password", "dbname", "connect_timeout", nullptr};
    const char* values[] = {"127.0.0.1",
                            port_text.c_str(),
                            PgCluster::admin_user,
                            PgCluster::admin_password,
                            database.c_str(),
                            "10",
                            nullptr};
    std::unique_ptr<PGconn, PgConnDeleter> conn(PQconnectdbParams(keys, values, 0));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        throw std::runtime_error("administrator connection to '" + database + "' failed: " +
                                 std::string(conn ? PQerrorMessage(conn.get()) : "out of memory"));
    }
    PQsetNoticeProcessor(
        conn.get(), [](void*, const char*) {}, nullptr);
    return conn;
}

}  // namespace

// Order matters: the template must exist before it is copied. The watchdog starts as soon as the
// folder exists, because the destructor does not run when the constructor throws; the watchdog
// still removes the folder.
PgCluster::PgCluster() {
    const Account account = server_account();
    make_template();

    std::string pattern = (fs::temp_directory_path() / "ov-pg-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder for the cluster");
    m_folder = pattern;
    m_data = m_folder + "/data";
    give_to(m_folder, account);
    ::chmod(m_folder.c_str(), 0700);
    start_watchdog();

    // The copy runs as the current user. cp -a keeps owners and modes, so the data folder stays
    // the server account's.
    const Account self{false, ::geteuid(), ::getegid()};
    if (run({"/bin/cp", "-a", OV_FAKE_PG_TEMPLATE_DIR, m_data}, self, m_folder + "/setup.log") != 0)
        throw std::runtime_error("cannot copy the cluster template: " +
                                 read_text(m_folder + "/setup.log"));
    start_on_free_port();
}

// Errors from stop are swallowed. Any postmaster still named in the pid file then gets SIGQUIT,
// PostgreSQL's immediate shutdown.
PgCluster::~PgCluster() {
    try {
        stop();
    } catch (...) {
    }
    if (const pid_t pid = postmaster_pid(m_data); pid > 0)
        ::kill(pid, SIGQUIT);
    // Closing the pipe lets the watchdog go; it removes what is left.
    if (m_watchdog_pipe >= 0)
        ::close(m_watchdog_pipe);
    // Waits up to 15 s for the watchdog, which itself waits up to about 10 s (100 × 0.1 s) for the
    // postmaster before killing it.
    if (m_watchdog > 0) {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        int status = 0;
        while (::waitpid(m_watchdog, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_watchdog, SIGKILL);
                ::waitpid(m_watchdog, &status, 0);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    std::error_code ec;
    fs::remove_all(m_folder, ec);
}

// One cluster per process, made on first use. If construction throws, that first call throws too,
// and a later call tries again.
PgCluster& PgCluster::shared() {
    static PgCluster cluster;
    return cluster;
}

std::string PgCluster::tcp_host() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

// A folder given as host makes libpq use the Unix socket in it, which is where
// unix_socket_directories points.
std::string PgCluster::socket_host() const {
    return m_folder + ":" + std::to_string(m_port);
}

// Test processes can share the template folder, so an exclusive flock serialises them. The lock is
// released when Unlock closes the descriptor, on every return and throw.
void PgCluster::make_template() const {
    const Account account = server_account();
    const std::string folder = OV_FAKE_PG_TEMPLATE_DIR;
    const std::string lock_path = folder + ".lock";
    fs::create_directories(fs::path(folder).parent_path());
    const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
        throw std::runtime_error("cannot lock " + lock_path);
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};

    // The template remembers which server programs made it.
    const std::string marker = folder + "/.ov-ready";
    // The marker is written last, so a folder left by a failed or interrupted initdb has none and
    // gets rebuilt.
    if (fs::exists(marker) && read_text(marker) == bin_folder() + "\n")
        return;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    give_to(folder, account);

    // initdb reads the administrator password from this file, which is removed whether initdb
    // succeeds or not. Socket logins use peer authentication; TCP logins use scram-sha-256, which
    // is what admin_connection's password answers.
    const std::string password_file = folder + ".password";
    {
        std::ofstream out(password_file, std::ios::trunc);
        out << admin_password << "\n";
    }
    give_to(password_file, account);
    const std::string log = folder + ".initdb.log";
    const int status =
        run({bin_folder() + "/initdb", "-D", folder, "-U", admin_user, "--pwfile=" + password_file,
             "--auth-local=peer", "--auth-host=scram-sha-256", "-E", "UTF8", "--no-locale",
             "--no-sync", "--no-instructions"},
            account, log, 120s);
    fs::remove(password_file, ec);
    if (status != 0)
        throw std::runtime_error("initdb failed: " + read_text(log));
    std::ofstream(marker) << bin_folder() << "\n";
}

// Each attempt picks a new port and appends its settings, for up to four attempts. The last
// failure's text goes into the final error.
void PgCluster::start_on_free_port() {
    std::string last_log;
    for (int attempt = 0; attempt < 4; ++attempt) {
        m_port = free_port();
        {
            // Later lines win, so a retry only appends.
            std::ofstream conf(m_data + "/postgresql.auto.conf", std::ios::app);
            conf << "listen_addresses = '127.0.0.1'\n"
                 << "port = " << m_port << "\n"
                 << "unix_socket_directories = '" << m_folder << "'\n"
                 << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
                 << "max_connections = 40\nshared_buffers = 16MB\n";
        }
        try {
            start();
            return;
        } catch (const std::runtime_error& e) {
            last_log = e.what();
        }
    }
    throw std::runtime_error("the test cluster would not start: " + last_log);
}

// -w makes pg_ctl wait up to 30 s for the server to accept connections, so status 0 means a real
// start. On failure, the server's own log is added to the error.
void PgCluster::start() {
    const Account account = server_account();
    const std::string log = m_folder + "/server.log";
    const int status =
        run({bin_folder() + "/pg_ctl", "-D", m_data, "-l", log, "-w", "-t", "30", "start"}, account,
            m_folder + "/pg_ctl.log");
    if (status != 0)
        throw std::runtime_error("pg_ctl start failed: " + read_text(m_folder + "/pg_ctl.log") +
                                 read_text(log));
    m_running = true;
}

// Does nothing when no postmaster is running or the server is already frozen. Children are found
// by scanning /proc for processes whose parent is the postmaster. Only direct children are
// stopped, and only those SIGSTOP reached are remembered.
void PgCluster::freeze() {
    const pid_t postmaster = postmaster_pid(m_data);
    if (postmaster <= 0 || !m_frozen.empty())
        return;
    // The postmaster first, so that it starts no process while its children are looked for.
    ::kill(postmaster, SIGSTOP);
    m_frozen.push_back(postmaster);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the command may hold spaces and parentheses.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        long parent = 0;
        // After the closing parenthesis come the state and then the parent's pid.
        rest >> state >> parent;
        if (parent == postmaster) {
            const auto pid = static_cast<pid_t>(std::stol(name));
            if (::kill(pid, SIGSTOP) == 0)
                m_frozen.push_back(pid);
        }
    }
}

// Resumes in the reverse of the stopping order, so the postmaster, stopped first, resumes last.
void PgCluster::thaw() {
    for (auto it = m_frozen.rbegin(); it != m_frozen.rend(); ++it)
        ::kill(*it, SIGCONT);
    m_frozen.clear();
}

// Thaws first, since stopped processes cannot act on pg_ctl's request. m_running is cleared before
// pg_ctl runs, so the destructor does not retry a failed stop. A failed stop still sends SIGQUIT
// before throwing.
void PgCluster::stop() {
    thaw();
    if (!m_running)
        return;
    m_running = false;
    const Account account = server_account();
    const int status =
        run({bin_folder() + "/pg_ctl", "-D", m_data, "-m", "fast", "-w", "-t", "30", "stop"},
            account, m_folder + "/pg_ctl.log");
    if (status != 0) {
        if (const pid_t pid = postmaster_pid(m_data); pid > 0)
            ::kill(pid, SIGQUIT);
        throw std::runtime_error("pg_ctl stop failed: " + read_text(m_folder + "/pg_ctl.log"));
    }
}

void PgCluster::start_watchdog() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make the watchdog's pipe");
    // Waits for the pipe to close (this process has ended or let it go), then shuts the
    // server down at once (thawed first, should a test have frozen it) and removes the
    // folder.
    static const char* const script =
        "cat >/dev/null; "
        "pid=$(head -n 1 \"$1/data/postmaster.pid\" 2>/dev/null); "
        "if [ -n \"$pid\" ]; then kill -CONT \"$pid\" 2>/dev/null; "
        "pkill -CONT -P \"$pid\" 2>/dev/null; kill -QUIT \"$pid\" 2>/dev/null; i=0; "
        "while kill -0 \"$pid\" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; "
        "kill -KILL \"$pid\" 2>/dev/null; fi; "
        "rm -rf \"$1\"";
    // In the script, ov-pg-watchdog becomes $0 and the folder becomes $1. cat returns once every
    // write end of the pipe is closed.
    std::vector<std::string> args = {"/bin/sh", "-c", script, "ov-pg-watchdog", m_folder};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    // setsid puts the watchdog in its own session, apart from the test's process group. dup2
    // clears O_CLOEXEC on the copies, so the pipe's read end survives the exec as stdin.
    if (pid == 0) {
        ::setsid();
        ::dup2(fds[0], 0);
        ::dup2(null_out, 1);
        ::dup2(null_out, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[0]);
    ::close(null_out);
    if (pid < 0) {
        ::close(fds[1]);
        throw std::runtime_error("cannot start the cluster's watchdog");
    }
    m_watchdog = pid;
    // Only the write end is kept. It is O_CLOEXEC, so programs started by run do not hold it open
    // and keep the watchdog waiting.
    m_watchdog_pipe = fds[1];
}

// Each call opens a new connection. Both a command result and a row result count as success.
void PgCluster::admin_exec(const std::string& sql, const std::string& database) const {
    auto conn = admin_connection(m_port, database);
    std::unique_ptr<PGresult, PgResultDeleter> result(PQexec(conn.get(), sql.c_str()));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error("'" + sql + "' failed: " + PQerrorMessage(conn.get()));
}

// Values come back as text, row by row in the server's order. A SQL NULL comes back as an empty
// string, which is what PQgetvalue gives for it.
std::vector<std::vector<std::string>> PgCluster::admin_query(const std::string& sql,
                                                             const std::string& database) const {
    auto conn = admin_connection(m_port, database);
    std::unique_ptr<PGresult, PgResultDeleter> result(PQexec(conn.get(), sql.c_str()));
    if (!result || PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        throw std::runtime_error("'" + sql + "' failed: " + PQerrorMessage(conn.get()));
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < PQnfields(result.get()); ++c)
            row.emplace_back(PQgetvalue(result.get(), r, c));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Doubles each single quote and wraps the text, so it's becomes 'it''s'. Backslashes are left as
// they are.
std::string PgCluster::literal(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

// Doubles each double quote and wraps the name, so a"b becomes "a""b".
std::string PgCluster::identifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace ov::test

// Serving one connection on its own thread: the TLS handshake and the login of a remote
// caller, or the identity of a local one; then its frames, each call handed to the executor
// and its reply written back.
#include <openssl/crypto.h>
#include <pthread.h>

#include "platform/error.h"
#include "rpc/accounts.h"
#include "rpc/server_impl.h"

namespace ov::rpc {

using namespace server;

void RpcServer::Impl::tlsMessage(int, int, int contentType, const void*, size_t, SSL*, void* arg) {
    // A handshake message read whole, or the server's own answer written: the handshake
    // moves on, and the client's silence counts from the server's last message, when it is
    // the client's turn. Bytes that trickle in without completing a message are no progress.
    if (contentType != SSL3_RT_HANDSHAKE || arg == nullptr)
        return;
    const auto* progress = static_cast<const TlsProgress*>(arg);
    progress->server->progressed(*progress->connection, LoginStage::handshake);
}

void RpcServer::Impl::serve(const std::shared_ptr<Connection>& connection) {
    setThreadName("rpc-conn");
    bool ready = false;
    std::string client = connection->remote
                             ? "Remote RPC connection from '" + connection->address + "'"
                             : std::string("Local RPC connection");
    // Closed at its deadline or to make room: reported as that already.
    auto closedByServer = [&] {
        std::lock_guard lock(m_mutex);
        return connection->timedOut || connection->displaced;
    };
    try {
        serveConnection(*connection, ready, client);
    } catch (const FrameError& e) {
        complain(m_frameComplaint, client + ": " + e.what() + "; the connection is closed");
    } catch (const Error& e) {
        // Once a client is known, a connection that breaks is only a client that went away;
        // one closed at its deadline was reported as that.
        if (!ready && !closedByServer())
            complain(m_frameComplaint, e.what());
    } catch (const std::exception& e) {
        reportError(client + ": " + e.what() + "; the connection is closed");
    }
    {
        // The slot and the descriptor go back now, not when the executor gets to it: a
        // connection the server closed, or a client that went away, frees both at once
        // however long the calls under way take.
        std::lock_guard lock(m_mutex);
        connection->ready = false;
        connection->closing = true;
        giveBackSlot(*connection);
        connection->fd.reset();
        if (!ready) {
            // No final release is owed: the connection is done with here.
            m_finished.push_back(std::move(connection->thread));
            m_connections.erase(connection->id);
        }
    }
    if (!ready) {
        m_idle.notify_all();
        return;
    }
    // The executor is stopped only after every connection is finished, so this always runs.
    m_executor->post([this, connection] { finishConnection(connection); });
}

namespace {

// Takes each frame's bytes from the shared budget once its header is read, and sets the
// connection's deadline when its first byte arrives.
class FrameGate final : public FrameWatcher {
  public:
    // caller: the account whose share the frames take from (RequestBudget::kUnknownCaller
    // before a login); privileged: whether it may take the budget's reserve (empty: no).
    FrameGate(RequestBudget& budget, uint64_t caller, std::function<void()> onStart,
              std::function<bool()> closing, std::function<bool()> privileged = {})
        : m_budget(budget),
          m_caller(caller),
          m_onStart(std::move(onStart)),
          m_closing(std::move(closing)),
          m_privileged(std::move(privileged)) {}

    void started() override {
        if (m_onStart)
            m_onStart();
    }
    void announced(uint32_t length) override {
        switch (m_budget.acquire(m_caller, length, m_lease, m_closing, m_privileged)) {
            case RequestBudget::Outcome::taken:
                return;
            case RequestBudget::Outcome::tooBig:
                throw FrameError("a frame of " + std::to_string(length) +
                                 " bytes is over the request budget of " +
                                 std::to_string(m_caller == RequestBudget::kUnknownCaller
                                                    ? m_budget.total()
                                                    : m_budget.perCaller()) +
                                 " bytes");
            case RequestBudget::Outcome::cancelled:
                throw Error("the connection was closed while its frame waited for memory");
        }
    }
    // Gives the bytes back once what they held is gone.
    void release() { m_lease = RequestBudget::Lease(); }

  private:
    RequestBudget& m_budget;
    const uint64_t m_caller;
    std::function<void()> m_onStart;
    std::function<bool()> m_closing;
    std::function<bool()> m_privileged;
    RequestBudget::Lease m_lease;
};

}  // namespace

std::optional<std::string> RpcServer::Impl::checkLogin(Connection& connection, std::string& user,
                                                       const std::string& password,
                                                       std::optional<CallerContext>& account) {
    if (auto blocked = m_limiter.blocked(connection.address, user))
        return blocked;
    std::optional<std::string> refused = m_pam.check(user, password, connection.address);
    if (!refused) {
        account = accountCaller(user);
        if (!account)
            refused = "the name service knows no account '" + reportedText(user) + "'";
    }
    if (!refused)
        return std::nullopt;
    if (auto block = m_limiter.failed(connection.address, user)) {
        std::lock_guard lock(m_reportMutex);
        if (m_blockComplaint.complain())
            reportWarning("RPC: " + *block +
                          (m_blockComplaint.suppressed() != 0
                               ? " (" + std::to_string(m_blockComplaint.suppressed()) +
                                     " more blocks since the last report)"
                               : std::string()));
    }
    return refused;
}

bool RpcServer::Impl::loginRemote(Connection& connection, TlsStream& tls, CallerContext& caller) {
    FrameGate gate(
        m_loginBudget, RequestBudget::kUnknownCaller,
        [this, &connection] { progressed(connection, LoginStage::login); },
        [this, &connection] {
            std::lock_guard lock(m_mutex);
            return connection.closing;
        });
    std::optional<Bytes> frame = readFrame(tls, kLoginFrameLimit, &gate);
    if (!frame)
        return false;
    const TimePoint started = now();
    // Sent in time: its check has the login's whole time, even where the handshake had less.
    progressed(connection, LoginStage::checking);
    setDeadline(connection, connection.acceptedAt + m_options.loginTimeout,
                "no login within " + durationText(m_options.loginTimeout));
    calls::LoginRequest login;
    try {
        calls::decodeLogin(*frame, login);
    } catch (...) {
        OPENSSL_cleanse(frame->data(), frame->size());
        throw;
    }
    OPENSSL_cleanse(frame->data(), frame->size());
    frame.reset();
    gate.release();

    std::string user = login.userName;
    std::optional<CallerContext> account;
    std::optional<std::string> refused = checkLogin(connection, user, login.password, account);
    if (refused) {
        complain(m_loginComplaint, "RPC: the login of '" + reportedText(login.userName) +
                                       "' from '" + connection.address +
                                       "' was refused: " + *refused);
        // Every refusal is answered alike and at the same time after the login arrived:
        // which part failed, or how long it took, would help a guesser.
        waitUntil(connection, started + m_options.loginAnswerTime);
        tls.writeAll(calls::encodeLoginReply(S_FALSE, "login refused"));
        return false;
    }
    m_limiter.succeeded(connection.address, user);
    caller = std::move(*account);
    caller.host = connection.address;
    caller.local = false;
    if (!identify(connection, caller)) {
        tls.writeAll(calls::encodeLoginReply(S_FALSE, "the account has too many connections"));
        return false;
    }
    reportInformation("RPC: '" + reportedText(caller.userName) + "' logged in from '" +
                      connection.address + "' as RPC client " + std::to_string(connection.id));
    tls.writeAll(calls::encodeLoginReply(S_OK, {}));
    return true;
}

void RpcServer::Impl::serveConnection(Connection& connection, bool& ready, std::string& client) {
    const int fd = connection.fd.get();
    CallerContext caller;
    std::unique_ptr<Stream> stream;
    // Outlives the TLS state, which may call back after the handshake too.
    TlsProgress progress{this, &connection};
    // Reads are bounded by the deadlines the watch thread keeps, sends by the socket.
    setSocketTimeouts(fd, std::chrono::milliseconds(0), m_options.sendTimeout);
    if (connection.remote) {
        auto tls = std::make_unique<TlsStream>(m_tls.get(), fd, client);
        // Each step of the handshake is progress, so a client that is getting on with it
        // never gives way to one that stopped.
        SSL_set_msg_callback(tls->ssl(), &Impl::tlsMessage);
        SSL_set_msg_callback_arg(tls->ssl(), &progress);
        try {
            tls->accept();
        } catch (const Error& e) {
            bool closedByServer = false;
            {
                std::lock_guard lock(m_mutex);
                closedByServer = connection.timedOut || connection.displaced;
            }
            if (!closedByServer) {
                std::lock_guard lock(m_reportMutex);
                if (m_handshakeReport.refused())
                    reportWarning(e.what() + moreSinceLastReport(m_handshakeReport.suppressed()));
            }
            return;
        }
        {
            std::lock_guard lock(m_reportMutex);
            m_handshakeReport.taken();
        }
        progressed(connection, LoginStage::login);
        if (!loginRemote(connection, *tls, caller))
            return;
        stream = std::move(tls);
    } else {
        caller = localCaller(fd);
        if (!identify(connection, caller))
            return;
        stream = std::make_unique<SocketStream>(fd, client);
    }
    caller.connectionId = connection.id;
    {
        std::lock_guard lock(m_mutex);
        if (connection.closing)
            return;
        connection.ready = true;
    }
    ready = true;
    auto identity = std::make_shared<const CallerContext>(std::move(caller));
    client = clientName(*identity);

    // A local caller's first request must be whole by the connection's first deadline;
    // every later one has its own from its first byte.
    bool first = !connection.remote;
    const std::string requestMissed =
        "a request did not arrive whole within " + durationText(m_options.requestTimeout);
    FrameGate gate(
        m_budget, identity->uid,
        [this, &connection, &first, &requestMissed] {
            if (!first)
                setDeadline(connection, now() + m_options.requestTimeout, requestMissed);
        },
        [this, &connection] {
            std::lock_guard lock(m_mutex);
            return connection.closing;
        },
        [this, identity] {
            return identity->uid == 0 ||
                   (m_options.administrator && m_options.administrator(*identity));
        });
    if (connection.remote)
        setDeadline(connection, kNoDeadline);
    for (;;) {
        std::optional<Bytes> payload = readFrame(*stream, m_options.maxFrameSize, &gate);
        if (!payload)
            return;
        setDeadline(connection, kNoDeadline);
        first = false;
        std::shared_ptr<calls::DecodedCall> call = calls::decodeRequest(*payload);
        payload.reset();
        // The task owns what it uses, so nothing it touches ends while it still runs.
        auto done = std::make_shared<std::promise<Bytes>>();
        std::future<Bytes> reply = done->get_future();
        if (m_service.runsApart(call->id()))
            runCall(*call, *identity, *done);
        else
            m_executor->post([this, call, identity, done] { runCall(*call, *identity, *done); });
        const Bytes frame = reply.get();
        call.reset();
        gate.release();
        stream->writeAll(frame);
    }
}

void RpcServer::Impl::runCall(calls::DecodedCall& call, const CallerContext& caller,
                              std::promise<Bytes>& done) {
    try {
        done.set_value(call.invoke(m_service, caller));
        return;
    } catch (const std::exception& e) {
        reportError(clientName(caller) + ": the call " + call.name() + " failed: " + e.what());
    } catch (...) {
        reportError(clientName(caller) + ": the call " + call.name() + " failed");
    }
    try {
        done.set_value(call.failedReply());
    } catch (...) {
        done.set_exception(std::current_exception());
    }
}

void RpcServer::Impl::finishConnection(const std::shared_ptr<Connection>& connection) {
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        thread = std::move(connection->thread);
    }
    if (thread.joinable())
        thread.join();
    const bool release = static_cast<bool>(m_finalRelease);
    {
        std::lock_guard lock(m_mutex);
        m_connections.erase(connection->id);
        if (release)
            ++m_releasing;
    }
    if (release) {
        try {
            m_finalRelease(connection->id);
        } catch (const std::exception& e) {
            reportError("RPC client " + std::to_string(connection->id) +
                        ": the final release failed: " + e.what());
        }
        std::lock_guard lock(m_mutex);
        --m_releasing;
    }
    m_idle.notify_all();
}

}  // namespace ov::rpc

/*
 * Drives one net-snmp session either as an SNMPv2c client of an agent (connect) or as a receiver
 * of traps and informs (listen), and gathers each accepted message into a reply queue that callers
 * read, wait on or take from. Queued requests are sent one at a time by send_and_wait, or one is
 * sent ad hoc by send_get. Answers arrive only through pump, which waits on the socket with the
 * library lock released, then reads datagrams under it, lets the library resend due tries and
 * sends inform acknowledgements. The library hands each parsed datagram to on_parsed, and
 * queue_message filters it by the session's role, converts it and appends it under m_queue_mutex.
 * Walks keep their position in the m_walk_* fields between walk_step calls.
 */
#include "poller/snmp/qlm_snmp_session.h"

#include <fcntl.h>
#include <linux/sock_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/error.h"
#include "poller/snmp/netsnmp_support.h"
#include "poller/snmp/snmp_endpoint.h"

namespace ov::snmp {

// The lock is recursive, so close() can reset the handle while it already holds the lock.
void SessionCloser::operator()(void* handle) const noexcept {
    auto lock = lock_library();
    snmp_sess_close(handle);
}

// Frees a PDU still owned here, under the same lock that every send and read takes.
void PduFree::operator()(snmp_pdu* pdu) const noexcept {
    auto lock = lock_library();
    snmp_free_pdu(pdu);
}

}  // namespace ov::snmp

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A wait is cut into slices so that requests whose time-out came are resent in time.
constexpr milliseconds pump_slice{100};
// Datagrams read in one go, so that a flood cannot hold the library lock for ever.
constexpr int read_batch = 256;

// Reads block nowhere: a read on an empty socket ends a batch.
void make_non_blocking(int fd) {
    // When the flags cannot be read, the socket is left unchanged.
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) {
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

// net-snmp's time-out for one try of a request, in microseconds: a third of the session's
// time-out, so that the try and its one retry end when the session's time-out has passed.
long per_try_timeout(int32_t timeout_ms) {
    // Example: 3000 ms gives 1000 ms, returned as 1000000; 2 ms gives 0, which is raised to 1 ms,
    // so 1000 microseconds.
    return std::max<long>(timeout_ms / 3, 1) * 1000L;
}

int socket_of(void* handle) {
    // A session without a transport yields -1, and pump then has nothing to wait on.
    netsnmp_transport* transport = snmp_sess_transport(handle);
    return transport ? transport->sock : -1;
}

// Asks for the buffer beyond the system's limit where the process may (root), else up to
// that limit; a smaller buffer only means that a longer burst is dropped by the kernel.
void enlarge_receive_buffer(int fd, int bytes) {
    // SO_RCVBUFFORCE needs the network-administration capability; without it the plain option is
    // tried, and a failure of that one is ignored too.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
}

// The kernel's count of datagrams it dropped on the socket (SO_RXQ_OVFL), as it stood when
// the oldest queued datagram arrived: peeked, so the datagram stays for the library's read.
// Nothing when no datagram waits; 0 when none was dropped (the kernel then sends no count).
std::optional<uint32_t> peek_drop_counter(int fd) {
    char byte = 0;
    // One byte of buffer is enough: MSG_PEEK with MSG_TRUNC leaves the whole datagram queued, and
    // only the control data is wanted.
    iovec part{&byte, sizeof byte};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint32_t))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Fails when no datagram waits, since MSG_DONTWAIT keeps the peek from blocking.
    if (recvmsg(fd, &message, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC) < 0)
        return std::nullopt;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_RXQ_OVFL) {
            uint32_t count = 0;
            // The count is copied with memcpy because control data need not be aligned for
            // uint32_t.
            std::memcpy(&count, CMSG_DATA(header), sizeof count);
            return count;
        }
    }
    // Also the result when the option is off, since then no datagram carries a count.
    return 0;
}

// True when a datagram (or an error the socket reports) waits to be read.
bool has_input(int fd) {
    pollfd ready{fd, POLLIN, 0};
    // A zero time-out makes the poll a check only.
    return ::poll(&ready, 1, 0) > 0;
}

// The same counter as it stands now, when no datagram waits to carry it.
std::optional<uint32_t> current_drop_counter(int fd) {
    uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t size = sizeof memory;
    // An answer too short to reach the drop count's slot is rejected.
    if (getsockopt(fd, SOL_SOCKET, SO_MEMINFO, memory, &size) != 0 ||
        size < sizeof(uint32_t) * (SK_MEMINFO_DROPS + 1))
        return std::nullopt;
    return memory[SK_MEMINFO_DROPS];
}

}  // namespace

// The port is the default for agent addresses that give none; nothing opens until connect or
// listen.
qlm_snmp_session::qlm_snmp_session(uint16_t agent_port) : m_agent_port(agent_port) {}

qlm_snmp_session::~qlm_snmp_session() {
    // Frees the net-snmp session and any pending acknowledgements under the library lock.
    close();
}

int32_t qlm_snmp_session::fail(int32_t code, std::string text) {
    // Records the code and text through set_error and returns what set_error returns.
    return set_error(code, std::move(text));
}

int32_t qlm_snmp_session::open() {
    // Only marks the object as open; the net-snmp session is made by connect or listen. Taking the
    // lock also runs the library's one-time set-up if it has not run yet.
    auto lock = ov::snmp::lock_library();
    m_open = true;
    return 0;
}

void qlm_snmp_session::set_timeout(int32_t milliseconds) {
    // Values below 1 ms become 1 ms; a live session takes the new value at once, and a later
    // session takes it at connect.
    m_timeout_ms = std::max<int32_t>(milliseconds, 1);
    apply_timeout();
}

void qlm_snmp_session::apply_timeout() {
    auto lock = ov::snmp::lock_library();
    // Before connect there is no session yet; connect reads m_timeout_ms itself.
    if (!m_handle) {
        return;
    }
    netsnmp_session* session = snmp_sess_session(m_handle.get());
    if (session) {
        session->timeout = per_try_timeout(m_timeout_ms);
        // One retry, so each request gets two tries, each lasting a third of the time-out.
        session->retries = 1;
    }
}

int32_t qlm_snmp_session::bind_destination(std::string_view address, uint16_t default_port,
                                           std::string& transport_address) {
    // Any earlier session is closed first, so a failed rebind leaves the object closed rather than
    // still on the old address.
    close();
    m_destination.clear();
    std::string why;
    const auto endpoint = parse_snmp_endpoint(address, default_port, &why);
    if (!endpoint) {
        return fail(SNMPERR_BAD_ADDRESS, why);
    }
    // Kept as the name used in later error and refusal texts, even when resolution then fails.
    m_destination = endpoint->text();
    // The name service may take its time; the library lock is not held meanwhile.
    const auto resolved = resolve_snmp_endpoint(*endpoint, &why);
    if (!resolved) {
        return fail(SNMPERR_BAD_ADDRESS, why);
    }
    open();
    transport_address = resolved->transport_address();
    return 0;
}

int32_t qlm_snmp_session::connect(std::string_view address, std::string_view community) {
    std::string transport_address;
    if (const int32_t code = bind_destination(address, m_agent_port, transport_address)) {
        return code;
    }

    auto lock = ov::snmp::lock_library();
    ov::snmp::TransportHandle transport(
        netsnmp_transport_open_client("snmp", transport_address.c_str()));
    // The handle owns nothing here, so only the object's state is reset.
    if (!transport) {
        close();
        return fail(SNMPERR_BAD_ADDRESS,
                    "SNMP agent address '" + m_destination +
                        "' cannot be used: " + snmp_api_errstring(SNMPERR_BAD_ADDRESS));
    }
    // Non-blocking, so that read_datagrams ends a batch on an empty socket instead of waiting.
    make_non_blocking(transport->sock);

    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.version = SNMP_VERSION_2c;
    settings.peername = const_cast<char*>(transport_address.c_str());
    // The settings need a writable buffer; the copy lives until the session has been added.
    std::string community_copy(community);
    settings.community = reinterpret_cast<u_char*>(community_copy.data());
    settings.community_len = community_copy.size();
    settings.timeout = per_try_timeout(m_timeout_ms);
    settings.retries = 1;
    // No callback: messages reach the queue through the post-parse hook on_parsed, which finds
    // this object through callback_magic.
    settings.callback = nullptr;
    settings.callback_magic = this;
    // The transport passes to the session, which frees it also when it cannot be made.
    void* handle =
        snmp_sess_add_ex(&settings, transport.release(), nullptr, nullptr,
                         &qlm_snmp_session::on_parsed, nullptr, nullptr, nullptr, nullptr);
    if (!handle) {
        // The library reports the cause in the settings it was given; when it left none,
        // SNMPERR_GENERR is reported.
        const int code = settings.s_snmp_errno != 0 ? settings.s_snmp_errno : SNMPERR_GENERR;
        close();
        return fail(code, "SNMP session to '" + m_destination +
                              "' cannot be opened: " + snmp_api_errstring(code));
    }
    m_handle.reset(handle);
    // A client session: queue_message accepts only responses, and send_names may send.
    m_listening = false;
    return 0;
}

int32_t qlm_snmp_session::listen(std::string_view address, uint16_t trap_port) {
    std::string transport_address;
    if (const int32_t code = bind_destination(address, trap_port, transport_address)) {
        return code;
    }

    auto lock = ov::snmp::lock_library();
    // Cleared so that a failure with no system cause is not reported with an earlier errno.
    errno = 0;
    ov::snmp::TransportHandle transport(
        netsnmp_transport_open_server("snmptrap", transport_address.c_str()));
    if (!transport) {
        const int system_error = errno;
        close();
        std::string text = "Trap reception on '" + m_destination + "' cannot start";
        if (system_error != 0) {
            text += ": " + ov::errno_text(system_error);
        }
        return fail(SNMPERR_BAD_LOCPORT, text);
    }
    make_non_blocking(transport->sock);
    // A larger buffer lets a burst of traps wait in the kernel between pumps.
    enlarge_receive_buffer(transport->sock, trap_receive_buffer_bytes);
    // The kernel's drops are counted for the engine to report (a failure only loses the
    // count, never a trap).
    const int on = 1;
    setsockopt(transport->sock, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);

    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.version = SNMP_DEFAULT_VERSION;  // SNMPv1 and SNMPv2c alike
    settings.peername = const_cast<char*>(transport_address.c_str());
    settings.isAuthoritative = SNMP_SESS_UNKNOWNAUTH;
    settings.callback = nullptr;
    settings.callback_magic = this;
    void* handle =
        snmp_sess_add_ex(&settings, transport.release(), nullptr, nullptr,
                         &qlm_snmp_session::on_parsed, nullptr, nullptr, nullptr, nullptr);
    if (!handle) {
        const int code = settings.s_snmp_errno != 0 ? settings.s_snmp_errno : SNMPERR_GENERR;
        close();
        return fail(code, "Trap reception on '" + m_destination +
                              "' cannot start: " + snmp_api_errstring(code));
    }
    m_handle.reset(handle);
    // A trap session: only traps and informs are queued, and sends are refused.
    m_listening = true;
    return 0;
}

void qlm_snmp_session::close() {
    auto lock = ov::snmp::lock_library();
    // Pending acknowledgements belong to the old session and go with it; queued replies and
    // requests stay.
    m_acknowledgements.clear();
    m_handle.reset();
    // The descriptor set names the old socket, so read_datagrams builds a new one for the next
    // socket.
    m_read_set.reset();
    m_open = false;
}

// --- Requests ---------------------------------------------------------------------------

qlm_snmp_request& qlm_snmp_session::new_request(int32_t pdu_type) {
    // Requests are held by pointer, so the returned reference stays valid while more are added; it
    // ends when the request is removed.
    m_requests.push_back(std::make_unique<qlm_snmp_request>(pdu_type));
    return *m_requests.back();
}

void qlm_snmp_session::remove_request(size_t index) {
    // Indexes out of range are ignored.
    if (index < m_requests.size()) {
        m_requests.erase(m_requests.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

// name(i) yields the i-th OID, so queued requests and send_get's span of pointers share one
// sending path; a request, when one is given, also gets a copy of any error.
template <class NameAt>
int32_t qlm_snmp_session::send_names(int32_t pdu_type, int32_t request_id, size_t count,
                                     NameAt name, qlm_snmp_request* request) {
    auto lock = ov::snmp::lock_library();
    // The texts are built only for a failure: a poll sends thousands of requests a second.
    const auto failed = [&](int32_t code, const std::string& cause) {
        std::string text = "SNMP request " + std::to_string(request_id) + " to '" + m_destination +
                           "' failed: " + cause;
        if (request)
            request->set_error(code, text);
        return fail(code, std::move(text));
    };
    // A trap session has no agent to send to, so it fails here just as a closed one does.
    if (!m_handle || m_listening)
        return failed(SNMPERR_BAD_SESSION, "not connected");
    ov::snmp::PduHandle pdu(snmp_pdu_create(pdu_type));
    if (!pdu)
        return failed(SNMPERR_MALLOC, snmp_api_errstring(SNMPERR_MALLOC));
    // The id is set here so that take_reply_with_id can match the answer in the queue.
    pdu->reqid = request_id;
    // Each name is copied into the reusable scratch buffer and passed on as the library's oid
    // array; the assertion allows that reinterpretation only when the sizes match.
    static_assert(sizeof(oid) == sizeof(unsigned long));
    for (size_t i = 0; i < count; ++i) {
        const snmp_oid& ids = name(i);
        m_name_scratch.assign(ids.begin(), ids.end());
        if (!snmp_add_null_var(pdu.get(), reinterpret_cast<const oid*>(m_name_scratch.data()),
                               m_name_scratch.size()))
            return failed(SNMPERR_BAD_NAME, snmp_api_errstring(SNMPERR_BAD_NAME));
    }
    // A send that returns 0 has failed; the PDU is still owned here, and its handle frees it on
    // return.
    if (snmp_sess_send(m_handle.get(), pdu.get()) == 0) {
        netsnmp_session* session = snmp_sess_session(m_handle.get());
        const int32_t code =
            session && session->s_snmp_errno != 0 ? session->s_snmp_errno : SNMPERR_GENERR;
        return failed(code, ov::snmp::session_error_text(m_handle.get()));
    }
    // The library owns a PDU it has sent.
    static_cast<void>(pdu.release());
    return 0;
}

int32_t qlm_snmp_session::send(qlm_snmp_request& request) {
    // Errors are recorded both on the request and on the session.
    const std::vector<snmp_oid>& names = request.variables();
    return send_names(
        request.pdu_type(), request.request_id(), names.size(),
        [&names](size_t i) -> const snmp_oid& { return names[i]; }, &request);
}

int32_t qlm_snmp_session::send_get(std::span<const snmp_oid* const> names, int32_t* request_id) {
    // The id comes from the same process-wide counter as queued requests, so it differs from
    // theirs; the caller uses it to find the answer.
    const int32_t id = qlm_snmp_request::next_request_id();
    if (request_id)
        *request_id = id;
    return send_names(
        snmp_pdu_get, id, names.size(), [names](size_t i) -> const snmp_oid& { return *names[i]; },
        nullptr);
}

int32_t qlm_snmp_session::send_all() {
    // Stops at the first failure: the requests after it stay unsent, and the result is that send's
    // code.
    for (auto& request : m_requests) {
        if (const int32_t result = send(*request); result != 0) {
            return result;
        }
    }
    return 0;
}

int32_t qlm_snmp_session::send_and_wait(int32_t extra_ms) {
    // Requests go one at a time, each sent and its answer awaited before the next, so a time-out
    // delays the others but does not stop them.
    bool timed_out = false;
    for (auto& request : m_requests) {
        // A send failure ends the call at once with 1 rather than the library's code, which fail
        // has already recorded.
        if (send(*request) != 0) {
            return 1;
        }
        // Each wait is the caller's extra time, with a negative value counted as 0, plus
        // wait_margin_ms.
        if (!wait_for_reply(request->request_id(), std::max(extra_ms, 0) + wait_margin_ms)) {
            timed_out = true;
        }
    }
    return timed_out ? 1 : 0;
}

bool qlm_snmp_session::wait_for_reply(int32_t request_id, int32_t wait_ms) {
    // The matching reply is only found here, not taken; take_reply_with_id removes it later.
    const auto deadline = Clock::now() + milliseconds(wait_ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_queue_mutex);
            for (const auto& reply : m_replies) {
                if (reply.request_id == request_id) {
                    return true;
                }
            }
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        // A closed session cannot deliver anything more, so the wait stops early.
        if (left.count() <= 0 || !m_handle) {
            return false;
        }
        // pump returns as soon as any message arrives, matching or not, and the queue is then
        // searched again.
        pump(static_cast<int32_t>(left.count()));
    }
}

std::optional<qlm_snmp_reply> qlm_snmp_session::take_reply_with_id(int32_t request_id) {
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    // The first match is taken; later replies with the same id stay queued.
    for (auto it = m_replies.begin(); it != m_replies.end(); ++it) {
        if (it->request_id == request_id) {
            qlm_snmp_reply reply = std::move(*it);
            m_replies.erase(it);
            return reply;
        }
    }
    return std::nullopt;
}

int32_t qlm_snmp_session::get(const snmp_oid& name, qlm_snmp_reply* answer) {
    // Clearing the requests makes send_and_wait send only this one; the wait allows the session's
    // time-out plus the margin.
    remove_all_requests();
    qlm_snmp_request& request = new_request(snmp_pdu_get);
    request.add_variable(name);
    const int32_t result = send_and_wait(m_timeout_ms);
    // With no answer given, the reply stays queued for the caller.
    if (result == 0 && answer) {
        if (auto reply = take_reply_with_id(request.request_id())) {
            *answer = std::move(*reply);
        }
    }
    return result;
}

int32_t qlm_snmp_session::get_next(const snmp_oid& name, qlm_snmp_reply* answer) {
    // Works as get does, but with a GetNextRequest, so the answer names the object after name.
    remove_all_requests();
    qlm_snmp_request& request = new_request(snmp_pdu_get_next);
    request.add_variable(name);
    const int32_t result = send_and_wait(m_timeout_ms);
    if (result == 0 && answer) {
        if (auto reply = take_reply_with_id(request.request_id())) {
            *answer = std::move(*reply);
        }
    }
    return result;
}

int32_t qlm_snmp_session::next_from_reply(const qlm_snmp_reply& reply) {
    // The walk continues after the reply's last variable; a reply with no variables gives nowhere
    // to continue.
    const qlm_snmp_varbind* last = reply.last_variable();
    if (!last) {
        return 1;
    }
    m_walk_current = last->name();
    // Added next to any queued requests without clearing them; walk_step clears them first.
    new_request(snmp_pdu_get_next).add_variable(m_walk_current);
    return 0;
}

// --- Walk -------------------------------------------------------------------------------

bool qlm_snmp_session::walk_step(const snmp_oid& root, size_t row_cap) {
    // Starting a walk forgets any earlier one: its position, held row and row count.
    m_walk_root = root;
    m_walk_current = root;
    m_walk_row.reset();
    m_walk_rows = 0;
    m_walk_row_cap = row_cap;
    remove_all_requests();
    new_request(snmp_pdu_get_next).add_variable(root);
    return walk_exchange();
}

bool qlm_snmp_session::walk_step() {
    // No held row means the last exchange ended the walk. Example: with row_cap 2, the starting
    // call yields row 1, the next call row 2, and the third returns false without sending.
    if (!m_walk_row || m_walk_rows >= m_walk_row_cap) {
        return false;
    }
    remove_all_requests();
    // The row is moved out first; the exchange then either puts the next row in m_walk_row or
    // leaves it empty.
    const qlm_snmp_reply row = std::move(*m_walk_row);
    m_walk_row.reset();
    if (next_from_reply(row) != 0) {
        return false;
    }
    return walk_exchange();
}

bool qlm_snmp_session::walk_exchange() {
    // Emptied first, so that only this exchange's answer can be in the queue.
    remove_all_replies();
    // The request just added is the last one, and its id finds the answer.
    const int32_t request_id = m_requests.back()->request_id();
    if (send_and_wait(m_timeout_ms) != 0) {
        return false;
    }
    auto row = take_reply_with_id(request_id);
    remove_all_replies();
    // Any nonzero error status ends the walk.
    if (!row || row->error_status != 0) {
        return false;
    }
    // Example: with root 1.3.6.1.2.1.2 and current name 1.3.6.1.2.1.2.2.1.1.1, the answer
    // 1.3.6.1.2.1.2.2.1.1.2 is a row; 1.3.6.1.2.1.3.1 ends the walk because it lies outside the
    // root.
    const qlm_snmp_varbind* last = row->last_variable();
    // An agent that answers with the name it was asked for, or an earlier one, would keep a
    // walk going for ever; only a strictly greater name inside the subtree is a row.
    if (!last || !last->name_starts_with(m_walk_root) || !(m_walk_current < last->name()) ||
        last->is_no_value()) {
        return false;
    }
    // A row counts toward row_cap only once it has been accepted.
    ++m_walk_rows;
    {
        std::lock_guard<std::mutex> lock(m_queue_mutex);
        // A copy goes to the front of the emptied queue, so callers read the row through the reply
        // accessors while m_walk_row keeps it for the next step.
        m_replies.push_front(*row);
    }
    m_walk_row = std::move(row);
    return true;
}

// --- Reply queue ------------------------------------------------------------------------

size_t qlm_snmp_session::pump(int32_t wait_ms) {
    // A negative wait counts as 0, which gives one round that reads whatever is already there.
    const auto deadline = Clock::now() + milliseconds(std::max(wait_ms, 0));
    uint64_t arrived_before = 0;
    {
        std::lock_guard<std::mutex> lock(m_queue_mutex);
        // Arrivals are counted from m_arrived rather than the queue size, so replies that other
        // callers take meanwhile do not skew the result.
        arrived_before = m_arrived;
    }
    const auto arrived_since = [&] {
        std::lock_guard<std::mutex> lock(m_queue_mutex);
        return static_cast<size_t>(m_arrived - arrived_before);
    };
    for (;;) {
        int fd = -1;
        {
            auto lock = ov::snmp::lock_library();
            if (!m_handle) {
                return arrived_since();
            }
            // The socket is looked up each round because the session may be closed or replaced
            // while the lock is not held.
            fd = socket_of(m_handle.get());
        }
        if (fd < 0) {
            return arrived_since();
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        // Example: a 250 ms wait is cut into slices of 100, 100 and 50 ms, with the library
        // resending due tries between them.
        const auto slice = std::clamp(left, milliseconds(0), pump_slice);
        // Without a wait the reads themselves tell whether anything came.
        pollfd ready{fd, POLLIN, 0};
        // The poll runs without the library lock, so other sessions can use the library while this
        // one waits.
        const int polled =
            slice.count() == 0 ? 1 : ::poll(&ready, 1, static_cast<int>(slice.count()));
        {
            auto lock = ov::snmp::lock_library();
            // The session may have been closed during the poll.
            if (!m_handle) {
                return arrived_since();
            }
            // A poll error reads nothing and goes straight to the time-out handling.
            if (polled > 0) {
                read_datagrams(fd);
            } else if (polled == 0 && m_listening) {
                // Quiet: drops at the end of a burst have no later datagram to tell them.
                note_kernel_drops(current_drop_counter(fd));
            }
            // Lets the library resend requests whose try is due.
            snmp_sess_timeout(m_handle.get());
            // Informs acknowledged during this round's reads are answered here, still under the
            // lock.
            send_acknowledgements();
        }
        const size_t queued = arrived_since();
        // Returns at the first new arrivals rather than after the full wait.
        if (queued > 0 || Clock::now() >= deadline) {
            return queued;
        }
    }
}

size_t qlm_snmp_session::read_datagrams(int fd) {
    // The descriptor set is built once per socket and reused by every read.
    if (!m_read_set || m_read_set_fd != fd) {
        m_read_set = std::make_unique<ov::snmp::LargeFdSet>(fd);
        m_read_set_fd = fd;
    }
    // Peeked before any read, since the count rides on the oldest datagram still queued.
    if (m_listening)
        note_kernel_drops(peek_drop_counter(fd));
    netsnmp_session* session = snmp_sess_session(m_handle.get());
    size_t reads = 0;
    // At most read_batch reads; the caller's round then releases the lock.
    for (int i = 0; i < read_batch; ++i) {
        // One datagram per read, until the socket is empty; an error reported on the socket
        // is taken by a read too. A datagram that is no SNMP message fails its read with no
        // system error, and the reads go on.
        // After a datagram an agent session's socket is asked whether more waits: a read
        // of an empty socket costs the library a receive buffer of 64 KiB, and a pump
        // usually finds one answer. A trap burst is read without the extra question.
        if (i > 0 && !m_listening && !has_input(fd))
            break;
        // Cleared so that a failure with no system error can be told apart from an empty socket.
        if (session)
            session->s_errno = 0;
        const int result = snmp_sess_read2(m_handle.get(), m_read_set->get());
        // EAGAIN or EWOULDBLOCK means the socket is empty; any other failure counts as a read, and
        // the loop goes on.
        if (result != 0 && session &&
            (session->s_errno == EAGAIN || session->s_errno == EWOULDBLOCK))
            break;
        ++reads;
    }
    // The count includes reads that the library could not parse.
    return reads;
}

void qlm_snmp_session::note_kernel_drops(std::optional<uint32_t> counter) {
    if (!counter)
        return;
    // The kernel's counter is 32 bits wide and wraps; a datagram queued before the last
    // reading carries an older count, which adds nothing.
    const auto added = static_cast<int32_t>(*counter - m_kernel_drop_counter);
    // Example: from 0xFFFFFFFE to 3 the difference wraps to 5; from 10 back to 7 it is -3 and is
    // ignored.
    if (added <= 0)
        return;
    // Only a rise moves the recorded counter, so an older count that arrives later cannot lower
    // it.
    m_kernel_drop_counter = *counter;
    // A running total that close does not reset.
    m_kernel_dropped += static_cast<uint64_t>(added);
}

void qlm_snmp_session::send_acknowledgements() {
    for (auto& response : m_acknowledgements) {
        // A PDU that was sent belongs to the library; one it refused is still owned here and is
        // freed by clear.
        if (snmp_sess_send(m_handle.get(), response.get()) != 0) {
            static_cast<void>(response.release());
        }
    }
    m_acknowledgements.clear();
}

int qlm_snmp_session::on_parsed(snmp_session* session, snmp_pdu* pdu, int parse_result) {
    // connect and listen set callback_magic to this object.
    auto* self = session ? static_cast<qlm_snmp_session*>(session->callback_magic) : nullptr;
    if (self && pdu) {
        self->queue_message(*pdu, parse_result);
    }
    // Returns 1 whatever happened; by then the message has been copied into the queue or refused.
    return 1;
}

void qlm_snmp_session::refuse(std::string text) {
    // Every refusal is counted, but only the latest text is kept for last_refusal.
    ++m_refused;
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    m_last_refusal = std::move(text);
}

void qlm_snmp_session::queue_message(const snmp_pdu& pdu, int parse_result) {
    // Texts are built only for a refusal: a reply needs none.
    const auto source_text = [&pdu] {
        const auto [address, port] = ov::snmp::message_source(pdu);
        return address + ":" + std::to_string(port);
    };
    // Runs inside the library's read, under the library lock. The checks come in order: a parse
    // failure, then a type wrong for the session's role, then a failed conversion.
    if (parse_result != SNMP_ERR_NOERROR) {
        refuse("SNMP message from '" + source_text() + "' on '" + m_destination +
               "' refused: it is no SNMPv1 or SNMPv2c message");
        return;
    }
    const bool trap = pdu.command == SNMP_MSG_TRAP || pdu.command == SNMP_MSG_TRAP2 ||
                      pdu.command == SNMP_MSG_INFORM;
    const bool response = pdu.command == SNMP_MSG_RESPONSE;
    // A trap session takes only traps and informs; an agent session takes only responses.
    if (m_listening ? !trap : !response) {
        refuse("SNMP message from '" + source_text() + "' on '" + m_destination +
               "' refused: unexpected PDU type " + std::to_string(pdu.command));
        return;
    }
    std::string why;
    auto reply = ov::snmp::to_reply(pdu, &why);
    if (!reply) {
        refuse("SNMP message from '" + source_text() + "' on '" + m_destination +
               "' refused: " + why);
        return;
    }
    // An inform is answered with a copy of itself turned into a Response with no error, so the
    // answer keeps its id and variables. The acknowledgement is queued even when the cap below
    // drops the reply.
    if (pdu.command == SNMP_MSG_INFORM) {
        ov::snmp::PduHandle acknowledgement(snmp_clone_pdu(const_cast<netsnmp_pdu*>(&pdu)));
        if (acknowledgement) {
            acknowledgement->command = SNMP_MSG_RESPONSE;
            acknowledgement->errstat = 0;
            acknowledgement->errindex = 0;
            m_acknowledgements.push_back(std::move(acknowledgement));
        }
    }
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    // A full queue drops the newest message, counted in m_dropped and not in m_arrived, so pump
    // never sees it.
    if (m_replies.size() >= m_queue_cap) {
        ++m_dropped;
        return;
    }
    m_replies.push_back(std::move(*reply));
    ++m_arrived;
}

size_t qlm_snmp_session::reply_count() const {
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    return m_replies.size();
}

// Returns a copy, so the entry may be removed afterwards without affecting it.
std::optional<qlm_snmp_reply> qlm_snmp_session::reply(size_t index) const {
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    if (index >= m_replies.size()) {
        return std::nullopt;
    }
    return m_replies[index];
}

std::vector<qlm_snmp_reply> qlm_snmp_session::replies() const {
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    // Copies the whole queue in order and leaves it unchanged.
    return {m_replies.begin(), m_replies.end()};
}

std::vector<qlm_snmp_reply> qlm_snmp_session::take_replies() {
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    // Moves everything out and empties the queue in one locked step, so no arrival falls between
    // the copy and the clear.
    std::vector<qlm_snmp_reply> taken(std::make_move_iterator(m_replies.begin()),
                                      std::make_move_iterator(m_replies.end()));
    m_replies.clear();
    return taken;
}

void qlm_snmp_session::take_replies(std::vector<qlm_snmp_reply>& into) {
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    // Appends to whatever into already holds.
    into.insert(into.end(), std::make_move_iterator(m_replies.begin()),
                std::make_move_iterator(m_replies.end()));
    m_replies.clear();
}

void qlm_snmp_session::remove_reply(size_t index) {
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    // Indexes out of range are ignored.
    if (index < m_replies.size()) {
        m_replies.erase(m_replies.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

void qlm_snmp_session::remove_replies(size_t count) {
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    // Removes from the front. Example: 5 with 3 replies queued removes all 3.
    m_replies.erase(m_replies.begin(), m_replies.begin() + static_cast<std::ptrdiff_t>(
                                                               std::min(count, m_replies.size())));
}

void qlm_snmp_session::remove_all_replies() {
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    m_replies.clear();
}

void qlm_snmp_session::set_queue_cap(size_t cap) {
    // Applies only to later arrivals; replies already queued above the new cap stay.
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    m_queue_cap = cap;
}

int qlm_snmp_session::receive_buffer_bytes() const {
    auto lock = ov::snmp::lock_library();
    // Without a session, or when the query fails, the result is 0.
    const int fd = m_handle ? socket_of(m_handle.get()) : -1;
    int bytes = 0;
    socklen_t size = sizeof bytes;
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, &size) != 0)
        return 0;
    // The size as the kernel reports it; on Linux that is twice the value it accepted.
    return bytes;
}

std::string qlm_snmp_session::last_refusal() const {
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    // Copied under the queue mutex, which refuse also holds while writing the text.
    return m_last_refusal;
}

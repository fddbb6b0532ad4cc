#pragma once
// A session of the SNMP layer over net-snmp's single-session API: either bound to one agent
// (connect) or listening for traps (listen), with the requests it is about to send and the
// queue of the replies that arrived.
//
// Threads: no thread of the library runs behind a session. pump() reads whatever datagrams
// have arrived into the reply queue, on the thread that calls it; send_and_wait() pumps while
// it waits, the poll thread pumps its agent sessions each cycle, and the engine's trap
// receiver pumps the trap session. Requests and the net-snmp
// session belong to the one thread that uses the session. The reply queue has its own lock,
// so another thread may read or empty it. Every call into net-snmp, whatever the session,
// holds the layer's library lock, because the library keeps process-wide state without locks
// of its own; waiting for datagrams never holds it.
//
// Replies are not matched to requests: every GetResponse that reaches an agent session is
// queued, also one that comes after its sender stopped waiting. Only the waits of
// send_and_wait(), get() and the walk look for the reply with their request's id.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/snmp_value.h"
#include "poller/snmp/qlm_snmp_reply.h"
#include "poller/snmp/qlm_snmp_request.h"
#include "poller/snmp/snmp_error_processing.h"

struct snmp_session;  // net-snmp's netsnmp_session
struct snmp_pdu;      // net-snmp's netsnmp_pdu

namespace ov::snmp {
class LargeFdSet;
struct SessionCloser {
    void operator()(void* handle) const noexcept;
};
struct PduFree {
    void operator()(snmp_pdu* pdu) const noexcept;
};
using SessionHandle = std::unique_ptr<void, SessionCloser>;
using PduHandle = std::unique_ptr<snmp_pdu, PduFree>;
}  // namespace ov::snmp

class qlm_snmp_session : public snmp_error_processing {
  public:
    static constexpr int32_t default_timeout_ms = 10000;
    static constexpr uint16_t default_agent_port = 161;
    static constexpr uint16_t default_trap_port = 162;
    // What a wait adds to the time it was asked for.
    static constexpr int32_t wait_margin_ms = 300;
    static constexpr size_t default_walk_row_cap = 10000;
    static constexpr size_t default_queue_cap = 10000;
    // The receive buffer a listening session asks the kernel for, so that a burst of traps
    // waits there until the next pump instead of being dropped.
    static constexpr int trap_receive_buffer_bytes = 4 << 20;

    // agent_port: the port of an address given without one.
    explicit qlm_snmp_session(uint16_t agent_port = default_agent_port);
    ~qlm_snmp_session();
    qlm_snmp_session(const qlm_snmp_session&) = delete;
    qlm_snmp_session& operator=(const qlm_snmp_session&) = delete;

    // --- Life cycle.
    // Prepares the library; connect() and listen() open as needed. Returns 0.
    int32_t open();
    bool is_open() const { return m_open; }
    // Binds the session to the agent at address ("host" or "host:port") with the community;
    // a previous binding is closed first. On failure the session is closed and the result
    // is the error (0 on success).
    int32_t connect(std::string_view address, std::string_view community);
    // Listens for traps and informs on address ("0.0.0.0", "127.0.0.5:16162"; the port
    // defaults to trap_port). Informs are acknowledged. Returns 0 or the error.
    int32_t listen(std::string_view address = "0.0.0.0", uint16_t trap_port = default_trap_port);
    // Closes the socket (a later listen() can bind the same port again). Queued replies and
    // requests stay.
    void close();
    // "host:port" of the agent or of the listening address; empty before connect/listen.
    const std::string& destination() const { return m_destination; }

    // The time-out in milliseconds (10000 unless set). net-snmp sends each request with a
    // third of it as its own time-out and one retry; waits last the time-out plus 300 ms.
    int32_t timeout() const { return m_timeout_ms; }
    void set_timeout(int32_t milliseconds);
    uint16_t agent_port() const { return m_agent_port; }

    // --- Requests (the owning thread only).
    // A new request, appended to the list; the reference holds until the request is removed.
    qlm_snmp_request& new_request(int32_t pdu_type);
    size_t request_count() const { return m_requests.size(); }
    qlm_snmp_request& request(size_t index) { return *m_requests.at(index); }
    void remove_request(size_t index);
    void remove_all_requests() { m_requests.clear(); }
    // Sends the requests in order without waiting; stops at the first failure and returns
    // its error (0 when all went out).
    int32_t send_all();
    // Sends one GetRequest for the names without waiting and without a request of the list,
    // so that a poll builds nothing the library does not need: 0 with the request's id (from
    // the process-wide counter) in *request_id, or the error, recorded as the session's.
    int32_t send_get(std::span<const snmp_oid* const> names, int32_t* request_id);
    // Sends each request in order and waits up to extra + 300 ms for the reply with its id
    // (pumping meanwhile). Returns 1 at once when a send fails; else 1 when any wait ran out,
    // 0 when every request was answered. The replies stay queued.
    int32_t send_and_wait(int32_t extra_ms);
    // Replaces the requests with one GetRequest (GetNextRequest) for name and sends and waits
    // for the time-out. 0 when answered: the answer is taken out of the queue into *answer
    // when answer is given, else it stays queued. Replies with other ids do not count.
    int32_t get(const snmp_oid& name, qlm_snmp_reply* answer = nullptr);
    int32_t get_next(const snmp_oid& name, qlm_snmp_reply* answer = nullptr);
    // Adds a GetNextRequest for the name of the reply's last variable (also kept as the walk's
    // current name). 1 when the reply has no variable, else 0.
    int32_t next_from_reply(const qlm_snmp_reply& reply);

    // --- Walk: the rows of a subtree, one GetNextRequest per step.
    // The first step asks for the name after root; each further step for the name after the
    // last row. A step is true when its answer came within the time-out, without an error
    // status, and its last variable lies in root's subtree, comes strictly after the name
    // asked for and has a value (not NULL nor an exception). At most row_cap steps are true.
    // After a true step the row is walk_row() and is the only queued reply.
    bool walk_step(const snmp_oid& root, size_t row_cap = default_walk_row_cap);
    bool walk_step();
    const qlm_snmp_reply* walk_row() const { return m_walk_row ? &*m_walk_row : nullptr; }
    const snmp_oid& walk_root() const { return m_walk_root; }
    const snmp_oid& walk_current() const { return m_walk_current; }

    // --- Reply queue.
    // Reads the datagrams that have arrived and queues the replies (or traps) among them,
    // waiting at most wait_ms for the first one; also resends requests whose time-out came.
    // Returns the number of replies queued. Returns at once when the session is closed.
    size_t pump(int32_t wait_ms);
    size_t reply_count() const;
    std::optional<qlm_snmp_reply> reply(size_t index) const;
    // A copy of the queue, oldest first.
    std::vector<qlm_snmp_reply> replies() const;
    // Empties the queue into the result, oldest first.
    std::vector<qlm_snmp_reply> take_replies();
    // The same, appended to into (whose room a caller keeps from call to call).
    void take_replies(std::vector<qlm_snmp_reply>& into);
    void remove_reply(size_t index);
    // Removes the oldest count replies (those a caller has read with replies()).
    void remove_replies(size_t count);
    void remove_all_replies();
    // Beyond this many queued replies, new arrivals are dropped and counted.
    void set_queue_cap(size_t cap);

    // Datagrams that could not be read as an SNMP message of the right kind (garbage,
    // broken encodings, values outside their syntax's range), and the last one's message.
    uint64_t refused_count() const { return m_refused.load(); }
    std::string last_refusal() const;
    // Replies dropped because the queue was full.
    uint64_t dropped_count() const { return m_dropped.load(); }
    // Datagrams the kernel dropped on a listening session's socket because its receive
    // buffer was full, as far as pump() has learnt: the count travels with each datagram
    // read (SO_RXQ_OVFL) and is read from the socket when a wait finds nothing to read.
    uint64_t kernel_dropped_count() const { return m_kernel_dropped.load(); }
    // The kernel's receive buffer of the session's socket in bytes; 0 when closed.
    int receive_buffer_bytes() const;

  private:
    int32_t send(qlm_snmp_request& request);
    // Builds and sends the PDU of a request: name(i) is its i-th name of count; a failure is
    // recorded in *request (when given) and as the session's error.
    template <class NameAt>
    int32_t send_names(int32_t pdu_type, int32_t request_id, size_t count, NameAt name,
                       qlm_snmp_request* request);
    bool wait_for_reply(int32_t request_id, int32_t wait_ms);
    std::optional<qlm_snmp_reply> take_reply_with_id(int32_t request_id);
    bool walk_exchange();
    int32_t fail(int32_t code, std::string text);
    // Closes any previous binding, parses and resolves the address (the destination named
    // from then on) and opens the session; 0 with the net-snmp transport address, or the
    // failure's code with the failure recorded.
    int32_t bind_destination(std::string_view address, uint16_t default_port,
                             std::string& transport_address);
    void apply_timeout();
    size_t read_datagrams(int fd);
    void note_kernel_drops(std::optional<uint32_t> counter);
    void send_acknowledgements();

    // Called by net-snmp for every datagram it has parsed (or failed to parse).
    static int on_parsed(snmp_session* session, snmp_pdu* pdu, int parse_result);
    void queue_message(const snmp_pdu& pdu, int parse_result);
    void refuse(std::string text);

    uint16_t m_agent_port;
    int32_t m_timeout_ms = default_timeout_ms;
    bool m_open = false;
    bool m_listening = false;
    std::string m_destination;
    ov::snmp::SessionHandle m_handle;                     // guarded by the library lock
    std::vector<ov::snmp::PduHandle> m_acknowledgements;  // guarded by the library lock
    // The descriptor set of the reads, kept for the socket it was made for.
    std::unique_ptr<ov::snmp::LargeFdSet> m_read_set;  // guarded by the library lock
    int m_read_set_fd = -1;                            // guarded by the library lock
    uint32_t m_kernel_drop_counter = 0;                // guarded by the library lock

    std::vector<std::unique_ptr<qlm_snmp_request>> m_requests;
    // The library's form of the name being added to a PDU, kept for the next.
    std::vector<unsigned long> m_name_scratch;  // guarded by the library lock

    snmp_oid m_walk_root;
    snmp_oid m_walk_current;
    std::optional<qlm_snmp_reply> m_walk_row;
    size_t m_walk_rows = 0;
    size_t m_walk_row_cap = default_walk_row_cap;

    mutable std::mutex m_queue_mutex;
    std::deque<qlm_snmp_reply> m_replies;    // guarded by m_queue_mutex
    size_t m_queue_cap = default_queue_cap;  // guarded by m_queue_mutex
    uint64_t m_arrived = 0;                  // guarded by m_queue_mutex
    std::string m_last_refusal;              // guarded by m_queue_mutex
    std::atomic<uint64_t> m_refused{0};
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_kernel_dropped{0};
};

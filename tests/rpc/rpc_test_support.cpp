/*
 * Support code for the RPC tests. RecordingService answers every method with fixed values from
 * `answers` and records the method name, in-arguments, caller and thread name, so tests compare
 * both directions of a call. RawConnection and SteppedTlsClient drive the wire by hand, as a plain
 * socket, TCP or TLS stream, or a TLS handshake moved step by step through memory. RpcFixture ties
 * them together: its constructor captures log events and sets the data folder, and startServer
 * builds the RpcServer over m_service with a release callback into m_released. Tests then connect
 * using socketClient() or tlsClient() and inspect m_service.calls(), m_released and problems().
 */
#include "tests/rpc/rpc_test_support.h"

#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "platform/data_folder.h"
#include "platform/numbers.h"
#include "platform/unique_fd.h"
#include "rpc/calls.h"
#include "rpc/stream.h"
#include "rpc/tls.h"

namespace ov::rpc::test {

// mkdtemp replaces the XXXXXX in place, so the pattern must be a writable buffer.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ov-rpc-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    // After chmod 0711, other users may pass through the directory but not list it.
    m_path = pattern;
    ::chmod(pattern.c_str(), 0711);
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

// Renders one value for failure messages.
std::string describe(const Value& value) {
    struct Visitor {
        std::string operator()(int64_t v) const { return std::to_string(v); }
        // 17 significant digits are enough to tell any two doubles apart, so unequal doubles never
        // print alike.
        std::string operator()(double v) const { return platform::c_format("%.17g", v); }
        std::string operator()(const std::string& v) const { return "'" + v + "'"; }
        // Byte arrays show only their size, so two arrays of equal size but different content
        // print the same.
        std::string operator()(const Bytes& v) const {
            return "[" + std::to_string(v.size()) + " bytes]";
        }
    };
    return std::visit(Visitor{}, value);
}

std::string describe(const std::vector<Value>& values) {
    std::string text;
    for (const Value& v : values)
        text += (text.empty() ? "" : ", ") + describe(v);
    return text;
}

namespace answers {

const std::string& text() {
    // Built by concatenation because a literal would be cut at the NUL by the const char*
    // constructor. The string keeps all its bytes, NUL included.
    static const std::string value = std::string("Ответ ") + '\0' + "тест";
    return value;
}

const Bytes& blob() {
    // 256 bytes counting down from 255 to 0, so each byte value appears exactly once.
    static const Bytes value = [] {
        Bytes b;
        for (int i = 0; i < 256; ++i)
            b.push_back(static_cast<uint8_t>(255 - i));
        return b;
    }();
    return value;
}

Bytes alarmRecords(int32_t count) {
    // Byte i is i * 7 mod 256, over count records of kAlarmListRecordSize bytes.
    Bytes records(static_cast<size_t>(count) * kAlarmListRecordSize);
    for (size_t i = 0; i < records.size(); ++i)
        records[i] = static_cast<uint8_t>(i * 7);
    return records;
}

// Encodes the list with WireWriter, the same writer frames use, then drops the frame header so
// only the body remains.
Bytes userList() {
    WireWriter w;
    for (const char* text : {"principal", "host.example", "PC-1", "alice"})
        w.text(text);
    w.i32(123456);
    w.i32(1);
    for (int i = 0; i < 2; ++i) {
        w.i32(8);
        w.f64(0);  // eight bytes of a time
    }
    Bytes frame = std::move(w).finish();
    // finish() yields a whole frame; its first kFrameHeaderSize bytes are the header.
    return Bytes(frame.begin() + kFrameHeaderSize, frame.end());
}

}  // namespace answers

// Only SetConfig and getDataTable answer S_FALSE, so at least two methods carry a result other
// than S_OK across.
HResult stubResult(const std::string& method) {
    return method == "SetConfig" || method == "getDataTable" ? S_FALSE : S_OK;
}

std::string threadName() {
    // The buffer is zeroed so the name stays empty if pthread_getname_np fails.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Every stub method ends here after filling its out-arguments.
HResult RecordingService::record(const char* method, const CallerContext& caller,
                                 std::vector<Value> in) {
    // The hook runs before the lock is taken, so it may block, for example on a Gate, without
    // stalling calls() or callCount().
    if (onCall)
        onCall(method, caller);
    std::lock_guard lock(m_mutex);
    // The count grows even when keepCalls is false, which lets the benchmark count calls without
    // storing them.
    ++m_count;
    if (keepCalls)
        m_calls.push_back({method, std::move(in), caller, threadName()});
    return stubResult(method);
}

// Returns a copy taken under the lock, so the caller can read it while calls continue.
std::vector<RecordedCall> RecordingService::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

size_t RecordingService::callCount() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

HResult RecordingService::GetConfig(const CallerContext& caller, const std::string& ComputerName,
                                    int16_t appType, Bytes& config, Bytes& configIcn,
                                    Bytes& configIcnBig, int32_t& userID) {
    // A nonzero configSize replaces the blob with that many bytes of 0x5A.
    config = configSize == 0 ? answers::blob() : Bytes(configSize, 0x5A);
    configIcn = {};
    configIcnBig = answers::blob();
    // userIdOf, when set, overrides the id the caller context gives.
    userID = userIdOf ? userIdOf(caller) : caller.userID();
    return record("GetConfig", caller, {ComputerName, int64_t{appType}});
}

HResult RecordingService::SetConfig(const CallerContext& caller, const Bytes& config,
                                    const Bytes& configIcn, const Bytes& configIcnBig) {
    return record("SetConfig", caller, {config, configIcn, configIcnBig});
}

HResult RecordingService::GetServerState(const CallerContext& caller, uint8_t& pVal) {
    pVal = answers::u8;
    return record("GetServerState", caller, {});
}

HResult RecordingService::Start(const CallerContext& caller) {
    return record("Start", caller, {});
}

HResult RecordingService::Stop(const CallerContext& caller) {
    return record("Stop", caller, {});
}

HResult RecordingService::GetDeviceTypeIDbyHost(const CallerContext& caller, int32_t userID,
                                                const std::string& host,
                                                const std::string& community, int16_t& deviceTypeID,
                                                int16_t& result) {
    deviceTypeID = answers::i16;
    result = answers::i16b;
    return record("GetDeviceTypeIDbyHost", caller, {int64_t{userID}, host, community});
}

HResult RecordingService::defineDeviceMeasureAndTrap(const CallerContext& caller, int32_t userID,
                                                     const std::string& host,
                                                     const std::string& community,
                                                     int16_t deviceTypeID, uint32_t& lastSequence,
                                                     Bytes& deviceData, int16_t& result) {
    // In and out: what came in is recorded, one more goes back.
    const uint32_t sequence = lastSequence;
    // Unsigned arithmetic wraps: 0xFFFFFFFF comes back as 0.
    lastSequence = sequence + 1;
    deviceData = answers::blob();
    result = answers::i16;
    return record("defineDeviceMeasureAndTrap", caller,
                  {int64_t{userID}, host, community, int64_t{deviceTypeID}, int64_t{sequence}});
}

HResult RecordingService::getDataTable(const CallerContext& caller, int32_t userID,
                                       double startTime, double stopTime, int16_t intervalType,
                                       int32_t interval, int16_t measureCount,
                                       const Bytes& measureArray, Bytes& dataArray) {
    // Three rows of the time column and one column per measure.
    dataArray.assign(3 * (static_cast<size_t>(measureCount) + 1) * sizeof(double), 0x3F);
    // The recorded order matches the order of the parameters.
    return record("getDataTable", caller,
                  {int64_t{userID}, startTime, stopTime, int64_t{intervalType}, int64_t{interval},
                   int64_t{measureCount}, measureArray});
}

HResult RecordingService::getAlarmList(const CallerContext& caller, int32_t userID,
                                       int32_t& recordCount, Bytes& alarmRecords) {
    // A count may exceed the records sent (the newest of a long history), never fall short.
    recordCount = badAlarmCount ? 1 : 2;
    // Two records go out whatever count is reported; badAlarmCount only lowers the count to 1.
    alarmRecords = answers::alarmRecords(2);
    return record("getAlarmList", caller, {int64_t{userID}});
}

HResult RecordingService::getDataTableNext(const CallerContext& caller, const Bytes& dataArray,
                                           int32_t Start, int32_t maxSize) {
    return record("getDataTableNext", caller, {dataArray, int64_t{Start}, int64_t{maxSize}});
}

HResult RecordingService::getDataArray(const CallerContext& caller, double startTime,
                                       double stopTime, int16_t intervalType, int32_t interval,
                                       int16_t measureCount, const Bytes& measureArray,
                                       int32_t& sizeInByte) {
    sizeInByte = answers::i32;
    return record("getDataArray", caller,
                  {startTime, stopTime, int64_t{intervalType}, int64_t{interval},
                   int64_t{measureCount}, measureArray});
}

HResult RecordingService::getCurrentMeasureData(const CallerContext& caller, int32_t userID,
                                                double& data, int16_t deviceID, int16_t measureID) {
    data = answers::f64;
    // The recorded order is userID, deviceID, measureID, not the parameter order.
    return record("getCurrentMeasureData", caller,
                  {int64_t{userID}, int64_t{deviceID}, int64_t{measureID}});
}

HResult RecordingService::getActiveAlarmList(const CallerContext& caller, int32_t userID,
                                             int32_t& recordCount, Bytes& alarmRecords) {
    recordCount = 1;
    alarmRecords = answers::alarmRecords(1);
    return record("getActiveAlarmList", caller, {int64_t{userID}});
}

HResult RecordingService::testAlarm(const CallerContext& caller, const Bytes& config,
                                    uint8_t isMail, uint8_t isExec, uint8_t isICQ, uint8_t isSMS,
                                    uint8_t isSound, uint8_t isCall, int16_t alarmID,
                                    int16_t& alarmResultSource, int16_t& resultCode,
                                    std::string& resultString) {
    alarmResultSource = answers::i16;
    resultCode = answers::i16b;
    resultString = answers::text();
    return record("testAlarm", caller,
                  {config, int64_t{isMail}, int64_t{isExec}, int64_t{isICQ}, int64_t{isSMS},
                   int64_t{isSound}, int64_t{isCall}, int64_t{alarmID}});
}

HResult RecordingService::testStorage(const CallerContext& caller, const std::string& hostName,
                                      const std::string& dataBaseName, int16_t isWindowsAccount,
                                      const std::string& userName, const std::string& password,
                                      int32_t& resultCode, std::string& resultText) {
    resultCode = answers::i32;
    resultText = answers::text();
    return record("testStorage", caller,
                  {hostName, dataBaseName, int64_t{isWindowsAccount}, userName, password});
}

HResult RecordingService::getCurrentMeasureValues(const CallerContext& caller, int32_t userID,
                                                  int16_t measureCount, const Bytes& measureArray,
                                                  Bytes& dataArray) {
    // Eight bytes per measure: 20 measures give 160 bytes.
    dataArray.assign(static_cast<size_t>(measureCount) * sizeof(double), 0x40);
    return record("getCurrentMeasureValues", caller,
                  {int64_t{userID}, int64_t{measureCount}, measureArray});
}

HResult RecordingService::setClientInfo(const CallerContext& caller,
                                        const std::string& ComputerName,
                                        const std::string& userName, const std::string& params) {
    return record("setClientInfo", caller, {ComputerName, userName, params});
}

HResult RecordingService::getActiveUsers(const CallerContext& caller, int16_t& userCount,
                                         Bytes& userList) {
    userCount = 1;
    userList = answers::userList();
    return record("getActiveUsers", caller, {});
}

HResult RecordingService::DisconnectUser(const CallerContext& caller, int32_t userID) {
    // Without a server pointer, only the call is recorded. The id is reinterpreted as uint32_t and
    // disconnected before the call is recorded.
    if (server != nullptr)
        server->disconnect(static_cast<uint32_t>(userID));
    return record("DisconnectUser", caller, {int64_t{userID}});
}

HResult RecordingService::getUserID(const CallerContext& caller, int32_t& userID) {
    userID = userIdOf ? userIdOf(caller) : caller.userID();
    return record("getUserID", caller, {});
}

HResult RecordingService::getConfigChangeLog(const CallerContext& caller, Bytes& logData) {
    logData = answers::blob();
    return record("getConfigChangeLog", caller, {});
}

// The thread name is kept with each id, so tests can check which thread released a connection.
void ReleaseLog::add(uint32_t id) {
    {
        std::lock_guard lock(m_mutex);
        m_entries.emplace_back(id, threadName());
    }
    // Notifying after the lock is released spares waiters an immediate block on the mutex.
    m_changed.notify_all();
}

// Each wake rescans every entry, so an id added before the wait began is found at once. Returns
// false if the id has not appeared when the timeout runs out.
bool ReleaseLog::waitFor(uint32_t id, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        for (const auto& entry : m_entries) {
            if (entry.first == id)
                return true;
        }
        return false;
    });
}

std::vector<std::pair<uint32_t, std::string>> ReleaseLog::entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

// The stream works on the raw descriptor and context held beside it, so it must be destroyed
// before them.
struct RawConnection::State {
    platform::UniqueFd fd;
    SslCtxPtr context;
    std::unique_ptr<Stream> stream;
};

RawConnection::RawConnection() : m_state(std::make_unique<State>()) {}
// A moved-from connection is left with a null m_state, which is why the destructor checks it.
RawConnection::RawConnection(RawConnection&&) noexcept = default;
RawConnection::~RawConnection() {
    if (m_state)
        m_state->stream.reset();
}

RawConnection RawConnection::overSocket(const std::string& path) {
    RawConnection c;
    c.m_state->fd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // At most sizeof sun_path - 1 bytes are copied, and the zero-initialized address keeps the
    // path terminated.
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    // On failure UniqueFd closes the descriptor as the exception leaves.
    if (::connect(c.m_state->fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        throw Error("raw connection to '" + path + "': " + errno_text(errno));
    c.m_state->stream = std::make_unique<SocketStream>(c.m_state->fd.get(), "raw socket");
    return c;
}

namespace {

platform::UniqueFd connectLoopback(uint16_t port, const std::string& from) {
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Binding a source address, such as another 127.x address, lets a test choose the peer address
    // the server sees. Port 0 leaves the source port to the kernel.
    if (!from.empty()) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
            ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0)
            throw Error("raw connection from '" + from + "': " + errno_text(errno));
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        throw Error("raw connection to port " + std::to_string(port) + ": " + errno_text(errno));
    return fd;
}

}  // namespace

RawConnection RawConnection::overTls(uint16_t port, const std::string& from) {
    RawConnection c;
    c.m_state->fd = connectLoopback(port, from);
    c.m_state->context = clientContext({});
    auto tls =
        std::make_unique<TlsStream>(c.m_state->context.get(), c.m_state->fd.get(), "raw TLS");
    // The TLS handshake completes here, before the connection is returned.
    tls->connect();
    c.m_state->stream = std::move(tls);
    return c;
}

// Plain TCP to the server's port without TLS, for sending bytes that are not a handshake.
RawConnection RawConnection::overTcp(uint16_t port, const std::string& from) {
    RawConnection c;
    c.m_state->fd = connectLoopback(port, from);
    c.m_state->stream = std::make_unique<SocketStream>(c.m_state->fd.get(), "raw TCP");
    return c;
}

namespace {

// Waits until the descriptor is readable; false after 10 s.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // The remaining time is recomputed on every pass, so restarts after EINTR do not stretch
        // the 10 s.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        // Hang-up and error conditions also count as ready; the next recv then reports them.
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

}  // namespace

const Bytes& clientHello() {
    // Computed once and cached. Every caller gets the same bytes, including the same client
    // random.
    static const Bytes hello = [] {
        SslCtxPtr context = clientContext({});
        SslPtr ssl(SSL_new(context.get()));
        BIO* in = BIO_new(BIO_s_mem());
        BIO* out = BIO_new(BIO_s_mem());
        // SSL_set_bio hands both memory BIOs to ssl, which frees them.
        SSL_set_bio(ssl.get(), in, out);
        // With nothing to read, the first SSL_connect writes the ClientHello into `out` and stops
        // with WANT_READ. Any other outcome means no hello was produced.
        if (SSL_connect(ssl.get()) == 1 || SSL_get_error(ssl.get(), -1) != SSL_ERROR_WANT_READ)
            throw Error("no ClientHello: " + opensslErrors());
        char* data = nullptr;
        const long size = BIO_get_mem_data(out, &data);
        return Bytes(reinterpret_cast<const uint8_t*>(data),
                     reinterpret_cast<const uint8_t*>(data) + size);
    }();
    return hello;
}

// The client's TLS state reads from and writes to memory; the steps move the bytes, so the
// client can hold its Finished back once the server's whole answer is in.
struct SteppedTlsClient::State {
    platform::UniqueFd fd;
    SslCtxPtr context;
    SslPtr ssl;
    BIO* in = nullptr;   // owned by ssl
    BIO* out = nullptr;  // owned by ssl

    // Sends what the TLS state wrote.
    bool flush() {
        char* data = nullptr;
        const long size = BIO_get_mem_data(out, &data);
        // An empty buffer counts as sent. A short send counts as failure. MSG_NOSIGNAL turns a
        // closed peer into an error instead of SIGPIPE.
        const bool sent =
            size == 0 || ::send(fd.get(), data, static_cast<size_t>(size), MSG_NOSIGNAL) == size;
        (void)BIO_reset(out);
        return sent;
    }
    // Hands what the server sent to the TLS state; false at its end or after 10 s.
    bool take() {
        if (!readable(fd.get()))
            return false;
        uint8_t bytes[16384];
        const ssize_t n = ::recv(fd.get(), bytes, sizeof bytes, 0);
        // A single recv of up to 16384 bytes. 0 means the server closed the connection; a failed
        // recv also gives false.
        return n > 0 && BIO_write(in, bytes, static_cast<int>(n)) == n;
    }
};

// Only connects the socket and wires the BIOs; hello() starts the handshake.
SteppedTlsClient::SteppedTlsClient(uint16_t port, const std::string& from)
    : m_state(std::make_unique<State>()) {
    m_state->fd = connectLoopback(port, from);
    m_state->context = clientContext({});
    m_state->ssl.reset(SSL_new(m_state->context.get()));
    m_state->in = BIO_new(BIO_s_mem());
    m_state->out = BIO_new(BIO_s_mem());
    SSL_set_bio(m_state->ssl.get(), m_state->in, m_state->out);
}

SteppedTlsClient::~SteppedTlsClient() = default;

bool SteppedTlsClient::hello() {
    SSL* ssl = m_state->ssl.get();
    int rc = SSL_connect(ssl);
    // Fails if the first step already completes or errors, or if the ClientHello cannot be sent.
    if (rc == 1 || SSL_get_error(ssl, rc) != SSL_ERROR_WANT_READ || !m_state->flush())
        return false;
    // The handshake is done on this side once the server's whole answer is in; its
    // Finished waits in memory.
    while ((rc = SSL_connect(ssl)) != 1) {
        // Server bytes are fed in until SSL_connect returns 1. Whatever that produces stays in
        // `out` until finish() flushes it.
        if (SSL_get_error(ssl, rc) != SSL_ERROR_WANT_READ || !m_state->take())
            return false;
    }
    return true;
}

bool SteppedTlsClient::finish() {
    // The server sends its session tickets once it has read the Finished.
    if (!m_state->flush() || !m_state->take())
        return false;
    uint8_t byte = 0;
    const int rc = SSL_read(m_state->ssl.get(), &byte, 1);
    // Reading one byte processes the tickets. WANT_READ means the connection is up and no
    // application data has come, which is the only result treated as success.
    return rc <= 0 && SSL_get_error(m_state->ssl.get(), rc) == SSL_ERROR_WANT_READ;
}

bool SteppedTlsClient::logIn(const std::string& account) {
    SSL* ssl = m_state->ssl.get();
    // The password text is arbitrary; the permit-all PAM configuration accepts it.
    const Bytes login = calls::encodeLogin(calls::LoginRequest(account, "any password"));
    size_t written = 0;
    if (SSL_write_ex(ssl, login.data(), login.size(), &written) != 1 || !m_state->flush())
        return false;
    Bytes reply;
    for (;;) {
        uint8_t bytes[4096];
        const int n = SSL_read(ssl, bytes, sizeof bytes);
        if (n > 0) {
            reply.insert(reply.end(), bytes, bytes + n);
            if (reply.size() >= kFrameHeaderSize) {
                // The first four bytes are the body length, least significant byte first. For
                // example, 10 0 0 0 means a 10-byte body, so reading stops once kFrameHeaderSize +
                // 10 bytes are in. reply[3] is made unsigned before the 24-bit shift so that a
                // high byte does not overflow an int.
                const uint32_t length = reply[0] | reply[1] << 8 | reply[2] << 16 |
                                        static_cast<uint32_t>(reply[3]) << 24;
                if (reply.size() >= kFrameHeaderSize + length)
                    break;
            }
            continue;
        }
        // When SSL_read needs more, one more chunk is taken from the socket. A timeout, a close,
        // or any other TLS error ends with false.
        if (SSL_get_error(ssl, n) != SSL_ERROR_WANT_READ || !m_state->take())
            return false;
    }
    std::string message;
    try {
        // A malformed reply throws Error, which here means failure rather than an escaping
        // exception.
        return calls::decodeLoginReply(Bytes(reply.begin() + kFrameHeaderSize, reply.end()),
                                       message) == S_OK;
    } catch (const Error&) {
        return false;
    }
}

// Reads and discards anything until the server closes or resets. A timeout or other error gives
// false.
bool SteppedTlsClient::closedByServer() {
    uint8_t bytes[4096];
    for (;;) {
        if (!readable(m_state->fd.get()))
            return false;
        const ssize_t n = ::recv(m_state->fd.get(), bytes, sizeof bytes, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

void RawConnection::send(const Bytes& data) {
    m_state->stream->writeAll(data);
}

std::optional<Bytes> RawConnection::receive() {
    // Every read on this connection times out after 10 s, and frames are limited to 1 MiB.
    const timeval tv{10, 0};
    ::setsockopt(m_state->fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return readFrame(*m_state->stream, 1u << 20);
}

bool RawConnection::closedByServer() {
    const timeval tv{10, 0};
    ::setsockopt(m_state->fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    uint8_t byte = 0;
    try {
        // True only on an orderly close. A byte of data, a timeout or a read error gives false.
        return m_state->stream->readSome(&byte, 1) == 0;
    } catch (const Error&) {
        return false;
    }
}

// Half-closes the sending side first, so the server reads end of stream. Then it discards replies
// until the server closes its side.
bool RawConnection::finishedByServer() {
    ::shutdown(m_state->fd.get(), SHUT_WR);
    const timeval tv{10, 0};
    ::setsockopt(m_state->fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    uint8_t bytes[256];
    for (;;) {
        const ssize_t n = ::recv(m_state->fd.get(), bytes, sizeof bytes, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// Writes one line per entry to a file named orvane3 in dir/name. It returns that folder, which
// callers pass on as pamConfigDir.
std::string writePamConfig(const TempDir& dir, const std::string& name,
                           const std::vector<std::string>& lines) {
    const std::filesystem::path folder = dir.path() / name;
    std::filesystem::create_directories(folder);
    std::ofstream file(folder / "orvane3");
    for (const std::string& line : lines)
        file << line << '\n';
    return folder.string();
}

bool Gate::wait() {
    std::unique_lock lock(m_mutex);
    // The notification wakes anyone else waiting on m_changed, so a thread arriving can be seen at
    // once.
    ++m_waiting;
    m_changed.notify_all();
    // Returns false if the gate is still shut after m_bound. Once opened, the gate stays open, and
    // later waits return true at once.
    const bool opened = m_changed.wait_for(lock, m_bound, [&] { return m_open; });
    --m_waiting;
    return opened;
}

bool Gate::waiting() {
    std::lock_guard lock(m_mutex);
    return m_waiting != 0;
}

void Gate::open() {
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_changed.notify_all();
}

// Polls every millisecond. True if the condition holds at any check, including the first. The last
// check may fall slightly past the timeout.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The sink is installed before any server exists, so every event the server logs is captured.
RpcFixture::RpcFixture() : m_events(std::make_shared<platform::CapturingSink>()) {
    m_sink = std::make_unique<platform::ScopedLogSink>(m_events);
    platform::set_data_folder(m_dir.path().string());
}

RpcFixture::~RpcFixture() {
    // The server is stopped while the sink is still installed, so events from shutdown are
    // captured too.
    if (m_server)
        m_server->stop();
    m_server.reset();
    m_sink.reset();
}

RpcServerOptions RpcFixture::serverOptions(bool withTls) {
    RpcServerOptions options;
    options.socketPath = m_dir.file("orvane3.sock");
    // A 1 MiB frame limit and a zero login answer time.
    options.maxFrameSize = 1u << 20;
    options.loginAnswerTime = std::chrono::milliseconds(0);
    if (withTls) {
        // Port 0 lets the kernel choose; tests read it back with tcpPort().
        options.tcpPort = 0;
        options.tcpAddress = "127.0.0.1";
        // pam_permit accepts any account and password.
        options.pamConfigDir = writePamConfig(
            m_dir, "pam-permit", {"auth required pam_permit.so", "account required pam_permit.so"});
    }
    return options;
}

void RpcFixture::startServer(RpcServerOptions options) {
    // Each connection release the server reports goes into m_released, so tests can wait for it.
    m_server = std::make_unique<RpcServer>(m_service, std::move(options),
                                           [this](uint32_t id) { m_released.add(id); });
    // Set before start(), so DisconnectUser can reach the server from the first call.
    m_service.server = m_server.get();
    m_server->start();
}

ClientOptions RpcFixture::socketClient() const {
    ClientOptions options;
    options.socketPath = m_server->socketPath();
    options.callTimeout = std::chrono::seconds(20);
    return options;
}

ClientOptions RpcFixture::tlsClient(const std::string& user, const std::string& password) const {
    ClientOptions options;
    options.serverName = "127.0.0.1:" + std::to_string(m_server->tcpPort());
    options.transport = Transport::tls;
    // The client pins the server's own certificate by fingerprint.
    options.fingerprint = m_server->certificateFingerprint();
    options.userName = user;
    options.password = password;
    options.connectTimeout = std::chrono::seconds(10);
    options.callTimeout = std::chrono::seconds(20);
    return options;
}

std::vector<platform::LogEvent> RpcFixture::problems() const {
    std::vector<platform::LogEvent> found;
    // Only errors and warnings are kept; other event types are ignored.
    for (const platform::LogEvent& e : m_events->events()) {
        if (e.type == platform::event_type_error || e.type == platform::event_type_warning)
            found.push_back(e);
    }
    return found;
}

}  // namespace ov::rpc::test

// The server's listening sockets and its TLS files.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/data_folder.h"
#include "platform/error.h"
#include "rpc/accounts.h"
#include "rpc/server_impl.h"
#include "rpc/socket_activation.h"

namespace ov::rpc {

using namespace server;

namespace {

// Queue of connections waiting to be accepted on the Unix socket; the TCP listener has its own,
// longer queue below.
constexpr int kListenBacklog = 64;
// Connections the kernel holds for the TCP listener until they are accepted. A burst from
// many addresses would overflow a short queue, and the kernel would then drop the next
// client's handshake (a login that waits a second or more for the retry); queued ones cost
// the kernel alone, and the bounds act once they are accepted.
constexpr int kTcpListenBacklog = SOMAXCONN;

}  // namespace

// Binds a new socket at m_socketPath. It replaces a stale socket file there, but never a socket
// that still answers and never a file of another kind. It keeps the new file's device and inode so
// that closeUnixListener removes only this file.
void RpcServer::Impl::openUnixListener() {
    const std::string& path = m_socketPath;
    const std::string what = "RPC socket '" + path + "'";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for a terminating zero byte: with a 108-byte sun_path, paths of 1 to 107
    // bytes pass. addr was zero-filled, so the copy below stays terminated.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        throw Error(what + ": the path must have 1 to " + std::to_string(sizeof addr.sun_path - 1) +
                    " bytes");
    path.copy(addr.sun_path, path.size());
    const auto* sa = reinterpret_cast<const sockaddr*>(&addr);

    struct stat st {};
    // lstat does not follow links, so a symbolic link at the path counts as a file of another kind
    // and is refused rather than followed.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            throw Error(what + ": a file of another kind is in the way");
        // A socket left by a service that ended without cleaning up, or one still serving.
        UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // A connect that succeeds means something still listens there; a refused connect marks the
        // file as left over.
        if (probe.valid() && ::connect(probe.get(), sa, sizeof addr) == 0)
            throw Error(what + ": another service is listening on it");
        // ENOENT is accepted: the file may have gone between the lstat and the unlink.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throw Error(what + ": the old socket cannot be removed: " + errno_text(errno));
    }

    // The group is looked up before any socket exists, so an unknown group fails without leaving a
    // socket file behind.
    std::optional<gid_t> group;
    if (!m_options.socketGroup.empty()) {
        group = findGroup(m_options.socketGroup);
        if (!group)
            throw Error(what + ": there is no group '" + m_options.socketGroup + "'");
    }

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        throw Error(what + ": socket failed: " + errno_text(errno));
    if (::bind(fd.get(), sa, sizeof addr) != 0)
        throw Error(what + ": bind failed: " + errno_text(errno));
    // Nobody can connect before listen(), so the mode and group are in place first.
    auto fail = [&](const char* step) {
        // errno is saved first because the unlink below can overwrite it.
        const int err = errno;
        ::unlink(path.c_str());
        throw Error(what + ": " + step + " failed: " + errno_text(err));
    };
    if (::chmod(path.c_str(), m_options.socketMode) != 0)
        fail("chmod");
    if (group && ::chown(path.c_str(), static_cast<uid_t>(-1), *group) != 0)
        fail("chown");
    // Reads the identity of the file this bind made, after chown, for closeUnixListener to compare
    // against later.
    if (::lstat(path.c_str(), &st) != 0)
        fail("stat");
    if (::listen(fd.get(), kListenBacklog) != 0)
        fail("listen");
    m_socketDevice = st.st_dev;
    m_socketInode = st.st_ino;
    m_unixListener = std::move(fd);
}

// Checks the manager's descriptor, then duplicates it with close-on-exec; the UniqueFd owns only
// the copy. A socket with a path overrides the configured m_socketPath, while abstract or unnamed
// sockets keep the configured one. m_adopted keeps closeUnixListener from unlinking anything.
void RpcServer::Impl::adoptUnixListener() {
    const PassedSocket passed = describePassedSocket(m_options.adoptedListener);
    if (!passed.listeningUnixStream)
        throw Error("RPC socket from the service manager: " + passed.refusal);
    UniqueFd fd(::fcntl(m_options.adoptedListener, F_DUPFD_CLOEXEC, 0));
    if (!fd.valid())
        throw Error("RPC socket from the service manager (descriptor " +
                    std::to_string(m_options.adoptedListener) +
                    "): dup failed: " + errno_text(errno));
    if (!passed.path.empty())
        m_socketPath = passed.path;
    m_adopted = true;
    m_unixListener = std::move(fd);
}

void RpcServer::Impl::closeUnixListener() {
    if (!m_unixListener.valid())
        return;
    m_unixListener.reset();
    if (m_adopted)
        return;
    // Only our own socket: another service may have taken the path meanwhile.
    struct stat st {};
    // The file is removed only if device and inode still match the ones recorded when it was
    // bound.
    if (::lstat(m_socketPath.c_str(), &st) == 0 && st.st_dev == m_socketDevice &&
        st.st_ino == m_socketInode)
        ::unlink(m_socketPath.c_str());
}

namespace {

struct ServerTls {
    SslCtxPtr context;
    std::string certificateFile;
    std::string fingerprint;
};

// Uses the configured certificate and key, or files in the data folder when none are given. The
// default names apply per file, so configuring only one of them makes nothing. `made` tests true
// when files were made, and only then is the information report written.
ServerTls loadServerTls(const RpcServerOptions& options) {
    const std::string folder = platform::data_folder();
    const bool ownFiles = options.certificateFile.empty() && options.keyFile.empty();
    ServerTls tls;
    tls.certificateFile =
        options.certificateFile.empty() ? folder + "orvane3-rpc-cert.pem" : options.certificateFile;
    const std::string keyFile =
        options.keyFile.empty() ? folder + "orvane3-rpc-key.pem" : options.keyFile;
    MadeTlsFiles made;
    if (ownFiles)
        made =
            makeSelfSignedCertificate(tls.certificateFile, keyFile, {localHostName(), "localhost"});
    // Whoever may read the key can pose as this service: as sshd does, such a key is refused.
    struct stat st {};
    // Any group or other permission bit refuses the key: 0640 leaves 040 and is refused, 0600
    // passes. When stat fails, no mode check is made here.
    if (::stat(keyFile.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        char mode[8];
        // Formats the permission bits as four octal digits, for example "0644".
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        throw Error("TLS key file '" + keyFile + "': its mode " + mode +
                    " lets group or others read it; allow only its owner (chmod 600)");
    }
    tls.context = serverContext(tls.certificateFile, keyFile);
    tls.fingerprint = certificateFileFingerprint(tls.certificateFile);
    if (made)
        reportInformation("RPC: " +
                          madeTlsFilesText(made, tls.certificateFile, keyFile, tls.fingerprint));
    return tls;
}

}  // namespace

// Loads the TLS files only to throw on a bad setup before the server starts; the result is
// dropped. It runs only when a TCP port is configured, and it may make the self-signed files as
// loadServerTls does.
void checkTlsListener(const RpcServerOptions& options) {
    if (options.tcpPort)
        loadServerTls(options);
}

void RpcServer::Impl::openTls() {
    ServerTls tls = loadServerTls(m_options);
    m_tls = std::move(tls.context);
    m_certificateFile = std::move(tls.certificateFile);
    m_fingerprint = std::move(tls.fingerprint);
}

// Requires m_options.tcpPort to be set, since it is dereferenced without a check. An empty
// tcpAddress listens on every address; otherwise the first address getaddrinfo resolves is used.
void RpcServer::Impl::openTcpListener() {
    const uint16_t port = *m_options.tcpPort;
    const std::string address = m_options.tcpAddress;
    const std::string what = "RPC TCP port " + std::to_string(port) + " on '" +
                             (address.empty() ? std::string("every address") : address) + "'";
    UniqueFd fd;
    sockaddr_storage addr{};
    socklen_t addrLen = 0;
    if (address.empty()) {
        // One socket for IPv6 and IPv4 where the machine has IPv6, else IPv4 alone.
        fd.reset(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (fd.valid()) {
            const int off = 0;
            ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_any;
            in6->sin6_port = htons(port);
            addrLen = sizeof(sockaddr_in6);
        } else {
            // Taken only when an IPv6 socket cannot be made.
            fd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            auto* in4 = reinterpret_cast<sockaddr_in*>(&addr);
            in4->sin_family = AF_INET;
            in4->sin_addr.s_addr = htonl(INADDR_ANY);
            in4->sin_port = htons(port);
            addrLen = sizeof(sockaddr_in);
        }
    } else {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        // AI_NUMERICSERV applies because the service is the port number written in decimal.
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port);
        const int rc = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
        if (rc != 0 || found == nullptr)
            throw Error(what + ": the address is unknown: " + ::gai_strerror(rc));
        // Frees the results when this block ends; the address has already been copied into addr by
        // then.
        std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
        fd.reset(::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        std::memcpy(&addr, found->ai_addr, found->ai_addrlen);
        addrLen = found->ai_addrlen;
    }
    if (!fd.valid())
        throw Error(what + ": socket failed: " + errno_text(errno));
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), addrLen) != 0)
        throw Error(what + ": bind failed: " + errno_text(errno));
    if (::listen(fd.get(), kTcpListenBacklog) != 0)
        throw Error(what + ": listen failed: " + errno_text(errno));
    // getsockname gives the port actually bound: a configured port of 0 lets the kernel choose
    // one, and m_tcpPort then reports the chosen port.
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &len) != 0)
        throw Error(what + ": getsockname failed: " + errno_text(errno));
    m_tcpPort =
        ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                                          : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    m_tcpListener = std::move(fd);
}

// closeUnixListener runs first because it reads m_adopted. The wake eventfd and the epoll set are
// released here too.
void RpcServer::Impl::closeListeners() {
    closeUnixListener();
    m_adopted = false;
    m_tcpListener.reset();
    m_tcpPort = 0;
    m_tls.reset();
    m_wake.reset();
    m_epoll.reset();
}

}  // namespace ov::rpc

#pragma once
// The floor of a small call, for the benchmarks that set a call beside it: one stream socket
// pair, a connection thread that reads a frame (header, then payload) and hands it to a
// worker thread, which answers with a fixed reply frame; the connection thread sends it.
// Buffers are kept from call to call. Nothing else happens, so a call's time over the
// floor's is what its dispatch and its service add.
#include <sys/socket.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/unique_fd.h"
#include "rpc/wire.h"

namespace ov::rpc::test {

class HandOffFloor {
  public:
    // reply: the whole frame the worker answers every request with.
    explicit HandOffFloor(Bytes reply) : m_reply(std::move(reply)) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            throw std::runtime_error("socketpair failed");
        m_client = platform::UniqueFd(fds[0]);
        m_server = platform::UniqueFd(fds[1]);
        m_worker = std::thread([this] { work(); });
        m_connection = std::thread([this] { serve(); });
    }
    ~HandOffFloor() {
        ::shutdown(m_client.get(), SHUT_RDWR);
        m_connection.join();
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_worker.join();
    }
    HandOffFloor(const HandOffFloor&) = delete;
    HandOffFloor& operator=(const HandOffFloor&) = delete;

    // One request out, its reply back.
    void call(const Bytes& request, Bytes& reply) {
        send(m_client.get(), request);
        if (!receiveFrame(m_client.get(), reply))
            throw std::runtime_error("the floor's server went away");
    }

  private:
    static bool receiveAll(int fd, uint8_t* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::recv(fd, data, size, 0);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    static bool receiveFrame(int fd, Bytes& payload) {
        uint8_t header[kFrameHeaderSize];
        if (!receiveAll(fd, header, sizeof header))
            return false;
        uint32_t length = 0;
        std::memcpy(&length, header, sizeof length);
        payload.resize(length);
        return receiveAll(fd, payload.data(), payload.size());
    }
    static void send(int fd, const Bytes& frame) {
        if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(frame.size()))
            throw std::runtime_error("the floor's send failed");
    }

    void serve() {
        Bytes request;
        while (receiveFrame(m_server.get(), request)) {
            std::unique_lock lock(m_mutex);
            m_request = &request;
            m_answered = false;
            m_wake.notify_all();
            m_done.wait(lock, [this] { return m_answered; });
            lock.unlock();
            send(m_server.get(), m_reply);
        }
    }
    void work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_request != nullptr; });
            if (m_stop)
                return;
            // The request is looked at, as a dispatch would.
            m_seen += m_request->empty() ? 0 : m_request->front();
            m_request = nullptr;
            m_answered = true;
            m_done.notify_all();
        }
    }

    platform::UniqueFd m_client;
    platform::UniqueFd m_server;
    const Bytes m_reply;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const Bytes* m_request = nullptr;  // guarded by m_mutex
    bool m_answered = false;           // guarded by m_mutex
    bool m_stop = false;               // guarded by m_mutex
    unsigned m_seen = 0;               // guarded by m_mutex
    std::thread m_worker;
    std::thread m_connection;
};

}  // namespace ov::rpc::test

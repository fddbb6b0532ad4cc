/*
 * Opens a serial device for sole use in raw, non-blocking 8N1 mode with no flow control, and moves
 * bytes with poll-bounded waits. The constructor opens, locks, configures and flushes the line
 * before storing the descriptor. A throw at any step therefore leaves no object, and the local
 * UniqueFd closes the descriptor. Each failure is thrown as Error naming the path. write gives up
 * after two seconds without progress; read returns 0 once its own timeout has passed.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/error.h"

namespace ov::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A write that makes no progress for this long has lost its peer (a stuck adapter, a modem
// holding flow control, an emulator that stopped reading).
constexpr std::chrono::milliseconds kWriteStallLimit{2000};

// Only these nine rates map to termios constants; any other rate makes the constructor and
// set_speed throw.
bool speed_code(int baud, speed_t& code) {
    switch (baud) {
        case 1200: code = B1200; return true;
        case 2400: code = B2400; return true;
        case 4800: code = B4800; return true;
        case 9600: code = B9600; return true;
        case 19200: code = B19200; return true;
        case 38400: code = B38400; return true;
        case 57600: code = B57600; return true;
        case 115200: code = B115200; return true;
        case 230400: code = B230400; return true;
        default: return false;
    }
}

std::string failure(const std::string& path, const std::string& what, int err) {
    return "Serial port '" + path + "': " + what + ": " + errno_text(err);
}

// Truncates to whole milliseconds and never goes below 0, so poll never receives -1, which would
// mean no time limit.
int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

// "COM1" gives "/dev/ttyS0" and "com12" gives "/dev/ttyS11"; a name starting with '/' passes as it
// is. "COM", "COM0", "COM1x" and "COM-1" give an empty string.
std::string serial_device_path(const std::string& port_name) {
    if (!port_name.empty() && port_name.front() == '/') return port_name;
    // Port names are case-insensitive where they come from ("com3" is COM3).
    if (port_name.size() < 4) return {};
    for (size_t i = 0; i < 3; ++i) {
        char c = port_name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != "COM"[i]) return {};
    }
    const char* first = port_name.data() + 3;
    const char* last = port_name.data() + port_name.size();
    unsigned number = 0;
    auto [end, ec] = std::from_chars(first, last, number);
    // from_chars also fails on numbers too large for unsigned.
    if (ec != std::errc() || end != last || number == 0 || *first == '+') return {};
    return "/dev/ttyS" + std::to_string(number - 1);
}

SerialPort::SerialPort(const std::string& device_path, int baud) : m_path(device_path) {
    speed_t code;
    if (!speed_code(baud, code)) {
        throw Error("Serial port '" + m_path + "': unsupported speed " + std::to_string(baud));
    }
    // O_NONBLOCK makes read and write return EAGAIN instead of blocking; the loops below wait for
    // readiness with poll.
    int fd = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw Error(failure(m_path, "cannot open", errno));
    UniqueFd owner(fd);

    // The port is ours alone while open, as two users of one line would garble each other.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        // flock is advisory, so only other processes that also flock the device see the lock.
        if (err == EWOULDBLOCK) throw Error("Serial port '" + m_path + "' is in use");
        throw Error(failure(m_path, "cannot lock", err));
    }

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        int err = errno;
        if (err == ENOTTY) throw Error("Serial port '" + m_path + "' is not a serial device");
        throw Error(failure(m_path, "cannot read the line settings", err));
    }
    ::cfmakeraw(&tio);
    // Clears two stop bits, parity, hardware flow control and the size bits, so CS8 below leaves
    // exactly eight data bits, no parity and one stop bit.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
    // CLOCAL ignores the modem status lines; CREAD turns on the receiver.
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // Software flow control is off, so XON and XOFF bytes pass through as data.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, code);
    ::cfsetospeed(&tio, code);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        throw Error(failure(m_path, "cannot apply the line settings", errno));
    }
    ::tcflush(fd, TCIOFLUSH);
    // The descriptor becomes the member only after every step has succeeded.
    m_fd = std::move(owner);
    m_baud = baud;
}

// Changes only the two speeds; the other line settings read back from the device stay as they are.
void SerialPort::set_speed(int baud) {
    if (!is_open()) throw Error("Serial port '" + m_path + "' is not open");
    speed_t code;
    if (!speed_code(baud, code)) {
        throw Error("Serial port '" + m_path + "': unsupported speed " + std::to_string(baud));
    }
    // Bytes still in the transmitter must leave at the speed they were written for.
    if (::tcdrain(m_fd.get()) != 0) throw Error(failure(m_path, "cannot drain output", errno));
    termios tio{};
    if (::tcgetattr(m_fd.get(), &tio) != 0) {
        throw Error(failure(m_path, "cannot read the line settings", errno));
    }
    ::cfsetispeed(&tio, code);
    ::cfsetospeed(&tio, code);
    if (::tcsetattr(m_fd.get(), TCSANOW, &tio) != 0) {
        throw Error(failure(m_path, "cannot set the speed " + std::to_string(baud), errno));
    }
    m_baud = baud;
}

// Returns false, changing nothing, when the device has no modem lines; every other failure throws.
bool SerialPort::set_control_lines(bool dtr, bool rts) {
    if (!is_open()) throw Error("Serial port '" + m_path + "' is not open");
    int lines = 0;
    if (::ioctl(m_fd.get(), TIOCMGET, &lines) != 0) {
        int err = errno;
        // Pseudo-terminals and some USB bridges have no modem lines at all.
        if (err == ENOTTY || err == EINVAL) return false;
        throw Error(failure(m_path, "cannot read the control lines", err));
    }
    // Reading and then setting the bits keeps the other modem lines as they were.
    lines = dtr ? (lines | TIOCM_DTR) : (lines & ~TIOCM_DTR);
    lines = rts ? (lines | TIOCM_RTS) : (lines & ~TIOCM_RTS);
    if (::ioctl(m_fd.get(), TIOCMSET, &lines) != 0) {
        throw Error(failure(m_path, "cannot set the control lines", errno));
    }
    return true;
}

void SerialPort::write(const uint8_t* data, size_t size) {
    if (!is_open()) throw Error("Serial port '" + m_path + "' is not open");
    size_t done = 0;
    // The deadline restarts after every accepted byte, so a long buffer at a low speed fails only
    // if it stalls for the whole limit; total time is unbounded.
    auto stall_deadline = Clock::now() + kWriteStallLimit;
    while (done < size) {
        ssize_t n = ::write(m_fd.get(), data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            stall_deadline = Clock::now() + kWriteStallLimit;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN, a full output buffer, falls through to wait in poll.
        if (n < 0 && errno != EAGAIN) throw Error(failure(m_path, "write failed", errno));
        pollfd pfd{m_fd.get(), POLLOUT, 0};
        int ready = ::poll(&pfd, 1, remaining_ms(stall_deadline));
        if (ready < 0 && errno != EINTR) throw Error(failure(m_path, "write failed", errno));
        // A poll interrupted by a signal (ready < 0) loops back to try the write again.
        if (ready == 0) throw Error("Serial port '" + m_path + "': write timed out");
        // With POLLOUT still set, the next write runs and reports its own error instead.
        if (ready > 0 && (pfd.revents & (POLLERR | POLLHUP)) && !(pfd.revents & POLLOUT)) {
            throw Error("Serial port '" + m_path + "': the line was hung up");
        }
    }
}

// Returns what a single read gives, possibly fewer bytes than size; 0 means the timeout passed
// with nothing received.
size_t SerialPort::read(uint8_t* data, size_t size, std::chrono::milliseconds timeout) {
    if (!is_open()) throw Error("Serial port '" + m_path + "' is not open");
    if (size == 0) return 0;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // Raw mode with VMIN = VTIME = 0: a read without data returns 0 (or EAGAIN) at once.
        ssize_t n = ::read(m_fd.get(), data, size);
        if (n > 0) return static_cast<size_t>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            // A terminal read fails with EIO after a hang-up.
            if (errno == EIO) throw Error("Serial port '" + m_path + "': the line was hung up");
            throw Error(failure(m_path, "read failed", errno));
        }
        int wait = remaining_ms(deadline);
        // A zero timeout still makes one read attempt before returning 0.
        if (wait <= 0) return 0;
        pollfd pfd{m_fd.get(), POLLIN, 0};
        int ready = ::poll(&pfd, 1, wait);
        if (ready < 0 && errno != EINTR) throw Error(failure(m_path, "read failed", errno));
        // The read above found nothing, so a hang-up here is not hiding unread data.
        if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR))) {
            throw Error("Serial port '" + m_path + "': the line was hung up");
        }
    }
}

// Discards both unread input and unsent output. Unlike the other methods, it does nothing on a
// port that is not open.
void SerialPort::flush() {
    if (!is_open()) return;
    ::tcflush(m_fd.get(), TCIOFLUSH);
}

}  // namespace ov::platform

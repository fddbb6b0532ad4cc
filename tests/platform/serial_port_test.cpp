/*
 * Tests how port names map to device paths and how SerialPort behaves, using a pseudo-terminal in
 * place of real hardware. PtyPair opens the master side and gives out the slave's path. SerialPort
 * opens that slave, while the test reads and writes the master to act as the far end and reads the
 * master's termios to see the speed SerialPort set. The cases cover several areas: raw byte
 * passing, read time-outs, discarding input, missing modem lines, error messages that name the
 * device, and a hang-up.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/unique_fd.h"

namespace ov::platform {
namespace {

struct PathCase {
    std::string name;
    std::string expected;  // empty: refused
};

class SerialDevicePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(SerialDevicePath, MapsPortNames) {
    EXPECT_EQ(serial_device_path(GetParam().name), GetParam().expected) << GetParam().name;
}

// "COMn" maps to /dev/ttyS(n-1), whatever the case of its letters, and the /dev paths shown pass
// through unchanged. A missing, zero, signed, trailing-character, bare or overflowing number gives
// an empty string.
INSTANTIATE_TEST_SUITE_P(
    Names, SerialDevicePath,
    ::testing::Values(PathCase{"COM1", "/dev/ttyS0"}, PathCase{"COM3", "/dev/ttyS2"},
                      PathCase{"COM10", "/dev/ttyS9"}, PathCase{"com2", "/dev/ttyS1"},
                      PathCase{"/dev/pts/5", "/dev/pts/5"},
                      PathCase{"/dev/ttyUSB0", "/dev/ttyUSB0"}, PathCase{"foo", ""},
                      PathCase{"", ""}, PathCase{"COM", ""}, PathCase{"COM0", ""},
                      PathCase{"COM-1", ""}, PathCase{"COM+1", ""}, PathCase{"COM1x", ""},
                      PathCase{"3", ""}, PathCase{"COM99999999999999999999", ""}));

// The master side of a pseudo-terminal stands in for the device at the far end of the line.
class PtyPair {
public:
    PtyPair() {
        // O_NOCTTY keeps the master from becoming the process's controlling terminal. grantpt and
        // unlockpt must both succeed before the slave side can be opened.
        m_master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!m_master.valid() || ::grantpt(m_master.get()) != 0 ||
            ::unlockpt(m_master.get()) != 0) {
            throw Error("cannot create a pseudo-terminal");
        }
        char name[128];
        // ptsname_r, the reentrant form, writes the slave's path into the local buffer.
        if (::ptsname_r(m_master.get(), name, sizeof name) != 0) {
            throw Error("cannot name the pseudo-terminal");
        }
        m_slave_path = name;
    }
    int master() const { return m_master.get(); }
    const std::string& slave_path() const { return m_slave_path; }
    // Reads the line settings through the master; the test relies on speeds set through the slave
    // being visible here.
    speed_t line_speed() const {
        termios tio{};
        ::tcgetattr(m_master.get(), &tio);
        return ::cfgetospeed(&tio);
    }

private:
    UniqueFd m_master;
    std::string m_slave_path;
};

TEST(SerialPort, OpensRawAtTheGivenSpeedAndChangesIt) {
    PtyPair pty;
    SerialPort port(pty.slave_path(), 9600);
    EXPECT_TRUE(port.is_open());
    EXPECT_EQ(port.speed(), 9600);
    EXPECT_EQ(pty.line_speed(), B9600);

    port.set_speed(115200);
    EXPECT_EQ(port.speed(), 115200);
    EXPECT_EQ(pty.line_speed(), B115200);

    // Raw mode: bytes that a terminal would treat as control characters pass unchanged.
    const uint8_t out[] = {0x00, 0x03, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF};
    port.write(out, sizeof out);
    uint8_t in[sizeof out] = {};
    size_t got = 0;
    // A read on the master may return fewer bytes than asked for, so the loop gathers them.
    // ASSERT_GT stops on end of file or error instead of spinning.
    while (got < sizeof in) {
        ssize_t n = ::read(pty.master(), in + got, sizeof in - got);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    EXPECT_EQ(0, std::memcmp(in, out, sizeof out));

    // Sent from the far end, CR would become LF under input translation and XOFF would be
    // swallowed by flow control; raw mode must deliver all three unchanged.
    ASSERT_EQ(::write(pty.master(), "\x0D\x0A\x13", 3), 3);
    uint8_t back[3] = {};
    size_t n = 0;
    while (n < 3) {
        // Each call returns how many bytes arrived within the time-out, so the loop adds up
        // partial reads until all three are in.
        size_t k = port.read(back + n, 3 - n, std::chrono::milliseconds(1000));
        ASSERT_GT(k, 0u);
        n += k;
    }
    EXPECT_EQ(back[0], 0x0D);
    EXPECT_EQ(back[1], 0x0A);
    EXPECT_EQ(back[2], 0x13);
}

TEST(SerialPort, ReadReturnsNothingWhenTheTimeOutPasses) {
    PtyPair pty;
    SerialPort port(pty.slave_path(), 115200);
    uint8_t byte = 0;
    // With nothing sent, the read returns 0 after the time-out instead of throwing.
    EXPECT_EQ(port.read(&byte, 1, std::chrono::milliseconds(20)), 0u);
}

TEST(SerialPort, FlushDiscardsUnreadInput) {
    PtyPair pty;
    SerialPort port(pty.slave_path(), 115200);
    ASSERT_EQ(::write(pty.master(), "stale", 5), 5);
    // Give the line discipline the bytes before discarding them.
    uint8_t first = 0;
    // Reading one byte waits until the data has reached the slave's input queue. Otherwise flush
    // could run before the bytes arrive, and the later read would see them.
    ASSERT_EQ(port.read(&first, 1, std::chrono::milliseconds(1000)), 1u);
    port.flush();
    uint8_t byte = 0;
    // The four remaining bytes of "stale" are gone.
    EXPECT_EQ(port.read(&byte, 1, std::chrono::milliseconds(20)), 0u);
}

TEST(SerialPort, ControlLinesAreReportedMissingOnAPseudoTerminal) {
    PtyPair pty;
    SerialPort port(pty.slave_path(), 9600);
    // A pseudo-terminal has no modem lines, and set_control_lines reports this by returning false
    // rather than by throwing.
    EXPECT_FALSE(port.set_control_lines(true, false));
}

TEST(SerialPort, RefusesWhatItCannotUseNamingTheDevice) {
    // Runs the action and returns the message of the Error it throws, or an empty string if none
    // is thrown, so each case can check the message text.
    auto message_of = [](auto&& action) -> std::string {
        try {
            action();
        } catch (const Error& e) {
            return e.what();
        }
        return {};
    };
    // A temporary SerialPort is built and destroyed at once; only the exception matters.
    std::string missing = message_of([] { SerialPort("/nonexistent/ttyS0", 9600); });
    EXPECT_NE(missing.find("/nonexistent/ttyS0"), std::string::npos) << missing;

    // /dev/null opens, but it is not a terminal.
    std::string not_tty = message_of([] { SerialPort("/dev/null", 9600); });
    EXPECT_NE(not_tty.find("not a serial device"), std::string::npos) << not_tty;

    PtyPair pty;
    // 12345 is not a supported line speed, and the message must quote it.
    std::string bad_speed = message_of([&] { SerialPort(pty.slave_path(), 12345); });
    EXPECT_NE(bad_speed.find("12345"), std::string::npos) << bad_speed;

    SerialPort first(pty.slave_path(), 9600);
    // A second open of a slave already held by a SerialPort is refused as in use.
    std::string busy = message_of([&] { SerialPort(pty.slave_path(), 9600); });
    EXPECT_NE(busy.find("in use"), std::string::npos) << busy;
    // An unsupported speed also throws when the port is already open.
    EXPECT_THROW(first.set_speed(1234), Error);
}

TEST(SerialPort, ReadReportsAHangUp) {
    auto pty = std::make_unique<PtyPair>();
    SerialPort port(pty->slave_path(), 9600);
    // Destroying the PtyPair closes the master, so the slave sees a hang-up. The read must throw
    // rather than report a time-out with 0.
    pty.reset();
    uint8_t byte = 0;
    EXPECT_THROW(port.read(&byte, 1, std::chrono::milliseconds(200)), Error);
}

}  // namespace
}  // namespace ov::platform

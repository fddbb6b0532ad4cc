#pragma once
// A serial port over termios: raw 8N1, no flow control, the speed changeable while open
// (the 1-Wire adapter switches between 9600 and 115200 baud). Pseudo-terminals work too,
// which is how the tests drive emulators of the devices.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/unique_fd.h"

namespace ov::platform {

// "COMn" names /dev/ttyS<n-1>; a text beginning with "/" is a device path as it stands.
// Anything else is refused (empty result).
std::string serial_device_path(const std::string& port_name);

class SerialPort {
public:
    SerialPort() = default;
    // Opens the device (O_RDWR | O_NOCTTY | O_CLOEXEC) at the given speed; throws ov::Error
    // naming the device and the cause. The port is held exclusively (flock) while open, so
    // a second opening of the same device fails with "in use".
    SerialPort(const std::string& device_path, int baud);

    bool is_open() const { return m_fd.valid(); }
    const std::string& path() const { return m_path; }

    // Changes the line speed; waits until pending output has been sent first. Throws ov::Error.
    void set_speed(int baud);
    int speed() const { return m_baud; }

    // Sets DTR and RTS (adapters that draw their power from the control lines need them in a
    // given state). Returns false when the device has no control lines (a pseudo-terminal);
    // throws ov::Error on other failures.
    bool set_control_lines(bool dtr, bool rts);

    // Writes all bytes (throws ov::Error on failure).
    void write(const uint8_t* data, size_t size);
    void write(const std::string& text) {
        write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    // Reads up to size bytes, waiting at most timeout for the first one; returns the count
    // (0 on time-out). Throws ov::Error on a read failure or hang-up.
    size_t read(uint8_t* data, size_t size, std::chrono::milliseconds timeout);
    // Discards unread input and unsent output.
    void flush();

private:
    UniqueFd m_fd;
    std::string m_path;
    int m_baud = 0;
};

}  // namespace ov::platform

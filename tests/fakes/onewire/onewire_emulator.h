#pragma once
// An emulator of a passive serial 1-Wire adapter with temperature sensors on its bus. It
// serves the master side of a pseudo-terminal on its own thread; the code under test opens
// device_path() as its serial port.
//
// Every byte is checked against the line speed it arrived at: a reset pulse (0xF0) must come
// at 9600 baud and a time slot (0xFF or 0x00) at 115200 baud. Anything else is recorded as a
// protocol error and echoed unchanged, as a real UART would.
//
// The sensors are modelled at bit level: each slot is the wired-AND of the master's bit and
// every device that drives the bus; every device samples the result. They understand
// MATCH ROM, SKIP ROM, READ ROM and SEARCH ROM, then CONVERT T and READ SCRATCHPAD. Until its
// first conversion a sensor's scratchpad holds the power-on reading of 85 degrees.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace ov::fakes {

using OneWireRom = std::array<uint8_t, 8>;

class OneWireEmulator {
public:
    enum class EchoFault {
        none,
        no_echo,     // bytes are taken but nothing comes back
        wrong_echo,  // every byte comes back with all its bits inverted
    };

    OneWireEmulator();
    ~OneWireEmulator();
    OneWireEmulator(const OneWireEmulator&) = delete;
    OneWireEmulator& operator=(const OneWireEmulator&) = delete;

    // The slave side of the pseudo-terminal.
    const std::string& device_path() const { return m_device_path; }

    // A ROM of the family and 48-bit serial number with its CRC.
    static OneWireRom make_rom(uint8_t family, uint64_t serial);
    // The 1-Wire CRC-8, computed here independently of the code under test.
    static uint8_t crc8(const uint8_t* data, size_t size);

    // Sensors: family 0x10 (DS18S20) or 0x28 (DS18B20).
    void add_sensor(const OneWireRom& rom);
    // What the next conversion of the sensor puts into scratchpad bytes 0-7.
    void set_reading(const OneWireRom& rom, const std::array<uint8_t, 8>& bytes);
    // The reading of a temperature in the sensor's own encoding.
    void set_temperature(const OneWireRom& rom, double celsius);
    // The scratchpad's CRC byte is sent wrong.
    void set_bad_crc(const OneWireRom& rom, bool bad);
    // The sensor leaves the bus (or comes back).
    void set_missing(const OneWireRom& rom, bool missing);

    // The whole bus held low.
    void set_shorted(bool shorted);
    // A fault of the adapter's echo, starting after the given number of further bytes.
    void set_echo_fault(EchoFault fault, unsigned after_bytes = 0);

    std::vector<std::string> protocol_errors() const;
    unsigned resets() const;
    unsigned conversions(const OneWireRom& rom) const;

private:
    struct Sensor;

    void serve();
    void handle(uint8_t byte, unsigned speed, std::vector<uint8_t>& replies);
    uint8_t reset_pulse();
    uint8_t time_slot(uint8_t sent);
    Sensor& sensor(const OneWireRom& rom);
    const Sensor& sensor(const OneWireRom& rom) const;

    platform::UniqueFd m_master;
    platform::UniqueFd m_slave;  // kept open so the line stays up between the port's opens
    platform::UniqueFd m_wake;   // eventfd that ends the serving thread
    std::string m_device_path;

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Sensor>> m_sensors;  // guarded by m_mutex
    std::vector<std::string> m_errors;               // guarded by m_mutex
    bool m_shorted = false;                          // guarded by m_mutex
    EchoFault m_fault = EchoFault::none;             // guarded by m_mutex
    unsigned m_fault_delay = 0;                      // guarded by m_mutex
    unsigned m_resets = 0;                           // guarded by m_mutex

    std::thread m_thread;  // last: started once everything above exists
};

}  // namespace ov::fakes

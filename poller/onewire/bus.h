#pragma once
// A 1-Wire bus on a serial port through a passive adapter (the UART technique): a reset
// pulse is a 0xF0 byte at 9600 baud, each bit time slot one byte at 115200 baud (0xFF writes
// a 1 and samples the bus, 0x00 writes a 0). The adapter echoes every byte; an echo that is
// missing or does not read back what was written is a bus fault.
//
// One OneWireBus exists per serial port. A poll or a search holds the bus through a
// BusSession from start to end, so the polling thread and a detection on another thread
// never interleave their traffic on one port.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "poller/onewire/rom.h"
#include "poller/onewire/temperature.h"

namespace ov::onewire {

// The value a sensor reports when it could not be read.
inline constexpr double no_value = 1.7E+308;

// Result codes of the bus operations. Operations return ok (1) or a negative code; read
// temperature and search name the step that failed with the codes below.
namespace code {
inline constexpr int ok = 1;
inline constexpr int failed = -1;            // a byte or bit operation failed
inline constexpr int no_more_devices = -1;   // search: the enumeration is complete
inline constexpr int open_failed = -1001;    // the port cannot be opened
inline constexpr int stopped = -1100;        // the caller asked to stop
// read temperature
inline constexpr int match_rom = -2;         // reset or MATCH ROM before the conversion
inline constexpr int rom_bytes = -3;         // the ROM before the conversion
inline constexpr int convert = -4;           // CONVERT T
inline constexpr int match_rom_again = -6;   // reset or MATCH ROM before reading
inline constexpr int rom_bytes_again = -7;   // the ROM before reading
inline constexpr int scratchpad = -166;      // the scratchpad could not be read
// read scratchpad
inline constexpr int scratchpad_command = -3;
inline constexpr int scratchpad_data = -4;
inline constexpr int scratchpad_crc_byte = -5;
inline constexpr int scratchpad_crc = -6;
// search
inline constexpr int search_command = -3;     // reset or SEARCH ROM
inline constexpr int search_bit = -4;
inline constexpr int search_complement = -5;
inline constexpr int search_no_answer = -6;   // no device answered a bit
inline constexpr int search_direction = -7;
inline constexpr int search_crc = -8;         // the ROM found fails its CRC
}  // namespace code

// Time limits of the bus traffic. The defaults are the adapter's; tests widen the echo
// limits against a busy machine and shorten the conversion.
struct BusTimings {
    std::chrono::milliseconds reset_answer{150};  // the answer to a reset pulse
    std::chrono::milliseconds byte_limit{150};    // the eight slots of a written byte
    std::chrono::milliseconds slot_answer{50};    // the echo of one slot
    std::chrono::milliseconds conversion{750};    // a temperature conversion
};

// What came back from a reset pulse.
enum class ResetAnswer {
    presence,    // at least one device answered
    empty,       // no device on the bus
    shorted,     // the bus is held low
    no_echo,     // nothing came back: no adapter, or a broken line
    wrong_echo,  // the pulse itself did not come back as sent
};

// The state of one enumeration. A new enumeration starts from a value-initialised state.
struct SearchState {
    bool done = false;
    int last_discrepancy = 0;
    Rom last_rom{};
};

struct TemperatureResult {
    int code = code::ok;       // ok, or the code of the step that failed
    double value = no_value;   // no_value unless a reading in range was read
};

struct SearchResult {
    std::vector<Rom> roms;     // in the order found
    int code = 0;              // 0 when complete, else the code that ended the search
};

class OneWireBus;

// The bus held for one poll or one search: the port is open while the session lives and is
// closed, and the bus released, when it ends. Used by one thread at a time.
class BusSession {
public:
    BusSession(BusSession&& other) noexcept;
    BusSession& operator=(BusSession&&) = delete;
    BusSession(const BusSession&) = delete;
    BusSession& operator=(const BusSession&) = delete;
    ~BusSession();

    // 0 when the port is open; open_failed or stopped otherwise (then every operation
    // fails with that code).
    int open_result() const { return m_open_result; }
    // The cause of the last failure, naming the port (and the sensor where there is one).
    const std::string& last_error() const { return m_last_error; }
    const std::string& device_path() const;

    ResetAnswer reset();
    int write_byte(uint8_t byte);
    int read_byte(uint8_t& byte);
    int write_bit(bool bit);
    int read_bit(bool& bit);

    // READ SCRATCHPAD to the selected device: 0 when the CRC holds, else one of the
    // scratchpad codes.
    int read_scratchpad(Scratchpad& scratchpad);

    // Selects the sensor, starts a conversion, waits for it (a stop ends the wait at once),
    // reads the scratchpad and decodes it by the ROM's family.
    TemperatureResult read_temperature(const Rom& rom);

    // One step of the SEARCH ROM walk: ok and the next ROM, no_more_devices, or the code of
    // the failed step.
    int search_next(SearchState& state, Rom& rom);
    // Every device on the bus.
    SearchResult search_all();

private:
    friend class OneWireBus;
    BusSession(OneWireBus& bus, std::stop_token stop, int open_result);

    bool usable();
    int fail(int result, const std::string& cause);
    bool slot(uint8_t sent, uint8_t& echo, std::chrono::steady_clock::time_point deadline);

    OneWireBus* m_bus;  // outlives the session
    std::stop_token m_stop;
    std::optional<platform::SerialPort> m_port;
    int m_open_result;
    std::string m_last_error;
};

class OneWireBus {
public:
    explicit OneWireBus(std::string device_path, BusTimings timings = {});
    OneWireBus(const OneWireBus&) = delete;
    OneWireBus& operator=(const OneWireBus&) = delete;

    const std::string& device_path() const { return m_device_path; }
    const BusTimings& timings() const { return m_timings; }

    // Waits until no other session holds the bus, then opens the port. A stop ends the
    // wait; the session then reports stopped. The bus must outlive the session.
    BusSession acquire(std::stop_token stop = {});

private:
    friend class BusSession;
    void release();

    const std::string m_device_path;
    const BusTimings m_timings;
    std::mutex m_mutex;
    std::condition_variable_any m_released;
    bool m_held = false;  // guarded by m_mutex
};

// The buses of the process, one per serial device. Names that lead to the same device
// (a symbolic link and its target) share one bus.
class BusRegistry {
public:
    // The buses this registry makes use these timings (the process's registry: the
    // adapter's own).
    explicit BusRegistry(BusTimings timings = {}) : m_timings(timings) {}

    static BusRegistry& shared();

    // The bus of a device path (see onewire_device_path); created on first use and kept
    // for the life of the registry.
    std::shared_ptr<OneWireBus> bus(const std::string& device_path);

private:
    const BusTimings m_timings;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<OneWireBus>> m_buses;  // guarded by m_mutex
};

}  // namespace ov::onewire

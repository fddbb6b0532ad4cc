/*
 * Drives a 1-Wire bus through a serial adapter: each bus slot is one byte sent at 115200 baud
 * whose echo carries the bit read back, and a reset is one byte sent at 9600 baud. OneWireBus
 * hands out one BusSession at a time through acquire, which waits, unless stopped, until the
 * previous session's destructor calls release. A session's reset, bit and byte primitives build
 * the temperature read and the ROM search; each failure stores its text in m_last_error and
 * returns a step code. BusRegistry keeps one OneWireBus per resolved device path, so differently
 * spelled paths share one lock.
 */
#include "poller/onewire/bus.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/error.h"

namespace ov::onewire {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kResetBaud = 9600;
constexpr int kSlotBaud = 115200;
constexpr uint8_t kResetPulse = 0xF0;
constexpr uint8_t kWriteOne = 0xFF;  // also the read slot
constexpr uint8_t kWriteZero = 0x00;

constexpr uint8_t kMatchRom = 0x55;
constexpr uint8_t kSearchRom = 0xF0;
constexpr uint8_t kConvertT = 0x44;
constexpr uint8_t kReadScratchpad = 0xBE;

// A search that keeps finding devices past this count is walking a bus that changes under
// it (or a noisy line); it ends instead of holding the bus for good.
constexpr size_t kMaxDevices = 4096;

std::string hex(uint8_t byte) {
    // Five characters hold "0x", two hex digits and the terminator.
    char text[5];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

std::string ms(std::chrono::milliseconds d) { return std::to_string(d.count()) + " ms"; }

}  // namespace

// ---- BusSession --------------------------------------------------------------------------

BusSession::BusSession(OneWireBus& bus, std::stop_token stop, int open_result)
    : m_bus(&bus), m_stop(std::move(stop)), m_open_result(open_result) {
    // A stopped acquire never set the bus as held, so this session opens no port and its
    // destructor must not release.
    if (m_open_result == code::stopped) {
        m_last_error = "1-Wire bus on '" + bus.device_path() + "': stopped while waiting for it";
        return;
    }
    try {
        m_port.emplace(bus.device_path(), kSlotBaud);
        // Passive adapters take their supply from DTR; RTS stays low.
        m_port->set_control_lines(true, false);
    } catch (const Error& e) {
        // After an open error the session stays unusable: every primitive returns its failure code
        // without touching the port, and the temperature read and the search report open_failed.
        m_port.reset();
        m_open_result = code::open_failed;
        m_last_error = std::string("1-Wire bus: ") + e.what();
    }
}

BusSession::BusSession(BusSession&& other) noexcept
    : m_bus(std::exchange(other.m_bus, nullptr)),
      m_stop(std::move(other.m_stop)),
      m_port(std::move(other.m_port)),
      m_open_result(other.m_open_result),
      m_last_error(std::move(other.m_last_error)) {
    // Moving an optional leaves the source engaged with a moved-from port; resetting it keeps the
    // old session from seeming usable, and its null m_bus keeps it from releasing.
    other.m_port.reset();
}

BusSession::~BusSession() {
    m_port.reset();
    // Only a session that holds the bus and was not moved from gives it back, and its port is
    // closed before the next waiting session can open it.
    if (m_bus && m_open_result != code::stopped) m_bus->release();
}

const std::string& BusSession::device_path() const { return m_bus->device_path(); }

bool BusSession::usable() { return m_port.has_value(); }

int BusSession::fail(int result, const std::string& cause) {
    m_last_error = "1-Wire bus on '" + m_bus->device_path() + "': " + cause;
    return result;
}

// write_byte passes one deadline for all eight slots, so left shrinks from slot to slot; once it
// has passed, the read still runs with a zero wait.
bool BusSession::slot(uint8_t sent, uint8_t& echo, Clock::time_point deadline) {
    m_port->write(&sent, 1);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return m_port->read(&echo, 1, std::max(left, std::chrono::milliseconds(0))) == 1;
}

ResetAnswer BusSession::reset() {
    if (!usable()) return ResetAnswer::no_echo;
    try {
        // The reset byte is sent at the lower speed, and the speed goes back up right after its
        // echo, before any outcome is judged.
        m_port->set_speed(kResetBaud);
        m_port->flush();
        uint8_t answer = 0;
        bool answered = slot(kResetPulse, answer, Clock::now() + m_bus->timings().reset_answer);
        m_port->set_speed(kSlotBaud);
        if (!answered) {
            fail(code::failed, "no answer to a reset pulse within " +
                                   ms(m_bus->timings().reset_answer) +
                                   " (no adapter on the port, or the line is broken)");
            return ResetAnswer::no_echo;
        }
        // The master drives the low nibble itself; only the devices' presence pulse may
        // pull the high nibble down.
        if ((answer & 0x0F) != 0) {
            fail(code::failed, "the reset pulse came back as " + hex(answer));
            return ResetAnswer::wrong_echo;
        }
        // An unchanged echo means nothing pulled the line: 0xF0 back is an empty bus, while 0xE0
        // or 0x90 passes as presence.
        if (answer == kResetPulse) {
            fail(code::failed, "no device answered the reset pulse");
            return ResetAnswer::empty;
        }
        // A zero echo passes the low-nibble check, so it is told apart from a presence pulse here.
        if (answer == 0x00) {
            fail(code::failed, "the bus is held low (short circuit)");
            return ResetAnswer::shorted;
        }
        return ResetAnswer::presence;
    } catch (const Error& e) {
        fail(code::failed, e.what());
        return ResetAnswer::no_echo;
    }
}

int BusSession::write_byte(uint8_t byte) {
    if (!usable()) return code::failed;
    try {
        m_port->flush();
        auto deadline = Clock::now() + m_bus->timings().byte_limit;
        for (int i = 0; i < 8; ++i) {
            // Bits go out least significant first: 0x44 sends 0, 0, 1, 0, 0, 0, 1, 0.
            bool bit = ((byte >> i) & 0x01) != 0;
            uint8_t echo = 0;
            if (!slot(bit ? kWriteOne : kWriteZero, echo, deadline)) {
                return fail(code::failed, "no echo while writing " + hex(byte) + " within " +
                                              ms(m_bus->timings().byte_limit));
            }
            // A write slot must echo the bit sent; a 1 that reads back as 0 means something else
            // pulled the line.
            if (((echo & 0x01) != 0) != bit) {
                return fail(code::failed, "writing " + hex(byte) + ", bit " +
                                              std::to_string(i) + " came back as " +
                                              hex(echo) + " (the bus is disturbed)");
            }
        }
        return code::ok;
    } catch (const Error& e) {
        return fail(code::failed, e.what());
    }
}

int BusSession::read_byte(uint8_t& byte) {
    if (!usable()) return code::failed;
    try {
        m_port->flush();
        uint8_t result = 0;
        for (int i = 0; i < 8; ++i) {
            uint8_t echo = 0;
            // Unlike write_byte, each read slot gets a fresh slot_answer deadline.
            if (!slot(kWriteOne, echo, Clock::now() + m_bus->timings().slot_answer)) {
                return fail(code::failed, "no echo of a read slot within " +
                                              ms(m_bus->timings().slot_answer));
            }
            // Shifting right and setting bit 7 fills the byte least significant bit first, so
            // after eight slots the first bit read sits in bit 0.
            result = static_cast<uint8_t>(result >> 1);
            if (echo & 0x01) result |= 0x80;
        }
        byte = result;
        return code::ok;
    } catch (const Error& e) {
        return fail(code::failed, e.what());
    }
}

int BusSession::write_bit(bool bit) {
    if (!usable()) return code::failed;
    try {
        m_port->flush();
        uint8_t echo = 0;
        if (!slot(bit ? kWriteOne : kWriteZero, echo,
                  Clock::now() + m_bus->timings().slot_answer)) {
            return fail(code::failed,
                        "no echo of a written bit within " + ms(m_bus->timings().slot_answer));
        }
        if (((echo & 0x01) != 0) != bit) {
            return fail(code::failed, "a written " + std::string(bit ? "1" : "0") +
                                          " came back as " + hex(echo) +
                                          " (the bus is disturbed)");
        }
        return code::ok;
    } catch (const Error& e) {
        return fail(code::failed, e.what());
    }
}

int BusSession::read_bit(bool& bit) {
    if (!usable()) return code::failed;
    try {
        m_port->flush();
        uint8_t echo = 0;
        if (!slot(kWriteOne, echo, Clock::now() + m_bus->timings().slot_answer)) {
            return fail(code::failed,
                        "no echo of a read slot within " + ms(m_bus->timings().slot_answer));
        }
        bit = (echo & 0x01) != 0;
        return code::ok;
    } catch (const Error& e) {
        return fail(code::failed, e.what());
    }
}

int BusSession::read_scratchpad(Scratchpad& scratchpad) {
    // Each failing step returns its own code, so the caller can tell the command, the eight data
    // bytes, the CRC byte and a CRC mismatch apart.
    if (!usable()) return code::scratchpad_command;
    if (write_byte(kReadScratchpad) != code::ok) return code::scratchpad_command;
    uint8_t crc = 0;
    for (size_t i = 0; i < 8; ++i) {
        if (read_byte(scratchpad[i]) != code::ok) return code::scratchpad_data;
        crc = crc8_update(crc, scratchpad[i]);
    }
    if (read_byte(scratchpad[8]) != code::ok) return code::scratchpad_crc_byte;
    if (crc != scratchpad[8]) {
        return fail(code::scratchpad_crc, "scratchpad CRC " + hex(scratchpad[8]) +
                                              " does not match the data (" + hex(crc) + ")");
    }
    // Zeros carry a matching CRC of zero: what a bus held low reads, not a sensor's answer.
    if (std::all_of(scratchpad.begin(), scratchpad.end(), [](uint8_t b) { return b == 0; })) {
        return fail(code::scratchpad_crc, "the scratchpad read as zeros (the bus is held low)");
    }
    return 0;
}

TemperatureResult BusSession::read_temperature(const Rom& rom) {
    TemperatureResult result;
    if (!usable()) {
        result.code = m_open_result;
        return result;
    }
    // Every failure once the port is open passes through here: the port-level text from fail gets
    // the ROM in front, and the value becomes no_value.
    auto sensor_failure = [&](int step) {
        // The bus primitives name the port; the reader needs the sensor as well.
        m_last_error = "1-Wire sensor " + rom_text(rom) + ": " + m_last_error;
        result.code = step;
        result.value = no_value;
        return result;
    };

    ResetAnswer answer = reset();
    // The sensor is selected twice: ConvertT starts the conversion, and after the wait a fresh
    // reset and MatchRom address the same sensor for ReadScratchpad.
    if (answer != ResetAnswer::presence) return sensor_failure(code::match_rom);
    if (write_byte(kMatchRom) != code::ok) return sensor_failure(code::match_rom);
    for (uint8_t b : rom) {
        if (write_byte(b) != code::ok) return sensor_failure(code::rom_bytes);
    }
    if (write_byte(kConvertT) != code::ok) return sensor_failure(code::convert);

    // The conversion takes its time on the sensor; a stop must not wait for it.
    {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // The predicate never holds, so this returns only when the conversion time runs out or the
        // stop token fires; the local mutex exists only to satisfy wait_for.
        wake.wait_for(lock, m_stop, m_bus->timings().conversion, [] { return false; });
    }
    if (m_stop.stop_requested()) {
        fail(code::stopped, "stopped during a conversion");
        return sensor_failure(code::stopped);
    }

    answer = reset();
    if (answer != ResetAnswer::presence) return sensor_failure(code::match_rom_again);
    if (write_byte(kMatchRom) != code::ok) return sensor_failure(code::match_rom_again);
    for (uint8_t b : rom) {
        if (write_byte(b) != code::ok) return sensor_failure(code::rom_bytes_again);
    }

    Scratchpad scratchpad{};
    if (read_scratchpad(scratchpad) != 0) return sensor_failure(code::scratchpad);

    // A reading that does not decode is not a failed step: the result goes back as it was
    // initialized, with only m_last_error saying why.
    if (auto t = scratchpad_temperature(rom[0], scratchpad)) {
        result.value = *t;
        m_last_error.clear();
    } else {
        fail(code::ok, "the reading is out of range or the sensor reports no count per degree");
        m_last_error = "1-Wire sensor " + rom_text(rom) + ": " + m_last_error;
    }
    return result;
}

int BusSession::search_next(SearchState& state, Rom& rom) {
    if (!usable()) return m_open_result;
    if (state.done) return code::no_more_devices;
    // done is set first and cleared only when the 0 side is taken at a discrepancy, so a pass
    // without such a branch is the last one.
    state.done = true;

    ResetAnswer answer = reset();
    // An empty bus ends the search like a finished one, not as an error.
    if (answer == ResetAnswer::empty) return code::no_more_devices;
    if (answer != ResetAnswer::presence) return code::search_command;
    if (write_byte(kSearchRom) != code::ok) return code::search_command;

    Rom found{};
    int marker = 0;
    for (int i = 1; i <= 64; ++i) {
        // Bit i, counted from 1, lives in byte (i-1)/8 at bit (i-1)%8: bit 10 is byte 1, mask
        // 0x02.
        const size_t byte_index = static_cast<size_t>((i - 1) / 8);
        const uint8_t mask = static_cast<uint8_t>(1u << ((i - 1) % 8));
        bool bit = false;
        bool complement = false;
        if (read_bit(bit) != code::ok) return code::search_bit;
        if (read_bit(complement) != code::ok) return code::search_complement;
        // Bit and complement both read 1 only when no device pulls the line, so the search cannot
        // go on.
        if (bit && complement) {
            return fail(code::search_no_answer,
                        "no device answered bit " + std::to_string(i) + " of the search");
        }
        bool direction = bit;
        // With last_discrepancy 5, a conflict at bit 3 repeats last_rom's bit, one at bit 5 takes
        // 1, and one at bit 7 takes 0 and becomes the new marker.
        if (bit == complement) {
            // Devices differ here: follow the earlier path below the last branch point,
            // take the 1 side at it, and the 0 side (a branch point for next time) above.
            if (i < state.last_discrepancy) {
                direction = (state.last_rom[byte_index] & mask) != 0;
            } else {
                direction = i == state.last_discrepancy;
            }
            if (!direction) {
                marker = i;
                state.done = false;
            }
        }
        if (direction) found[byte_index] |= mask;
        if (write_bit(direction) != code::ok) return code::search_direction;
    }
    // The highest bit where the 0 side was taken is where the next pass branches; 0 means no
    // branch is left.
    state.last_discrepancy = marker;
    state.last_rom = found;
    rom = found;
    // state and rom are updated before the CRC check, so a failing ROM is both returned and
    // recorded.
    if (!rom_valid(found)) {
        return fail(code::search_crc, "the ROM " + rom_text(found) + " found fails its CRC");
    }
    return code::ok;
}

SearchResult BusSession::search_all() {
    SearchResult result;
    if (!usable()) {
        result.code = m_open_result;
        return result;
    }
    SearchState state;
    // The stop token is checked between passes only; each pass runs a full 64-bit search.
    for (size_t count = 0; count < kMaxDevices; ++count) {
        if (m_stop.stop_requested()) {
            result.code = fail(code::stopped, "stopped during a search");
            return result;
        }
        Rom rom{};
        int step = search_next(state, rom);
        if (step == code::no_more_devices) {
            result.code = 0;
            m_last_error.clear();
            return result;
        }
        if (step != code::ok) {
            result.code = step;
            return result;
        }
        // A ROM found again is kept once, while count still counts every pass toward the limit.
        if (std::find(result.roms.begin(), result.roms.end(), rom) == result.roms.end()) {
            result.roms.push_back(rom);
        }
    }
    result.code = fail(code::failed, "the search did not end after " +
                                         std::to_string(kMaxDevices) + " devices");
    return result;
}

// ---- OneWireBus --------------------------------------------------------------------------

OneWireBus::OneWireBus(std::string device_path, BusTimings timings)
    : m_device_path(std::move(device_path)), m_timings(timings) {}

BusSession OneWireBus::acquire(std::stop_token stop) {
    {
        std::unique_lock lock(m_mutex);
        // wait with a stop_token returns the predicate's value, so false means a stop came while
        // another session still held the bus.
        if (!m_released.wait(lock, stop, [this] { return !m_held; })) {
            return BusSession(*this, std::move(stop), code::stopped);
        }
        m_held = true;
    }
    return BusSession(*this, std::move(stop), 0);
}

void OneWireBus::release() {
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
    }
    // Notifying after the unlock lets a woken acquire take the mutex at once.
    m_released.notify_all();
}

// ---- BusRegistry -------------------------------------------------------------------------

BusRegistry& BusRegistry::shared() {
    static BusRegistry registry;
    return registry;
}

std::shared_ptr<OneWireBus> BusRegistry::bus(const std::string& device_path) {
    std::string key = device_path;
    // realpath resolves links and relative parts, so two spellings of one port share a bus; when
    // it fails, for example for a missing device, the path serves as given.
    if (char* real = ::realpath(device_path.c_str(), nullptr)) {
        key = real;
        ::free(real);
    }
    std::lock_guard lock(m_mutex);
    auto& slot = m_buses[key];
    // The bus keeps the path as given, not the resolved key, and gets the registry's timings when
    // it is first requested.
    if (!slot) slot = std::make_shared<OneWireBus>(device_path, m_timings);
    return slot;
}

}  // namespace ov::onewire

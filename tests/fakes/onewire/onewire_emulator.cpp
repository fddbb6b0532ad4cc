/*
 * Answers the serial port's bytes as a passive 1-Wire adapter with sensors on its bus would.
 * serve() waits on the pseudo-terminal's master side and the eventfd, reads a batch, takes the
 * line's output speed and hands each byte under m_mutex to handle(). handle() checks the byte
 * against the speed, turns a reset into reset_pulse() and a slot into time_slot(), applies any
 * echo fault and queues the reply; the replies are written after the lock is released. Each Sensor
 * is a state machine stepped one slot at a time: every device's drive() is asked before any
 * sample() sees the combined line. The test-thread setters take the same mutex.
 */
#include "fakes/onewire/onewire_emulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace ov::fakes {
namespace {

// A reset is sent as 0xF0 at 9600 baud; when no device answers, the adapter echoes it unchanged,
// and reset_pulse() returns exactly that when every sensor is missing.
constexpr uint8_t kResetPulse = 0xF0;
constexpr uint8_t kPresenceAnswer = 0xE0;  // the presence pulse pulls bit 4 low
constexpr uint8_t kSlotOne = 0xFF;
constexpr uint8_t kSlotZero = 0x00;
constexpr uint8_t kPulledLow = 0xFC;  // a read slot a device held low past the sample point

// Formats one byte as 0x followed by two upper-case hex digits; the four characters plus the
// terminator fit text[5].
std::string hex(uint8_t byte) {
    char text[5];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// Speeds are the termios B-constants that cfgetospeed returns, not baud numbers, so any other
// value gets a generic name in the error text.
const char* speed_name(unsigned speed) {
    switch (speed) {
        case B1200: return "1200";
        case B2400: return "2400";
        case B4800: return "4800";
        case B9600: return "9600";
        case B19200: return "19200";
        case B38400: return "38400";
        case B57600: return "57600";
        case B115200: return "115200";
        case B230400: return "230400";
        default: return "an unknown speed";
    }
}

}  // namespace

// One device's view of the bus: state says what the next slot means, bit and step count progress
// within the current phase, and out holds the bytes being sent, least significant bit first.
struct OneWireEmulator::Sensor {
    enum class State { idle, rom_command, match, search, read_rom, function, sending };

    OneWireRom rom{};
    std::array<uint8_t, 9> scratchpad{};
    std::array<uint8_t, 8> reading{};
    bool bad_crc = false;
    bool missing = false;
    unsigned conversions = 0;

    State state = State::idle;
    int bit = 0;        // bits done in the current phase
    int step = 0;       // search: 0 sends the bit, 1 its complement, 2 takes the direction
    uint8_t shift = 0;  // the command byte coming in
    std::vector<uint8_t> out;

    // ROM bits go out byte 0 first, least significant bit first; i runs 0 to 63, so i = 9 is bit 1
    // of rom[1].
    bool rom_bit(int i) const { return (rom[static_cast<size_t>(i / 8)] >> (i % 8)) & 0x01; }

    // A missing sensor goes idle on reset and so ignores the whole transaction; after
    // set_missing(false) it rejoins only at the next reset.
    void start_reset() {
        state = missing ? State::idle : State::rom_command;
        bit = 0;
        shift = 0;
    }

    // What the device puts on the bus in the coming slot: false pulls it low.
    bool drive() const {
        // In search, step 0 drives the ROM bit and step 1 its complement; at step 2 the device
        // releases the line, so the master's direction bit alone decides the slot. Two devices
        // that differ both pull low in steps 0 and 1, and the master reads 0 and 0.
        switch (state) {
            case State::search:
                if (step == 0) return rom_bit(bit);
                if (step == 1) return !rom_bit(bit);
                return true;
            case State::read_rom:
            case State::sending:
                // Past the end of out the device releases the line, so extra read slots read as
                // 1s.
                if (static_cast<size_t>(bit) >= out.size() * 8) return true;
                return (out[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 0x01;
            default: return true;
        }
    }

    // Bits arrive least significant first: each goes in at bit 7 and shifts right, so after eight
    // slots shift holds the whole byte; the method returns true on the eighth.
    bool take_command_bit(bool line) {
        shift = static_cast<uint8_t>((shift >> 1) | (line ? 0x80 : 0x00));
        return ++bit == 8;
    }

    void to_function() {
        state = State::function;
        bit = 0;
        shift = 0;
    }

    void sample(bool line) {
        switch (state) {
            case State::idle: return;
            case State::rom_command:
                if (!take_command_bit(line)) return;
                bit = 0;
                step = 0;
                // The byte picks the ROM command: 0x55 matches a ROM, 0xCC skips straight to a
                // function command, 0xF0 searches and 0x33 sends this ROM. Any other byte leaves
                // the device idle until the next reset.
                switch (shift) {
                    case 0x55: state = State::match; break;
                    case 0xCC: to_function(); break;
                    case 0xF0: state = State::search; break;
                    case 0x33:
                        state = State::read_rom;
                        out.assign(rom.begin(), rom.end());
                        break;
                    default: state = State::idle; break;
                }
                return;
            case State::match:
                // Each master bit must equal this device's ROM bit; one mismatch drops the device
                // for the rest of the transaction, and 64 matches select it.
                if (line != rom_bit(bit)) {
                    state = State::idle;
                } else if (++bit == 64) {
                    to_function();
                }
                return;
            case State::search:
                // The first two slots of each bit carry the devices' own answers and are only
                // counted; the third carries the master's chosen direction.
                if (step < 2) {
                    ++step;
                    return;
                }
                step = 0;
                if (line != rom_bit(bit)) {
                    state = State::idle;
                } else if (++bit == 64) {
                    to_function();
                }
                return;
            case State::read_rom:
                // The master's read slots are only counted here; the bits themselves come from
                // drive().
                if (++bit == 64) to_function();
                return;
            case State::function:
                if (!take_command_bit(line)) return;
                // 0x44 copies the reading into scratchpad bytes 0-7 at once, with no conversion
                // delay. 0xBE sends all nine bytes with a fresh CRC over the first eight, which is
                // altered by XOR with 0x5A when bad_crc is set.
                if (shift == 0x44) {
                    std::copy(reading.begin(), reading.end(), scratchpad.begin());
                    ++conversions;
                    state = State::idle;  // read slots now see 1s: the conversion is done
                } else if (shift == 0xBE) {
                    scratchpad[8] = OneWireEmulator::crc8(scratchpad.data(), 8);
                    if (bad_crc) scratchpad[8] = static_cast<uint8_t>(scratchpad[8] ^ 0x5A);
                    out.assign(scratchpad.begin(), scratchpad.end());
                    state = State::sending;
                    bit = 0;
                } else {
                    state = State::idle;
                }
                return;
            // The device stays in sending after the ninth byte; further slots read 1s until a
            // reset.
            case State::sending: ++bit; return;
        }
    }
};

// Any failure to open the pseudo-terminal pair or the eventfd throws before the thread starts, so
// a half-built emulator never serves.
OneWireEmulator::OneWireEmulator() {
    m_master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!m_master.valid() || ::grantpt(m_master.get()) != 0 || ::unlockpt(m_master.get()) != 0) {
        throw std::runtime_error("1-Wire emulator: cannot create a pseudo-terminal");
    }
    char name[128];
    if (::ptsname_r(m_master.get(), name, sizeof name) != 0) {
        throw std::runtime_error("1-Wire emulator: cannot name the pseudo-terminal");
    }
    m_device_path = name;
    m_slave.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    m_wake.reset(::eventfd(0, EFD_CLOEXEC));
    if (!m_slave.valid() || !m_wake.valid()) {
        throw std::runtime_error("1-Wire emulator: cannot open " + m_device_path);
    }
    // Raw until the port under test sets its own mode, so nothing is echoed by the terminal.
    termios tio{};
    ::tcgetattr(m_slave.get(), &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    ::tcsetattr(m_slave.get(), TCSANOW, &tio);
    m_thread = std::thread([this] { serve(); });
}

// Signals the eventfd so that serve() returns from poll, then joins; the descriptors close only
// afterwards, as the members are destroyed.
OneWireEmulator::~OneWireEmulator() {
    uint64_t one = 1;
    if (::write(m_wake.get(), &one, sizeof one) < 0) {
        // The thread cannot be told; it still ends when the master side closes below.
    }
    if (m_thread.joinable()) m_thread.join();
}

// Family in byte 0, the low 48 bits of serial little-endian in bytes 1-6, and the CRC of bytes 0-6
// in byte 7. For example, serial 0x0A0B gives 0x0B and 0x0A in bytes 1-2 and zeros after them;
// bits above 48 are dropped.
OneWireRom OneWireEmulator::make_rom(uint8_t family, uint64_t serial) {
    OneWireRom rom{};
    rom[0] = family;
    for (size_t i = 1; i <= 6; ++i) rom[i] = static_cast<uint8_t>(serial >> (8 * (i - 1)));
    rom[7] = crc8(rom.data(), 7);
    return rom;
}

uint8_t OneWireEmulator::crc8(const uint8_t* data, size_t size) {
    // Bit by bit, the way the sensors compute it: feed back into bits 2 and 3 after shifting.
    uint8_t crc = 0;
    // Each byte's bits go in least significant first, and 0x8C holds the feedback taps in
    // reflected form. Run over all eight ROM bytes, CRC included, the result is 0.
    for (size_t i = 0; i < size; ++i) {
        for (int b = 0; b < 8; ++b) {
            const bool in = ((data[i] >> b) & 0x01) != 0;
            const bool feedback = ((crc & 0x01) != 0) != in;
            crc = static_cast<uint8_t>(crc >> 1);
            if (feedback) crc ^= 0x8C;
        }
    }
    return crc;
}

void OneWireEmulator::add_sensor(const OneWireRom& rom) {
    // The Sensor is built before the lock is taken; only the push_back needs the lock.
    auto s = std::make_unique<Sensor>();
    s->rom = rom;
    // The power-on reading of 85 degrees, as both families hold it before a conversion.
    if (rom[0] == 0x10) {
        s->scratchpad = {0xAA, 0x00, 0x4B, 0x46, 0xFF, 0xFF, 0x0C, 0x10, 0x00};
    } else {
        s->scratchpad = {0x50, 0x05, 0x4B, 0x46, 0x7F, 0xFF, 0x0C, 0x10, 0x00};
    }
    // A family-0x10 ROM gets that layout, and any other family gets the second one. The reading
    // starts as a copy of bytes 0-7, so CONVERT T before any set_reading keeps 85 degrees; byte 8
    // is recomputed on every read.
    std::copy_n(s->scratchpad.begin(), 8, s->reading.begin());
    std::lock_guard lock(m_mutex);
    m_sensors.push_back(std::move(s));
}

// Callers hold m_mutex; an unknown ROM throws logic_error, and the caller's lock_guard releases
// the mutex as it unwinds.
OneWireEmulator::Sensor& OneWireEmulator::sensor(const OneWireRom& rom) {
    for (auto& s : m_sensors) {
        if (s->rom == rom) return *s;
    }
    throw std::logic_error("1-Wire emulator: no such sensor");
}

const OneWireEmulator::Sensor& OneWireEmulator::sensor(const OneWireRom& rom) const {
    for (const auto& s : m_sensors) {
        if (s->rom == rom) return *s;
    }
    throw std::logic_error("1-Wire emulator: no such sensor");
}

void OneWireEmulator::set_reading(const OneWireRom& rom, const std::array<uint8_t, 8>& bytes) {
    std::lock_guard lock(m_mutex);
    sensor(rom).reading = bytes;
}

void OneWireEmulator::set_temperature(const OneWireRom& rom, double celsius) {
    std::array<uint8_t, 8> bytes{};
    if (rom[0] == 0x10) {
        // Whole degrees in half-degree units (bit 0 clear), refined by the count remaining.
        const int whole = static_cast<int>(std::floor(celsius + 0.25));
        // For 25.0: whole is 25, remain 12 and half_degrees 50, so bytes 0-1 are 0x32 0x00 and
        // byte 6 is 12. For -0.5: whole is -1, remain 4, and bytes 0-1 are 0xFE 0xFF.
        const int remain = static_cast<int>(std::lround(12.0 - 16.0 * (celsius - whole)));
        const int half_degrees = whole * 2;
        bytes = {static_cast<uint8_t>(half_degrees & 0xFF),
                 static_cast<uint8_t>(half_degrees < 0 ? 0xFF : 0x00),
                 0x4B,
                 0x46,
                 0xFF,
                 0xFF,
                 static_cast<uint8_t>(remain),
                 0x10};
    } else {
        // Signed sixteenths of a degree in two's complement over bytes 0-1. 25.0625 gives 401 =
        // 0x0191, so the bytes are 0x91 0x01; -10.125 gives -162, so they are 0x5E 0xFF.
        const int sixteenths = static_cast<int>(std::lround(celsius * 16.0));
        bytes = {static_cast<uint8_t>(sixteenths & 0xFF),
                 static_cast<uint8_t>((sixteenths >> 8) & 0xFF),
                 0x4B,
                 0x46,
                 0x7F,
                 0xFF,
                 0x0C,
                 0x10};
    }
    // The bytes are built without the lock; set_reading takes it.
    set_reading(rom, bytes);
}

void OneWireEmulator::set_bad_crc(const OneWireRom& rom, bool bad) {
    std::lock_guard lock(m_mutex);
    sensor(rom).bad_crc = bad;
}

void OneWireEmulator::set_missing(const OneWireRom& rom, bool missing) {
    std::lock_guard lock(m_mutex);
    Sensor& s = sensor(rom);
    s.missing = missing;
    // A sensor taken off in the middle of a transaction is set idle, so coming back does not
    // resume where it left off.
    if (missing) s.state = Sensor::State::idle;
}

void OneWireEmulator::set_shorted(bool shorted) {
    std::lock_guard lock(m_mutex);
    m_shorted = shorted;
}

void OneWireEmulator::set_echo_fault(EchoFault fault, unsigned after_bytes) {
    std::lock_guard lock(m_mutex);
    m_fault = fault;
    // after_bytes counts handled bytes, including those with protocol errors; the fault applies
    // from the byte after that many.
    m_fault_delay = after_bytes;
}

std::vector<std::string> OneWireEmulator::protocol_errors() const {
    std::lock_guard lock(m_mutex);
    return m_errors;
}

unsigned OneWireEmulator::resets() const {
    std::lock_guard lock(m_mutex);
    return m_resets;
}

unsigned OneWireEmulator::conversions(const OneWireRom& rom) const {
    std::lock_guard lock(m_mutex);
    return sensor(rom).conversions;
}

// Called with m_mutex held. Every reset is counted, shorted or not. Every sensor restarts, and
// missing ones go idle; the presence answer comes back when at least one sensor is present.
uint8_t OneWireEmulator::reset_pulse() {
    ++m_resets;
    if (m_shorted) return 0x00;
    bool present = false;
    for (auto& s : m_sensors) {
        s->start_reset();
        present = present || !s->missing;
    }
    return present ? kPresenceAnswer : kResetPulse;
}

// Wired-AND: the line starts as the master's bit, and any live device driving 0 pulls it low. All
// drives are taken before any sample, so a device that changes state in this slot cannot alter
// what another device drives in the same slot.
uint8_t OneWireEmulator::time_slot(uint8_t sent) {
    if (m_shorted) return 0x00;
    bool line = sent == kSlotOne;
    for (auto& s : m_sensors) {
        if (!s->missing) line = line && s->drive();
    }
    for (auto& s : m_sensors) {
        if (!s->missing) s->sample(line);
    }
    // In a write-0 slot the master holds the line low anyway, so its echo is always 0x00; a read
    // slot echoes 0xFF, or 0xFC when pulled low.
    if (sent == kSlotZero) return kSlotZero;
    return line ? kSlotOne : kPulledLow;
}

void OneWireEmulator::handle(uint8_t byte, unsigned speed, std::vector<uint8_t>& replies) {
    uint8_t reply = byte;
    // Speed and byte must agree: 0xF0 at 115200 is not a reset and 0xFF at 9600 is not a slot;
    // both fall to the error branch and are echoed unchanged.
    if (speed == B9600 && byte == kResetPulse) {
        reply = reset_pulse();
    } else if (speed == B115200 && (byte == kSlotOne || byte == kSlotZero)) {
        reply = time_slot(byte);
    } else {
        std::string error = "byte " + hex(byte) + " at " + speed_name(speed) + " baud";
        if (byte == kResetPulse) {
            error += ": a reset pulse must be sent at 9600 baud";
        } else if (speed == B9600) {
            error += ": only a reset pulse (0xF0) belongs at 9600 baud";
        } else {
            error += ": a time slot is 0xFF or 0x00 at 115200 baud";
        }
        m_errors.push_back(error);
    }

    // While the delay counts down, bytes are echoed normally. After that, no_echo drops each reply
    // and wrong_echo sends its complement, so 0xE0 becomes 0x1F.
    if (m_fault != EchoFault::none && m_fault_delay > 0) {
        --m_fault_delay;
    } else if (m_fault == EchoFault::no_echo) {
        return;
    } else if (m_fault == EchoFault::wrong_echo) {
        reply = static_cast<uint8_t>(~reply);
    }
    replies.push_back(reply);
}

// Returns when the eventfd fires, when poll fails other than by EINTR, or when a read of the
// master side hits end of file or an error.
void OneWireEmulator::serve() {
    ::pthread_setname_np(::pthread_self(), "onewire-emu");
    uint8_t buffer[256];
    std::vector<uint8_t> replies;
    for (;;) {
        pollfd fds[2] = {{m_master.get(), POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake check comes first, so a stop request wins even when bytes are waiting.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        ssize_t n = ::read(m_master.get(), buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return;
        }
        // The sender waits for each echo before it changes the speed, so the line's speed
        // now is the speed these bytes were sent at.
        termios tio{};
        ::tcgetattr(m_master.get(), &tio);
        const unsigned speed = ::cfgetospeed(&tio);
        // All bytes of one read are handled under one hold of the lock, so a setter cannot land
        // between two bytes of the same batch; the writes follow outside the lock.
        replies.clear();
        {
            std::lock_guard lock(m_mutex);
            for (ssize_t i = 0; i < n; ++i) handle(buffer[i], speed, replies);
        }
        size_t done = 0;
        // Writes until the whole batch is out; a failed or zero-length write drops the rest of the
        // replies.
        while (done < replies.size()) {
            ssize_t w = ::write(m_master.get(), replies.data() + done, replies.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += static_cast<size_t>(w);
        }
    }
}

}  // namespace ov::fakes

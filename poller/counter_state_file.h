#pragma once
// The counter state file "Orvane.dat" in the data folder: the running state of every device
// reader (each measure's value storage and the reader's open check alarms) and the open trap
// alarms, written after every completed poll cycle and read back when polling starts, so
// that a restart neither loses the last counter readings nor forgets open alarms: a trap
// alarm comes back and is released when its hold time is up, as if polling had gone on. It
// belongs to the engine alone.
//
// Form (little-endian; int32 = 4 bytes; blob = int32 length and that many bytes; text = a
// blob of UTF-8 bytes):
//   int32 format tag "OVST" (0x5453564F), int32 format version (2);
//   int32 trap alarm count, per open trap alarm: blob(8) raise time, int32 written flag,
//   int32 device id, text device name, text device address, int32 trap id, text trap name,
//   int32 notification profile id, text profile name, text alarm text. Each is whole in
//   itself, so it is restored (and released) whatever became of its device or trap;
//   int32 device count; per device reader, in the order of the device list: int32 device
//   id, int32 item count, per item int32 item id, int32 item tag (-2 a group, -1 a measure
//   without type, else its measure type's id) and, for a measure with a type, its value as
//   the type writes it (write_value); int32 record count, per open alarm: blob(8) raise
//   time, blob(8) release time, int32 device id, int32 check id, blob(8) raise value,
//   blob(8) release value, int32 written flag.
// Version 1 (written before trap alarms were kept) has no trap alarm part; it is read as
// well.
//
// The file is outside input when it is read: every count and length is checked against the
// bytes left, and reading stops at the first part that cannot be applied with certainty (a
// device, measure or group no longer configured, a measure whose type changed, a value of
// the wrong form, a file that ends early). Each part is read whole before any of it is
// applied, so only complete parts are restored. An alarm whose check no longer exists is
// skipped.
//
// Threads: read in Start before the poll thread runs, written by the poll thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/config_blob.h"
#include "platform/complaint.h"
#include "poller/counter_state_store.h"

namespace ov::poller {

inline constexpr int32_t state_file_tag = 0x5453564F;  // "OVST"
inline constexpr int32_t state_file_version = 2;
// The form without trap alarms, still read.
inline constexpr int32_t state_file_version_without_traps = 1;
// A longer text of a trap alarm is not read (the alarm text is at most 1023 characters).
inline constexpr size_t state_text_limit = 64 * 1024;
inline constexpr int32_t state_item_group = -2;
inline constexpr int32_t state_item_untyped = -1;
// A larger file is not read.
inline constexpr size_t state_file_size_limit = size_t{512} << 20;

// What a read restored.
struct StateRestore {
    int32_t stored_devices = 0;    // device blocks the file holds
    int32_t restored_devices = 0;  // blocks applied
    int32_t restored_alarms = 0;
    int32_t skipped_alarms = 0;  // alarms whose check is gone
    int32_t restored_trap_alarms = 0;
    // Why reading stopped before the end; empty when every block was applied.
    std::string problem;
};

// Applies the bytes of a state file to the engine's devices and readers, and appends the
// trap alarms it holds to engine.trap_alarms (when given).
StateRestore restore_counter_state(const std::vector<uint8_t>& bytes, const EngineState& engine);

// The bytes of the state file for the engine as it stands, written into blob from its
// start (the blob's position is the length); 0 or a config_error code.
int write_counter_state(config_blob& blob, const EngineState& engine);

class CounterStateFile final : public CounterStateStore {
  public:
    // The file's path; the engine uses module_folder() + "Orvane.dat".
    explicit CounterStateFile(std::string path);

    // 0; -2 when the file could not be read; the errno when it could not be opened (a
    // missing file restores nothing and is not reported). What stops the restore, an empty
    // file included, is reported, naming the file.
    int32_t read_state(const EngineState& engine) override;
    // 0; -3 when the content could not be built or written; the errno when the temporary
    // file could not be created. The new content goes to a temporary file that then
    // replaces the old one, so the file always holds one whole state. Failures are
    // reported, repeats backed off.
    int32_t write_state(const EngineState& engine) override;

    const std::string& path() const { return m_path; }
    const StateRestore& last_restore() const { return m_last_restore; }

  private:
    void complain(const std::string& text);

    std::string m_path;
    std::string m_temporary_path;
    config_blob m_buffer;  // reused for every write
    StateRestore m_last_restore;
    ov::platform::Complaint m_write_complaint;
};

}  // namespace ov::poller

/*
 * Stores the configuration as a flat little-endian byte stream in a growable buffer with one
 * cursor, and reads it back. Writers call reserve, which grows the buffer in 1024-byte steps,
 * before put copies bytes and advances the cursor. Readers first confirm with check_remaining or
 * read_count that enough bytes remain, then get copies them out. Integers take 4 bytes and doubles
 * 8; strings, byte blobs and OIDs take a 4-byte count followed by their content, and string lists
 * a count followed by strings. The write and read functions return config_ok or an error code,
 * which config_error_text turns into a message.
 */
#include "model/config_blob.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "platform/cp1251.h"
#include "platform/error.h"

namespace {

// The buffer only grows in whole multiples of this many bytes; see reserve.
constexpr size_t growth_step = 1024;
// The largest length or count a stored int can carry.
constexpr size_t max_stored_count = static_cast<size_t>(std::numeric_limits<int32_t>::max());

// An old firmware template shipped its battery measure as "battary power ;evel"; stored
// texts that start like it are read as the corrected spelling. Texts shorter than 7 bytes
// ("bat", "batt") are common words and stay as stored.
constexpr std::string_view battery_misprint = "battary power ;evel";
constexpr std::string_view battery_corrected = "buttary power level";
constexpr size_t battery_fixup_minimum = 7;

}  // namespace

// Codes with their own text are matched first. Any other positive code is taken as an errno value,
// and the rest are reported by number.
std::string config_error_text(int code) {
    switch (code) {
        case config_ok:
            return "success";
        case config_error_truncated:
            return "configuration blob is truncated";
        case config_error_write:
            return "configuration could not be written";
        case config_error_cipher:
            return "configuration blob could not be enciphered or deciphered";
        case config_error_hash:
            return "configuration cipher key could not be released";
        case config_error_unknown_kind:
            return "configuration blob holds an item of an unknown kind";
        case config_error_block_size:
            return "configuration blob holds a value block of the wrong size";
        case config_error_format:
            return "configuration blob has an unknown format number (damaged, or enciphered "
                   "under another pass phrase)";
        default:
            break;
    }
    if (code > 0)
        return ov::errno_text(code);
    return "configuration error " + std::to_string(code);
}

// ---------------------------------------------------------------------------------------

config_blob::config_blob(size_t initial_capacity) : m_data(initial_capacity, 0) {}

// The given bytes become the whole buffer, with no growth space added.
config_blob config_blob::for_reading(std::vector<uint8_t> bytes) {
    config_blob blob;
    blob.m_data = std::move(bytes);
    return blob;
}

// Clamped to the buffer size, so rewinding or skipping can never point past the data.
void config_blob::set_position(size_t position) {
    m_position = position > m_data.size() ? m_data.size() : position;
}

// Only the bytes before the cursor count as written; the zero-filled growth space after it is left
// out.
std::vector<uint8_t> config_blob::written() const {
    return std::vector<uint8_t>(m_data.begin(),
                                m_data.begin() + static_cast<std::ptrdiff_t>(m_position));
}

// Makes sure n bytes fit after the cursor, growing the zero-filled buffer if needed. On failure
// the buffer and cursor stay as they were.
int config_blob::reserve(size_t n) {
    const size_t free = m_data.size() - m_position;
    if (free >= n)
        return config_ok;
    const size_t missing = n - free;
    // Whole 1024-byte steps, and at least half the capacity again, so that a large
    // configuration is not copied over for every kilobyte it grows.
    size_t steps = (missing + growth_step - 1) / growth_step;
    // Worked case: size 20480, cursor 20000 and n 600 leave 480 free and 120 missing, which is one
    // step. Half the size is 10 steps, so the buffer grows by 10240 bytes to 30720.
    const size_t half_steps = m_data.size() / 2 / growth_step;
    if (steps < half_steps)
        steps = half_steps;
    // Rejects a growth whose byte total would overflow size_t, before any allocation is tried.
    if (steps > (std::numeric_limits<size_t>::max() - m_data.size()) / growth_step) {
        return config_error_write;
    }
    try {
        m_data.resize(m_data.size() + steps * growth_step, 0);
    } catch (const std::bad_alloc&) {
        return config_error_write;
    } catch (const std::length_error&) {
        return config_error_write;
    }
    return config_ok;
}

// Does no bounds check, so the caller must have reserved n bytes first, as write_bytes does. An
// empty copy returns early because data() of an empty buffer may be null, which memcpy does not
// accept even for zero bytes.
void config_blob::put(const void* bytes, size_t n) {
    if (n == 0)
        return;
    std::memcpy(m_data.data() + m_position, bytes, n);
    m_position += n;
}

// Does no bounds check, like put: callers first confirm through check_remaining or read_count that
// n bytes remain.
void config_blob::get(void* bytes, size_t n) {
    if (n == 0)
        return;
    std::memcpy(bytes, m_data.data() + m_position, n);
    m_position += n;
}

// ---------------------------------------------------------------------------------------

namespace blob_le {

// Writes the least significant byte first whatever the host byte order, so a blob reads the same
// on any machine.
void put_u32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

void put_i32(uint8_t* at, int32_t value) {
    put_u32(at, static_cast<uint32_t>(value));
}

void put_i64(uint8_t* at, int64_t value) {
    const auto u = static_cast<uint64_t>(value);
    put_u32(at, static_cast<uint32_t>(u));
    put_u32(at + 4, static_cast<uint32_t>(u >> 32));
}

// Stores the double's raw bit pattern, so get_double returns exactly the same value.
void put_double(uint8_t* at, double value) {
    put_i64(at, static_cast<int64_t>(std::bit_cast<uint64_t>(value)));
}

uint32_t get_u32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

int32_t get_i32(const uint8_t* at) {
    return static_cast<int32_t>(get_u32(at));
}

int64_t get_i64(const uint8_t* at) {
    const uint64_t u =
        static_cast<uint64_t>(get_u32(at)) | (static_cast<uint64_t>(get_u32(at + 4)) << 32);
    return static_cast<int64_t>(u);
}

double get_double(const uint8_t* at) {
    return std::bit_cast<double>(static_cast<uint64_t>(get_i64(at)));
}

}  // namespace blob_le

// ---------------------------------------------------------------------------------------

int write_bytes(config_blob& blob, const void* data, size_t n) {
    if (int rc = blob.reserve(n))
        return rc;
    blob.put(data, n);
    return config_ok;
}

int write_int(config_blob& blob, int32_t value) {
    uint8_t bytes[4];
    blob_le::put_i32(bytes, value);
    return write_bytes(blob, bytes, sizeof bytes);
}

int write_double(config_blob& blob, double value) {
    uint8_t bytes[8];
    blob_le::put_double(bytes, value);
    return write_bytes(blob, bytes, sizeof bytes);
}

// Reserves room for the count and the bytes together before writing either, so a failed growth
// never leaves a length without its data.
int write_blob(config_blob& blob, const void* data, size_t n) {
    if (n > max_stored_count)
        return config_error_write;
    if (int rc = blob.reserve(4 + n))
        return rc;
    if (int rc = write_int(blob, static_cast<int32_t>(n)))
        return rc;
    return write_bytes(blob, data, n);
}

int write_blob(config_blob& blob, const std::vector<uint8_t>& data) {
    return write_blob(blob, data.data(), data.size());
}

// Cuts the text at its first NUL, then converts it from UTF-8 to cp1251. The stored count is the
// length of the converted bytes, so "ab", NUL, "cd" is stored with count 2.
int write_string(config_blob& blob, const std::string& text) {
    std::string_view view(text);
    if (const size_t nul = view.find('\0'); nul != std::string_view::npos) {
        view = view.substr(0, nul);
    }
    const std::string stored = ov::platform::utf8_to_cp1251(view);
    return write_blob(blob, stored.data(), stored.size());
}

int write_oid(config_blob& blob, const snmp_oid& oid) {
    // The limit keeps the count, and the four bytes written per sub-identifier, within what a
    // stored int can describe.
    if (oid.size() > max_stored_count / 4)
        return config_error_write;
    if (int rc = blob.reserve(4 + oid.size() * 4))
        return rc;
    if (int rc = write_int(blob, static_cast<int32_t>(oid.size())))
        return rc;
    for (uint32_t sub : oid) {
        uint8_t bytes[4];
        blob_le::put_u32(bytes, sub);
        if (int rc = write_bytes(blob, bytes, sizeof bytes))
            return rc;
    }
    return config_ok;
}

// Each text reserves and writes its own bytes. An error partway leaves the count and the earlier
// texts already written.
int write_string_list(config_blob& blob, const std::vector<std::string>& texts) {
    if (texts.size() > max_stored_count)
        return config_error_write;
    if (int rc = write_int(blob, static_cast<int32_t>(texts.size())))
        return rc;
    for (const auto& text : texts) {
        if (int rc = write_string(blob, text))
            return rc;
    }
    return config_ok;
}

// ---------------------------------------------------------------------------------------

int expect_kind(const config_blob& blob, int32_t kind) {
    // Only peeks, so the kind stays in place for the item's own reader to consume. Fewer than 4
    // bytes counts as truncation, not as a wrong kind.
    if (blob.remaining() < 4)
        return config_error_truncated;
    return peek_int(blob) == kind ? config_ok : config_error_unknown_kind;
}

// Each record takes at least 4 bytes, so a count n needs 4n bytes left. A negative or larger count
// is reported as truncation, and the count's own 4 bytes stay consumed.
int read_record_count(config_blob& blob, int32_t& count) {
    int32_t n = 0;
    if (int rc = read_int(blob, n))
        return rc;
    if (n < 0 || check_remaining(blob, static_cast<int64_t>(n) * 4) != 0) {
        return config_error_truncated;
    }
    count = n;
    return config_ok;
}

int check_remaining(const config_blob& blob, int64_t n) {
    // A negative size, such as one from a negative stored count, is treated as truncation rather
    // than wrapping to a huge unsigned value.
    if (n < 0)
        return config_error_truncated;
    if (static_cast<uint64_t>(n) > blob.remaining())
        return config_error_truncated;
    return config_ok;
}

int32_t peek_int(const config_blob& blob) {
    // Returns 0 when fewer than 4 bytes remain, which looks the same as a stored 0, so callers
    // check the remaining bytes first, as expect_kind does.
    if (blob.remaining() < 4)
        return 0;
    return blob_le::get_i32(blob.data() + blob.position());
}

int read_int(config_blob& blob, int32_t& value) {
    if (int rc = check_remaining(blob, 4))
        return rc;
    uint8_t bytes[4];
    blob.get(bytes, sizeof bytes);
    value = blob_le::get_i32(bytes);
    return config_ok;
}

int read_double(config_blob& blob, double& value) {
    if (int rc = check_remaining(blob, 8))
        return rc;
    uint8_t bytes[8];
    blob.get(bytes, sizeof bytes);
    value = blob_le::get_double(bytes);
    return config_ok;
}

namespace {

// Reads a count and checks that count x element_size bytes remain; the position is only
// moved on success.
int read_count(config_blob& blob, int64_t element_size, int32_t& count) {
    const size_t start = blob.position();
    int32_t n = 0;
    if (int rc = read_int(blob, n))
        return rc;
    // The product is taken in 64 bits: n is at most 2^31 - 1 and element_size small.
    if (n < 0 || check_remaining(blob, static_cast<int64_t>(n) * element_size) != 0) {
        blob.set_position(start);
        return config_error_truncated;
    }
    count = n;
    return config_ok;
}

}  // namespace

// read_count has already confirmed that n bytes remain, so the copy needs no further check; data
// changes only on success.
int read_blob(config_blob& blob, std::vector<uint8_t>& data) {
    int32_t n = 0;
    if (int rc = read_count(blob, 1, n))
        return rc;
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    blob.get(bytes.data(), bytes.size());
    data = std::move(bytes);
    return config_ok;
}

int read_string(config_blob& blob, std::string& text) {
    int32_t n = 0;
    if (int rc = read_count(blob, 1, n))
        return rc;
    std::string stored(static_cast<size_t>(n), '\0');
    blob.get(stored.data(), stored.size());
    // Worked case: the 7 stored bytes "battary" match the start of the misprint and become
    // "buttary", the same length. A longer match, up to 19 bytes, is replaced by that many bytes
    // of the corrected text. This runs on the cp1251 bytes, before the NUL trimming.
    if (stored.size() >= battery_fixup_minimum && stored.size() <= battery_misprint.size() &&
        battery_misprint.substr(0, stored.size()) == stored) {
        stored = std::string(battery_corrected.substr(0, stored.size()));
    }
    // Stops at an embedded NUL, matching write_string, then converts from cp1251 to UTF-8.
    if (const size_t nul = stored.find('\0'); nul != std::string::npos)
        stored.resize(nul);
    text = ov::platform::cp1251_to_utf8(stored);
    return config_ok;
}

int read_oid(config_blob& blob, snmp_oid& oid) {
    int32_t n = 0;
    // Each sub-identifier is an unsigned 4-byte value, and read_count has confirmed 4n bytes. oid
    // is replaced only after all of them are read.
    if (int rc = read_count(blob, 4, n))
        return rc;
    snmp_oid result(static_cast<size_t>(n));
    for (auto& sub : result) {
        uint8_t bytes[4];
        blob.get(bytes, sizeof bytes);
        sub = blob_le::get_u32(bytes);
    }
    oid = std::move(result);
    return config_ok;
}

int read_string_list(config_blob& blob, std::vector<std::string>& texts) {
    // The cursor is saved before the count, so a failing text rewinds past the whole list and
    // leaves both texts and the cursor as they were.
    const size_t start = blob.position();
    // Every text takes at least its 4-byte length.
    int32_t n = 0;
    if (int rc = read_count(blob, 4, n))
        return rc;
    std::vector<std::string> result;
    for (int32_t i = 0; i < n; ++i) {
        std::string text;
        if (int rc = read_string(blob, text)) {
            blob.set_position(start);
            return rc;
        }
        result.push_back(std::move(text));
    }
    texts = std::move(result);
    return config_ok;
}

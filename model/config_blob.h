#pragma once
// The configuration blob: the byte stream every configuration item writes itself into and
// reads itself back from. Little-endian 32-bit integers, 8-byte IEEE doubles, texts as a
// length and their code page 1251 bytes, OIDs as a count and 32-bit sub-identifiers.
//
// Every reader checks the remaining length first and never trusts a stored count or
// length; every writer and reader returns 0 or one of the config_error codes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/snmp_value.h"

// Result codes of the blob primitives, of the item and configuration readers and writers,
// and of write_file/read_file. A positive code is an errno value (file errors).
enum config_error : int {
    config_ok = 0,
    // Fewer bytes remain than a field needs, a negative count or length, or a file that
    // yields no bytes.
    config_error_truncated = -2,
    // A field or the file could not be written.
    config_error_write = -3,
    // The cipher failed.
    config_error_cipher = -4,
    // The cipher's hash could not be released.
    config_error_hash = -5,
    // An item record starts with a kind code that its list cannot hold.
    config_error_unknown_kind = -6,
    // A stored value, threshold or check-state block does not have its type's size.
    config_error_block_size = -7,
    // The deciphered stream does not start with the configuration's format number: a
    // damaged file, or one enciphered under another pass phrase.
    config_error_format = -8,
};

// An English message for a result code ("configuration blob is truncated"); positive codes
// give the system's text for that errno.
std::string config_error_text(int code);

// The buffer: the bytes, the position (bytes written, or bytes read so far) and the
// capacity (bytes allocated when writing; the total size when reading).
class config_blob {
  public:
    // An empty buffer for writing that grows as fields are written.
    explicit config_blob(size_t initial_capacity = 0);
    // A buffer for reading (and deciphering in place): capacity = the size of the bytes.
    static config_blob for_reading(std::vector<uint8_t> bytes);

    uint8_t* data() { return m_data.data(); }
    const uint8_t* data() const { return m_data.data(); }
    size_t position() const { return m_position; }
    size_t capacity() const { return m_data.size(); }
    size_t remaining() const { return m_data.size() - m_position; }
    void set_position(size_t position);

    // The bytes written so far (the first position() bytes).
    std::vector<uint8_t> written() const;

    // Makes room for n more bytes at the position: the capacity grows in whole steps of
    // 1024 bytes. Returns 0, or config_error_write when the memory cannot be had.
    int reserve(size_t n);
    // Appends n bytes at the position (after reserve).
    void put(const void* bytes, size_t n);
    // Copies n bytes from the position and moves past them (after check_remaining).
    void get(void* bytes, size_t n);

  private:
    std::vector<uint8_t> m_data;
    size_t m_position = 0;
};

// Writers: 0 or config_error_write.
int write_int(config_blob& blob, int32_t value);
// n raw bytes, no count.
int write_bytes(config_blob& blob, const void* data, size_t n);
int write_double(config_blob& blob, double value);
// A UTF-8 text, stored in code page 1251 (a character outside it becomes "?"); an empty
// text is length 0. The text ends at its first NUL, as the stored form has no room for one.
int write_string(config_blob& blob, const std::string& text);
// Counted bytes: int length, then the bytes.
int write_blob(config_blob& blob, const void* data, size_t n);
int write_blob(config_blob& blob, const std::vector<uint8_t>& data);
// Counted OID: count of sub-identifiers, then each as uint32.
int write_oid(config_blob& blob, const snmp_oid& oid);
// Text list: count, then each text as write_string does.
int write_string_list(config_blob& blob, const std::vector<std::string>& texts);

// Readers: 0 or config_error_truncated; the output is only changed on success.
// 0 when at least n bytes remain, else config_error_truncated (also for n < 0).
int check_remaining(const config_blob& blob, int64_t n);
// The next int without moving; 0 when fewer than 4 bytes remain.
int32_t peek_int(const config_blob& blob);
// Checks that the next record of a list is of the class the list creates.
int expect_kind(const config_blob& blob, int32_t kind);
// A stored count of records; each record takes at least one int.
int read_record_count(config_blob& blob, int32_t& count);
int read_int(config_blob& blob, int32_t& value);
int read_double(config_blob& blob, double& value);
// A stored text converted to UTF-8; it ends at a stored NUL. The texts of an old battery
// misprint ("battary power ;evel" and its prefixes of 7 bytes or more) read corrected.
int read_string(config_blob& blob, std::string& text);
int read_blob(config_blob& blob, std::vector<uint8_t>& data);
int read_oid(config_blob& blob, snmp_oid& oid);
// Replaces the list's contents.
int read_string_list(config_blob& blob, std::vector<std::string>& texts);

// Explicit little-endian encoders, for value storage blocks and tests.
namespace blob_le {
void put_i32(uint8_t* at, int32_t value);
void put_i64(uint8_t* at, int64_t value);
void put_u32(uint8_t* at, uint32_t value);
void put_double(uint8_t* at, double value);
int32_t get_i32(const uint8_t* at);
int64_t get_i64(const uint8_t* at);
uint32_t get_u32(const uint8_t* at);
double get_double(const uint8_t* at);
}  // namespace blob_le

#pragma once
// The cipher of the configuration blob: RC4 under the 128-bit MD5 of a pass phrase, the same
// operation in both directions, no header, padding or checksum.
#include <cstddef>
#include <cstdint>
#include <string>

// The built-in pass phrase of the configuration blob; the setting "BlobPassPhrase"
// replaces it.
inline constexpr const char* default_blob_pass_phrase = "PLUMQATEROVINSK";

// The pass phrase every module uses for the blob: the setting "BlobPassPhrase" of the
// settings file, else the built-in one. An empty setting counts as none. A settings file
// that cannot be read is reported to the event log and the built-in phrase is used.
std::string blob_pass_phrase();

// Result codes of crypt_buffer besides 0 (the values of config_error_cipher and
// config_error_hash of the blob).
inline constexpr int crypt_error_cipher = -4;  // no pass phrase, or no data for a length
inline constexpr int crypt_error_hash = -5;    // the MD5 of the pass phrase could not be had

// Enciphers (encrypt != 0) or deciphers length bytes in place; returns 0, or a non-zero
// error code (the data is then unchanged).
int crypt_buffer(const char* pass_phrase, uint8_t* data, size_t length, int encrypt);
int encrypt_buffer(size_t length, uint8_t* data, const char* pass_phrase);
int decrypt_buffer(size_t length, uint8_t* data, const char* pass_phrase);

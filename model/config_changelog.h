#pragma once
// The configuration change log "OVChgLog.log": a readable record, in English, of every
// difference between the stored configuration and the one a client saves.
//
// Each line begins with CR LF (so the file starts with an empty line and has no line end
// after its last line), then the save's time stamp and "> ". Texts are UTF-8; every value,
// name and caption written into a line has its control characters replaced by blanks, so no
// outside text can start a line of its own. Secrets (passwords, the modem PIN, the SNMP
// read community) are logged as changed, both values printed as "***".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class qlm_snmp_config;

// The change log's file name in the data folder.
inline constexpr const char* change_log_file_name = "OVChgLog.log";
// The change log of this process: data_folder() + "OVChgLog.log".
std::string change_log_path();

// Captions and joined lists are cut to this many bytes, at a character boundary.
inline constexpr size_t change_log_text_limit = 1023;

// The time stamp of a save: the local time of utc_seconds as "Sun Dec 13 05:16:44 2026"
// (English names, day of the month in two digits, no line end), whatever the locale.
std::string change_log_time_stamp(int64_t utc_seconds);

// What log_changes does, with the time of the save given: appends the whole record of
// this save to the file at path (created with mode 0600 when missing) in one write, calling
// the configuration's log_device_item_changes and log_control_changes for the items of each
// device. previous may be null: everything then counts as added to a new configuration.
// Returns 0, or 1 when the file cannot be opened (nothing is written) or the write fails
// (a disk that fills up part-way may keep the start of the record).
int log_changes_at(qlm_snmp_config& config, const qlm_snmp_config* previous,
                   const std::string& path, int64_t save_time);

// The line writers: each appends "\r\n<time stamp>> <caption>: <label> changed from <old>
// to <new>" to lines when the two values differ.
void log_change_text(std::string& lines, std::string_view time_stamp, std::string_view caption,
                     std::string_view label, std::string_view old_value,
                     std::string_view new_value);
void log_change_int(std::string& lines, std::string_view time_stamp, std::string_view caption,
                    std::string_view label, int64_t old_value, int64_t new_value);
// "%f" in the C locale.
void log_change_double(std::string& lines, std::string_view time_stamp, std::string_view caption,
                       std::string_view label, double old_value, double new_value);
// Any non-zero value prints as "true"; a line is written when the stored values differ.
void log_change_bool(std::string& lines, std::string_view time_stamp, std::string_view caption,
                     std::string_view label, int32_t old_value, int32_t new_value);
// A secret: the line is written when the values differ, both printed as "***".
void log_change_secret(std::string& lines, std::string_view time_stamp, std::string_view caption,
                       std::string_view label, std::string_view old_value,
                       std::string_view new_value);

// The texts of a list joined with ";", cut to change_log_text_limit bytes.
std::string join_names(const std::vector<std::string>& names);

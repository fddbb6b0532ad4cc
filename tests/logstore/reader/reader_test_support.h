#pragma once
// Helpers of the log-file reader tests: a temporary log folder and a small writer of log files
// byte for byte in the stored forms (independent of the writer plug-in, so the two are checked
// against the same forms, not against each other). The time zone for the life of a test is the
// storage tests' ScopedTimeZone.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "logstore/logstore_test_support.h"

namespace ov::test {

// A temporary data folder with its "LOG/" folder, removed with the object.
class LogFolder {
  public:
    LogFolder() : m_data("logreader"), m_log(m_data.sub("LOG")) {}

    // The log folder, ending with "/".
    std::string path() const { return m_log; }
    // The data folder above it, ending with "/".
    std::string data_folder() const { return m_data.path(); }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(path() + name, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    void append(const std::string& name, const std::string& bytes) const {
        std::ofstream out(path() + name, std::ios::binary | std::ios::app);
        out << bytes;
    }

  private:
    TempFolder m_data;
    std::string m_log;
};

// --- The stored forms ---------------------------------------------------------------------

// "%Y%m%d%H%M%S" of the seconds taken as UTC.
inline std::string time_text(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d%H%M%S", &utc);
    return buffer;
}

// "dev%4.4X_<start>.log"; a later file of the same second gets "_<n>" before ".log".
inline std::string data_file_name(uint32_t device_id, int64_t shifted_start, int sequence = 0) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "dev%4.4X_", device_id);
    std::string name = prefix + time_text(shifted_start);
    if (sequence > 0)
        name += "_" + std::to_string(sequence);
    return name + ".log";
}

inline std::string alarm_file_name(int64_t start, int sequence = 0) {
    std::string name = "Alarms" + time_text(start);
    if (sequence > 0)
        name += "_" + std::to_string(sequence);
    return name + ".log";
}

inline std::string data_header(const std::vector<int>& measure_ids) {
    std::string out = "StartDateTime";
    for (int id : measure_ids)
        out += "\tMVal_" + std::to_string(id);
    return out + "\n";
}

// "%.15E" with the exponent widened to three digits.
inline std::string data_value(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15E", value);
    std::string text = buffer;
    const size_t e = text.find('E');
    if (e != std::string::npos && text.size() - (e + 2) < 3)
        text.insert(e + 2, 3 - (text.size() - (e + 2)), '0');
    return text;
}

// The shifted time, then a TAB and the quoted value per column.
inline std::string data_line(int64_t shifted_time, const std::vector<double>& values) {
    std::string out = time_text(shifted_time);
    for (double v : values)
        out += "\t\"" + data_value(v) + "\"";
    return out + "\n";
}

inline const std::string alarm_header =
    "StartDateTime\tReleaseTime\tDevice.ID\tMeasureID\tControlValueID\tComparer\tBorderValue\t"
    "AlarmID\tValue\tDeviceCaption\tMeasureCaption\tAlarmName\tAlarmType\n";

struct AlarmLine {
    int64_t raise = 0;
    int64_t release = 0;
    int device = 1;
    int measure = 5;
    int control_value = 12;
    int comparer = 2;
    double border = 40.0;
    int alarm = 3;
    double value = 41.5;
    std::string device_caption = "Сервер";
    std::string measure_caption = "Температура";
    std::string alarm_name = "Перегрев";
    int type = 2;
};

inline std::string alarm_line(const AlarmLine& a) {
    char numbers[1024];
    std::snprintf(numbers, sizeof numbers, "\t%d\t%d\t%d\t%d\t%f\t%d\t%f\t", a.device, a.measure,
                  a.control_value, a.comparer, a.border, a.alarm, a.value);
    return time_text(a.raise) + "\t" + time_text(a.release) + numbers + a.device_caption + "\t" +
           a.measure_caption + "\t" + a.alarm_name + "\t" + std::to_string(a.type) + "\n";
}

}  // namespace ov::test

// Query times of OVLogReader.so, driven through its exports as the service answers a data
// table or an alarm list query (reader made, window set, columns added, read, the answer
// copied out, reader deleted), on generated log files:
//   1. a month of one-minute data for 20 measures of one device, at a 1-minute interval;
//   2. one measure on each of 50 devices over the same month, at a 1-minute interval;
//   3. both again at a 1-hour interval;
//   4. alarm lists of 10,000 and 100,000 lines (raises and their releases).
// Every query runs once to warm the page cache, then --runs times; the fastest and the median
// run are printed. The one measure of every device is then set against its parse limit, the
// least any reader of these files does (read each file, split each line up to the wanted
// field, parse its time and value, nothing kept), in interleaved rounds of the 1-minute
// query, the 1-hour query and the limit, so a loaded machine slows all three alike. Files go
// to a temporary folder that is removed afterwards (--keep DIR writes them there and leaves
// them; --reuse DIR reads the files an earlier --keep left).
//
//   logstore_reader_benchmark [--devices 50] [--measures 20] [--days 30] [--runs 5]
//                             [--keep DIR | --reuse DIR]
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "logstore/reader/ovlogreader_api.h"
#include "model/alarm_record.h"
#include "model/data_readers.h"
#include "model/log_line_decoding.h"
#include "model/period_arithmetic.h"
#include "platform/chart_time.h"
#include "platform/data_folder.h"
#include "platform/local_time.h"
#include "platform/shared_library.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
    int devices = 50;
    int measures = 20;
    int days = 30;
    int runs = 5;
    std::string keep;
    bool reuse = false;
};

constexpr int64_t first_second = 1717200000;  // 2024-06-01 00:00:00 UTC

// --- Files in the stored forms ----------------------------------------------------------------

void append_time(std::string& out, int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d%H%M%S", &utc);
    out += buffer;
}

// "%.15E" with a three-digit exponent, in quotes.
void append_value(std::string& out, double value) {
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 15);
    (void)ec;
    std::string text(buffer, end);
    for (char& c : text)
        c = c == 'e' ? 'E' : c;
    const size_t e = text.find('E');
    const size_t digits = text.size() - (e + 2);
    if (digits < 3)
        text.insert(e + 2, 3 - digits, '0');
    out += "\t\"";
    out += text;
    out += '"';
}

std::string hex_prefix(int device) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "dev%4.4X_", static_cast<unsigned>(device));
    return buffer;
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

uintmax_t folder_bytes(const fs::path& folder) {
    uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            total += entry.file_size();
    return total;
}

// One file per device per day, a line a minute, every measure in every line.
void write_data_files(const fs::path& log, const Options& o) {
    const int32_t shift = ov::platform::current_zone_shift().data_file_offset();
    for (int device = 1; device <= o.devices; ++device) {
        for (int day = 0; day < o.days; ++day) {
            const int64_t start = first_second + day * 86400LL;
            std::string text = "StartDateTime";
            for (int m = 1; m <= o.measures; ++m)
                text += "\tMVal_" + std::to_string(m);
            text += '\n';
            text.reserve(static_cast<size_t>(1440) * (15 + 25 * static_cast<size_t>(o.measures)));
            for (int minute = 0; minute < 1440; ++minute) {
                const int64_t t = start + minute * 60;
                append_time(text, t + shift);
                for (int m = 1; m <= o.measures; ++m)
                    append_value(text,
                                 20.0 + device + m * std::sin(static_cast<double>(t) / 3600.0));
                text += '\n';
            }
            std::string name = hex_prefix(device);
            append_time(name, start + shift);
            write_file(log / (name + ".log"), text);
        }
    }
}

// Alarm lines: raises, each released 90 s later, over one file per day.
void write_alarm_files(const fs::path& log, int lines, int days) {
    const int per_day = std::max(1, lines / days);
    int written = 0;
    for (int day = 0; written < lines; ++day) {
        const int64_t start = first_second + day * 86400LL;
        std::string text =
            "StartDateTime\tReleaseTime\tDevice.ID\tMeasureID\tControlValueID\tComparer\t"
            "BorderValue\tAlarmID\tValue\tDeviceCaption\tMeasureCaption\tAlarmName\tAlarmType\n";
        for (int i = 0; i < per_day && written < lines; i += 2) {
            const int64_t raise = start + i;
            for (int64_t release : {int64_t{0}, raise + 90}) {
                if (written == lines)
                    break;
                append_time(text, raise);
                text += '\t';
                append_time(text, release);
                char rest[256];
                std::snprintf(rest, sizeof rest, "\t%d\t%d\t%d\t%d\t%f\t%d\t%f\t", 1 + i % 50,
                              1 + i % 20, 100 + i % 7, 2, 40.0, 3, 41.5 + i % 10);
                text += rest;
                text += release ? "Сервер\tТемпература\tНорма\t2\n"
                                : "Сервер\tТемпература\tПерегрев\t2\n";
                ++written;
            }
        }
        std::string name = "Alarms";
        append_time(name, start);
        write_file(log / (name + ".log"), text);
    }
}

// --- The plug-in ---------------------------------------------------------------------------

struct Plugin {
    ov::platform::SharedLibrary library;
    dllfGetDataReader_ptr data = nullptr;
    dllfGetDataAlarmReader_ptr alarms = nullptr;
};

bool load(Plugin& plugin) {
    const std::string path = ov::platform::executable_folder() + "OVLogReader.so";
    std::string error;
    plugin.library = ov::platform::SharedLibrary::open(path, &error);
    if (!plugin.library) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    plugin.data = plugin.library.get<dllfGetDataReader_ptr>("dllfGetDataReader");
    plugin.alarms = plugin.library.get<dllfGetDataAlarmReader_ptr>("dllfGetDataAlarmReader");
    return plugin.data && plugin.alarms;
}

// A data table query as the service answers it: the time column, then a column per pair.
size_t data_table(const Plugin& plugin, double start, double stop, int32_t unit,
                  const std::vector<std::pair<int32_t, int32_t>>& pairs,
                  std::vector<double>& table) {
    CQLMCommonDataReader* reader = plugin.data();
    reader->SetPeriod(start, stop, unit, 1.0);
    for (const auto& [device, measure] : pairs)
        reader->AddMeasure(device, measure);
    reader->Read();
    const auto rows = static_cast<size_t>(reader->GetCount());
    table.assign(rows * (pairs.size() + 1), 1.7E+308);
    if (rows > 0)
        std::copy_n(reader->GetTimes(), rows, table.begin());
    for (size_t p = 0; p < pairs.size(); ++p) {
        const int32_t column = reader->FindColumn(pairs[p].first, pairs[p].second);
        const double* values = column >= 0 ? reader->GetValues(column) : nullptr;
        if (values)
            std::copy_n(values, rows, table.begin() + static_cast<ptrdiff_t>((p + 1) * rows));
    }
    delete reader;
    return rows;
}

size_t alarm_list(const Plugin& plugin, std::vector<uint8_t>& bytes) {
    CQLMSNMPAlarmCommonReader* reader = plugin.alarms();
    reader->Read();
    const auto count = static_cast<size_t>(reader->GetCount());
    bytes.resize(count * qlm_snmp_alarm_list_record::size);
    for (size_t i = 0; i < count; ++i) {
        const qlm_snmp_alarm_list_record* record = reader->GetRecord(static_cast<int32_t>(i));
        std::memcpy(bytes.data() + i * qlm_snmp_alarm_list_record::size, record->bytes().data(),
                    qlm_snmp_alarm_list_record::size);
    }
    delete reader;
    return count;
}

// Values in the data columns of the last table (not the time column).
size_t values_in(const std::vector<double>& table, size_t rows) {
    size_t n = 0;
    for (size_t i = rows; i < table.size(); ++i)
        n += table[i] < 1.7E+308 ? 1 : 0;
    return n;
}

void measure(const char* name, int runs, double goal, const std::function<size_t()>& query,
             const std::function<size_t(size_t)>& check = {}) {
    const size_t size = query();  // warm the page cache
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        query();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%-48s %9zu  fastest %8.3f s  median %8.3f s", name, size, times.front(),
                times[times.size() / 2]);
    if (goal > 0)
        std::printf("  (goal %.1f s: %s)", goal, times[times.size() / 2] < goal ? "met" : "MISSED");
    if (check)
        std::printf("  %zu values", check(size));
    std::printf("\n");
}

// The parse limit of a data table query: every file of the wanted devices read in blocks,
// each line split up to the wanted field, its time and that value parsed. The sum keeps the
// parsing from being optimised away.
double parse_limit(const fs::path& log, const std::vector<std::pair<int32_t, int32_t>>& pairs,
                   size_t& lines) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(log))
        names.push_back(entry.path().filename().string());
    std::string buffer;
    double sum = 0.0;
    lines = 0;
    for (const auto& [device, measure] : pairs) {
        const std::string prefix = hex_prefix(device);
        for (const std::string& name : names) {
            if (!name.starts_with(prefix))
                continue;
            std::ifstream in(log / name, std::ios::binary);
            buffer.resize(static_cast<size_t>(fs::file_size(log / name)));
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            buffer.resize(static_cast<size_t>(in.gcount()));
            std::string_view text = ov::logline::complete_lines(buffer);
            std::string_view line;
            ov::logline::take_line(text, line);  // the header
            while (ov::logline::take_line(text, line)) {
                ov::logline::FieldReader fields(line);
                std::string_view field;
                if (!fields.next(field))
                    continue;
                const auto t = ov::logline::time_text_seconds(field);
                for (int32_t m = 1; m < measure; ++m)
                    fields.skip();
                if (!t || !fields.next(field))
                    continue;
                if (const auto value = ov::logline::data_value_field(field))
                    sum += *value;
                ++lines;
            }
        }
    }
    return sum;
}

double median_of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The one measure of every device at 1 minute and at 1 hour against the parse limit, in
// interleaved rounds; medians and their ratios to the limit.
void compare_with_parse_limit(const Plugin& plugin, const fs::path& log, double start, double stop,
                              const std::vector<std::pair<int32_t, int32_t>>& pairs,
                              const Options& o, std::vector<double>& table) {
    const auto seconds = [](const std::function<void()>& run) {
        const auto begin = Clock::now();
        run();
        return std::chrono::duration<double>(Clock::now() - begin).count();
    };
    std::vector<double> minute, hour, limit;
    size_t lines = 0;
    const int rounds = std::max(3, o.runs);
    for (int round = 0; round < rounds; ++round) {
        minute.push_back(
            seconds([&] { data_table(plugin, start, stop, period_unit_minute, pairs, table); }));
        hour.push_back(
            seconds([&] { data_table(plugin, start, stop, period_unit_hour, pairs, table); }));
        limit.push_back(seconds([&] { parse_limit(log, pairs, lines); }));
    }
    const double floor = median_of(limit);
    std::printf(
        "\n1 measure of %zu devices against its parse limit, medians of %d interleaved "
        "rounds:\n  parse limit (%zu lines) %.3f s; 1 min %.3f s = %.2fx; 1 h %.3f s = "
        "%.2fx\n",
        pairs.size(), rounds, lines, floor, median_of(minute), median_of(minute) / floor,
        median_of(hour), median_of(hour) / floor);
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];
        if (arg == "--devices")
            o.devices = std::atoi(value);
        else if (arg == "--measures")
            o.measures = std::atoi(value);
        else if (arg == "--days")
            o.days = std::atoi(value);
        else if (arg == "--runs")
            o.runs = std::atoi(value);
        else if (arg == "--keep" || arg == "--reuse") {
            o.keep = value;
            o.reuse = arg == "--reuse";
        } else
            return false;
    }
    return o.devices >= 1 && o.measures >= 1 && o.days >= 1 && o.runs >= 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(
            stderr,
            "usage: %s [--devices 50] [--measures 20] [--days 30] [--runs 5] [--keep DIR | "
            "--reuse DIR]\n",
            argv[0]);
        return 2;
    }
    Plugin plugin;
    if (!load(plugin))
        return 1;

    const fs::path root = o.keep.empty() ? fs::temp_directory_path() /
                                               ("ov_reader_benchmark_" + std::to_string(::getpid()))
                                         : fs::path(o.keep);
    const fs::path data_home = root / "data";
    const fs::path alarms_10k = root / "alarms10k";
    const fs::path alarms_100k = root / "alarms100k";
    for (const fs::path& p : {data_home, alarms_10k, alarms_100k})
        fs::create_directories(p / "LOG");

    auto generating = Clock::now();
    if (!o.reuse) {
        write_data_files(data_home / "LOG", o);
        write_alarm_files(alarms_10k / "LOG", 10000, o.days);
        write_alarm_files(alarms_100k / "LOG", 100000, o.days);
    }
    std::printf(
        "%s %d devices x %d measures x %d days of one-minute data (%.0f MB) and "
        "two alarm lists in %.1f s\n\n",
        o.reuse ? "reused" : "generated", o.devices, o.measures, o.days,
        static_cast<double>(folder_bytes(data_home / "LOG")) / 1e6,
        std::chrono::duration<double>(Clock::now() - generating).count());

    const double start = ov::platform::to_chart_time(first_second);
    const double stop = ov::platform::to_chart_time(first_second + o.days * 86400LL);
    std::vector<std::pair<int32_t, int32_t>> one_device;
    for (int m = 1; m <= o.measures; ++m)
        one_device.emplace_back(1, m);
    std::vector<std::pair<int32_t, int32_t>> every_device;
    for (int d = 1; d <= o.devices; ++d)
        every_device.emplace_back(d, 1 + d % o.measures);
    std::vector<double> table;
    std::vector<uint8_t> records;
    const auto values = [&](size_t rows) { return values_in(table, rows); };

    std::printf("%-48s %9s\n", "query", "rows");
    ov::platform::set_data_folder(data_home.string());
    const std::string month = std::to_string(o.days) + " days";
    measure((std::to_string(o.measures) + " measures of 1 device, " + month + ", 1 min").c_str(),
            o.runs, 0.1,
            [&] { return data_table(plugin, start, stop, period_unit_minute, one_device, table); },
            values);
    measure(
        ("1 measure of " + std::to_string(o.devices) + " devices, " + month + ", 1 min").c_str(),
        o.runs, 1.5,
        [&] { return data_table(plugin, start, stop, period_unit_minute, every_device, table); },
        values);
    measure((std::to_string(o.measures) + " measures of 1 device, " + month + ", 1 h").c_str(),
            o.runs, 0,
            [&] { return data_table(plugin, start, stop, period_unit_hour, one_device, table); },
            values);
    measure(("1 measure of " + std::to_string(o.devices) + " devices, " + month + ", 1 h").c_str(),
            o.runs, 0,
            [&] { return data_table(plugin, start, stop, period_unit_hour, every_device, table); },
            values);
    compare_with_parse_limit(plugin, data_home / "LOG", start, stop, every_device, o, table);

    std::printf("\n%-48s %9s\n", "query", "records");
    ov::platform::set_data_folder(alarms_10k.string());
    measure("alarm list of 10,000 lines", o.runs, 0, [&] { return alarm_list(plugin, records); });
    ov::platform::set_data_folder(alarms_100k.string());
    measure("alarm list of 100,000 lines", o.runs, 1.0,
            [&] { return alarm_list(plugin, records); });

    if (o.keep.empty()) {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    return 0;
}

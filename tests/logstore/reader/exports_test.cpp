// OVLogReader.so as a host loads it: every export is there, the factories read the data
// folder's log files, and the helpers keep their ownership rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "logstore/reader/ovlogreader_api.h"
#include "model/alarm_record.h"
#include "model/data_readers.h"
#include "model/period_arithmetic.h"
#include "platform/data_folder.h"
#include "platform/shared_library.h"
#include "reader_test_support.h"

namespace ov::test {
namespace {

// Builds the path from OV_TEST_BIN_DIR, or from "." when it is unset, so with no variable the test
// opens "./OVLogReader.so". EXPECT_TRUE is used because gtest's ASSERT macros only work in
// functions that return void. The failure is recorded with the loader's error text, and the empty
// handle is returned so the caller's ASSERT_TRUE can stop the test.
ov::platform::SharedLibrary load_plugin() {
    const char* bin = std::getenv("OV_TEST_BIN_DIR");
    const std::string path = std::string(bin ? bin : ".") + "/OVLogReader.so";
    std::string error;
    ov::platform::SharedLibrary handle = ov::platform::SharedLibrary::open(path, &error);
    EXPECT_TRUE(handle) << path << ": " << error;
    return handle;
}

TEST(LogReaderPlugin, EveryExportIsThere) {
    const ov::platform::SharedLibrary handle = load_plugin();
    ASSERT_TRUE(handle);
    // One expectation per name, so a single run reports every missing export rather than only the
    // first.
    for (const char* name : ovlogreader_export_names)
        EXPECT_NE(handle.symbol(name), nullptr) << "missing export " << name;
}

TEST(LogReaderPlugin, TheFactoriesReadTheDataFolder) {
    const ov::platform::SharedLibrary handle = load_plugin();
    ASSERT_TRUE(handle);
    ScopedTimeZone zone("UTC0");
    LogFolder log;
    std::filesystem::remove_all(log.path());  // the readers make it
    // The data folder is set before any export is called, because log_folder must then report
    // exactly log.path().
    ov::platform::set_data_folder(log.data_folder());

    auto folder_of = handle.get<log_folder_ptr>("log_folder");
    ASSERT_NE(folder_of, nullptr);
    // The string from log_folder belongs to the caller and is released with std::free, the deleter
    // given here.
    std::unique_ptr<char, decltype(&std::free)> folder(folder_of(), &std::free);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(std::string(folder.get()), log.path());

    auto alarms = handle.get<dllfGetDataAlarmReader_ptr>("dllfGetDataAlarmReader");
    // The reader object also passes to the caller, and the unique_ptr deletes it at the end of the
    // test.
    std::unique_ptr<CQLMSNMPAlarmCommonReader> alarm_reader(alarms());
    ASSERT_NE(alarm_reader, nullptr);
    // The folder was removed above, so it exists now only because the alarm factory made it.
    EXPECT_TRUE(std::filesystem::is_directory(log.path()));
    log.write(alarm_file_name(1710000000), alarm_header + alarm_line({.raise = 1710000000}));
    alarm_reader->Read();
    ASSERT_EQ(alarm_reader->GetCount(), 1);
    EXPECT_EQ(alarm_reader->GetRecord(0)->device_caption(), "Сервер");

    log.write(data_file_name(1, 1710000000), data_header({5}) + data_line(1710000030, {2.5}));
    auto data = handle.get<dllfGetDataReader_ptr>("dllfGetDataReader");
    std::unique_ptr<CQLMCommonDataReader> data_reader(data());
    ASSERT_NE(data_reader, nullptr);
    const double start = ov::platform::to_chart_time(1710000000);
    data_reader->SetPeriod(start, start + 60, period_unit_minute, 1);
    data_reader->AddMeasure(1, 5);
    data_reader->Read();
    ASSERT_EQ(data_reader->GetCount(), 2);
    EXPECT_EQ(data_reader->GetValues(0)[0], 2.5);
}

TEST(LogReaderPlugin, FillingAReleasedRecordThroughTheExport) {
    const ov::platform::SharedLibrary handle = load_plugin();
    ASSERT_TRUE(handle);
    auto fill = handle.get<fill_alarm_list_record_released_ptr>("fill_alarm_list_record_released");
    ASSERT_NE(fill, nullptr);
    qlm_snmp_alarm_list_record record;
    // Null captions are accepted and read back as empty strings, and a zero return means success.
    ASSERT_EQ(fill(&record, 100, 1, 5, 12, 2, 40.0, 3, 41.5, "Сервер", nullptr, "Перегрев", 2, 160,
                   5, 38.0, 4, 37.5, nullptr),
              0);
    EXPECT_EQ(record.raise_time(), 100);
    EXPECT_EQ(record.release_time(), 160);
    EXPECT_EQ(record.measure_caption(), "");
    EXPECT_EQ(record.release_alarm_name(), "");
    EXPECT_EQ(record.release_value(), 37.5);
    // A null record is refused with -1 even when every other argument is valid.
    EXPECT_EQ(
        fill(nullptr, 100, 1, 5, 12, 2, 40.0, 3, 41.5, "", "", "", 2, 160, 5, 38.0, 4, 37.5, ""),
        -1);
}

}  // namespace
}  // namespace ov::test

// The built plug-ins as a host binds them: every export of OVWrtr.so and OVCfgRdr.so is
// found by name, and the writer driven through its exports writes what is queued before it
// is destroyed.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logstore/cfgfile/ovcfgrdr_api.h"
#include "logstore/format/log_format.h"
#include "logstore/logstore_test_support.h"
#include "logstore/writer/ovwrtr_api.h"
#include "logstore/writer/writer_events.h"
#include "model/alarm_record.h"
#include "model/config.h"
#include "model/snmp_value.h"
#include "platform/data_folder.h"
#include "platform/event_log.h"
#include "platform/shared_library.h"

namespace ov::test {
namespace {

// A plug-in loaded as the service loads it; its code stays mapped after the handle goes.
class Plugin {
  public:
    // The member list puts m_path and m_error ahead of m_library, so both are built before this
    // initializer passes them to SharedLibrary::open. If the path is empty or the open fails,
    // m_error holds the loader's text.
    explicit Plugin(const std::string& name)
        : m_path(ov::platform::executable_folder() + name),
          m_library(ov::platform::SharedLibrary::open(m_path, &m_error)) {}

    // This is true only when the open succeeded. Every other call assumes it.
    bool loaded() const { return static_cast<bool>(m_library); }
    const std::string& path() const { return m_path; }
    // The loader's text when loading failed.
    const std::string& error() const { return m_error; }
    // The test below reads a null return as "this name is not exported".
    void* find(const char* name) const { return m_library.symbol(name); }
    template <class Ptr>
    Ptr get(const char* name) const {
        // Binds the export as a typed function pointer. The fixture below checks the result for
        // null before using it.
        return m_library.get<Ptr>(name);
    }

  private:
    // These fields must stay declared in this order: m_library's initializer reads m_path and
    // writes m_error.
    std::string m_path;
    std::string m_error;
    ov::platform::SharedLibrary m_library;
};

// One plug-in's file name, with every name a host binds in it.
struct ExportsCase {
    const char* library;
    std::vector<std::string> names;
};

class PluginExports : public ::testing::TestWithParam<ExportsCase> {};

// Each name gets its own EXPECT, so one run reports every missing export rather than stopping at
// the first.
TEST_P(PluginExports, AreAllThere) {
    Plugin plugin(GetParam().library);
    ASSERT_TRUE(plugin.loaded()) << plugin.path() << ": " << plugin.error();
    for (const std::string& name : GetParam().names)
        EXPECT_NE(plugin.find(name.c_str()), nullptr) << GetParam().library << " lacks " << name;
}

// The expected names are copied from the export name arrays the API headers provide, so each list
// changes with its header.
INSTANTIATE_TEST_SUITE_P(Plugins, PluginExports,
                         ::testing::Values(ExportsCase{"OVWrtr.so",
                                                       {std::begin(ovwrtr_export_names),
                                                        std::end(ovwrtr_export_names)}},
                                           ExportsCase{"OVCfgRdr.so",
                                                       {std::begin(ovcfgrdr_export_names),
                                                        std::end(ovcfgrdr_export_names)}}),
                         [](const ::testing::TestParamInfo<ExportsCase>& p) {
                             // The test's name is the file name up to its first dot, so
                             // "OVWrtr.so" becomes "OVWrtr".
                             const std::string library = p.param.library;
                             return library.substr(0, library.find('.'));
                         });

// Internal symbols must not be visible to a host: a writer method and the retention helper must
// not be found by name.
TEST(PluginExports, ShowNothingButTheExports) {
    Plugin writer("OVWrtr.so");
    ASSERT_TRUE(writer.loaded()) << writer.error();
    EXPECT_EQ(writer.find("_ZN15qlm_snmp_writer7executeEv"), nullptr);
    EXPECT_EQ(writer.find("retention_seconds"), nullptr);
}

class WriterExports : public ::testing::Test {
  protected:
    // The data folder is set before any export is called, because the writer's files go under that
    // folder's "LOG/" subfolder.
    void SetUp() override {
        ASSERT_TRUE(plugin.loaded()) << plugin.error();
        ov::platform::set_data_folder(folder.path());
        add_data = plugin.get<dllfAddData_ptr>("dllfAddData");
        add_alarm = plugin.get<dllfAddAlarm_ptr>("dllfAddAlarm");
        release_alarm = plugin.get<dllfReleaseAlarm_ptr>("dllfReleaseAlarm");
        add_trap = plugin.get<dllfAddTrap_ptr>("dllfAddTrap");
        execute = plugin.get<dllfExecute_ptr>("dllfExecute");
        prepare = plugin.get<dllfPrepareWriter_ptr>("dllfPrepareWriter");
        unprepare = plugin.get<dllfUnPrepareWriter_ptr>("dllfUnPrepareWriter");
        // Every export must be bound before a test body runs, so the bodies call them without null
        // checks.
        ASSERT_TRUE(add_data && add_alarm && release_alarm && add_trap && execute && prepare &&
                    unprepare);
    }
    void TearDown() override {
        // Unprepare destroys any writer a test left behind, so the next test's first call starts a
        // fresh one. A failed SetUp can leave this pointer null.
        if (unprepare)
            unprepare(nullptr);
    }
    // Counts the captured event log entries whose id matches.
    size_t events_with(uint32_t id) const {
        size_t n = 0;
        for (const auto& e : events->events())
            n += e.event_id == id ? 1 : 0;
        return n;
    }

    // UTC0 fixes how times turn into the time texts in file names, such as 20240315101112.
    ScopedTimeZone zone{"UTC0"};
    std::shared_ptr<ov::platform::CapturingSink> events =
        std::make_shared<ov::platform::CapturingSink>();
    // Event log entries are captured by `events` for as long as the fixture lives.
    ov::platform::ScopedLogSink sink{events};
    TempFolder folder{"wrtr_exports"};
    Plugin plugin{"OVWrtr.so"};
    dllfAddData_ptr add_data = nullptr;
    dllfAddAlarm_ptr add_alarm = nullptr;
    dllfReleaseAlarm_ptr release_alarm = nullptr;
    dllfAddTrap_ptr add_trap = nullptr;
    dllfExecute_ptr execute = nullptr;
    dllfPrepareWriter_ptr prepare = nullptr;
    dllfUnPrepareWriter_ptr unprepare = nullptr;
};

TEST_F(WriterExports, AStopWritesEverythingQueuedBeforeTheWriterGoes) {
    const int64_t t = *ov::logstore::parse_time_text("20240315101112");
    qlm_snmp_config config;
    // Prepare is accepted both with a config and with a null one.
    EXPECT_EQ(prepare(&config), 0);
    EXPECT_EQ(prepare(nullptr), 0);

    const int32_t ids[] = {5, 7};
    const snmp_value values[] = {snmp_value::from_double(1.5), snmp_value::from_double(2.5)};
    // Device 163 is 0xA3, which gives the file name dev00A3_….
    ASSERT_EQ(add_data(t, 0, 163, 2, values, ids), 0);
    AlarmRecordPtr record = qlm_snmp_alarm_record::create();
    record->set_raise_time(t);
    record->set_type(alarm_type_check);
    ASSERT_EQ(add_alarm(record.get()), 0);
    ASSERT_TRUE(record->release(t + 1, 0));
    ASSERT_EQ(release_alarm(record.get()), 0);
    const char* oids[] = {"1.3.6.1"};
    const char* texts[] = {"up"};
    ASSERT_EQ(add_trap(t, -1, -1, 1, oids, texts), 0);
    // Three references: the local pointer, plus one each for the queued raise and the queued
    // release. Writing them drops the last two, which leaves the 1 checked below.
    EXPECT_EQ(record->reference_count(), 3);

    // The program thread's last steps: no execute after the queueing, then the unprepare.
    ASSERT_EQ(unprepare(nullptr), 0);
    // The writer writes into the data folder's "LOG/" subfolder.
    const std::string log = folder.path() + "LOG/";
    EXPECT_EQ(file_names(log),
              (std::vector<std::string>{"Alarms20240315101112.log", "Traps20240315101112.log",
                                        "dev00A3_20240315101112.log"}));
    // Alarms: header, raise and release. Traps: header, TRAP and VAR. Data file: header and one
    // row.
    EXPECT_EQ(lines_of(read_text(log + "Alarms20240315101112.log")).size(), 3u);
    EXPECT_EQ(lines_of(read_text(log + "Traps20240315101112.log")).size(), 3u);
    EXPECT_EQ(lines_of(read_text(log + "dev00A3_20240315101112.log")).size(), 2u);
    // With both lines stored, the record's written flag becomes 1.
    EXPECT_EQ(record->written(), 1);
    EXPECT_EQ(record->reference_count(), 1);

    // The next call makes a new writer, whose device writer starts a file of its own.
    ASSERT_EQ(add_data(t + 10, 0, 163, 2, values, ids), 0);
    ASSERT_EQ(execute(), 0);
    EXPECT_EQ(read_text(log + "dev00A3_20240315101122.log"),
              "StartDateTime\tMVal_5\tMVal_7\n"
              "20240315101122\t\"1.500000000000000E+000\"\t\"2.500000000000000E+000\"\n");
}

TEST_F(WriterExports, AStopThatCannotWriteKeepsTheQueueForTheNextRun) {
    // A plain file named LOG stands where the log folder goes, so no log file can be opened.
    write_text(folder.path() + "LOG", "not a folder");
    const int32_t id = 5;
    const snmp_value value = snmp_value::from_double(1);
    // 1700000000 is 2023-11-14 22:13:20 UTC. Once written, the item goes into
    // dev0001_20231114221320.log.
    ASSERT_EQ(add_data(1700000000, 0, 1, 1, &value, &id), 0);
    // Unprepare reports the write failure, and the queued item stays in memory.
    EXPECT_NE(unprepare(nullptr), 0);
    ASSERT_EQ(events_with(ov::logstore::event_log_items_kept), 1u);
    // Kept by this process only, and said so.
    for (const auto& e : events->events()) {
        if (e.event_id != ov::logstore::event_log_items_kept)
            continue;
        EXPECT_NE(e.text.find("1 queued items could not be written to the log files and stay "
                              "in memory for the next run of polling; they are lost if the "
                              "service ends first"),
                  std::string::npos)
            << e.text;
    }
    // Putting a real folder in place lets the second unprepare write the kept item.
    fs::remove(folder.path() + "LOG");
    fs::create_directory(folder.path() + "LOG");
    ASSERT_EQ(unprepare(nullptr), 0);
    EXPECT_EQ(file_names(folder.path() + "LOG/"),
              std::vector<std::string>{"dev0001_20231114221320.log"});
}

}  // namespace
}  // namespace ov::test

#include "service/plugin_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "model/service_helpers.h"
#include "platform/settings.h"
#include "service_test_support.h"

namespace ov::service {
namespace {

using test::CapturedEvents;
using test::journal_lines;
using test::stub_folder;
using test::TempFolder;

int32_t no_alarm(qlm_snmp_alarm_record*) {
    return 0;
}

struct StorageCase {
    const char* set;
    uint32_t storage_type;
    std::vector<std::string> loads;
};

class StorageBinding : public ::testing::TestWithParam<StorageCase> {};

// Each storage type binds its own libraries, in the order of their roles: writer, store,
// engine, readers (the SQL plug-in serves three roles and is loaded once).
TEST_P(StorageBinding, BindsTheLibrariesOfItsStorageType) {
    const auto& c = GetParam();
    TempFolder data;
    ov::platform::Settings settings(data.settings());
    set_storage_type(settings, c.storage_type);
    CapturedEvents events;
    stub_journal_clear();

    // The loads are seen once per process (ctest runs each case in a process of its own).
    void* earlier =
        dlopen((stub_folder(c.set) + engine_library_name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (earlier)
        GTEST_SKIP() << "the libraries of " << c.set << " are loaded already";
    PluginLoader loader(stub_folder(c.set), data.settings());
    auto bound = loader.load_plugins(no_alarm, no_alarm);
    ASSERT_TRUE(bound) << loader.failure_text();
    EXPECT_EQ(bound->storage_type, c.storage_type);
    EXPECT_TRUE(events.events().empty());
    EXPECT_EQ(journal_lines("load "), c.loads);
    // The engine was prepared once and loaded its configuration through the store.
    EXPECT_EQ(journal_lines("Prepare").size(), 1u);
    EXPECT_EQ(journal_lines("dllfLoadConfig").size(), 1u);

    // Bound: a second call returns the same set at once, also after StorageType changed.
    set_storage_type(settings, c.storage_type == 0 ? 1 : 0);
    EXPECT_EQ(loader.load_plugins(no_alarm, no_alarm), bound);
    EXPECT_EQ(journal_lines("Prepare").size(), 1u);
    // Optional exports the stub lacks stay null rather than pointing anywhere.
    EXPECT_EQ(bound->testDevice, nullptr);
    EXPECT_EQ(bound->getCurrentAlarmRecord, nullptr);
    loader.forget();
    EXPECT_EQ(loader.bindings(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Service, StorageBinding,
    ::testing::Values(StorageCase{"order_log",
                                  0,
                                  {"load order_log/OVWrtr.so", "load order_log/OVCfgRdr.so",
                                   "load order_log/OVRdr.so", "load order_log/OVLogReader.so"}},
                      StorageCase{
                          "order_sql", 1, {"load order_sql/OVSQL.so", "load order_sql/OVRdr.so"}}));

TEST(PluginLoader, LibraryFileNamesFollowTheStorageType) {
    EXPECT_EQ(writer_library_name(0), "OVWrtr.so");
    EXPECT_EQ(store_library_name(0), "OVCfgRdr.so");
    EXPECT_EQ(reader_library_name(0), "OVLogReader.so");
    for (uint32_t type : {1u, 7u}) {
        EXPECT_EQ(writer_library_name(type), "OVSQL.so");
        EXPECT_EQ(store_library_name(type), "OVSQL.so");
        EXPECT_EQ(reader_library_name(type), "OVSQL.so");
    }
}

TEST(PluginLoader, MissingWriterLibraryIsReportedWithTheLoaderText) {
    TempFolder data;
    CapturedEvents events;
    PluginLoader loader(data.path(), data.settings());  // no libraries there
    EXPECT_EQ(loader.load_plugins(no_alarm, no_alarm), nullptr);
    const auto e = events.events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].event_id, event_writer_not_loaded);
    EXPECT_EQ(e[0].type, ov::platform::event_type_error);
    EXPECT_EQ(e[0].category, 4);
    EXPECT_NE(e[0].text.find(data.path() + "OVWrtr.so"), std::string::npos) << e[0].text;
    EXPECT_EQ(loader.failure_text(), e[0].text);
    EXPECT_EQ(loader.bindings(), nullptr);
}

TEST(PluginLoader, WriterWithoutAddTrapStopsTheBindingThere) {
    TempFolder data;
    CapturedEvents events;
    stub_journal_clear();
    PluginLoader loader(stub_folder("no_add_trap"), data.settings());
    EXPECT_EQ(loader.load_plugins(no_alarm, no_alarm), nullptr);
    const auto e = events.events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].event_id, event_writer_export_missing);
    EXPECT_EQ(e[0].text, "dllfAddTrap");
    // Nothing after the writer was loaded.
    for (const auto& line : journal_lines("load "))
        EXPECT_EQ(line, "load no_add_trap/OVWrtr.so");
}

TEST(PluginLoader, EngineWithoutRequiredExportsNamesEachInOrder) {
    TempFolder data;
    CapturedEvents events;
    stub_journal_clear();
    PluginLoader loader(stub_folder("engine_without"), data.settings());
    EXPECT_EQ(loader.load_plugins(no_alarm, no_alarm), nullptr);
    const auto e = events.events();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].event_id, event_engine_or_reader_export_missing);
    EXPECT_EQ(e[0].text, "getMainConfig");
    EXPECT_EQ(e[1].event_id, event_engine_or_reader_export_missing);
    EXPECT_EQ(e[1].text, "UnPrepare");
    // The engine was never prepared and the readers never loaded.
    EXPECT_TRUE(journal_lines("Prepare").empty());
    for (const auto& line : journal_lines("load "))
        EXPECT_EQ(line.find("OVLogReader"), std::string::npos);
}

TEST(PluginLoader, DamagedSettingsFileFailsTheBindingWithItsName) {
    TempFolder data;
    {
        std::FILE* f = std::fopen(data.settings().c_str(), "w");
        std::fputs("this is not a value line\n", f);
        std::fclose(f);
    }
    CapturedEvents events;
    PluginLoader loader(stub_folder("log"), data.settings());
    EXPECT_EQ(loader.load_plugins(no_alarm, no_alarm), nullptr);
    ASSERT_EQ(events.events().size(), 1u);
    EXPECT_NE(events.events()[0].text.find(data.settings()), std::string::npos);
}

}  // namespace
}  // namespace ov::service

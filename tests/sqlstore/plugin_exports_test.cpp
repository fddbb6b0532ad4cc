// The built plug-in as a host binds it: every export found by name with the types of
// ovsql_api.h, nothing else visible, and a database set up, a configuration saved and
// loaded, and the last error read, all through the exports.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <type_traits>

#include "platform/data_folder.h"
#include "sqlstore/ovsql_api.h"
#include "sqlstore_test_support.h"

// A host binds each export through its pointer type.
static_assert(std::is_same_v<decltype(&dllfSaveConfig), dllfSaveConfig_ptr>);
static_assert(std::is_same_v<decltype(&dllfSaveConfigInt), dllfSaveConfigInt_ptr>);
static_assert(std::is_same_v<decltype(&dllfLoadConfig), dllfLoadConfig_ptr>);
static_assert(std::is_same_v<decltype(&dllfCreateDatabaseObjects), dllfCreateDatabaseObjects_ptr>);
static_assert(std::is_same_v<decltype(&getLastError), getLastError_ptr>);

// The file store's exports have the same types, so a host binds either store with one.
#if __has_include("logstore/cfgfile/ovcfgrdr_api.h")
#include "logstore/cfgfile/ovcfgrdr_api.h"
#endif

namespace ov::sqlstore {
namespace {

using ov::test::all_texts;
using ov::test::capture_report;
using ov::test::captured_reports;
using ov::test::PgCluster;

// The plug-in loaded as the service loads it; never unloaded.
class Plugin {
  public:
    Plugin()
        : m_path(ov::platform::executable_folder() + "OVSQL.so"),
          m_handle(::dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}
    bool loaded() const { return m_handle != nullptr; }
    const std::string& path() const { return m_path; }
    void* find(const char* name) const { return m_handle ? ::dlsym(m_handle, name) : nullptr; }
    template <class Ptr>
    Ptr get(const char* name) const {
        return reinterpret_cast<Ptr>(find(name));
    }

  private:
    std::string m_path;
    void* m_handle;
};

TEST(OvsqlPlugin, HasEveryExportAndShowsNothingElse) {
    Plugin plugin;
    ASSERT_TRUE(plugin.loaded()) << plugin.path() << ": " << ::dlerror();
    for (const char* name : ovsql_export_names)
        EXPECT_NE(plugin.find(name), nullptr) << "OVSQL.so lacks " << name;
    for (const char* name : ovsql_config_store_export_names)
        EXPECT_NE(plugin.find(name), nullptr) << "OVSQL.so lacks " << name;
    EXPECT_EQ(plugin.find("_ZN2ov8sqlstore13schema_scriptEv"), nullptr);
    EXPECT_EQ(plugin.find("_ZN2ov8sqlstore11save_configERK15qlm_snmp_config"), nullptr);
}

TEST(OvsqlPlugin, NullArgumentsAreRefused) {
    Plugin plugin;
    ASSERT_TRUE(plugin.loaded()) << ::dlerror();
    EXPECT_EQ(plugin.get<dllfLoadConfig_ptr>("dllfLoadConfig")(nullptr), ovsql_e_invalidarg);
    EXPECT_EQ(plugin.get<dllfSaveConfig_ptr>("dllfSaveConfig")(nullptr), ovsql_e_invalidarg);
    EXPECT_EQ(plugin.get<getLastError_ptr>("getLastError")(nullptr, 10), -1);
}

class OvsqlExports : public ov::test::SqlStoreTest {
  protected:
    void SetUp() override {
        SqlStoreTest::SetUp();
        ASSERT_TRUE(m_plugin.loaded()) << ::dlerror();
        create = m_plugin.get<dllfCreateDatabaseObjects_ptr>("dllfCreateDatabaseObjects");
        save = m_plugin.get<dllfSaveConfig_ptr>("dllfSaveConfig");
        load = m_plugin.get<dllfLoadConfig_ptr>("dllfLoadConfig");
        last_error = m_plugin.get<getLastError_ptr>("getLastError");
        ASSERT_TRUE(create && save && load && last_error);
    }

    Plugin m_plugin;
    dllfCreateDatabaseObjects_ptr create = nullptr;
    dllfSaveConfig_ptr save = nullptr;
    dllfLoadConfig_ptr load = nullptr;
    getLastError_ptr last_error = nullptr;
};

TEST_F(OvsqlExports, SetUpSaveAndLoadThroughTheExports) {
    const std::string database = "ov_via_exports";
    const std::string host = cluster().tcp_host();
    ASSERT_EQ(
        create(1, capture_report, 1, 1, 1, host.c_str(), database.c_str(), 0, PgCluster::admin_user,
               PgCluster::admin_password, 0, "ov_plugin_user", "plugin-pass"),
        0)
        << all_texts(captured_reports());

    qlm_snmp_config saved;
    ov::test::fill_full_config(saved, database);
    saved.set_sql_user_name("ov_plugin_user");
    saved.set_sql_password("plugin-pass");
    ASSERT_EQ(save(&saved), 0);
    qlm_snmp_config loaded;
    ASSERT_EQ(load(&loaded), 0);
    EXPECT_EQ(ov::test::blob_of(loaded), ov::test::blob_of(saved));
}

TEST_F(OvsqlExports, TheLastErrorIsTheThreadsLastFailedStep) {
    std::string other_thread;
    std::thread([&] {
        char text[64] = {};
        last_error(text, sizeof(text));
        other_thread = text;
    }).join();
    EXPECT_EQ(other_thread, "NO SPECIFIED SOURCE");

    const std::string host = cluster().tcp_host();
    EXPECT_EQ(create(0, capture_report, 0, 0, 0, host.c_str(), "postgres", 0, nullptr, nullptr, 0,
                     "ovadmin", "not-it"),
              ovsql_e_fail);
    const int32_t length = last_error(nullptr, 0);
    ASSERT_GT(length, 0);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    EXPECT_EQ(last_error(text.data(), length + 1), length);
    text.resize(static_cast<size_t>(length));
    EXPECT_EQ(text.rfind("libpq Connection to database 'postgres' as 'ovadmin' on '127.0.0.1:", 0),
              0u)
        << text;
    EXPECT_EQ(text.find("not-it"), std::string::npos);

    char small[8];
    EXPECT_EQ(last_error(small, sizeof(small)), length);
    EXPECT_EQ(std::string(small), "libpq C");
}

}  // namespace
}  // namespace ov::sqlstore

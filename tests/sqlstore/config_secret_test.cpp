// The secrets of the configuration tables (the Config row's passwords and PIN, the devices'
// communities): enciphered under the blob's pass phrase, never stored in clear, read back by
// a load; an old row in clear still loads; a damaged value or one stored under another pass
// phrase fails the load with the column named; tables made with the narrow columns of before
// are widened by the next save.
#include "sqlstore/config_secret.h"

#include <gtest/gtest.h>

#include <string>

#include "model/config.h"
#include "platform/settings.h"
#include "sqlstore/config_store.h"
#include "sqlstore/db_error.h"
#include "sqlstore/db_report.h"
#include "sqlstore/ovsql_api.h"
#include "sqlstore_test_support.h"

namespace ov::sqlstore {
namespace {

constexpr const char* phrase = "a phrase of this site";

TEST(ConfigSecret, RoundTripsWithoutShowingTheSecret) {
    for (const std::string& clear : {std::string("p"), std::string("mail'secret \"; --"),
                                     std::string("пароль"), std::string(255, 'x')}) {
        const std::string stored = encipher_secret(clear, "Icq_Password", "table Config", phrase);
        EXPECT_EQ(stored.rfind(secret_marker, 0), 0u) << stored;
        // A text of a character or two may turn up in the base64 by chance.
        if (clear.size() > 3) {
            EXPECT_EQ(stored.find(clear), std::string::npos);
        }
        EXPECT_EQ(decipher_secret(stored, "Icq_Password", "table Config", phrase), clear);
        // A fresh salt and nonce every time: equal secrets are not seen to be equal.
        EXPECT_NE(encipher_secret(clear, "Icq_Password", "table Config", phrase), stored);
    }
    EXPECT_EQ(encipher_secret("", "Modem_Pin", "table Config", phrase), "");
    // Rows stored in clear before secrets were enciphered load as they are.
    EXPECT_EQ(decipher_secret("1234", "Modem_Pin", "table Config", phrase), "1234");
    EXPECT_EQ(decipher_secret("", "Modem_Pin", "table Config", phrase), "");
}

struct Damage {
    const char* label;
    std::string (*change)(std::string stored);
    const char* column;  // read back under this column
    const char* pass_phrase;
};

class ConfigSecretDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(ConfigSecretDamage, IsRefusedNamingTheColumn) {
    const Damage& d = GetParam();
    const std::string stored =
        d.change(encipher_secret("secret-1", "Icq_Password", "table Config", phrase));
    try {
        const std::string clear =
            decipher_secret(stored, d.column, "row 2 of table Devices", d.pass_phrase);
        FAIL() << "read back as '" << clear << "'";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find(std::string("column '") + d.column +
                                             "' of row 2 of table Devices"),
                  std::string::npos)
            << e.what();
        EXPECT_EQ(std::string(e.what()).find("secret-1"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigSecretDamage,
    ::testing::Values(
        Damage{"OtherPassPhrase", [](std::string s) { return s; }, "Icq_Password", "other"},
        Damage{"MovedToAnotherColumn", [](std::string s) { return s; }, "Mail_Server_Password",
               phrase},
        Damage{"FlippedCharacter",
               [](std::string s) {
                   char& c = s[s.size() - 6];
                   c = c == 'A' ? 'B' : 'A';
                   return s;
               },
               "Icq_Password", phrase},
        Damage{"Truncated", [](std::string s) { return s.substr(0, s.size() - 8); }, "Icq_Password",
               phrase},
        Damage{"NotBase64",
               [](std::string s) { return std::string(secret_marker) + "!!!!" + s.substr(11); },
               "Icq_Password", phrase},
        Damage{"MarkerOnly", [](std::string) { return std::string(secret_marker); }, "Icq_Password",
               phrase}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

class ConfigSecretStore : public ov::test::SqlStoreTest {
  protected:
    std::string config_row(const std::string& database) const {
        std::string all;
        for (const SecretColumn& secret : secret_columns) {
            if (std::string_view(secret.table) == "Config")
                all += stored(database, secret) + "\n";
        }
        return all;
    }
    // The stored values of a secret column, one a line in row order.
    std::string stored(const std::string& database, const SecretColumn& secret) const {
        std::string all;
        const std::string table = secret.table;
        const char* order = table == "Config" ? "ConfigRowID" : "RowOrder";
        for (const auto& row :
             query(database, "SELECT \"" + std::string(secret.column) + "\" FROM \"" + table +
                                 "\" ORDER BY \"" + order + "\"")) {
            all += row.at(0) + "\n";
        }
        return all;
    }
    // Under another pass phrase the stored secrets cannot be read: the load fails, names
    // the place and leaves the configuration as it was handed in.
    void expect_refused_under_another_phrase(const std::string& place) {
        ov::platform::Settings().set_text("BlobPassPhrase", "another phrase");
        qlm_snmp_config refused;
        const std::vector<uint8_t> before = ov::test::blob_of(refused);
        EXPECT_LT(load_config(refused), 0);
        EXPECT_EQ(ov::test::blob_of(refused), before);
        bool named = false;
        for (const auto& e : m_events->events())
            named |= e.text.find(place) != std::string::npos;
        EXPECT_TRUE(named) << place;
    }
};

TEST_F(ConfigSecretStore, TheTableHoldsNoSecretInClear) {
    const std::string database = new_storage();
    ov::platform::Settings().set_text("BlobPassPhrase", phrase);
    qlm_snmp_config saved;
    ov::test::fill_full_config(saved, database);
    saved.device_at(1)->set_read_community("rw-community'7");
    ASSERT_EQ(save_config(saved), 0);

    const std::string row = config_row(database);
    const std::string communities = stored(database, {"Devices", "DeviceCommunity"});
    EXPECT_EQ(communities.find("public"), std::string::npos) << communities;
    EXPECT_EQ(communities.find("rw-community"), std::string::npos) << communities;
    for (const char* secret : {"mail'secret", "icq-pass", "proxy-pass", "1234"})
        EXPECT_EQ(row.find(secret), std::string::npos) << row;
    for (const SecretColumn& secret : secret_columns) {
        const std::string values = stored(database, secret);
        ASSERT_FALSE(values.empty()) << secret.column;
        for (size_t line = 0; line < values.size(); line = values.find('\n', line) + 1)
            EXPECT_EQ(values.compare(line, secret_marker.size(), secret_marker), 0) << values;
    }

    qlm_snmp_config loaded;
    ASSERT_EQ(load_config(loaded), 0);
    EXPECT_EQ(ov::test::blob_of(loaded), ov::test::blob_of(saved));
    EXPECT_EQ(loaded.email_server_password(), "mail'secret");
    EXPECT_EQ(loaded.modem_pin_code(), "1234");
    EXPECT_EQ(loaded.device_at(0)->read_community(), "public");
    EXPECT_EQ(loaded.device_at(1)->read_community(), "rw-community'7");

    expect_refused_under_another_phrase("column 'Mail_Server_Password' of table Config");
}

TEST_F(ConfigSecretStore, ACommunityIsCutToItsOldWidthAndFailsItsLoadNamingTheRow) {
    const std::string database = new_storage();
    ov::platform::Settings().set_text("BlobPassPhrase", phrase);
    qlm_snmp_config saved;
    ov::test::fill_full_config(saved, database);
    // With no secret in the Config row, the devices' communities are the first read that
    // needs the pass phrase.
    saved.set_email_server_password("");
    saved.set_icq_password("");
    saved.set_icq_proxy_password("");
    saved.set_modem_pin_code("");
    const std::string long_community(300, 'k');
    saved.device_at(1)->set_read_community(long_community);
    ASSERT_EQ(save_config(saved), 0);

    qlm_snmp_config loaded;
    ASSERT_EQ(load_config(loaded), 0);
    EXPECT_EQ(loaded.device_at(1)->read_community(), long_community.substr(0, 255));

    expect_refused_under_another_phrase("column 'DeviceCommunity' of row 1 of table Devices");
}

TEST_F(ConfigSecretStore, AnOldTableInClearLoadsAndIsEncipheredByTheNextSave) {
    const std::string database = new_storage();
    qlm_snmp_config saved;
    ov::test::fill_full_config(saved, database);
    ASSERT_EQ(save_config(saved), 0);
    // The table as an earlier version made and filled it: narrow columns, secrets in clear.
    cluster().admin_exec(
        "ALTER TABLE \"Config\" ALTER COLUMN \"Modem_Pin\" TYPE varchar(10) USING '4321', "
        "ALTER COLUMN \"Icq_Password\" TYPE varchar(255) USING 'old-icq', "
        "ALTER COLUMN \"Mail_Server_Password\" TYPE varchar(255) USING '', "
        "ALTER COLUMN \"Icq_Proxy_Password\" TYPE varchar(255) USING 'old-proxy'",
        database);
    cluster().admin_exec(
        "ALTER TABLE \"Devices\" ALTER COLUMN \"DeviceCommunity\" TYPE "
        "varchar(255) USING 'old-' || \"Name\"",
        database);

    qlm_snmp_config loaded;
    ASSERT_EQ(load_config(loaded), 0);
    EXPECT_EQ(loaded.modem_pin_code(), "4321");
    EXPECT_EQ(loaded.icq_password(), "old-icq");
    EXPECT_EQ(loaded.email_server_password(), "");
    EXPECT_EQ(loaded.icq_proxy_password(), "old-proxy");
    EXPECT_EQ(loaded.device_at(0)->read_community(), "old-Коммутатор 1");
    EXPECT_EQ(loaded.device_at(1)->read_community(), "old-Коммутатор 2");

    ASSERT_EQ(save_config(loaded), 0);
    EXPECT_EQ(config_row(database).find("old-"), std::string::npos);
    EXPECT_EQ(stored(database, {"Devices", "DeviceCommunity"}).find("old-"), std::string::npos);
    EXPECT_EQ(scalar(database,
                     "SELECT count(*) FROM information_schema.columns WHERE (table_name, "
                     "column_name) IN (('Config', 'Modem_Pin'), ('Config', 'Icq_Password'), "
                     "('Devices', 'DeviceCommunity')) AND data_type = 'text'"),
              "3");
    qlm_snmp_config again;
    ASSERT_EQ(load_config(again), 0);
    EXPECT_EQ(ov::test::blob_of(again), ov::test::blob_of(loaded));
}

}  // namespace
}  // namespace ov::sqlstore

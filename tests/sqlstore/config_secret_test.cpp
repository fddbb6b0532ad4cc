// The secrets of the Config row: enciphered under the blob's pass phrase, never stored in
// clear, read back by a load; an old row in clear still loads; a damaged value or one stored
// under another pass phrase fails the load with the column named; tables made with the
// narrow columns of before are widened by the next save.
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
        const std::string stored = encipher_secret(clear, "Icq_Password", phrase);
        EXPECT_EQ(stored.rfind(secret_marker, 0), 0u) << stored;
        EXPECT_EQ(stored.find(clear), std::string::npos);
        EXPECT_EQ(decipher_secret(stored, "Icq_Password", phrase), clear);
        // A fresh salt and nonce every time: equal secrets are not seen to be equal.
        EXPECT_NE(encipher_secret(clear, "Icq_Password", phrase), stored);
    }
    EXPECT_EQ(encipher_secret("", "Modem_Pin", phrase), "");
    // Rows stored in clear before secrets were enciphered load as they are.
    EXPECT_EQ(decipher_secret("1234", "Modem_Pin", phrase), "1234");
    EXPECT_EQ(decipher_secret("", "Modem_Pin", phrase), "");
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
    const std::string stored = d.change(encipher_secret("secret-1", "Icq_Password", phrase));
    try {
        const std::string clear = decipher_secret(stored, d.column, d.pass_phrase);
        FAIL() << "read back as '" << clear << "'";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find(std::string("column '") + d.column + "'"),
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
        Damage{"Truncated", [](std::string s) { return s.substr(0, s.size() - 8); },
               "Icq_Password", phrase},
        Damage{"NotBase64",
               [](std::string s) { return std::string(secret_marker) + "!!!!" + s.substr(11); },
               "Icq_Password", phrase},
        Damage{"MarkerOnly", [](std::string) { return std::string(secret_marker); },
               "Icq_Password", phrase}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

class ConfigSecretStore : public ov::test::SqlStoreTest {
  protected:
    std::string config_row(const std::string& database) const {
        std::string all;
        for (const char* column : config_secret_columns)
            all += scalar(database, std::string("SELECT \"") + column + "\" FROM \"Config\"") +
                   "\n";
        return all;
    }
};

TEST_F(ConfigSecretStore, TheTableHoldsNoSecretInClear) {
    const std::string database = new_storage();
    ov::platform::Settings().set_text("BlobPassPhrase", phrase);
    qlm_snmp_config saved;
    ov::test::fill_full_config(saved, database);
    ASSERT_EQ(save_config(saved), 0);

    const std::string row = config_row(database);
    for (const char* secret : {"mail'secret", "icq-pass", "proxy-pass", "1234"})
        EXPECT_EQ(row.find(secret), std::string::npos) << row;
    for (const char* column : config_secret_columns) {
        EXPECT_EQ(scalar(database, std::string("SELECT \"") + column + "\" FROM \"Config\"")
                      .rfind(secret_marker, 0),
                  0u)
            << column;
    }

    qlm_snmp_config loaded;
    ASSERT_EQ(load_config(loaded), 0);
    EXPECT_EQ(ov::test::blob_of(loaded), ov::test::blob_of(saved));
    EXPECT_EQ(loaded.email_server_password(), "mail'secret");
    EXPECT_EQ(loaded.modem_pin_code(), "1234");

    // Under another pass phrase the stored secrets cannot be read: the load fails, names
    // the column and leaves the configuration as it was handed in.
    ov::platform::Settings().set_text("BlobPassPhrase", "another phrase");
    qlm_snmp_config refused;
    const std::vector<uint8_t> before = ov::test::blob_of(refused);
    EXPECT_LT(load_config(refused), 0);
    EXPECT_EQ(ov::test::blob_of(refused), before);
    bool named = false;
    for (const auto& e : m_events->events())
        named |= e.text.find("Mail_Server_Password") != std::string::npos;
    EXPECT_TRUE(named);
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

    qlm_snmp_config loaded;
    ASSERT_EQ(load_config(loaded), 0);
    EXPECT_EQ(loaded.modem_pin_code(), "4321");
    EXPECT_EQ(loaded.icq_password(), "old-icq");
    EXPECT_EQ(loaded.email_server_password(), "");
    EXPECT_EQ(loaded.icq_proxy_password(), "old-proxy");

    ASSERT_EQ(save_config(loaded), 0);
    EXPECT_EQ(config_row(database).find("old-"), std::string::npos);
    EXPECT_EQ(scalar(database,
                     "SELECT count(*) FROM information_schema.columns WHERE table_name = "
                     "'Config' AND column_name IN ('Modem_Pin', 'Icq_Password') AND data_type = "
                     "'text'"),
              "2");
    qlm_snmp_config again;
    ASSERT_EQ(load_config(again), 0);
    EXPECT_EQ(ov::test::blob_of(again), ov::test::blob_of(loaded));
}

}  // namespace
}  // namespace ov::sqlstore

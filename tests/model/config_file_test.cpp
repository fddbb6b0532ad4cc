// A full configuration built through the model's interface, written to a file and read
// back; the file operations' results and the file's mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "config_fixtures.h"
#include "model/config.h"
#include "model_test_support.h"

namespace {

// Serializes config and decrypts the result in place with default_blob_pass_phrase, so two
// configurations can be compared by their plain bytes.
std::vector<uint8_t> plain_of(const qlm_snmp_config& config) {
    config_blob blob;
    EXPECT_EQ(config.serialize(blob), 0);
    std::vector<uint8_t> bytes = blob.written();
    EXPECT_EQ(decrypt_buffer(bytes.size(), bytes.data(), default_blob_pass_phrase), 0);
    return bytes;
}

// Every kind of item and every setting, with texts inside and outside code page 1251.
void build_full(qlm_snmp_config& config) {
    // find_measure_type(10) and find_measure_type(25) below look these standard types up by
    // number.
    add_standard_measure_types(config);
    qlm_snmp_device_type* type = add_switch_type(config);

    auto* alarm =
        config.add_alarm(std::make_unique<qlm_snmp_alarm>(config.new_id(), "Оповещение", 12));
    alarm->set_life_time(30);
    alarm->set_mail_recipients({"noc@example.org", "дежурный@example.org"});
    alarm->set_mail_subject("Авария %DEVICE%");
    alarm->set_sms_recipients({"+79001234567"});
    alarm->set_voice_call_recipients({"+79007654321", "+79000000000"});
    alarm->set_icq_recipients({"12345"});
    alarm->set_icq_text("ICQ");
    alarm->set_sound_file("/usr/share/sounds/alarm.wav");
    alarm->set_command_line("logger \"%DEVICE%\"");
    alarm->set_need_email(1);
    alarm->set_need_command(1);

    // Gets separate comparers for alarm and release, plus an alarm link and an alarm block.
    auto* hot = config.add_control_value(std::make_unique<qlm_snmp_control_value>(
        config.new_id(), "Жарко", 24, config.find_measure_type(10)));
    hot->set_comparer(comparer_greater_or_equal);
    hot->set_release_comparer(comparer_less);
    hot->set_alarm(alarm);
    hot->alarm_value() = {0, 0, 0, 0, 0, 0, 0x3E, 0x40};  // 30.0
    auto* volume_cv = config.add_control_value(std::make_unique<qlm_snmp_control_value>(
        config.new_id(), "Объём", 33, config.find_measure_type(25)));
    // volume_cv carries only a release alarm, so both kinds of alarm link are written.
    volume_cv->set_release_alarm(alarm);

    auto* device = config.add_device(std::make_unique<qlm_snmp_device>(
        config.new_id(), "Коммутатор 1", 11, 60, "192.0.2.1", "public"));
    // Gives the device the type's measures and traps, which is why measure_at and trap_at below
    // find items that were never appended.
    device->set_device_type(type, config);
    // measure_at returns the base item type; the positions refer to the switch type's list.
    auto* t1 = dynamic_cast<qlm_snmp_measure*>(device->measure_at(2));
    t1->set_active(1);
    t1->append_check(
        std::make_unique<qlm_snmp_measure_control_value>(config.new_id(), "Жарко", 24, t1, hot));
    auto* volume = dynamic_cast<qlm_snmp_measure*>(device->measure_at(7));
    volume->append_check(std::make_unique<qlm_snmp_measure_control_value>(config.new_id(), "Объём",
                                                                          33, volume, volume_cv));
    // A trap with an alarm and a filter on its first value, so nested trap data is written too.
    auto* trap = dynamic_cast<qlm_snmp_trap*>(device->trap_at(1));
    trap->set_active(1);
    trap->set_alarm(alarm);
    auto filter = std::make_unique<qlm_snmp_trap_value_fiter>(config.new_id(), "f", 0);
    filter->set_value({1, 2, 3});
    filter->set_code(9);
    trap->trap_value_at(0)->append_filter(std::move(filter));

    auto entry = std::make_unique<qlm_snmp_access_entry>();
    // set_sid returns 1 for this SID.
    ASSERT_EQ(entry->set_sid("S-1-22-2-100"), 1);
    entry->set_admin(0);
    entry->add_measure(t1);
    entry->add_measure(volume);
    config.add_access_entry(std::move(entry));
    config.add_access_entry(std::make_unique<qlm_snmp_access_entry>());  // no SID

    config.set_email_address("orvane@example.org");
    config.set_email_server("smtp.example.org");
    config.set_email_server_port(587);
    config.set_email_server_user_name("пользователь");
    config.set_email_server_password("пароль ✓");  // the check mark has no stored form
    config.set_modem_pin_code("0000");
    config.set_obsolete_files_folder("/srv/архив");
    config.set_sql_server_host("db");
    config.set_sql_storage(1);
    config.set_email_ssl(true);
}

using ConfigFile = ModelTest;

// Writes the file, reads it back into a fresh configuration and compares plain bytes. It then
// spot-checks texts outside ASCII, the ID counter and links: the calculated measure's source must
// be the read device's own measure 4, and the access grant must point at a read measure.
TEST_F(ConfigFile, AFullConfigurationSurvivesTheFile) {
    qlm_snmp_config config;
    build_full(config);
    const std::string path = m_folder.file("Orvane.cfg");
    ASSERT_EQ(config.write_file(path), 0);

    qlm_snmp_config back;
    ASSERT_EQ(back.read_file(path), 0);
    EXPECT_EQ(plain_of(back), plain_of(config));
    EXPECT_EQ(back.next_id(), config.next_id());
    // After a load, new_id gives one more than the next_id that was saved.
    EXPECT_EQ(back.new_id(), config.next_id() + 1);
    EXPECT_EQ(back.email_server_user_name(), "пользователь");
    // The check mark was stored as ?, so that is what comes back.
    EXPECT_EQ(back.email_server_password(), "пароль ?");
    EXPECT_EQ(back.obsolete_files_folder(), "/srv/архив");
    EXPECT_EQ(back.alarm_at(0)->mail_recipients()[1], "дежурный@example.org");
    EXPECT_EQ(back.device_type_at(0)->name(), "Коммутатор");
    const qlm_snmp_device* device = back.device_at(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->measure_count(), config.device_at(0)->measure_count());
    auto* calc = dynamic_cast<qlm_snmp_measure*>(device->measure_at(5));
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->source(), device->measure_at(4));
    EXPECT_EQ(back.access_entry_at(0)->measure_at(1)->name(), "Volume");
    EXPECT_EQ(back.access_entry_at(0)->sid(), "S-1-22-2-100");
}

// An older, longer file with mode 0644 is replaced: the new file has mode 0600 and 152 bytes, an
// empty configuration's size, so no old tail survives.
TEST_F(ConfigFile, TheFileIsReplacedWholeAndOnlyItsOwnerMayReadIt) {
    const std::string path = m_folder.file("Orvane.cfg");
    {
        std::ofstream(path) << "old contents that are longer than the new configuration "
                            << std::string(500, 'x');
    }
    chmod(path.c_str(), 0644);
    qlm_snmp_config config;
    ASSERT_EQ(config.write_file(path), 0);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 152);
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_folder.path()))
        ++files;
    EXPECT_EQ(files, 1);  // no temporary file is left behind
}

// A missing folder gives ENOENT. With a non-empty folder named taken at the target path, the write
// fails with a positive errno value, and afterwards m_folder holds only that folder.
TEST_F(ConfigFile, WriteFailuresAreReported) {
    qlm_snmp_config config;
    EXPECT_EQ(config.write_file(m_folder.file("no/such/folder/Orvane.cfg")), ENOENT);
    // A folder in the way of the rename.
    std::filesystem::create_directory(m_folder.file("taken"));
    std::ofstream(m_folder.file("taken/inside")) << "x";
    EXPECT_GT(config.write_file(m_folder.file("taken")), 0);
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_folder.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

// Each kind of bad input has its own code: ENOENT for a missing file, config_error_truncated for
// an empty one, EISDIR for a folder, and config_error_format for text that is not a configuration,
// whose message starts with "configuration blob has".
TEST_F(ConfigFile, ReadFailuresAreReported) {
    qlm_snmp_config config;
    EXPECT_EQ(config.read_file(m_folder.file("missing.cfg")), ENOENT);
    { std::ofstream(m_folder.file("empty.cfg")); }
    EXPECT_EQ(config.read_file(m_folder.file("empty.cfg")), config_error_truncated);
    EXPECT_EQ(config.read_file(m_folder.path().string()), EISDIR);
    { std::ofstream(m_folder.file("text.cfg")) << "this is not a configuration file at all"; }
    EXPECT_EQ(config.read_file(m_folder.file("text.cfg")), config_error_format);
    EXPECT_EQ(config_error_text(config_error_format).rfind("configuration blob has", 0), 0u);
}

TEST_F(ConfigFile, RepeatedLoadsReleaseEverything) {
    // Run under AddressSanitizer: every load frees what it read.
    qlm_snmp_config config;
    build_full(config);
    const std::string path = m_folder.file("Orvane.cfg");
    ASSERT_EQ(config.write_file(path), 0);
    for (int i = 0; i < 20; ++i) {
        qlm_snmp_config loaded;
        ASSERT_EQ(loaded.read_file(path), 0);
        // Relinking the device type on a loaded device and then removing the device runs the paths
        // that free loaded items.
        loaded.device_at(0)->set_device_type(loaded.device_type_at(0), loaded);
        loaded.remove_device(0);
    }
    // Reading twice into one configuration replaces what the first read listed.
    qlm_snmp_config twice;
    ASSERT_EQ(twice.read_file(path), 0);
    ASSERT_EQ(twice.read_file(path), 0);
    // After two reads there is one device and 24 measure types, the counts of a single read, so
    // the second read did not add to the first.
    EXPECT_EQ(twice.device_count(), 1);
    EXPECT_EQ(twice.measure_type_count(), 24);
}

}  // namespace

// The configuration object and its blob: the exact stored form of a new configuration, a
// hand-assembled stream with every item kind that locks the field order, round trips,
// damaged streams that must be refused, and the file operations.
#include "model/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "blob_builder.h"
#include "model_test_support.h"
#include "platform/settings.h"

namespace {

// A new configuration as stored: 38 ints (empty texts and lists are a zero length or count),
// enciphered under the built-in pass phrase.
const char* const default_config_enciphered =
    "cb00794b301f783daff8fec8a07cb2cf0e4c47776bf39981426bbaab10aef80a"
    "cce4957430979c6da8eec589905f0167fccbb53ec7d62918c9b62c9f601e2b1c"
    "b10af2350fc6626e5be6096af34644e7f99ac91cc5461195a46255f5efe31e8e"
    "77f3d9888a0dcf140f5a6ebd18459ca5b820b8ecf3bb05a882d1d055ca25941f"
    "7dde9aa6384738ad40d13805797daf89387ec0130e3c6c8f";

// The settings of the head (fields 1 to 24).
BlobBuilder settings_head(int32_t format = 30100) {
    // Each str is written as a length followed by its bytes, and each i32 as four bytes. The calls
    // follow the reader's field order, so swapping two of them shifts every later field.
    BlobBuilder b;
    b.i32(format).i32(2000);  // format, next id
    // Address, server, port 465 and the authorization flag.
    b.str("noc@example.org").str("mail.example.org").i32(465).i32(1);
    b.str("mailer").str("mail secret");  // user, password
    // ICQ number and password, then proxy usage, type, address, port 3128 and authorization.
    b.str("123456").str("icq secret").i32(1).i32(2).str("proxy.example.org").i32(3128).i32(1);
    b.str("proxy user").str("proxy secret");
    b.i32(2).i32(115200).i32(1).str("1234");  // modem port, speed, PIN
    b.i32(3).i32(0).str("/var/old");          // storage period, delete, folder
    return b;
}

// The settings of the tail (fields 31 to 38).
BlobBuilder settings_tail(int32_t ssl = 1) {
    // Administrator flag 0, SQL host, database, Windows authentication 0, user and password. Then
    // SQL storage and the e-mail SSL flag, which callers can vary through ssl.
    BlobBuilder b;
    b.i32(0).str("db.example.org").str("orvane").i32(0).str("sql user").str("sql secret");
    b.i32(1).i32(ssl);
    return b;
}

// Measure types of every class, ids 10 to 18.
BlobBuilder measure_types() {
    BlobBuilder b;
    // The list count comes first. Each head is kind, id, name and icon, followed by the fields of
    // that kind.
    b.i32(7);
    b.head(4, 10, "Base", 1);
    // The name is stored in a single-byte encoding. The test expects it to read back as the UTF-8
    // text, and the round trip expects it to be written back as these same bytes.
    b.head(15, 11, "\xD2\xE5\xEC\xEF\xE5\xF0\xE0\xF2\xF3\xF0\xE0", 2).str("C");  // Температура
    // Array kind 16: a count of 2, then two kind-0 heads that become its value names.
    b.head(16, 12, "Contacts", 3).i32(2);
    b.head(0, 13, "Open", 10).head(0, 14, "Closed", 9);
    // The unit, then the ids of the calc, volume and speed types, in that order, as the test later
    // checks.
    b.head(17, 15, "Counter", 33).str("Counter").i32(16).i32(17).i32(18);
    b.head(18, 16, "Counter Calc", 33).str("cc");
    b.head(19, 17, "Volume", 33).str("MB");
    b.head(20, 18, "Speed", 33).str("Mbit");
    return b;
}

// One device type: a group with a measure template, a trap group with a trap template and
// its variable, one identification entry.
BlobBuilder device_types() {
    BlobBuilder b;
    b.i32(1);
    // Device type kind 7, followed by its measure list with a count of 2.
    b.head(7, 100, "Switch", 15);
    b.i32(2);
    // Kind 12 is a group, and a parent of -1 means it has no parent.
    b.head(12, 101, "Ports", 11).i32(-1);
    // Template kind 5: parent 101, OID, multiplier 0.5, measure type 11 and adder 1.25.
    b.head(5, 102, "Temp template", 11)
        .i32(101)
        .oid({1, 3, 6, 1, 4, 1, 9})
        .f64(0.5)
        .i32(11)
        .f64(1.25);
    b.i32(2);
    b.head(12, 103, "Trap group", 11).i32(-1);
    // Trap template kind 6 under parent 103. The 1 after the variable count in the next line ends
    // up in value_source_code as value_source_oid.
    b.head(6, 104, "Link down", 11).i32(103).oid({1, 3, 6, 1, 6, 3, 1, 1, 5, 3});
    b.i32(1).i32(2).i32(0).i32(0).i32(1);  // generic yes 2, specific no 0, one variable
    // Variable kind 22: no parent, OID, filter procedure 7 and value source 1.
    b.head(22, 105, "ifIndex", 11).i32(-1).oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 1}).i32(7).i32(1);
    b.str("Vendor").oid({1, 3, 6, 1, 4, 1, 9, 1, 1}).i32(1).i32(0);  // count before the code
    b.oid({1, 3, 6, 1, 2, 1, 1, 1, 0}).str("Cisco IOS");
    return b;
}

BlobBuilder alarms() {
    BlobBuilder b;
    b.i32(1);
    // Profile kind 9 with a life time of 60. Every recipient list that follows is a count followed
    // by its texts.
    b.head(9, 200, "Notify", 12).i32(60);
    b.i32(2).str("a@example.org").str("b@example.org").str("Subject").str("Body");
    b.i32(1).str("+79001234567").str("SMS text");
    b.i32(1).str("+79007654321");
    b.i32(1).str("555").str("ICQ text");
    b.str("alarm.wav").str("logger alarm");
    b.i32(1).i32(0).i32(1).i32(0).i32(1).i32(0);  // e-mail, SMS, voice, ICQ, sound, command
    return b;
}

BlobBuilder control_values() {
    BlobBuilder b;
    b.i32(2);
    // Measure type 11, comparer 2 (greater), release comparer 3 (less), alarm 200 and no release
    // alarm.
    b.head(8, 300, "Too hot", 26).i32(11).i32(2).i32(3).i32(200).i32(-1);
    // The thresholds are raw blocks sized by the measure type: an eight-byte double for a float
    // type, a period record for volume type 17.
    b.bytes(le_double(30.0)).bytes(le_double(25.0));
    // Volume type 17 with no alarm and release alarm 200, so the alarm references run the other
    // way round from the first value.
    b.head(8, 301, "Too much", 33).i32(17).i32(4).i32(1).i32(-1).i32(200);
    b.bytes(le_period(2, 0, 500)).bytes(le_period(3, 86400, 400));
    return b;
}

// One device of type 100: a group, a measure with a check under it, a volume measure fed
// by it with a check carrying a period record, and a trap with a filtered variable.
BlobBuilder devices() {
    BlobBuilder b;
    b.i32(1);
    b.head(11, 400, "Device 1", 15);
    b.i32(3);
    b.head(12, 401, "Group", 11).i32(-1);
    // Measure kind 13: parent group 401, OID, multiplier 0.1, type 11 and adder -2.0.
    b.head(13, 402, "Temperature", 11)
        .i32(401)
        .oid({1, 3, 6, 1, 4, 1, 9, 9, 13})
        .f64(0.1)
        .i32(11)
        .f64(-2.0);
    b.i32(1).i32(1).i32(0).i32(1).i32(-1);  // active, one check, readable 0, visible, source
    // Check kind 21: measure 402, control value 300, enabled, release disabled, and an empty state
    // block.
    b.head(21, 403, "Hot check", 26).i32(402).i32(300).i32(1).i32(0).bytes({});
    b.head(13, 404, "Volume", 33).i32(-1).oid({}).f64(1.0).i32(17).f64(0.0);
    // Inactive, one check, readable, not visible, and source 402, the measure read just before it.
    b.i32(0).i32(1).i32(1).i32(0).i32(402);
    // Because this measure is of volume type, its check state must be a period record.
    b.head(21, 405, "Volume check", 33).i32(404).i32(301).i32(0).i32(1).bytes(le_period(2, 7, 9));
    b.i32(1);
    b.head(14, 406, "Link down", 11).i32(-1).oid({1, 3, 6, 1, 6, 3, 1, 1, 5, 3});
    b.i32(0).i32(0).i32(1).i32(42).i32(1);  // generic no, specific 42, one variable
    b.head(24, 407, "ifIndex", 11).i32(-1).oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 1}).i32(0).i32(0);
    // One filter of kind 23, holding eight value bytes and code 3.
    b.i32(1).head(23, 408, "filter", 0).bytes({1, 2, 3, 4, 5, 6, 7, 8}).i32(3);
    b.i32(1).i32(200);  // active, alarm
    // Read period, address and community, with the device type id 100 last in the record.
    b.i32(60).str("127.0.0.1").str("public").i32(100);
    return b;
}

BlobBuilder access_entries() {
    BlobBuilder b;
    b.i32(2);
    // Admin 0, the SID, then two measure ids taken from the device above.
    b.i32(0).str("S-1-22-1-1000").i32(2).i32(402).i32(404);
    b.i32(1).str("S-1-1-0").i32(0);
    return b;
}

std::vector<uint8_t> full_config_plain() {
    // Section order: head settings, measure types, device types, profiles, control values,
    // devices, access entries, tail settings. Ids referenced in later sections point back to items
    // in earlier ones.
    BlobBuilder b = settings_head();
    b.append(measure_types()).append(device_types()).append(alarms()).append(control_values());
    b.append(devices()).append(access_entries()).append(settings_tail());
    return b.data();
}

// The plain bytes a configuration writes.
std::vector<uint8_t> plain_of(const qlm_snmp_config& config) {
    config_blob blob;
    EXPECT_EQ(config.serialize(blob), 0);
    std::vector<uint8_t> bytes = blob.written();
    // decrypt_buffer works in place and returns 0 on success, so bytes then holds the plain
    // stream.
    EXPECT_EQ(decrypt_buffer(bytes.size(), bytes.data(), default_blob_pass_phrase), 0);
    return bytes;
}

int read_plain(qlm_snmp_config& config, const std::vector<uint8_t>& plain) {
    // Enciphers the plain bytes so that deserialize sees them in the stored form.
    config_blob blob = config_blob::for_reading(enciphered(plain));
    return config.deserialize(blob);
}

using ConfigStream = ModelTest;

TEST_F(ConfigStream, NewConfigurationHasItsExactStoredForm) {
    qlm_snmp_config config;
    config_blob blob(qlm_snmp_config::initial_blob_capacity);
    ASSERT_EQ(config.serialize(blob), 0);
    // Comparing against the fixed enciphered text fails on any change to a default value, to the
    // field order or to the cipher.
    EXPECT_EQ(blob.written(), from_hex(default_config_enciphered));

    qlm_snmp_config back;
    config_blob in = config_blob::for_reading(from_hex(default_config_enciphered));
    ASSERT_EQ(back.deserialize(in), 0);
    EXPECT_EQ(back.format_number(), 30100);
    EXPECT_EQ(back.email_server_port(), 25);
    EXPECT_EQ(back.icq_proxy_port(), 80);
    EXPECT_EQ(back.modem_speed(), 9600);
    EXPECT_EQ(back.storage_period_code(), 5);
    EXPECT_EQ(back.delete_obsolete_files(), 1);
    EXPECT_EQ(back.administrator_flag(), 1);
    EXPECT_EQ(back.sql_windows_authentication(), 1);
    EXPECT_EQ(back.sql_storage(), 0);
    EXPECT_FALSE(back.email_ssl());
    // A new configuration hands out 1001 as its first new id.
    EXPECT_EQ(back.new_id(), 1001);
}

TEST_F(ConfigStream, HandAssembledStreamReadsIntoEveryField) {
    qlm_snmp_config config;
    ASSERT_EQ(read_plain(config, full_config_plain()), 0);

    EXPECT_EQ(config.next_id(), 2000);
    EXPECT_EQ(config.email_address(), "noc@example.org");
    EXPECT_EQ(config.email_server(), "mail.example.org");
    EXPECT_EQ(config.email_server_port(), 465);
    EXPECT_EQ(config.email_server_authorization(), 1);
    EXPECT_EQ(config.email_server_user_name(), "mailer");
    EXPECT_EQ(config.email_server_password(), "mail secret");
    EXPECT_EQ(config.icq_number(), "123456");
    EXPECT_EQ(config.icq_password(), "icq secret");
    EXPECT_EQ(config.icq_proxy_usage(), 1);
    EXPECT_EQ(config.icq_proxy_type(), 2);
    EXPECT_EQ(config.icq_proxy_address(), "proxy.example.org");
    EXPECT_EQ(config.icq_proxy_port(), 3128);
    EXPECT_EQ(config.icq_proxy_authorization(), 1);
    EXPECT_EQ(config.icq_proxy_user_name(), "proxy user");
    EXPECT_EQ(config.icq_proxy_password(), "proxy secret");
    EXPECT_EQ(config.modem_com_port(), 2);
    EXPECT_EQ(config.modem_speed(), 115200);
    EXPECT_EQ(config.modem_pin_usage(), 1);
    EXPECT_EQ(config.modem_pin_code(), "1234");
    EXPECT_EQ(config.storage_period_code(), 3);
    EXPECT_EQ(config.delete_obsolete_files(), 0);
    EXPECT_EQ(config.obsolete_files_folder(), "/var/old");
    EXPECT_EQ(config.administrator_flag(), 0);
    EXPECT_EQ(config.sql_server_host(), "db.example.org");
    EXPECT_EQ(config.sql_database_name(), "orvane");
    EXPECT_EQ(config.sql_windows_authentication(), 0);
    EXPECT_EQ(config.sql_user_name(), "sql user");
    EXPECT_EQ(config.sql_password(), "sql secret");
    EXPECT_EQ(config.sql_storage(), 1);
    EXPECT_TRUE(config.email_ssl());

    // Measure types.
    ASSERT_EQ(config.measure_type_count(), 7);
    // Kinds appear in stream order, which shows the list keeps its order on reading.
    const int32_t kinds[] = {4, 15, 16, 17, 18, 19, 20};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(config.measure_type_at(i)->kind(), kinds[i]);
    auto* temperature = dynamic_cast<qlm_snmp_measure_type_float*>(config.measure_type_at(1));
    ASSERT_NE(temperature, nullptr);
    EXPECT_EQ(temperature->name(), "Температура");
    EXPECT_EQ(temperature->unit(), "C");
    auto* contacts = dynamic_cast<qlm_snmp_measure_type_array*>(config.measure_type_at(2));
    ASSERT_EQ(contacts->value_name_count(), 2);
    EXPECT_EQ(contacts->value_name_at(1)->id(), 14);
    EXPECT_EQ(contacts->value_name_at(1)->name(), "Closed");
    EXPECT_EQ(contacts->value_name_at(1)->icon_index(), 9);
    auto* counter = dynamic_cast<qlm_snmp_measure_type_Counter*>(config.measure_type_at(3));
    EXPECT_EQ(counter->unit(), "Counter");
    EXPECT_EQ(counter->calc_measure_type_id(), 16);
    EXPECT_EQ(counter->volume_measure_type_id(), 17);
    EXPECT_EQ(counter->speed_measure_type_id(), 18);
    EXPECT_EQ(dynamic_cast<qlm_snmp_measure_type_float*>(config.measure_type_at(6))->unit(),
              "Mbit");

    // Device type.
    ASSERT_EQ(config.device_type_count(), 1);
    const qlm_snmp_device_type* type = config.device_type_at(0);
    EXPECT_EQ(type->vendor(), "Vendor");
    EXPECT_EQ(type->system_oid(), (snmp_oid{1, 3, 6, 1, 4, 1, 9, 1, 1}));
    // Reads as 0 because the oid-value count comes before the detection code in the stream.
    EXPECT_EQ(type->detection_function_code(), 0);
    ASSERT_EQ(type->oid_value_count(), 1);
    EXPECT_EQ(type->oid_value_at(0)->text(), "Cisco IOS");
    ASSERT_EQ(type->measure_count(), 2);
    EXPECT_FALSE(type->is_measure_at(0));
    EXPECT_TRUE(type->is_measure_at(1));
    auto* tmpl = dynamic_cast<qlm_snmp_measure_common*>(type->measure_at(1));
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(tmpl->kind(), kind_measure_common);
    // The stored parent id 101 is resolved to the group object itself.
    EXPECT_EQ(tmpl->parent(), type->measure_at(0));
    EXPECT_EQ(tmpl->multiplier(), 0.5);
    EXPECT_EQ(tmpl->adder(), 1.25);
    // Type id 11 resolves to the same object read in the measure-type section.
    EXPECT_EQ(tmpl->measure_type(), temperature);
    auto* trap_tmpl = dynamic_cast<qlm_snmp_trap_common*>(type->trap_at(1));
    ASSERT_NE(trap_tmpl, nullptr);
    EXPECT_EQ(trap_tmpl->kind(), kind_trap_common);
    EXPECT_EQ(trap_tmpl->parent(), type->trap_at(0));
    EXPECT_EQ(trap_tmpl->is_generic(), 1);
    EXPECT_EQ(trap_tmpl->generic(), 2);
    ASSERT_EQ(trap_tmpl->value_count(), 1);
    EXPECT_EQ(trap_tmpl->value_at(0)->kind(), kind_trap_value_common);
    EXPECT_EQ(trap_tmpl->value_at(0)->check_filter_procedure_no(), 7);
    EXPECT_EQ(trap_tmpl->value_at(0)->value_source_code(), value_source_oid);

    // Notification profile.
    const qlm_snmp_alarm* alarm = config.alarm_at(0);
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(alarm->life_time(), 60);
    EXPECT_EQ(alarm->mail_recipients(),
              (std::vector<std::string>{"a@example.org", "b@example.org"}));
    EXPECT_EQ(alarm->mail_subject(), "Subject");
    EXPECT_EQ(alarm->mail_text(), "Body");
    EXPECT_EQ(alarm->sms_recipients(), std::vector<std::string>{"+79001234567"});
    EXPECT_EQ(alarm->sms_text(), "SMS text");
    EXPECT_EQ(alarm->voice_call_recipients(), std::vector<std::string>{"+79007654321"});
    EXPECT_EQ(alarm->icq_recipients(), std::vector<std::string>{"555"});
    EXPECT_EQ(alarm->icq_text(), "ICQ text");
    EXPECT_EQ(alarm->sound_file(), "alarm.wav");
    EXPECT_EQ(alarm->command_line(), "logger alarm");
    EXPECT_EQ(alarm->need_email(), 1);
    EXPECT_EQ(alarm->need_sms(), 0);
    EXPECT_EQ(alarm->need_voice_call(), 1);
    EXPECT_EQ(alarm->need_icq(), 0);
    EXPECT_EQ(alarm->need_sound(), 1);
    EXPECT_EQ(alarm->need_command(), 0);

    // Control values.
    const qlm_snmp_control_value* hot = config.control_value_at(0);
    EXPECT_EQ(hot->measure_type(), temperature);
    EXPECT_EQ(hot->comparer(), comparer_greater);
    EXPECT_EQ(hot->release_comparer(), comparer_less);
    EXPECT_EQ(hot->alarm(), alarm);
    EXPECT_EQ(hot->release_alarm(), nullptr);
    // Thresholds are kept as the raw stored bytes, not as decoded numbers.
    EXPECT_EQ(hot->alarm_value(), le_double(30.0));
    EXPECT_EQ(hot->release_value(), le_double(25.0));
    const qlm_snmp_control_value* much = config.control_value_at(1);
    EXPECT_EQ(much->alarm(), nullptr);
    EXPECT_EQ(much->release_alarm(), alarm);
    EXPECT_EQ(much->release_value(), le_period(3, 86400, 400));

    // Device.
    ASSERT_EQ(config.device_count(), 1);
    const qlm_snmp_device* device = config.device_at(0);
    // Resolved from the type id stored at the end of the device record.
    EXPECT_EQ(device->device_type(), type);
    EXPECT_EQ(device->read_period(), 60);
    EXPECT_EQ(device->network_address(), "127.0.0.1");
    EXPECT_EQ(device->read_community(), "public");
    ASSERT_EQ(device->measure_count(), 3);
    auto* measure = dynamic_cast<qlm_snmp_measure*>(device->measure_at(1));
    ASSERT_NE(measure, nullptr);
    EXPECT_EQ(measure->parent(), device->measure_at(0));
    EXPECT_EQ(measure->oid(), (snmp_oid{1, 3, 6, 1, 4, 1, 9, 9, 13}));
    EXPECT_EQ(measure->multiplier(), 0.1);
    EXPECT_EQ(measure->adder(), -2.0);
    EXPECT_EQ(measure->active(), 1);
    EXPECT_EQ(measure->readable(), 0);
    EXPECT_EQ(measure->visible(), 1);
    // The current value is an eight-byte block even though the stream holds none for it.
    EXPECT_EQ(measure->value().size(), 8u);
    EXPECT_EQ(measure->kept_snmp_value().syntax, SNMP_SYNTAX_NULL);
    ASSERT_EQ(measure->check_count(), 1);
    const qlm_snmp_measure_control_value* check = measure->check_at(0);
    EXPECT_EQ(check->measure(), measure);
    EXPECT_EQ(check->control_value(), hot);
    EXPECT_EQ(check->enabled(), 1);
    EXPECT_EQ(check->release_enabled(), 0);
    EXPECT_TRUE(check->check_state().empty());
    auto* volume = dynamic_cast<qlm_snmp_measure*>(device->measure_at(2));
    EXPECT_EQ(volume->source(), measure);
    EXPECT_EQ(volume->source_measure_id(), 402);
    EXPECT_EQ(volume->check_at(0)->check_state(), le_period(2, 7, 9));
    // find_check searches the checks under every measure of the device by id.
    EXPECT_EQ(device->find_check(405), volume->check_at(0));
    auto* trap = dynamic_cast<qlm_snmp_trap*>(device->trap_at(0));
    ASSERT_NE(trap, nullptr);
    EXPECT_EQ(trap->is_specific(), 1);
    EXPECT_EQ(trap->specific(), 42);
    EXPECT_EQ(trap->active(), 1);
    EXPECT_EQ(trap->alarm(), alarm);
    ASSERT_NE(trap->trap_value_at(0), nullptr);
    ASSERT_EQ(trap->trap_value_at(0)->filter_count(), 1);
    EXPECT_EQ(trap->trap_value_at(0)->filter_at(0)->value(),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(trap->trap_value_at(0)->filter_at(0)->code(), 3);

    // Access entries.
    ASSERT_EQ(config.access_entry_count(), 2);
    const qlm_snmp_access_entry* entry = config.access_entry_at(0);
    EXPECT_EQ(entry->admin(), 0);
    EXPECT_EQ(entry->sid(), "S-1-22-1-1000");
    ASSERT_EQ(entry->measure_count(), 2);
    // Entry measure ids resolve to the same objects as those in the device.
    EXPECT_EQ(entry->measure_at(0), measure);
    EXPECT_EQ(entry->measure_at(1), volume);
    EXPECT_EQ(config.find_access_entry_by_sid("S-1-1-0"), 1);

    // Reading restores the id counter, so new_id continues from the stored 2000.
    EXPECT_EQ(config.new_id(), 2001);
}

TEST_F(ConfigStream, WritingAReadStreamGivesItBackByteForByte) {
    qlm_snmp_config config;
    const std::vector<uint8_t> plain = full_config_plain();
    ASSERT_EQ(read_plain(config, plain), 0);
    // Every field read must be written back in the same order and form, otherwise the bytes
    // differ.
    EXPECT_EQ(plain_of(config), plain);
}

TEST_F(ConfigStream, EveryCutOfTheStreamIsRefusedAsTruncated) {
    const std::vector<uint8_t> plain = full_config_plain();
    // Every prefix shorter than the full stream must fail as truncated, never as success or with
    // another code.
    for (size_t cut = 0; cut < plain.size(); ++cut) {
        qlm_snmp_config config;
        const std::vector<uint8_t> part(plain.begin(), plain.begin() + static_cast<long>(cut));
        // The empty prefix is passed without enciphering, and it must still read as truncated.
        if (cut == 0) {
            config_blob blob = config_blob::for_reading(part);
            EXPECT_EQ(config.deserialize(blob), config_error_truncated);
            continue;
        }
        ASSERT_EQ(read_plain(config, part), config_error_truncated) << "cut at " << cut;
    }
}

TEST_F(ConfigStream, StoredReferencesThatResolveToNothingAreLeftEmpty) {
    BlobBuilder b = settings_head();
    b.append(measure_types());
    // A device type whose measure names a parent that is not in the list.
    b.i32(1).head(7, 100, "Type", 1).i32(1);
    // Parent 555 is not in the list.
    b.head(5, 101, "Orphan", 1).i32(555).oid({}).f64(1).i32(11).f64(0);
    // No trap items, empty vendor and system OID, no oid values, and detection code 0.
    b.i32(0).str("").oid({}).i32(0).i32(0);
    b.i32(0);  // alarms
    // A control value whose measure type is unknown (the first type is taken) and whose
    // profile ids are unknown.
    b.i32(1).head(8, 300, "CV", 1).i32(999).i32(0).i32(1).i32(777).i32(778);
    b.bytes(le_double(1)).bytes(le_double(2));
    // A device of an unknown type, then a good one.
    b.i32(2);
    // Its type id, 99 at the end of its record, is unknown, so the device and its measure 401 are
    // dropped.
    b.head(11, 400, "Gone", 1).i32(1);
    b.head(13, 401, "M", 1)
        .i32(-1)
        .oid({})
        .f64(1)
        .i32(11)
        .f64(0)
        .i32(0)
        .i32(0)
        .i32(1)
        .i32(1)
        .i32(-1);
    b.i32(0).i32(60).str("10.0.0.1").str("public").i32(99);
    b.head(11, 410, "Kept", 1).i32(0).i32(0).i32(60).str("10.0.0.2").str("public").i32(100);
    // An entry whose SID text is no SID and whose measure is in the dropped device.
    b.i32(1).i32(1).str("not a sid").i32(2).i32(401).i32(401);
    b.append(settings_tail(7));

    qlm_snmp_config config;
    ASSERT_EQ(read_plain(config, b.data()), 0);
    const qlm_snmp_named_item* orphan = config.device_type_at(0)->measure_at(0);
    EXPECT_EQ(orphan->parent(), nullptr);
    // The stored id stays on the item even though the pointer is null.
    EXPECT_EQ(orphan->parent_id(), 555);
    EXPECT_EQ(config.control_value_at(0)->measure_type(), config.measure_type_at(0));
    EXPECT_EQ(config.control_value_at(0)->alarm(), nullptr);
    EXPECT_EQ(config.control_value_at(0)->release_alarm(), nullptr);
    ASSERT_EQ(config.device_count(), 1);
    EXPECT_EQ(config.device_at(0)->name(), "Kept");
    // Dropping the device also leaves its measures unfindable.
    EXPECT_EQ(config.find_measure(401), nullptr);
    ASSERT_EQ(config.access_entry_count(), 1);
    EXPECT_FALSE(config.access_entry_at(0)->has_sid());
    // Both references point to the dropped measure, so the list ends up empty.
    EXPECT_EQ(config.access_entry_at(0)->measure_count(), 0);
    EXPECT_TRUE(config.email_ssl());  // any non-zero value
}

// A stream that differs from the good one in one place must be refused with its code.
struct DamageCase {
    const char* what;
    // Builds the plain stream, which read_plain enciphers before reading.
    std::function<std::vector<uint8_t>()> build;
    int expected;
};

// A full stream with the given device list and an empty access list (the i32(0)).
std::vector<uint8_t> with_devices(const BlobBuilder& device_list) {
    BlobBuilder b = settings_head();
    b.append(measure_types()).append(device_types()).append(alarms()).append(control_values());
    b.append(device_list).i32(0).append(settings_tail());
    return b.data();
}

BlobBuilder device_with_item(const BlobBuilder& item) {
    BlobBuilder b;
    // One device with a single measure item and no traps, of type 100.
    b.i32(1).head(11, 400, "D", 1).i32(1).append(item).i32(0);
    b.i32(60).str("a").str("c").i32(100);
    return b;
}

class ConfigDamage : public ModelTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ConfigDamage, IsRefusedWithItsCode) {
    qlm_snmp_config config;
    EXPECT_EQ(read_plain(config, GetParam().build()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ConfigDamage,
    ::testing::Values(
        DamageCase{"unknown kind in a device's measure list",
                   [] { return with_devices(device_with_item(BlobBuilder().head(99, 1, "x", 0))); },
                   config_error_unknown_kind},
        DamageCase{"trap template in a measure list",
                   [] { return with_devices(device_with_item(BlobBuilder().head(6, 1, "x", 0))); },
                   config_error_unknown_kind},
        DamageCase{"unknown measure type kind",
                   [] {
                       BlobBuilder b = settings_head();
                       // The stream ends right after this head, yet the expected code is unknown
                       // kind, so the kind is checked as soon as the head is read.
                       b.i32(1).head(3, 10, "T", 0);
                       return b.data();
                   },
                   config_error_unknown_kind},
        DamageCase{"device list holding a device type",
                   [] { return with_devices(BlobBuilder().i32(1).head(7, 1, "x", 0)); },
                   config_error_unknown_kind},
        DamageCase{"threshold of the wrong size",
                   [] {
                       BlobBuilder b = settings_head();
                       // Zero device types and zero profiles.
                       b.append(measure_types()).i32(0).i32(0);
                       b.i32(1).head(8, 300, "CV", 1).i32(11).i32(0).i32(1).i32(-1).i32(-1);
                       // A four-byte threshold for a float type, where eight bytes are expected.
                       b.bytes(le_i32(30)).bytes(le_double(1));
                       b.i32(0).i32(0).append(settings_tail());
                       return b.data();
                   },
                   config_error_block_size},
        DamageCase{"volume threshold of a double's size",
                   [] {
                       BlobBuilder b = settings_head();
                       b.append(measure_types()).i32(0).i32(0);
                       b.i32(1).head(8, 300, "CV", 1).i32(17).i32(0).i32(1).i32(-1).i32(-1);
                       // A volume type needs a period record, so eight bytes are refused.
                       b.bytes(le_double(30)).bytes(le_double(1));
                       b.i32(0).i32(0).append(settings_tail());
                       return b.data();
                   },
                   config_error_block_size},
        DamageCase{"check state of the wrong size",
                   [] {
                       BlobBuilder m;
                       m.head(13, 404, "V", 1).i32(-1).oid({}).f64(1).i32(17).f64(0);
                       m.i32(0).i32(1).i32(1).i32(1).i32(-1);
                       // The state block of a check on a volume measure is sized wrongly with
                       // eight bytes.
                       m.head(21, 405, "C", 1).i32(404).i32(301).i32(1).i32(0).bytes(le_double(0));
                       return with_devices(device_with_item(m));
                   },
                   config_error_block_size},
        DamageCase{"negative item count", [] { return with_devices(BlobBuilder().i32(-1)); },
                   config_error_truncated},
        DamageCase{"item count beyond the data",
                   [] { return with_devices(BlobBuilder().i32(0x40000000)); },
                   config_error_truncated},
        DamageCase{"negative text length",
                   [] {
                       BlobBuilder b;
                       // Format, next id, then a negative length for the first text.
                       b.i32(30100).i32(1000).i32(-5);
                       return b.data();
                   },
                   config_error_truncated},
        DamageCase{"another format number",
                   [] {
                       // The stream stops after the head settings, yet the expected code is the
                       // format error rather than truncation.
                       BlobBuilder b = settings_head(30000);
                       return b.data();
                   },
                   config_error_format}),
    [](const ::testing::TestParamInfo<DamageCase>& param_info) {
        // The description becomes the test name, with each character that is not alphanumeric
        // replaced by an underscore.
        std::string name;
        for (const char* c = param_info.param.what; *c; ++c)
            name += std::isalnum(*c) ? *c : '_';
        return name;
    });

TEST_F(ConfigStream, AStreamUnderAnotherPassPhraseIsRefused) {
    qlm_snmp_config config;
    // Under another phrase the decrypted bytes do not read as the format number, so the result is
    // the format error.
    config_blob blob = config_blob::for_reading(enciphered(full_config_plain(), "ANOTHERPHRASE"));
    EXPECT_EQ(config.deserialize(blob), config_error_format);
}

TEST_F(ConfigStream, ThePassPhraseSettingChangesTheCipher) {
    // The setting is written to the test folder's settings file, and serialize then enciphers
    // under that phrase.
    ov::platform::Settings(m_folder.file("settings.conf"))
        .set_text("BlobPassPhrase", "local phrase");
    qlm_snmp_config config;
    config.set_email_address("x@example.org");
    config_blob blob;
    ASSERT_EQ(config.serialize(blob), 0);
    std::vector<uint8_t> bytes = blob.written();
    std::vector<uint8_t> plain = bytes;
    ASSERT_EQ(decrypt_buffer(plain.size(), plain.data(), "local phrase"), 0);
    // The plain stream starts with the format number in little-endian order, which shows that
    // decryption under the local phrase worked.
    EXPECT_EQ(plain[0], 0x94);  // 30100 = 0x7594
    EXPECT_EQ(plain[1], 0x75);

    qlm_snmp_config back;
    config_blob in = config_blob::for_reading(bytes);
    // Reading back under the same setting recovers the field.
    ASSERT_EQ(back.deserialize(in), 0);
    EXPECT_EQ(back.email_address(), "x@example.org");
}

}  // namespace

// The configuration change log: golden texts of whole saves (fixed save time, TZ=UTC), the
// line writers, masking of secrets, and outside text that must not forge a line.
#include "model/config_changelog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "model/config.h"
#include "model/config_items.h"
#include "model/measure_types.h"
#include "model_test_support.h"
#include "scoped_time_zone.h"

namespace {

// Sun Dec 13 05:16:44 2026 UTC.
constexpr int64_t kSaveTime = 1797139004;
// The stamp change_log_time_stamp gives for kSaveTime while TZ is UTC. lines() puts it in front of
// every expected body, so the golden texts hold only while the fixture keeps the zone at UTC.
const std::string kStamp = "Sun Dec 13 05:16:44 2026";

// Runs a test in UTC and puts the previous zone back afterwards.
using ov::test::ScopedTimeZone;

std::vector<uint8_t> double_block(double value) {
    std::vector<uint8_t> block(8);
    blob_le::put_double(block.data(), value);
    return block;
}

// A small configuration; calling it twice gives two equal configurations.
struct Sample {
    // Owns every item below. The raw pointers are the ones the add_ and append calls hand back, so
    // they are used only while config lives; tests change items through them to make now differ
    // from before.
    std::unique_ptr<qlm_snmp_config> config = std::make_unique<qlm_snmp_config>();
    qlm_snmp_measure_type* temperature = nullptr;
    qlm_snmp_alarm* duty = nullptr;
    qlm_snmp_control_value* hot = nullptr;
    qlm_snmp_device_type* box = nullptr;
    qlm_snmp_device* rack = nullptr;
    qlm_snmp_measure* inlet = nullptr;
    qlm_snmp_access_entry* operators = nullptr;

    // Every ID, name and setting is fixed, so two Samples match item for item and saving one over
    // the other logs only the header line. Each test builds before and now this way and changes
    // only now.
    Sample() {
        qlm_snmp_config& c = *config;
        // Non-empty secrets give the masking test old values to hide; none of these texts may show
        // up in a log.
        c.set_email_server_password("mail-secret");
        c.set_modem_pin_code("1234");
        c.set_sql_password("sql-secret");
        temperature = c.add_measure_type(
            std::make_unique<qlm_snmp_measure_type_float>(1001, "Temperature", 0, "C"));
        duty = c.add_alarm(std::make_unique<qlm_snmp_alarm>(1002, "Duty", 0));
        hot = c.add_control_value(
            std::make_unique<qlm_snmp_control_value>(1003, "Hot", 0, temperature));
        hot->set_comparer(comparer_greater);
        hot->set_alarm(duty);
        // Alarm and release thresholds as 8-byte blocks;
        // ControlValueAlarmValueChangeShowsOldValueFirst changes the first of them.
        hot->alarm_value() = double_block(40.0);
        hot->release_value() = double_block(35.0);
        box = c.add_device_type(std::make_unique<qlm_snmp_device_type>(1004, "Sensor box", 0));

        // Going by the added-device test, the fourth argument is the read period, followed by the
        // network address and the SNMP read community; the community is logged only as ***.
        auto device = std::make_unique<qlm_snmp_device>(2000, "Rack", 0, 60, "10.0.0.5", "public");
        device->link_device_type(box);
        rack = c.add_device(std::move(device));
        // append_measure_item hands the item back as its base type; the cast back to a group holds
        // because a group was just appended.
        auto* climate = static_cast<qlm_snmp_group_item*>(
            rack->append_measure_item(std::make_unique<qlm_snmp_group_item>(2001, "Climate", 0)));
        // Inlet sits inside Climate, and its OID ends in its ID (see add_measure).
        inlet = add_measure(*rack, 2002, "Inlet", climate);
        inlet->append_check(
            std::make_unique<qlm_snmp_measure_control_value>(2003, "Inlet hot", 0, inlet, hot));
        auto trap = std::make_unique<qlm_snmp_trap>(2004, "Door", 0, nullptr,
                                                    snmp_oid{1, 3, 6, 1, 4, 1, 99, 0, 1});
        trap->set_alarm(duty);
        rack->append_trap_item(std::move(trap));

        // Grants this SID access to inlet alone, with admin off. The log names such a grant as
        // Sensor Rack -> Inlet, device name first.
        auto entry = std::make_unique<qlm_snmp_access_entry>();
        entry->set_sid("S-1-22-2-1000");
        entry->set_admin(0);
        entry->add_measure(inlet);
        operators = c.add_access_entry(std::move(entry));
    }

    // Builds a measure of type temperature whose OID is the fixed prefix plus its own ID: ID 3002
    // gives 1.3.6.1.4.1.99.1.3002, as the added-device test expects. It appends the measure to
    // device and returns a pointer so the caller can change it later.
    qlm_snmp_measure* add_measure(qlm_snmp_device& device, int32_t id, const std::string& name,
                                  qlm_snmp_group_item* group) {
        auto measure = std::make_unique<qlm_snmp_measure>(
            id, name, 0, group, snmp_oid{1, 3, 6, 1, 4, 1, 99, 1, static_cast<uint32_t>(id)}, 1.0,
            temperature, 0.0);
        // Taken before the move, because measure is empty once ownership passes to the device.
        qlm_snmp_measure* raw = measure.get();
        device.append_measure_item(std::move(measure));
        return raw;
    }
};

// Each test saves into OVChgLog.log inside m_folder and compares the whole file with a golden
// text.
class ChangeLog : public ModelTest {
  protected:
    // The file's text after one save of now over before.
    std::string save(qlm_snmp_config& now, const qlm_snmp_config* before) {
        // log_changes_at takes the save time as an argument, so the stamp is kSaveTime rather than
        // the clock; 0 means the text was written. EXPECT rather than ASSERT lets the text still
        // be compared after a failure.
        EXPECT_EQ(log_changes_at(now, before, m_path, kSaveTime), 0);
        return file_text();
    }
    std::string file_text() const {
        // Binary mode keeps the CR LF pairs the log writes, which the golden texts contain.
        std::ifstream in(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The expected text: every line gets CR LF, the time stamp and "> " in front.
    static std::string lines(const std::vector<std::string>& bodies) {
        std::string text;
        // CR LF comes before each line, not after it, so a file from one save starts with CR LF
        // and ends right after its last body. For example, {"Config was saved"} gives CR LF, then
        // kStamp, then "> Config was saved".
        for (const auto& body : bodies)
            text += "\r\n" + kStamp + "> " + body;
        return text;
    }

    // Built as a member, so the zone is UTC from before the test body runs until the fixture is
    // destroyed.
    ScopedTimeZone m_utc{"UTC"};
    // The log is appended to, so tests that save twice remove it in between to compare only the
    // second save.
    std::string m_path = m_folder.file("OVChgLog.log");
};

// Two equal Samples: nothing differs, yet the save still writes its header line.
TEST_F(ChangeLog, UnchangedConfigurationWritesOnlyTheSaveLine) {
    Sample before;
    Sample now;
    EXPECT_EQ(save(*now.config, before.config.get()), lines({"Config was saved"}));
}

// An added item logs its Was Added line and then one line per setting. Its children follow it,
// each child's caption extending its parent's.
TEST_F(ChangeLog, AddedDeviceWithGroupMeasureAndCheck) {
    Sample before;
    Sample now;
    auto pump = std::make_unique<qlm_snmp_device>(3000, "Pump", 0, 30, "10.0.0.9", "private");
    pump->link_device_type(now.box);
    qlm_snmp_device* device = now.config->add_device(std::move(pump));
    auto* water = static_cast<qlm_snmp_group_item*>(
        device->append_measure_item(std::make_unique<qlm_snmp_group_item>(3001, "Water", 0)));
    qlm_snmp_measure* pressure = now.add_measure(*device, 3002, "Pressure", water);
    pressure->set_multiplier(0.1);
    pressure->set_active(1);
    pressure->append_check(std::make_unique<qlm_snmp_measure_control_value>(3003, "Pressure high",
                                                                            0, pressure, now.hot));

    // Captions nest: each level appends its kind, quoted name and ID to the caption of its parent,
    // so m is d plus the sensor part and k is m plus the check part.
    const std::string d = "Device \"Pump\" with ID=3000";
    const std::string m = d + ", Sensor \"Pressure\" with ID=3002";
    const std::string k = m + ", Sensor Control \"Pressure high\" with ID=3003 ";
    EXPECT_EQ(save(*now.config, before.config.get()),
              lines({"Config was saved",
                     d + " Was Added",
                     d + ": device type=Sensor box",
                     d + ": read period=30",
                     d + ": network address=10.0.0.9",
                     d + ": SNMP read community=***",
                     d + ", Group \"Water\" with ID=3001 Was Added",
                     m + " Was Added",
                     m + ": OID=1.3.6.1.4.1.99.1.3002",
                     m + ": type=Temperature",
                     m + ": multyplexor=0.100000",
                     m + ": adder=0.000000",
                     m + ": active=true",
                     m + ": readable=true",
                     m + ": visible=true",
                     m + ": up to measure=",
                     k + " Was Added",
                     k + ": Control value=Hot",
                     k + ": control value ID=1003",
                     k + ": enabled=true",
                     k + ": release enabled=false"}));
    // The new device's community, private, is logged only as ***, so it must not appear anywhere
    // in the file.
    EXPECT_EQ(file_text().find("private"), std::string::npos);
}

// A rename gives one line. The caption already carries the new name, while the line shows both old
// and new.
TEST_F(ChangeLog, RenamedMeasureIsOneLineUnderItsDevice) {
    Sample before;
    Sample now;
    now.inlet->set_name("Inlet air");
    EXPECT_EQ(save(*now.config, before.config.get()),
              lines({"Config was saved",
                     "Device \"Rack\" with ID=2000, Sensor \"Inlet air\" with ID=2002: name "
                     "changed from Inlet to Inlet air"}));
}

// Every secret change gives a line with *** on both sides, even when the pin code is cleared to
// empty, so neither the value nor its emptiness shows.
TEST_F(ChangeLog, SecretsAreLoggedMasked) {
    Sample before;
    Sample now;
    now.config->set_email_server_password("new-mail-secret");
    now.config->set_modem_pin_code("");
    now.config->set_sql_password("new-sql-secret");
    now.rack->set_read_community("new-community");
    const std::string text = save(*now.config, before.config.get());
    EXPECT_EQ(text,
              lines({"Config was saved", "Config: E-Mail Server Password changed from *** to ***",
                     "Config: Modem Pin Code changed from *** to ***",
                     "Config: PostgreSQL Server password changed from *** to ***",
                     "Device \"Rack\" with ID=2000: SNMP read community changed from *** to ***"}));
    // Old and new secrets alike, including the unchanged old community public, are absent from the
    // text.
    for (const char* secret : {"mail-secret", "sql-secret", "1234", "new-community", "public"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

// One setting of each kind changes. Texts print as they are (the empty old address leaves two
// blanks), numbers in decimal, flags as true or false.
TEST_F(ChangeLog, SettingsLinesOfEachType) {
    Sample before;
    Sample now;
    now.config->set_email_address("noc@example.org");
    now.config->set_email_server_port(465);
    now.config->set_email_server_authorization(1);
    // Stored 2 is logged as 3 and the default as 1, so the COM port shows one more than its stored
    // value.
    now.config->set_modem_com_port(2);
    // Any non-zero value counts as true, so 7 is logged as true.
    now.config->set_sql_storage(7);
    // This change and the next have no line in the expected text.
    now.config->set_icq_password("not logged");
    now.config->set_email_ssl(true);
    EXPECT_EQ(save(*now.config, before.config.get()),
              lines({"Config was saved", "Config: E-Mail Address changed from  to noc@example.org",
                     "Config: E-Mail Server Port changed from 25 to 465",
                     "Config: E-Mail Server Authorization changed from false to true",
                     "Config: Modem COM port changed from 1 to 3",
                     "Config: PostgreSQL storage changed from false to true"}));
}

// A change of the admin flag on an existing entry, then a second save that drops a grant and adds
// a new entry.
TEST_F(ChangeLog, AccessEntryAdminFlagAndMeasures) {
    Sample before;
    Sample now;
    now.operators->set_admin(1);
    EXPECT_EQ(save(*now.config, before.config.get()),
              lines({"Config was saved",
                     "Access Enrty \"S-1-22-2-1000\": Admin access changed from false to true"}));

    // later differs from before in two ways: the first entry loses its only measure, and a new SID
    // is added with one grant. The new entry never gets set_admin, yet it is logged as Admin
    // access=true.
    Sample later;
    later.operators->remove_measure_at(0);
    auto entry = std::make_unique<qlm_snmp_access_entry>();
    entry->set_sid("S-1-22-1-1001");
    entry->add_measure(later.inlet);
    later.config->add_access_entry(std::move(entry));
    // Removes the first save's text so that the golden text covers this save alone.
    ASSERT_EQ(std::remove(m_path.c_str()), 0);
    EXPECT_EQ(save(*later.config, before.config.get()),
              lines({"Config was saved",
                     "Access Enrty \"S-1-22-2-1000\": Sensor Rack -> Inlet is NOT accessable",
                     "Access Enrty \"S-1-22-1-1001\" Was Added",
                     "Access Enrty \"S-1-22-1-1001\": Admin access=true",
                     "Access Enrty \"S-1-22-1-1001\": Sensor Rack -> Inlet is accessable"}));
}

// Value blocks are logged as numbers, old value first: 40.0 prints as "40." and 42.5 as itself.
TEST_F(ChangeLog, ControlValueAlarmValueChangeShowsOldValueFirst) {
    Sample before;
    Sample now;
    now.hot->alarm_value() = double_block(42.5);
    EXPECT_EQ(save(*now.config, before.config.get()),
              lines({"Config was saved",
                     "Control Value \"Hot\" with ID=1003: alarm value changed from 40. to 42.5"}));
}

// The trap at position 0 is replaced by a group in the same list. The log names the deleted item
// by its own kind, Trap, not by what now sits in its place, and lists the addition before the
// deletion.
TEST_F(ChangeLog, DeletedTrapIsCaptionedTrapWhenAGroupTakesItsPlace) {
    Sample before;
    Sample now;
    ASSERT_TRUE(now.rack->remove_trap_at(0));
    now.rack->append_trap_item(std::make_unique<qlm_snmp_group_item>(2006, "Doors", 0));
    const std::string d = "Device \"Rack\" with ID=2000";
    EXPECT_EQ(save(*now.config, before.config.get()),
              lines({"Config was saved", d + ", Group \"Doors\" with ID=2006 Was Added",
                     d + ", Trap \"Door\" with ID=2004 Was Deleted"}));
}

// One save deletes a check below a device, an alarm at config level and an access entry. The whole
// device is deleted in a separate Sample, gone, which is saved on its own.
TEST_F(ChangeLog, DeletedItemsAtEveryLevel) {
    Sample before;
    Sample now;
    ASSERT_TRUE(now.inlet->remove_check_at(0));
    ASSERT_TRUE(now.config->remove_alarm(0));
    now.config->remove_access_entry(0);
    Sample gone;
    // gone is saved over before only after the first file is removed, so its deletion line is
    // checked apart from the others.
    ASSERT_TRUE(gone.config->remove_device(0));
    EXPECT_EQ(save(*now.config, before.config.get()),
              lines({"Config was saved", "Alarm \"Duty\" with ID=1002 Was Deleted",
                     "Access Enrty \"S-1-22-2-1000\" Was Deleted",
                     "Device \"Rack\" with ID=2000, Sensor \"Inlet\" with ID=2002, check "
                     "\"Inlet hot\" with ID=2003 Was Deleted"}));
    ASSERT_EQ(std::remove(m_path.c_str()), 0);
    const std::string text = save(*gone.config, before.config.get());
    // Only the end is checked: the last line is the device's own deletion.
    EXPECT_TRUE(text.ends_with(lines({"Device \"Rack\" with ID=2000 Was Deleted"}))) << text;
}

// A measure name holding CR LF, a stamp and a trailing control character tries to pass for a
// second log line. The expected text shows each of these control characters turned into one blank
// (Inlet followed by two blanks), so everything stays inside the one changed-name line.
TEST_F(ChangeLog, OutsideTextCannotForgeALine) {
    Sample before;
    Sample now;
    now.inlet->set_name("Inlet\r\n" + kStamp + "> Config was saved\x1a");
    const std::string text = save(*now.config, before.config.get());
    EXPECT_EQ(text, lines({"Config was saved",
                           "Device \"Rack\" with ID=2000, Sensor \"Inlet  " + kStamp +
                               "> Config was saved \" with ID=2002: name changed from Inlet to "
                               "Inlet  " +
                               kStamp + "> Config was saved "}));
}

// Two saves go into one file, the second with no before. Both header lines come first, and then
// the second save logs the whole configuration as added.
TEST_F(ChangeLog, FileIsAppendedCreatedPrivateAndFailureWritesNothing) {
    Sample before;
    Sample now;
    ASSERT_EQ(log_changes_at(*now.config, before.config.get(), m_path, kSaveTime), 0);
    ASSERT_EQ(log_changes_at(*now.config, nullptr, m_path, kSaveTime), 0);
    const std::string text = file_text();
    EXPECT_TRUE(text.starts_with(lines({"Config was saved", "Config was saved"}))) << text;
    EXPECT_NE(text.find("Device \"Rack\" with ID=2000 Was Added"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
    // The log is created readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Its folder does not exist, so the file cannot be opened, and both entry points return 1.
    const std::string nowhere = m_folder.file("missing/OVChgLog.log");
    EXPECT_EQ(log_changes_at(*now.config, before.config.get(), nowhere, kSaveTime), 1);
    EXPECT_EQ(now.config->log_changes(before.config.get(), nowhere), 1);
}

// log_changes stamps the clock's current local time, so only the form is matched: CR LF, weekday,
// month, a two-digit day, the time and a four-digit year.
TEST_F(ChangeLog, TheVirtualEntryStampsTheCurrentLocalTime) {
    Sample before;
    Sample now;
    ASSERT_EQ(now.config->log_changes(before.config.get(), m_path), 0);
    EXPECT_TRUE(std::regex_match(
        file_text(),
        std::regex("\r\n(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|"
                   "Nov|Dec) [0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}> Config was "
                   "saved")))
        << file_text();
}

// The stamp follows the ctime layout in the local zone, but without its newline and with the day
// of month zero-padded to two digits.
TEST(ChangeLogStamp, CtimeFormInLocalTime) {
    {
        ScopedTimeZone utc("UTC");
        EXPECT_EQ(change_log_time_stamp(kSaveTime), kStamp);
        EXPECT_EQ(change_log_time_stamp(1767596889), "Mon Jan 05 07:08:09 2026");
    }
    // MSK-3 is a POSIX zone three hours east of UTC, so the same moment reads 08:16:44 instead of
    // 05:16:44.
    ScopedTimeZone moscow("MSK-3");
    EXPECT_EQ(change_log_time_stamp(kSaveTime), "Sun Dec 13 08:16:44 2026");
}

// One writer case: its test name, a call that appends to a string, and the body it is expected to
// produce.
struct ChangeLine {
    const char* what;
    void (*write)(std::string&);
    const char* expected;  // empty: no line
};

class ChangeLineWriters : public testing::TestWithParam<ChangeLine> {};

// Each writer takes the output, a stamp (T), a caption (C), a label (L) and the old and new
// values, and appends a line only when those values differ. The test adds the CR LF and "T> "
// prefix to the expected body.
TEST_P(ChangeLineWriters, WriteOnlyDifferences) {
    std::string out;
    GetParam().write(out);
    const std::string expected = GetParam().expected;
    EXPECT_EQ(out, expected.empty() ? "" : "\r\nT> " + expected);
}

// {} and an empty text count as equal. 1 and 2 both print true yet still give a line, so the bool
// writer compares raw values. -1e-7 prints as -0.000000 with six decimals. A secret going from
// empty to x is masked on both sides.
INSTANTIATE_TEST_SUITE_P(
    Lines, ChangeLineWriters,
    testing::Values(
        ChangeLine{"SameText", [](std::string& o) { log_change_text(o, "T", "C", "L", "a", "a"); },
                   ""},
        ChangeLine{"EmptyEqualsNull",
                   [](std::string& o) { log_change_text(o, "T", "C", "L", {}, ""); }, ""},
        ChangeLine{"Text", [](std::string& o) { log_change_text(o, "T", "C", "L", "", "б"); },
                   "C: L changed from  to б"},
        ChangeLine{"Int", [](std::string& o) { log_change_int(o, "T", "C", "L", -1, 7); },
                   "C: L changed from -1 to 7"},
        ChangeLine{"SameInt", [](std::string& o) { log_change_int(o, "T", "C", "L", 5, 5); }, ""},
        ChangeLine{"Double",
                   [](std::string& o) { log_change_double(o, "T", "C", "L", 0.5, -1e-7); },
                   "C: L changed from 0.500000 to -0.000000"},
        ChangeLine{"TwoNonZeroFlags",
                   [](std::string& o) { log_change_bool(o, "T", "C", "L", 1, 2); },
                   "C: L changed from true to true"},
        ChangeLine{"Flag", [](std::string& o) { log_change_bool(o, "T", "C", "L", 0, 1); },
                   "C: L changed from false to true"},
        ChangeLine{"Secret", [](std::string& o) { log_change_secret(o, "T", "C", "L", "", "x"); },
                   "C: L changed from *** to ***"},
        ChangeLine{"SameSecret",
                   [](std::string& o) { log_change_secret(o, "T", "C", "L", "x", "x"); }, ""}),
    [](const testing::TestParamInfo<ChangeLine>& p) { return p.param.what; });

TEST(JoinNames, JoinsWithSemicolonsAndCutsAtACharacterBoundary) {
    EXPECT_EQ(join_names({}), "");
    // Empty names keep their place as an empty field between semicolons.
    EXPECT_EQ(join_names({"a@x.org", "", "b@y.org"}), "a@x.org;;b@y.org");
    // 511 two-byte letters and one more: the cut falls inside the last one.
    std::string long_name;
    for (int i = 0; i < 512; ++i)
        long_name += "ж";
    // The names would join to 1024 + 1 + 4 bytes. The result keeps the first 1022 bytes, 511 whole
    // letters, and drops the separator and tail.
    const std::string joined = join_names({long_name, "tail"});
    EXPECT_EQ(joined.size(), 1022u);
    EXPECT_EQ(joined, long_name.substr(0, 1022));
}

}  // namespace

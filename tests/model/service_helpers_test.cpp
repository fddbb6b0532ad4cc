// The service-side helpers: StorageType in the settings file, placeholder expansion of
// notification texts per sink (with hostile device names and trap texts), and the lookups.
#include "model/service_helpers.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "model/alarm_record.h"
#include "model_test_support.h"
#include "platform/error.h"
#include "platform/settings.h"
#include "scoped_time_zone.h"

namespace {

using ov::platform::Settings;

// Sun Dec 13 05:16:44 2026 UTC.
constexpr int64_t kRaiseTime = 1797139004;

// Builds the base with "UTC", so a test that holds one sees times in UTC, which the expected
// strings assume.
class ScopedUtc : public ov::test::ScopedTimeZone {
  public:
    ScopedUtc() : ScopedTimeZone("UTC") {}
};

// --- Settings ----------------------------------------------------------------------------

class StorageTypeSetting : public ModelTest {
  protected:
    void write_file(const std::string& content) {
        std::ofstream(m_path, std::ios::binary) << content;
    }
    // The helpers called without a Settings argument are expected to use this file; the first test
    // checks this through its mode and size.
    std::string m_path = m_folder.file("settings.conf");
};

// A missing file reads as 0 and is created empty with mode 0600.
TEST_F(StorageTypeSetting, MissingFileReadsZeroAndIsCreatedPrivate) {
    EXPECT_EQ(get_storage_type(), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::filesystem::file_size(m_path), 0u);
}

// Lines have the form Key=type:value. Writing must keep the comment line and DBHost, and the
// uint32 maximum must round-trip.
TEST_F(StorageTypeSetting, WrittenValueIsReadBackAndOtherValuesStay) {
    write_file("# kept\nDBHost=text:db.local\nStorageType=number:0\n");
    set_storage_type(1);
    EXPECT_EQ(get_storage_type(), 1u);
    Settings settings(m_path);
    EXPECT_EQ(settings.text("DBHost"), "db.local");
    set_storage_type(settings, 4294967295u);
    EXPECT_EQ(get_storage_type(settings), 4294967295u);
}

// The cases are a value below range, one past the uint32 maximum, and a line with no '='. Each
// must throw ov::Error whose text names the file path.
TEST_F(StorageTypeSetting, DamagedOrOutOfRangeValuesAreRefusedNamingTheFile) {
    for (const char* content :
         {"StorageType=number:-1\n", "StorageType=number:4294967296\n", "StorageType 1\n"}) {
        write_file(content);
        try {
            get_storage_type();
            ADD_FAILURE() << "accepted " << content;
        } catch (const ov::Error& e) {
            EXPECT_NE(std::string(e.what()).find(m_path), std::string::npos) << e.what();
        }
    }
    // A value of the other type counts as missing.
    write_file("StorageType=text:1\n");
    EXPECT_EQ(get_storage_type(), 0u);
}

// Problems come back as errno codes, EBADMSG for a line that cannot be parsed and ENOENT for a
// missing folder, each with a message naming the path. A file in a missing folder reads as 0 but
// cannot be written.
TEST_F(StorageTypeSetting, OpenSettingsKeyTellsWhyTheFileCannotBeUsed) {
    std::string message;
    EXPECT_EQ(open_settings_key(&message), 0);

    write_file("no value here\n");
    EXPECT_EQ(open_settings_key(&message), EBADMSG);
    EXPECT_NE(message.find(m_path), std::string::npos) << message;

    const std::string nowhere = m_folder.file("missing/settings.conf");
    EXPECT_EQ(open_settings_key(Settings(nowhere), &message), ENOENT);
    EXPECT_NE(message.find(nowhere), std::string::npos) << message;
    EXPECT_EQ(get_storage_type(Settings(nowhere)), 0u);
    Settings unwritable(nowhere);
    EXPECT_THROW(set_storage_type(unwritable, 1), ov::Error);
}

// --- Lists and placeholders ----------------------------------------------------------------

TEST(IndexOfValue, FirstEqualElementOrMinusOne) {
    // Absence and an empty list both give -1. With duplicates the lower index wins, so 7 in {4, 7,
    // 7} gives 1.
    EXPECT_EQ(index_of_value({}, 0), -1);
    EXPECT_EQ(index_of_value({4, 7, 7}, 7), 1);
    EXPECT_EQ(index_of_value({4, 7, 7}, 5), -1);
    EXPECT_EQ(index_of_value({-1}, -1), 0);
}

// The arguments are output, source, placeholder and value, and the output may be the source
// itself. The trailing "%A" lacks its closing sign and stays. An empty placeholder changes
// nothing, and an unmatched source is still copied to the output.
TEST(ReplacePlaceholder, EveryOccurrenceInPlaceAndCut) {
    std::string text = "%A%-%A%%A";
    replace_placeholder(text, text, "%A%", "xy");
    EXPECT_EQ(text, "xy-xy%A");
    replace_placeholder(text, text, "", "zz");
    EXPECT_EQ(text, "xy-xy%A");
    replace_placeholder(text, "none", "%A%", "zz");
    EXPECT_EQ(text, "none");

    // 2000 two-byte letters per occurrence: the cut keeps whole letters within 4095 bytes.
    std::string letters;
    for (int i = 0; i < 2000; ++i)
        letters += "ж";
    replace_placeholder(text, "%A%%A%%A%", "%A%", letters);
    // Three occurrences would make 12000 bytes. Byte 4095 falls inside the 2048th letter, so 2047
    // letters, 4094 bytes, remain.
    EXPECT_EQ(text.size(), 4094u);
    EXPECT_EQ(text, (letters + letters).substr(0, 4094));
}

AlarmOrigin check_origin() {
    AlarmOrigin o;
    o.device_id = 2000;
    o.device_name = "Rack";
    o.device_address = "10.0.0.5";
    o.source_id = 2003;
    o.source_kind = 21;
    o.source_name = "Inlet hot";
    o.measure_id = 2002;
    o.measure_name = "Inlet";
    o.control_value_id = 1003;
    o.border_value = 40.0;
    o.alarm_id = 1002;
    o.alarm_name = "Duty";
    return o;
}

AlarmRecordPtr check_alarm(double raise_value) {
    AlarmRecordPtr r = qlm_snmp_alarm_record::create();
    r->set_type(alarm_type_check);
    r->set_origin(check_origin());
    r->set_raise_time(kRaiseTime);
    r->set_raise_value(raise_value);
    r->set_name("Inlet hot");
    return r;
}

// The origin has no measure, control value or border. The trap text becomes the record name, which
// %MEASURE% shows for traps.
AlarmRecordPtr trap_alarm(const std::string& device_name, const std::string& trap_text) {
    AlarmOrigin o;
    o.device_id = 2000;
    o.device_name = device_name;
    o.device_address = "10.0.0.5";
    o.source_id = 2004;
    o.source_kind = 14;
    o.source_name = "Door";
    o.alarm_id = 1002;
    o.alarm_name = "Duty";
    AlarmRecordPtr r = qlm_snmp_alarm_record::create();
    r->set_type(alarm_type_trap);
    r->set_origin(std::move(o));
    r->set_raise_time(kRaiseTime);
    r->set_name(trap_text);
    return r;
}

constexpr const char* kEveryPlaceholder =
    "%RTIME%|%TIME%|%DEVICE%|%DEVICE_IP%|%CV%|%CVAL%|%RVAL%|%VALUE%|%ALARM_TYPE%|%ALARM%|"
    "%MEASURE%";

class AlarmText : public testing::Test {
  protected:
    // Starting from "old" shows that expansion replaces the output rather than appending to it.
    static std::string plain(const qlm_snmp_alarm_record& r, std::string_view t) {
        std::string out = "old";
        expand_alarm_text(r, out, t);
        return out;
    }
    ScopedUtc m_utc;
};

TEST_F(AlarmText, OpenAndReleasedCheckAlarm) {
    AlarmRecordPtr r = check_alarm(41.5);
    EXPECT_EQ(plain(*r, "no placeholders, 100% plain"), "no placeholders, 100% plain");
    // While the alarm is open, %RTIME% and %TIME% both show the raise time. Numbers are
    // 12-character fields with four decimals: %CVAL% is the border, and %RVAL% and %VALUE% are the
    // raise value. %CV% is the source name.
    EXPECT_EQ(plain(*r, kEveryPlaceholder),
              "13.12.2026 5:16:44|13.12.2026 5:16:44|Rack|10.0.0.5|Inlet hot|     40.0000|"
              "     41.5000|     41.5000|Выход из нормы|Duty|Inlet");

    // Released an hour later at 30.25: %TIME% shows the release time in long form and %VALUE% the
    // release value, while %RVAL% keeps 41.5.
    ASSERT_TRUE(r->release(kRaiseTime + 3600, 30.25));
    // No release profile: %ALARM% stays.
    EXPECT_EQ(plain(*r, kEveryPlaceholder),
              "13.12.2026 5:16:44|13 декабря 2026 г. 6:16:44|Rack|10.0.0.5|Inlet hot|     40.0000|"
              "     41.5000|     30.2500|Возврат в норму|%ALARM%|Inlet");
}

TEST_F(AlarmText, ValueTwiceInARowGivesTwoTwelveCharacterFields) {
    // Each "12.5000" is padded with five spaces to a twelve-character field of its own.
    EXPECT_EQ(plain(*check_alarm(12.5), "%VALUE%%VALUE%"), "     12.5000     12.5000");
}

// Without a control value, %CV%, %CVAL% and %RVAL% stay as written, %VALUE% reads 0 and %MEASURE%
// gives the trap text.
TEST_F(AlarmText, TrapAlarmLeavesCheckPlaceholders) {
    AlarmRecordPtr r = trap_alarm("Rack", "linkDown ifIndex=3");
    EXPECT_EQ(plain(*r, kEveryPlaceholder),
              "13.12.2026 5:16:44|13.12.2026 5:16:44|Rack|10.0.0.5|%CV%|%CVAL%|%RVAL%|"
              "      0.0000|Выход из нормы|Duty|linkDown ifIndex=3");
    ASSERT_TRUE(r->release(kRaiseTime + 30, 0));
    EXPECT_EQ(plain(*r, "%ALARM%|%ALARM_TYPE%|%TIME%"),
              "%ALARM%|Возврат в норму|13 декабря 2026 г. 5:17:14");
}

// With source_id -1, only the times and the device are filled. With alarm_type_unknown,
// %ALARM_TYPE% stays while %DEVICE_IP% is still filled.
TEST_F(AlarmText, RecordWithoutSourceGetsOnlyTimesAndDevice) {
    AlarmRecordPtr r = check_alarm(1);
    AlarmOrigin o = check_origin();
    o.source_id = -1;
    o.source_kind = 0;
    r->set_origin(o);
    EXPECT_EQ(plain(*r, "%TIME% %DEVICE% %CV% %VALUE% %MEASURE%"),
              "13.12.2026 5:16:44 Rack %CV% %VALUE% %MEASURE%");
    r->set_origin(check_origin());
    r->set_type(alarm_type_unknown);
    EXPECT_EQ(plain(*r, "%DEVICE_IP% %ALARM_TYPE%"), "10.0.0.5 %ALARM_TYPE%");
}

// Values that look like placeholders come out literally, so filled text is never scanned again.
TEST_F(AlarmText, ValuesAreNeverExpandedAgain) {
    AlarmRecordPtr r = trap_alarm("%MEASURE%", "%DEVICE%");
    EXPECT_EQ(plain(*r, "%DEVICE%/%MEASURE%"), "%MEASURE%/%DEVICE%");
}

// Hostile outside text: a device name and a trap text from the network.
const std::string kHostileDevice = "a\"; touch pwned; $(touch pwned) `x` 'q' \\ ../..";
const std::string kHostileTrap = "up\r\nBcc: all@example.org\x1a\x1b../../etc/passwd;|";

struct SinkCase {
    const char* name;
    alarm_text_sink sink;
    const char* template_text;
    std::string expected;
};

class AlarmTextSinks : public testing::TestWithParam<SinkCase> {
  protected:
    ScopedUtc m_utc;
};

// Only the command-line sink fills the environment. There a placeholder outside quotes becomes
// "${ORV_DEVICE}". Inside single quotes, the quote is closed and reopened around the double-quoted
// reference. Inside double quotes, the bare reference goes in. A placeholder escaped with a
// backslash stays.
TEST_P(AlarmTextSinks, OutsideTextCannotChangeWhatTheTextDoes) {
    AlarmRecordPtr r = trap_alarm(kHostileDevice, kHostileTrap);
    alarm_text_expansion e = expand_alarm_text(*r, GetParam().template_text, GetParam().sink);
    EXPECT_EQ(e.text, GetParam().expected);
    if (GetParam().sink != alarm_text_sink::command_line) {
        EXPECT_TRUE(e.environment.empty());
    }
}

// Plain text keeps values as they are. The mail subject drops CR and LF, the template's own
// included, and keeps other control bytes. SMS text drops CR, LF, 0x1a and 0x1b from values and
// 0x1a from the template, but keeps the template's line break. The file path drops those bytes and
// turns each slash and each dot of a "." or ".." piece from a value into "_", while a dot inside a
// word stays.
INSTANTIATE_TEST_SUITE_P(
    Sinks, AlarmTextSinks,
    testing::Values(
        SinkCase{"PlainText", alarm_text_sink::plain_text, "%DEVICE%: %MEASURE%",
                 kHostileDevice + ": " + kHostileTrap},
        SinkCase{"MailSubject", alarm_text_sink::mail_subject, "Alarm\r\n %DEVICE%: %MEASURE%",
                 "Alarm " + kHostileDevice + ": upBcc: all@example.org\x1a\x1b../../etc/passwd;|"},
        SinkCase{"SmsText", alarm_text_sink::sms_text, "%MEASURE%\n%ALARM%\x1a end",
                 "upBcc: all@example.org../../etc/passwd;|\nDuty end"},
        SinkCase{"FilePath", alarm_text_sink::file_path, "/var/log/ov/%MEASURE%.%DEVICE%.txt",
                 "/var/log/ov/upBcc: all@example.org______etc_passwd;|.a\"; touch pwned; "
                 "$(touch pwned) `x` 'q' \\ _____.txt"},
        SinkCase{"CommandLine", alarm_text_sink::command_line,
                 "notify %DEVICE% '%MEASURE%' \"%ALARM%\" \\%DEVICE% '\\'%CV%",
                 "notify \"${ORV_DEVICE}\" ''\"${ORV_MEASURE}\"'' \"${ORV_ALARM}\" \\%DEVICE% "
                 "'\\'%CV%"}),
    [](const testing::TestParamInfo<SinkCase>& p) { return std::string(p.param.name); });

// A value of "." or "/" becomes "_", even when two dots would sit side by side, while dots and
// ".." written in the template stay.
TEST_F(AlarmText, FilePathValuesAddNeitherSlashNorDotDot) {
    AlarmRecordPtr r = trap_alarm(".", "/");
    EXPECT_EQ(expand_alarm_text(*r, "/data/.%DEVICE%/x%MEASURE%y", alarm_text_sink::file_path).text,
              "/data/._/x_y");
    EXPECT_EQ(expand_alarm_text(*r, "/data/%DEVICE%%DEVICE%", alarm_text_sink::file_path).text,
              "/data/__");
    // The template's own ".." is the administrator's choice.
    EXPECT_EQ(expand_alarm_text(*r, "../%VALUE%.csv", alarm_text_sink::file_path).text,
              "../      0.0000.csv");
}

// The command line runs through /bin/sh with the variables set: every hostile byte arrives
// as the one argument it was, and nothing of it runs.
TEST_F(AlarmText, CommandLineValuesReachTheShellOnlyAsVariables) {
    TempFolder folder;
    AlarmRecordPtr r = trap_alarm(kHostileDevice, kHostileTrap);
    // The command runs inside the empty temporary folder, so any "touch pwned" that ran would
    // leave a file there for the last check to find.
    const std::string command =
        "cd '" + folder.path().string() + "' && printf '[%s]' %DEVICE% '%MEASURE%' \"%DEVICE%\"";
    alarm_text_expansion e = expand_alarm_text(*r, command, alarm_text_sink::command_line);
    using Variable = std::pair<std::string, std::string>;
    // Each placeholder name gives one variable holding the raw value, listed once although
    // %DEVICE% appears twice.
    EXPECT_EQ(e.environment, (std::vector<Variable>{{"ORV_DEVICE", kHostileDevice},
                                                    {"ORV_MEASURE", kHostileTrap}}));

    // The variables must be set before popen so the shell started for the text inherits them.
    for (const auto& [name, value] : e.environment)
        setenv(name.c_str(), value.c_str(), 1);
    std::string output;
    if (FILE* sh = popen(e.text.c_str(), "r")) {
        char buf[256];
        size_t n = 0;
        while ((n = fread(buf, 1, sizeof buf, sh)) > 0)
            output.append(buf, n);
        EXPECT_EQ(pclose(sh), 0);
    } else {
        ADD_FAILURE() << "popen failed";
    }
    for (const auto& [name, value] : e.environment)
        unsetenv(name.c_str());

    // Each argument prints in brackets exactly as it was, so every value arrived as one whole
    // argument.
    EXPECT_EQ(output, "[" + kHostileDevice + "][" + kHostileTrap + "][" + kHostileDevice + "]");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "pwned"));
}

// The short form pads day and month but not the hour, as in 7:08:09. Passing true selects the long
// form with the month name.
TEST(RussianDateTime, ShortFormInLocalTime) {
    {
        ScopedUtc utc;
        EXPECT_EQ(russian_date_time(kRaiseTime), "13.12.2026 5:16:44");
        EXPECT_EQ(russian_date_time(kRaiseTime, true), "13 декабря 2026 г. 5:16:44");
        EXPECT_EQ(russian_date_time(1767596889), "05.01.2026 7:08:09");
    }
    // "MSK-3" is a POSIX zone three hours east of UTC, so the same instant reads 8:16:44.
    ov::test::ScopedTimeZone moscow("MSK-3");
    EXPECT_EQ(russian_date_time(kRaiseTime), "13.12.2026 8:16:44");
}

}  // namespace

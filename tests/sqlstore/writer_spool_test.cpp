// The SQL writer's spool: the file reads back what was written and refuses any change of it;
// a writer stopped with the database away keeps its items there (bounded as the queue is)
// and the next one stores them first, once each, in one transaction; a damaged spool is
// reported and set aside, and a spool that cannot be written leaves the items with the
// writer and says they are not kept.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "fakes/pg/answer_drop_proxy.h"
#include "file_text.h"
#include "model/alarm_record.h"
#include "model/config_items.h"
#include "platform/event_log.h"
#include "sqlstore/qlm_snmp_sql_writer.h"
#include "sqlstore/writer_spool.h"
#include "sqlstore_test_support.h"

namespace ov::sqlstore {
namespace {

namespace fs = std::filesystem;
using ov::test::TestClock;

// Builds a raise row whose ids and texts are fixed apart from its rise number and measure caption.
// The value 1/3 has no short decimal form and the device caption is non-ASCII, so an exact
// read-back shows that the spool keeps doubles to full precision and keeps multi-byte text whole.
AlarmListRow raise_row(int32_t number, std::string caption) {
    AlarmListRow row;
    row.rise_time = "2024-03-15 10:11:12";
    row.device_id = 1001;
    row.measure_id = 4242;
    row.control_value_id = 4242;
    row.rise_number = number;
    row.border_value = 0.1;
    row.alarm_id = -1;
    row.value = 1.0 / 3.0;
    row.device_caption = "Коммутатор";
    row.measure_caption = std::move(caption);
    row.alarm_type = alarm_type_trap;
    return row;
}

// The sample holds 2 alarms and 4 rows, 6 items in all. The first caption carries a tab, a
// backslash, a newline and a carriage return, which a tab-separated line must escape. The release
// carries a tiny negative value and a non-ASCII name. The row texts are in PostgreSQL's COPY text
// form, where \N stands for a null.
WriterSpool sample_spool() {
    WriterSpool spool;
    spool.alarms.push_back(raise_row(0, "linkDown\tport 1\\2\nwith a second line\r"));
    AlarmListRow release;
    release.release = true;
    release.rise_time = "2024-03-15 10:11:12";
    release.device_id = 1001;
    release.measure_id = 77;
    release.control_value_id = 55;
    release.rise_number = 1;
    release.release_time = "2024-03-15 10:11:42";
    release.release_comparer = 4;
    release.release_border_value = 25.25;
    release.release_alarm_id = 6;
    release.release_value = -2.5e-300;
    release.release_alarm_name = "Отбой";
    spool.alarms.push_back(release);
    // Both rows of device 7 name the same columns, and the tests below expect them to share one
    // group.
    spool.add_row(7, {11, 12}, "2024-03-15 10:11:12\t1.5\t\\N\n");
    spool.add_row(7, {11, 12}, "2024-03-15 10:11:13\t-2\t3e+100\n");
    spool.add_row(8, {21}, "2024-03-15 10:11:12\t0\n");
    // Rows that may be stored already, under the markers that would say so.
    spool.add_row(8, {21}, "2024-03-15 10:11:13\t1\n", {{5, 6}, {7, 8}});
    // The spool id is compared by same(), so it must survive the round trip as well.
    spool.id = 4242;
    return spool;
}

// Compares two spools field by field: the id, the alarms as a whole, and for each data group its
// device, its columns, its unless markers, its row count and the text of all its rows from 0 to
// rows().
bool same(const WriterSpool& a, const WriterSpool& b) {
    if (a.id != b.id || a.alarms != b.alarms || a.data.size() != b.data.size())
        return false;
    for (size_t g = 0; g < a.data.size(); ++g) {
        const SpoolRows& x = a.data[g];
        const SpoolRows& y = b.data[g];
        if (x.device_id() != y.device_id() || x.columns() != y.columns() ||
            x.unless() != y.unless() || x.text(0, x.rows()) != y.text(0, y.rows()) ||
            x.rows() != y.rows())
            return false;
    }
    return true;
}

// Writes the sample, reads it back, then checks the file's mode and that a second write replaces
// the first.
TEST(SpoolFile, ReadsBackWhatWasWrittenAndOnlyItsOwnerMayReadIt) {
    ov::test::TempDir dir;
    const std::string path = dir.file(spool_file_name);
    const WriterSpool spool = sample_spool();
    write_spool_file(path, spool);
    const SpoolRead read = read_spool_file(path);
    ASSERT_EQ(read.state, SpoolRead::State::read) << read.problem;
    EXPECT_TRUE(same(read.spool, spool));
    // 2 alarms plus 4 rows.
    EXPECT_EQ(read.spool.items(), 6u);
    // Three groups: device 7's two rows, then device 8's unmarked row, then device 8's marked row,
    // which needs a group of its own because its markers differ.
    EXPECT_EQ(read.spool.data.size(), 3u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the owner may read and write the file; group and others get no access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Written in place of the one before, with nothing left beside it.
    write_spool_file(path, WriterSpool());
    EXPECT_EQ(read_spool_file(path).spool.items(), 0u);
    // Exactly one entry in the folder means the write left no temporary file beside the spool.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.file("")))
        ++files;
    EXPECT_EQ(files, 1u);
    // A file that does not exist reads as absent, not as damage.
    EXPECT_EQ(read_spool_file(dir.file("none")).state, SpoolRead::State::absent);
}

// Flips the low bit, the 0x20 bit and the high bit of each byte in turn, and cuts the text at
// every length from empty up to one byte short. Every one of these must be reported as a problem,
// so each byte of the file, the end line included, is covered by some check.
TEST(SpoolFile, EveryChangedByteAndEveryCutIsRefusedAsDamage) {
    const std::string text = spool_text(sample_spool());
    // The whole text must parse cleanly; otherwise a reported problem below would prove nothing.
    ASSERT_TRUE(parse_spool(text).problem.empty()) << parse_spool(text).problem;
    for (size_t i = 0; i < text.size(); ++i) {
        for (const unsigned char flip : {0x01, 0x20, 0x80}) {
            std::string changed = text;
            changed[i] = static_cast<char>(static_cast<unsigned char>(changed[i]) ^ flip);
            EXPECT_FALSE(parse_spool(changed).problem.empty()) << "byte " << i << " ^ " << +flip;
        }
        EXPECT_FALSE(parse_spool(text.substr(0, i)).problem.empty()) << "cut at " << i;
    }
}

// One damage case: its name becomes the test name, its text is parsed, and its problem must appear
// in the parser's report.
struct NamedDamage {
    const char* name;
    std::string text;
    const char* problem;
};

// Lets gtest show a case by its name rather than by printing its text.
void PrintTo(const NamedDamage& d, std::ostream* out) {
    *out << d.name;
}

class SpoolDamage : public ::testing::TestWithParam<NamedDamage> {};

// A damaged spool must name what is wrong and must give back no items at all, not just the part
// read before the damage.
TEST_P(SpoolDamage, SaysWhatIsWrong) {
    const SpoolParse parsed = parse_spool(GetParam().text);
    EXPECT_NE(parsed.problem.find(GetParam().problem), std::string::npos) << parsed.problem;
    EXPECT_TRUE(parsed.spool.empty());
}

// A spool whose end line seals the body given, so the checks behind the checksum are reached.
std::string sealed(const std::string& items, const std::string& counts) {
    const std::string body = "OVSQL spool 1\n" + items;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // SHA-256 over the header and the items, written as two lower-case hex digits per byte; the
    // end line itself is not covered.
    EVP_Digest(body.data(), body.size(), digest, &size, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    // The end line gives the alarm count, then the row count, then the digest, all separated by
    // tabs.
    return body + "end\t" + counts + "\t" + hex + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpoolDamage,
    ::testing::Values(
        NamedDamage{"Empty", "", "does not begin as a spool does"},
        NamedDamage{"NotASpool", "Orvane configuration\n", "does not begin as a spool does"},
        NamedDamage{"AnotherForm", "OVSQL spool 2\nend\t0\t0\tx\n",
                    "of a form this writer does not read"},
        NamedDamage{"CutInALine", spool_text(sample_spool()).substr(0, 60),
                    "cut short: its last line is not whole"},
        NamedDamage{"CutAfterALine", "OVSQL spool 1\nrows\t7\t1\t11\n", "has no end line"},
        NamedDamage{"Changed",
                    [] {
                        std::string changed = spool_text(sample_spool());
                        // A single bit changes inside the release name. That is within the body
                        // the digest covers, so the checksum report is expected rather than a
                        // report on the fields.
                        changed[changed.find("Отбой")] ^= 1;
                        return changed;
                    }(),
                    "does not match its checksum"},
        NamedDamage{"ShortRaise", sealed("raise\t2024-03-15 10:11:12\t1\n", "1\t0"),
                    "line 2: a raise with 3 fields, 14 expected"},
        NamedDamage{"RowWithoutAColumn",
                    sealed("rows\t7\t1\t11\t12\n2024-03-15 10:11:12\t1\n", "0\t1"),
                    "line 3: a row with 2 fields, 3 expected"},
        NamedDamage{"RowsMissing", sealed("rows\t7\t2\t11\n2024-03-15 10:11:12\t1\n", "0\t2"),
                    "1 rows of device 7 are missing"},
        NamedDamage{"ValueNotANumber", sealed("rows\t7\t1\t11\n2024-03-15 10:11:12\tone\n", "0\t1"),
                    "line 3: field 2 is not a number"},
        NamedDamage{"CountsDiffer", sealed("", "1\t0"),
                    "holds 0 alarms and 0 rows, its end line counts 1 and 0"},
        NamedDamage{"UnlessWithoutRows", sealed("unless\t5\t6\n", "0\t0"),
                    "line 2: an unless line ends the spool"},
        NamedDamage{"UnlessBeforeAnAlarm",
                    sealed("unless\t5\t6\nraise\t2024-03-15 10:11:12\t1\n", "1\t0"),
                    "line 3: an unless line is not followed by its rows"},
        NamedDamage{"UnlessWithHalfAMarker",
                    sealed("unless\t5\t6\t7\nrows\t7\t1\t11\n2024-03-15 10:11:12\t1\n", "0\t1"),
                    "line 2: an unless line without its markers"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// ---------------------------------------------------------------------------------------

class SqlSpool : public ov::test::SqlStoreTest {
  protected:
    // Each test gets a fresh database filled with the full configuration, and the spool path lies
    // in the test's own folder. The first device and its measure ids are the ones add() writes.
    void SetUp() override {
        SqlStoreTest::SetUp();
        m_database = new_storage();
        ov::test::fill_full_config(m_config, m_database);
        m_config.set_storage_period_code(17);
        m_device = m_config.device_at(0);
        m_ids = ov::test::measures_of(m_device);
        m_spool = m_dir.file(spool_file_name);
    }

    // Builds a writer with the test clock, the given queue bound, a zero duration and the spool
    // path. An empty spool argument means the fixture's path. Each writer here is configured
    // before its spool is loaded.
    std::unique_ptr<qlm_snmp_sql_writer> make_writer(size_t max_queued = 1000,
                                                     std::string spool = {}) {
        auto writer = std::make_unique<qlm_snmp_sql_writer>(
            m_clock, max_queued, std::chrono::seconds(0), spool.empty() ? m_spool : spool);
        writer->set_configuration(m_config);
        writer->load_spool();
        return writer;
    }
    // Queues one value for the device's first measure. A failing ASSERT leaves only this helper,
    // so callers keep running.
    void add(qlm_snmp_sql_writer& writer, int64_t time, double value) {
        const snmp_value v = snmp_value::from_double(value);
        ASSERT_EQ(writer.add_data(time, m_device->id(), 1, &v, m_ids.data()), 0);
    }
    // The database away for the writer: its settings name a port where nothing listens.
    void database_away() {
        // Port 1 on the loopback address has no server, so every connection attempt fails at once.
        write_db_settings(DbSettings{"127.0.0.1:1", m_database, 0, ov::test::test_user, "x"});
    }
    void database_back() { write_db_settings(settings_for(m_database)); }
    // A run that queues the values from..to-1 (a second apart) with the database away, and
    // stops.
    SqlSpoolOutcome stop_away_with(int from, int to, size_t max_queued = 1000) {
        database_away();
        auto writer = make_writer(max_queued);
        for (int i = from; i < to; ++i)
            add(*writer, 1'700'000'000 + i, i);
        EXPECT_NE(writer->execute(), 0);
        return writer->save_spool();
    }

    std::string table() const { return device_table_name(m_device->id()); }
    // The values of the device's first measure in the order the rows were stored.
    std::vector<std::string> stored_values() {
        std::vector<std::string> values;
        for (const auto& row : query(m_database, "SELECT \"" + device_column_name(m_ids[0]) +
                                                     "\" FROM \"" + table() + "\" ORDER BY ctid"))
            values.push_back(row.front());
        return values;
    }
    TestClock m_clock;
    // With the zone set to UTC, second 1'700'000'000 is written as 2023-11-14 22:13:20, which the
    // alarm test expects.
    ov::test::ScopedZone m_zone{"UTC0"};
    std::string m_database;
    qlm_snmp_config m_config;
    qlm_snmp_device* m_device = nullptr;
    std::vector<int32_t> m_ids;
    std::string m_spool;
};

// The decimal texts of from..to-1. They match the stored values because whole doubles print
// without a fraction.
std::vector<std::string> numbers(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i)
        out.push_back(std::to_string(i));
    return out;
}

TEST_F(SqlSpool, AStopBeforeTheDatabaseIsBackKeepsOldAndNewAndEachIsStoredOnce) {
    ASSERT_TRUE(stop_away_with(0, 3).saved);

    // The next run finds the database away as well, queues more and stops again.
    auto second = make_writer();
    // The three values spooled by the first run are loaded at start.
    EXPECT_EQ(second->spooled_count(), 3u);
    for (int i = 3; i < 5; ++i)
        add(*second, 1'700'000'000 + i, i);
    EXPECT_NE(second->execute(), 0);
    // 3 from the spool plus 2 new ones.
    EXPECT_EQ(second->waiting_count(), 5u);
    const SqlSpoolOutcome kept = second->save_spool();
    EXPECT_TRUE(kept.saved);
    EXPECT_EQ(kept.kept, 5u);
    // Saving moves every waiting item into the file, so the writer holds none afterwards.
    EXPECT_EQ(second->waiting_count(), 0u);
    second.reset();

    database_back();
    auto third = make_writer();
    for (int i = 5; i < 7; ++i)
        add(*third, 1'700'000'000 + i, i);
    EXPECT_EQ(third->execute(), 0) << events_text();
    EXPECT_EQ(third->waiting_count(), 0u);
    // The spooled values 0..4 come before the new 5 and 6, and each is stored once.
    EXPECT_EQ(stored_values(), numbers(0, 7));
    // Once its items are stored, the spool file is removed.
    EXPECT_FALSE(fs::exists(m_spool));
    EXPECT_EQ(events_holding("5 items kept in '" + m_spool +
                             "' at the last stop are stored in the database"),
              1u)
        << events_text();
    // Nothing is left for a later start.
    auto fourth = make_writer();
    // A start after that finds no spool, and its pass adds no rows.
    EXPECT_EQ(fourth->spooled_count(), 0u);
    EXPECT_EQ(fourth->execute(), 0);
    EXPECT_EQ(stored_values().size(), 7u);
}

// The trap alarm is stored while the database is up. Its release, two more raises of the same trap
// and a check alarm are then spooled while the server is down, and a later writer stores them.
TEST_F(SqlSpool, AlarmsKeptAtAStopAreStoredOnceAndTheirReleasesLandOnTheirRows) {
    AlarmOrigin trap;
    trap.device_id = m_device->id();
    trap.source_id = 4242;
    trap.source_kind = kind_trap;
    AlarmOrigin check = trap;
    check.source_id = 9001;
    check.source_kind = kind_measure_control_value;
    check.measure_id = m_ids[0];
    check.control_value_id = 55;
    auto alarm = [](const AlarmOrigin& origin, int32_t type) {
        return ov::test::alarm_record(origin, type, 1'700'000'000);
    };

    auto first = make_writer();
    // Raised and stored while the database was there.
    AlarmRecordPtr stored = alarm(trap, alarm_type_trap);
    // This raise is stored as rise number 0 of its trap.
    first->add_alarm(stored.get());
    ASSERT_EQ(first->execute(), 0) << events_text();

    cluster().stop();
    // Its release, two more raises of its trap in its second, and a check alarm.
    ASSERT_TRUE(stored->release(1'700'000'030, 0.0));
    first->release_alarm(stored.get());
    // Two raises of the same trap in the same second get rise numbers 1 and 2, after the stored 0.
    std::vector<AlarmRecordPtr> raised{alarm(trap, alarm_type_trap), alarm(trap, alarm_type_trap),
                                       alarm(check, alarm_type_check)};
    for (const auto& record : raised)
        first->add_alarm(record.get());
    EXPECT_NE(first->execute(), 0);
    const SqlSpoolOutcome kept = first->save_spool();
    cluster().start();
    ASSERT_TRUE(kept.saved) << kept.text;
    // The release plus the three raises.
    EXPECT_EQ(kept.kept, 4u);
    first.reset();

    auto second = make_writer();
    // The engine announces the check alarm again: its state file keeps it open, not stored.
    AlarmRecordPtr restored = alarm(check, alarm_type_check);
    second->add_alarm(restored.get());
    EXPECT_EQ(second->execute(), 0) << events_text();
    // written() being 1 shows the writer matched this record to the row stored from the spool and
    // did not insert a second one.
    EXPECT_EQ(restored->written(), 1);
    ASSERT_TRUE(restored->release(1'700'000'060, 1.0));
    second->release_alarm(restored.get());
    EXPECT_EQ(second->execute(), 0) << events_text();

    // Second 1'700'000'030 is 22:13:50 and second 1'700'000'060 is 22:14:20 in UTC. So the trap's
    // row 0 carries its release, rows 1 and 2 stay open, and the check alarm's row carries the
    // later release.
    EXPECT_EQ(scalar(m_database,
                     "SELECT string_agg(\"MeasureID\" || '/' || \"RiseNumber\" || ' ' || "
                     "coalesce(\"ReleaseTime\"::text, '-'), ', ' ORDER BY \"MeasureID\", "
                     "\"RiseNumber\") FROM \"AlarmList\""),
              std::to_string(m_ids[0]) +
                  "/0 2023-11-14 22:14:20, 4242/0 2023-11-14 22:13:50, 4242/1 -, 4242/2 -");
}

// The first run keeps 0..3. The second loads those 4 and queues 4..9 with a bound of 4, so 4 and 5
// are dropped while it runs. That leaves 4 spooled items plus 6..9. The spool keeps the newest 4,
// which are 6..9, and leaves out 0..3.
TEST_F(SqlSpool, TheSpoolIsBoundedAsTheQueueIsAndSaysWhatItLeftOut) {
    ASSERT_TRUE(stop_away_with(0, 4, 4).saved);
    // A second run away: its queue is bounded while it runs (the oldest two go, reported
    // then), and the spool holds the newest four of both runs.
    const SqlSpoolOutcome kept = stop_away_with(4, 10, 4);
    EXPECT_TRUE(kept.saved);
    EXPECT_EQ(kept.kept, 4u);
    // These 4 are the old items 0..3 that the spool's bound left out.
    EXPECT_EQ(kept.dropped, 4u);
    EXPECT_NE(kept.text.find("4 queued items could not be written to the database"),
              std::string::npos)
        << kept.text;
    EXPECT_NE(kept.text.find("they are kept in '" + m_spool + "'"), std::string::npos) << kept.text;
    EXPECT_NE(kept.text.find("4 older data records could not be kept (the spool holds at most 4 "
                             "data records)"),
              std::string::npos)
        << kept.text;
    // This report comes from the queue while the writer ran, not from the save.
    EXPECT_EQ(events_holding("2 oldest records were dropped"), 1u) << events_text();

    database_back();
    auto third = make_writer(4);
    EXPECT_EQ(third->execute(), 0) << events_text();
    // Only the four values the spool kept are stored.
    EXPECT_EQ(stored_values(), numbers(6, 10));
}

// The records the reports say were dropped, added up.
size_t dropped_in(const std::string& events) {
    static const std::regex dropped("(\\d+) oldest records were dropped");
    size_t total = 0;
    for (std::sregex_iterator it(events.begin(), events.end(), dropped), end; it != end; ++it)
        total += std::stoul((*it)[1]);
    return total;
}

// With a bound of 10, the first outage queues 15+7+3 = 25 values and stores only the newest 10,
// which are 15..24. The 15 dropped must all show up across the reports. The second outage again
// queues 25 with a bound of 10. Its 15 dropped are split between new reports and the count
// save_spool gives back.
TEST_F(SqlSpool, EveryRecordTheBoundDropsIsCountedInOneReport) {
    // An outage that ends with the database back, then one that ends with a stop. The
    // reports after the first of each are backed off (the clock stands still).
    database_away();
    auto writer = make_writer(10);
    int next = 0;
    const auto queue = [&](int count) {
        for (int i = 0; i < count; ++i, ++next)
            add(*writer, 1'700'000'000 + next, next);
        EXPECT_NE(writer->execute(), 0);
    };
    for (const int count : {15, 7, 3})
        queue(count);
    database_back();
    ASSERT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(stored_values(), numbers(15, 25));
    EXPECT_EQ(dropped_in(events_text()), 15u) << events_text();

    // The writer's connection is open: the server itself goes.
    cluster().stop();
    // Only the reports written after this point count toward the second outage.
    const size_t before = dropped_in(events_text());
    for (const int count : {12, 4, 9})
        queue(count);
    const SqlSpoolOutcome kept = writer->save_spool();
    cluster().start();
    ASSERT_TRUE(kept.saved) << kept.text;
    EXPECT_EQ(kept.kept, 10u);
    EXPECT_EQ(dropped_in(events_text()) - before + kept.dropped, 25u - 10u)
        << events_text() << kept.text;
}

// Polls two devices while the database is away, then checks that a restart stores each table's
// rows with one ALTER TABLE and one COPY per table.
TEST_F(SqlSpool, DevicesPolledSideBySideAreKeptAndStoredOneGroupPerTable) {
    const qlm_snmp_device* other = m_config.device_at(1);
    const std::vector<int32_t> other_ids = ov::test::measures_of(other);
    const auto add_other = [&](qlm_snmp_sql_writer& writer, int64_t time, double value) {
        const snmp_value v = snmp_value::from_double(value);
        ASSERT_EQ(writer.add_data(time, other->id(), 1, &v, other_ids.data()), 0);
    };
    // Both tables are made while the database is there.
    auto live = make_writer();
    add(*live, 1'699'999'999, -1);
    add_other(*live, 1'699'999'999, -1);
    ASSERT_EQ(live->execute(), 0) << events_text();
    live.reset();

    // 50 rounds of both devices, kept with a bound of 60: the 20 oldest rounds go.
    database_away();
    auto writer = make_writer(60);
    for (int i = 0; i < 50; ++i) {
        add(*writer, 1'700'000'000 + i, i);
        add_other(*writer, 1'700'000'000 + i, 100 + i);
    }
    // Stopped before any execute: the spool's bound drops them, not the queue's.
    const SqlSpoolOutcome kept = writer->save_spool();
    ASSERT_TRUE(kept.saved) << kept.text;
    EXPECT_EQ(kept.kept, 60u);
    // 20 rounds of 2 devices each.
    EXPECT_EQ(kept.dropped, 40u);
    const SpoolRead read = read_spool_file(m_spool);
    ASSERT_EQ(read.state, SpoolRead::State::read) << read.problem;
    // The queue alternates between the two devices, but the spool holds one group per device.
    EXPECT_EQ(read.spool.data.size(), 2u);

    // Each table is made ready once and takes its rows in one COPY.
    cluster().admin_exec(
        "CREATE TABLE statements (tag text); GRANT INSERT ON statements TO PUBLIC; "
        "CREATE FUNCTION count_alter() RETURNS event_trigger LANGUAGE plpgsql SECURITY DEFINER "
        "AS $$ BEGIN INSERT INTO statements VALUES (tg_tag); END $$; "
        "CREATE EVENT TRIGGER altered ON ddl_command_end WHEN TAG IN ('ALTER TABLE') "
        "EXECUTE FUNCTION count_alter(); "
        "CREATE FUNCTION count_copy() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$ "
        "BEGIN INSERT INTO statements VALUES (TG_TABLE_NAME); RETURN NULL; END $$; "
        "CREATE TRIGGER copied AFTER INSERT ON \"" +
            table() +
            "\" FOR EACH STATEMENT EXECUTE FUNCTION count_copy(); "
            "CREATE TRIGGER copied AFTER INSERT ON \"" +
            device_table_name(other->id()) + "\" FOR EACH STATEMENT EXECUTE FUNCTION count_copy()",
        m_database);
    database_back();
    auto next = make_writer(60);
    EXPECT_EQ(next->execute(), 0) << events_text();
    // Expected: 2 ALTER TABLE statements in all and one insert statement for each table. min and
    // max put the two table names in the order the query sorts its tags.
    EXPECT_EQ(scalar(m_database,
                     "SELECT string_agg(tag || ' ' || n, ', ' ORDER BY tag) FROM (SELECT tag, "
                     "count(*) AS n FROM statements GROUP BY tag) s"),
              "ALTER TABLE 2, " + std::min(table(), device_table_name(other->id())) + " 1, " +
                  std::max(table(), device_table_name(other->id())) + " 1");
    // The first device keeps -1 and then 20..49. Below, the other device keeps -1 and then
    // 120..149.
    std::vector<std::string> expected{"-1"};
    for (const auto& value : numbers(20, 50))
        expected.push_back(value);
    EXPECT_EQ(stored_values(), expected);
    EXPECT_EQ(
        scalar(m_database, "SELECT string_agg(\"" + device_column_name(other_ids[0]) +
                               "\"::text, ',' ORDER BY ctid) FROM \"" +
                               device_table_name(other->id()) + "\""),
        "-1," + [] {
            std::string all;
            for (int i = 20; i < 50; ++i)
                all += (all.empty() ? "" : ",") + std::to_string(100 + i);
            return all;
        }());
}

TEST_F(SqlSpool, AStopThatInterruptsAHungDatabaseKeepsTheBatchInFlightAndEverythingElse) {
    using namespace std::chrono_literals;
    // The test holds the interrupt as well as the writer, so it can end a pass blocked on the
    // server.
    auto interrupt = std::make_shared<WriterInterrupt>();
    auto writer = std::make_unique<qlm_snmp_sql_writer>(m_clock, 1000, 0s, m_spool, interrupt);
    writer->set_configuration(m_config);
    writer->load_spool();
    add(*writer, 1'699'999'999, -1);
    ASSERT_EQ(writer->execute(), 0) << events_text();  // connected, the table made
    for (int i = 0; i < 100; ++i)
        add(*writer, 1'700'000'000 + i, i);

    std::future<int> pass;
    // Thawed before the pass is waited for, whatever happens below.
    struct Thaw {
        ~Thaw() { cluster().thaw(); }
    } thaw;
    cluster().freeze();
    // Runs the pass on its own thread, so this thread can watch it hang and then interrupt it.
    pass = std::async(std::launch::async, [&] { return writer->execute(); });
    // The pass waits for a server that does not answer, until the stop interrupts it.
    EXPECT_EQ(pass.wait_for(200ms), std::future_status::timeout);
    interrupt->interrupt();
    ASSERT_EQ(pass.wait_for(10s), std::future_status::ready);
    // An interrupted pass asks to be tried again; it does not report the items as lost.
    EXPECT_EQ(pass.get(), sql_write_retry);
    // The stop's last pass opens no connection to the hung server.
    EXPECT_EQ(writer->execute(), sql_write_retry);
    const SqlSpoolOutcome kept = writer->save_spool();
    ASSERT_TRUE(kept.saved) << kept.text;
    // The batch that was in flight when the pass was interrupted is kept along with everything
    // still queued, 100 values in all.
    EXPECT_EQ(kept.kept, 100u);
    EXPECT_NE(kept.text.find("the stop could not wait for the database"), std::string::npos)
        << kept.text;
    writer.reset();

    // Thaws here so the next writer can connect; the guard's later thaw then has nothing left to
    // do.
    cluster().thaw();
    auto next = make_writer();
    EXPECT_EQ(next->execute(), 0) << events_text();
    std::vector<std::string> expected{"-1"};
    for (const auto& value : numbers(0, 100))
        expected.push_back(value);
    // -1 from before the hang, then 0..99, each once.
    EXPECT_EQ(stored_values(), expected);
}

TEST_F(SqlSpool, ASpoolWhoseCommitGotNoAnswerIsNotStoredTwice) {
    ov::test::AnswerDropProxy proxy(cluster().port());
    const auto through_proxy = [&] {
        write_db_settings(
            DbSettings{proxy.host(), m_database, 0, ov::test::test_user, ov::test::test_password});
    };
    // Tried again by the same writer: the marker says it is stored.
    ASSERT_TRUE(stop_away_with(0, 3).saved);
    // Later connections go through the proxy, which can swallow the server's answer to one commit.
    through_proxy();
    proxy.arm(ov::test::AnswerDropProxy::Trigger::commit);
    auto first = make_writer();
    // The spool's rows were committed but the answer was lost, so the pass asks to be tried again.
    EXPECT_EQ(first->execute(), sql_write_retry) << events_text();
    EXPECT_EQ(proxy.dropped(), 1u);
    // The retry finds the marker the commit stored, so it neither sends the rows again nor keeps
    // the spool.
    EXPECT_EQ(first->execute(), 0) << events_text();
    EXPECT_FALSE(fs::exists(m_spool));
    EXPECT_EQ(stored_values(), numbers(0, 3));
    first.reset();

    // Stopped before it could ask: the next spool holds those rows beside new ones, and the
    // next start leaves them out.
    ASSERT_TRUE(stop_away_with(3, 5).saved);
    through_proxy();
    proxy.arm(ov::test::AnswerDropProxy::Trigger::commit);
    auto second = make_writer();
    EXPECT_EQ(second->execute(), sql_write_retry) << events_text();
    // The second commit answer is lost too, this time for the spool holding 3 and 4.
    EXPECT_EQ(proxy.dropped(), 2u);
    database_away();
    for (int i = 5; i < 7; ++i)
        add(*second, 1'700'000'000 + i, i);
    EXPECT_NE(second->execute(), 0);
    const SqlSpoolOutcome kept = second->save_spool();
    ASSERT_TRUE(kept.saved) << kept.text;
    // 3 and 4 with their markers, plus the new 5 and 6.
    EXPECT_EQ(kept.kept, 4u);
    second.reset();

    database_back();
    auto third = make_writer();
    // The markers show 3 and 4 as committed, so only 5 and 6 are sent, and 0..6 each appear once.
    EXPECT_EQ(third->execute(), 0) << events_text();
    EXPECT_EQ(stored_values(), numbers(0, 7));
    EXPECT_EQ(events_holding("2 items were stored already (the answer to their commit was lost)"),
              1u)
        << events_text();
}

// The same case for a live batch: its commit answer is lost, then the writer stops before it can
// ask whether the commit took.
TEST_F(SqlSpool, ADataBatchWhoseCommitGotNoAnswerBeforeAStopIsNotStoredTwice) {
    ov::test::AnswerDropProxy proxy(cluster().port());
    write_db_settings(
        DbSettings{proxy.host(), m_database, 0, ov::test::test_user, ov::test::test_password});
    auto writer = make_writer();
    add(*writer, 1'699'999'999, -1);
    // The table is created first, so the armed commit belongs to the data batch.
    ASSERT_EQ(writer->execute(), 0) << events_text();  // the table is made
    proxy.arm(ov::test::AnswerDropProxy::Trigger::commit);
    for (int i = 0; i < 3; ++i)
        add(*writer, 1'700'000'000 + i, i);
    EXPECT_EQ(writer->execute(), sql_write_retry) << events_text();
    EXPECT_EQ(proxy.dropped(), 1u);
    // Stopped before the writer could ask: the batch is kept with its marker.
    database_away();
    add(*writer, 1'700'000'003, 3);
    EXPECT_NE(writer->execute(), 0);
    const SqlSpoolOutcome kept = writer->save_spool();
    ASSERT_TRUE(kept.saved) << kept.text;
    // The three rows of the unanswered batch, carrying their marker, plus value 3.
    EXPECT_EQ(kept.kept, 4u);
    writer.reset();

    database_back();
    auto next = make_writer();
    EXPECT_EQ(next->execute(), 0) << events_text();
    std::vector<std::string> expected{"-1"};
    for (const auto& value : numbers(0, 4))
        expected.push_back(value);
    // The next start finds that batch committed, stores only 3, and each value appears once.
    EXPECT_EQ(stored_values(), expected);
}

// Records already taken into rows by a device writer are saved ahead of records still queued, and
// the next start stores them in that order.
TEST_F(SqlSpool, RowsTakenBeforeTheStopGoBeforeThoseStillQueued) {
    auto first = make_writer();
    ASSERT_EQ(first->execute(), 0);  // connected
    // Records the device writer has taken into rows, to be sent at the end of a drain.
    auto taken = first->create_device_writer(m_device->id());
    for (int i = 0; i < 3; ++i) {
        const snmp_value value = snmp_value::from_double(i);
        ASSERT_EQ(
            taken->add_record(1'700'000'000 + i, std::span(m_ids.data(), 1), std::span(&value, 1)),
            0);
    }
    cluster().stop();
    for (int i = 3; i < 5; ++i)
        add(*first, 1'700'000'000 + i, i);
    EXPECT_NE(first->execute(), 0);
    // 3 taken rows plus 2 queued values.
    EXPECT_EQ(first->waiting_count(), 5u);
    const SqlSpoolOutcome kept = first->save_spool();
    cluster().start();
    ASSERT_TRUE(kept.saved) << kept.text;
    EXPECT_EQ(kept.kept, 5u);
    EXPECT_EQ(first->waiting_count(), 0u);

    auto second = make_writer();
    EXPECT_EQ(second->execute(), 0) << events_text();
    // The taken rows 0..2 come before the queued 3 and 4.
    EXPECT_EQ(stored_values(), numbers(0, 5));
}

TEST_F(SqlSpool, ARowTheTableRefusesIsDroppedAloneAndTheRestIsStored) {
    auto live = make_writer();
    add(*live, 1'699'999'999, -1);
    ASSERT_EQ(live->execute(), 0) << events_text();  // the table is made
    live.reset();
    // The check constraint makes the table refuse the values 0, 4 and 9 and nothing else.
    cluster().admin_exec("ALTER TABLE \"" + table() + "\" ADD CHECK (\"" +
                             device_column_name(m_ids[0]) + "\" NOT IN (0, 4, 9))",
                         m_database);
    ASSERT_TRUE(stop_away_with(0, 10).saved);

    database_back();
    auto second = make_writer();
    EXPECT_EQ(second->execute(), 0) << events_text();
    // Each refused row is left out on its own; every other spooled row is stored, in order, after
    // -1.
    EXPECT_EQ(stored_values(), (std::vector<std::string>{"-1", "1", "2", "3", "5", "6", "7", "8"}));
    EXPECT_FALSE(fs::exists(m_spool));
    // The three refusals are counted in one report.
    EXPECT_EQ(events_holding("3 rows the database refused are dropped"), 1u) << events_text();
}

TEST_F(SqlSpool, ADamagedSpoolIsReportedAndSetAsideAndNoneOfItIsStored) {
    ASSERT_TRUE(stop_away_with(0, 3).saved);
    std::string bytes = ov::test::read_text(m_spool);
    // Flips one bit in the middle of the saved file, then writes the bytes back over it.
    bytes[bytes.size() / 2] ^= 0x10;
    {
        std::FILE* out = std::fopen(m_spool.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }

    database_back();
    auto second = make_writer();
    // A damaged spool yields no items.
    EXPECT_EQ(second->spooled_count(), 0u);
    EXPECT_FALSE(fs::exists(m_spool));
    std::vector<std::string> aside;
    // The starts-with test with rfind picks the file the writer set aside; its name is the spool's
    // name followed by ".damaged-".
    for (const auto& entry : fs::directory_iterator(fs::path(m_spool).parent_path())) {
        if (entry.path().filename().string().rfind(std::string(spool_file_name) + ".damaged-", 0) ==
            0)
            aside.push_back(entry.path().string());
    }
    ASSERT_EQ(aside.size(), 1u);
    // The set-aside file holds exactly the damaged bytes.
    EXPECT_EQ(ov::test::read_text(aside.front()), bytes);
    EXPECT_EQ(events_holding("The writer's spool '" + m_spool +
                             "' is damaged: its content does not match its checksum. It is set "
                             "aside as '" +
                             aside.front() + "' and none of its items is written"),
              1u)
        << events_text();
    // The writer carries on normally: only the new value is stored, and nothing from the damaged
    // spool.
    add(*second, 1'700'000'010, 10);
    EXPECT_EQ(second->execute(), 0) << events_text();
    EXPECT_EQ(stored_values(), std::vector<std::string>{"10"});
}

TEST_F(SqlSpool, ASpoolThatCannotBeWrittenLeavesTheItemsWithTheWriterAndSaysSo) {
    // The folder does not exist, so writing the spool must fail.
    const std::string unwritable = m_dir.file("no-such-folder") + "/" + spool_file_name;
    database_away();
    auto writer = make_writer(1000, unwritable);
    for (int i = 0; i < 3; ++i)
        add(*writer, 1'700'000'000 + i, i);
    EXPECT_NE(writer->execute(), 0);
    const SqlSpoolOutcome kept = writer->save_spool();
    EXPECT_FALSE(kept.saved);
    // Nothing is kept in a file that could not be written.
    EXPECT_EQ(kept.kept, 0u);
    EXPECT_NE(kept.text.find("3 queued items could not be written to the database"),
              std::string::npos)
        << kept.text;
    EXPECT_NE(kept.text.find("cannot be kept in '" + unwritable + "': Cannot write the spool '" +
                             unwritable + "': "),
              std::string::npos)
        << kept.text;
    EXPECT_NE(kept.text.find("lost if the service ends first"), std::string::npos) << kept.text;
    // The items stay queued in the writer, to be stored if the database returns before the service
    // ends.
    EXPECT_EQ(writer->waiting_count(), 3u);

    database_back();
    // The same writer later stores all three, in order.
    EXPECT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(stored_values(), numbers(0, 3));
}

}  // namespace
}  // namespace ov::sqlstore

/*
 * Turns the lines of alarm and data log files into the structures that the readers share. The
 * alarm decoder sorts each parsed line into a raise or a release and passes it to AlarmRecordList.
 * That list keeps its records in fixed blocks, chains them in list order through index arrays, and
 * pairs each release with the open raises of its key. finish() must run after the last line and
 * before record() is used. The data decoder maps header field positions to the device table's
 * columns, mapping them again whenever the table's layout counter changes, and writes each line's
 * values into the grid row whose span holds the line's converted time.
 */
#include "logstore/reader/file_decoders.h"

#include <algorithm>
#include <array>

#include "model/alarm_list_release.h"
#include "model/measure_types.h"
#include "model/snmp_value.h"

namespace ov::logstore {

using ov::logline::AlarmLineFields;

// --- DataFileTimes -------------------------------------------------------------------------

void DataFileTimes::refresh() {
    // Both the zone shift and the converter are replaced, so a chart_time call after refresh uses
    // the current zone for both of its steps.
    m_zone = ov::platform::current_zone_shift();
    m_chart = ov::platform::ChartTimeConverter();
}

// --- AlarmRecordList ---------------------------------------------------------------------

size_t AlarmRecordList::KeyHash::operator()(const Key& key) const noexcept {
    // Mixes all four key fields, so keys that differ in any one of them spread across buckets; the
    // device and measure ids are packed into the two 32-bit halves of one word before mixing.
    uint64_t h = static_cast<uint64_t>(key.raise_time) * 0x9E3779B97F4A7C15ull;
    h ^= (static_cast<uint64_t>(static_cast<uint32_t>(key.device_id)) << 32 |
          static_cast<uint32_t>(key.measure_id)) +
         0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(key.control_value_id)) * 0xC2B2AE3D27D4EB4Full;
    // Folding the high bits down makes the low bits, which pick the bucket, depend on every field.
    return static_cast<size_t>(h ^ (h >> 29));
}

struct AlarmRecordList::Block {
    std::array<qlm_snmp_alarm_list_record, block_records> records;  // zero-filled
};

AlarmRecordList::AlarmRecordList() = default;
AlarmRecordList::~AlarmRecordList() = default;

AlarmRecordList::Key AlarmRecordList::key_of(const AlarmLineFields& line) {
    return {line.raise_time, line.device_id, line.measure_id, line.control_value_id};
}

qlm_snmp_alarm_list_record& AlarmRecordList::slot(uint32_t index) const {
    // An index picks block index / 256 and position index % 256; index 600 is block 2, record 88.
    // Blocks are held by unique_ptr, so a returned reference stays valid while more blocks are
    // added.
    return m_blocks[index / block_records]->records[index % block_records];
}

uint32_t AlarmRecordList::new_slot() {
    // A block is added only when every slot of the existing blocks is in use; m_count is the
    // number of records handed out so far.
    if (m_count == m_blocks.size() * block_records)
        m_blocks.push_back(std::make_unique<Block>());
    const uint32_t index = m_count++;
    // The three per-record chains grow in step with m_count, so any record index is also a valid
    // index into each of them.
    m_previous.push_back(m_last);
    m_next.push_back(none);
    m_next_open.push_back(none);
    if (m_last != none)
        m_next[m_last] = index;
    if (m_first == none)
        m_first = index;
    m_last = index;
    return index;
}

void AlarmRecordList::move_to_end(uint32_t index) {
    if (index == m_last)
        return;
    // Unlinks the record from its place and links it after the current last record; unlinking the
    // first record makes its successor the first.
    const uint32_t previous = m_previous[index];
    const uint32_t next = m_next[index];
    if (previous != none)
        m_next[previous] = next;
    else
        m_first = next;
    m_previous[next] = previous;  // next exists: index is not the last
    m_previous[index] = m_last;
    m_next[index] = none;
    m_next[m_last] = index;
    m_last = index;
}

void AlarmRecordList::add_raise(const AlarmLineFields& line) {
    KeyRecords& key = m_index[key_of(line)];
    // A repeated raise line of a check alarm whose key already has a listed record adds nothing;
    // raise lines of other alarm types each get a record.
    if (line.alarm_type == alarm_type_check && key.latest != none)
        return;
    const uint32_t index = new_slot();
    fill_alarm_list_record(line.raise_time, line.device_id, line.measure_id, line.control_value_id,
                           line.comparer, line.border_value, line.alarm_id, line.value,
                           line.device_caption, line.measure_caption, line.alarm_name,
                           line.alarm_type, slot(index));
    // Appends to the key's open chain, so that releases end the raises oldest first.
    if (key.last_open != none)
        m_next_open[key.last_open] = index;
    else
        key.first_open = index;
    key.last_open = index;
    key.latest = index;
}

uint32_t AlarmRecordList::released_record(KeyRecords& key, const AlarmLineFields& line) {
    // Takes the oldest open raise; emptying the chain also clears last_open, so the next raise of
    // the key starts a fresh chain.
    if (key.first_open != none) {
        const uint32_t index = key.first_open;
        key.first_open = m_next_open[index];
        if (key.first_open == none)
            key.last_open = none;
        m_next_open[index] = none;
        return index;
    }
    // With no open raise left, a check alarm's release lands on the key's latest record (or none),
    // so a repeated release rewrites that record in place.
    return line.alarm_type == alarm_type_check ? key.latest : none;
}

namespace {

// The notification profiles of a released alarm: the one its raise notified and the one its
// release notified.
struct ReleasedProfiles {
    int32_t raise_id;
    std::string raise_name;
    int32_t release_id;
    std::string release_name;
};

// A trap alarm notifies its trap's profile when it is raised and nobody when its hold time
// ends, and that is how the service lists it and the SQL storage keeps it; but its lines in
// the alarm file carry that profile only on the release line (the raise line has -1 and an
// empty name). Paired, the profile goes back to the raise, and the release has none.
ReleasedProfiles released_profiles(const AlarmLineFields& release, int32_t raise_id,
                                   std::string raise_name) {
    // A non-trap alarm keeps each part's own profile. For a trap whose raise had -1 and whose
    // release carries id 7, the raise part gets 7 and the release part gets -1.
    if (release.alarm_type != alarm_type_trap)
        return {raise_id, std::move(raise_name), release.alarm_id, std::string(release.alarm_name)};
    // When the release line carries a profile, or the raise had none, the release's profile moves
    // to the raise part.
    if (release.alarm_id != -1 || raise_id == -1)
        return {release.alarm_id, std::string(release.alarm_name), -1, std::string()};
    // Reached only by a trap whose release has -1 while its raise had a profile; the raise keeps
    // its profile.
    return {raise_id, std::move(raise_name), -1, std::string()};
}

}  // namespace

void AlarmRecordList::add_release(const AlarmLineFields& line) {
    KeyRecords& key = m_index[key_of(line)];
    const uint32_t found = released_record(key, line);
    if (found != none) {
        // The raise part the release keeps, taken before the record is filled anew in place:
        // the same bytes as a new record made from both.
        qlm_snmp_alarm_list_record& record = slot(found);
        const int32_t comparer = record.comparer();
        const double border_value = record.border_value();
        const double value = record.value();
        const ReleasedProfiles profiles =
            released_profiles(line, record.alarm_id(), record.alarm_name());
        // The raise time and the ids come from the release line; they match the raise's own
        // because both lines share the key.
        fill_alarm_list_record_released(record, line.raise_time, line.device_id, line.measure_id,
                                        line.control_value_id, comparer, border_value,
                                        profiles.raise_id, value, line.device_caption,
                                        line.measure_caption, profiles.raise_name, line.alarm_type,
                                        line.release_time, line.comparer, line.border_value,
                                        profiles.release_id, line.value, profiles.release_name);
        // Moving the record to the end keeps the list ordered by the last line read of each alarm.
        move_to_end(found);
        return;
    }
    // No matching raise: the raise part gets comparer 0, missing values and the unknown-alarm
    // caption.
    const uint32_t index = new_slot();
    const ReleasedProfiles profiles =
        released_profiles(line, -1, std::string(unknown_alarm_caption));
    fill_alarm_list_record_released(
        slot(index), line.raise_time, line.device_id, line.measure_id, line.control_value_id, 0,
        missing_value, profiles.raise_id, missing_value, line.device_caption, line.measure_caption,
        profiles.raise_name, line.alarm_type, line.release_time, line.comparer, line.border_value,
        profiles.release_id, line.value, profiles.release_name);
    // Only latest is set, not the open chain: the record is already released, and a later
    // check-alarm release of this key finds it through latest.
    key.latest = index;
}

void AlarmRecordList::finish() {
    // Walks the chain once and turns list order into an array, so record(i) is a direct lookup; a
    // second call rebuilds the array from scratch.
    m_order.clear();
    m_order.reserve(m_count);
    for (uint32_t index = m_first; index != none; index = m_next[index])
        m_order.push_back(index);
}

// --- CQLMFileDecoder ------------------------------------------------------------------------

CQLMFileDecoder::~CQLMFileDecoder() = default;
// The base decoder rejects headers and lines with -1, and IsDamage counts any nonzero result, so
// every line it is given is reported as damaged.
int32_t CQLMFileDecoder::DecodeHeader(std::string_view) {
    return -1;
}
int32_t CQLMFileDecoder::DecodeLine(std::string_view) {
    return -1;
}
bool CQLMFileDecoder::IsDamage(int32_t result) const {
    return result != 0;
}
std::string CQLMFileDecoder::DescribeDamage(int32_t) const {
    return "damaged line";
}
void CQLMFileDecoder::Restart() {}

// --- CQLMAlarmFileDecoder -------------------------------------------------------------------

int32_t CQLMAlarmFileDecoder::DecodeHeader(std::string_view) {
    // The field order is fixed; the header names nothing the lines need.
    return 0;
}

int32_t CQLMAlarmFileDecoder::DecodeLine(std::string_view line) {
    AlarmLineFields fields;
    // A nonzero code from the line decoder is returned unchanged, and the list is left untouched.
    if (int32_t result = ov::logline::decode_alarm_line(line, fields))
        return result;
    // A release time of zero marks a raise line.
    if (fields.release_time == 0)
        m_records.add_raise(fields);
    else
        m_records.add_release(fields);
    return 0;
}

std::string CQLMAlarmFileDecoder::DescribeDamage(int32_t result) const {
    return ov::logline::alarm_line_error_text(result);
}

// --- CQLMDataFileDecoder -----------------------------------------------------------------

int32_t CQLMDataFileDecoder::DecodeHeader(std::string_view line) {
    // Setting the mapped layout to all ones makes the next line map the fields again for the new
    // header.
    m_header_ids = ov::logline::data_header_measure_ids(line);
    m_mapped_layout = ~uint64_t{0};
    return 0;
}

void CQLMDataFileDecoder::Restart() {
    m_header_ids.clear();
    m_used_fields.clear();
    m_used_columns.clear();
    m_mapped_layout = ~uint64_t{0};
    // The next row search starts from the first row.
    m_row_hint = 0;
}

void CQLMDataFileDecoder::map_fields() {
    m_used_fields.clear();
    m_used_columns.clear();
    // For each header field that has a measure id, collects every column of that measure. Header
    // ids [5, none, 9] with columns measuring 9, 5, 9 give {field 0, first 0, count 1} and {field
    // 2, first 1, count 2}, with m_used_columns [1, 0, 2].
    for (size_t field = 0; field < m_header_ids.size(); ++field) {
        if (!m_header_ids[field])
            continue;
        const size_t first = m_used_columns.size();
        for (size_t column = 0; column < m_table.columns.size(); ++column) {
            if (m_table.columns[column].measure_id == *m_header_ids[field])
                m_used_columns.push_back(column);
        }
        // A field whose measure no column wants gets no entry, so DecodeLine only skips it.
        if (m_used_columns.size() > first)
            m_used_fields.push_back({field, first, m_used_columns.size() - first});
    }
    m_mapped_layout = m_table.layout;
}

ptrdiff_t CQLMDataFileDecoder::find_row(double t) {
    const std::vector<double>& times = m_grid.times;
    const auto rows = static_cast<ptrdiff_t>(times.size());
    auto fits = [&](ptrdiff_t i) {
        // Row i owns the span after its own time up to the next row's time. With times [0, 10, 20]
        // there are two usable rows, and t = 10 falls in row 0.
        return i >= 0 && i + 1 < rows && times[i] < t && t <= times[i + 1];
    };
    // Lines come in time order: mostly the row of the previous line or the next one.
    if (fits(m_row_hint))
        return m_row_hint;
    if (fits(m_row_hint + 1))
        return ++m_row_hint;
    // The first row time at or after t closes the row before it.
    const auto at = std::lower_bound(times.begin(), times.end(), t);
    const ptrdiff_t i = (at - times.begin()) - 1;
    if (at == times.end() || i < 0)
        return -1;
    m_row_hint = i;
    return i;
}

int32_t CQLMDataFileDecoder::DecodeLine(std::string_view line) {
    ov::logline::FieldReader fields(line);
    std::string_view field;
    // A missing or unreadable time rejects the whole line as no_time.
    if (!fields.next(field))
        return no_time;
    const auto file_time = ov::logline::time_text_seconds(field);
    if (!file_time)
        return no_time;
    const double t = m_times.chart_time(*file_time);
    // Written as !(t > start), so a NaN time also counts as outside; the window excludes its start
    // and includes its stop.
    if (!(t > m_grid.start) || t > m_grid.stop)
        return outside_window;
    const ptrdiff_t row = find_row(t);
    if (row < 0)
        return no_row;

    // Maps again only after a column was added or removed, or after a new header.
    if (m_mapped_layout != m_table.layout)
        map_fields();
    int32_t result = 0;
    size_t at = 0;  // fields taken after the time
    for (const UsedField& used : m_used_fields) {
        // Skips fields between used ones without decoding them; when the fields run out, the line
        // ends with what was written so far and any damage found is kept.
        for (; at < used.field; ++at)
            if (!fields.skip())
                return result;
        if (!fields.next(field))
            return result;
        ++at;
        const auto value = ov::logline::data_value_field(field);
        if (!value) {
            // An empty field is the writer's "nothing"; anything else unreadable is damage.
            if (!field.empty())
                result = damaged_value;
            continue;
        }
        // A missing value never hides a value that another line of the row brought.
        if (is_missing_value(*value))
            continue;
        // A field used by several columns writes the same value into each of them.
        for (size_t c = 0; c < used.column_count; ++c)
            m_table.columns[m_used_columns[used.first_column + c]]
                .values[static_cast<size_t>(row)] = *value;
    }
    return result;
}

bool CQLMDataFileDecoder::IsDamage(int32_t result) const {
    // no_row and outside_window are skipped lines, not damage, so they are not reported.
    return result == no_time || result == damaged_value;
}

std::string CQLMDataFileDecoder::DescribeDamage(int32_t result) const {
    // Only the two damage codes reach this point, so any result other than no_time is a damaged
    // value.
    return result == no_time ? "the line does not begin with a 14-digit time"
                             : "a value is not a number in double quotes";
}

}  // namespace ov::logstore

/*
 * Keeps an access entry's account as a canonical SID text and its visible measures as pointers it
 * does not own. It stores both in the config blob in this order: admin flag, SID text, measure
 * count, then the measure ids. Loading rebuilds the measure list by looking each stored id up in
 * the configuration.
 */
#include "model/access_entries.h"

#include <charconv>

#include "model/config_references.h"
#include "model/devices.h"

std::string canonical_sid_text(const std::string& sid_text) {
    // A SID holds an identifier authority (48 bits) and at most 15 sub-authorities (32
    // bits each).
    constexpr std::string_view prefix = "S-1-";
    constexpr size_t max_parts = 16;
    // The text must start with "S-1-" and go on after it. "S-1-" alone, or any other prefix, gives
    // an empty result.
    if (sid_text.size() <= prefix.size() || sid_text.compare(0, prefix.size(), prefix) != 0) {
        return {};
    }
    std::string canonical(prefix);
    size_t parts = 0;
    size_t pos = prefix.size();
    while (true) {
        const size_t dash = sid_text.find('-', pos);
        const size_t end = dash == std::string::npos ? sid_text.size() : dash;
        // An empty part (a doubled or trailing dash) or a 17th part rejects the whole text. For
        // example, "S-1-5-" ends with pos equal to the size, so end == pos.
        if (end == pos || ++parts > max_parts)
            return {};
        uint64_t value = 0;
        const char* first = sid_text.data() + pos;
        const char* last = sid_text.data() + end;
        // from_chars accepts only decimal digits with no sign, and a value past 64 bits fails.
        // Leading zeros are accepted and dropped on output, so "S-1-05-011" becomes "S-1-5-11".
        const auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec != std::errc() || ptr != last)
            return {};
        // The first part is the identifier authority, up to 2^48-1. Each later part is a
        // sub-authority, up to 2^32-1.
        const uint64_t limit = parts == 1 ? (uint64_t{1} << 48) - 1 : uint64_t{0xFFFFFFFF};
        if (value > limit)
            return {};
        if (parts > 1)
            canonical += '-';
        canonical += std::to_string(value);
        if (dash == std::string::npos)
            break;
        pos = dash + 1;
    }
    return canonical;
}

qlm_snmp_access_entry::~qlm_snmp_access_entry() = default;

int qlm_snmp_access_entry::set_sid(const std::string& sid_text) {
    m_sid = canonical_sid_text(sid_text);
    // A rejected text also clears any SID held before.
    return m_sid.empty() ? 0 : 1;
}

qlm_snmp_measure* qlm_snmp_access_entry::measure_at(int index) const {
    if (index < 0 || index >= measure_count())
        return nullptr;
    return m_measures[static_cast<size_t>(index)];
}

void qlm_snmp_access_entry::add_measure(qlm_snmp_measure* measure) {
    if (measure)
        m_measures.push_back(measure);
}

bool qlm_snmp_access_entry::remove_measure_at(int index) {
    if (index < 0 || index >= measure_count())
        return false;
    m_measures.erase(m_measures.begin() + index);
    return true;
}

int qlm_snmp_access_entry::index_of_measure(int32_t id) const {
    return index_of_id(m_measures, id);
}

// Each write stops at the first nonzero code and returns it, leaving the blob partly written.
int qlm_snmp_access_entry::serialize(config_blob& blob) const {
    if (int rc = write_int(blob, m_admin))
        return rc;
    if (int rc = write_string(blob, m_sid))
        return rc;
    if (int rc = write_int(blob, measure_count()))
        return rc;
    for (const auto* measure : m_measures) {
        if (int rc = write_int(blob, measure->id()))
            return rc;
    }
    return config_ok;
}

int qlm_snmp_access_entry::deserialize(config_blob& blob, config_references& config) {
    if (int rc = read_int(blob, m_admin))
        return rc;
    std::string sid_text;
    if (int rc = read_string(blob, sid_text))
        return rc;
    set_sid(sid_text);  // a text that is no SID leaves the entry without one
    int32_t count = 0;
    if (int rc = read_record_count(blob, count))
        return rc;
    // The list is cleared only after the SID and count are read. A failure inside the loop returns
    // with just the measures read so far.
    m_measures.clear();
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if (int rc = read_int(blob, id))
            return rc;
        add_measure(find_listed_measure(config, id));  // unknown ids are skipped
    }
    return config_ok;
}

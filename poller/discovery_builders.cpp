/*
 * Builds a device's measure list during detection. run_discovery_builder picks a builder by
 * detection function code, and each builder walks SNMP tables or searches a 1-Wire bus through a
 * DiscoveryContext, then adds groups and measures to the device. The context wraps a session that
 * may be null; without one, walks return no rows and gets return nothing, so the SNMP builders add
 * nothing. Most builders find a row's other columns by rewriting one sub-identifier of the row's
 * OID with with_sub_id, and skip a row when that rewrite or a needed answer fails. Drawing an id
 * and adding the item to the device happen together under detection_id_mutex.
 */
#include "poller/discovery_builders.h"

#include <array>
#include <initializer_list>
#include <utility>

#include "model/config.h"
#include "model/config_items.h"
#include "model/event_log_helper.h"
#include "platform/numbers.h"
#include "poller/engine_events.h"
#include "poller/onewire/bus.h"
#include "poller/onewire/rom.h"
#include "poller/snmp/qlm_snmp_reply.h"
#include "poller/snmp/qlm_snmp_session.h"

namespace ov::poller {
namespace {

// The vendor tables: the root each builder walks and the 1-based position of the column
// sub-identifier in it, which the builder replaces to read the row's other columns.
const snmp_oid table_a2{1, 3, 6, 1, 4, 1, 232, 6, 2, 6, 8, 1, 3, 0};
const snmp_oid table_b2{1, 3, 6, 1, 4, 1, 232, 11, 2, 4, 1, 1, 2};
// Position 13 holds the 3 of table_a2 and the final 2 of table_b2, so rewriting it moves a walked
// row to another column of the same row index.
constexpr size_t column_a2_b2 = 13;
const snmp_oid table_a3{1, 3, 6, 1, 4, 1, 21796, 3, 3, 1, 1, 3};
const snmp_oid table_b3{1, 3, 6, 1, 4, 1, 21796, 3, 3, 3, 1, 2};
const snmp_oid table_c7{1, 3, 6, 1, 4, 1, 21796, 4, 1, 3, 1, 7};
const snmp_oid table_f10{1, 3, 6, 1, 4, 1, 16174, 1, 1, 5, 2, 1};
// Each of these four roots has 12 sub-identifiers, so position 12 is the last one, the column.
constexpr size_t column_a3_b3_c7_f10 = 12;
// The root of build_enterprise_table has 11 sub-identifiers; this is its last, the column.
constexpr size_t column_e9 = 11;

// Measure type positions of the standard configuration that the builders use.
constexpr int type_temperature = 0;
constexpr int type_humidity = 1;
constexpr int type_voltage = 3;
constexpr int type_current = 4;
constexpr int type_discrete = 6;
constexpr int type_noise = 8;
constexpr int type_disk_usage = 9;
constexpr int type_light = 18;
constexpr int type_airflow = 19;
constexpr int type_leak = 20;
constexpr int type_motion = 21;
constexpr int type_voltage_control = 22;
constexpr int type_smoke = 23;

// Counted in UTF-8 characters by cut_characters, not in bytes.
constexpr size_t name_limit = 1023;
constexpr int32_t group_icon_index = 11;
const char* const unknown_location = "Неизвестно";

// Maps the 1-based codes 1 to 13 onto the table, so 1 gives the first entry; 0, negatives and 14
// or more give unknown_location, which is the same text code 2 yields.
const char* location_name(int32_t value) {
    static constexpr std::array<const char*, 13> names = {
        "Прочее",    "Неизвестно", "Система",       "Системная плата",  "Плата ввода/вывода",
        "Процессор", "Память",     "Жесткие диски", "Сменные носители", "Блок питания",
        "ambient",   "Шасси",      "bridgeCard"};
    if (value < 1 || value > static_cast<int32_t>(names.size()))
        return unknown_location;
    return names[static_cast<size_t>(value - 1)];
}

// Code 2: temperatures (A2) and disk space in use (B2).
int32_t build_server_tables(DiscoveryContext& c) {
    // The walked integer is a location code that names the measure; the value is read from column
    // 4 of the same row.
    for (const WalkRow& row : c.walk(table_a2)) {
        if (auto oid = with_sub_id(row.oid, column_a2_b2, 4))
            c.add_measure(location_name(row.integer), std::move(*oid), type_temperature, 1.0);
    }
    // Disk rows are named by their walked text, and their value is column 5.
    for (const WalkRow& row : c.walk(table_b2)) {
        if (auto oid = with_sub_id(row.oid, column_a2_b2, 5))
            c.add_measure(row.text, std::move(*oid), type_disk_usage, 1.0);
    }
    return 0;
}

// Codes 3 and 4: inputs (A3) and sensors (B3). Code 4 takes the inputs as tenths of a
// degree and names a sensor by its walked row alone.
int32_t build_sensor_tables(DiscoveryContext& c, bool code4) {
    for (const WalkRow& row : c.walk(table_a3)) {
        // The value is column 2 of the row; without code4 the measure is a discrete state at
        // multiplier 1.
        if (auto oid = with_sub_id(row.oid, column_a3_b3_c7_f10, 2)) {
            c.add_measure(row.text, std::move(*oid), code4 ? type_temperature : type_discrete,
                          code4 ? 0.1 : 1.0);
        }
    }
    for (const WalkRow& row : c.walk(table_b3)) {
        // The value is column 6 and the kind is column 9; a row lacking either position is
        // skipped.
        auto oid = with_sub_id(row.oid, column_a3_b3_c7_f10, 6);
        auto kind_oid = with_sub_id(row.oid, column_a3_b3_c7_f10, 9);
        if (!oid || !kind_oid)
            continue;
        std::string name = row.text;
        if (!code4) {
            // An unanswered name keeps the text the walk read.
            if (auto answer = c.get(row.oid))
                name = answer->value_text();
        }
        // A kind answer of 3 makes the measure humidity and anything else temperature, both in
        // tenths; a row with no kind answer is dropped.
        const auto kind = c.get(*kind_oid);
        if (!kind)
            continue;
        c.add_measure(std::move(name), std::move(*oid),
                      kind->int_value() == 3 ? type_humidity : type_temperature, 0.1);
    }
    return 0;
}

// Code 5: groups and measures under the device type's own system OID S. The table column
// follows S and its rows' first index follows the column; the positions count from S's
// end, so they hold for a system OID of any length (13, 14 and 15 for one of 8).
int32_t build_grouped_tables(DiscoveryContext& c) {
    const qlm_snmp_device_type* type = c.device().device_type();
    if (!type || type->system_oid().empty())
        return 0;
    const snmp_oid& s = type->system_oid();
    // For an S of 8 sub-identifiers, the walk roots are S plus 5 (13 long), so the column is 13, a
    // row's group key is 14 and the sub-identifier is 15.
    const size_t column = s.size() + 5;
    const size_t key_position = column + 1;
    const size_t sub_position = column + 2;
    auto under_s = [&s](std::initializer_list<uint32_t> tail) {
        snmp_oid oid = s;
        oid.insert(oid.end(), tail);
        return oid;
    };

    // Groups are kept in walk order with their key; the lookup below takes the first group with a
    // matching key, so a duplicate key attaches measures to the earlier group.
    std::vector<std::pair<uint32_t, qlm_snmp_group_item*>> groups;
    for (const WalkRow& row : c.walk(under_s({2, 1, 2, 1, 2}))) {
        // A row too short to carry a key can be matched to no group.
        if (row.oid.size() < key_position)
            continue;
        qlm_snmp_group_item* group =
            c.add_group(cut_characters("Группа " + row.text, name_limit), group_icon_index);
        groups.emplace_back(row.oid[key_position - 1], group);
    }

    std::vector<qlm_snmp_measure*> added;
    // Each measure row's walked integer is its kind, and its first index is the key of its group.
    for (const WalkRow& row : c.walk(under_s({1, 1, 1, 1, 2}))) {
        if (row.oid.size() < key_position)
            continue;
        const uint32_t key = row.oid[key_position - 1];
        qlm_snmp_group_item* parent = nullptr;
        for (const auto& [group_key, group] : groups) {
            if (group_key == key) {
                parent = group;
                break;
            }
        }
        // A measure whose key names no walked group is left out.
        if (!parent)
            continue;
        int type_position = type_temperature;
        double multiplier = 1.0;
        // Kinds 2 and 6 are both discrete, and an unlisted kind falls back to temperature. Kind 5
        // splits on the sub-identifier: below 5 it is voltage in tenths, so a raw 2305 becomes
        // 230.5, otherwise current in hundredths.
        switch (row.integer) {
            case 1:
                type_position = type_temperature;
                break;
            case 2:
                type_position = type_discrete;
                break;
            case 3:
                type_position = type_humidity;
                break;
            case 4:
                type_position = type_noise;
                break;
            case 5:
                // Without the sub-identifier that tells the two ranges apart the row is
                // not understood.
                if (row.oid.size() < sub_position)
                    continue;
                if (row.oid[sub_position - 1] < 5) {
                    type_position = type_voltage;
                    multiplier = 0.1;
                } else {
                    type_position = type_current;
                    multiplier = 0.01;
                }
                break;
            case 6:
                type_position = type_discrete;
                break;
            default:
                type_position = type_temperature;
                break;
        }
        // The measure is first named after its type; the second pass below replaces that name with
        // the device's own name where one answers.
        const qlm_snmp_measure_type* measure_type = c.config().measure_type_at(type_position);
        // The value is column 6 of the row.
        auto oid = with_sub_id(row.oid, column, 6);
        if (!measure_type || !oid)
            continue;
        if (qlm_snmp_measure* measure = c.add_measure(measure_type->name(), std::move(*oid),
                                                      type_position, multiplier, 0.0, parent)) {
            added.push_back(measure);
        }
    }

    for (qlm_snmp_measure* measure : added) {
        // The measure's OID already has column 6; rewriting the same position to 4 reads the name
        // column of the same row.
        auto name_oid = with_sub_id(measure->oid(), column, 4);
        if (!name_oid)
            continue;
        if (auto answer = c.get(*name_oid)) {
            std::string name = answer->value_text();
            // An empty or unanswered name keeps the type's name.
            if (!name.empty())
                measure->set_name(std::move(name));
        }
    }
    return 0;
}

// Code 6: every sensor a search of the device's bus finds, as a temperature measure whose
// OID is the sensor's ROM code.
int32_t build_one_wire(DiscoveryContext& c) {
    // An empty path means the address names no serial port, and detection fails with open_failed.
    const std::string path = ov::onewire::onewire_device_path(c.device().network_address());
    if (path.empty()) {
        report_event(event_poll_failed, event_type_warning, 0,
                     "1-Wire detection on '" + c.device().network_address() +
                         "': the address names no serial port (COMn or a device path)",
                     1);
        return ov::onewire::code::open_failed;
    }
    // A registry given in the options takes precedence over the shared one.
    ov::onewire::BusRegistry& buses =
        c.options().buses ? *c.options().buses : ov::onewire::BusRegistry::shared();
    ov::onewire::SearchResult found;
    {
        // The session lives only inside this block, so it ends before any measure is added.
        ov::onewire::BusSession session = buses.bus(path)->acquire();
        if (session.open_result() != 0) {
            report_event(event_poll_failed, event_type_warning, 0,
                         "1-Wire detection: " + session.last_error(), 1);
            // The open result is returned unchanged as the detection's result.
            return session.open_result();
        }
        found = session.search_all();
        if (found.code != 0) {
            // A search cut short (no adapter answering, a disturbed line) is not "no
            // sensors": the detection fails instead of handing out half a bus.
            report_event(event_poll_failed, event_type_warning, 0,
                         "1-Wire detection: " + session.last_error(), 1);
            return found.code;
        }
    }
    // Each ROM found becomes one temperature measure at multiplier 1; an empty search adds nothing
    // and still returns 0.
    for (const ov::onewire::Rom& rom : found.roms)
        c.add_measure("Температура", ov::onewire::rom_to_oid(rom), type_temperature, 1.0);
    return 0;
}

// Code 7: the sensor table, rows whose value is at least 1.
int32_t build_sensor_list(DiscoveryContext& c) {
    std::vector<snmp_oid> kept;
    for (WalkRow& row : c.walk(table_c7)) {
        // A row needs an integer of at least 1 to be kept; 0 and negative values are dropped.
        if (row.integer >= 1)
            kept.push_back(std::move(row.oid));
    }
    for (const snmp_oid& row : kept) {
        auto name_oid = with_sub_id(row, column_a3_b3_c7_f10, 2);
        auto oid = with_sub_id(row, column_a3_b3_c7_f10, 5);
        if (!name_oid || !oid)
            continue;
        // The row's own value is read again as its kind: 4 makes humidity and anything else
        // temperature, both in tenths. Both kind and name must answer.
        const auto kind = c.get(row);
        if (!kind)
            continue;
        const auto name = c.get(*name_oid);
        if (!name)
            continue;
        c.add_measure(name->value_text(), std::move(*oid),
                      kind->int_value() == 4 ? type_humidity : type_temperature, 0.1);
    }
    return 0;
}

// Code 8: one group per sensor kind that has rows.
struct SensorGroup {
    uint32_t x;
    uint32_t y;
    const char* name;
    int type_position;
};
constexpr std::array<SensorGroup, 8> sensor_groups = {{
    {1, 1, "Температура", type_temperature},
    {1, 2, "Влажность", type_humidity},
    {1, 3, "Точка росы", type_temperature},
    {1, 4, "Уровень шума", type_noise},
    {1, 6, "Ток", type_current},
    {2, 1, "Контакты", type_discrete},
    {2, 2, "Дверные датчики", type_discrete},
    {2, 3, "Датчики движения", type_discrete},
}};

int32_t build_sensor_groups(DiscoveryContext& c) {
    // A kind whose measure type is missing from the configuration is skipped whole.
    for (const SensorGroup& g : sensor_groups) {
        const qlm_snmp_measure_type* type = c.config().measure_type_at(g.type_position);
        if (!type)
            continue;
        // The root has 13 sub-identifiers, taken from the entry's x and y.
        const snmp_oid root{1, 3, 6, 1, 4, 1, 5528, 100, 4, g.x, g.y, 1, 4};
        qlm_snmp_group_item* group = nullptr;
        for (const WalkRow& row : c.walk(root)) {
            // Rows with an integer below 1 are skipped; the size check keeps the position below
            // from underflowing.
            if (row.integer < 1 || row.oid.size() < 2)
                continue;
            // Position size minus 1 is the next-to-last sub-identifier. For row root.5 (14 long),
            // that is the root's final 4, which becomes 2.
            auto oid = with_sub_id(row.oid, row.oid.size() - 1, 2);
            if (!oid)
                continue;
            // The group is made lazily, so a kind without usable rows leaves no empty group; it
            // takes its type's icon.
            if (!group)
                group = c.add_group(g.name, type->icon_index());
            c.add_measure(row.text, std::move(*oid), g.type_position, 0.1, 0.0, group);
        }
    }
    return 0;
}

// Code 9: the sensor table of the family's enterprise subtree, version 1 or else 2.
int32_t build_enterprise_table(DiscoveryContext& c) {
    // A missing setting is only a warning: nothing is added and detection still succeeds.
    if (!c.options().brevilon_enterprise) {
        report_event(event_poll_failed, event_type_warning, 0,
                     "Detection of '" + c.device().network_address() +
                         "': no sensor table is read, as the setting BrevilonEnterprise "
                         "(the device family's enterprise number) is not set",
                     1);
        return 0;
    }
    const uint32_t enterprise = *c.options().brevilon_enterprise;
    std::vector<snmp_oid> kept;
    // Version 2 is walked only when version 1 kept no rows.
    for (uint32_t version : {1u, 2u}) {
        const snmp_oid root{1, 3, 6, 1, 4, 1, enterprise, version, 10, 1, 3};
        for (WalkRow& row : c.walk(root)) {
            // Only rows whose walked integer is 0 are kept.
            if (row.integer == 0)
                kept.push_back(std::move(row.oid));
        }
        if (!kept.empty())
            break;
    }
    for (const snmp_oid& row : kept) {
        auto kind_oid = with_sub_id(row, column_e9, 4);
        auto first_oid = with_sub_id(row, column_e9, 5);
        auto second_oid = with_sub_id(row, column_e9, 6);
        auto oid = with_sub_id(row, column_e9, 2);
        if (!kind_oid || !first_oid || !second_oid || !oid)
            continue;
        const auto kind_answer = c.get(*kind_oid);
        // An unanswered kind counts as 0, which leads to a temperature measure.
        const int32_t kind = kind_answer ? kind_answer->int_value() : 0;
        const auto first = c.get(*first_oid);
        if (!first)
            continue;
        const auto second = c.get(*second_oid);
        // The two name parts are joined with a space, so an unanswered second part leaves a
        // trailing space before the cut.
        std::string name = cut_characters(
            first->value_text() + " " + (second ? second->value_text() : std::string()),
            name_limit);
        // Kind 2 is humidity in tenths, kind 3 is discrete at multiplier 1, and every other kind
        // is temperature in tenths.
        if (kind == 2)
            c.add_measure(std::move(name), std::move(*oid), type_humidity, 0.1);
        else if (kind == 3)
            c.add_measure(std::move(name), std::move(*oid), type_discrete, 1.0);
        else
            c.add_measure(std::move(name), std::move(*oid), type_temperature, 0.1);
    }
    return 0;
}

// Code 10: text rows named by their sensor's name; the name decides the kind.
struct NameRule {
    const char* prefix;  // nullptr: anything else
    int type_position;
    double multiplier;
    double adder;
};
// Discrete sensors report their state as it is (multiplier 1, adder 0).
constexpr std::array<NameRule, 9> name_rules = {{
    {"Local Temp", type_temperature, 0.1, 0.0},
    {"Local Humid", type_humidity, 0.1, 0.0},
    {"Local Light", type_light, 0.1, 0.0},
    {"Local Airflow", type_airflow, 0.1, 0.0},
    {"Wet", type_leak, 1.0, 0.0},
    {"Temp", type_temperature, 0.1, 0.0},
    {"Mov", type_motion, 1.0, 0.0},
    {"Fire", type_smoke, 1.0, 0.0},
    {nullptr, type_voltage_control, 1.0, 0.0},
}};

char ascii_lower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

// The comparison folds ASCII letters only; other bytes must match exactly, and a text shorter than
// the prefix fails.
bool starts_with_ignoring_case(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size() || ascii_lower(text[i]) != ascii_lower(prefix[i]))
            return false;
    }
    return true;
}

const NameRule& name_rule(const std::string& name) {
    for (const NameRule& rule : name_rules) {
        if (!rule.prefix || starts_with_ignoring_case(name, rule.prefix))
            return rule;
    }
    return name_rules.back();
}

int32_t build_named_sensors(DiscoveryContext& c) {
    std::vector<snmp_oid> kept;
    // Rows whose walked integer is 0 are kept; each one's name is column 1 and its value column 2.
    for (WalkRow& row : c.walk(table_f10)) {
        if (row.integer == 0)
            kept.push_back(std::move(row.oid));
    }
    for (const snmp_oid& row : kept) {
        auto name_oid = with_sub_id(row, column_a3_b3_c7_f10, 1);
        auto oid = with_sub_id(row, column_a3_b3_c7_f10, 2);
        if (!name_oid || !oid)
            continue;
        const auto name = c.get(*name_oid);
        // A row whose name does not answer is skipped, since the name decides the kind.
        if (!name)
            continue;
        std::string text = name->value_text();
        const NameRule& rule = name_rule(text);
        c.add_measure(std::move(text), std::move(*oid), rule.type_position, rule.multiplier,
                      rule.adder);
    }
    return 0;
}

}  // namespace

std::mutex& detection_id_mutex() {
    // One mutex serves every context; C++ initializes a function-local static once, even under
    // concurrent first calls.
    static std::mutex mutex;
    return mutex;
}

// Positions are 1-based, so {1,3,6} at position 3 with 9 gives {1,3,9}; position 0 or past the end
// gives nothing.
std::optional<snmp_oid> with_sub_id(const snmp_oid& oid, size_t position, uint32_t value) {
    if (position < 1 || position > oid.size())
        return std::nullopt;
    snmp_oid result = oid;
    result[position - 1] = value;
    return result;
}

// Counts UTF-8 lead bytes and cuts just before the lead byte that would exceed the limit. "абв" (6
// bytes) cut to 2 characters keeps 4 bytes, and a limit of 0 gives an empty string.
std::string cut_characters(std::string text, size_t max_characters) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Every byte but a continuation byte starts a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (characters == max_characters) {
                text.resize(i);
                break;
            }
            ++characters;
        }
    }
    return text;
}

// The context keeps config, device and options by reference, so they must outlive it; session may
// be null.
DiscoveryContext::DiscoveryContext(qlm_snmp_config& config, qlm_snmp_device& device,
                                   qlm_snmp_session* session, const DetectionOptions& options)
    : m_config(config), m_device(device), m_session(session), m_options(options) {}

std::vector<WalkRow> DiscoveryContext::walk(const snmp_oid& root) {
    std::vector<WalkRow> rows;
    if (!m_session)
        return rows;
    // Queued replies are dropped first so the rows come from this walk only.
    m_session->remove_all_replies();
    for (bool more = m_session->walk_step(root); more; more = m_session->walk_step()) {
        const qlm_snmp_reply* reply = m_session->walk_row();
        // The walk ends at the first step without a reply or variables. Each row keeps the first
        // variable's name, text and integer.
        if (!reply || reply->variables.empty())
            break;
        const qlm_snmp_varbind& row = reply->variables.front();
        rows.push_back(WalkRow{row.name(), row.value_text(), row.int_value()});
    }
    return rows;
}

std::optional<qlm_snmp_varbind> DiscoveryContext::get(const snmp_oid& oid) {
    if (!m_session)
        return std::nullopt;
    qlm_snmp_reply answer;
    // Nothing is returned when the call fails, the error status is nonzero, no variable came back,
    // or the first variable carries no value.
    if (m_session->get(oid, &answer) != 0 || answer.error_status != 0 || answer.variables.empty() ||
        answer.variables.front().is_no_value()) {
        return std::nullopt;
    }
    return answer.variables.front();
}

qlm_snmp_measure* DiscoveryContext::add_measure(std::string name, snmp_oid oid, int type_position,
                                                double multiplier, double adder,
                                                qlm_snmp_group_item* parent) {
    qlm_snmp_measure_type* type = m_config.measure_type_at(type_position);
    // An unknown type position adds nothing and returns nullptr, which the builders treat as a
    // skipped measure.
    if (!type)
        return nullptr;
    // Drawing the id and adding the measure to the device happen under one lock, so the id and the
    // insertion stay together.
    std::lock_guard lock(detection_id_mutex());
    auto measure =
        std::make_unique<qlm_snmp_measure>(m_config.new_id(), std::move(name), type->icon_index(),
                                           parent, std::move(oid), multiplier, type, adder);
    return m_device.add_measure(std::move(measure), m_config);
}

qlm_snmp_group_item* DiscoveryContext::add_group(std::string name, int32_t icon_index,
                                                 qlm_snmp_group_item* parent) {
    std::lock_guard lock(detection_id_mutex());
    auto group = std::make_unique<qlm_snmp_group_item>(m_config.new_id(), std::move(name),
                                                       icon_index, parent);
    return static_cast<qlm_snmp_group_item*>(m_device.append_measure_item(std::move(group)));
}

// The none and interfaces codes succeed without adding anything; an unknown code returns -1. Every
// builder's result is returned as it stands.
int32_t run_discovery_builder(int32_t code, DiscoveryContext& context) {
    switch (code) {
        case detection_none:
        case detection_interfaces:
            return 0;
        case 2:
            return build_server_tables(context);
        case 3:
            return build_sensor_tables(context, false);
        case 4:
            return build_sensor_tables(context, true);
        case 5:
            return build_grouped_tables(context);
        case detection_function_one_wire:
            return build_one_wire(context);
        case 7:
            return build_sensor_list(context);
        case 8:
            return build_sensor_groups(context);
        case 9:
            return build_enterprise_table(context);
        case 10:
            return build_named_sensors(context);
        default:
            return -1;
    }
}

}  // namespace ov::poller

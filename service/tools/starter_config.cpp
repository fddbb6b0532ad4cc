/*
 * Builds and writes the starter set-up. snmpd_conf_text turns agent_values into override lines.
 * fill_config builds the one-device configuration in dependency order: measure types, then the
 * profile, the control value, the device type with its templates, and last the device with its
 * measures and check. write_starter_files decides from whether "Orvane.cfg" exists which port the
 * agent uses. It always rewrites snmpd.conf through write_text_file's temp-and-rename. Only when
 * no configuration exists does it store the settings and then the configuration.
 */
#include "service/tools/starter_config.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include "model/config.h"
#include "model/config_blob.h"
#include "model/measure_types.h"
#include "platform/data_folder.h"
#include "platform/error.h"
#include "platform/settings.h"
#include "standard/standard_measure_types.h"

namespace ov::service::starter {
namespace {

namespace fs = std::filesystem;

constexpr const char* sys_up_time = ".1.3.6.1.2.1.1.3.0";
constexpr const char* sys_services = ".1.3.6.1.2.1.1.7.0";
constexpr const char* if_oper_status_1 = ".1.3.6.1.2.1.2.2.1.8.1";
constexpr const char* if_in_octets_1 = ".1.3.6.1.2.1.2.2.1.10.1";
constexpr const char* if_out_octets_1 = ".1.3.6.1.2.1.2.2.1.16.1";
// A scalar of the agent maker's experimental subtree, so it meets no real MIB module.
constexpr const char* temperature_oid = ".1.3.6.1.4.1.8072.9999.9999.1.1.0";

// Past the ids of the standard measure types and their value names.
constexpr int32_t number_type_id = 50;
constexpr int32_t seconds_type_id = 51;
// Groups and templates take ids counting up from here in call order: the three groups and six
// templates below use 80 to 88.
constexpr int32_t first_template_id = 80;
// The starter's own type ids must lie above every standard id, or add_measure_type would meet an
// id already in use.
static_assert(number_type_id > ov::standard_type::kLastId);

// Parses one of this file's dotted numeric OID constants into the snmp_oid that templates and the
// device type compare against.
snmp_oid oid_of(const char* text) {
    snmp_oid oid;
    oid_from_text(text, oid);
    return oid;
}

// A threshold block of a double measure type: the double's bytes, little-endian.
std::vector<uint8_t> double_threshold(double value) {
    // The block is exactly sizeof(double), 8 bytes, so a threshold of 40.0 becomes its 8
    // little-endian IEEE bytes.
    std::vector<uint8_t> block(sizeof value);
    blob_le::put_double(block.data(), value);
    return block;
}

// A counter's derived measures are named after their types ("Speed", "Volume"); with two
// counters in one group, the name of the counter they follow tells them apart.
void name_derived_measure(qlm_snmp_measure& measure) {
    // Only a measure two source steps from a counter is renamed. The speed measure of "Принято"
    // follows a calculation that follows the counter, so it becomes "Принято, скорость".
    const qlm_snmp_measure* calc = measure.source();
    const qlm_snmp_measure* counter = calc ? calc->source() : nullptr;
    if (!counter || !measure.measure_type())
        return;
    const int32_t kind = measure.measure_type()->kind();
    if (kind == kind_measure_type_CounterSpeed)
        measure.set_name(counter->name() + ", скорость");
    else if (kind == kind_measure_type_CounterVolume)
        measure.set_name(counter->name() + ", объём");
}

// Readers of the path see either the old file or the whole new one, since the text goes to
// "path.tmp" first and is only renamed in place afterwards.
void write_text_file(const std::string& path, const std::string& text) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        // The flush comes before this check, so a write error still held in the stream's buffer
        // also fails the check.
        if (!out)
            throw ov::Error("Cannot write " + temp + ": " + ov::errno_text(errno));
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        // The temp file is removed so a failed rename leaves nothing behind; this removal's own
        // error is ignored.
        fs::remove(temp, ec);
        throw ov::Error("Cannot write " + path + ": " + ec.message());
    }
}

void make_folder(const std::string& folder) {
    std::error_code ec;
    // create_directories also makes missing parents and reports no error when the folder already
    // exists.
    fs::create_directories(folder, ec);
    if (ec)
        throw ov::Error("Cannot create the folder " + folder + ": " + ec.message());
}

}  // namespace

std::vector<AgentValue> agent_values() {
    return {
        {".1.3.6.1.2.1.1.4.0", "octet_str", "\"root@localhost\""},
        {".1.3.6.1.2.1.1.5.0", "octet_str", "\"orvane-starter\""},
        {".1.3.6.1.2.1.1.6.0", "octet_str", "\"loopback\""},
        {sys_services, "integer", "72"},
        {if_oper_status_1, "integer", "1"},
        {if_in_octets_1, "counter", "1234567"},
        {if_out_octets_1, "counter", "7654321"},
        {temperature_oid, "integer", std::to_string(agent_temperature)},
    };
}

std::string snmpd_conf_text(uint16_t port, const std::string& state_folder) {
    std::ostringstream conf;
    conf << "# The local agent of the starter set-up; written anew on every start.\n"
         << "# Started with -I -smux: SMUX would listen on TCP port 199 of every interface, and\n"
         << "# no line of this file turns it off.\n"
         << "[snmp] persistentDir " << state_folder << "\n"
         << "agentaddress udp:" << agent_address << ":" << port << "\n"
         << "rocommunity " << community << " 127.0.0.0/8\n";
    // Each value becomes one override line. The temperature, for example, gives "override
    // .1.3.6.1.4.1.8072.9999.9999.1.1.0 integer 45".
    for (const auto& value : agent_values())
        conf << "override " << value.oid << " " << value.type << " " << value.value << "\n";
    return conf.str();
}

void fill_config(qlm_snmp_config& config) {
    namespace icon = ov::standard_icon;
    // The standard types must be added first, because the two lookups below fetch their pointers
    // by id for the control value and the templates.
    ov::addStandardMeasureTypes(config);
    auto* temperature = config.find_measure_type(temperature_type_id);
    auto* counter = config.find_measure_type(ov::standard_type::kCounter);
    // What the standard types do not measure: plain numbers and times.
    auto* number = config.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_float>(number_type_id, "Число", icon::kItem, ""));
    auto* seconds = config.add_measure_type(std::make_unique<qlm_snmp_measure_type_float>(
        seconds_type_id, "Время", icon::kClock, "с"));

    auto* profile = config.add_alarm(
        std::make_unique<qlm_snmp_alarm>(profile_id, "Дежурный", icon::kNotificationProfile));

    auto* overheat = config.add_control_value(std::make_unique<qlm_snmp_control_value>(
        overheat_control_id, "Перегрев", icon::kTemperature + icon::kControlValueOffset,
        temperature));
    // The alarm fires above 40 and is released below 35. Between the two, neither comparer holds,
    // so the state stays; the agent's 45 therefore raises it.
    overheat->set_comparer(comparer_greater);
    overheat->alarm_value() = double_threshold(overheat_threshold);
    overheat->set_release_comparer(comparer_less);
    overheat->release_value() = double_threshold(overheat_release);
    overheat->set_alarm(profile);
    overheat->set_release_alarm(profile);

    auto* type = config.add_device_type(
        std::make_unique<qlm_snmp_device_type>(device_type_id, "Linux-сервер", icon::kDeviceType));
    type->set_vendor("Net-SNMP");
    // What the agent answers for sysObjectID, so detection recognises it.
    type->set_system_oid(oid_of(agent_system_oid));
    // The lambdas capture template_id by reference, so each group or template takes the next id.
    int32_t template_id = first_template_id;
    auto add_group = [&](const char* name) {
        return static_cast<qlm_snmp_group_item*>(type->append_measure_item(
            std::make_unique<qlm_snmp_group_item>(template_id++, name, icon::kFolder)));
    };
    auto add_template = [&](qlm_snmp_group_item* group, const char* name, const char* oid,
                            qlm_snmp_measure_type* measure_type, double multiplier,
                            int32_t icon_index) {
        type->append_measure_item(std::make_unique<qlm_snmp_measure_common>(
            template_id++, name, icon_index, group, oid_of(oid), multiplier, measure_type, 0.0));
    };
    auto* system = add_group("Система");
    // sysUpTime counts hundredths of a second; the multiplier 0.01 turns 12345 ticks into 123.45
    // s.
    add_template(system, "Время работы", sys_up_time, seconds, 0.01, icon::kClock);
    add_template(system, "Службы", sys_services, number, 1.0, number->icon_index());
    auto* interface = add_group("Интерфейс 1");
    add_template(interface, "Состояние", if_oper_status_1, number, 1.0, icon::kNetworkPort);
    // Counters: the device gets their speeds (and volumes) beside the raw totals.
    add_template(interface, "Принято", if_in_octets_1, counter, 1.0, counter->icon_index());
    add_template(interface, "Передано", if_out_octets_1, counter, 1.0, counter->icon_index());
    auto* sensors = add_group("Датчики");
    add_template(sensors, "Температура", temperature_oid, temperature, 1.0,
                 temperature->icon_index());

    auto* device = config.add_device(std::make_unique<qlm_snmp_device>(
        device_id, "Этот компьютер", icon::kComputer, read_period, agent_address, community));
    device->set_device_type(type, config);
    // The type gives the device its own picture; this one is the computer it runs on.
    device->set_icon_index(icon::kComputer);
    const snmp_oid checked = oid_of(temperature_oid);
    for (int i = 0; i < device->measure_count(); ++i) {
        // The device's list also holds group items, which are skipped; only measures are
        // activated, renamed and checked.
        if (!device->is_measure_at(i))
            continue;
        auto* measure = static_cast<qlm_snmp_measure*>(device->measure_at(i));
        measure->set_active(1);
        name_derived_measure(*measure);
        // Only the measure polling the temperature OID gets the overheat check, under a fresh id
        // from config.new_id().
        if (measure->oid() == checked)
            measure->append_check(std::make_unique<qlm_snmp_measure_control_value>(
                config.new_id(), "Перегрев", overheat->icon_index(), measure, overheat));
    }
}

void write_starter_files(const Options& options, std::ostream& out) {
    const std::string data = ov::platform::data_folder();
    const std::string config_path = data + "Orvane.cfg";
    ov::platform::Settings settings;
    std::error_code ec;
    // With the error_code form, a failed existence check counts as no configuration, and the
    // starter configuration is then written.
    const bool kept = fs::exists(config_path, ec);

    // A kept configuration polls the port its settings name, so the agent listens there.
    uint16_t agent_port = options.agent_port;
    if (kept) {
        // A stored port is used only when it lies in 1 to 65535; otherwise the option's port
        // stays.
        if (const auto port = settings.number("SnmpAgentPort"); port && *port > 0 && *port <= 65535)
            agent_port = static_cast<uint16_t>(*port);
    }
    const std::string agent_folder = data + "snmpd/";
    // The state folder is created before the configuration that names it as persistentDir is
    // written.
    make_folder(agent_folder + "state");
    write_text_file(agent_folder + "snmpd.conf",
                    snmpd_conf_text(agent_port, agent_folder + "state"));
    out << "Agent configuration: " << agent_folder << "snmpd.conf (" << agent_address << ":"
        << agent_port << ")\n";
    // A kept configuration and its settings are left untouched; only the agent file was refreshed.
    if (kept) {
        out << "Configuration kept: " << config_path << "\n";
        return;
    }

    // The settings first: the configuration's presence tells a later start that both are
    // in place.
    settings.set_number("SnmpAgentPort", agent_port);
    settings.set_number("SnmpTrapPort", options.trap_port);
    settings.set_text("SnmpTrapAddress", agent_address);
    settings.set_number("ServiceState", 1);

    qlm_snmp_config config;
    fill_config(config);
    // A nonzero result from write_file is a failure code that config_error_text turns into the
    // message.
    if (const int rc = config.write_file(config_path); rc != 0)
        throw ov::Error("Cannot write the configuration " + config_path + ": " +
                        config_error_text(rc));
    // Index 0 is the one device fill_config added.
    out << "Starter configuration written: " << config_path << " (device \""
        << config.device_at(0)->name() << "\" at " << agent_address << ":" << agent_port
        << ", settings in " << settings.path() << ")\n";
}

}  // namespace ov::service::starter

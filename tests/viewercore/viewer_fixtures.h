#pragma once
// A small configuration for the viewer's tests: the device Сервер (id 100) with
//   Температура (101, °C) directly in the device, the group Зал (102) holding Влажность
//   (103, %), a counter reading Counter (104, counter-calc type) and the speed computed
//   from it Скорость (105, source 104), a measure Плохой (106) whose source 101 is no
//   counter, and the trap Авария (110);
// and the device Шлюз (200) with Температура (201) and the trap Линия (210).
#include <memory>
#include <vector>

#include "model/config.h"
#include "model/measure_types.h"
#include "viewer/core/client_readers.h"

namespace ov::viewer::testing {

inline std::shared_ptr<qlm_snmp_config> makeViewerConfig() {
    auto config = std::make_shared<qlm_snmp_config>();
    config->add_measure_type(
        std::make_unique<qlm_snmp_measure_type_float>(10, "Температура", 0, "C"));
    config->add_measure_type(
        std::make_unique<qlm_snmp_measure_type_float>(11, "Влажность", 1, "%"));
    config->add_measure_type(std::make_unique<qlm_snmp_measure_type_CounterCalc>(
        23, "Counter Calc", 33, "Counter Calc"));
    config->add_measure_type(
        std::make_unique<qlm_snmp_measure_type_CounterSpeed>(24, "Speed", 33, "Speed"));

    auto measure = [&](qlm_snmp_device& device, int32_t id, const char* name, int32_t type,
                       qlm_snmp_group_item* parent = nullptr) {
        auto m = std::make_unique<qlm_snmp_measure>(id, name, 5, parent, snmp_oid{1, 3, 6}, 1.0,
                                                    config->find_measure_type(type), 0.0);
        return static_cast<qlm_snmp_measure*>(device.append_measure_item(std::move(m)));
    };

    auto* type =
        config->add_device_type(std::make_unique<qlm_snmp_device_type>(90, "Коммутатор", 15));

    auto server = std::make_unique<qlm_snmp_device>(100, "Сервер", 3, 10, "127.0.0.1", "public");
    server->link_device_type(type);
    measure(*server, 101, "Температура", 10);
    auto* hall = static_cast<qlm_snmp_group_item*>(
        server->append_measure_item(std::make_unique<qlm_snmp_group_item>(102, "Зал", 4)));
    measure(*server, 103, "Влажность", 11, hall);
    auto* counter = measure(*server, 104, "Counter", 23);
    auto* speed = measure(*server, 105, "Скорость", 24);
    speed->set_source(counter);
    auto* bad = measure(*server, 106, "Плохой", 10);
    bad->set_source_measure_id(101);
    server->append_trap_item(std::make_unique<qlm_snmp_trap>(110, "Авария", 7));
    config->add_device(std::move(server));

    auto gateway = std::make_unique<qlm_snmp_device>(200, "Шлюз", 3, 10, "127.0.0.2", "public");
    gateway->link_device_type(type);
    measure(*gateway, 201, "Температура", 10);
    gateway->append_trap_item(std::make_unique<qlm_snmp_trap>(210, "Линия", 7));
    config->add_device(std::move(gateway));
    return config;
}

// A getDataTable answer: the time column, then the value columns, each `rows` doubles.
inline std::vector<uint8_t> tableBytes(const std::vector<std::vector<double>>& columns) {
    std::vector<uint8_t> bytes;
    for (const auto& column : columns) {
        for (double v : column) {
            const auto* p = reinterpret_cast<const uint8_t*>(&v);
            bytes.insert(bytes.end(), p, p + 8);
        }
    }
    return bytes;
}

// Hands the reader a data table as the service sends it: the (device, measure) pairs of its
// columns and the table's bytes (or its columns, times first).
inline void setTable(CQLMSNMPDataClientReader& reader, const std::vector<int32_t>& pairs,
                     const std::vector<uint8_t>& bytes) {
    reader.SetTable(static_cast<int32_t>(pairs.size() / 2), pairs.data(),
                    reinterpret_cast<const double*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size()));
}
inline void setTable(CQLMSNMPDataClientReader& reader, const std::vector<int32_t>& pairs,
                     const std::vector<std::vector<double>>& columns) {
    setTable(reader, pairs, tableBytes(columns));
}

}  // namespace ov::viewer::testing

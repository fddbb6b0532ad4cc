#pragma once
// A window for the current-value page's tests and screens: measure types in the order of the
// default configuration, so positions 6, 16 and 20 are the contacts, LPG and leak control
// types; one device with a temperature, a door contact, a gas sensor and a leak sensor, and
// a trap; the door is in alarm while open (value 0). The 64 x 64 icon list is the icon art.
#include <QImage>
#include <QVector>
#include <memory>

#include "model/alarm_record.h"
#include "model/config.h"
#include "model/config_items.h"
#include "model/measure_types.h"
#include "resources/icons/icon_art.h"
#include "viewer/core/client_readers.h"
#include "viewer/core/viewer_document.h"

namespace ov::viewer::testing {

// 2024-05-15 10:47:29 UTC.
inline constexpr int64_t kListNow = 1715770049;

// Measure types in the order of the default configuration, so positions 6, 16 and 20 are
// the contacts, LPG and leak control types; one device with a temperature, a door contact,
// a gas sensor and a leak sensor, and a trap.
struct ListFixture {
    ListFixture() {
        config = std::make_shared<qlm_snmp_config>();
        for (int position = 0; position < 24; ++position) {
            const int32_t id = 10 + position;
            const bool array = position == 6 || position == 15 || position == 16 ||
                               position == 17 || (position >= 20 && position <= 23);
            if (array)
                config->add_measure_type(
                    std::make_unique<qlm_snmp_measure_type_array>(id, "Состояние", 6));
            else
                config->add_measure_type(
                    std::make_unique<qlm_snmp_measure_type_float>(id, "Величина", 0, "C"));
        }
        auto device = std::make_unique<qlm_snmp_device>(100, "Серверная на третьем этаже", 3, 10,
                                                        "127.0.0.1", "public");
        auto add = [&](int32_t id, const char* name, int position) {
            device->append_measure_item(
                std::make_unique<qlm_snmp_measure>(id, name, 0, nullptr, snmp_oid{1, 3, 6}, 1.0,
                                                   config->measure_types().at(position), 0.0));
        };
        add(101, "Температура", 0);
        add(102, "Дверь", 6);
        add(103, "Газ", 16);
        add(104, "Протечка", 20);
        device->append_trap_item(std::make_unique<qlm_snmp_trap>(110, "Авария питания", 13));
        config->add_device(std::move(device));

        // The door is in alarm while open (value 0).
        auto* contacts = config->measure_types().at(6);
        auto* open = config->add_control_value(
            std::make_unique<qlm_snmp_control_value>(500, "Открыта", 0, contacts));
        open->set_comparer(comparer_equal);
        open->alarm_value() = contacts->new_threshold();
        auto* door = config->find_measure(102);
        door->append_check(
            std::make_unique<qlm_snmp_measure_control_value>(501, "Дверь", 0, door, open));

        document =
            std::make_unique<ViewerDocument>(config, nullptr, nullptr, 1, [] { return kListNow; });
        for (int32_t m : {101, 102, 103, 104})
            document->AddMeasureColumn(100, m);
        document->trapReader()->AddTrap(100, 110);
        for (int i = 0; i < ov::icons::kIconCount; ++i)
            bigIcons.push_back(ov::icons::renderIcon(i, QSize(64, 64)));
    }

    void setValues(double temperature, double door, double gas, double leak) {
        auto* reader = document->dataReader();
        reader->SetCurrentValue(0, temperature);
        reader->SetCurrentValue(1, door);
        reader->SetCurrentValue(2, gas);
        reader->SetCurrentValue(3, leak);
    }

    void setTrapAlarm(bool open) {
        qlm_snmp_alarm_list_record record;
        record.set_device_id(100);
        record.set_measure_id(110);
        record.set_raise_time(kListNow - 60);
        record.set_release_time(open ? 0 : kListNow);
        document->trapReader()->SetRecords(record.bytes().data(),
                                           static_cast<uint32_t>(record.bytes().size()));
    }

    std::shared_ptr<qlm_snmp_config> config;
    std::unique_ptr<ViewerDocument> document;
    QVector<QImage> bigIcons;
};

}  // namespace ov::viewer::testing

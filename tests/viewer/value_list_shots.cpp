// The current-value page's pictures for a reviewer: every meter style at the list's sizes,
// the state pictures calm, in alarm and without a value, a trap in alarm, long Cyrillic
// names, an empty window, and a sheet of single meters at 64 x 64 and 128 x 96.
#include "viewer/value_list_shots.h"

#include <QPainter>
#include <cstdio>
#include <cstring>

#include "desktop/common/widget_shot.h"
#include "viewer/chart_window.h"
#include "viewer/core/meter.h"
#include "viewer/core/value_list.h"
#include "viewer/shot_folder.h"
#include "viewer/value_list_fixture.h"
#include "viewer/value_list_page.h"

namespace ov::viewer::testing {

namespace {

std::vector<uint8_t> doubleBytes(double v) {
    std::vector<uint8_t> bytes(sizeof v);
    std::memcpy(bytes.data(), &v, sizeof v);
    return bytes;
}

// A device of five temperatures, one per meter style, with checks below 15 and above 30;
// the fourth runs hot and the last has no value.
struct MeterWindow {
    MeterWindow() {
        config = std::make_shared<qlm_snmp_config>();
        auto* type = config->add_measure_type(
            std::make_unique<qlm_snmp_measure_type_float>(10, "Температура", 0, "C"));
        auto* hot = config->add_control_value(
            std::make_unique<qlm_snmp_control_value>(500, "Перегрев", 0, type));
        hot->set_comparer(comparer_greater);
        hot->alarm_value() = doubleBytes(30);
        auto* cold = config->add_control_value(
            std::make_unique<qlm_snmp_control_value>(501, "Холодно", 0, type));
        cold->set_comparer(comparer_less);
        cold->alarm_value() = doubleBytes(15);
        auto device = std::make_unique<qlm_snmp_device>(
            100, "Главный узел связи, корпус Б, помещение 214", 3, 10, "127.0.0.1", "public");
        const char* names[] = {"Полукруглая", "Круглая", "Широкоугольная", "Угловая",
                               "Горизонтальная"};
        for (int i = 0; i < 5; ++i) {
            auto* m = static_cast<qlm_snmp_measure*>(
                device->append_measure_item(std::make_unique<qlm_snmp_measure>(
                    101 + i, names[i], 0, nullptr, snmp_oid{1, 3, 6}, 1.0, type, 0.0)));
            m->append_check(
                std::make_unique<qlm_snmp_measure_control_value>(600 + 2 * i, "В", 0, m, hot));
            m->append_check(
                std::make_unique<qlm_snmp_measure_control_value>(601 + 2 * i, "Н", 0, m, cold));
        }
        config->add_device(std::move(device));
        document =
            std::make_unique<ViewerDocument>(config, nullptr, nullptr, 1, [] { return kListNow; });
        const double values[] = {22.4, 12.0, 27.5, 36.8, kNoValue};
        for (int i = 0; i < 5; ++i) {
            document->AddMeasureColumn(100, 101 + i);
            auto* reader = document->dataReader();
            reader->SetScaleType(i, i == 4 ? 4 : i);
            reader->SetMin(i, 0);
            reader->SetMax(i, 50);
            reader->SetCurrentValue(i, values[i]);
        }
    }
    std::shared_ptr<qlm_snmp_config> config;
    std::unique_ptr<ViewerDocument> document;
};

QImage meterSheet() {
    MeterWindow w;
    const QSize sizes[] = {QSize(64, 64), QSize(128, 96)};
    const int gap = 8;
    QImage sheet(5 * (128 + gap) + gap, 64 + 96 + 3 * gap, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    int y = gap;
    for (const QSize size : sizes) {
        for (int c = 0; c < 5; ++c) {
            const QImage meter =
                meter_picture(*w.document, c, size.width(), size.height(), kListNow);
            p.drawImage(gap + c * (128 + gap), y, meter);
        }
        y += size.height() + gap;
    }
    p.end();
    return sheet;
}

}  // namespace

int shootValueLists(const QString& folder) {
    int failures = 0;
    const ShotFolder save(folder, failures);

    {
        // Every meter style in the list at 128 x 96, then at 64 x 64.
        MeterWindow w;
        w.document->setMeterSizeIndices(4, 3);
        ChartWindow window{std::move(w.document)};
        window.activatePage(ChartPage::CurrentValues);
        window.RefreshPages();
        window.valueList()->item(3)->setSelected(true);
        save(window, "value_list_meters", QSize(820, 400));
        window.document().setMeterSizeIndices(2, 2);
        window.RefreshPages();
        save(window, "value_list_meters_small", QSize(820, 300));
    }
    {
        // State pictures calm, in alarm (the open door) and without a value, and the trap
        // in alarm, named with the fixture's long Cyrillic device name.
        ListFixture calm;
        calm.setValues(23.5, 1, 1, 0);
        calm.setTrapAlarm(false);
        ListFixture alarm;
        alarm.setValues(36.6, 0, 0, 1);
        alarm.setTrapAlarm(true);
        ListFixture none;
        none.setValues(kNoValue, kNoValue, kNoValue, kNoValue);
        const char* names[] = {"value_list_states_calm", "value_list_states_alarm",
                               "value_list_states_missing"};
        ListFixture* fixtures[] = {&calm, &alarm, &none};
        for (int i = 0; i < 3; ++i) {
            fixtures[i]->document->setMeterSizeIndices(3, 3);
            ChartWindow window{std::move(fixtures[i]->document)};
            window.setBigIcons(fixtures[i]->bigIcons);
            window.activatePage(ChartPage::CurrentValues);
            window.RefreshPages();
            save(window, names[i], QSize(820, 300));
        }
    }
    {
        // A window without measures shows no pages; its list alone is empty.
        ListFixture f;
        f.document = std::make_unique<ViewerDocument>(f.config, nullptr, nullptr, 1);
        ValueListPage page(*f.document);
        page.refresh(kListNow);
        save(page, "value_list_empty", QSize(400, 200));
    }
    {
        QImage sheet = meterSheet();
        const QString path = folder + QStringLiteral("/meters_sheet.png");
        if (!sheet.save(path)) {
            std::fprintf(stderr, "meters_sheet: cannot write %s\n", path.toUtf8().constData());
            ++failures;
        }
    }
    return failures;
}

}  // namespace ov::viewer::testing

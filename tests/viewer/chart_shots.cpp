// The chart in a 640-pixel window (round time labels across midnight, a long legend name,
// values in the millions, and the same at 340 pixels), a period the service shortened, the
// legend of one computer's measures at 640, 510 and 340 pixels, the refresh after a value
// jumped to 10^8, the toolbar of a 1024-pixel frame, and a sheet of meters with long and
// over-range values in every style.
#include "viewer/chart_shots.h"

#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/chart_time.h"
#include "viewer/chart_view.h"
#include "viewer/core/meter.h"
#include "viewer/frame_fixture.h"
#include "viewer/shot_folder.h"
#include "viewer/value_list_fixture.h"

namespace ov::viewer::testing {

namespace {

// Ten-minute rows for `hours` hours ending at the fixed clock.
ChartSource dayOf(int hours, double base, double swing) {
    ChartSource source;
    const double end = ov::platform::to_chart_time(kNow);
    const int rows = hours * 6;
    for (int i = 0; i <= rows; ++i)
        source.times.push_back(end - (rows - i) * 600.0);
    std::vector<double> a, b;
    for (int i = 0; i < rows; ++i) {
        a.push_back(i == 40 || i == 41 ? kNoValue : base + swing * std::sin(i / 9.0));
        b.push_back(base * 0.6 + swing * 0.5 * std::cos(i / 13.0));
    }
    a[static_cast<size_t>(rows * 2 / 3)] = base + swing * 2.2;  // one spike
    source.columns.push_back(
        {QStringLiteral("[Главный узел связи, корпус Б, помещение 214] Электропитание.Входная "
                        "мощность фазы А.(Вт)"),
         0x0000FF,
         std::move(a),
         {}});
    source.columns.push_back(
        {QStringLiteral("[Шлюз] Электропитание.Мощность.(Вт)"), 0x008000, std::move(b), {}});
    return source;
}

// Shows the source and runs the event loop until the chart is drawn: built, laid out, with
// time and value labels (and the legend when asked); false, said on stderr, when it is not.
bool showAndWait(ChartView& view, ChartSource source, bool legend, const char* name) {
    view.showSource(std::make_shared<const ChartSource>(std::move(source)), legend);
    QElapsedTimer timer;
    timer.start();
    auto drawn = [&] {
        return !view.isBuilding() && !view.chart()->plotArea().isEmpty() &&
               !view.timeTicksShown().empty() && !view.valueLabelsShown().isEmpty() &&
               view.legendLines().isEmpty() != legend;
    };
    while (!drawn()) {
        if (timer.elapsed() > 20000) {
            std::fprintf(stderr, "%s: the chart was not drawn\n", name);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    return true;
}

// Ten-second rows of a temperature over ten minutes ending at the fixed clock.
ChartSource tenMinutes(const QString& name, double last) {
    ChartSource source;
    const double end = ov::platform::to_chart_time(kNow);
    for (int i = 0; i <= 60; ++i)
        source.times.push_back(end - (60 - i) * 10.0);
    std::vector<double> values;
    for (int i = 0; i < 60; ++i)
        values.push_back(std::round(36.0 + 4.0 * std::sin(i / 6.0)));
    values.back() = last;
    source.columns.push_back({name, 0x0000FF, std::move(values), {}});
    return source;
}

std::vector<uint8_t> doubleBytes(double v) {
    std::vector<uint8_t> bytes(sizeof v);
    std::memcpy(bytes.data(), &v, sizeof v);
    return bytes;
}

// Rows of meters: every style at three sizes, each row with one value: a long one inside
// the scale, one past its top, one below its bottom.
QImage meterSheet() {
    qlm_snmp_measure_type_float type(10, "Мощность", 0, "Вт");
    qlm_snmp_control_value high(500, "Перегрузка", 0, &type);
    high.set_comparer(comparer_greater);
    high.alarm_value() = doubleBytes(1.6e6);
    qlm_snmp_measure measure(101, "Мощность", 0, nullptr, snmp_oid{1, 3, 6}, 1.0, &type, 0.0);
    measure.append_check(
        std::make_unique<qlm_snmp_measure_control_value>(600, "В", 0, &measure, &high));
    const QSize sizes[] = {QSize(64, 64), QSize(128, 96), QSize(196, 128)};
    const double values[] = {1'521'347.54, 2'750'000.0, -1250.0};
    const int gap = 8;
    int height = gap;
    for (const QSize s : sizes)
        height += 3 * (s.height() + gap);
    QImage sheet(5 * (196 + gap) + gap, height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    int y = gap;
    for (const QSize size : sizes) {
        for (double value : values) {
            for (int style = 0; style < 5; ++style) {
                const MeterGeometry m = build_meter(measure, style, size.width(), size.height(),
                                                    value, 0, 2'000'000, kNow);
                p.drawImage(gap + style * (196 + gap), y, render_meter(m));
            }
            y += size.height() + gap;
        }
    }
    p.end();
    return sheet;
}

}  // namespace

int shootChartsAndMeters(const QString& folder) {
    int failures = 0;
    const ShotFolder save(folder, failures);
    auto shoot = [&](ChartView& view, ChartSource source, bool legend, const char* name) {
        if (showAndWait(view, std::move(source), legend, name))
            save(view, name, view.size());
        else
            ++failures;
    };
    {
        // A day across midnight in a 640-pixel window with the legend on.
        ChartView view;
        view.resize(640, 420);
        view.show();
        shoot(view, dayOf(20, 1'500'000.0, 150'000.0), true, "chart_640_legend");
        // A window a third of a screen wide: the legend under the plot, names broken
        // between words.
        view.resize(340, 420);
        shoot(view, dayOf(20, 1'500'000.0, 150'000.0), true, "chart_340_legend");
        view.resize(640, 420);
        // The same without the legend, over six hours of temperatures.
        shoot(view, dayOf(6, 24.0, 3.0), false, "chart_640_six_hours");
        // The newest rows of a year the service could not send whole.
        ChartSource shortened = dayOf(20, 24.0, 3.0);
        shortened.shortened = true;
        shoot(view, shortened, true, "chart_shortened_period");
    }
    {
        // The measures of one computer: the device once over the legend, the names whole,
        // at 640 pixels and at 510.
        ChartSource source = tenMinutes(
            QStringLiteral("[Этот компьютер] Датчики.Температура процессора.(°C)"), 37.0);
        ChartSource load =
            tenMinutes(QStringLiteral("[Этот компьютер] Датчики.Загрузка процессора.(%)"), 60.0);
        for (double& v : load.columns.front().values)
            v += 20.0;
        load.columns.front().color = 0x008000;
        source.columns.push_back(load.columns.front());
        ChartView view;
        view.resize(640, 420);
        view.show();
        shoot(view, source, true, "chart_640_one_device_legend");
        view.resize(510, 420);
        shoot(view, source, true, "chart_510_one_device_legend");
        view.resize(340, 420);
        shoot(view, source, true, "chart_340_one_device_legend");
    }
    {
        // A temperature of 32 to 40 whose sensor suddenly reads 10^8, the refresh after.
        ChartView view;
        view.resize(640, 420);
        view.show();
        const QString name = QStringLiteral("[Сервер] Температура.(°C)");
        if (showAndWait(view, tenMinutes(name, 38.0), true, "chart_before_jump"))
            shoot(view, tenMinutes(name, 1e8), true, "chart_after_jump_1e8");
        else
            ++failures;
    }
    {
        // The toolbar of a 1024-pixel frame: every period and interval control on screen.
        FrameFixture f(makeFrameConfig());
        f.frame->resize(1024, 300);
        f.frame->show();
        QElapsedTimer timer;
        timer.start();
        while (!f.frame->periodCombo()->isVisible() || !f.frame->refreshCombo()->isVisible()) {
            if (timer.elapsed() > 20000)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        if (f.frame->refreshCombo()->isVisible()) {
            save(*f.frame, "toolbar_1024", QSize(1024, 300));
        } else {
            std::fprintf(stderr, "toolbar_1024: the toolbar's controls were not shown\n");
            ++failures;
        }
    }
    {
        const QImage sheet = meterSheet();
        const QString path = folder + QStringLiteral("/meters_long_and_over_range.png");
        if (!sheet.save(path)) {
            std::fprintf(stderr, "meters_long_and_over_range: cannot write %s\n",
                         path.toUtf8().constData());
            ++failures;
        }
    }
    return failures;
}

}  // namespace ov::viewer::testing

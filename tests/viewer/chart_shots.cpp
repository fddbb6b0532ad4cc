// The chart in a 640-pixel window (round time labels across midnight, a long legend name,
// values in the millions), a period the service shortened, the toolbar of a 1024-pixel
// frame, and a sheet of meters with long and over-range values in every style.
#include "viewer/chart_shots.h"

#include <QApplication>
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

bool showAndWait(ChartView& view, ChartSource source, bool legend) {
    view.showSource(std::make_shared<const ChartSource>(std::move(source)), legend);
    QElapsedTimer timer;
    timer.start();
    while (view.isBuilding()) {
        if (timer.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    return true;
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
    {
        // A day across midnight in a 640-pixel window with the legend on.
        ChartView view;
        view.resize(640, 420);
        view.show();
        if (!showAndWait(view, dayOf(20, 1'500'000.0, 150'000.0), true))
            ++failures;
        save(view, "chart_640_legend", QSize(640, 420));
        // The same without the legend, over six hours of temperatures.
        if (!showAndWait(view, dayOf(6, 24.0, 3.0), false))
            ++failures;
        save(view, "chart_640_six_hours", QSize(640, 420));
        // The newest rows of a year the service could not send whole.
        ChartSource shortened = dayOf(20, 24.0, 3.0);
        shortened.shortened = true;
        if (!showAndWait(view, shortened, true))
            ++failures;
        save(view, "chart_shortened_period", QSize(640, 420));
    }
    {
        // The toolbar of a 1024-pixel frame: every period and interval control on screen.
        FrameFixture f(makeFrameConfig());
        f.frame->resize(1024, 300);
        f.frame->show();
        QCoreApplication::processEvents();
        save(*f.frame, "toolbar_1024", QSize(1024, 300));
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

/*
 * Renders the control bar into PNG pictures at successive stages of one session. It opens a frame
 * over a device-tree configuration, shows it, and walks the bar's groups before and after
 * connecting. It then adds a chart window holding three columns and a trap, and finally opens the
 * device filter. Every picture goes through one local helper, which counts each save that fails
 * and prints it to stderr, and the total is returned.
 */
#include "viewer/control_bar_shots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolBox>
#include <QTreeWidget>
#include <cstdio>

#include "desktop/common/config_device_tree.h"
#include "desktop/common/widget_shot.h"
#include "model/config.h"
#include "viewer/chart_window.h"
#include "viewer/frame_fixture.h"
#include "viewer/viewer_control_bar.h"
#include "viewercore/control_bar_fixture.h"

using namespace ov::viewer;
using namespace ov::viewer::testing;

int saveControlBarShots(const QString& folder) {
    int failures = 0;
    FrameFixture f(makeDeviceTreeConfig(true));
    MainFrame& frame = *f.frame;
    CViewerControlBar& bar = *frame.controlBar();
    frame.resize(1100, 760);
    frame.show();
    // Flushes pending events before each capture, because the preceding group switch or text
    // change has only queued its layout and repaint. It saves the bar at a fixed 250 by 700 size
    // as folder/name.png.
    auto save = [&](const char* name) {
        QCoreApplication::processEvents();
        QString error;
        if (!ov::gui::saveWidgetShot(
                bar, folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"),
                &error, QSize(250, 700))) {
            std::fprintf(stderr, "%s: %s\n", name, error.toUtf8().constData());
            ++failures;
        }
    };

    // Before any connection: the list is empty.
    bar.groups()->setCurrentIndex(CViewerControlBar::DeviceGroup);
    save("control_bar_devices_empty");

    frame.Reconnect();
    bar.groups()->setCurrentIndex(CViewerControlBar::SetupGroup);
    save("control_bar_setup");

    bar.groups()->setCurrentIndex(CViewerControlBar::MeasureGroup);
    save("control_bar_measure_no_window");

    ChartWindow* w = frame.newWindow();
    for (int32_t id : {12, 16, 19})
        w->document().AddMeasureColumn(1, id);
    w->document().trapReader()->AddTrap(1, 21);
    w->document().dataReader()->SetMin(0, 180.0);
    w->document().dataReader()->SetMax(0, 250.0);
    w->document().setTitle(QStringLiteral("Электропитание узла связи"));
    // The columns and trap were added straight to the document, so the bar is brought in line with
    // it before the shot.
    bar.UpdateCheckMarks(w);
    save("control_bar_measure");

    bar.groups()->setCurrentIndex(CViewerControlBar::DeviceGroup);
    bar.deviceTree()->list()->expandAll();
    bar.deviceTree()->list()->setCurrentItem(bar.deviceTree()->findItem(kind_measure, 16));
    save("control_bar_devices");

    bar.toggleFilter();
    bar.deviceTree()->nameSwitch()->setChecked(true);
    bar.deviceTree()->nameEdit()->setText(QStringLiteral("Напряж"));
    save("control_bar_devices_filter");
    return failures;
}

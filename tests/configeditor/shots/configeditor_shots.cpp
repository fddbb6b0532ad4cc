// Writes a picture of every layout, form and dialog of the editor into the folder given on
// the command line, over the scriptable service and the sample configuration, so a reviewer
// sees them without running the program. It runs in the locale of its environment, as the
// editor does; a picture that cannot show what its name says fails the run.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMainWindow>
#include <cstdio>

#include "configeditor/shots/shot_registry.h"
#include "desktop/common/russian_locale.h"
#include "desktop/common/widget_shot.h"

namespace ov::editor::shots {

std::vector<RegisteredShots>& registeredShots() {
    static std::vector<RegisteredShots> shots;
    return shots;
}

ShotRegistration::ShotRegistration(const char* group, ShotFunction function) {
    registeredShots().push_back({group, std::move(function)});
}

QSize ShotContext::smallPaneSize;

void ShotContext::saveExact(QWidget& widget, const QString& name, QSize size) {
    QString error;
    if (gui::saveWidgetShot(widget, m_folder + QLatin1Char('/') + name + QLatin1String(".png"),
                            &error, size))
        ++written;
    else
        failures << name + QLatin1String(": ") + error;
}

void ShotContext::save(QWidget& widget, const QString& name, QSize size) {
    saveExact(widget, name, size);
    // Dialogs and windows get the whole small screen; a form gets what the right pane of a
    // window of that size gives it.
    const bool window = qobject_cast<QDialog*>(&widget) || qobject_cast<QMainWindow*>(&widget);
    const QSize room = window || !smallPaneSize.isValid() ? kSmallScreen : smallPaneSize;
    const QSize shown = size.isValid() ? size : widget.size();
    saveExact(widget, name + QLatin1String("_800x600"), shown.boundedTo(room));
}

bool ShotContext::require(bool shown, const QString& what) {
    if (!shown)
        failures << what;
    return shown;
}

QSize measureSmallPane();

}  // namespace ov::editor::shots

int main(int argc, char** argv) {
    using namespace ov::editor::shots;
    QApplication app(argc, argv);
    // As the program starts: the Russian locale and Qt's Russian texts whatever the system's.
    ov::gui::installRussianLocale(app);
    if (argc != 2) {
        std::fprintf(stderr, "usage: configeditor_shots <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    ShotContext::smallPaneSize = measureSmallPane();
    if (!ShotContext::smallPaneSize.isValid()) {
        std::fprintf(stderr, "the main window at %dx%d did not show its right pane\n",
                     kSmallScreen.width(), kSmallScreen.height());
        return 1;
    }
    int written = 0;
    int failed = 0;
    for (const RegisteredShots& shots : registeredShots()) {
        ShotContext context(folder);
        if (!context.fixture().loaded) {
            std::fprintf(stderr, "%s: the sample configuration did not load\n", shots.group);
            ++failed;
            continue;
        }
        shots.function(context);
        written += context.written;
        if (context.written == 0 && context.failures.isEmpty())
            context.failures << QStringLiteral("no picture written");
        for (const QString& failure : context.failures) {
            std::fprintf(stderr, "%s: %s\n", shots.group, failure.toUtf8().constData());
            ++failed;
        }
    }
    std::printf("%d pictures written to %s\n", written, argv[1]);
    return failed == 0 && written > 0 ? 0 : 1;
}

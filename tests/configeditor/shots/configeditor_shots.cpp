// Writes a picture of every layout, form and dialog of the editor into the folder given on
// the command line, over the scriptable service and the sample configuration, so a reviewer
// sees them without running the program.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "configeditor/guicommon/russian_locale.h"
#include "configeditor/guicommon/widget_shot.h"
#include "configeditor/shots/shot_registry.h"

namespace ov::editor::shots {

std::vector<RegisteredShots>& registeredShots() {
    static std::vector<RegisteredShots> shots;
    return shots;
}

ShotRegistration::ShotRegistration(const char* group, ShotFunction function) {
    registeredShots().push_back({group, std::move(function)});
}

void ShotContext::save(QWidget& widget, const QString& name, QSize size) {
    QString error;
    if (gui::saveWidgetShot(widget, m_folder + QLatin1Char('/') + name + QLatin1String(".png"),
                            &error, size))
        ++written;
    else
        failures << name + QLatin1String(": ") + error;
}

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
        for (const QString& failure : context.failures) {
            std::fprintf(stderr, "%s: %s\n", shots.group, failure.toUtf8().constData());
            ++failed;
        }
    }
    std::printf("%d pictures written to %s\n", written, argv[1]);
    return failed == 0 && written > 0 ? 0 : 1;
}

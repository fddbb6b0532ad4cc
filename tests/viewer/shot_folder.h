#pragma once
// Where viewer_shots writes its pictures: a widget goes to <folder>/<name>.png, and a picture
// that could not be made is said on stderr and counted, so the program fails for it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSize>
#include <QString>
#include <cstdio>

#include "desktop/common/widget_shot.h"
#include "viewer/chart_window.h"

namespace ov::viewer::testing {

class ShotFolder {
  public:
    ShotFolder(QString folder, int& failures) : m_folder(std::move(folder)), m_failures(failures) {}

    void operator()(QWidget& widget, const char* name, QSize size) const {
        QString error;
        if (!ov::gui::saveWidgetShot(
                widget, m_folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"),
                &error, size)) {
            std::fprintf(stderr, "%s: %s\n", name, error.toUtf8().constData());
            ++m_failures;
        }
    }

  private:
    QString m_folder;
    int& m_failures;
};

// Runs the event loop until the window's loads have answered; false after 20 seconds.
inline bool waitLoaded(ChartWindow& w) {
    QElapsedTimer timer;
    timer.start();
    while (w.document().isLoading() || !w.isInitialised()) {
        if (timer.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

}  // namespace ov::viewer::testing

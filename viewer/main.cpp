// The viewer: connects to the monitoring service with the user's settings and shows the
// chosen measures in windows that refresh themselves.
#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <exception>
#include <memory>

#include "desktop/common/certificate_question.h"
#include "desktop/common/error_dlg.h"
#include "desktop/common/russian_locale.h"
#include "viewer/core/memory_policy.h"
#include "viewer/frame_prompter.h"
#include "viewer/main_frame.h"
#include "viewer/viewer_connector.h"
#include "viewer/viewer_strings.h"

int main(int argc, char** argv) {
    ov::viewer::useViewerAllocatorSettings();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane3"));
    QCoreApplication::setApplicationName(QStringLiteral("OVViewer"));
    ov::gui::installRussianLocale(app);

    QCommandLineParser parser;
    parser.addHelpOption();
    // For the smoke run on a real display: the program ends by itself after the time.
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                       QStringLiteral("End the program after <ms> milliseconds."),
                                       QStringLiteral("ms"));
    parser.addOption(quitAfter);
    // For the smoke run: the program ends as soon as its main window is on the screen, and
    // says whether it got there.
    const QCommandLineOption quitWhenShown(
        QStringLiteral("quit-when-shown"),
        QStringLiteral("End the program once the main window is shown."));
    parser.addOption(quitWhenShown);
    parser.process(app);

    QSettings settings;
    ov::viewer::DialogPrompter prompter;
    ov::gui::CertificateQuestion certificates;
    ov::viewer::FrameEnvironment environment;
    environment.settings = &settings;
    environment.prompter = &prompter;
    ov::viewer::useServiceConnections(environment, settings, &certificates);

    ov::viewer::MainFrame frame(std::move(environment));
    frame.showAtStart();

    if (parser.isSet(quitWhenShown)) {
        // Polls briefly for the platform to map the window; a dialog of the start (no
        // service) does not stop the poll.
        auto* poll = new QTimer(&frame);
        poll->setInterval(50);
        auto waited = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, &frame, [&frame, poll, waited] {
            const bool shown =
                frame.isVisible() && frame.windowHandle() && frame.windowHandle()->isExposed();
            if (!shown && ++*waited <= 400)
                return;
            poll->stop();
            std::printf("OVViewer: main window %s on platform %s\n", shown ? "shown" : "not shown",
                        QGuiApplication::platformName().toUtf8().constData());
            std::fflush(stdout);
            QCoreApplication::exit(shown ? 0 : 3);
        });
        poll->start();
    }
    if (parser.isSet(quitAfter)) {
        bool ok = false;
        const int ms = parser.value(quitAfter).toInt(&ok);
        // Ends every loop, a dialog's included, so a failed connection cannot hold it.
        QTimer::singleShot(ok && ms >= 0 ? ms : 0, &app, [] { QCoreApplication::exit(0); });
    }
    // The start runs inside the event loop, so the window is up while it connects.
    int status = 0;
    QTimer::singleShot(0, &frame, [&] {
        try {
            frame.startUp();
        } catch (const std::exception& e) {
            prompter.showError(&frame, QStringLiteral("Start: ") + QString::fromUtf8(e.what()));
            status = 1;
            QCoreApplication::exit(1);
        }
    });
    const int result = QApplication::exec();
    return status != 0 ? status : result;
}

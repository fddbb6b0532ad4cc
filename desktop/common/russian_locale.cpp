/*
 * Makes Russian the process-wide default locale and, when Qt's qtbase translation for Russian is
 * found, installs it into the application, remembering the outcome for later calls.
 */
#include "desktop/common/russian_locale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ov::gui {

bool installRussianLocale(QCoreApplication& app, QString* error) {
    // These function statics keep the first call's outcome, so later calls do no work and report
    // the same result and reason.
    static bool installed = false;
    static bool translated = false;
    static QString why;
    if (!installed) {
        installed = true;
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        QLocale::setDefault(russian);
        // The translator lives as long as the application that uses it.
        auto* translator = new QTranslator(&app);
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            app.installTranslator(translator);
            translated = true;
        } else {
            // The translator is parented to app, so without this delete it would be kept unused
            // until app ends.
            delete translator;
            why = QStringLiteral(
                      "qtbase_ru.qm was not found in '%1' (package "
                      "qt6-translations-l10n)")
                      .arg(folder);
        }
    }
    if (error)
        *error = why;
    return translated;
}

}  // namespace ov::gui

#include "desktop/common/program_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "desktop/common/qt_text.h"

namespace ov::gui {

bool saveSettingsPrivately(QSettings& settings, QString* error) {
    const QString path = settings.fileName();
    auto fail = [&](const QString& cause) {
        if (error)
            *error = QStringLiteral("Settings file '%1': %2").arg(path, cause);
        return false;
    };
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    // Made 0600 before QSettings first writes it, so it is never readable by others.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(toQString(std::strerror(errno)));
    ::close(fd);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return fail(QStringLiteral("cannot be written"));
    // QSettings replaces the file on sync; the new one gets the mode again.
    if (::chmod(native.constData(), 0600) != 0)
        return fail(toQString(std::strerror(errno)));
    return true;
}

}  // namespace ov::gui

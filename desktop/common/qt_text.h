#pragma once
// The one crossing between the system's narrow texts (UTF-8 in memory, in the model, the RPC
// and the files) and QString. Every conversion in the desktop programs goes through here, so
// QT_NO_CAST_* can stay on.
#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

namespace ov::gui {

inline QString toQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string toStdString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

// A Latin-1 literal of the code (object names, setting keys), never a user-visible text.
inline QString latin(const char* text) {
    return QString::fromLatin1(text);
}

}  // namespace ov::gui

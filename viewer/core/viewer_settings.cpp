/*
 * Reads and writes the viewer's settings in group "Init" of a QSettings, trimming the account
 * fields on the right and storing the password in an encoded form. loadViewerSettings starts from
 * a default ViewerSettings, so any missing key keeps its default. It decodes the password with the
 * user name it has just read and trimmed, and saveViewerSettings encodes it with the same trimmed
 * name, so name and password must always be saved together. Both directions make the same cipher
 * call over the password's UTF-16LE bytes. Saving ends by handing the QSettings to
 * saveSettingsPrivately, whose result it returns.
 */
#include "viewer/core/viewer_settings.h"

#include <QDir>
#include <vector>

#include "desktop/common/program_settings.h"
#include "model/blob_cipher.h"

namespace ov::viewer {

namespace {

const QString kGroup = QStringLiteral("Init");
const QString kServer = QStringLiteral("Сетевой адрес сервера");
const QString kCheckPeriod = QStringLiteral("CheckPeriod");
const QString kPlaySound = QStringLiteral("PlayAlarmSound");
const QString kSoundFile = QStringLiteral("SoundFileName");
const QString kSaveWorkspace = QStringLiteral("SaveWorkSpace");
const QString kLoadWorkspace = QStringLiteral("LoadWorkSpace");
const QString kWinAuth = QStringLiteral("WinAuth");
const QString kUserName = QStringLiteral("UserName");
const QString kDomain = QStringLiteral("Domain");
const QString kPassword = QStringLiteral("Password");

constexpr qsizetype kMaxPasswordUnits = 512;

// Only trailing white space goes; leading spaces stay, so "  ivan \t" becomes "  ivan".
QString trimmedRight(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Each code unit is written low byte first whatever the host's byte order, and a surrogate pair
// stays as two units: 'A' (0x0041) gives 41 00, so the array is always twice the unit count.
QByteArray utf16le(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// The user name's UTF-16LE bytes up to the first zero byte, as a C string.
QByteArray passPhrase(const QString& userName) {
    const QByteArray bytes = utf16le(userName);
    // For a Latin name such as "ivan" the bytes are 69 00 76 00 ..., so the phrase is cut at index
    // 1 to the single byte 69.
    const qsizetype zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

// The array is taken by value and the cipher works in place on that copy, so the caller's bytes
// stay as they were.
QByteArray crypt(QByteArray data, const QString& userName) {
    const QByteArray phrase = passPhrase(userName);
    crypt_buffer(phrase.constData(), reinterpret_cast<uint8_t*>(data.data()),
                 static_cast<size_t>(data.size()), 1);
    return data;
}

int intValue(QSettings& s, const QString& key, int fallback) {
    bool ok = false;
    // toInt's flag makes a stored value that is not a number give the fallback instead of 0.
    const int v = s.value(key, fallback).toInt(&ok);
    return ok ? v : fallback;
}

}  // namespace

void ViewerSettings::setUserName(const QString& name) {
    userName = trimmedRight(name);
}
void ViewerSettings::setDomain(const QString& name) {
    domain = trimmedRight(name);
}
void ViewerSettings::setPassword(const QString& text) {
    password = trimmedRight(text);
}

ov::gui::ServerAccount ViewerSettings::account() const {
    return {windowsAccount, userName, domain, password};
}

QString ViewerSettings::defaultWorkspaceFile() {
    return QDir::home().filePath(QStringLiteral("OrvaneViewer.dat"));
}

QByteArray encodeStoredPassword(const QString& password, const QString& userName) {
    // At most 512 code units are kept, so at most 1024 bytes are stored.
    return crypt(utf16le(password.left(kMaxPasswordUnits)), userName);
}

QString decodeStoredPassword(const QByteArray& stored, const QString& userName) {
    // At most 1024 bytes are decoded and read in pairs, so an odd last byte is dropped; a missing
    // key gives an empty array and so an empty password.
    const QByteArray plain = crypt(stored.left(kMaxPasswordUnits * 2), userName);
    QString out;
    for (qsizetype i = 0; i + 1 < plain.size(); i += 2) {
        out.append(QChar(static_cast<char16_t>(static_cast<uint8_t>(plain[i]) |
                                               (static_cast<uint8_t>(plain[i + 1]) << 8))));
    }
    return out;
}

ViewerSettings loadViewerSettings(QSettings& s) {
    ViewerSettings v;
    s.beginGroup(kGroup);
    v.serverAddress = s.value(kServer, v.serverAddress).toString();
    v.checkPeriod = intValue(s, kCheckPeriod, v.checkPeriod);
    // Only the alarm sound defaults to off when the key is absent; the three flags below default
    // to on.
    v.playAlarmSound = intValue(s, kPlaySound, 0) != 0;
    v.soundFileName = s.value(kSoundFile).toString();
    v.saveWorkspace = intValue(s, kSaveWorkspace, 1) != 0;
    v.loadWorkspace = intValue(s, kLoadWorkspace, 1) != 0;
    v.windowsAccount = intValue(s, kWinAuth, 1) != 0;
    v.setUserName(s.value(kUserName).toString());
    v.setDomain(s.value(kDomain).toString());
    // userName is already trimmed here, the same form saveViewerSettings encodes with.
    v.password = decodeStoredPassword(s.value(kPassword).toByteArray(), v.userName);
    s.endGroup();
    return v;
}

bool saveViewerSettings(QSettings& s, const ViewerSettings& v, QString* error) {
    s.beginGroup(kGroup);
    s.setValue(kServer, v.serverAddress);
    s.setValue(kCheckPeriod, v.checkPeriod);
    s.setValue(kPlaySound, v.playAlarmSound ? 1 : 0);
    s.setValue(kSoundFile, v.soundFileName);
    s.setValue(kSaveWorkspace, v.saveWorkspace ? 1 : 0);
    s.setValue(kLoadWorkspace, v.loadWorkspace ? 1 : 0);
    s.setValue(kWinAuth, v.windowsAccount ? 1 : 0);
    s.setValue(kUserName, v.userName);
    s.setValue(kDomain, v.domain);
    s.setValue(kPassword, encodeStoredPassword(v.password, v.userName));
    s.endGroup();
    // The group is closed before the file is synced, so later writes to the same QSettings are not
    // put under "Init".
    return ov::gui::saveSettingsPrivately(s, error);
}

}  // namespace ov::viewer

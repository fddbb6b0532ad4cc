/*
 * Checks that viewer settings fall back to defaults when the INI file is empty, that a save and
 * reload through QSettings gives back the same settings in a file only its owner can read and
 * write, and how the stored password is encrypted. The password is kept as UTF-16LE bytes
 * encrypted with crypt_buffer, keyed by the user name's bytes up to their first zero byte, and
 * limited to 512 characters.
 */
#include "viewer/core/viewer_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "model/blob_cipher.h"

namespace ov::viewer {
namespace {

TEST(ViewerSettingsTest, AFirstStartGetsTheDefaults) {
    QTemporaryDir dir;
    // The file does not exist yet in the fresh directory, so every field comes from the defaults.
    QSettings file(dir.filePath(QStringLiteral("OVViewer.conf")), QSettings::IniFormat);
    const ViewerSettings s = loadViewerSettings(file);
    EXPECT_EQ(s.serverAddress, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(s.windowsAccount);
    EXPECT_TRUE(s.saveWorkspace);
    EXPECT_TRUE(s.loadWorkspace);
    EXPECT_FALSE(s.playAlarmSound);
    EXPECT_EQ(s.checkPeriod, 0);
    EXPECT_TRUE(s.password.isEmpty());
    EXPECT_TRUE(s.workspaceFile.endsWith(QStringLiteral("/OrvaneViewer.dat")));
}

TEST(ViewerSettingsTest, SavedSettingsComeBackFromAPrivateFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("OVViewer.conf"));
    ViewerSettings s;
    s.serverAddress = QStringLiteral("сервер.local:7363");
    s.checkPeriod = 5;
    s.playAlarmSound = true;
    s.saveWorkspace = false;
    s.windowsAccount = false;
    // The setters drop the trailing spaces and tab, as the checks after the save show for the name
    // and password.
    s.setUserName(QStringLiteral("дежурный \t"));
    s.setDomain(QStringLiteral("WORKGROUP "));
    s.setPassword(QStringLiteral("пароль 1 "));
    {
        // Scoped so that this QSettings is destroyed, and its contents written to disk, before the
        // file's mode is checked.
        QSettings file(path, QSettings::IniFormat);
        QString error;
        ASSERT_TRUE(saveViewerSettings(file, s, &error)) << error.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Only the owner's read and write bits may be set.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(s.userName, QStringLiteral("дежурный"));
    EXPECT_EQ(s.password, QStringLiteral("пароль 1"));

    QSettings file(path, QSettings::IniFormat);
    EXPECT_EQ(loadViewerSettings(file), s);
    // The password is not in the file as typed.
    file.beginGroup(QStringLiteral("Init"));
    const QByteArray stored = file.value(QStringLiteral("Password")).toByteArray();
    // The trimmed password's eight UTF-16 units give 16 bytes, so the encrypted copy has the same
    // length as the plain bytes.
    EXPECT_EQ(stored.size(), 16);
    EXPECT_FALSE(QFile(path).open(QIODevice::ReadOnly) &&
                 QString::fromUtf8(QFile(path).readAll()).contains(QStringLiteral("пароль")));
}

TEST(ViewerSettingsTest, ThePasswordIsKeyedByTheUserNamesBytesUpToTheFirstZero) {
    // A Latin name's UTF-16LE bytes stop after its first letter.
    const QByteArray stored =
        encodeStoredPassword(QStringLiteral("Secret"), QStringLiteral("admin"));
    // "admin" in UTF-16LE is 'a' then a zero byte, so the key is "a" alone and the expected bytes
    // are "Secret" encrypted under that one letter.
    QByteArray expected("S\0e\0c\0r\0e\0t\0", 12);
    ASSERT_EQ(crypt_buffer("a", reinterpret_cast<uint8_t*>(expected.data()),
                           static_cast<size_t>(expected.size()), 1),
              0);
    EXPECT_EQ(stored, expected);
    // Any name starting with "a" gives the same one-letter key and so decodes the password; "bob"
    // gives another key.
    EXPECT_EQ(decodeStoredPassword(stored, QStringLiteral("axyz")), QStringLiteral("Secret"));
    EXPECT_NE(decodeStoredPassword(stored, QStringLiteral("bob")), QStringLiteral("Secret"));
    EXPECT_TRUE(decodeStoredPassword({}, QStringLiteral("admin")).isEmpty());
    // A Cyrillic name has no zero byte: all of it keys the password.
    const QByteArray cyrillic =
        encodeStoredPassword(QStringLiteral("Secret"), QStringLiteral("оператор"));
    EXPECT_EQ(decodeStoredPassword(cyrillic, QStringLiteral("оператор")), QStringLiteral("Secret"));
    // A shorter prefix of the Cyrillic name is a different key.
    EXPECT_NE(decodeStoredPassword(cyrillic, QStringLiteral("оп")), QStringLiteral("Secret"));
    // At most 512 characters are kept.
    EXPECT_EQ(encodeStoredPassword(QString(600, QLatin1Char('x')), QStringLiteral("u")).size(),
              1024);
}

}  // namespace
}  // namespace ov::viewer

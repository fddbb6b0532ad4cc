#pragma once
// The viewer's own settings: where the service is, with which account, how often the alarm
// lists are checked, whether alarms open their window and whether the open windows are kept
// between runs. They live in the program's settings file (group "Init"), which
// saveSettingsPrivately keeps readable by its owner only, since it holds the password.
#include <QByteArray>
#include <QSettings>
#include <QString>

#include "desktop/common/server_connection.h"

namespace ov::viewer {

struct ViewerSettings {
    QString serverAddress = QStringLiteral("127.0.0.1");
    int checkPeriod = 0;  // a row of the interval list
    bool playAlarmSound = false;
    QString soundFileName;
    bool saveWorkspace = true;
    bool loadWorkspace = true;
    // Not kept in the settings: every run starts from the default path.
    QString workspaceFile = defaultWorkspaceFile();
    bool windowsAccount = true;
    QString userName;
    QString domain;
    QString password;

    // The account fields drop trailing white space, as typed names often carry it.
    void setUserName(const QString& name);
    void setDomain(const QString& name);
    void setPassword(const QString& password);

    ov::gui::ServerAccount account() const;

    // "OrvaneViewer.dat" in the user's home folder.
    static QString defaultWorkspaceFile();

    bool operator==(const ViewerSettings&) const = default;
};

// Reads group "Init"; a missing value keeps its default.
ViewerSettings loadViewerSettings(QSettings& settings);
// Writes group "Init" (not the workspace file name) and syncs the file with mode 0600; false
// with the cause when it cannot be written.
bool saveViewerSettings(QSettings& settings, const ViewerSettings& values,
                        QString* error = nullptr);

// The stored form of the password: its UTF-16LE code units (at most 512) run through the
// configuration cipher keyed by the user name's UTF-16LE bytes up to the first zero byte. The
// key is no secret, so the file's mode is what keeps the password from other accounts; the
// form stays because settings files already hold it.
QByteArray encodeStoredPassword(const QString& password, const QString& userName);
QString decodeStoredPassword(const QByteArray& stored, const QString& userName);

}  // namespace ov::viewer

#pragma once
// The programs speak Russian only: dates, times and numbers in the Russian form whatever the
// system locale, and Qt's own dialogs (message boxes, file, colour and print dialogs) in
// Russian from Qt's translation. Numbers stored and exchanged stay locale-independent.
#include <QString>

class QCoreApplication;

namespace ov::gui {

// Makes the Russian locale the default and installs the Russian translation of Qt's own
// texts into `app` (once per process; later calls do nothing). False, with the reason in
// `error` when given, when the translation cannot be found: the dialogs then stay English.
bool installRussianLocale(QCoreApplication& app, QString* error = nullptr);

}  // namespace ov::gui

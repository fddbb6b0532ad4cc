/*
 * Implements the prompts with modal dialogs. Errors, information and the about box run the shared
 * desktop dialogs; workspace and CSV paths come from a QFileDialog, and the printer from a
 * QPrintDialog. Each call blocks in exec() until the user closes the dialog, and a cancelled path
 * dialog returns an empty string.
 */
#include "viewer/frame_prompter.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "desktop/common/about_dialog.h"
#include "desktop/common/error_dlg.h"
#include "desktop/common/info_dlg.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

FramePrompter::~FramePrompter() = default;

QString FramePrompter::saveCsvPath(QWidget*) {
    return {};
}

void DialogPrompter::showError(QWidget* parent, const QString& message) {
    ov::gui::CErrorDlg dialog(message, parent);
    dialog.exec();
}

void DialogPrompter::showInfo(QWidget* parent, const QString& message) {
    ov::gui::CInfoDlg dialog(message, parent);
    dialog.exec();
}

namespace {

QString askPath(QWidget* parent, const QString& current, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, QString(), current, text::workspaceFilter());
    dialog.setAcceptMode(mode);
    // The suffix is added only to a name typed without one: "plant" becomes "plant.dat".
    dialog.setDefaultSuffix(QStringLiteral("dat"));
    // Opening needs an existing file. Saving accepts a new name, and the dialog asks before
    // replacing an existing one.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    // An accepted dialog with nothing selected also counts as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QString DialogPrompter::openWorkspacePath(QWidget* parent, const QString& current) {
    return askPath(parent, current, QFileDialog::AcceptOpen);
}

QString DialogPrompter::saveWorkspacePath(QWidget* parent, const QString& current) {
    return askPath(parent, current, QFileDialog::AcceptSave);
}

void DialogPrompter::showAbout(QWidget* parent) {
    ov::gui::CAboutDialog dialog(text::programTitle(), parent);
    dialog.exec();
}

// Same flow as the workspace dialogs, with the CSV filter and no starting path.
QString DialogPrompter::saveCsvPath(QWidget* parent) {
    QFileDialog dialog(parent, QString(), QString(), text::csvFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool DialogPrompter::choosePrinter(QWidget* parent, QPrinter& printer) {
    // The dialog writes the user's choices straight into the caller's printer.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace ov::viewer

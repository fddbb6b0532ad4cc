/*
 * Shows the document's errors, notes and questions as modal dialogs parented to the frame window,
 * and counts the wait cursors that setBusy has pushed. Every dialog method opens a CursorPause
 * first. The wait cursor is lifted while the dialog waits and pushed back the same number of times
 * once it closes.
 */
#include "configeditor/frame/dialog_prompter.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>

#include "configeditor/core/editor_strings.h"
#include "desktop/common/qt_text.h"

#include "desktop/common/ask_save_dlg.h"
#include "desktop/common/error_dlg.h"
#include "desktop/common/info_dlg.h"

namespace ov::editor {

using gui::toQString;

// Pops m_busy override cursors when constructed and pushes as many wait cursors back when
// destroyed. With two nested setBusy(true) calls, two are popped and two are put back.
class DialogPrompter::CursorPause {
  public:
    explicit CursorPause(int busy) : m_busy(busy) {
        for (int i = 0; i < m_busy; ++i)
            QApplication::restoreOverrideCursor();
    }
    ~CursorPause() {
        for (int i = 0; i < m_busy; ++i)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    CursorPause(const CursorPause&) = delete;
    CursorPause& operator=(const CursorPause&) = delete;

  private:
    int m_busy;
};

void DialogPrompter::showError(const QString& text) {
    CursorPause pause(m_busy);
    gui::CErrorDlg dialog(text, m_parent);
    dialog.exec();
}

void DialogPrompter::showInfo(const QString& text) {
    CursorPause pause(m_busy);
    gui::CInfoDlg dialog(text, m_parent);
    dialog.exec();
}

// Any result other than save or discard, such as closing the dialog, counts as Cancel.
DocumentPrompter::SaveAnswer DialogPrompter::askSave(const QString& question) {
    CursorPause pause(m_busy);
    gui::CAskSaveDlg dialog(m_parent, question);
    switch (dialog.exec()) {
        case gui::CAskSaveDlg::answer_save:
            return SaveAnswer::Yes;
        case gui::CAskSaveDlg::answer_discard:
            return SaveAnswer::No;
        default:
            return SaveAnswer::Cancel;
    }
}

// Cancel is hidden and No is made the default with focus, so Enter or closing the dialog gives
// false. Only the save answer confirms.
bool DialogPrompter::confirm(const QString& question) {
    CursorPause pause(m_busy);
    gui::CAskSaveDlg dialog(m_parent, question);
    dialog.cancelButton()->hide();
    dialog.yesButton()->setDefault(false);
    dialog.noButton()->setDefault(true);
    dialog.noButton()->setFocus();
    return dialog.exec() == gui::CAskSaveDlg::answer_save;
}

DocumentPrompter::ConflictAnswer DialogPrompter::askConflict(const QString& question) {
    CursorPause pause(m_busy);
    QMessageBox box(QMessageBox::Warning, toQString(text::kConcurrentSaveTitle), question,
                    QMessageBox::NoButton, m_parent);
    box.setObjectName(QStringLiteral("concurrentSave"));
    QPushButton* overwrite =
        box.addButton(toQString(text::kConcurrentOverwrite), QMessageBox::AcceptRole);
    QPushButton* reload = box.addButton(toQString(text::kConcurrentReload), QMessageBox::ResetRole);
    QPushButton* cancel =
        box.addButton(toQString(text::kConcurrentCancel), QMessageBox::RejectRole);
    // Nothing is written over the other save or thrown away unless chosen.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    // The answer is read from the clicked button rather than from exec's return value. Escape
    // counts as clicking cancel.
    box.exec();
    if (box.clickedButton() == overwrite)
        return ConflictAnswer::Overwrite;
    if (box.clickedButton() == reload)
        return ConflictAnswer::Reload;
    return ConflictAnswer::Cancel;
}

// An extra setBusy(false) neither pops a cursor nor takes the count below zero. This count is the
// number of cursors CursorPause lifts.
void DialogPrompter::setBusy(bool busy) {
    if (busy) {
        ++m_busy;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_busy > 0) {
        --m_busy;
        QApplication::restoreOverrideCursor();
    }
}

}  // namespace ov::editor

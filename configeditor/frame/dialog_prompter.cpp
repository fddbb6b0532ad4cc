#include "configeditor/frame/dialog_prompter.h"

#include <QApplication>
#include <QCursor>

#include "configeditor/guicommon/ask_save_dlg.h"
#include "configeditor/guicommon/error_dlg.h"
#include "configeditor/guicommon/info_dlg.h"

namespace ov::editor {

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

DocumentPrompter::SaveAnswer DialogPrompter::askSave(const QString&) {
    CursorPause pause(m_busy);
    // The dialog carries the question's text itself.
    gui::CAskSaveDlg dialog(m_parent);
    switch (dialog.exec()) {
        case gui::CAskSaveDlg::answer_save:
            return SaveAnswer::Yes;
        case gui::CAskSaveDlg::answer_discard:
            return SaveAnswer::No;
        default:
            return SaveAnswer::Cancel;
    }
}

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

#pragma once
// The document's questions and messages as the shared dialogs show them, and the wait cursor
// around its blocking calls.
#include <QPointer>
#include <QWidget>

#include "configeditor/core/editor_document.h"

namespace ov::editor {

class DialogPrompter final : public DocumentPrompter {
  public:
    explicit DialogPrompter(QWidget* parent = nullptr) : m_parent(parent) {}
    // The window the dialogs belong to (the main frame once it exists).
    void setParent(QWidget* parent) { m_parent = parent; }

    void showError(const QString& text) override;
    void showInfo(const QString& text) override;
    SaveAnswer askSave(const QString& question) override;
    // "Да" / "Нет" with "Нет" as the default: these questions warn before something is lost.
    bool confirm(const QString& question) override;
    ConflictAnswer askConflict(const QString& question) override;
    void setBusy(bool busy) override;

  private:
    // A dialog must not open under the wait cursor of a call still running.
    class CursorPause;
    QPointer<QWidget> m_parent;
    int m_busy = 0;
};

}  // namespace ov::editor

#pragma once
// A folder field with a drop button that opens the folder picker. A chosen folder becomes
// the field's text as if typed, so the form's text protocol marks and commits it.
#include <QLineEdit>
#include <functional>

class QAction;

namespace ov::editor {

class CQLMSelectSavePath : public QLineEdit {
    Q_OBJECT

  public:
    // Asks for a folder: (parent, title, start folder) -> the chosen folder, empty when the
    // person cancelled. The program's picker is QFileDialog's; tests inject their own.
    using FolderPicker =
        std::function<QString(QWidget* parent, const QString& title, const QString& start)>;

    explicit CQLMSelectSavePath(QWidget* parent = nullptr);

    void setFolderPicker(FolderPicker picker) { m_picker = std::move(picker); }
    QAction* dropAction() const { return m_drop; }

    // What the drop button does: opens the picker and takes the chosen folder.
    void chooseFolder();

  signals:
    void folderChosen(const QString& folder);

  private:
    QAction* m_drop;
    FolderPicker m_picker;
};

}  // namespace ov::editor

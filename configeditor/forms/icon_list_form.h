#pragma once
// The document's two icon lists, small pictures above big ones: add a picture from a file,
// replace the marked one, delete it from both lists. Both lists mark the same index, since
// every object names its picture by one index into both.
#include <functional>

#include "configeditor/core/icon_list_edit.h"
#include "configeditor/forms/bitmap_form.h"

class QAction;
class QLabel;
class QListWidget;

namespace ov::editor {

class CfrmIconList : public CBitmapFrm {
    Q_OBJECT

  public:
    // Asks for the picture file to read; an empty path is a cancel.
    using FilePicker = std::function<QString(QWidget* parent)>;

    explicit CfrmIconList(FormHost& host, QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    // The open-file dialog by default; the tests give their own.
    void setFilePicker(FilePicker picker) { m_picker = std::move(picker); }

    // The commands of the lists' context menu. Add and replace act on the list that had the
    // focus last; all three on the marked index.
    void OnAddIcon();
    void OnEditIcon();
    void OnDeleteIcon();

    QListWidget* smallList() const { return m_small; }
    QListWidget* bigList() const { return m_big; }
    IconTarget target() const { return m_target; }
    // The index both lists mark; -1 for none.
    int markedIndex() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FillIconList();
    void markIndex(QListWidget* from, int index);
    void openContextMenu(QListWidget* list, const QPoint& pos);
    // Applies an edit to copies of the document's lists and hands them back.
    void apply(const std::function<bool(IconLists&)>& edit);
    QString pickFile();
    // The picture of a file the person picks, sized for the list being worked on; null when
    // nothing was picked or the file could not be read (the reason is shown).
    QImage pickIcon();

    QListWidget* m_small;
    QListWidget* m_big;
    QLabel* m_notice;
    QAction* m_add;
    QAction* m_edit;
    QAction* m_delete;
    IconTarget m_target = IconTarget::Big;
    FilePicker m_picker;
};

}  // namespace ov::editor

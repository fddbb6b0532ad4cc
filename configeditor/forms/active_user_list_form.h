#pragma once
// The clients connected to the service (the lower half of the users layout): who, from
// where, with which program and since when, with a refresh and a disconnect of the selected
// client. The editor's own connection is never disconnected from here.
#include "configeditor/forms/bitmap_form.h"

class QTreeWidget;

namespace ov::editor {

struct ActiveUser;

class CfrmActiveUserList : public CBitmapFrm {
    Q_OBJECT

  public:
    CfrmActiveUserList(FormHost& host, QWidget* parent = nullptr);

    void OnInitialUpdate() override;

    QTreeWidget* grid() const { return m_grid; }
    // The client of the selected row, null when none is selected.
    const ActiveUser* selectedUser() const;
    bool hasSelection() const { return selectedUser() != nullptr; }

    // The frame's commands that this form carries (32880, 32882); true when it took one.
    Q_INVOKABLE bool onFrameCommand(int id);

  public slots:
    // "Обновить список активных пользователей" (32880).
    void refresh();
    // "Деактивировать подключение" (32882): the selected client, then a refresh.
    void disconnectSelected();

  signals:
    // The frame enables "Деактивировать подключение" exactly while a row is selected.
    void selectionChanged(bool hasSelection);

  private:
    void fill();
    void openContextMenu(const QPoint& position);

    QTreeWidget* m_grid;
};

}  // namespace ov::editor

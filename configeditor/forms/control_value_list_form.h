#pragma once
// The list of control values under a measure form (mode 1: the measure's checks) or alone for
// a measure type of the control-value tree (mode 0: the type's control values). A double-click
// opens the row's check or control value in the navigation. An empty list says why, and which
// commands fill it.
#include "configeditor/forms/bitmap_form.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace ov::editor {

class CfrmControlValueList : public CBitmapFrm {
    Q_OBJECT

  public:
    explicit CfrmControlValueList(FormHost& host, QWidget* parent = nullptr);

    void setMode(int measureMode) override;
    void OnInitialUpdate() override;

    int measureMode() const { return m_measureMode; }
    QTreeWidget* grid() const { return m_grid; }
    // The frame removes the row of a check or control value the document deleted.
    void RemoveObjectRow(qlm_snmp_named_object* object);
    // "Выбрать контрольное значение": opens the selected row's object in the navigation.
    void OnSelectControlValue();

  private:
    void onCurrentRowChanged(QTreeWidgetItem* current);
    void onContextMenu(const QPoint& pos);
    // The measure (mode 1) or the measure type (mode 0) whose rows the list shows.
    qlm_snmp_named_object* owner() const;
    void showWhenEmpty();

    int m_measureMode = 1;
    QTreeWidget* m_grid;
    QLabel* m_empty;
};

}  // namespace ov::editor

#pragma once
// A trap template of a device type: its icon, name and OID, and the trap's variables with the
// name, OID and text source of the selected one. Variables are added and deleted from the
// grid's context menu.
#include "configeditor/forms/bitmap_form.h"

class QAction;
class QComboBox;
class QLineEdit;
class QTableWidget;

namespace ov::editor {

class CfrmDeviceTypeTrap : public CBitmapFrm {
    Q_OBJECT

  public:
    explicit CfrmDeviceTypeTrap(FormHost& host, QWidget* parent = nullptr);

    void OnInitialUpdate() override;

    // A new variable of the trap, appended and selected.
    void OnAddTrapValue();
    // Removes the selected variable from the trap.
    void OnDeleteTrapValue();
    // The variable of the selected row; nullptr when no row is selected.
    qlm_snmp_trap_value_common* selectedVariable() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Fits the grid's columns to its width, the remainder to the last column.
    void LayoutControls();
    void AddVariableRow(qlm_snmp_trap_value_common* variable);
    int rowOf(const qlm_snmp_trap_value_common* variable) const;
    // Writes the variable's name, OID and text source into its row.
    void showRow(qlm_snmp_trap_value_common* variable);
    void variableSelected();
    void openContextMenu(const QPoint& pos);

    qlm_snmp_trap_common* m_trap = nullptr;
    // The variable the variable fields show.
    qlm_snmp_trap_value_common* m_variable = nullptr;
    QComboBox* m_icon;
    QLineEdit* m_name;
    QLineEdit* m_oid;
    QTableWidget* m_grid;
    QLineEdit* m_variableName;
    QLineEdit* m_variableOid;
    QComboBox* m_valueSource;
    QAction* m_addVariable;
    QAction* m_deleteVariable;
};

}  // namespace ov::editor

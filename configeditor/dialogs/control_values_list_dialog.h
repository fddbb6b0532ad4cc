#pragma once
// The chooser of an existing control value for a measure: the control values of the selected
// measure's type in a grid; OK (or a double-click) takes the chosen one. An empty grid says why.
#include <QDialog>

#include "configeditor/core/editing_operations.h"

class QLabel;
class QTreeWidget;

namespace ov::gui {
class CHyperButtonEx;
}

namespace ov::editor {

class CdialogControlValuesList : public QDialog {
    Q_OBJECT

  public:
    explicit CdialogControlValuesList(const EditorDocument& doc, QWidget* parent = nullptr);

    // The row chosen last; nullptr when none is (an empty list returns none on OK).
    qlm_snmp_control_value* chosenControlValue() const { return m_chosen; }
    QTreeWidget* grid() const { return m_grid; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QTreeWidget* m_grid;
    QLabel* m_empty;
    gui::CHyperButtonEx* m_ok;
    gui::CHyperButtonEx* m_cancel;
    qlm_snmp_control_value* m_chosen = nullptr;
};

// "Добавить контрольное значение из списка": asks with the chooser and adds a check of the
// selected measure against the chosen control value. Nothing changes on Cancel or when nothing
// was chosen.
EditResult addCheckFromChooser(EditorDocument& doc, QWidget* parent);

}  // namespace ov::editor

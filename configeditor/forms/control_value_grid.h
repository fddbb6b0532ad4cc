#pragma once
// The rows of the control-value grids (the control-value list form and the chooser): ten
// columns, one row per check or control value, the row's object kept with the row.
#include "configeditor/core/control_value_rules.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace ov::editor {

class EditorDocument;

// The ten column titles, once (a later call changes nothing).
void InsertControlValueColumns(QTreeWidget& grid);

// Inserts a row at `row` (appended when past the end) with the control value's name and icon
// and, with a check, the check's activity; `object` is what the row stands for. Returns the
// row's index.
int FillControlValueRow(QTreeWidget& grid, const EditorDocument& doc,
                        const qlm_snmp_control_value& controlValue, int row,
                        const qlm_snmp_measure_control_value* check, qlm_snmp_named_object* object);

// Replaces the rows with those of the mode for the document's selection.
void FillControlValueList(ControlValueListMode mode, const EditorDocument& doc, QTreeWidget& grid);

// The object a row stands for; nullptr for none.
qlm_snmp_named_object* controlValueRowObject(const QTreeWidgetItem* item);

}  // namespace ov::editor

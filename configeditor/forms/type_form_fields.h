#pragma once
// The fields the device-type forms share: labelled rows, text fields that take only what the
// configuration can store, and the commits of OID and number text that refuse bad input with
// a message and show the stored value again.
#include <QString>
#include <functional>
#include <optional>

#include "model/snmp_value.h"

class QComboBox;
class QGridLayout;
class QLineEdit;
class QWidget;

namespace ov::editor {

class CBitmapFrm;

// A text field named `name` with its hint; characters the configuration's code page has no
// form for are refused as they are typed.
QLineEdit* makeTextField(QWidget* parent, const char* name, const char* hint);
// A drop-down list named `name` with its hint.
QComboBox* makeChoice(QWidget* parent, const char* name, const char* hint);
// Appends "label | field" as the next row of the grid.
void addRow(QGridLayout* grid, const char* label, QWidget* field);

// Parses the field's OID text. A valid text is normalised in the field and returned; a
// refused one is reported through the document's prompter, the field shows `stored` again
// and nothing is returned.
std::optional<snmp_oid> takeOid(CBitmapFrm& form, QLineEdit* field, const snmp_oid& stored);
// The same for a number typed in the user's locale; `shown` formats the stored value.
std::optional<double> takeNumber(CBitmapFrm& form, QLineEdit* field, double stored);
// A double as a number field shows it: five decimals in the user's locale, more when the
// value has them.
QString numberText(double value);

}  // namespace ov::editor

#pragma once
// Small building blocks the settings forms share: labelled rows, a titled separator, the
// link buttons with a standard picture, and text fields that take only what the
// configuration can store.
#include <QString>
#include <QStyle>
#include <string>

#include "configeditor/forms/bitmap_form.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace ov::gui {
class CHyperButtonEx;
}

namespace ov::editor::formparts {

// A text field for the configuration: input outside code page 1251 is refused. A password
// field hides what is typed.
QLineEdit* configEdit(QWidget* parent, const QString& hint, bool password = false);
QComboBox* choiceList(QWidget* parent, const QString& hint);
QCheckBox* checkBox(QWidget* parent, const QString& hint);
gui::CHyperButtonEx* linkButton(QWidget* parent, const QString& text,
                                QStyle::StandardPixmap picture, const QString& hint);
// A bold title with a line after it, over the whole width of the grid.
QLabel* addSeparator(QGridLayout* grid, int row, const QString& title);
// The label in column 0 and the control in column 1 of the row; the label is returned.
QLabel* addRow(QGridLayout* grid, int row, const QString& label, QWidget* control);
// The text without the blanks at its end.
QString withoutTrailingBlanks(const QString& text);
// The commit of a field that holds one text of the document's configuration: the typed text
// goes in through `set`. The configuration is no named object, so nothing is refreshed; the
// typing has already marked the document.
CBitmapFrm::TextCommit configTextCommit(EditorDocument& document,
                                        void (qlm_snmp_config::*set)(std::string));

}  // namespace ov::editor::formparts

#pragma once
// What the measure display settings form shows and which columns its edits reach, without
// widgets: the column labels of its measure box, the meter bounds as shown (a bound never
// set shows as 0 or as the largest shown maximum), the text of a typed bound, and the
// columns an edit goes to while the current-value list has several items selected.
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace ov::viewer {

class ViewerDocument;

// The largest maximum the form shows: a maximum above it (the missing value included)
// shows as this.
inline constexpr double kShownMaximumLimit = 1.7e30;

// "device.measure" for each column of the window's data reader, in column order; a column
// whose device or measure has left the configuration shows its ids.
QStringList measureColumnLabels(const ViewerDocument& document);

// The minimum as the form shows it: 0 for the missing value, never below -1.7E+308.
double shownMinimum(double minimum);
// The maximum as the form shows it: never above kShownMaximumLimit.
double shownMaximum(double maximum);
// A bound as text in the user's number format ("1.7E+30" for the largest maximum).
QString boundText(double value, const QLocale& locale = QLocale());
// A typed bound in the user's number format or with a decimal point; none for anything
// that is not a finite number.
std::optional<double> parseBound(const QString& text, const QLocale& locale = QLocale());

// The columns an edit of the current column reaches: the current column, and with a
// multiple selection every selected column below the column count as well, each once.
std::vector<int> editedColumns(int current, bool multiSelection, const std::vector<int>& selected,
                               int columnCount);

}  // namespace ov::viewer

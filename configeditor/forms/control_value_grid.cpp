/*
 * Builds the flat control-value grid in a QTreeWidget. InsertControlValueColumns sets the headers
 * once. FillControlValueRow turns one control value, with an optional check, into a row: texts
 * from controlValueRow, an icon from the document's small icons, and the row's object pointer
 * stored under kObjectRole in column 0. controlValueRowObject reads that pointer back.
 * FillControlValueList rebuilds all rows for a list mode.
 */
#include "configeditor/forms/control_value_grid.h"

#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QTreeWidget>

#include "configeditor/core/editor_document.h"

namespace ov::editor {

namespace {

// The row's object is kept under this role on column 0 only.
constexpr int kObjectRole = Qt::UserRole;

}  // namespace

void InsertControlValueColumns(QTreeWidget& grid) {
    // The columns are already set up when the count matches and the first header has text.
    if (grid.columnCount() == kControlValueColumns && !grid.headerItem()->text(0).isEmpty())
        return;
    QStringList titles;
    for (const QString& title : controlValueColumnTitles())
        titles << title;
    grid.setColumnCount(kControlValueColumns);
    grid.setHeaderLabels(titles);
    // A report list: rows without a tree's indentation.
    grid.setRootIsDecorated(false);
    grid.setUniformRowHeights(true);
}

int FillControlValueRow(QTreeWidget& grid, const EditorDocument& doc,
                        const qlm_snmp_control_value& controlValue, int row,
                        const qlm_snmp_measure_control_value* check,
                        qlm_snmp_named_object* object) {
    const qlm_snmp_config* config = doc.config();
    if (!config)
        return -1;
    const ControlValueRow texts = controlValueRow(*config, controlValue, check, QLocale());
    auto* item = new QTreeWidgetItem;
    for (int column = 0; column < kControlValueColumns; ++column)
        item->setText(column, texts[static_cast<size_t>(column)]);
    const QVector<QImage>& icons = doc.smallIcons();
    const int icon = controlValue.icon_index();
    // An icon index outside the document's small icons, or a null image, leaves the row without an
    // icon.
    if (icon >= 0 && icon < icons.size() && !icons[icon].isNull())
        item->setIcon(0, QIcon(QPixmap::fromImage(icons[icon])));
    // Only the pointer is stored; the item does not own the object.
    item->setData(0, kObjectRole, QVariant::fromValue(static_cast<void*>(object)));
    // A negative row or one past the end appends. For example, with 5 rows a request for row 9
    // inserts at 5.
    const int at = row < 0 || row > grid.topLevelItemCount() ? grid.topLevelItemCount() : row;
    grid.insertTopLevelItem(at, item);
    return at;
}

void FillControlValueList(ControlValueListMode mode, const EditorDocument& doc, QTreeWidget& grid) {
    grid.clear();
    int row = 0;
    for (const ControlValueListRow& r : controlValueListRows(mode, doc.config(), doc.selection()))
        row = FillControlValueRow(grid, doc, *r.controlValue, row, r.check, r.object) + 1;
    // Nothing is chosen until the user picks a row.
    grid.setCurrentItem(nullptr);
    // Every column as wide as its widest text, so no threshold or name is cut.
    for (int column = 0; column < grid.columnCount(); ++column)
        grid.resizeColumnToContents(column);
}

qlm_snmp_named_object* controlValueRowObject(const QTreeWidgetItem* item) {
    if (!item)
        return nullptr;
    return static_cast<qlm_snmp_named_object*>(item->data(0, kObjectRole).value<void*>());
}

}  // namespace ov::editor

/*
 * Backs an editable list view with a QStringList that may hold blank lines while an entry is being
 * typed; lines() filters them out. All edits, including the view's setData, pass through setLine,
 * which applies the code-page and duplicate checks. The edited signal fires only when the filtered
 * lines change. removeBlankLines tidies up once the in-place editor closes.
 */
#include "configeditor/core/line_list_model.h"

#include "desktop/common/cp1251_text.h"

namespace ov::editor {

LineListModel::LineListModel(QObject* parent) : QAbstractListModel(parent) {}

QStringList LineListModel::lines() const {
    QStringList result;
    for (const QString& line : m_lines)
        if (!line.trimmed().isEmpty())
            result << line;
    return result;
}

void LineListModel::setLines(const QStringList& lines) {
    beginResetModel();
    m_lines = lines;
    endResetModel();
}

bool LineListModel::isDuplicate(const QString& text, int except) const {
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return false;
    // The row at `except` is skipped so that committing a line's own text again is not refused as
    // a duplicate of itself; -1 checks every row.
    for (int row = 0; row < m_lines.size(); ++row)
        if (row != except && m_lines[row].trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int LineListModel::appendBlankLine() {
    const int row = static_cast<int>(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines << QString();
    endInsertRows();
    return row;
}

bool LineListModel::setLine(int row, const QString& text) {
    if (row < 0 || row >= m_lines.size())
        return false;
    // The lines go into the configuration, which has no form for such a character (its
    // editor refuses it as it is typed; this keeps any other way in shut as well).
    if (!gui::fitsCp1251(text))
        return false;
    if (m_duplicateCheck && isDuplicate(text, row)) {
        emit duplicateRefused(text);
        return false;
    }
    // Unchanged text counts as success but sends no signals.
    if (m_lines[row] == text)
        return true;
    // Blank lines are no stored lines: only a change to what `lines` gives is told.
    const bool stored = !m_lines[row].trimmed().isEmpty() || !text.trimmed().isEmpty();
    m_lines[row] = text;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
    if (stored)
        emit edited();
    return true;
}

void LineListModel::removeBlankLines() {
    // Rows are walked from the end so that a removal never shifts rows still to be visited.
    for (int row = static_cast<int>(m_lines.size()) - 1; row >= 0; --row)
        if (m_lines[row].trimmed().isEmpty()) {
            beginRemoveRows({}, row, row);
            m_lines.removeAt(row);
            endRemoveRows();
        }
}

bool LineListModel::removeLine(int row) {
    if (row < 0 || row >= m_lines.size())
        return false;
    // Removing a blank row leaves lines() as it was, so edited is not emitted.
    const bool stored = !m_lines[row].trimmed().isEmpty();
    beginRemoveRows({}, row, row);
    m_lines.removeAt(row);
    endRemoveRows();
    if (stored)
        emit edited();
    return true;
}

bool LineListModel::moveLine(int row, int delta) {
    const int target = row + delta;
    if ((delta != -1 && delta != 1) || row < 0 || row >= m_lines.size() || target < 0 ||
        target >= m_lines.size())
        return false;
    // beginMoveRows names the row the moved one goes before.
    beginMoveRows({}, row, row, {}, delta > 0 ? target + 1 : target);
    m_lines.move(row, target);
    endMoveRows();
    // Edited is emitted on every successful move, whatever the row holds.
    emit edited();
    return true;
}

int LineListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant LineListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_lines[index.row()];
    return {};
}

bool LineListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    return setLine(index.row(), value.toString());
}

Qt::ItemFlags LineListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid row is editable in place and never has children.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

}  // namespace ov::editor

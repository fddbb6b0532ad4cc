#pragma once
// The lines of an edit list (the recipients of a notification profile): a list model that
// the list view edits in place, with the list's own operations (a new line, delete, move up
// and down) and the optional refusal of a line that is already in the list.
//
// `edited` tells the owner that the lines it stores changed by the person's hand; lines set
// by the program (loading) and the blank line a new entry starts with change nothing it
// stores, so they say nothing.
#include <QAbstractListModel>
#include <QStringList>

namespace ov::editor {

class LineListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    explicit LineListModel(QObject* parent = nullptr);

    // The lines, blank ones (a new entry not typed yet) left out.
    QStringList lines() const;
    // Loads the lines (the program's own setting: no `edited`).
    void setLines(const QStringList& lines);

    // Whether a line equal to another (ignoring case and surrounding blanks) is refused.
    bool duplicateCheck() const { return m_duplicateCheck; }
    void setDuplicateCheck(bool on) { m_duplicateCheck = on; }
    // Whether `text` would repeat a line other than the one at `except`.
    bool isDuplicate(const QString& text, int except = -1) const;

    // Appends a blank line for a new entry; returns its row.
    int appendBlankLine();
    // Sets the text of a line: false (and `duplicateRefused`) when the check refuses it, or
    // false when the text has a character outside the configuration's code page; the line
    // stays as it was.
    bool setLine(int row, const QString& text);
    bool removeLine(int row);
    // Removes the blank lines (a new entry or a line emptied by hand), once the in-place
    // editor has closed, so the list never shows an empty entry for long.
    void removeBlankLines();
    // Moves the line one row up (delta -1) or down (+1); false at the list's edge.
    bool moveLine(int row, int delta);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  signals:
    void edited();
    void duplicateRefused(const QString& text);

  private:
    QStringList m_lines;
    bool m_duplicateCheck = true;
};

}  // namespace ov::editor

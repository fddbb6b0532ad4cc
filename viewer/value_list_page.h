#pragma once
// The current-value page of a measure window: large pictures in rows, one per measure column
// (its state picture or meter) and one per trap (its icon, red while its alarm is open), the
// texts below. The pictures come from value_list.h; this widget keeps the items in column
// order and turns the user's selection into the window's choice of a column or a trap and
// the document's list of selected columns.
#include <QImage>
#include <QListWidget>
#include <QSize>
#include <QVector>
#include <cstdint>

namespace ov::viewer {

class ViewerDocument;

class ValueListPage : public QListWidget {
    Q_OBJECT
  public:
    explicit ValueListPage(ViewerDocument& document, QWidget* parent = nullptr);
    ~ValueListPage() override;

    // The configuration's 64 x 64 icon list, which the traps' pictures come from.
    void setBigIcons(const QVector<QImage>& icons) { m_bigIcons = icons; }

    // Rebuilds the items from the readers at `nowUtc`. A new picture size (the document's
    // meter size) empties the list first; items beyond the window's measures and traps go.
    void refresh(int64_t nowUtc);

    // The picture size the items were made with (empty before the first refresh).
    QSize pictureSize() const { return m_pictureSize; }
    // The item's index among the window's columns then traps (its row).
    static int entryIndex(const QListWidgetItem* item);

  signals:
    // The item that got the focus is a measure column or a trap (index in the trap reader).
    void columnChosen(int column);
    void trapChosen(int trapIndex);
    // Two or more items are selected now, or no longer.
    void multiSelectionChanged(bool multiple);

  private:
    void onCurrentItemChanged(QListWidgetItem* current);
    void onSelectionChanged();
    // Tells the window that `item` is the column or trap the measure form now shows.
    void choose(const QListWidgetItem* item);

    ViewerDocument& m_document;
    QVector<QImage> m_bigIcons;
    QSize m_pictureSize;
    bool m_rebuilding = false;
    bool m_multiple = false;
};

}  // namespace ov::viewer

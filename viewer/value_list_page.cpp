#include "viewer/value_list_page.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>
#include <algorithm>

#include "viewer/core/client_readers.h"
#include "viewer/core/value_list.h"
#include "viewer/core/viewer_document.h"

namespace ov::viewer {

namespace {

constexpr int kIndexRole = Qt::UserRole + 1;

// The same picture selected or not: the selection shows as a border, as on the measure
// form's list, so a meter's colours are never tinted.
QIcon iconOf(const QImage& picture) {
    QIcon icon;
    const QPixmap pixmap = QPixmap::fromImage(picture);
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Selected);
    icon.addPixmap(pixmap, QIcon::Active);
    return icon;
}

}  // namespace

ValueListPage::ValueListPage(ViewerDocument& document, QWidget* parent)
    : QListWidget(parent), m_document(document) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setWordWrap(true);
    setTextElideMode(Qt::ElideMiddle);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSpacing(4);
    setStyleSheet(
        QStringLiteral("QListWidget::item { border: 2px solid transparent; border-radius: 3px; }"
                       "QListWidget::item:selected { border: 2px solid palette(highlight);"
                       " background: transparent; color: palette(text); }"));
    connect(this, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { onCurrentItemChanged(current); });
    connect(this, &QListWidget::itemSelectionChanged, this, &ValueListPage::onSelectionChanged);
}

ValueListPage::~ValueListPage() = default;

int ValueListPage::entryIndex(const QListWidgetItem* item) {
    return item ? item->data(kIndexRole).toInt() : -1;
}

void ValueListPage::refresh(int64_t nowUtc) {
    m_rebuilding = true;
    const int before = count();
    const QSize size = valueListPictureSize(m_document);
    const bool resized = size != m_pictureSize;
    if (resized) {
        clear();
        m_pictureSize = size;
        setIconSize(size);
        // Room for the picture and four lines of its name below it: the names carry the
        // device and the groups before the measure.
        const int line = QFontMetrics(font()).lineSpacing();
        setGridSize(QSize(std::max(size.width() + 24, 170), size.height() + 4 * line + 16));
    }
    const auto entries = valueListEntries(m_document, m_bigIcons, size, nowUtc);
    while (count() > static_cast<int>(entries.size()))
        delete takeItem(count() - 1);
    for (size_t i = 0; i < entries.size(); ++i) {
        const int row = static_cast<int>(i);
        QListWidgetItem* item = row < count() ? this->item(row) : nullptr;
        if (!entries[i]) {
            // A column whose measure is gone keeps what it showed; a new one holds its place
            // empty, so every later item stays at its column's index.
            if (!item) {
                item = new QListWidgetItem(this);
                item->setData(kIndexRole, row);
                item->setFlags(Qt::NoItemFlags);
            }
            continue;
        }
        if (!item) {
            item = new QListWidgetItem(this);
            item->setData(kIndexRole, row);
        }
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setText(entries[i]->text);
        item->setToolTip(entries[i]->text);
        item->setIcon(iconOf(entries[i]->picture));
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    m_rebuilding = false;
    // Items that went took their selection with them.
    if (resized || count() < before)
        onSelectionChanged();
}

void ValueListPage::onCurrentItemChanged(QListWidgetItem* current) {
    // The selection is the view's own (a click, Ctrl+click, Shift+click, the keys): selecting
    // the new current item here would come before Qt's Ctrl toggle, which then took it out.
    if (m_rebuilding || !current || !(current->flags() & Qt::ItemIsSelectable))
        return;
    choose(current);
}

void ValueListPage::choose(const QListWidgetItem* item) {
    const int index = entryIndex(item);
    const int measures = m_document.dataReader() ? m_document.dataReader()->GetMeasureCount() : 0;
    if (index < measures)
        emit columnChosen(index);
    else
        emit trapChosen(index - measures);
}

void ValueListPage::onSelectionChanged() {
    if (m_rebuilding)
        return;
    const QList<QListWidgetItem*> selected = selectedItems();
    const int measures = m_document.dataReader() ? m_document.dataReader()->GetMeasureCount() : 0;
    std::vector<int>& columns = m_document.selectedColumns();
    columns.clear();
    const bool multiple = selected.size() >= 2;
    if (multiple) {
        // Only measure items are columns; a selected trap has no display settings.
        for (const QListWidgetItem* item : selected)
            if (const int index = entryIndex(item); index >= 0 && index < measures)
                columns.push_back(index);
        std::sort(columns.begin(), columns.end());
    }
    // Ctrl+click that takes an item out leaves Qt's focus on it; the measure form edits the
    // chosen item with the selection, so it must be one the user still sees selected.
    if (!selected.isEmpty() && !selected.contains(currentItem())) {
        const auto first = std::min_element(selected.begin(), selected.end(),
                                            [](const QListWidgetItem* a, const QListWidgetItem* b) {
                                                return entryIndex(a) < entryIndex(b);
                                            });
        choose(*first);
    }
    if (multiple != m_multiple) {
        m_multiple = multiple;
        emit multiSelectionChanged(multiple);
    }
}

}  // namespace ov::viewer

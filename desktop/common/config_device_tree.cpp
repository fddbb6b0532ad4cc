/*
 * Builds the device list pane. A private tree subclass holds the items, each carrying its kind,
 * id, measure type and UTF-8 name in item data roles, and a filter block of two switch-and-value
 * rows sits above the tree. The owner fills and refreshes items through addItem and refreshItem,
 * which both go through applyEntry. It learns of clicks, keys, double-clicks and current-item
 * changes through the pane's signals. Any change to a filter control runs ApplyFilter, which
 * copies the controls into m_filter and hands the tree to FilterItems through ListAccess.
 * layoutControls places every widget by hand on each resize and on each show or hide of the
 * filter.
 */
#include "config_device_tree.h"

#include "cp1251_text.h"
#include "guicommon_strings.h"
#include "qt_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

#include <functional>

namespace ov::gui {
namespace {

constexpr int role_kind = Qt::UserRole;
constexpr int role_id = Qt::UserRole + 1;
constexpr int role_measure_type = Qt::UserRole + 2;
constexpr int role_name = Qt::UserRole + 3;  // the name as UTF-8, for the filter

// The list: reports whether a click hit an item's check box and hands keys to the pane.
class DeviceList : public QTreeWidget {
  public:
    using QTreeWidget::QTreeWidget;
    std::function<void(QTreeWidgetItem*, bool)> onClick;
    std::function<void(QKeyEvent*)> onKey;

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint pos = event->position().toPoint();
        QTreeWidgetItem* item = itemAt(pos);
        const bool onCheck = item != nullptr && hitsCheckBox(item, pos);
        QTreeWidget::mousePressEvent(event);
        if (item != nullptr && event->button() == Qt::LeftButton && onClick)
            onClick(item, onCheck);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // The pane sees the key before the base handler moves the current item, so keyPressed
        // carries the item that was current when the key went down.
        if (onKey)
            onKey(event);
        QTreeWidget::keyPressEvent(event);
    }

  private:
    bool hitsCheckBox(QTreeWidgetItem* item, const QPoint& pos) const {
        // An item whose check state role holds no value has no box, so a click on it never counts
        // as a hit on the box.
        if (!item->data(0, Qt::CheckStateRole).isValid())
            return false;
        // The option is built as the delegate would build it for this item, with the check
        // indicator and, when there is an icon, the decoration, so the style places the indicator
        // exactly where it was painted.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex index = indexFromItem(item);
        option.rect = visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        if (!item->icon(0).isNull())
            option.features |= QStyleOptionViewItem::HasDecoration;
        option.text = item->text(0);
        const QRect check =
            style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
        return check.contains(pos);
    }
};

// Every role is set on each call, so refreshItem fully replaces what an item showed: an entry
// whose checked is empty removes the box, and one whose text_color is empty returns to the default
// colour.
void applyEntry(QTreeWidgetItem* item, const DeviceTreeEntry& entry) {
    item->setText(0, entry.name);
    item->setIcon(0, entry.icon);
    item->setData(0, role_kind, entry.kind);
    item->setData(0, role_id, entry.id);
    item->setData(0, role_measure_type,
                  entry.measure_type_id ? QVariant(*entry.measure_type_id) : QVariant());
    item->setData(0, role_name, entry.name.toUtf8());
    // The owner sets the marks; a click only reports.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (entry.checked)
        item->setCheckState(0, *entry.checked ? Qt::Checked : Qt::Unchecked);
    else
        item->setData(0, Qt::CheckStateRole, QVariant());
    if (entry.text_color)
        item->setForeground(0, *entry.text_color);
    else
        item->setData(0, Qt::ForegroundRole, QVariant());
}

// The filter's view of the list.
struct ListAccess {
    int childCount(QTreeWidgetItem* item) { return item->childCount(); }
    QTreeWidgetItem* child(QTreeWidgetItem* item, int i) { return item->child(i); }
    // The returned name view points into m_name, so it stays valid only until the next call of
    // subject on the same object.
    FilterSubject subject(QTreeWidgetItem* item) {
        m_name = item->data(0, role_name).toByteArray();
        const QVariant type = item->data(0, role_measure_type);
        return FilterSubject{
            CConfigDeviceTree::itemKind(item),
            std::string_view(m_name.constData(), static_cast<size_t>(m_name.size())),
            type.isValid() ? std::optional<int32_t>(type.toInt()) : std::nullopt};
    }
    void setHidden(QTreeWidgetItem* item, bool hidden) { item->setHidden(hidden); }

  private:
    QByteArray m_name;
};

}  // namespace

CConfigDeviceTree::CConfigDeviceTree(QWidget* parent)
    : CGradientFrm(parent),
      m_list(new DeviceList(this)),
      m_header(new QLabel(strings::text(strings::filter), this)),
      m_typeCaption(new QLabel(strings::text(strings::filter_type), this)),
      m_typeOn(new QCheckBox(this)),
      m_types(new QComboBox(this)),
      m_nameCaption(new QLabel(strings::text(strings::filter_name), this)),
      m_nameOn(new QCheckBox(this)),
      m_name(new QLineEdit(this)) {
    setObjectName(latin("CConfigDeviceTree"));
    // Owners may take the signals through queued connections.
    qRegisterMetaType<QTreeWidgetItem*>();
    m_list->setObjectName(latin("list"));
    m_list->setColumnCount(1);
    m_list->setHeaderHidden(true);
    // Long names scroll sideways instead of being cut short.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list->setUniformRowHeights(true);
    m_header->setObjectName(latin("filterHeader"));
    m_header->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_header->setContentsMargins(3, 2, 0, 0);
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    m_typeOn->setObjectName(latin("typeOn"));
    m_types->setObjectName(latin("types"));
    m_nameOn->setObjectName(latin("nameOn"));
    m_name->setObjectName(latin("name"));
    m_name->setMaxLength(static_cast<int>(filter_text_max));
    // The names are stored in code page 1251; a character outside it could never match.
    m_name->setValidator(new Cp1251Validator(m_name));

    auto* list = static_cast<DeviceList*>(m_list);
    list->onClick = [this](QTreeWidgetItem* item, bool onCheck) {
        emit itemClicked(item, onCheck);
    };
    list->onKey = [this](QKeyEvent* event) {
        emit keyPressed(m_list->currentItem(), event->key());
    };
    connect(m_list, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { emit currentItemChanged(current); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { emit itemDoubleClicked(item); });

    connect(m_typeOn, &QCheckBox::toggled, this, &CConfigDeviceTree::ApplyFilter);
    connect(m_nameOn, &QCheckBox::toggled, this, &CConfigDeviceTree::ApplyFilter);
    connect(m_types, &QComboBox::currentIndexChanged, this, &CConfigDeviceTree::ApplyFilter);
    connect(m_name, &QLineEdit::textChanged, this, &CConfigDeviceTree::ApplyFilter);

    m_types->setEnabled(false);
    m_name->setEnabled(false);
    // The header sits behind the controls of its block.
    m_header->lower();
    // This starts with the block hidden and runs the first layout. ApplyFilter has not run yet, so
    // the controls filter nothing until one of them changes or the owner calls it.
    ShowFilter(false);
}

QTreeWidgetItem* CConfigDeviceTree::addItem(QTreeWidgetItem* parent, const DeviceTreeEntry& entry) {
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_list);
    applyEntry(item, entry);
    return item;
}

void CConfigDeviceTree::refreshItem(QTreeWidgetItem* item, const DeviceTreeEntry& entry) {
    if (item != nullptr)
        applyEntry(item, entry);
}

void CConfigDeviceTree::clearItems() {
    m_list->clear();
}

QTreeWidgetItem* CConfigDeviceTree::findItem(int32_t kind, int32_t id,
                                             QTreeWidgetItem* under) const {
    // The search goes depth first in display order and returns the first match, so with a
    // duplicate kind and id the earliest item wins; the under item itself is never compared, only
    // the items below it.
    QTreeWidgetItem* root = under != nullptr ? under : m_list->invisibleRootItem();
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem* child = root->child(i);
        if (itemKind(child) == kind && itemId(child) == id)
            return child;
        if (QTreeWidgetItem* found = findItem(kind, id, child))
            return found;
    }
    return nullptr;
}

void CConfigDeviceTree::setMeasureTypes(const std::vector<MeasureTypeEntry>& types) {
    // Signals are blocked during the refill so that clearing and adding entries do not run
    // ApplyFilter for each passing index.
    const QSignalBlocker block(m_types);
    m_types->clear();
    for (const MeasureTypeEntry& type : types)
        m_types->addItem(type.icon, type.name, type.id);
}

int32_t CConfigDeviceTree::itemKind(const QTreeWidgetItem* item) {
    return item != nullptr ? item->data(0, role_kind).toInt() : 0;
}

int32_t CConfigDeviceTree::itemId(const QTreeWidgetItem* item) {
    return item != nullptr ? item->data(0, role_id).toInt() : 0;
}

void CConfigDeviceTree::ShowFilter(bool show) {
    for (QWidget* control : {static_cast<QWidget*>(m_header), static_cast<QWidget*>(m_typeCaption),
                             static_cast<QWidget*>(m_typeOn), static_cast<QWidget*>(m_types),
                             static_cast<QWidget*>(m_nameCaption), static_cast<QWidget*>(m_nameOn),
                             static_cast<QWidget*>(m_name)})
        control->setVisible(show);
    m_filterShown = show;
    layoutControls();
}

void CConfigDeviceTree::ApplyFilter() {
    m_filter.type_on = m_typeOn->isChecked();
    m_types->setEnabled(m_filter.type_on);
    m_filter.name_on = m_nameOn->isChecked();
    m_name->setEnabled(m_filter.name_on);
    // The name pattern is refreshed only while its switch is on; with name_on false,
    // ItemMatchesFilter skips the name test.
    if (m_filter.name_on)
        m_filter.setNameText(toStdString(m_name->text()));
    // The type is read only when the switch is on and the combo has a selection; otherwise
    // measure_type_id keeps its last value.
    if (m_filter.type_on && m_types->currentIndex() >= 0)
        m_filter.measure_type_id = m_types->currentData().toInt();

    // The counter lets nested runs share one suspension: only the outermost run turns updates off
    // and back on, so hiding many items costs one repaint.
    if (m_redrawSuspended++ == 0)
        m_list->setUpdatesEnabled(false);
    ListAccess access;
    FilterItems(m_filter, m_list->invisibleRootItem(), access);
    if (--m_redrawSuspended == 0)
        m_list->setUpdatesEnabled(true);
}

void CConfigDeviceTree::resizeEvent(QResizeEvent* event) {
    CGradientFrm::resizeEvent(event);
    layoutControls();
}

void CConfigDeviceTree::layoutControls() {
    const int cx = width();
    const int cy = height();
    // With the block shown, the rows are placed upward from its bottom edge. For h = 120 the type
    // caption sits at y 25, its switch and combo at 45, and the name caption at 75. The name
    // switch and edit sit at 93 and end at 118.
    const int h = m_filterShown ? filter_block_height : 0;
    if (m_filterShown) {
        m_header->setGeometry(0, 0, cx, h);
        m_typeCaption->setGeometry(3, h - 95, cx, 20);
        m_typeOn->setGeometry(0, h - 75, 25, 25);
        m_types->setGeometry(30, h - 75, cx - 35, 25);
        m_nameCaption->setGeometry(3, h - 45, cx, 20);
        m_nameOn->setGeometry(0, h - 27, 25, 25);
        // The edit keeps the block's row height, so it never reaches into the list.
        m_name->setGeometry(30, h - 27, cx - 35, 25);
    }
    // The list starts one pixel below the block, at y 121, or at 1 when the block is hidden. Its
    // height is clamped at 0 for a pane shorter than that.
    m_list->setGeometry(0, h + 1, cx, std::max(0, cy - h - 1));
}

}  // namespace ov::gui

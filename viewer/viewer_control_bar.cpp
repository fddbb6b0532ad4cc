/*
 * Builds the control dock. It is a QToolBox whose three pages follow the Group enum: the settings
 * form, the measure form and the device tree. The tree is filled from a configuration's nodes, and
 * its check marks mirror what the active ChartWindow's document shows. A click on a box or the
 * Space key toggles the entry in that document, then the marks are redone and the view is told.
 * Signals from watched windows select the matching tree item and drive the measure form, but only
 * for the active view. Icons are cached per index until a different icon list arrives.
 */
#include "viewer/viewer_control_bar.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStyle>
#include <QToolBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "desktop/common/config_device_tree.h"
#include "desktop/common/icon_list_codec.h"
#include "desktop/common/qt_text.h"
#include "model/config.h"
#include "resources/icons/icon_art.h"
#include "viewer/chart_window.h"
#include "viewer/core/device_tree_items.h"
#include "viewer/frm_measure_setup.h"
#include "viewer/main_frame.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

namespace {

// Wide enough for the forms' labels; the user may drag it wider.
constexpr int kBarMinimumWidth = 250;

// A form in a group of the bar asks for no more width than the bar has at least: opening
// it must not widen the bar (and narrow the window area). The group scrolls what does not
// fit, and the user may still drag the bar wider.
class BarPage final : public QWidget {
  public:
    // The form becomes the page's only child with no margins, so it fills the page. The page takes
    // the form's object name with "Page" appended; a form named "x" gives "xPage".
    explicit BarPage(QWidget* form) {
        setObjectName(form->objectName() + QStringLiteral("Page"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(form);
    }
    QSize sizeHint() const override {
        QSize hint = QWidget::sizeHint();
        // For example, a form hinting 400 pixels wide reports 250, and one hinting 200 keeps 200.
        // Only the width is capped; the height hint stays as the layout gives it.
        hint.setWidth(std::min(hint.width(), kBarMinimumWidth));
        return hint;
    }
};

}  // namespace

// Members are built in declaration order, so m_groups exists before the two forms and the tree
// that take it as their parent.
CViewerControlBar::CViewerControlBar(MainFrame& frame, CMainSetup::Connector connect,
                                     FramePrompter& prompter, QWidget* parent)
    : QDockWidget(text::controlBar(), parent),
      m_frame(frame),
      m_groups(new QToolBox(this)),
      m_mainSetup(new CMainSetup(frame, std::move(connect), prompter, m_groups)),
      m_measureSetup(new CFrmMeasureSetup(frame, m_groups)),
      m_deviceTree(new ov::gui::CConfigDeviceTree(m_groups)),
      m_filter(new QAction(text::filterCommand(), this)) {
    setObjectName(QStringLiteral("controlBar"));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setMinimumWidth(kBarMinimumWidth);
    m_groups->setObjectName(QStringLiteral("controlGroups"));
    QStyle* st = style();
    // Pages are added in the order of the Group enum. setCurrentIndex(DeviceGroup) and the
    // filter's enabling in makeContextMenu both rely on index 2 being the device tree.
    m_groups->addItem(new BarPage(m_mainSetup), st->standardIcon(QStyle::SP_ComputerIcon),
                      text::groupSetup());
    m_groups->addItem(new BarPage(m_measureSetup),
                      st->standardIcon(QStyle::SP_FileDialogDetailedView),
                      text::groupMeasureSetup());
    m_groups->addItem(m_deviceTree, st->standardIcon(QStyle::SP_DriveNetIcon),
                      text::groupDevices());
    m_groups->setCurrentIndex(DeviceGroup);
    setWidget(m_groups);

    m_deviceTree->list()->setIconSize(ov::gui::kSmallIconSize);
    m_filter->setObjectName(QStringLiteral("filter"));
    m_filter->setCheckable(true);
    // toggleFilter ignores the checked flag that triggered carries. It reads the tree's own state
    // and sets the action's check itself.
    QObject::connect(m_filter, &QAction::triggered, this, &CViewerControlBar::toggleFilter);
    QObject::connect(m_deviceTree, &ov::gui::CConfigDeviceTree::itemClicked, this,
                     &CViewerControlBar::OnTreeClick);
    QObject::connect(m_deviceTree, &ov::gui::CConfigDeviceTree::keyPressed, this,
                     &CViewerControlBar::OnTreeKeyDown);
    // The group list's own menu requests end here as the bar's.
    m_groups->setContextMenuPolicy(Qt::NoContextMenu);

    // The settings form shows the flags the menu changes.
    for (FrameCommand command : {FrameCommand::OpenAlarmWindow, FrameCommand::SaveWorkspaceOnExit,
                                 FrameCommand::LoadWorkspaceOnExit})
        if (QAction* a = frame.action(command))
            QObject::connect(a, &QAction::triggered, m_mainSetup, &CMainSetup::RefreshFromSettings);
    // The toolbar combos changed the active window's rows: the form shows them.
    for (QComboBox* combo : {frame.periodCombo(), frame.intervalCombo(), frame.refreshCombo()})
        if (combo)
            QObject::connect(combo, &QComboBox::activated, m_measureSetup,
                             &CFrmMeasureSetup::SyncPeriodCombos);
}

void CViewerControlBar::FillDeviceList(std::shared_ptr<const qlm_snmp_config> config,
                                       const QVector<QImage>& icons) {
    m_config = std::move(config);
    // The cache is emptied only when the picture list differs. A reconnect that brings the same
    // list reuses every icon made so far.
    if (icons != m_icons) {
        m_icons = icons;
        m_iconCache.clear();
    }
    m_deviceTree->clearItems();
    // A new configuration may hold other types: the filter's list is read again when shown.
    m_deviceTree->setMeasureTypes({});
    // Without a configuration the tree stays empty, and the check marks and measure form are not
    // updated here.
    if (!m_config)
        return;
    std::vector<QTreeWidgetItem*> items;
    // A node's parent is looked up in `items` by index, so every parent must come before its
    // children in deviceTreeNodes' order. A root node has parent -1.
    for (const DeviceTreeNode& node : deviceTreeNodes(*m_config)) {
        ov::gui::DeviceTreeEntry entry;
        entry.kind = node.kind;
        entry.id = node.id;
        entry.name = ov::gui::toQString(node.name);
        entry.icon = iconAt(node.iconIndex);
        entry.measure_type_id = node.measureTypeId;
        // Only checkable nodes get a check box, and it starts clear; UpdateCheckMarks below sets
        // the real state.
        if (node.checkable())
            entry.checked = false;
        QTreeWidgetItem* parent =
            node.parent >= 0 ? items[static_cast<size_t>(node.parent)] : nullptr;
        items.push_back(m_deviceTree->addItem(parent, entry));
    }
    // The filter's type list is only read while the filter is shown; otherwise toggleFilter reads
    // it when the filter opens.
    if (m_deviceTree->isFilterShown()) {
        fillFilterTypes();
        m_deviceTree->ApplyFilter();
    }
    UpdateCheckMarks(m_frame.activeView());
}

void CViewerControlBar::ClearCheckMarks() {
    QTreeWidgetItemIterator it(m_deviceTree->list());
    // Items without check-state data have no box. Calling setCheckState on them would add one, so
    // they are skipped.
    for (; *it; ++it)
        if ((*it)->data(0, Qt::CheckStateRole).isValid())
            (*it)->setCheckState(0, Qt::Unchecked);
}

void CViewerControlBar::UpdateCheckMarks(ChartWindow* view) {
    if (!view) {
        ClearCheckMarks();
    } else {
        QTreeWidgetItemIterator it(m_deviceTree->list());
        for (; *it; ++it) {
            QTreeWidgetItem* item = *it;
            if (!item->data(0, Qt::CheckStateRole).isValid())
                continue;
            // The top-level ancestor is the device. The item's kind and id, together with its
            // device's id, identify what the document holds.
            QTreeWidgetItem* device = item;
            while (device->parent())
                device = device->parent();
            const bool shown =
                windowShowsItem(view->document(), ov::gui::CConfigDeviceTree::itemKind(item),
                                ov::gui::CConfigDeviceTree::itemId(device),
                                ov::gui::CConfigDeviceTree::itemId(item));
            item->setCheckState(0, shown ? Qt::Checked : Qt::Unchecked);
        }
    }
    // The measure form is rebound even when `view` is null, so it follows the frame's active view
    // in every case.
    m_measureSetup->LoadFromDocument(view);
}

void CViewerControlBar::OnTreeClick(QTreeWidgetItem* item, bool onCheckBox) {
    // Only a click on the box toggles the entry; a click on the text just moves the tree's current
    // item.
    if (m_frame.activeView() && onCheckBox)
        ToggleMeasure(item);
}

void CViewerControlBar::OnTreeKeyDown(QTreeWidgetItem* item, int key) {
    if (m_frame.activeView() && item && key == Qt::Key_Space)
        ToggleMeasure(item);
}

void CViewerControlBar::ToggleMeasure(QTreeWidgetItem* item) {
    ChartWindow* view = m_frame.activeView();
    if (!view || !item)
        return;
    QTreeWidgetItem* device = item;
    while (device->parent())
        device = device->parent();
    const ToggleResult result = toggleWindowItem(
        view->document(), ov::gui::CConfigDeviceTree::itemKind(item),
        ov::gui::CConfigDeviceTree::itemId(device), ov::gui::CConfigDeviceTree::itemId(item));
    // Ignored means the item was a device or group, or the document did not change, so marks and
    // view are left as they are.
    if (result == ToggleResult::Ignored)
        return;
    // A removed column leaves the list's selection pointing past the end.
    std::erase_if(view->document().selectedColumns(),
                  [&](int c) { return c >= view->document().dataReader()->GetMeasureCount(); });
    UpdateCheckMarks(view);
    // The marks are redone before the view reloads, so the tree shows the new state even while the
    // window is fetching data.
    view->measuresChanged();
}

void CViewerControlBar::selectItem(int32_t kind, int32_t deviceId, int32_t id) {
    // The item is searched only under its device, so the same measure id under another device is
    // never picked.
    QTreeWidgetItem* device = m_deviceTree->findItem(kind_device, deviceId);
    QTreeWidgetItem* item = device ? m_deviceTree->findItem(kind, id, device) : nullptr;
    if (!item)
        return;
    m_deviceTree->list()->setCurrentItem(item);
    m_deviceTree->list()->scrollToItem(item);
}

void CViewerControlBar::SelectColumnItem(ChartWindow* window, int column) {
    // Choices made in a window that is not the active one are ignored, because the form and tree
    // describe only the active view.
    if (!window || window != m_frame.activeView())
        return;
    m_measureSetup->SelectColumn(column);
    CQLMSNMPDataClientReader* reader = window->document().dataReader();
    // A column outside the reader's range still reaches the form, but no tree item is selected for
    // it.
    if (reader && column >= 0 && column < reader->GetMeasureCount())
        selectItem(kind_measure, reader->GetDevice(column), reader->GetMeasure(column));
}

void CViewerControlBar::SelectTrapItem(ChartWindow* window, int trapIndex) {
    if (!window || window != m_frame.activeView())
        return;
    // A trap has no display settings, so the measure controls are turned off before its tree item
    // is selected.
    m_measureSetup->DisableMeasureControls();
    CQLMSNMPTrapClientReader* reader = window->document().trapReader();
    if (reader && trapIndex >= 0 && trapIndex < reader->GetTrapCount())
        selectItem(kind_trap, reader->GetTrapDevice(trapIndex), reader->GetTrap(trapIndex));
}

void CViewerControlBar::watchWindow(ChartWindow* window) {
    QObject::connect(window, &ChartWindow::columnChosen, this,
                     &CViewerControlBar::SelectColumnItem);
    QObject::connect(window, &ChartWindow::trapChosen, this, &CViewerControlBar::SelectTrapItem);
    QObject::connect(window, &ChartWindow::multiSelectionChanged, this,
                     [this](ChartWindow* w, bool multiple) {
                         if (w == m_frame.activeView())
                             m_measureSetup->setMultiSelection(multiple);
                     });
    // The legend or control values changed from the window's menu.
    QObject::connect(window, &ChartWindow::displayFlagsChanged, this, [this](ChartWindow* w) {
        // The form is reloaded only when it is bound to that same window. A window that has just
        // changed flags but is not the one shown leaves the form alone.
        if (w == m_frame.activeView() && w == m_measureSetup->window())
            m_measureSetup->LoadFromDocument(w);
    });
}

QIcon CViewerControlBar::iconAt(int32_t index) {
    // One icon per picture while the icon list stays the same: icons made anew at every
    // connect would each leave their scaled copies in the application's pixmap cache.
    if (const auto it = m_iconCache.find(index); it != m_iconCache.end())
        return it->second;
    QImage picture;
    // An index inside the list uses its picture. An index outside a non-empty list gives a null
    // image and an empty icon. An empty list falls back to the program's drawn art at the small
    // size. Null icons are cached too, so a bad index is resolved once.
    if (index >= 0 && index < m_icons.size())
        picture = m_icons[index];
    else if (m_icons.isEmpty())
        picture = ov::icons::renderIcon(index, ov::gui::kSmallIconSize);
    const QIcon icon = picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
    m_iconCache.emplace(index, icon);
    return icon;
}

void CViewerControlBar::fillFilterTypes() {
    // The combo is filled once per configuration. FillDeviceList empties it with
    // setMeasureTypes({}), so the next show reads the new configuration's types.
    if (!m_config || m_deviceTree->typeCombo()->count() > 0)
        return;
    std::vector<ov::gui::MeasureTypeEntry> types;
    for (const qlm_snmp_measure_type* type : m_config->measure_types())
        types.push_back({type->id(), ov::gui::toQString(type->name()), iconAt(type->icon_index())});
    m_deviceTree->setMeasureTypes(types);
}

void CViewerControlBar::toggleFilter() {
    const bool show = !m_deviceTree->isFilterShown();
    if (show)
        fillFilterTypes();
    m_deviceTree->ShowFilter(show);
    m_filter->setChecked(show);
}

QMenu* CViewerControlBar::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (FrameCommand command : {FrameCommand::NewWindow, FrameCommand::OpenWorkspace,
                                 FrameCommand::SaveWorkspace, FrameCommand::Reconnect})
        menu->addAction(m_frame.action(command));
    // The filter works only on the device tree, so it is greyed out when another group is open.
    // Its check mark reflects the tree's current state at the moment the menu is built.
    m_filter->setEnabled(m_groups->currentIndex() == DeviceGroup);
    m_filter->setChecked(m_deviceTree->isFilterShown());
    menu->addAction(m_filter);
    menu->addAction(m_frame.action(FrameCommand::Refresh));
    return menu;
}

void CViewerControlBar::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(this);
    // popup returns at once, so the menu deletes itself when it closes instead of being deleted
    // here.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

}  // namespace ov::viewer

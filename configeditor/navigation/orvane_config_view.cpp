/*
 * The navigation pane: a QToolBox with one page per navigation group (settings list, device type
 * tree, device list, control value tree, notification profile list), in the order navigationGroups
 * gives for the mode. Every item keeps a pointer to its configuration object under kObjectRole;
 * lookups, refreshes and selections all get back to the model through it. OnInitialUpdate rebuilds
 * every page from the document, applyEdit patches the pages after an edit, and RefreshObject
 * redraws one object's item. Selection handlers pass the item's path to the model's select
 * functions and store the result in the document's selection. The Updating guard silences those
 * handlers while the view changes items itself.
 */
#include "configeditor/navigation/orvane_config_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QPixmap>
#include <QStyle>
#include <QToolBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "configeditor/frame/toolbar_art.h"
#include "desktop/common/config_device_tree.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/transparent_tree_ctrl.h"

namespace ov::editor {

using gui::toQString;

namespace {

// The item data role that holds the model object.
constexpr int kObjectRole = Qt::UserRole + 16;
// 20 by 16 pixels, for every tree and for the profile list; only the settings list uses large
// icons.
constexpr QSize kSmallIconSize{20, 16};
constexpr QSize kSettingsIconSize{32, 32};
// A trap's caption colour in the device list (0xFF7F7F as the stored colour word, BGR).
constexpr QColor kTrapTextColor{0x7F, 0x7F, 0xFF};

// Turns the pointer into an integer so it fits in a QVariant; objectOf turns it back. The value
// means something only while the object it points to lives.
quintptr pointerValue(const qlm_snmp_named_object* object) {
    return reinterpret_cast<quintptr>(object);
}

// The settings list: one column of large icons with their captions below, as wide as the
// pane, so long captions wrap instead of being cut.
class SettingsList : public QListWidget {
  public:
    using QListWidget::QListWidget;

  protected:
    // Each cell is as wide as the viewport less 4 pixels, but at least 80 pixels wide. For
    // example, a 200-pixel viewport gives 196 by 78 cells, so the list keeps one column and long
    // captions wrap inside it.
    void resizeEvent(QResizeEvent* event) override {
        QListWidget::resizeEvent(event);
        setGridSize(QSize(std::max(80, viewport()->width() - 4), 78));
    }
};

// Takes the group's page icon from the current style's standard pixmaps; SP_FileIcon is reached
// only for a value outside the enum.
QStyle::StandardPixmap groupPicture(NavGroup group) {
    switch (group) {
        case NavGroup::Settings:
            return QStyle::SP_FileDialogListView;
        case NavGroup::DeviceTypes:
            return QStyle::SP_FileDialogContentsView;
        case NavGroup::Devices:
            return QStyle::SP_DriveNetIcon;
        case NavGroup::ControlValues:
            return QStyle::SP_MessageBoxWarning;
        case NavGroup::Notifications:
            return QStyle::SP_MessageBoxInformation;
    }
    return QStyle::SP_FileIcon;
}

// Builds the tree used for the device type and control value pages. A custom context menu policy
// sends right clicks to customContextMenuRequested, where showContextMenu handles them.
QTreeWidget* makeTree(QWidget* parent, const char* name) {
    auto* tree = new gui::CTransparentTreeCtrl(parent);
    tree->setObjectName(gui::latin(name));
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    tree->setIconSize(kSmallIconSize);
    tree->setRootIsDecorated(true);
    tree->setUniformRowHeights(true);
    // Long names scroll sideways instead of being cut short.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    return tree;
}

// Counts the view's own changes of its items for as long as it lives.
class Updating {
  public:
    // Handlers run only while m_updating is zero, so guards can nest. Two nested guards give depth
    // 2, and the handlers wake only after both have ended.
    explicit Updating(int& depth) : m_depth(depth) { ++m_depth; }
    ~Updating() { --m_depth; }
    Updating(const Updating&) = delete;
    Updating& operator=(const Updating&) = delete;

  private:
    int& m_depth;
};

}  // namespace

// Each page's member stays unset unless its group is in m_groups for this mode. Of those members,
// only m_typeTree is checked for null in the code below.
COrvaneConfigView::COrvaneConfigView(EditorDocument& doc, bool expertMode, QWidget* parent)
    : QWidget(parent),
      m_doc(doc),
      m_expert(expertMode),
      m_groups(navigationGroups(expertMode)),
      m_settingsEntries(settingsEntries(expertMode)),
      m_bar(new QToolBox(this)) {
    setObjectName(gui::latin("COrvaneConfigView"));
    m_bar->setObjectName(gui::latin("bar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar);

    // Pages are added in m_groups order, so a toolbox index equals the group's index in m_groups.
    // openGroup, OpenGroup and onGroupChanged rely on this.
    for (NavGroup group : m_groups) {
        switch (group) {
            case NavGroup::Settings:
                buildSettingsPage();
                // buildSettingsPage must run first, because it creates m_settings.
                addGroupPage(group, m_settings);
                break;
            case NavGroup::DeviceTypes:
                m_typeTree = makeTree(m_bar, "deviceTypeTree");
                m_typeTree->setAutoFillBackground(true);
                addGroupPage(group, m_typeTree);
                // Changes made by the view itself run under Updating and are skipped here.
                connect(m_typeTree, &QTreeWidget::currentItemChanged, this, [this] {
                    if (m_updating == 0)
                        OnDeviceTypeSelection();
                });
                // A click on the current item shows it again (after another group was used).
                connect(m_typeTree, &QTreeWidget::itemClicked, this, [this] {
                    if (m_updating == 0)
                        OnDeviceTypeSelection();
                });
                connect(m_typeTree, &QWidget::customContextMenuRequested, this,
                        [this](const QPoint& pos) {
                            showContextMenu(NavGroup::DeviceTypes, m_typeTree, pos);
                        });
                break;
            case NavGroup::Devices: {
                m_devices = new gui::CConfigDeviceTree(m_bar);
                m_devices->list()->setIconSize(kSmallIconSize);
                m_devices->list()->setContextMenuPolicy(Qt::CustomContextMenu);
                addGroupPage(group, m_devices);
                connect(m_devices, &gui::CConfigDeviceTree::currentItemChanged, this, [this] {
                    if (m_updating == 0)
                        OnDeviceListSelection();
                });
                // A click on the selected item shows it again (after another group was used);
                // a click on a check box switches the item's polling, as a double-click does.
                connect(m_devices, &gui::CConfigDeviceTree::itemClicked, this,
                        [this](QTreeWidgetItem* item, bool onCheck) {
                            // onCheck tells whether the click landed on the item's check box.
                            if (m_updating != 0)
                                return;
                            if (onCheck)
                                ToggleActivity(item);
                            else
                                OnDeviceListSelection();
                        });
                // A double-click toggles polling directly, with no m_updating check.
                connect(m_devices, &gui::CConfigDeviceTree::itemDoubleClicked, this,
                        &COrvaneConfigView::ToggleActivity);
                connect(m_devices->list(), &QWidget::customContextMenuRequested, this,
                        [this](const QPoint& pos) {
                            showContextMenu(NavGroup::Devices, m_devices->list(), pos);
                        });
                break;
            }
            case NavGroup::ControlValues:
                m_valueTree = makeTree(m_bar, "controlValueTree");
                addGroupPage(group, m_valueTree);
                connect(m_valueTree, &QTreeWidget::currentItemChanged, this, [this] {
                    if (m_updating == 0)
                        OnControlValueSelection();
                });
                connect(m_valueTree, &QWidget::customContextMenuRequested, this,
                        [this](const QPoint& pos) {
                            showContextMenu(NavGroup::ControlValues, m_valueTree, pos);
                        });
                break;
            case NavGroup::Notifications:
                m_profiles = new QListWidget(m_bar);
                m_profiles->setObjectName(gui::latin("profileList"));
                m_profiles->setIconSize(kSmallIconSize);
                m_profiles->setContextMenuPolicy(Qt::CustomContextMenu);
                addGroupPage(group, m_profiles);
                connect(m_profiles, &QListWidget::currentRowChanged, this, [this](int row) {
                    if (m_updating == 0)
                        OnProfileActivated(row);
                });
                connect(m_profiles, &QWidget::customContextMenuRequested, this,
                        [this](const QPoint& pos) {
                            showContextMenu(NavGroup::Notifications, m_profiles, pos);
                        });
                break;
        }
    }
    {
        // Runs before currentChanged is connected, so opening the first page sends no groupOpened
        // signal and runs no selection handler.
        Updating updating(m_updating);
        m_bar->setCurrentIndex(0);
    }
    connect(m_bar, &QToolBox::currentChanged, this, &COrvaneConfigView::onGroupChanged);
    // Every reload of the document rebuilds all pages from the new configuration.
    connect(&m_doc, &EditorDocument::reloaded, this, &COrvaneConfigView::OnInitialUpdate);
    // A document loaded before the view was made.
    if (m_doc.config())
        OnInitialUpdate();
}

COrvaneConfigView::~COrvaneConfigView() = default;

QTreeWidget* COrvaneConfigView::deviceList() const {
    return m_devices->list();
}

// Each row keeps its SettingsEntry as an int under kObjectRole, not an object pointer. A row
// number is also an index into m_settingsEntries, which OnSettingsActivated relies on.
void COrvaneConfigView::buildSettingsPage() {
    m_settings = new SettingsList(m_bar);
    m_settings->setObjectName(gui::latin("settingsList"));
    m_settings->setViewMode(QListView::IconMode);
    m_settings->setFlow(QListView::TopToBottom);
    m_settings->setWrapping(false);
    m_settings->setMovement(QListView::Static);
    m_settings->setResizeMode(QListView::Adjust);
    m_settings->setWordWrap(true);
    m_settings->setIconSize(kSettingsIconSize);
    m_settings->setSpacing(6);
    // A starting grid; the first resize replaces it through SettingsList::resizeEvent.
    m_settings->setGridSize(QSize(150, 72));
    for (SettingsEntry entry : m_settingsEntries) {
        auto* item =
            new QListWidgetItem(settingsIcon(entry), toQString(settingsCaption(entry)), m_settings);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        item->setData(kObjectRole, static_cast<int>(entry));
    }
    connect(m_settings, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_updating == 0)
            OnSettingsActivated(row);
    });
}

void COrvaneConfigView::addGroupPage(NavGroup group, QWidget* page) {
    m_bar->addItem(page, style()->standardIcon(groupPicture(group)),
                   toQString(groupCaption(group)));
}

bool COrvaneConfigView::hasGroup(NavGroup group) const {
    return std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end();
}

// Maps the toolbox's current index back through m_groups. An index out of range, such as -1 with
// no pages, reads as Settings.
NavGroup COrvaneConfigView::openGroup() const {
    const int index = m_bar->currentIndex();
    return index >= 0 && index < static_cast<int>(m_groups.size()) ? m_groups[index]
                                                                   : NavGroup::Settings;
}

// Does nothing for a group not shown in this mode. setCurrentIndex emits currentChanged, which
// reaches onGroupChanged unless an update is in progress.
void COrvaneConfigView::OpenGroup(NavGroup group) {
    const auto it = std::find(m_groups.begin(), m_groups.end(), group);
    if (it != m_groups.end())
        m_bar->setCurrentIndex(static_cast<int>(it - m_groups.begin()));
}

// Notifications are shown in a list rather than a tree, so they give nullptr. FindTreeItem returns
// nullptr for a null tree.
QTreeWidget* COrvaneConfigView::treeOf(NavTree tree) const {
    switch (tree) {
        case NavTree::DeviceTypes:
            return m_typeTree;
        case NavTree::Devices:
            return m_devices->list();
        case NavTree::ControlValues:
            return m_valueTree;
        case NavTree::Notifications:
            return nullptr;
    }
    return nullptr;
}

// --- filling -----------------------------------------------------------------------------

QIcon COrvaneConfigView::smallIcon(int32_t index) const {
    // Looks up an icon index from the model in m_icons, which OnInitialUpdate loads. A negative or
    // too-large index, for example -1, gives a null icon.
    return index >= 0 && index < static_cast<int32_t>(m_icons.size()) ? m_icons[index] : QIcon();
}

// An item that has no value under kObjectRole reads as 0 and so gives nullptr.
qlm_snmp_named_object* COrvaneConfigView::objectOf(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<qlm_snmp_named_object*>(
                      item->data(0, kObjectRole).value<quintptr>())
                : nullptr;
}

qlm_snmp_named_object* COrvaneConfigView::objectOf(const QListWidgetItem* item) {
    return item
               ? reinterpret_cast<qlm_snmp_named_object*>(item->data(kObjectRole).value<quintptr>())
               : nullptr;
}

// Rebuilds everything under the guard, so clearing and refilling the pages set off no selection
// handler. The icons are loaded first because every new item takes its icon through smallIcon.
// Resetting m_lastSettingsRow means reopening the settings group shows nothing until an entry is
// chosen.
void COrvaneConfigView::OnInitialUpdate() {
    Updating updating(m_updating);
    m_icons.clear();
    for (const QImage& image : m_doc.smallIcons())
        m_icons.emplace_back(QPixmap::fromImage(image));
    m_lastSettingsRow = -1;
    m_settings->setCurrentRow(-1);
    qlm_snmp_config* config = m_doc.config();

    m_profiles->clear();
    if (m_typeTree)
        m_typeTree->clear();
    m_devices->clearItems();
    m_valueTree->clear();
    // With no configuration, every page stays empty.
    if (!config)
        return;
    for (qlm_snmp_alarm* profile : config->alarms())
        addProfileRow(profile);
    if (m_typeTree) {
        for (qlm_snmp_device_type* type : config->device_types())
            FillTypeTree(*type);
    }
    for (qlm_snmp_device* device : config->devices())
        FillDeviceTree(*device);
    // An entry whose parent has not been added yet becomes a top-level item. So the entry list
    // must name every parent before its children.
    std::map<const qlm_snmp_named_object*, QTreeWidgetItem*> items;
    for (const TreeEntry& entry : controlValueTreeEntries(*config)) {
        const auto parent = items.find(entry.parent);
        items[entry.object] = addTreeItem(
            m_valueTree, parent != items.end() ? parent->second : nullptr, entry.object);
    }
    // Rebuilds the filter's measure type choices for the new configuration, then applies the
    // filter to the new device items.
    fillMeasureTypeFilter();
    m_devices->ApplyFilter();
}

// Without a configuration, the filter gets an empty list of types.
void COrvaneConfigView::fillMeasureTypeFilter() {
    std::vector<gui::MeasureTypeEntry> types;
    if (qlm_snmp_config* config = m_doc.config()) {
        for (qlm_snmp_measure_type* type : config->measure_types())
            types.push_back({type->id(), toQString(type->name()), smallIcon(type->icon_index())});
    }
    m_devices->setMeasureTypes(types);
}

// With no parent, the item is added at the tree's top level.
QTreeWidgetItem* COrvaneConfigView::addTreeItem(QTreeWidget* tree, QTreeWidgetItem* parent,
                                                qlm_snmp_named_object* object) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    RefreshTreeItem(object, item);
    return item;
}

// Also rewrites the stored pointer, so refreshing an item can bind it to a different object.
void COrvaneConfigView::RefreshTreeItem(qlm_snmp_named_object* object, QTreeWidgetItem* item) {
    item->setText(0, toQString(object->name()));
    // A name longer than the pane is wide shows whole under the pointer.
    item->setToolTip(0, item->text(0));
    item->setIcon(0, smallIcon(object->icon_index()));
    item->setData(0, kObjectRole, QVariant::fromValue(pointerValue(object)));
}

// The parent map is local to this type, so a parent belonging to another type is never found. Such
// an entry becomes a top-level item.
void COrvaneConfigView::FillTypeTree(qlm_snmp_device_type& type) {
    std::map<const qlm_snmp_named_object*, QTreeWidgetItem*> items;
    for (const TreeEntry& entry : deviceTypeTreeEntries(type)) {
        const auto parent = items.find(entry.parent);
        items[entry.object] =
            addTreeItem(m_typeTree, parent != items.end() ? parent->second : nullptr, entry.object);
    }
}

// Measures and traps take their check state from active(); a measure with a type also carries that
// type's id for the measure type filter. Traps get the trap caption colour. Other kinds keep the
// entry's default check state and colour.
gui::DeviceTreeEntry COrvaneConfigView::listEntry(qlm_snmp_named_object* object) const {
    gui::DeviceTreeEntry entry;
    entry.kind = object->kind();
    entry.id = object->id();
    entry.name = toQString(object->name());
    entry.icon = smallIcon(object->icon_index());
    if (auto* measure = dynamic_cast<qlm_snmp_measure*>(object)) {
        entry.checked = measure->active() != 0;
        if (measure->measure_type())
            entry.measure_type_id = measure->measure_type()->id();
    } else if (auto* trap = dynamic_cast<qlm_snmp_trap*>(object)) {
        entry.checked = trap->active() != 0;
        entry.text_color = kTrapTextColor;
    }
    return entry;
}

// The object pointer and the tooltip are set here, after the device tree has made the item.
QTreeWidgetItem* COrvaneConfigView::addListItem(QTreeWidgetItem* parent,
                                                qlm_snmp_named_object* object) {
    QTreeWidgetItem* item = m_devices->addItem(parent, listEntry(object));
    item->setData(0, kObjectRole, QVariant::fromValue(pointerValue(object)));
    item->setToolTip(0, item->text(0));
    return item;
}

void COrvaneConfigView::RefreshListItem(qlm_snmp_named_object* object, QTreeWidgetItem* item) {
    m_devices->refreshItem(item, listEntry(object));
    item->setData(0, kObjectRole, QVariant::fromValue(pointerValue(object)));
    item->setToolTip(0, item->text(0));
}

// Returns the item of the first entry, or nullptr when the device lists no entries.
QTreeWidgetItem* COrvaneConfigView::FillDeviceTree(qlm_snmp_device& device) {
    std::map<const qlm_snmp_named_object*, QTreeWidgetItem*> items;
    QTreeWidgetItem* top = nullptr;
    for (const TreeEntry& entry : deviceListEntries(device)) {
        const auto parent = items.find(entry.parent);
        QTreeWidgetItem* item =
            addListItem(parent != items.end() ? parent->second : nullptr, entry.object);
        items[entry.object] = item;
        if (!top)
            top = item;
    }
    return top;
}

// Returns false when the device has no item in the list. The device's own item and its place in
// the list are kept; only the rows below it are deleted and rebuilt.
bool COrvaneConfigView::RefillDeviceItems(qlm_snmp_device* device) {
    QTreeWidgetItem* top = FindListItem(device);
    if (!top)
        return false;
    Updating updating(m_updating);
    qDeleteAll(top->takeChildren());
    // Parents are looked up below this device only.
    std::map<const qlm_snmp_named_object*, QTreeWidgetItem*> items{{device, top}};
    const TreeEntries entries = deviceListEntries(*device);
    // Starts at 1 because the first entry is taken to be the device itself, whose item top is
    // refreshed rather than recreated.
    for (size_t i = 1; i < entries.size(); ++i) {
        const auto parent = items.find(entries[i].parent);
        // An entry whose parent is not found goes directly under the device, not to the top level.
        items[entries[i].object] =
            addListItem(parent != items.end() ? parent->second : top, entries[i].object);
    }
    RefreshListItem(device, top);
    m_devices->ApplyFilter();
    return true;
}

// Appends the profile as the last row of the list.
QListWidgetItem* COrvaneConfigView::addProfileRow(qlm_snmp_alarm* profile) {
    auto* row = new QListWidgetItem(smallIcon(profile->icon_index()), toQString(profile->name()),
                                    m_profiles);
    row->setData(kObjectRole, QVariant::fromValue(pointerValue(profile)));
    row->setToolTip(row->text());
    return row;
}

// Searches row by row and returns -1 when no row shows the object.
int COrvaneConfigView::profileRow(const qlm_snmp_named_object* object) const {
    for (int row = 0; row < m_profiles->count(); ++row) {
        if (objectOf(m_profiles->item(row)) == object)
            return row;
    }
    return -1;
}

// --- finding -------------------------------------------------------------------------------

QTreeWidgetItem* COrvaneConfigView::FindTreeItem(QTreeWidget* tree,
                                                 const qlm_snmp_named_object* object,
                                                 QTreeWidgetItem* below) const {
    // Searches depth first in pre-order and returns the first match. With below set, only its
    // descendants are searched, not below itself. A null tree or null object gives nullptr.
    if (!tree || !object)
        return nullptr;
    QTreeWidgetItem* root = below ? below : tree->invisibleRootItem();
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem* child = root->child(i);
        if (objectOf(child) == object)
            return child;
        if (QTreeWidgetItem* found = FindTreeItem(tree, object, child))
            return found;
    }
    return nullptr;
}

QTreeWidgetItem* COrvaneConfigView::FindListItem(const qlm_snmp_named_object* object,
                                                 QTreeWidgetItem* below) const {
    return FindTreeItem(m_devices->list(), object, below);
}

// Lists objects from the root down to the item. For example, a measure under a device gives
// [device, measure]; a null item gives an empty path.
ItemPath COrvaneConfigView::pathOf(QTreeWidgetItem* item) {
    ItemPath path;
    for (QTreeWidgetItem* at = item; at != nullptr; at = at->parent())
        path.insert(path.begin(), objectOf(at));
    return path;
}

// --- refreshing ---------------------------------------------------------------------------

void COrvaneConfigView::RefreshObject(qlm_snmp_named_object* object) {
    // A message may arrive after its object was deleted: the object is read only once some
    // item still shows it, as an item exists only for an object the configuration holds.
    if (!object || (!FindTreeItem(m_typeTree, object) && !FindListItem(object) &&
                    !FindTreeItem(m_valueTree, object) && profileRow(object) < 0))
        return;
    // Only the page chosen for the object's kind is updated. The type-or-list case tries the
    // device type tree first and uses the device list only when the type tree has no item for the
    // object.
    switch (refreshTargetOf(object->kind())) {
        case RefreshTarget::None:
            return;
        case RefreshTarget::DeviceTypeTree:
            if (QTreeWidgetItem* item = FindTreeItem(m_typeTree, object))
                RefreshTreeItem(object, item);
            return;
        case RefreshTarget::DeviceTypeTreeOrDeviceList:
            if (QTreeWidgetItem* item = FindTreeItem(m_typeTree, object))
                RefreshTreeItem(object, item);
            else if (QTreeWidgetItem* listItem = FindListItem(object))
                RefreshListItem(object, listItem);
            return;
        case RefreshTarget::DeviceList:
            if (QTreeWidgetItem* item = FindListItem(object))
                RefreshListItem(object, item);
            return;
        case RefreshTarget::ControlValueTree:
            if (QTreeWidgetItem* item = FindTreeItem(m_valueTree, object))
                RefreshTreeItem(object, item);
            return;
        case RefreshTarget::NotificationList: {
            const int row = profileRow(object);
            if (row >= 0) {
                QListWidgetItem* item = m_profiles->item(row);
                item->setText(toQString(object->name()));
                item->setToolTip(item->text());
                item->setIcon(smallIcon(object->icon_index()));
            }
            return;
        }
    }
}

// Removals run before additions, all under one guard. Then come the device refills, the filter and
// the group switch. Selection is handled after the guard ends, so the selection handlers run and
// update the document's selection. The layout from the result is emitted last.
void COrvaneConfigView::applyEdit(const EditResult& result) {
    if (!result.changed)
        return;
    {
        Updating updating(m_updating);
        for (const NavItem& removed : result.removed) {
            if (removed.tree == NavTree::Notifications) {
                const int row = profileRow(removed.object);
                if (row >= 0)
                    delete m_profiles->takeItem(row);
            } else if (QTreeWidgetItem* item = FindTreeItem(treeOf(removed.tree), removed.object)) {
                // Deleting a QTreeWidgetItem also deletes all its children.
                delete item;
            }
        }
        for (const NavItem& added : result.added) {
            switch (added.tree) {
                case NavTree::Notifications:
                    // Objects added to the notifications page are taken to be alarms.
                    addProfileRow(static_cast<qlm_snmp_alarm*>(added.object));
                    break;
                case NavTree::DeviceTypes:
                    if (!m_typeTree)
                        break;
                    // A new device type gets its whole subtree built. Any other object is placed
                    // under the item of added.parent, or at the top level when that parent has no
                    // item.
                    if (auto* type = dynamic_cast<qlm_snmp_device_type*>(added.object)) {
                        FillTypeTree(*type);
                    } else {
                        addTreeItem(m_typeTree, FindTreeItem(m_typeTree, added.parent),
                                    added.object);
                    }
                    break;
                case NavTree::Devices:
                    if (auto* device = dynamic_cast<qlm_snmp_device*>(added.object)) {
                        FillDeviceTree(*device);
                    } else {
                        addListItem(FindListItem(added.parent), added.object);
                    }
                    break;
                case NavTree::ControlValues:
                    addTreeItem(m_valueTree, FindTreeItem(m_valueTree, added.parent), added.object);
                    break;
            }
        }
        if (result.refillDevices && m_doc.config()) {
            for (qlm_snmp_device* device : m_doc.config()->devices())
                RefillDeviceItems(device);
        }
        m_devices->ApplyFilter();
        // The switch is made only when the group exists in this mode and is not already open.
        // onGroupChanged is muted by the guard here, so groupOpened is emitted directly.
        if (result.openGroup) {
            NavGroup group = NavGroup::Devices;
            switch (*result.openGroup) {
                case NavTree::DeviceTypes:
                    group = NavGroup::DeviceTypes;
                    break;
                case NavTree::Devices:
                    group = NavGroup::Devices;
                    break;
                case NavTree::ControlValues:
                    group = NavGroup::ControlValues;
                    break;
                case NavTree::Notifications:
                    group = NavGroup::Notifications;
                    break;
            }
            if (hasGroup(group) && openGroup() != group) {
                OpenGroup(group);
                emit groupOpened(group);
            }
        }
    }

    // For notifications with nothing to select, the command target is cleared and the pane is
    // emptied. For the trees, the handler runs again on whatever item is current after the edit.
    if (result.selectIn == NavTree::Notifications) {
        if (result.select) {
            SelectProfile(static_cast<qlm_snmp_alarm*>(result.select));
        } else {
            clearSelectionTarget();
            emit layoutRequested(RightLayout::Empty);
        }
    } else if (result.select) {
        switch (result.selectIn) {
            case NavTree::DeviceTypes:
                SelectInDeviceTypeTree(result.select);
                break;
            case NavTree::Devices:
                SelectInDeviceList(result.select);
                break;
            case NavTree::ControlValues:
                SelectInControlValueTree(result.select);
                break;
            case NavTree::Notifications:
                break;
        }
    } else {
        switch (result.selectIn) {
            case NavTree::DeviceTypes:
                OnDeviceTypeSelection();
                break;
            case NavTree::Devices:
                OnDeviceListSelection();
                break;
            case NavTree::ControlValues:
                OnControlValueSelection();
                break;
            case NavTree::Notifications:
                break;
        }
    }
    // Emitted after any layout the selection handlers asked for, so this layout is the last one
    // requested.
    if (result.layout == PaneLayout::Empty)
        emit layoutRequested(RightLayout::Empty);
    else if (result.layout == PaneLayout::MeasureType)
        emit layoutRequested(RightLayout::MeasureType);
}

// --- selection ----------------------------------------------------------------------------

void COrvaneConfigView::clearSelectionTarget() {
    // Clears only selectedObject; the rest of the document's selection, such as the profile,
    // stays.
    m_doc.selection().selectedObject = nullptr;
    emit commandTargetChanged(nullptr);
}

// Replaces the whole selection. RightLayout::Unchanged leaves the right pane as it is.
void COrvaneConfigView::applySelection(const SelectionResult& result) {
    m_doc.selection() = result.selection;
    emit commandTargetChanged(result.selection.selectedObject);
    if (result.layout != RightLayout::Unchanged)
        emit layoutRequested(result.layout);
}

// A current item that is no longer selected counts as no selection; the path is then empty.
void COrvaneConfigView::OnDeviceListSelection() {
    // What the form still holds belongs to the object selected before.
    m_doc.commitPending();
    clearSelectionTarget();
    QTreeWidget* list = m_devices->list();
    QTreeWidgetItem* item = list->currentItem();
    if (item && !item->isSelected())
        item = nullptr;
    applySelection(selectInDeviceList(m_doc.selection(), pathOf(item)));
    // Focus goes back to the list, including after the selection was made from code.
    list->setFocus();
}

void COrvaneConfigView::OnDeviceTypeSelection() {
    if (!m_typeTree)
        return;
    m_doc.commitPending();
    clearSelectionTarget();
    QTreeWidgetItem* item = m_typeTree->currentItem();
    applySelection(selectInDeviceTypeTree(m_doc.selection(), pathOf(item)));
}

void COrvaneConfigView::OnControlValueSelection() {
    m_doc.commitPending();
    QTreeWidgetItem* item = m_valueTree->currentItem();
    applySelection(selectInControlValueTree(m_doc.selection(), pathOf(item)));
}

// Rows out of range, such as -1 when the list is cleared, return after clearing the command target
// and emit no layout. The last valid row is remembered so onGroupChanged can show it again.
void COrvaneConfigView::OnSettingsActivated(int row) {
    m_doc.commitPending();
    clearSelectionTarget();
    if (row < 0 || row >= static_cast<int>(m_settingsEntries.size()))
        return;
    m_lastSettingsRow = row;
    emit layoutRequested(settingsLayout(m_settingsEntries[row]));
}

// The profile stays in selection.profile after other groups are used; onGroupChanged finds its row
// again through profileRow.
void COrvaneConfigView::OnProfileActivated(int row) {
    m_doc.commitPending();
    clearSelectionTarget();
    auto* profile = static_cast<qlm_snmp_alarm*>(
        row >= 0 && row < m_profiles->count() ? objectOf(m_profiles->item(row)) : nullptr);
    if (!m_doc.config() || !profile) {
        emit layoutRequested(RightLayout::Empty);
        return;
    }
    m_doc.selection().profile = profile;
    m_doc.selection().selectedObject = profile;
    emit commandTargetChanged(profile);
    emit layoutRequested(RightLayout::Notification);
}

// Ignored during the view's own updates. The handlers below show the group's current item again,
// and then the last line clears the command target they set.
void COrvaneConfigView::onGroupChanged(int index) {
    if (m_updating > 0 || index < 0 || index >= static_cast<int>(m_groups.size()))
        return;
    const NavGroup group = m_groups[index];
    emit groupOpened(group);
    switch (group) {
        case NavGroup::Settings:
            if (m_lastSettingsRow >= 0)
                OnSettingsActivated(m_lastSettingsRow);
            break;
        case NavGroup::Notifications:
            OnProfileActivated(profileRow(m_doc.selection().profile));
            break;
        case NavGroup::DeviceTypes:
            if (m_doc.config() && m_typeTree->currentItem())
                OnDeviceTypeSelection();
            else
                emit layoutRequested(RightLayout::Empty);
            break;
        case NavGroup::ControlValues:
            if (m_doc.config() && m_valueTree->currentItem())
                OnControlValueSelection();
            else
                emit layoutRequested(RightLayout::Empty);
            break;
        case NavGroup::Devices:
            if (m_doc.config() && m_devices->list()->currentItem())
                OnDeviceListSelection();
            else
                emit layoutRequested(RightLayout::Empty);
            break;
    }
    // The group shows its selection again, but its commands wait for the next selection.
    clearSelectionTarget();
}

// The guard keeps setCurrentItem from setting off a handler, so each caller runs its handler
// exactly once afterwards. A null item leaves the tree with no selection.
void COrvaneConfigView::selectTreeItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    Updating updating(m_updating);
    tree->clearSelection();
    tree->setCurrentItem(item);
    if (item) {
        item->setSelected(true);
        tree->scrollToItem(item);
    }
}

void COrvaneConfigView::SelectInDeviceTypeTree(qlm_snmp_named_object* object) {
    if (!m_typeTree)
        return;
    selectTreeItem(m_typeTree, FindTreeItem(m_typeTree, object));
    OnDeviceTypeSelection();
}

void COrvaneConfigView::SelectInControlValueTree(qlm_snmp_named_object* object) {
    selectTreeItem(m_valueTree, FindTreeItem(m_valueTree, object));
    OnControlValueSelection();
}

void COrvaneConfigView::SelectInDeviceList(qlm_snmp_named_object* object) {
    selectTreeItem(m_devices->list(), FindListItem(object));
    OnDeviceListSelection();
}

// Searches only under the parent's item, so the same object shown under another device is not
// chosen. If the parent has no item, nothing is selected.
void COrvaneConfigView::SelectChildInDeviceList(qlm_snmp_named_object* object,
                                                qlm_snmp_named_object* parent) {
    QTreeWidgetItem* parentItem = FindListItem(parent);
    selectTreeItem(m_devices->list(), parentItem ? FindListItem(object, parentItem) : nullptr);
    OnDeviceListSelection();
}

// Returns false when the entry is not in this mode's settings list.
bool COrvaneConfigView::SelectSettingsEntry(SettingsEntry entry) {
    const auto it = std::find(m_settingsEntries.begin(), m_settingsEntries.end(), entry);
    if (it == m_settingsEntries.end())
        return false;
    const int row = static_cast<int>(it - m_settingsEntries.begin());
    {
        Updating updating(m_updating);
        m_settings->setCurrentRow(row);
    }
    OnSettingsActivated(row);
    return true;
}

// A profile with no row gives row -1, which clears the current row. OnProfileActivated then asks
// for the empty layout.
void COrvaneConfigView::SelectProfile(qlm_snmp_alarm* profile) {
    const int row = profileRow(profile);
    {
        Updating updating(m_updating);
        m_profiles->setCurrentRow(row);
        if (row >= 0)
            m_profiles->scrollToItem(m_profiles->item(row));
    }
    OnProfileActivated(row);
}

// Toggling a measure can change the measures it is derived from. toggleMeasureActivity returns
// every measure it changed, and each one's item is refreshed.
void COrvaneConfigView::ToggleActivity(QTreeWidgetItem* item) {
    qlm_snmp_named_object* object = objectOf(item);
    if (!object)
        return;
    if (auto* measure = dynamic_cast<qlm_snmp_measure*>(object)) {
        // The measures it is derived from count their users too; their items show it.
        for (qlm_snmp_measure* changed : toggleMeasureActivity(*measure)) {
            // Walks up to the device's top item, so changed measures are looked up under the same
            // device only.
            QTreeWidgetItem* top = item;
            while (top->parent())
                top = top->parent();
            if (QTreeWidgetItem* changedItem = FindListItem(changed, top))
                RefreshListItem(changed, changedItem);
        }
    } else if (auto* trap = dynamic_cast<qlm_snmp_trap*>(object)) {
        toggleTrapActivity(*trap);
        RefreshListItem(trap, item);
    } else {
        // Other kinds have no polling: nothing is toggled and the document is not marked as
        // modified.
        return;
    }
    // Which measures and traps are polled is part of the configuration: closing without
    // saving must ask, so the flip is not lost unseen.
    m_doc.setModified(true);
    // Runs the selection again so the right pane shows the new state.
    OnDeviceListSelection();
}

// In a tree, the item under the pointer is selected and handled before the menu opens, so the
// commands act on it. Over empty space, the target is null and the selection stays. In the list,
// setCurrentItem is not guarded, so currentRowChanged runs OnProfileActivated. Positions arrive in
// viewport coordinates and are mapped to global ones for the menu.
void COrvaneConfigView::showContextMenu(NavGroup group, QWidget* widget, const QPoint& pos) {
    qlm_snmp_named_object* target = nullptr;
    if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        QTreeWidgetItem* item = tree->itemAt(pos);
        if (item) {
            target = objectOf(item);
            selectTreeItem(tree, item);
            // Any other tree is handled as the control value tree.
            if (group == NavGroup::Devices)
                OnDeviceListSelection();
            else if (group == NavGroup::DeviceTypes)
                OnDeviceTypeSelection();
            else
                OnControlValueSelection();
        }
        emit contextMenuRequested(group, target, tree->viewport()->mapToGlobal(pos));
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        if (QListWidgetItem* row = list->itemAt(pos)) {
            target = objectOf(row);
            list->setCurrentItem(row);
        }
        emit contextMenuRequested(group, target, list->viewport()->mapToGlobal(pos));
    }
}

}  // namespace ov::editor

/*
 * Shows the configuration's access entries as a two-column account list and, beside it, an
 * administrator box and a tree of every device's measures ticked for the selected entry. Each
 * selection change runs showAccountRights, which repaints the right side from the selected entry.
 * The person's ticks and box clicks write back into that entry through measureItemChanged and
 * adminClicked, and each marks the document modified. Rows and tree items hold raw pointers to
 * model objects in their item data, so the account list is rebuilt after every add or delete.
 */
#include "configeditor/forms/frm_user_list.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <unordered_map>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/dialogs/account_icons.h"
#include "configeditor/dialogs/account_picker.h"
#include "configeditor/forms/form_host.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/qt_text.h"
#include "model/config.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;

namespace {

// Account rows keep their access entry under kEntryRole; measure-tree items keep their device or
// named item under kObjectRole.
constexpr int kEntryRole = Qt::UserRole;
constexpr int kObjectRole = Qt::UserRole + 1;

// The caller must name the type that was stored under the role, since the cast is not checked; an
// item with nothing under the role yields nullptr, because an empty QVariant converts to 0.
template <typename T>
T* pointerOf(const QTreeWidgetItem* item, int role) {
    return reinterpret_cast<T*>(item->data(0, role).value<quintptr>());
}

// The pointer is stored as an integer so QVariant can carry it without the model type being
// registered with Qt.
QVariant pointerData(const void* pointer) {
    return QVariant::fromValue(reinterpret_cast<quintptr>(pointer));
}

// Gives a list the same background colour as the other lists of the form family.
void styleList(QTreeWidget* list) {
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, CBitmapFrm::kListBackground);
    list->setPalette(palette);
}

}  // namespace

// The name service defaults to the system one; every widget is a child of body(), so the frame
// owns and deletes them.
CfrmUserList::CfrmUserList(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, toQString(text::kUserListCaption), parent),
      m_names(&systemNameService()),
      m_accounts(new QTreeWidget(body())),
      m_measures(new QTreeWidget(body())),
      m_admin(new QCheckBox(toQString(text::kAdministrator), body())),
      m_allMeasures(new QLabel(toQString(text::kAllMeasuresVisible), body())),
      m_emptyNote(new QLabel(toQString(text::kAccessListEmpty), body())),
      m_add(new gui::CHyperButtonEx(toQString(text::kAddUserButton), body())),
      m_delete(new gui::CHyperButtonEx(toQString(text::kDeleteUserButton), body())) {
    m_accounts->setObjectName(latin("accounts"));
    m_accounts->setRootIsDecorated(false);
    m_accounts->setAllColumnsShowFocus(true);
    m_accounts->setSelectionMode(QAbstractItemView::SingleSelection);
    m_accounts->setHeaderLabels(
        {toQString(text::kColumnAccountName), toQString(text::kColumnFolder)});
    m_accounts->header()->setSectionResizeMode(QHeaderView::Stretch);
    m_accounts->setContextMenuPolicy(Qt::CustomContextMenu);
    styleList(m_accounts);

    m_measures->setObjectName(latin("measures"));
    m_measures->setHeaderHidden(true);
    m_measures->setToolTip(toQString(text::kHintMeasureRights));
    styleList(m_measures);

    m_admin->setObjectName(latin("administrator"));
    m_admin->setToolTip(toQString(text::kHintAdministrator));
    m_allMeasures->setObjectName(latin("allMeasures"));
    m_add->setObjectName(latin("add"));
    m_add->SetTooltipText(toQString(text::kHintAddUser));
    // The add button shows the icon of the account looked up for the Everyone SID.
    m_add->setPictures(accountIcon(lookupSid(*m_names, kEveryoneSid)));
    m_delete->setObjectName(latin("delete"));
    m_delete->SetTooltipText(toQString(text::kHintDeleteUser));
    m_delete->setPictures(style()->standardIcon(QStyle::SP_DialogDiscardButton));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addLayout(buttons);
    left->addWidget(m_accounts, 1);
    m_emptyNote->setObjectName(latin("emptyNote"));
    m_emptyNote->setWordWrap(true);
    m_emptyNote->hide();
    left->addWidget(m_emptyNote);
    auto* right = new QVBoxLayout;
    right->addWidget(m_admin);
    right->addWidget(m_allMeasures);
    right->addWidget(m_measures, 1);
    auto* columns = new QHBoxLayout(body());
    columns->setContentsMargins(0, 0, 0, 0);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    connect(m_add, &QPushButton::clicked, this, &CfrmUserList::addAccount);
    connect(m_delete, &QPushButton::clicked, this, &CfrmUserList::deleteSelected);
    // The right side and the command states follow every selection change, including the ones made
    // by selectEntry.
    connect(m_accounts, &QTreeWidget::itemSelectionChanged, this, [this] {
        showAccountRights();
        emit commandStateChanged();
    });
    // The row under the cursor becomes current before the Users menu opens, so menu commands act
    // on it; a click on empty space keeps the old selection.
    connect(m_accounts, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QTreeWidgetItem* item = m_accounts->itemAt(pos))
            m_accounts->setCurrentItem(item);
        this->host().popupContextMenu(MenuId::Users, nullptr,
                                      m_accounts->viewport()->mapToGlobal(pos));
    });
    connect(m_admin, &QCheckBox::clicked, this, &CfrmUserList::adminClicked);
    connect(m_measures, &QTreeWidget::itemChanged, this, &CfrmUserList::measureItemChanged);
    // With no rows yet this leaves the box, the tree and the delete button disabled.
    showAccountRights();
}

int CfrmUserList::designHeight() const {
    return 320;
}

void CfrmUserList::OnInitialUpdate() {
    // The default picker is installed only when setAccountPicker gave none; it reads m_names when
    // called, so it uses whatever name service is set by then.
    if (!m_picker) {
        m_picker = [this](QWidget* parent) -> std::optional<Account> {
            CdlgAccountPicker picker(*m_names, parent);
            if (picker.exec() != QDialog::Accepted)
                return std::nullopt;
            return picker.chosen();
        };
    }
    // The tree is filled first because fillAccountList ends in showAccountRights, which ticks tree
    // items that must already exist.
    fillMeasureTree();
    // The first entry is shown selected with its rights, not merely as the current row.
    const qlm_snmp_config* config = GetDocument().config();
    fillAccountList(config && !config->access_entries().empty() ? config->access_entries().front()
                                                                : nullptr);
    emit commandStateChanged();
}

// Add depends only on a configuration being loaded; delete needs a selected row.
bool CfrmUserList::isCommandEnabled(CommandId id) const {
    switch (id) {
        case CommandId::AddUser:
            return GetDocument().config() != nullptr;
        case CommandId::DeleteUser:
            return selectedEntry() != nullptr;
        default:
            return false;
    }
}

bool CfrmUserList::runCommand(CommandId id) {
    switch (id) {
        case CommandId::AddUser:
            addAccount();
            return true;
        case CommandId::DeleteUser:
            deleteSelected();
            return true;
        default:
            return false;
    }
}

// The list allows single selection only, so the first selected item is the only one.
qlm_snmp_access_entry* CfrmUserList::selectedEntry() const {
    const QList<QTreeWidgetItem*> selected = m_accounts->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    return pointerOf<qlm_snmp_access_entry>(selected.front(), kEntryRole);
}

// An entry with no row, nullptr included, clears the selection. setCurrentItem is not blocked
// here, so the selection signal repaints the rights.
void CfrmUserList::selectEntry(const qlm_snmp_access_entry* entry) {
    for (int i = 0; i < m_accounts->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_accounts->topLevelItem(i);
        if (pointerOf<qlm_snmp_access_entry>(item, kEntryRole) == entry) {
            m_accounts->setCurrentItem(item);
            m_accounts->scrollToItem(item);
            return;
        }
    }
    m_accounts->clearSelection();
}

void CfrmUserList::fillAccountList(const qlm_snmp_access_entry* select) {
    {
        // Blocking keeps clear() and the inserts from firing selection changes while rows are half
        // built; selectEntry and showAccountRights run once the blocker is gone.
        const QSignalBlocker quiet(m_accounts);
        m_accounts->clear();
        if (qlm_snmp_config* config = GetDocument().config()) {
            for (qlm_snmp_access_entry* entry : config->access_entries()) {
                const Account account = lookupSid(*m_names, entry->sid());
                auto* item = new QTreeWidgetItem(m_accounts);
                // An account the name service no longer knows is shown by its SID, so it can
                // still be seen and removed.
                item->setText(0, account.resolved() ? account.name : toQString(entry->sid()));
                item->setText(1, account.domain);
                item->setIcon(0, accountIcon(account));
                item->setData(0, kEntryRole, pointerData(entry));
            }
        }
    }
    selectEntry(select);
    // The note appears only when a configuration is loaded and it has no entries.
    m_emptyNote->setVisible(GetDocument().config() && m_accounts->topLevelItemCount() == 0);
    showAccountRights();
    emit commandStateChanged();
}

// Devices become top-level items that cannot be ticked; measures become tickable leaves; any other
// kind becomes a group that later items can hang under.
void CfrmUserList::fillMeasureTree() {
    const QSignalBlocker quiet(m_measures);
    m_measures->clear();
    qlm_snmp_config* config = GetDocument().config();
    if (!config)
        return;
    const QVector<QImage>& icons = GetDocument().smallIcons();
    // An icon index outside the small icon list gives an empty icon rather than an out-of-range
    // read.
    const auto iconOf = [&](const qlm_snmp_named_object* object) {
        const int index = object->icon_index();
        return index >= 0 && index < icons.size() ? QIcon(QPixmap::fromImage(icons[index]))
                                                  : QIcon();
    };
    for (qlm_snmp_device* device : config->devices()) {
        auto* deviceItem = new QTreeWidgetItem(m_measures);
        deviceItem->setText(0, toQString(device->name()));
        deviceItem->setIcon(0, iconOf(device));
        deviceItem->setData(0, kObjectRole, pointerData(device));
        deviceItem->setFlags(deviceItem->flags() & ~Qt::ItemIsUserCheckable);
        // The map is rebuilt per device, so an item is only ever placed under a group of its own
        // device. A group is found only if it came earlier in the list: for group G then measure M
        // with parent G, M goes under G; if M came first, M goes under the device item.
        std::unordered_map<const qlm_snmp_named_item*, QTreeWidgetItem*> items;
        for (qlm_snmp_named_item* object : device->measures()) {
            const auto parent = items.find(object->parent());
            auto* item = new QTreeWidgetItem(parent != items.end() ? parent->second : deviceItem);
            item->setText(0, toQString(object->name()));
            item->setIcon(0, iconOf(object));
            item->setData(0, kObjectRole, pointerData(object));
            if (object->kind() == kind_measure) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(0, Qt::Unchecked);
            } else {
                item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
                items[object] = item;
            }
        }
    }
    m_measures->expandAll();
}

// Every tick is cleared, then the ticks of a non-administrator entry are set from its measure
// list. The all-measures label shows for an administrator and also for a non-administrator with an
// empty list; in that case the tree stays enabled with no ticks.
void CfrmUserList::showAccountRights() {
    const QSignalBlocker quiet(m_measures);
    m_showing = true;
    const qlm_snmp_access_entry* entry = selectedEntry();
    for (QTreeWidgetItemIterator it(m_measures); *it; ++it)
        if ((*it)->flags() & Qt::ItemIsUserCheckable)
            (*it)->setCheckState(0, Qt::Unchecked);
    m_admin->setEnabled(entry != nullptr);
    m_admin->setChecked(entry && entry->admin() != 0);
    m_allMeasures->setVisible(entry && (entry->admin() != 0 || entry->measure_count() == 0));
    m_measures->setEnabled(entry && entry->admin() == 0);
    m_delete->setEnabled(entry != nullptr);
    m_add->setEnabled(GetDocument().config() != nullptr);
    if (entry && entry->admin() == 0) {
        for (QTreeWidgetItemIterator it(m_measures); *it; ++it) {
            QTreeWidgetItem* item = *it;
            if (!(item->flags() & Qt::ItemIsUserCheckable))
                continue;
            // Only measure-kind items were made tickable in fillMeasureTree, so the item holds a
            // qlm_snmp_measure.
            const auto* measure = pointerOf<qlm_snmp_measure>(item, kObjectRole);
            if (entry->index_of_measure(measure->id()) >= 0) {
                item->setCheckState(0, Qt::Checked);
                // The tree is scrolled to each ticked measure in turn, so it ends showing the last
                // one.
                m_measures->scrollToItem(item);
            }
        }
    }
    m_showing = false;
}

// With no selected entry the click is undone by repainting, which resets the box.
void CfrmUserList::adminClicked(bool checked) {
    qlm_snmp_access_entry* entry = selectedEntry();
    if (!entry) {
        showAccountRights();
        return;
    }
    // The measure list is left as it is, so clearing the box later brings the entry's former ticks
    // back.
    entry->set_admin(checked ? 1 : 0);
    showAccountRights();
    GetDocument().setModified(true);
}

// Only the person's ticks on measure items are acted on. The tick is compared with the entry's
// membership, so a repeated signal in the same state neither adds a measure twice nor removes a
// missing one.
void CfrmUserList::measureItemChanged(QTreeWidgetItem* item, int) {
    if (m_showing || !(item->flags() & Qt::ItemIsUserCheckable))
        return;
    qlm_snmp_access_entry* entry = selectedEntry();
    auto* measure = pointerOf<qlm_snmp_measure>(item, kObjectRole);
    if (entry && entry->admin() == 0) {
        const int index = entry->index_of_measure(measure->id());
        if (item->checkState(0) == Qt::Checked && index < 0)
            entry->add_measure(measure);
        else if (item->checkState(0) != Qt::Checked && index >= 0)
            entry->remove_measure_at(index);
        GetDocument().setModified(true);
    }
    // For an administrator entry, or when no entry is selected, the repaint reverts the tick the
    // person just made.
    showAccountRights();
}

// An account with an empty SID is treated like a cancel. A new entry starts as administrator.
void CfrmUserList::addAccount() {
    qlm_snmp_config* config = GetDocument().config();
    if (!config || !m_picker)
        return;
    const std::optional<Account> account = m_picker(this);
    if (!account || account->sid.empty())
        return;
    // An account already on the list is shown rather than listed twice with rights of its own.
    const int existing = config->find_access_entry_by_sid(account->sid);
    if (existing >= 0) {
        selectEntry(config->access_entry_at(existing));
        return;
    }
    auto entry = std::make_unique<qlm_snmp_access_entry>();
    entry->set_sid(account->sid);
    entry->set_admin(1);
    // The config takes the moved entry and returns a pointer to it; the rebuilt list then selects
    // that entry.
    qlm_snmp_access_entry* added = config->add_access_entry(std::move(entry));
    GetDocument().setModified(true);
    fillAccountList(added);
}

void CfrmUserList::deleteSelected() {
    qlm_snmp_config* config = GetDocument().config();
    qlm_snmp_access_entry* entry = selectedEntry();
    if (!config || !entry)
        return;
    // An entry the configuration no longer holds is left alone.
    const int index = config->index_of_access_entry(entry);
    if (index < 0)
        return;
    config->remove_access_entry(index);
    GetDocument().setModified(true);
    // The rebuilt list has no selection, so no row points at the removed entry.
    fillAccountList(nullptr);
}

}  // namespace ov::editor

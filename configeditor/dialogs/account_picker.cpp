/*
 * Presents a searchable picker over the accounts the name service enumerates; they are read once
 * at construction into m_listed. Every change of the search text calls showRows, which asks
 * filterAccounts for matches, rebuilds the tree from m_rows and stores each row's index into
 * m_rows as the item's user data. accept reads that index back to fill m_chosen. Enter in the
 * search field goes to takeTypedText rather than to the Ok button, and Ok is enabled only while a
 * row is selected.
 */
#include "configeditor/dialogs/account_picker.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "configeditor/core/editor_strings.h"
#include "configeditor/dialogs/account_icons.h"
#include "desktop/common/gradient_colors.h"
#include "desktop/common/guicommon_strings.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;

namespace {

// An unresolved account reads as unknown whatever its kind; an Other kind also ends on the unknown
// text after the switch.
QString kindText(const Account& account) {
    if (!account.resolved())
        return toQString(text::kKindUnknown);
    switch (account.kind) {
        case AccountKind::User:
            return toQString(text::kKindUser);
        case AccountKind::Group:
            return toQString(text::kKindGroup);
        case AccountKind::WellKnownGroup:
            return toQString(text::kKindWellKnown);
        case AccountKind::Other:
            break;
    }
    return toQString(text::kKindUnknown);
}

// Users and groups show their numeric id, for example "uid 1000". Well-known groups and other
// kinds show their SID string instead.
QString idText(const Account& account) {
    switch (account.kind) {
        case AccountKind::User:
            return latin("uid ") + QString::number(account.id);
        case AccountKind::Group:
            return latin("gid ") + QString::number(account.id);
        case AccountKind::WellKnownGroup:
        case AccountKind::Other:
            break;
    }
    return toQString(account.sid);
}

}  // namespace

// m_listed is filled only here; each later search filters this list together with the name service
// instead of enumerating again.
CdlgAccountPicker::CdlgAccountPicker(const NameService& names, QWidget* parent)
    : CTransparentImageDialog(parent),
      m_names(names),
      m_listed(allAccounts(names)),
      m_search(new QLineEdit(this)),
      m_list(new QTreeWidget(this)),
      m_status(new QLabel(this)),
      m_ok(nullptr) {
    setObjectName(latin("CdlgAccountPicker"));
    setWindowTitle(toQString(text::kPickerTitle));
    setGradient(Qt::white, gui::inactiveCaptionGradient());

    auto* prompt = new QLabel(toQString(text::kPickerPrompt), this);
    prompt->setBuddy(m_search);
    m_search->setObjectName(latin("search"));
    m_search->setClearButtonEnabled(true);

    m_list->setObjectName(latin("accounts"));
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels({toQString(text::kColumnAccountName), toQString(text::kColumnKind),
                             toQString(text::kColumnId)});
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(false);
    m_status->setObjectName(latin("status"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // m_ok is kept so that updateButtons can enable or disable it; it is null only until this
    // line.
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(gui::strings::text(gui::strings::ok));
    buttons->button(QDialogButtonBox::Cancel)->setText(gui::strings::text(gui::strings::cancel));

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(prompt);
    searchRow->addWidget(m_search, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    resize(520, 420);

    // Each keystroke refilters the list. A double-click and the button box's accepted signal both
    // go through the overridden accept, so either path takes the selected row.
    connect(m_search, &QLineEdit::textChanged, this, &CdlgAccountPicker::showRows);
    connect(m_search, &QLineEdit::returnPressed, this, &CdlgAccountPicker::takeTypedText);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CdlgAccountPicker::updateButtons);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CdlgAccountPicker::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &CdlgAccountPicker::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CdlgAccountPicker::reject);
    // The Ok button must not take Enter from the text field, which has its own meaning there.
    m_ok->setAutoDefault(false);
    m_ok->setDefault(false);
    // The first fill runs only after m_ok is set and the signals are connected, because showRows
    // ends in updateButtons, which uses m_ok.
    showRows();
    m_search->setFocus();
}

// The tree is cleared and rebuilt on every call. Column 0 holds the name (or the SID when
// unresolved) with its icon, plus the row's position in m_rows as Qt::UserRole data. That index
// stays valid until the next rebuild replaces m_rows.
void CdlgAccountPicker::showRows() {
    m_rows = filterAccounts(m_listed, m_names, m_search->text());
    m_list->clear();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Account& account = m_rows[i];
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, account.resolved() ? account.name : toQString(account.sid));
        item->setIcon(0, accountIcon(account));
        item->setText(1, kindText(account));
        item->setText(2, idText(account));
        item->setData(0, Qt::UserRole, static_cast<int>(i));
    }
    // A single match is made current so that Enter or Ok takes it at once; with two or more
    // matches nothing is preselected.
    if (m_rows.size() == 1)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    // The status line shows the not-found text only for an empty result and is cleared otherwise.
    m_status->setText(m_rows.empty() ? toQString(text::kPickerNotFound) : QString());
    updateButtons();
}

void CdlgAccountPicker::updateButtons() {
    m_ok->setEnabled(!m_list->selectedItems().isEmpty());
}

void CdlgAccountPicker::takeTypedText() {
    if (m_rows.size() == 1 || !m_list->selectedItems().isEmpty()) {
        accept();
        return;
    }
    // The exact pass compares the trimmed text with column 0, case included. For example, with
    // rows adm and admins shown and "adm" typed, it selects adm and accepts. With no exact match
    // the dialog stays open.
    const QString typed = m_search->text().trimmed();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->text(0) == typed) {
            m_list->setCurrentItem(item);
            break;
        }
    }
    if (!m_list->selectedItems().isEmpty())
        accept();
}

void CdlgAccountPicker::accept() {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    // The index comes from item data, so it is checked against m_rows; an out-of-range index
    // leaves the dialog open with m_chosen unchanged.
    const int row = selected.front()->data(0, Qt::UserRole).toInt();
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    m_chosen = m_rows[static_cast<size_t>(row)];
    CTransparentImageDialog::accept();
}

}  // namespace ov::editor

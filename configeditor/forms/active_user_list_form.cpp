/*
 * Shows the document's list of connected clients in a read-only, single-selection tree, one row
 * per client in the order the document keeps them. refresh has the document fetch the list again
 * and then rebuilds the rows through fill. disconnectSelected hands the selected client to
 * disconnectActiveUser and rebuilds without fetching. A row's index is also its index into the
 * document's list, so selectedUser holds only while the rows match that list, which fill keeps by
 * rebuilding every row. Each rebuild and each selection change emits selectionChanged.
 */
#include "configeditor/forms/active_user_list_form.h"

#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "configeditor/core/active_user_rules.h"
#include "configeditor/core/command_table.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/forms/form_host.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;

namespace {

// The row's icon comes from the picture that connectionTypePicture gives for the application type;
// None gives an empty icon.
QIcon connectionIcon(const QStyle* style, int32_t applicationType) {
    switch (connectionTypePicture(applicationType)) {
        case ConnectionPicture::Viewer:
            return style->standardIcon(QStyle::SP_DesktopIcon);
        case ConnectionPicture::Editor:
            return style->standardIcon(QStyle::SP_FileDialogDetailedView);
        case ConnectionPicture::None:
            break;
    }
    return {};
}

// A command's menu text from the command table; an id the table lacks gives an empty string, so
// its menu entry has no text.
QString commandText(CommandId id) {
    const CommandSpec* spec = findCommand(id);
    return spec ? toQString(spec->text) : QString();
}

}  // namespace

CfrmActiveUserList::CfrmActiveUserList(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, toQString(text::kActiveUsersCaption), parent),
      m_grid(new QTreeWidget(body())) {
    m_grid->setObjectName(latin("activeUsers"));
    m_grid->setRootIsDecorated(false);
    m_grid->setUniformRowHeights(true);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QStringList headers;
    for (const char* column : text::kActiveUserColumns)
        headers << toQString(column);
    m_grid->setHeaderLabels(headers);
    // Every column as wide as its title and texts (the last too, whose title is the longest):
    // a narrow pane scrolls rather than cut the last column.
    m_grid->header()->setStretchLastSection(false);
    QPalette palette = m_grid->palette();
    palette.setColor(QPalette::Base, kListBackground);
    m_grid->setPalette(palette);

    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    // The body's own margin would leave a wide frame around the grid.
    body()->setContentsMargins(5, 5, 5, 5);

    connect(m_grid, &QTreeWidget::itemSelectionChanged, this,
            [this] { emit selectionChanged(hasSelection()); });
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            &CfrmActiveUserList::openContextMenu);
}

void CfrmActiveUserList::OnInitialUpdate() {
    refresh();
}

const ActiveUser* CfrmActiveUserList::selectedUser() const {
    const QList<QTreeWidgetItem*> selected = m_grid->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    // The item's top-level index is taken as the index into the document's list; the range check
    // returns null when the grid holds a row the list no longer has.
    const int row = m_grid->indexOfTopLevelItem(selected.first());
    const QVector<ActiveUser>& users = GetDocument().activeUsers();
    return row >= 0 && row < users.size() ? &users[row] : nullptr;
}

// Any other id returns false and is left to the caller.
bool CfrmActiveUserList::onFrameCommand(int id) {
    switch (static_cast<CommandId>(id)) {
        case CommandId::RefreshActiveUsers:
            refresh();
            return true;
        case CommandId::DisconnectUser:
            disconnectSelected();
            return true;
        default:
            return false;
    }
}

void CfrmActiveUserList::refresh() {
    GetDocument().fetchActiveUsers();
    fill();
}

void CfrmActiveUserList::disconnectSelected() {
    // With no row selected this passes null; fill then rebuilds from the document's current list
    // without fetching it again.
    disconnectActiveUser(GetDocument(), selectedUser());
    fill();
}

void CfrmActiveUserList::fill() {
    // The selection goes with the cleared items, so the emit at the end of fill reports no
    // selection.
    m_grid->clear();
    const QLocale locale;
    for (const ActiveUser& user : GetDocument().activeUsers()) {
        auto* item = new QTreeWidgetItem(m_grid);
        item->setText(0, connectionTypeText(user.applicationType));
        item->setIcon(0, connectionIcon(style(), user.applicationType));
        item->setData(0, Qt::UserRole, user.userId);
        item->setText(1, user.domain);
        item->setText(2, user.account);
        item->setText(3, user.computer);
        // The cap on column widths below can cut the computer text; the tooltip still shows it
        // whole.
        item->setToolTip(3, user.computer);
        item->setText(4, user.principal);
        item->setText(5, formatDateTime(user.connectTime, locale));
        item->setText(6, formatDateTime(user.lastActivity, locale));
    }
    // A long computer text (its name with every address) must not push the times out of view.
    constexpr int kWidestColumn = 180;
    for (int column = 0; column < m_grid->columnCount(); ++column) {
        m_grid->resizeColumnToContents(column);
        // A cut text has its tooltip; a cut title would have none.
        const int widest = std::max(kWidestColumn, m_grid->header()->sectionSizeHint(column));
        // The cap is the larger of 180 and the title's own width: a column whose texts need 300
        // pixels and whose title needs 120 is cut to 180, while a title needing 220 lets the
        // column keep up to 220.
        if (m_grid->columnWidth(column) > widest)
            m_grid->setColumnWidth(column, widest);
    }
    emit selectionChanged(hasSelection());
}

void CfrmActiveUserList::openContextMenu(const QPoint& position) {
    // A right-click first selects the row under the cursor, so the disconnect entry acts on the
    // clicked row; a click on empty space keeps the current selection.
    if (QTreeWidgetItem* item = m_grid->itemAt(position))
        m_grid->setCurrentItem(item);
    QMenu menu(this);
    menu.addAction(commandText(CommandId::RefreshActiveUsers), this, &CfrmActiveUserList::refresh);
    QAction* disconnect = menu.addAction(commandText(CommandId::DisconnectUser), this,
                                         &CfrmActiveUserList::disconnectSelected);
    disconnect->setEnabled(hasSelection());
    menu.exec(m_grid->viewport()->mapToGlobal(position));
}

}  // namespace ov::editor

/*
 * Shows the document's small and big icon lists as two list widgets whose items are labelled by
 * their index, keeps their current rows in step, and edits pictures through context-menu actions.
 * Focus and right-clicks set m_target, the list a new or replacing picture is sized for;
 * markedIndex is the small list's current row. Each edit copies the document's lists, applies an
 * edit function, hands the result to setIcons and refills both widgets. OnInitialUpdate decides
 * whether the actions are enabled and gives the lists their content.
 */
#include "configeditor/forms/icon_list_form.h"

#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

namespace {

// The big list lays pictures out as a wrapping icon grid; the small one as rows from top to
// bottom, wrapping into columns. For a w×h size the big cell is w+24 by h+28 and the small cell
// w+48 by h+6, so a 32×32 size would give 56×60 and 80×38.
QListWidget* makeList(IconTarget target, QWidget* parent) {
    auto* list = new QListWidget(parent);
    const QSize size = iconSize(target);
    list->setIconSize(size);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setWrapping(true);
    list->setUniformItemSizes(true);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    if (target == IconTarget::Big) {
        list->setViewMode(QListView::IconMode);
        list->setGridSize(QSize(size.width() + 24, size.height() + 28));
    } else {
        list->setViewMode(QListView::ListMode);
        list->setFlow(QListView::TopToBottom);
        list->setGridSize(QSize(size.width() + 48, size.height() + 6));
    }
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, CBitmapFrm::kListBackground);
    list->setPalette(palette);
    return list;
}

// The current row survives a refill while it is still in range; after the last picture is deleted
// it falls off the end and nothing stays marked. Blocking keeps the refill from mirroring rows
// into the other list.
void fill(QListWidget* list, const QVector<QImage>& icons) {
    const int mark = list->currentRow();
    const QSignalBlocker blocker(list);
    list->clear();
    for (int i = 0; i < icons.size(); ++i)
        list->addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(icons[i])), QString::number(i)));
    if (mark >= 0 && mark < list->count())
        list->setCurrentRow(mark);
}

}  // namespace

CfrmIconList::CfrmIconList(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, gui::toQString(text::kSettingsIcons), parent),
      m_small(makeList(IconTarget::Small, body())),
      m_big(makeList(IconTarget::Big, body())),
      m_notice(new QLabel(body())),
      m_add(new QAction(gui::toQString(text::kCmdAddIcon), this)),
      m_edit(new QAction(gui::toQString(text::kCmdEditIcon), this)),
      m_delete(new QAction(gui::toQString(text::kCmdDeleteIcon), this)) {
    m_small->setObjectName(QStringLiteral("smallIcons"));
    m_big->setObjectName(QStringLiteral("bigIcons"));
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setWordWrap(true);
    m_notice->hide();

    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_notice);
    layout->addWidget(m_small, 1);
    layout->addWidget(m_big, 1);

    // Both lists share the focus filter and the row mirroring, so marking in either marks the same
    // index in the other.
    for (QListWidget* list : {m_small, m_big}) {
        list->installEventFilter(this);
        connect(list, &QListWidget::currentRowChanged, this,
                [this, list](int row) { markIndex(list, row); });
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint& pos) { openContextMenu(list, pos); });
    }
    connect(m_add, &QAction::triggered, this, &CfrmIconList::OnAddIcon);
    connect(m_edit, &QAction::triggered, this, &CfrmIconList::OnEditIcon);
    connect(m_delete, &QAction::triggered, this, &CfrmIconList::OnDeleteIcon);

    // An empty path from a cancelled dialog is treated by pickIcon as no picture.
    m_picker = [](QWidget* parentWidget) {
        return QFileDialog::getOpenFileName(parentWidget, QString(), QString(),
                                            gui::toQString(text::kIconFileFilter));
    };
}

void CfrmIconList::OnInitialUpdate() {
    // A list the program could not read is sent back as it came; an edit would replace it
    // with what little is shown, so the commands stay off.
    const bool editable = GetDocument().config() && GetDocument().smallIconsError().isEmpty() &&
                          GetDocument().bigIconsError().isEmpty();
    m_notice->setVisible(GetDocument().config() && !editable);
    if (!editable) {
        QStringList why{gui::toQString(text::kIconListsUnreadable)};
        // The notice gives the general text and then each non-empty error, one per line.
        for (const QString& error :
             {GetDocument().smallIconsError(), GetDocument().bigIconsError()})
            if (!error.isEmpty())
                why << error;
        m_notice->setText(why.join(QLatin1Char('\n')));
    }
    for (QAction* action : {m_add, m_edit, m_delete})
        action->setEnabled(editable);
    FillIconList();
}

int CfrmIconList::markedIndex() const {
    return m_small->currentRow();
}

void CfrmIconList::FillIconList() {
    fill(m_small, GetDocument().smallIcons());
    fill(m_big, GetDocument().bigIcons());
}

// Rows are mirrored with the other list blocked, so the mirrored change does not bounce back. An
// index the other list lacks clears its mark.
void CfrmIconList::markIndex(QListWidget* from, int index) {
    QListWidget* other = from == m_small ? m_big : m_small;
    if (other->currentRow() == index)
        return;
    const QSignalBlocker blocker(other);
    if (index >= 0 && index < other->count())
        other->setCurrentRow(index);
    else
        other->setCurrentRow(-1);
    // The small list's mark is the one the commands use, even where the big list has no
    // picture at that index.
    if (from == m_big && index >= 0 && index >= m_small->count()) {
        const QSignalBlocker smallBlocker(m_small);
        m_small->setCurrentRow(-1);
    }
}

// Focus only sets the target; the event always continues to the base filter.
bool CfrmIconList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_small)
            m_target = IconTarget::Small;
        else if (watched == m_big)
            m_target = IconTarget::Big;
    }
    return CBitmapFrm::eventFilter(watched, event);
}

// The right-clicked list becomes the target, and the item under the cursor becomes current, which
// also marks it in the other list before the menu opens.
void CfrmIconList::openContextMenu(QListWidget* list, const QPoint& pos) {
    m_target = list == m_small ? IconTarget::Small : IconTarget::Big;
    if (QListWidgetItem* item = list->itemAt(pos))
        list->setCurrentItem(item);
    QMenu menu(this);
    menu.addAction(m_add);
    menu.addAction(m_delete);
    menu.addAction(m_edit);
    menu.exec(list->viewport()->mapToGlobal(pos));
}

QString CfrmIconList::pickFile() {
    return m_picker ? m_picker(this) : QString();
}

// An edit that returns false leaves the document and both widgets untouched.
void CfrmIconList::apply(const std::function<bool(IconLists&)>& edit) {
    IconLists lists{GetDocument().smallIcons(), GetDocument().bigIcons()};
    if (!edit(lists))
        return;
    GetDocument().setIcons(lists.small, lists.big);
    FillIconList();
}

// The file is loaded at the size of the current target list; a load failure shows its error and
// returns the null image.
QImage CfrmIconList::pickIcon() {
    const QString path = pickFile();
    if (path.isEmpty())
        return {};
    IconFile file = loadIconFile(path, iconSize(m_target));
    if (file.image.isNull())
        GetDocument().prompter().showError(file.error);
    return file.image;
}

// The enabled check also covers direct calls, not only the menu.
void CfrmIconList::OnAddIcon() {
    if (!m_add->isEnabled())
        return;
    const QImage image = pickIcon();
    if (image.isNull())
        return;
    apply([&](IconLists& lists) {
        addIcon(lists, m_target, image);
        return true;
    });
}

void CfrmIconList::OnEditIcon() {
    const int index = markedIndex();
    if (!m_edit->isEnabled() || index < 0)
        return;
    const QImage image = pickIcon();
    if (image.isNull())
        return;
    // The index is the small list's mark even when the big list is the target.
    apply([&](IconLists& lists) { return replaceIcon(lists, m_target, index, image); });
}

void CfrmIconList::OnDeleteIcon() {
    const int index = markedIndex();
    if (!m_delete->isEnabled() || index < 0)
        return;
    // Delete takes no target and works on the marked index alone.
    apply([&](IconLists& lists) { return deleteIcon(lists, index); });
}

}  // namespace ov::editor

/*
 * Keeps a list of text lines in a LineListModel, shows them in a LineView and edits them in place
 * through a LineDelegate, whose line edit gets the code-page validator. The four tool bar actions
 * call newLine, deleteLine, moveUp and moveDown, which change the model and then move the view's
 * current index. Every row insert, remove, move or reset of the model, and every change of the
 * current index, reruns updateActions. Duplicate refusals and editor closes reach the list through
 * queued connections, so they are handled only after the in-place editor has finished closing.
 * layoutStrip places the strip and the view by hand on construction, resize, placement change and
 * enable change.
 */
#include "configeditor/widgets/qlmox_edit_list.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolBar>

#include "configeditor/core/editor_strings.h"
#include "configeditor/core/line_list_model.h"
#include "desktop/common/cp1251_text.h"

namespace ov::editor {

namespace {

enum class Picture { New, Delete, Up, Down };

// The tool bar's pictures, drawn here so they look the same on every platform theme.
QIcon toolIcon(Picture picture) {
    // The pixmap is 16 by 16 to match the tool bar's icon size; the transparent fill leaves only
    // the strokes visible.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (picture) {
        case Picture::New:
            // A plus sign made of two 3-pixel flat-capped strokes that cross at (8, 8).
            painter.setPen(QPen(QColor(0, 128, 0), 3, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(QPointF(8, 2), QPointF(8, 14));
            painter.drawLine(QPointF(2, 8), QPointF(14, 8));
            break;
        case Picture::Delete:
            painter.setPen(QPen(QColor(192, 0, 0), 3, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(QPointF(3, 3), QPointF(13, 13));
            painter.drawLine(QPointF(13, 3), QPointF(3, 13));
            break;
        case Picture::Up:
        case Picture::Down: {
            QPainterPath arrow;
            // The up arrow has its tip at (8, 2), a head 12 pixels wide at y 9 and a shaft from x
            // 6 to x 10 down to y 14; the down arrow is the same shape mirrored, with each y
            // becoming 16 - y (9 becomes 7, 14 becomes 2).
            if (picture == Picture::Up) {
                arrow.moveTo(8, 2);
                arrow.lineTo(14, 9);
                arrow.lineTo(10, 9);
                arrow.lineTo(10, 14);
                arrow.lineTo(6, 14);
                arrow.lineTo(6, 9);
                arrow.lineTo(2, 9);
            } else {
                arrow.moveTo(8, 14);
                arrow.lineTo(14, 7);
                arrow.lineTo(10, 7);
                arrow.lineTo(10, 2);
                arrow.lineTo(6, 2);
                arrow.lineTo(6, 7);
                arrow.lineTo(2, 7);
            }
            // Closing the path joins the last point back to the tip, so the brush fills the whole
            // arrow.
            arrow.closeSubpath();
            painter.setPen(QColor(0, 64, 160));
            painter.setBrush(QColor(64, 128, 224));
            painter.drawPath(arrow);
            break;
        }
    }
    return QIcon(pixmap);
}

// The default refusal notice is a warning box titled with the application's display name.
void messageBoxNotice(QWidget* parent, const QString& message) {
    QMessageBox::warning(parent, QGuiApplication::applicationDisplayName(), message);
}

}  // namespace

// The list view, with the commit of an open in-place editor made reachable.
class CQLMOXEditList::LineView : public QListView {
  public:
    using QListView::QListView;

    // False when no editor was open.
    bool commitOpenEditor() {
        // Outside the editing state nothing is committed, and the false result tells commitEdit to
        // leave any blank lines alone.
        if (state() != QAbstractItemView::EditingState)
            return false;
        // The in-place editor is the viewport's visible child while it is open.
        for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (editor->isVisible()) {
                // commitData writes the editor's text into the model first, where the duplicate
                // check can refuse it; closeEditor with NoHint then closes the editor without
                // moving on to another row.
                commitData(editor);
                closeEditor(editor, QAbstractItemDelegate::NoHint);
                return true;
            }
        return false;
    }
};

// The in-place editor of a line: a line edit that takes only characters of the code page.
class CQLMOXEditList::LineDelegate : public QStyledItemDelegate {
  public:
    explicit LineDelegate(CQLMOXEditList* list) : QStyledItemDelegate(list), m_list(list) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // The base delegate builds the editor; only a QLineEdit gets the validator and the signal.
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setObjectName(QStringLiteral("lineEditor"));
            line->setValidator(new gui::Cp1251Validator(line));
            // The signal is sent on the list, not the delegate, so the owner can add its own
            // checks to each new editor.
            emit m_list->lineEditorOpened(line);
        }
        return editor;
    }

  private:
    CQLMOXEditList* m_list;
};

CQLMOXEditList::CQLMOXEditList(QWidget* parent)
    : QWidget(parent),
      m_model(new LineListModel(this)),
      m_view(new LineView(this)),
      m_strip(new QWidget(this)),
      m_toolBar(new QToolBar(m_strip)),
      m_notice(&messageBoxNotice) {
    m_view->setObjectName(QStringLiteral("lines"));
    m_strip->setObjectName(QStringLiteral("toolbarStrip"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new LineDelegate(this));
    // Editing starts on a double-click, the platform's edit key, or a click on the row that is
    // already selected.
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setFont(QFont(QString::fromUtf8(text::kEditListFont), 10));

    // Base is set for every colour group, so the background stays the same when the list is
    // disabled or loses focus; disabled text takes the disabled WindowText colour.
    QPalette colours = m_view->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Base, kBackground);
    colours.setColor(QPalette::Disabled, QPalette::Text,
                     colours.color(QPalette::Disabled, QPalette::WindowText));
    m_view->setPalette(colours);

    m_strip->setAutoFillBackground(true);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setContentsMargins(0, 0, 0, 0);
    m_toolBar->setStyleSheet(QStringLiteral("QToolBar { border: 0px; padding: 0px; }"));
    m_new = m_toolBar->addAction(toolIcon(Picture::New), QString::fromUtf8(text::kEditListNew),
                                 this, &CQLMOXEditList::newLine);
    m_delete =
        m_toolBar->addAction(toolIcon(Picture::Delete), QString::fromUtf8(text::kEditListDelete),
                             this, &CQLMOXEditList::deleteLine);
    m_up = m_toolBar->addAction(toolIcon(Picture::Up), QString::fromUtf8(text::kEditListUp), this,
                                &CQLMOXEditList::moveUp);
    m_down = m_toolBar->addAction(toolIcon(Picture::Down), QString::fromUtf8(text::kEditListDown),
                                  this, &CQLMOXEditList::moveDown);
    m_toolBar->adjustSize();

    // The model's edited signal is passed on as the list's own.
    connect(m_model, &LineListModel::edited, this, &CQLMOXEditList::edited);
    // The refusal comes from inside the in-place editor's commit; it is told once the editor
    // has closed, so a message box never opens over a half-closed editor.
    connect(m_model, &LineListModel::duplicateRefused, this, &CQLMOXEditList::showRefusal,
            Qt::QueuedConnection);
    // A new entry left blank or refused goes once its editor has closed (queued: the view
    // finishes closing the editor first).
    connect(m_view->itemDelegate(), &QAbstractItemDelegate::closeEditor, m_model,
            &LineListModel::removeBlankLines, Qt::QueuedConnection);
    // Every change to the rows recomputes which commands are enabled.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CQLMOXEditList::updateActions);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &CQLMOXEditList::updateActions);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, &CQLMOXEditList::updateActions);
    connect(m_model, &QAbstractItemModel::modelReset, this, &CQLMOXEditList::updateActions);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CQLMOXEditList::updateActions);
    // With no rows and no current index, row is -1, so delete, up and down all start disabled.
    updateActions();
    layoutStrip();
}

CQLMOXEditList::~CQLMOXEditList() = default;

QStringList CQLMOXEditList::lines() const {
    return m_model->lines();
}

void CQLMOXEditList::setLines(const QStringList& lines) {
    m_model->setLines(lines);
}

bool CQLMOXEditList::duplicateCheck() const {
    return m_model->duplicateCheck();
}

void CQLMOXEditList::setDuplicateCheck(bool on) {
    m_model->setDuplicateCheck(on);
}

void CQLMOXEditList::PlaceToolbar(int code) {
    // Any code other than kToolbarHidden becomes kToolbarTop; for example, 0 or 5 both place the
    // strip above the list.
    m_placement = code == kToolbarHidden ? kToolbarHidden : kToolbarTop;
    layoutStrip();
}

int CQLMOXEditList::stripHeight() const {
    // The two extra pixels are the one-pixel margins above and below the tool bar inside the
    // strip.
    return m_toolBar->sizeHint().height() + 2;
}

void CQLMOXEditList::layoutStrip() {
    const int width = this->width();
    if (m_placement == kToolbarHidden) {
        m_strip->hide();
        m_view->setGeometry(0, 0, width, height());
        return;
    }
    // The strip ends one pixel above the list; the tool bar lies one pixel inside it.
    const int strip = stripHeight();
    // For example, with a tool bar hint height of 22 the strip is 24 high, the tool bar sits at y
    // 1 with height 22, and the view starts at y 25.
    m_strip->setGeometry(0, 0, width, strip);
    m_toolBar->setGeometry(1, 1, qMin(m_toolBar->sizeHint().width(), qMax(0, width - 1)),
                           strip - 2);
    m_view->setGeometry(0, strip + 1, width, qMax(0, height() - strip - 1));
    // A disabled list takes no commands: its tool bar goes, while the strip stays as the
    // list's header, so the list keeps its place without a hole above it.
    m_strip->show();
    // Only the tool bar follows the enabled state; the strip itself stays shown.
    m_toolBar->setVisible(isEnabled());
}

void CQLMOXEditList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutStrip();
    // After a resize the current row is scrolled back into view.
    if (m_view->currentIndex().isValid())
        m_view->scrollTo(m_view->currentIndex());
}

void CQLMOXEditList::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Enabling or disabling the list shows or hides the tool bar through layoutStrip.
    if (event->type() == QEvent::EnabledChange)
        layoutStrip();
}

QSize CQLMOXEditList::sizeHint() const {
    QSize hint = m_view->sizeHint();
    // The extra 1 is the pixel gap between the strip and the list.
    if (m_placement != kToolbarHidden)
        hint.rheight() += stripHeight() + 1;
    return hint;
}

QSize CQLMOXEditList::minimumSizeHint() const {
    QSize hint = m_view->minimumSizeHint();
    if (m_placement != kToolbarHidden)
        hint.rheight() += stripHeight() + 1;
    // The width is kept wide enough for every tool bar button plus the strip's 1-pixel margins.
    hint.setWidth(qMax(hint.width(), m_toolBar->sizeHint().width() + 2));
    return hint;
}

void CQLMOXEditList::updateActions() {
    // For example, with 3 rows and row 2 current, delete and up are enabled and down is disabled.
    const int row = m_view->currentIndex().isValid() ? m_view->currentIndex().row() : -1;
    const int count = m_model->rowCount();
    m_delete->setEnabled(row >= 0);
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row < count - 1);
}

QListView* CQLMOXEditList::listView() const {
    return m_view;
}

void CQLMOXEditList::commitEdit() {
    // The editor is closed here and not through its delegate, so the blank line a refused
    // or empty entry leaves is removed here as well.
    if (m_view->commitOpenEditor())
        m_model->removeBlankLines();
}

void CQLMOXEditList::newLine() {
    // A blank line already waiting for its text is the new entry.
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->index(row).data().toString().trimmed().isEmpty()) {
            m_view->setCurrentIndex(m_model->index(row));
            m_view->edit(m_model->index(row));
            return;
        }
    // appendBlankLine returns the new row, which becomes current and opens for editing at once.
    const QModelIndex index = m_model->index(m_model->appendBlankLine());
    m_view->setCurrentIndex(index);
    m_view->edit(index);
}

void CQLMOXEditList::deleteLine() {
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid())
        return;
    const int row = current.row();
    m_model->removeLine(row);
    // The current index stays on the same row, or on the last row if that one is gone; removing
    // row 2 of 3 leaves row 1 current. Removing the only row leaves nothing current.
    if (m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(qMin(row, m_model->rowCount() - 1)));
    updateActions();
}

void CQLMOXEditList::moveUp() {
    const int row = m_view->currentIndex().isValid() ? m_view->currentIndex().row() : -1;
    // The current index follows the line only when moveLine reports that it moved; updateActions
    // runs either way.
    if (m_model->moveLine(row, -1))
        m_view->setCurrentIndex(m_model->index(row - 1));
    updateActions();
}

void CQLMOXEditList::moveDown() {
    const int row = m_view->currentIndex().isValid() ? m_view->currentIndex().row() : -1;
    if (m_model->moveLine(row, 1))
        m_view->setCurrentIndex(m_model->index(row + 1));
    updateActions();
}

void CQLMOXEditList::showRefusal(const QString& text) {
    if (m_notice)
        m_notice(this, QString::fromUtf8(text::kDuplicateLine).arg(text.trimmed()));
}

}  // namespace ov::editor

/*
 * Builds the shared frame of the editor's forms: a caption strip over a body widget, an optional
 * big icon painted left of the body, and the binding of text fields to commit callbacks. A user
 * edit in a bound field only makes it the pending field and marks the document modified; its text
 * reaches the model through commitField when the field loses the focus, when another bound field
 * starts an edit, or through commitTypedText, which runs on the document's commitRequested. A
 * commit that changed an object reports it to the document. Tree helpers keep a model object's
 * pointer in an item's data and read it back.
 */
#include "configeditor/forms/bitmap_form.h"

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/forms/code_page_guard.h"
#include "configeditor/forms/form_host.h"
#include "configeditor/widgets/qlmox_edit_list.h"
#include "desktop/common/cp1251_text.h"
#include "desktop/common/gradient_colors.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

FormHost::~FormHost() = default;

std::unique_ptr<gui::ServiceClient> FormHost::connectToServer(const QString& serverName,
                                                              const gui::ServerAccount& account,
                                                              gui::ServiceError& error) {
    // Errors come back in `error`; the returned client is whatever ConnectToServer gives.
    gui::ServerConnector connector{gui::ConnectionEnvironment{}};
    return connector.ConnectToServer(error, account, serverName);
}

namespace {

// The caption strip: the form's title on a gradient that fades across the width. A title
// wider than the pane ends in "..." and shows whole as the tooltip, so a long title never
// widens the pane.
class CaptionStrip : public QLabel {
  public:
    CaptionStrip(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setObjectName(QStringLiteral("caption"));
        setFixedHeight(CBitmapFrm::kCaptionHeight);
        QFont big = font();
        big.setPixelSize(24);
        setFont(big);
        setIndent(8);
    }

    // A zero minimum width lets the layout make the strip narrower than its title; paintEvent then
    // elides the title.
    QSize minimumSizeHint() const override { return {0, CBitmapFrm::kCaptionHeight}; }

  protected:
    // The text is drawn here rather than by QLabel, so it can be elided to the indented area over
    // the gradient.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        gui::paintHorizontalGradient(painter, rect(), gui::inactiveCaptionGradient(), Qt::white);
        const QRect area = textArea();
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(area, static_cast<int>(alignment()),
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }

    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // The tooltip is worked out again on every resize, from the full title's width against the
        // text area's.
        const bool cut = fontMetrics().horizontalAdvance(text()) > textArea().width();
        setToolTip(cut ? text() : QString());
    }

  private:
    // The indent comes off both sides: with indent 8, a 200-pixel strip leaves 184 pixels of text.
    QRect textArea() const { return contentsRect().adjusted(indent(), 0, -indent(), 0); }
};

constexpr int kBodyGap = 10;

}  // namespace

QImage formIconImage(const QVector<QImage>& icons, int index) {
    if (index < 0 || index >= icons.size() || icons[index].isNull())
        return {};
    // Scaled to fit 64 by 64 with its aspect kept, then made ARGB32 so each scan line can be read
    // as QRgb values.
    QImage image = icons[index]
                       .scaled(CBitmapFrm::kIconSize, CBitmapFrm::kIconSize, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == 0x00FFFFFFu)
                line[x] = qRgba(255, 255, 255, 0);
    }
    return image;
}

CBitmapFrm::CBitmapFrm(FormHost& host, const QString& caption, QWidget* parent)
    : CGradientFrm(parent),
      m_host(host),
      m_caption(new CaptionStrip(caption, this)),
      m_body(new QWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_caption);
    layout->addWidget(m_body, 1);
    m_body->setContentsMargins(kBodyGap, kBodyGap, kBodyGap, kBodyGap);
    // Connected here, so every form writes its pending text whenever the document emits
    // commitRequested.
    connect(&GetDocument(), &EditorDocument::commitRequested, this, &CBitmapFrm::commitTypedText);
}

CBitmapFrm::~CBitmapFrm() = default;

EditorDocument& CBitmapFrm::GetDocument() const {
    return m_host.document();
}

void CBitmapFrm::setMode(int) {}

void CBitmapFrm::OnInitialUpdate() {}

int CBitmapFrm::designHeight() const {
    return sizeHint().height();
}

QString CBitmapFrm::caption() const {
    return m_caption->text();
}

void CBitmapFrm::SetFormIcon(int index) {
    m_iconIndex = index;
    m_icon = formIconImage(GetDocument().bigIcons(), index);
    // The controls start right of the icon when there is one.
    const int left = m_icon.isNull() ? kBodyGap : kIconPosition.x() + kIconSize + kBodyGap;
    m_body->setContentsMargins(left, kBodyGap, kBodyGap, kBodyGap);
    update();
}

void CBitmapFrm::paintEvent(QPaintEvent* event) {
    // The gradient goes first and the icon is painted over it.
    CGradientFrm::paintEvent(event);
    if (m_icon.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QRect(kIconPosition, QSize(kIconSize, kIconSize)), m_icon);
}

void CBitmapFrm::bindText(QLineEdit* edit, TextCommit commit) {
    // Every bound text goes into the configuration; a number field keeps its own validator
    // behind the code-page check.
    guardCodePage(edit);
    // Each binding keeps a reader of its field's text, so commitField works alike for every kind
    // of field.
    m_bindings.push_back({edit, std::move(commit), [edit] { return edit->text(); }});
    // textEdited, unlike textChanged, is the person's typing only, never the form's loading.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { OnEditChange(edit); });
    // The filter catches the focus-out that commits the field.
    edit->installEventFilter(this);
}

template <typename TextField>
void CBitmapFrm::bindTextField(TextField* edit, TextCommit commit) {
    // A character outside the configuration's code page never reaches the text.
    guardCodePage(edit);
    // Multi-line fields are read as plain text.
    m_bindings.push_back({edit, std::move(commit), [edit] { return edit->toPlainText(); }});
    // The program's setPlainText reports its change while the document counts as modified
    // and clears the mark only afterwards; it runs with undo switched off, which typing,
    // pasting and the placeholder insertion never do.
    connect(edit, &TextField::textChanged, this, [this, edit] {
        QTextDocument* text = edit->document();
        // A paste the guard is taking back changes nothing.
        if (!gui::fitsCp1251(edit->toPlainText()))
            return;
        if (text->isModified() && text->isUndoRedoEnabled())
            OnEditChange(edit);
    });
    edit->installEventFilter(this);
}

void CBitmapFrm::bindText(QPlainTextEdit* edit, TextCommit commit) {
    bindTextField(edit, std::move(commit));
}

void CBitmapFrm::bindText(QTextEdit* edit, TextCommit commit) {
    bindTextField(edit, std::move(commit));
}

void CBitmapFrm::OnEditChange(QWidget* field) {
    // Without a configuration, an edit is neither pending nor marks the document.
    if (!GetDocument().config())
        return;
    // Another field still pending (typing moved without a focus change) is written first.
    if (m_pendingField && m_pendingField != field)
        commitField(m_pendingField);
    // Committing the previous field first keeps at most one field pending.
    m_pendingField = field;
    GetDocument().setModified(true);
}

void CBitmapFrm::commitTypedText() {
    if (m_pendingField)
        commitField(m_pendingField);
    // A line still open in an edit list is the person's text as well.
    for (CQLMOXEditList* list : findChildren<CQLMOXEditList*>())
        list->commitEdit();
}

// Linear search; null for a field that was never bound or whose widget is gone.
CBitmapFrm::Binding* CBitmapFrm::bindingOf(QObject* field) {
    for (Binding& binding : m_bindings)
        if (binding.field == field)
            return &binding;
    return nullptr;
}

void CBitmapFrm::commitField(QObject* field) {
    Binding* binding = bindingOf(field);
    // Only the pending field is written, so a field that loses the focus without an edit writes
    // nothing.
    if (!binding || m_pendingField != field)
        return;
    // The pending mark is cleared before the commit runs, so text the commit refuses is not tried
    // again.
    m_pendingField = nullptr;
    // The multi-line field's modified flag is reset at each commit, so it marks only edits made
    // since then.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        plain->document()->setModified(false);
    else if (auto* rich = qobject_cast<QTextEdit*>(field))
        rich->document()->setModified(false);
    if (qlm_snmp_named_object* changed = binding->commit(binding->text()))
        reportObjectChanged(changed);
}

bool CBitmapFrm::eventFilter(QObject* watched, QEvent* event) {
    // The event is never consumed; commitField's pending check drops a focus-out from a field with
    // no edit.
    if (event->type() == QEvent::FocusOut)
        commitField(watched);
    return CGradientFrm::eventFilter(watched, event);
}

void CBitmapFrm::reportObjectChanged(qlm_snmp_named_object* object) {
    GetDocument().objectChangedBy(object, this);
}

void CBitmapFrm::SetObjectTreeItem(const qlm_snmp_named_object* object, QTreeWidget& tree,
                                   QTreeWidgetItem* item, bool repaint) const {
    // A null item or object leaves the item untouched.
    if (item == nullptr || object == nullptr)
        return;
    const QVector<QImage>& icons = GetDocument().smallIcons();
    const int index = object->icon_index();
    // The small icon is shown only for an index inside the list with a non-null image; otherwise
    // the item gets an empty icon.
    item->setIcon(0, index >= 0 && index < icons.size() && !icons[index].isNull()
                         ? QIcon(QPixmap::fromImage(icons[index]))
                         : QIcon());
    // The object's pointer is kept as void* with const removed; treeItemObject reads it back.
    item->setData(0, kObjectRole,
                  QVariant::fromValue(const_cast<void*>(static_cast<const void*>(object))));
    item->setText(0, gui::toQString(object->name()));
    if (repaint)
        tree.viewport()->repaint();
}

QTreeWidgetItem* CBitmapFrm::InsertObjectTreeItem(QTreeWidgetItem* parent, QTreeWidget& tree,
                                                  const qlm_snmp_named_object* object) const {
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
    SetObjectTreeItem(object, tree, item);
    return item;
}

qlm_snmp_named_object* CBitmapFrm::treeItemObject(const QTreeWidgetItem* item) {
    if (item == nullptr)
        return nullptr;
    const QVariant data = item->data(0, kObjectRole);
    // An item whose data under kObjectRole holds no void*, such as one not filled by
    // SetObjectTreeItem, gives null.
    if (data.metaType() != QMetaType::fromType<void*>())
        return nullptr;
    return static_cast<qlm_snmp_named_object*>(data.value<void*>());
}

CfrmEmpty::CfrmEmpty(QWidget* parent) : CGradientFrm(parent) {
    setObjectName(QStringLiteral("CfrmEmpty"));
    // A blank pane reads as broken: it says what to do.
    auto* note = new QLabel(gui::toQString(text::kEmptyPane), this);
    note->setObjectName(QStringLiteral("emptyNote"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
}

}  // namespace ov::editor

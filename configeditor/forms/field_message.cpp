#include "configeditor/forms/field_message.h"

#include <QEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace ov::editor {

namespace {

constexpr int kNoteTime = 6000;
constexpr int kNoteGap = 2;

class RefusalNote : public QLabel {
  public:
    explicit RefusalNote(QWidget* window) : QLabel(window), m_timer(new QTimer(this)) {
        setObjectName(QStringLiteral("refusalNote"));
        setWordWrap(true);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(true);
        setFrameShape(QFrame::Box);
        setMargin(3);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
        colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
        setPalette(colours);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    }

    void showFor(QWidget* field, const QString& text) {
        if (m_field)
            m_field->removeEventFilter(this);
        m_field = field;
        field->installEventFilter(this);
        setText(text);
        QWidget* window = parentWidget();
        // As wide as the field, within the window; below it, or above when there is no room.
        const int width = qBound(qMin(200, window->width()), field->width(), window->width());
        setFixedWidth(width);
        adjustSize();
        const QPoint below = field->mapTo(window, QPoint(0, field->height() + kNoteGap));
        QPoint at = below;
        if (below.y() + height() > window->height())
            at.setY(field->mapTo(window, QPoint(0, 0)).y() - kNoteGap - height());
        at.setX(qBound(0, at.x(), qMax(0, window->width() - width)));
        at.setY(qMax(0, at.y()));
        move(at);
        show();
        raise();
        m_timer->start(kNoteTime);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_field &&
            (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide))
            hide();
        return false;
    }

  private:
    QTimer* m_timer;
    QPointer<QWidget> m_field;
};

}  // namespace

void showNoteBeside(QWidget* field, const QString& text) {
    if (!field)
        return;
    QWidget* window = field->window();
    auto* note = dynamic_cast<RefusalNote*>(noteBeside(window));
    if (!note)
        note = new RefusalNote(window);
    note->showFor(field, text);
}

QLabel* noteBeside(QWidget* window) {
    return window ? window->findChild<QLabel*>(QStringLiteral("refusalNote"),
                                               Qt::FindDirectChildrenOnly)
                  : nullptr;
}

FieldMessage::FieldMessage(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("fieldMessage"));
    setWordWrap(true);
    setStyleSheet(QStringLiteral("color: #a00000;"));
    hide();
}

void FieldMessage::showRefusal(const QString& text) {
    setText(text);
    show();
}

void FieldMessage::clearRefusal() {
    clear();
    hide();
}

QValidator* makeNumberValidator(QObject* parent) {
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\s*[+-]?\\d*([.,]\\d*)?([eE][+-]?\\d*)?\\s*$")),
        parent);
}

QValidator* makeWholeNumberValidator(QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,19}$")),
                                           parent);
}

}  // namespace ov::editor

/*
 * Draws the link button by hand instead of through the style: an optional frame, then a picture
 * and caption centred as one block, then a dotted focus rectangle. Hover state lives in
 * m_hovering, set by the enter and leave events and cleared on disabling; setHovering repaints
 * only when the value actually changes. Setters that change the size (pictures, boldness) also
 * call updateGeometry so that layouts ask sizeHint again, while colour and shape setters only
 * repaint.
 */
#include "hyper_button_ex.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionButton>
#include <QToolTip>

namespace ov::gui {
namespace {
constexpr int corner_radius = 6;  // half of the 13 pixel corner ellipse
constexpr int text_margin = 6;
}  // namespace

CHyperButtonEx::CHyperButtonEx(QWidget* parent) : CHyperButtonEx(QString(), parent) {}

CHyperButtonEx::CHyperButtonEx(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The tooltip's light yellow with black text, whatever the style's own colours are.
    QPalette tip = QToolTip::palette();
    tip.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xBF));
    tip.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(tip);
}

void CHyperButtonEx::SetTooltipText(const QString& text) {
    setToolTip(text);
}

void CHyperButtonEx::setPictures(const QIcon& normal, const QIcon& hover) {
    m_normal = normal;
    m_hover = hover;
    updateGeometry();
    update();
}

void CHyperButtonEx::setBackgroundColors(const QColor& normal, const QColor& hover) {
    m_background = normal;
    m_hoverBackground = hover;
    update();
}

void CHyperButtonEx::setTextColors(const QColor& normal, const QColor& hover) {
    m_text = normal;
    m_hoverText = hover;
    update();
}

void CHyperButtonEx::setUnderline(Underline mode) {
    m_underline = mode;
    update();
}

void CHyperButtonEx::setBold(bool bold) {
    m_bold = bold;
    updateGeometry();
    update();
}

void CHyperButtonEx::setRounded(bool rounded) {
    m_rounded = rounded;
    update();
}

QSize CHyperButtonEx::sizeHint() const {
    QFont f = font();
    f.setBold(m_bold);
    const QFontMetrics metrics(f);
    // For a 50-pixel caption with a picture: 50 + 2×6 + 16 + 2 = 80 pixels.
    int width = metrics.horizontalAdvance(text()) + 2 * text_margin;
    if (!m_normal.isNull())
        width += picture_size + (text().isEmpty() ? 0 : picture_gap);
    // With a 13-pixel font line: max(13, 16) + 12 = 28.
    const int height = std::max(metrics.height(), picture_size) + 2 * text_margin;
    return {width, height};
}

void CHyperButtonEx::setHovering(bool hovering) {
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    update();
}

void CHyperButtonEx::enterEvent(QEnterEvent* event) {
    if (isEnabled() && !isDown())
        setHovering(true);
    QPushButton::enterEvent(event);
}

void CHyperButtonEx::leaveEvent(QEvent* event) {
    // Qt reports the leave at once, so the hover look ends without polling the cursor.
    if (!isDown())
        setHovering(false);
    QPushButton::leaveEvent(event);
}

void CHyperButtonEx::changeEvent(QEvent* event) {
    // Disabling clears the hover look at once; re-enabling does not restore it until the mouse
    // enters again.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        setHovering(false);
    QPushButton::changeEvent(event);
}

void CHyperButtonEx::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    QRect area = rect();

    // Flat buttons show a frame only while pressed; framed ones always.
    const bool framed = !isFlat() || isDown();
    QColor fill = palette().color(QPalette::Button);
    // Only a framed, enabled button uses its own background colours; flat or disabled ones fill
    // with the palette's button colour, and a flat one is filled only while pressed.
    if (enabled && !isFlat())
        fill = m_hovering ? m_hoverBackground : m_background;
    if (!isFlat() || isDown()) {
        painter.setPen(framed ? palette().color(QPalette::Mid) : Qt::transparent);
        painter.setBrush(fill);
        // The half-pixel inset puts the antialiased one-pixel outline on whole pixels instead of
        // blurring it across two.
        const QRectF frame = QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_rounded)
            painter.drawRoundedRect(frame, corner_radius, corner_radius);
        else
            painter.drawRect(frame);
    }

    QFont f = font();
    f.setBold(m_bold);
    f.setUnderline(enabled && (m_underline == Underline::Always ||
                               (m_underline == Underline::WhileHovering && m_hovering)));
    painter.setFont(f);
    const QFontMetrics metrics(f);
    const QString caption = text();
    const int textWidth = caption.isEmpty() ? 0 : metrics.horizontalAdvance(caption);
    const bool hasPicture = !m_normal.isNull();
    const int gap = hasPicture && textWidth > 0 ? picture_gap : 0;
    const int total = (hasPicture ? picture_size : 0) + gap + textWidth;
    // Picture and text are centred as one block: in a 100-pixel-wide button with a total of 80, x
    // starts 10 pixels in.
    int x = area.x() + (area.width() - total) / 2;
    if (isDown())
        area.translate(1, 1), x += 1;

    if (hasPicture) {
        // The hover picture is used only if one was given; otherwise the normal picture stays
        // while hovering.
        const QIcon& icon = m_hovering && !m_hover.isNull() ? m_hover : m_normal;
        const QRect pictureRect(x, area.y() + (area.height() - picture_size) / 2, picture_size,
                                picture_size);
        icon.paint(&painter, pictureRect, Qt::AlignCenter,
                   enabled ? QIcon::Normal : QIcon::Disabled);
        x += picture_size + gap;
    }
    if (textWidth > 0) {
        painter.setPen(enabled ? (m_hovering ? m_hoverText : m_text)
                               : palette().color(QPalette::Disabled, QPalette::ButtonText));
        const QRect textRect(x, area.y(), textWidth, area.height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, caption);
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The focus rectangle uses the unshifted rect(), so it stays put while the caption moves
        // on press.
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

}  // namespace ov::gui

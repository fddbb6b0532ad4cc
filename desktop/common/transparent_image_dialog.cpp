/*
 * Paints a horizontal gradient from m_left to m_right as the background, then the icon over it at
 * icon_margin; each setter stores its value and calls update so the change shows.
 */
#include "transparent_image_dialog.h"

#include "gradient_colors.h"

#include <QPainter>

namespace ov::gui {

CTransparentImageDialog::CTransparentImageDialog(QWidget* parent) : QDialog(parent) {
    // The right color starts from inactiveCaptionGradient; the left stays white.
    m_right = inactiveCaptionGradient();
}

void CTransparentImageDialog::setGradient(const QColor& left, const QColor& right) {
    m_left = left;
    m_right = right;
    update();
}

void CTransparentImageDialog::setDialogIcon(const QIcon& icon) {
    m_icon = icon;
    setWindowIcon(icon);
    update();
}

void CTransparentImageDialog::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paintHorizontalGradient(painter, rect(), m_left, m_right);
    if (!m_icon.isNull())
        m_icon.paint(&painter, icon_margin, icon_margin, icon_size, icon_size);
}

}  // namespace ov::gui

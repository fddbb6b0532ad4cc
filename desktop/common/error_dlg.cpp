/*
 * Builds the error box: a bold, selectable, word-wrapped plain-text message above a right-aligned
 * close link that accepts the dialog; message() reads the text back from the label.
 */
#include "error_dlg.h"

#include "gradient_colors.h"
#include "guicommon_strings.h"
#include "hyper_button_ex.h"
#include "qt_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace ov::gui {

CErrorDlg::CErrorDlg(const QString& message, QWidget* parent)
    : CTransparentImageDialog(parent),
      m_message(new QLabel(message, this)),
      m_close(new CHyperButtonEx(strings::text(strings::close), this)) {
    setObjectName(latin("CErrorDlg"));
    setWindowTitle(strings::text(strings::error_title));
    setGradient(Qt::white, errorGradient());
    // The application's own icon is preferred; the style's critical-message icon is used only when
    // none is set.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    setDialogIcon(icon);

    m_message->setObjectName(latin("message"));
    QFont bold = m_message->font();
    bold.setBold(true);
    m_message->setFont(bold);
    // Plain text, so a message with angle brackets or ampersands is shown literally rather than
    // read as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setMinimumWidth(320);

    m_close->setObjectName(latin("close"));
    m_close->setFlat(true);
    m_close->setPictures(style()->standardIcon(QStyle::SP_DialogCloseButton));
    m_close->SetTooltipText(strings::text(strings::close_tip));
    // Default button, so Enter closes the box as well as a click.
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    // Room for the icon drawn in the corner.
    layout->setContentsMargins(icon_margin + icon_size + 10, 12, 12, 8);
    layout->addWidget(m_message, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    // The message wraps between the label's 320-pixel minimum and this 640-pixel cap.
    setMaximumWidth(640);
}

QString CErrorDlg::message() const {
    return m_message->text();
}

}  // namespace ov::gui

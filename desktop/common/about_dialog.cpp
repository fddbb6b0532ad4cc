#include "about_dialog.h"

#include "gradient_colors.h"
#include "guicommon_strings.h"
#include "hyper_button_ex.h"
#include "model/shared_helpers.h"
#include "qt_text.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace ov::gui {

QString versionText(uint32_t file_version_high, uint32_t file_version_low) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(file_version_high >> 16)
        .arg(file_version_high & 0xFFFF)
        .arg(file_version_low >> 16)
        .arg(file_version_low & 0xFFFF);
}

QString programVersionText() {
    uint32_t high = 0;
    uint32_t low = 0;
    uint32_t product_high = 0;
    uint32_t product_low = 0;
    get_module_version(nullptr, high, low, product_high, product_low);
    return versionText(high, low);
}

CAboutDialog::CAboutDialog(const QString& program_name, QWidget* parent)
    : CTransparentImageDialog(parent),
      m_version(new QLabel(this)),
      m_mail(new CHyperButtonEx(strings::text(strings::write_us), this)),
      m_site(new CHyperButtonEx(strings::text(strings::our_site), this)) {
    setObjectName(latin("CAboutDialog"));
    setWindowTitle(strings::text(strings::about_command));
    setGradient(Qt::white, inactiveCaptionGradient());
    QIcon icon = QApplication::windowIcon();
    // Without an application icon the style's computer icon stands in, so the dialog's icon area
    // is never empty.
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    setDialogIcon(icon);

    auto* name = new QLabel(program_name, this);
    name->setObjectName(latin("program"));
    QFont big = name->font();
    big.setBold(true);
    // The name is 1.3 times the default size; for example, 9 points becomes 11.7.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    name->setFont(big);
    m_version->setObjectName(latin("version"));
    m_version->setText(strings::text(strings::about_version) + QLatin1Char(' ') +
                       programVersionText());
    auto* note = new QLabel(strings::text(strings::about_copyright), this);
    note->setWordWrap(true);

    m_mail->setObjectName(latin("mail"));
    m_mail->setFlat(true);
    m_mail->setUnderline(CHyperButtonEx::Underline::WhileHovering);
    m_mail->setPictures(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_mail->SetTooltipText(strings::text(strings::write_us_tip));
    // The lambdas capture nothing and read the target text anew at each click.
    connect(m_mail, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(strings::text(strings::support_mail))); });
    m_site->setObjectName(latin("site"));
    m_site->setFlat(true);
    m_site->setUnderline(CHyperButtonEx::Underline::WhileHovering);
    m_site->setPictures(style()->standardIcon(QStyle::SP_DirHomeIcon));
    m_site->SetTooltipText(strings::text(strings::our_site_tip));
    connect(m_site, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(strings::text(strings::web_site))); });

    auto* ok = new QPushButton(strings::text(strings::ok), this);
    ok->setObjectName(latin("ok"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    // The left margin clears the icon column the base dialog draws: icon_margin plus icon_size
    // plus 12 pixels.
    layout->setContentsMargins(icon_margin + icon_size + 12, 12, 14, 10);
    layout->addWidget(name);
    layout->addWidget(m_version);
    layout->addWidget(note);
    layout->addSpacing(6);
    auto* links = new QHBoxLayout;
    links->addWidget(m_mail);
    links->addWidget(m_site);
    links->addStretch();
    links->addWidget(ok);
    layout->addLayout(links);
}

QString CAboutDialog::versionShown() const {
    return m_version->text();
}

}  // namespace ov::gui

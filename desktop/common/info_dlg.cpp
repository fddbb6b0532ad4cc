/*
 * Builds the information box from the error box, changing its object name, title and gradient, and
 * giving it the standard information icon when the application has no window icon.
 */
#include "info_dlg.h"

#include "gradient_colors.h"
#include "guicommon_strings.h"
#include "qt_text.h"

#include <QApplication>
#include <QStyle>

namespace ov::gui {

CInfoDlg::CInfoDlg(const QString& message, QWidget* parent) : CErrorDlg(message, parent) {
    setObjectName(latin("CInfoDlg"));
    setWindowTitle(strings::text(strings::info_title));
    setGradient(Qt::white, infoGradient());
    if (QApplication::windowIcon().isNull())
        setDialogIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
}

}  // namespace ov::gui

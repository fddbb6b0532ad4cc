/*
 * Shows the widget so it lays out and paints, grabs it into a pixmap, hides it again and saves the
 * PNG.
 */
#include "widget_shot.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

namespace ov::gui {

bool saveWidgetShot(QWidget& widget, const QString& path, QString* error, QSize size) {
    widget.ensurePolished();
    widget.adjustSize();
    if (size.isValid())
        widget.resize(size);
    widget.show();
    // Lets pending layout and paint events run before the grab.
    QApplication::processEvents();
    const QPixmap picture = widget.grab();
    widget.hide();
    if (picture.isNull() || !picture.save(path, "PNG")) {
        if (error != nullptr)
            *error = QStringLiteral("Could not write the picture %1").arg(path);
        return false;
    }
    return true;
}

}  // namespace ov::gui

#pragma once
// Renders a widget to a PNG file, for the screenshot programs that let a reviewer see every
// window without running the programs.
#include <QSize>
#include <QString>

class QWidget;

namespace ov::gui {

// Lays the widget out at the given size (its size hint when empty), renders it through
// QWidget::grab and writes the PNG. False with the reason in error when the file could not
// be written.
bool saveWidgetShot(QWidget& widget, const QString& path, QString* error = nullptr,
                    QSize size = {});

}  // namespace ov::gui

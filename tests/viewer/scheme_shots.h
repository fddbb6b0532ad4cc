#pragma once
// The scheme page's screens, written by viewer_shots through its saver.
#include <QSize>
#include <functional>

class QWidget;

namespace ov::viewer::testing {

using ShotSaver = std::function<void(QWidget& widget, const char* name, QSize size)>;

// Opens a frame of its own over the fake service and saves the scheme page's screens;
// false when the page could not be set up.
bool saveSchemeShots(const ShotSaver& save);

}  // namespace ov::viewer::testing

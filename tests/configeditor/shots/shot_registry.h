#pragma once
// The editor's screenshot program: every file *_shots.cpp of this folder registers the
// pictures of its forms and dialogs with OV_EDITOR_SHOTS, and the program writes them all.
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

#include "configeditor/support/editor_fixture.h"

class QWidget;

namespace ov::editor::shots {

// The smallest screen the editor is laid out for. Every picture is also written as it shows
// there: a dialog or window at most this large, a form at the size the right pane of a
// window of this size gives it (measured from the real window at start).
inline constexpr QSize kSmallScreen{800, 600};

// What a shot function gets: a fresh document loaded with the sample configuration (and the
// shipped icon lists), a fake form host, and the writer of the pictures.
class ShotContext {
  public:
    explicit ShotContext(QString folder) : m_folder(std::move(folder)) {}

    // A fixture of its own for each shot function, so one shot's edits never show in another.
    testing::EditorFixture& fixture() { return m_fixture; }
    // Writes <folder>/<name>.png at `size` (the widget's size hint when empty), and
    // <name>_800x600.png as the widget shows on the small screen.
    void save(QWidget& widget, const QString& name, QSize size = {});
    // Writes <folder>/<name>.png at exactly `size`, without a small-screen copy (the caller
    // lays out a window at each size itself).
    void saveExact(QWidget& widget, const QString& name, QSize size);
    // Records a failure naming what was not shown; false when `shown` is false, so a caller
    // takes no picture of a window that does not show what its name says.
    bool require(bool shown, const QString& what);

    // The right pane's size in a main window of kSmallScreen; set once by the program.
    static QSize smallPaneSize;

    QStringList failures;
    int written = 0;

  private:
    QString m_folder;
    testing::EditorFixture m_fixture;
};

using ShotFunction = std::function<void(ShotContext&)>;

struct ShotRegistration {
    ShotRegistration(const char* group, ShotFunction function);
};
struct RegisteredShots {
    const char* group;
    ShotFunction function;
};
std::vector<RegisteredShots>& registeredShots();

}  // namespace ov::editor::shots

#define OV_SHOTS_CAT2(a, b) a##b
#define OV_SHOTS_CAT(a, b) OV_SHOTS_CAT2(a, b)
// OV_EDITOR_SHOTS("forms of a device") { ctx.save(form, "device_form"); }
#define OV_EDITOR_SHOTS(group)                                                             \
    static void OV_SHOTS_CAT(ovShots, __LINE__)(::ov::editor::shots::ShotContext & ctx);   \
    static const ::ov::editor::shots::ShotRegistration OV_SHOTS_CAT(ovShotsReg, __LINE__)( \
        group, &OV_SHOTS_CAT(ovShots, __LINE__));                                          \
    static void OV_SHOTS_CAT(ovShots, __LINE__)(::ov::editor::shots::ShotContext & ctx)

// The scheme page's pictures for viewer_shots: a server room on the default picture with a
// temperature in alarm (its glow), a humidity within its bounds, a door contact drawn by its
// state picture, a measure with a long Cyrillic name wrapped under it, and one indicator
// showing the user's own picture with its value, selected with its handles; then small
// indicators side by side, each name in a column of its own.
#include "viewer/scheme_shots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>

#include "model/config_items.h"
#include "model/measure_types.h"
#include "viewer/chart_window.h"
#include "viewer/core/client_readers.h"
#include "viewer/frame_fixture.h"
#include "viewer/scheme_page.h"

namespace ov::viewer::testing {

namespace {

class SilentPrompter final : public SchemePrompter {
  public:
    QString picture;
    QString choosePicture(QWidget*, const QString&) override { return picture; }
    std::optional<QFont> chooseFont(QWidget*, const QFont&) override { return std::nullopt; }
    void showError(QWidget*, const QString& message) override {
        std::fprintf(stderr, "scheme page: %s\n", message.toUtf8().constData());
    }
};

// The frame configuration plus what the scheme shows besides meters: a contact type at
// position 6 of the type list (the state pictures), a door on it, and a long name.
std::shared_ptr<qlm_snmp_config> schemeConfig() {
    auto config = makeFrameConfig();
    int id = 30;
    while (config->measure_type_count() < 6) {
        config->add_measure_type(std::make_unique<qlm_snmp_measure_type_float>(
            id, "Резерв " + std::to_string(id), 0, ""));
        ++id;
    }
    auto* contact = config->add_measure_type(
        std::make_unique<qlm_snmp_measure_type_float>(40, "Контакты", 0, ""));
    qlm_snmp_device* server = findDevice(config.get(), 100);
    server->append_measure_item(std::make_unique<qlm_snmp_measure>(
        107, "Дверь серверной", 5, nullptr, snmp_oid{1, 3, 6, 7}, 1.0, contact, 0.0));
    server->append_measure_item(std::make_unique<qlm_snmp_measure>(
        108, "Температура воздуха на входе в стойку кондиционирования №2", 5, nullptr,
        snmp_oid{1, 3, 6, 8}, 1.0, config->find_measure_type(10), 0.0));
    server->append_measure_item(
        std::make_unique<qlm_snmp_measure>(109, "Освещение", 5, nullptr, snmp_oid{1, 3, 6, 9}, 1.0,
                                           config->find_measure_type(10), 0.0));
    return config;
}

// A lamp for the indicator with the user's picture, on white (drawn transparent).
QString lampPicture(const QTemporaryDir& dir) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 80, 20), 2));
    p.setBrush(QColor(255, 225, 60));
    p.drawEllipse(QRectF(14, 6, 36, 36));
    p.setBrush(QColor(120, 120, 130));
    p.drawRect(QRectF(24, 42, 16, 14));
    p.end();
    const QString path = dir.filePath(QStringLiteral("лампа.png"));
    image.save(path);
    return path;
}

}  // namespace

bool saveSchemeShots(const ShotSaver& save) {
    QTemporaryDir dir;
    FrameFixture f(schemeConfig());
    const double t = 63850000000.0;
    f.script->setTable(tableOf({{t, t + 300}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}));
    // Температура above its check at 25, Влажность, the door open (0), the long name, the
    // light on.
    f.script->setValues(tableOf({{31.7, 44.2, 0.0, 18.4, 1.0}}));
    MainFrame& frame = *f.frame;
    frame.resize(1100, 760);
    frame.show();
    frame.Reconnect();

    ChartWindow* w = frame.newWindow();
    for (int32_t measure : {101, 103, 107, 108, 109})
        w->document().AddMeasureColumn(100, measure);
    w->document().setTitle(QStringLiteral("Серверная: схема"));
    frame.subWindowOf(w)->showMaximized();
    SchemePage* page = w->schemePage();
    SilentPrompter prompter;
    page->setPrompter(&prompter);
    w->activatePage(ChartPage::Scheme);
    QElapsedTimer timer;
    timer.start();
    auto settle = [&] {
        while (w->document().isLoading() || !w->isInitialised()) {
            if (timer.elapsed() > 20000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return true;
    };
    if (!settle())
        return false;
    w->refreshShownPage();
    if (!settle() || page->layout().items().size() != 5) {
        std::fprintf(stderr, "the scheme page's indicators did not arrive\n");
        return false;
    }

    SchemeLayout& layout = page->layout();
    layout.items()[0].setRect(QRect(120, 90, 128, 64));  // Температура, in alarm
    layout.items()[1].setRect(QRect(430, 90, 128, 64));  // Влажность
    layout.items()[2].setRect(QRect(660, 250, 64, 64));  // the door, open
    layout.items()[3].setRect(QRect(160, 330, 96, 48));  // the long name
    layout.items()[4].setRect(QRect(470, 330, 64, 64));  // the light, the user's picture
    layout.select(4);
    prompter.picture = lampPicture(dir);
    page->chooseNormalPicture();
    layout.select(1);
    page->zoomTo(100);
    QCoreApplication::processEvents();
    save(*w, "scheme_page", QSize(900, 600));

    // Fitted to a smaller window: the picture shrinks with its indicators.
    frame.subWindowOf(w)->showNormal();
    frame.subWindowOf(w)->setGeometry(0, 0, 620, 440);
    page->setFitToWindow(true);
    QCoreApplication::processEvents();
    save(*w, "scheme_page_fitted", QSize(620, 440));

    // Small indicators side by side as a new page places them: each name in its own column,
    // long ones wrapped or broken, none running into the next.
    page->setFitToWindow(false);
    frame.subWindowOf(w)->setGeometry(0, 0, 760, 440);
    for (size_t i = 0; i < layout.items().size(); ++i)
        layout.items()[i].setRect(QRect(20 + 49 * static_cast<int>(i), 40, 48, 48));
    layout.select(-1);
    page->zoomTo(150);
    QCoreApplication::processEvents();
    save(*w, "scheme_page_neighbours", QSize(760, 440));
    return true;
}

}  // namespace ov::viewer::testing

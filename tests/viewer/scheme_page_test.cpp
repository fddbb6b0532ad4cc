// The scheme page inside a measure window over the fake service: indicators appear for the
// window's columns, the mouse moves and sizes them, the context menu offers what the page's
// state allows, and the workspace keeps the layout.
#include <QImage>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <optional>

#include "platform/chart_time.h"
#include "viewer/chart_window.h"
#include "viewer/core/workspace_codec.h"
#include "viewer/frame_fixture.h"
#include "viewer/scheme_page.h"

using namespace ov::viewer;
using namespace ov::viewer::testing;

namespace {

// Answers the page's picture and font questions with whatever the test has preset, and keeps each
// error message instead of showing it, so a test can drive the choosers and count the complaints
// without any dialog opening.
class RecordingSchemePrompter final : public SchemePrompter {
  public:
    // Handed back as the chosen file; clearing it is how a test acts out a cancelled picture
    // dialog, after which the page must neither change nor report anything.
    QString pictureToGive;
    // Left unset, the font chooser answers with no font at all; a test sets it before calling the
    // page's font command.
    std::optional<QFont> fontToGive;
    // Messages kept in the order the page reported them, so tests can check both how many there
    // were and what the first one says.
    QStringList errors;
    QString choosePicture(QWidget*, const QString&) override { return pictureToGive; }
    std::optional<QFont> chooseFont(QWidget*, const QFont&) override { return fontToGive; }
    void showError(QWidget*, const QString& message) override { errors << message; }
};

// Flattens one level of a menu into its labels, with each separator as "-", so a test can compare
// the whole layout of a menu in a single QCOMPARE.
QStringList texts(const QMenu& menu) {
    QStringList out;
    for (QAction* a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Returns the first action whose text matches exactly, or nullptr; it does not look inside
// submenus, so zoom entries are looked up in the submenu of the zoom entry.
QAction* find(const QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// A frame with a window of Сервер's Температура (30, above its check) and Влажность (41),
// shown on its scheme page with both indicators in place.
struct SchemeFixture {
    // `f` is built first from a fresh frame configuration; everything the body does relies on its
    // frame and scripted service.
    SchemeFixture() : f(makeFrameConfig()) {
        const double t = ov::platform::to_chart_time(kNow);
        // History for the window: two timestamps 300 seconds apart, ending now, with one series of
        // two values per column.
        f.script->setTable(tableOf({{t - 300, t}, {22.0, 23.0}, {40.0, 41.0}}));
        // Current values 30 and 41, one per column; `showScheme` waits for item 0 to hold the 30.
        f.script->setValues(tableOf({{30.0, 41.0}}));
        f.frame->resize(1100, 800);
        f.frame->show();
        f.frame->Reconnect();
        window = f.frame->newWindow();
        // A fixed sub-window size keeps the viewport size the same from run to run, which the
        // scroll and fit-zoom checks measure against.
        f.frame->subWindowOf(window)->setGeometry(0, 0, 900, 650);
        // The two columns are added in this order, so the first one becomes item 0 and the second
        // becomes item 1.
        window->document().AddMeasureColumn(100, 101);
        window->document().AddMeasureColumn(100, 103);
        page = window->schemePage();
        // The page keeps a pointer to the fixture's prompter, so every picture or font request
        // from this page is answered by `prompter`.
        page->setPrompter(&prompter);
    }

    // Shows the scheme page and waits until its indicators hold the current values.
    bool showScheme() {
        // Switching to the scheme page starts a load; the first wait lets it finish before the
        // refresh asks for current values.
        window->activatePage(ChartPage::Scheme);
        if (!QTest::qWaitFor([&] { return !window->document().isLoading(); }, 10000))
            return false;
        // Without this refresh the items may still lack the values set by `setValues`, and the
        // second wait would time out.
        window->refreshShownPage();  // the current values
        // Returns false on timeout rather than failing here, so every caller wraps the call in
        // QVERIFY.
        return QTest::qWaitFor(
            [&] {
                return !window->document().isLoading() && page->layout().items().size() == 2 &&
                       page->layout().items()[0].record.value == 30.0;
            },
            10000);
    }

    // Declared first so it is constructed before the constructor body uses it; `window` and `page`
    // stay null until the body assigns them.
    FrameFixture f;
    ChartWindow* window = nullptr;
    SchemePage* page = nullptr;
    RecordingSchemePrompter prompter;
};

}  // namespace

// Each test builds its own `SchemeFixture`, so no frame, window or file is shared between tests.
class SchemePageTest : public QObject {
    Q_OBJECT
  private slots:
    void thePageShowsOneIndicatorPerColumnOnTheDefaultPicture();
    void theMouseMovesAndSizesAnIndicatorAndChoosesItsColumn_data();
    void theMouseMovesAndSizesAnIndicatorAndChoosesItsColumn();
    void theMenuOffersTheIndicatorsKindsAndTheZoomsThePageAllows();
    void aPictureThatCannotBeOpenedKeepsTheDefaultAndSaysSo();
    void aReopenedWorkspaceGivesTheSameRectanglesFontAndPictures();
    void aWindowWhoseSchemeWasNeverShownSavesNoItems();
    void theNamesOfNeighboursNeverRunTogether();
};

void SchemePageTest::thePageShowsOneIndicatorPerColumnOnTheDefaultPicture() {
    SchemeFixture s;
    QVERIFY(s.showScheme());
    // The widget registered for the scheme page is the SchemePage itself, not a wrapper around it.
    QCOMPARE(s.window->page(ChartPage::Scheme), static_cast<QWidget*>(s.page));
    // A default background is present even though no picture path was ever chosen.
    QVERIFY(!s.page->layout().background().isNull());
    QVERIFY(s.page->layout().picturePath().isEmpty());
    const auto& items = s.page->layout().items();
    // The window's meter size (128 x 64), side by side.
    QCOMPARE(items[0].rect(), QRect(0, 0, 128, 64));
    // The second item starts at x 129, which is the first item's width of 128 plus a one-pixel
    // gap.
    QCOMPARE(items[1].rect(), QRect(129, 0, 128, 64));
    // Item 0 shows an alarm because its value of 30 lies above its check, while item 1 at 41 shows
    // none.
    QVERIFY(items[0].alarm);
    QVERIFY(!items[1].alarm);
    QCOMPARE(items[1].record.name, std::string("Влажность"));
}

// Each row starts from item 1 at (129, 0, 128, 64), at the default zoom of 100% where picture
// pixels and viewport pixels coincide.
void SchemePageTest::theMouseMovesAndSizesAnIndicatorAndChoosesItsColumn_data() {
    QTest::addColumn<QPoint>("grab");  // from the item's top-left corner, picture pixels
    QTest::addColumn<QPoint>("drop");  // where the mouse lets go, relative to the grab
    QTest::addColumn<QRect>("expected");
    // Item 1 is at (129, 0, 128, 64).
    QTest::newRow("the body moves") << QPoint(60, 30) << QPoint(100, 80) << QRect(229, 80, 128, 64);
    // The bottom-right corner is dragged far up and left, and the size stops at 5x5 with the
    // top-left corner unmoved.
    QTest::newRow("the bottom-right handle past the corner leaves 5x5")
        << QPoint(126, 62) << QPoint(-200, -100) << QRect(129, 0, 5, 5);
    // The right edge follows the mouse to 126 + 40 = 166 pixels from the left side, so the width
    // becomes 166; the vertical part of the drop, 300, leaves the height at 64.
    QTest::newRow("the right edge") << QPoint(126, 31) << QPoint(40, 300) << QRect(129, 0, 166, 64);
}

void SchemePageTest::theMouseMovesAndSizesAnIndicatorAndChoosesItsColumn() {
    QFETCH(QPoint, grab);
    QFETCH(QPoint, drop);
    QFETCH(QRect, expected);
    SchemeFixture s;
    QVERIFY(s.showScheme());
    QSignalSpy chosen(s.window, &ChartWindow::columnChosen);
    QWidget* viewport = s.page->viewport();
    // Converts the item's position into viewport coordinates, so `grab` is applied to the item as
    // it is drawn on screen.
    const QPoint from = s.page->itemViewportRect(1).topLeft() + grab;
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    QCOMPARE(s.page->layout().selected(), 1);
    // The press alone selects the item and emits `columnChosen` once, and the signal's second
    // argument carries the item index 1.
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(1).toInt(), 1);
    // A move halfway first, then one to the end, so the drag is already under way before the final
    // position is reached.
    QTest::mouseMove(viewport, from + drop / 2);
    QTest::mouseMove(viewport, from + drop);
    QVERIFY(s.page->layout().isDragging());
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, from + drop);
    QVERIFY(!s.page->layout().isDragging());
    QCOMPARE(s.page->layout().items()[1].rect(), expected);
    // Dragging item 1 must leave item 0 where the fixture put it.
    QCOMPARE(s.page->layout().items()[0].rect(), QRect(0, 0, 128, 64));

    // A click on the picture outside every item lets the selection go.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(600, 500));
    // -1 is the layout's value for no selection.
    QCOMPARE(s.page->layout().selected(), -1);
}

void SchemePageTest::theMenuOffersTheIndicatorsKindsAndTheZoomsThePageAllows() {
    SchemeFixture s;
    QVERIFY(s.showScheme());
    const QString zoom = QStringLiteral("Масштаб");
    const QString toWindowSize = QStringLiteral("Масштаб по текущему размеру окна");
    const QString fit = QStringLiteral("Масштаб по размеру окна");

    // On an indicator: its kinds, the value and name switches and the font first.
    std::unique_ptr<QMenu> menu(
        s.page->makeContextMenu(s.page->itemViewportRect(0).center(), nullptr));
    // Asking for the menu over an item selects that item first.
    QCOMPARE(s.page->layout().selected(), 0);
    QCOMPARE(
        texts(*menu),
        (QStringList{QStringLiteral("Вид показателя"), QStringLiteral("Значение показателя"),
                     QStringLiteral("Наименование показателя"), QStringLiteral("Шрифт показателя"),
                     QStringLiteral("-"), QStringLiteral("Фоновое изображение"),
                     QStringLiteral("-"), zoom, QStringLiteral("-"), QStringLiteral("Обновить")}));
    // The first entry's submenu lists the indicator kinds, in the order compared below.
    QMenu* kinds = menu->actions().at(0)->menu();
    QCOMPARE(texts(*kinds),
             (QStringList{QStringLiteral("Шкала"), QStringLiteral("Стандартное изображение"),
                          QStringLiteral("Картинка из файла (норм.)"),
                          QStringLiteral("Картинка из файла (тревога)")}));
    // A fresh indicator shows the meter, so the first kind is checked and the file picture is not.
    QVERIFY(kinds->actions().at(0)->isChecked());
    QVERIFY(!kinds->actions().at(2)->isChecked());
    // Triggering the name entry flips `nameShown` off for the selected item 0.
    find(*menu, QStringLiteral("Наименование показателя"))->trigger();
    QVERIFY(!s.page->layout().items()[0].record.nameShown);
    // The standard icon is the measure's own icon; "Шкала" returns to the meter.
    kinds->actions().at(1)->trigger();
    QCOMPARE(s.page->layout().items()[0].record.iconIndex, 5);
    // The menu is rebuilt, because its check marks show the state at the moment it is made and do
    // not follow later changes.
    menu.reset(s.page->makeContextMenu(s.page->itemViewportRect(0).center(), nullptr));
    kinds = menu->actions().at(0)->menu();
    QVERIFY(!kinds->actions().at(0)->isChecked());
    QVERIFY(kinds->actions().at(1)->isChecked());
    kinds->actions().at(0)->trigger();
    QVERIFY(s.page->layout().items()[0].showsMeter());

    // Elsewhere only the page's own entries; at 100% the zoom list ends without "100%".
    menu.reset(s.page->makeContextMenu(QPoint(700, 560), nullptr));
    // A point away from every item clears the selection, so the menu starts with the page's own
    // entries.
    QCOMPARE(s.page->layout().selected(), -1);
    QCOMPARE(texts(*menu).first(), QStringLiteral("Фоновое изображение"));
    QMenu* zooms = find(*menu, zoom)->menu();
    QStringList expected{QStringLiteral("10%"),   QStringLiteral("25%"),
                         QStringLiteral("50%"),   QStringLiteral("100%"),
                         QStringLiteral("200%"),  QStringLiteral("300%"),
                         QStringLiteral("400%"),  QStringLiteral("500%"),
                         QStringLiteral("600%"),  QStringLiteral("700%"),
                         QStringLiteral("800%"),  QStringLiteral("900%"),
                         QStringLiteral("1000%"), toWindowSize};
    // At 100% the list ends with the window-size entry, a separator and the fit entry; there is no
    // extra "100%" entry.
    QCOMPARE(texts(*zooms), (expected + QStringList{QStringLiteral("-"), fit}));
    QVERIFY(find(*zooms, QStringLiteral("100%"))->isChecked());

    // At 200% the extra "100%" returns to the actual size.
    find(*zooms, QStringLiteral("200%"))->trigger();
    QCOMPARE(s.page->layout().zoom(), 200);
    // The scroll bars reach the far corner of the doubled picture, a page at a time.
    const QSize doubled = s.page->layout().background().size() * 2;
    // The scroll maximum is the content size minus the viewport size, so the last scroll position
    // shows the far edge of the picture.
    QCOMPARE(s.page->horizontalScrollBar()->maximum(),
             doubled.width() - s.page->viewport()->width());
    QCOMPARE(s.page->verticalScrollBar()->maximum(),
             doubled.height() - s.page->viewport()->height());
    // The vertical page step is fixed at 100.
    QCOMPARE(s.page->verticalScrollBar()->pageStep(), 100);
    menu.reset(s.page->makeContextMenu(QPoint(5, 5), nullptr));
    zooms = find(*menu, zoom)->menu();
    // Away from 100%, a further "100%" entry follows the window-size entry.
    QCOMPARE(texts(*zooms),
             (expected + QStringList{QStringLiteral("100%"), QStringLiteral("-"), fit}));
    QVERIFY(find(*zooms, toWindowSize)->isEnabled());
    QVERIFY(!find(*zooms, fit)->isChecked());

    // Fitting: the zoom fits the picture into the window, clamped; the window-size entry is
    // greyed and "100%" is not offered.
    find(*zooms, fit)->trigger();
    const QSize picture = s.page->layout().background().size();
    // Fit mode sets the zoom to whatever `schemeFitZoom` gives for the current viewport and
    // picture sizes.
    QCOMPARE(s.page->layout().zoom(), schemeFitZoom(s.page->viewport()->size(), picture));
    // Whatever the fit gives is kept between 10 and 1000 percent, the ends of the zoom list.
    QVERIFY(s.page->layout().zoom() >= 10 && s.page->layout().zoom() <= 1000);
    menu.reset(s.page->makeContextMenu(QPoint(5, 5), nullptr));
    zooms = find(*menu, zoom)->menu();
    QCOMPARE(texts(*zooms), (expected + QStringList{QStringLiteral("-"), fit}));
    // While fitting, the window-size entry is disabled and the fit entry is checked.
    QVERIFY(!find(*zooms, toWindowSize)->isEnabled());
    QVERIFY(find(*zooms, fit)->isChecked());
    // While fitting, the zoom follows the window.
    s.f.frame->subWindowOf(s.window)->resize(450, 330);
    QTRY_COMPARE_WITH_TIMEOUT(s.page->layout().zoom(),
                              schemeFitZoom(s.page->viewport()->size(), picture), 5000);
}

void SchemePageTest::aPictureThatCannotBeOpenedKeepsTheDefaultAndSaysSo() {
    SchemeFixture s;
    QVERIFY(s.showScheme());
    const QSize defaultSize = s.page->layout().background().size();
    QVERIFY(!defaultSize.isEmpty());
    // A file that exists but holds text, so opening fails because of its content and not because
    // it is missing.
    const QString broken = s.f.path(QStringLiteral("схема.jpg"));
    {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("no picture in here");
    }
    s.prompter.pictureToGive = broken;
    s.page->chooseBackground();
    // Exactly one error is reported, and it names the file.
    QCOMPARE(s.prompter.errors.size(), 1);
    QVERIFY2(s.prompter.errors[0].contains(QStringLiteral("схема.jpg")),
             qPrintable(s.prompter.errors[0]));
    QCOMPARE(s.page->layout().background().size(), defaultSize);
    QVERIFY(s.page->layout().picturePath().isEmpty());

    // An indicator's picture likewise: it keeps showing its meter.
    s.page->layout().select(0);
    s.page->chooseNormalPicture();
    QCOMPARE(s.prompter.errors.size(), 2);
    QVERIFY(s.page->layout().items()[0].showsMeter());

    // Cancelling the dialog changes nothing and says nothing.
    s.prompter.pictureToGive.clear();
    s.page->chooseBackground();
    QCOMPARE(s.prompter.errors.size(), 2);
}

void SchemePageTest::aReopenedWorkspaceGivesTheSameRectanglesFontAndPictures() {
    SchemeFixture s;
    QVERIFY(s.showScheme());
    SchemeLayout& layout = s.page->layout();
    // Rectangles are set straight on the layout items, with no mouse involved.
    layout.items()[0].setRect(QRect(300, 200, 96, 48));
    layout.items()[1].setRect(QRect(40, 420, 64, 64));

    const QString plan = s.f.path(QStringLiteral("план.png"));
    QImage planImage(640, 480, QImage::Format_RGB32);
    planImage.fill(QColor(200, 220, 240));
    QVERIFY(planImage.save(plan));
    s.prompter.pictureToGive = plan;
    s.page->chooseBackground();
    const QString lamp = s.f.path(QStringLiteral("лампа.gif"));
    QImage lampImage(16, 16, QImage::Format_RGB32);
    lampImage.fill(Qt::yellow);
    // When no GIF writer is available, `save` returns false and PNG data is written under the same
    // .gif name; the page only has to open the file either way.
    QVERIFY(lampImage.save(lamp, "GIF") || lampImage.save(lamp, "PNG"));
    s.prompter.pictureToGive = lamp;
    // Selecting item 1 sends the lamp picture to that item and not to item 0.
    layout.select(1);
    s.page->chooseNormalPicture();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(24);
    font.setBold(true);
    font.setItalic(true);
    s.prompter.fontToGive = font;
    s.page->chooseNameFont();
    s.page->zoomTo(50);
    QVERIFY(s.prompter.errors.isEmpty());
    // A snapshot of the window's scheme state as it will be saved.
    const SchemeRecord saved = s.window->schemeRecord();
    QCOMPARE(saved.picturePath, plan);
    // The pixel size of 24 is stored as height -24, and bold is stored as weight 700.
    QCOMPARE(saved.font.height, -24);
    QCOMPARE(saved.font.weight, 700);

    const QString path = s.f.path(QStringLiteral("схема.dat"));
    // The workspace file is written first, then opened through the frame's open command, which
    // gets its path from the frame prompter.
    QVERIFY(s.f.frame->SaveWorkspaceFile(path, true));
    s.f.prompter.pathToGive = path;
    s.f.frame->action(FrameCommand::OpenWorkspace)->trigger();
    // After opening there is one window, and it is a different object from the one that was saved.
    QCOMPARE(s.f.frame->windows().size(), size_t{1});
    ChartWindow* reopened = s.f.frame->windows()[0];
    QVERIFY(reopened != s.window);
    QTRY_VERIFY_WITH_TIMEOUT(!reopened->document().isLoading(), 10000);
    SchemePage* page = reopened->schemePage();
    const auto& items = page->layout().items();
    QCOMPARE(items.size(), size_t{2});
    QCOMPARE(items[0].rect(), QRect(300, 200, 96, 48));
    QCOMPARE(items[1].rect(), QRect(40, 420, 64, 64));
    QCOMPARE(items[1].record.normalPicturePath, lamp);
    QVERIFY(!items[1].normalPicture.isNull());
    // The stored font record comes back unchanged, and the QFont rebuilt from it has pixel size 24
    // and italics again.
    QCOMPARE(page->layout().font(), saved.font);
    QCOMPARE(page->nameFont().pixelSize(), 24);
    QVERIFY(page->nameFont().italic());
    QCOMPARE(page->layout().zoom(), 50);
    QCOMPARE(page->layout().picturePath(), plan);
    QCOMPARE(page->layout().background().size(), QSize(640, 480));
}

void SchemePageTest::aWindowWhoseSchemeWasNeverShownSavesNoItems() {
    SchemeFixture s;
    // The chart page is shown instead, so the scheme page never lays out its items.
    s.window->activatePage(ChartPage::Chart);
    QTRY_VERIFY_WITH_TIMEOUT(!s.window->document().isLoading(), 10000);
    const QString path = s.f.path(QStringLiteral("пусто.dat"));
    QVERIFY(s.f.frame->SaveWorkspaceFile(path, true));
    // The saved file is decoded directly, without going through a frame.
    const WorkspaceContent content = readWorkspaceFile(path);
    QVERIFY(content.error.isEmpty());
    QCOMPARE(content.windows.size(), size_t{1});
    QCOMPARE(content.windows[0].document.columns.size(), size_t{2});
    // Both columns are saved, but the scheme list stays empty because no layout was ever made for
    // it.
    QVERIFY(content.windows[0].scheme.items.empty());
}

// Two indicators side by side, each narrower than its name: every name stays in a column of
// its own, with empty room between the two, instead of one line "Время работыПринято, объём".
void SchemePageTest::theNamesOfNeighboursNeverRunTogether() {
    SchemeFixture s;
    // Names longer than a 48-pixel item are set before the scheme is first shown, so the items are
    // built with them.
    s.f.config->find_measure(101)->set_name("Время работы");
    s.f.config->find_measure(103)->set_name("Принято, объём");
    // Meter size indices (1, 1) give 48 x 48 items, narrower than either name.
    s.window->document().setMeterSizeIndices(1, 1);  // 48 x 48
    QVERIFY(s.showScheme());
    const QString white = s.f.path(QStringLiteral("white.png"));
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QVERIFY(blank.save(white));
    // A plain white background means any dark pixel under the items can only be text.
    QVERIFY(s.page->LoadBackground(white));
    s.page->zoomTo(100);
    const auto& items = s.page->layout().items();
    QCOMPARE(items[0].rect(), QRect(0, 0, 48, 48));
    // 49 is the first item's width of 48 plus the one-pixel gap.
    QCOMPARE(items[1].rect(), QRect(49, 0, 48, 48));

    const QImage shot = s.page->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect first = s.page->itemViewportRect(0);
    const QRect second = s.page->itemViewportRect(1);
    // The columns of the band under both items that hold ink.
    auto inked = [&](int x) {
        for (int y = first.bottom() + 1; y < std::min(shot.height(), first.bottom() + 80); ++y)
            if (qGray(shot.pixel(x, y)) < 128)
                return true;
        return false;
    };
    const int from = first.center().x();
    const int to = second.center().x();
    // The first name is expected to be inked at or within one pixel of the centre line of its
    // item.
    QVERIFY(inked(from - 1) || inked(from) || inked(from + 1));
    int emptyRun = 0;
    int longest = 0;
    // Counts the longest run of unbroken blank columns from one item's centre to the other's;
    // names that ran together would leave no run of three blank columns.
    for (int x = from; x <= to; ++x) {
        emptyRun = inked(x) ? 0 : emptyRun + 1;
        longest = std::max(longest, emptyRun);
    }
    QVERIFY2(longest >= 3,
             qPrintable(QStringLiteral("the widest gap between the names: %1 px").arg(longest)));
}

// Supplies `main`, which creates the application object the widgets need and runs every private
// slot.
QTEST_MAIN(SchemePageTest)
#include "scheme_page_test.moc"

// The editor's own widgets on the offscreen platform: the edit list with its tool bar strip,
// the report list's hand cursor, the placeholder field's menu and the folder field.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QToolBar>
#include <QtTest>

#include "configeditor/core/line_list_model.h"
#include "configeditor/widgets/qlm_select_save_path.h"
#include "configeditor/widgets/qlmox_edit.h"
#include "configeditor/widgets/qlmox_edit_list.h"
#include "configeditor/widgets/qlmox_grid_list.h"

using namespace ov::editor;

namespace {

const QString kFirst = QStringLiteral("дежурный@пример.рф");
const QString kSecond = QStringLiteral("+7 900 000-00-01");

// An edit list shown and active, with its refusals recorded instead of shown.
struct ShownList {
    CQLMOXEditList list;
    QStringList notices;
    QSignalSpy edited{&list, &CQLMOXEditList::edited};

    explicit ShownList(const QStringList& lines) {
        list.setRefusalNotice([this](QWidget*, const QString& text) { notices << text; });
        list.setLines(lines);
        list.resize(300, 200);
        list.show();
        QApplication::setActiveWindow(&list);
    }

    // Types a new line through the tool bar's "new" command, as the person would.
    bool typeNewLine(const QString& text) {
        list.toolBar()->actions().at(0)->trigger();
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (editor == nullptr || !list.listView()->isAncestorOf(editor))
            return false;
        // QTest types Latin-1 keys only; the editor takes the Cyrillic text as typed.
        editor->insert(text);
        QTest::keyClick(editor, Qt::Key_Return);
        return true;
    }
};

// The strip's place as drawn: directly above the list, as wide, 2 pixels taller than the
// tool bar, ending one pixel above the list, the tool bar one pixel inside it.
void verifyStripAboveList(const CQLMOXEditList& list) {
    const QRect strip = list.strip()->geometry();
    const QRect view = list.listView()->geometry();
    QVERIFY(list.strip()->isVisibleTo(&list));
    QCOMPARE(strip.topLeft(), QPoint(0, 0));
    QCOMPARE(strip.width(), view.width());
    QCOMPARE(view.width(), list.width());
    QCOMPARE(strip.height(), list.toolBar()->height() + 2);
    QCOMPARE(strip.bottom() + 2, view.top());
    QCOMPARE(view.bottom(), list.height() - 1);
    QCOMPARE(list.toolBar()->pos(), QPoint(1, 1));
}

}  // namespace

class EditorWidgetsTest : public QObject {
    Q_OBJECT

  private slots:
    void editListAddsDeletesAndMoves() {
        ShownList s({kFirst});
        QVERIFY(QTest::qWaitForWindowActive(&s.list));
        QVERIFY(s.typeNewLine(kSecond));
        QTRY_COMPARE(s.list.lines(), (QStringList{kFirst, kSecond}));
        QCOMPARE(s.edited.count(), 1);

        const QList<QAction*> tools = s.list.toolBar()->actions();
        QAction* remove = tools.at(1);
        QAction* up = tools.at(2);
        QAction* down = tools.at(3);
        // The new line is current: it can go up, not down.
        QVERIFY(up->isEnabled());
        QVERIFY(!down->isEnabled());
        up->trigger();
        QCOMPARE(s.list.lines(), (QStringList{kSecond, kFirst}));
        QCOMPARE(s.list.listView()->currentIndex().row(), 0);
        QVERIFY(!up->isEnabled());
        down->trigger();
        QCOMPARE(s.list.lines(), (QStringList{kFirst, kSecond}));
        remove->trigger();
        QCOMPARE(s.list.lines(), QStringList{kFirst});
        QCOMPARE(s.list.listView()->currentIndex().row(), 0);
        remove->trigger();
        QVERIFY(s.list.lines().isEmpty());
        QVERIFY(!remove->isEnabled());
        QCOMPARE(s.edited.count(), 5);
    }

    void editListRefusesADuplicateWithAMessage() {
        ShownList s({kFirst, kSecond});
        QVERIFY(QTest::qWaitForWindowActive(&s.list));
        QVERIFY(s.typeNewLine(kFirst.toUpper()));
        QTRY_COMPARE(s.notices.size(), 1);
        QVERIFY(s.notices.first().contains(QStringLiteral("уже есть в списке")));
        QCOMPARE(s.list.lines(), (QStringList{kFirst, kSecond}));
        QTRY_COMPARE(s.list.model()->rowCount(), 2);
        QCOMPARE(s.edited.count(), 0);

        // The mail list switches the check off: the same line is taken.
        s.list.setDuplicateCheck(false);
        QVERIFY(s.typeNewLine(kFirst));
        QTRY_COMPARE(s.list.lines(), (QStringList{kFirst, kSecond, kFirst}));
        QCOMPARE(s.notices.size(), 1);
    }

    void editListStripSitsAboveTheList() {
        CQLMOXEditList list;
        list.PlaceToolbar(CQLMOXEditList::kToolbarTop);
        list.resize(300, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        verifyStripAboveList(list);
        list.resize(220, 140);
        verifyStripAboveList(list);

        // Hidden: the list takes the whole place, and stays so after a resize.
        list.PlaceToolbar(CQLMOXEditList::kToolbarHidden);
        QVERIFY(!list.strip()->isVisibleTo(&list));
        QCOMPARE(list.listView()->geometry(), list.rect());
        list.resize(260, 160);
        QVERIFY(!list.strip()->isVisibleTo(&list));
        QCOMPARE(list.listView()->geometry(), list.rect());

        list.PlaceToolbar(CQLMOXEditList::kToolbarTop);
        verifyStripAboveList(list);
    }

    void disabledEditListHidesItsToolsAndGreysItsText() {
        CQLMOXEditList list;
        list.setLines({kFirst});
        list.resize(300, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QRect place = list.listView()->geometry();
        const QPalette colours = list.listView()->palette();
        QCOMPARE(colours.color(QPalette::Active, QPalette::Base), QColor(230, 240, 255));

        // The tool bar goes; its strip stays above the list, so no hole opens there.
        list.setEnabled(false);
        QVERIFY(!list.toolBar()->isVisibleTo(&list));
        verifyStripAboveList(list);
        QCOMPARE(list.listView()->geometry(), place);
        QVERIFY(colours.color(QPalette::Disabled, QPalette::Text) !=
                colours.color(QPalette::Active, QPalette::Text));
        QCOMPARE(colours.color(QPalette::Disabled, QPalette::Base), QColor(230, 240, 255));
        list.setEnabled(true);
        verifyStripAboveList(list);
    }

    void gridListShowsTheHandOverRowsOnly() {
        CQLMOXGridList grid;
        grid.setColumnCount(2);
        grid.setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Условие")});
        auto* row = new QTreeWidgetItem(
            &grid, QStringList{QStringLiteral("Перегрев батарей"), QStringLiteral("больше")});
        grid.resize(300, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCOMPARE(grid.palette().color(QPalette::Base), QColor(230, 230, 255));
        QTest::mouseMove(grid.viewport(), grid.visualItemRect(row).center());
        QTRY_COMPARE(grid.viewport()->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(grid.viewport(), QPoint(100, 150));
        QTRY_COMPARE(grid.viewport()->cursor().shape(), Qt::ArrowCursor);
    }

    void placeholderFieldOpensTheOwnersMenu() {
        CQLMOXEdit edit;
        QMenu placeholders;
        placeholders.addAction(QStringLiteral("Имя устройства"));
        int asked = 0;
        edit.setMenuProvider([&] {
            ++asked;
            return &placeholders;
        });
        QSignalSpy requested(&edit, &CQLMOXEdit::placeholderMenuRequested);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        const QPoint global = edit.mapToGlobal(QPoint(5, 5));
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), global);
        QApplication::sendEvent(&edit, &click);
        QCOMPARE(asked, 1);
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().first().toPoint(), global);
        QTRY_VERIFY(placeholders.isVisible());
        placeholders.close();

        // A provider without a menu opens nothing.
        edit.setMenuProvider([] { return nullptr; });
        QApplication::sendEvent(&edit, &click);
        QCOMPARE(requested.count(), 2);
        QVERIFY(!placeholders.isVisible());
    }

    void folderFieldTakesThePickersChoice() {
        CQLMSelectSavePath field;
        field.setText(QStringLiteral("/var/lib/orvane/old"));
        QStringList asked;
        QString answer = QStringLiteral("/srv/архив данных");
        field.setFolderPicker([&](QWidget* parent, const QString& title, const QString& start) {
            asked << title << start;
            return parent == &field ? answer : QString();
        });
        QSignalSpy edited(&field, &QLineEdit::textEdited);
        QSignalSpy chosen(&field, &CQLMSelectSavePath::folderChosen);

        field.dropAction()->trigger();
        QCOMPARE(asked,
                 (QStringList{QStringLiteral("Выберите каталог для хранения файлов"), latin(".")}));
        QCOMPARE(field.text(), answer);
        QCOMPARE(edited.count(), 1);
        QCOMPARE(chosen.count(), 1);

        // Cancelled: the field keeps its folder and nothing is told.
        answer.clear();
        field.chooseFolder();
        QCOMPARE(field.text(), QStringLiteral("/srv/архив данных"));
        QCOMPARE(edited.count(), 1);

        // A read-only field offers no choice.
        field.setReadOnly(true);
        asked.clear();
        field.chooseFolder();
        QVERIFY(asked.isEmpty());
    }

  private:
    static QString latin(const char* text) { return QString::fromLatin1(text); }
};

QTEST_MAIN(EditorWidgetsTest)
#include "editor_widgets_test.moc"

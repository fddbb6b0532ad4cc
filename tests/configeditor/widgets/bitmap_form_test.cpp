// The form base over the sample configuration: the typed-text protocol (marked at once,
// written on focus loss or on the document's request, never for the program's own text),
// the object's icon, and the Edit commands on the focused field of either kind.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "configeditor/core/line_list_model.h"
#include "configeditor/forms/bitmap_form.h"
#include "configeditor/support/editor_fixture.h"
#include "configeditor/widgets/qlm_select_save_path.h"
#include "configeditor/widgets/qlmox_edit_list.h"
#include "desktop/common/qt_text.h"
#include "model/config.h"

using namespace ov::editor;
using namespace ov::editor::testing;
using ov::gui::CGradientFrm;
using ov::gui::EditCommand;
using ov::gui::toQString;
using ov::gui::toStdString;

namespace {

// A form with the device's name, the profile's mail text, the configuration's folder for
// obsolete files, and a button to take the focus; every commit is counted.
class SampleForm : public CBitmapFrm {
  public:
    // Lays six fields out on the form's body and fills them from the sample device, profile and
    // configuration. Each text field is bound with bindText to a callback that counts the commit,
    // writes the text and returns the changed object. The folder's callback returns null because
    // the folder belongs to the configuration, not to a named object. The edit list is not bound;
    // its `edited` signal is counted instead, and its lines are kept in `listed`.
    SampleForm(EditorFixture& f, int& commits)
        : CBitmapFrm(f.host, QStringLiteral("Устройство")),
          name(new QLineEdit(body())),
          mailText(new QPlainTextEdit(body())),
          subject(new QTextEdit(body())),
          recipients(new CQLMOXEditList(body())),
          folder(new CQLMSelectSavePath(body())),
          button(new QPushButton(QStringLiteral("Проверить"), body())) {
        auto* layout = new QVBoxLayout(body());
        for (QWidget* w :
             std::initializer_list<QWidget*>{name, mailText, subject, recipients, folder, button})
            layout->addWidget(w);
        qlm_snmp_device* device = f.sample.device;
        qlm_snmp_alarm* profile = f.sample.profile;
        qlm_snmp_config* config = f.doc.config();
        name->setText(toQString(device->name()));
        mailText->setPlainText(toQString(profile->mail_text()));
        folder->setText(toQString(config->obsolete_files_folder()));
        subject->setPlainText(toQString(profile->mail_subject()));
        recipients->setLines({QStringLiteral("дежурный@пример.рф")});
        // A refused line is collected here instead of being shown, so a test can count refusals.
        recipients->setRefusalNotice(
            [this](QWidget*, const QString& message) { refusals << message; });
        connect(recipients, &CQLMOXEditList::edited, this, [this, &commits] {
            ++commits;
            listed = recipients->lines();
        });
        bindText(name, [device, &commits](const QString& text) {
            ++commits;
            device->set_name(toStdString(text));
            return device;
        });
        bindText(mailText, [profile, &commits](const QString& text) {
            ++commits;
            profile->set_mail_text(toStdString(text));
            return profile;
        });
        bindText(subject, [profile, &commits](const QString& text) {
            ++commits;
            profile->set_mail_subject(toStdString(text));
            return profile;
        });
        bindText(folder, [config, &commits](const QString& text) -> qlm_snmp_named_object* {
            ++commits;
            config->set_obsolete_files_folder(toStdString(text));
            return nullptr;
        });
    }

    QLineEdit* name;
    QPlainTextEdit* mailText;
    QTextEdit* subject;
    CQLMOXEditList* recipients;
    QStringList listed;
    QStringList refusals;
    CQLMSelectSavePath* folder;
    QPushButton* button;
};

// Members are built in declaration order: fixture, counter, form, then the spy on objectChanged.
// The spy therefore records only changes made after the form is built.
struct ShownForm {
    EditorFixture f;
    int commits = 0;
    SampleForm form{f, commits};
    QSignalSpy changed{&f.doc, &EditorDocument::objectChanged};

    ShownForm() {
        // The document is marked unmodified, so isModified reflects only what each test does.
        f.doc.setModified(false);
        form.resize(600, 400);
        form.show();
        // The form is made the active window because focus moves only inside an active window.
        QApplication::setActiveWindow(&form);
    }

    // Focus arrives through the event loop, so this waits up to five seconds and returns false on
    // timeout. Moving the focus away from a field is what writes its pending text.
    bool focus(QWidget* w) {
        w->setFocus(Qt::MouseFocusReason);
        return QTest::qWaitFor([w] { return QApplication::focusWidget() == w; }, 5000);
    }
};

}  // namespace

class BitmapFormTest : public QObject {
    Q_OBJECT

  private slots:
    // Typing marks the document at once and leaves an edit pending, but writes nothing. Moving the
    // focus to the button then writes once and emits objectChanged for the device.
    void typingMarksAtOnceAndWritesOnFocusLoss() {
        ShownForm s;
        QVERIFY(QTest::qWaitForWindowActive(&s.form));
        const std::string before = s.f.sample.device->name();
        QVERIFY(s.focus(s.form.name));
        s.form.name->selectAll();
        QTest::keyClicks(s.form.name, QStringLiteral("UPS 7"));
        QVERIFY(s.f.doc.isModified());
        QVERIFY(s.form.editPending());
        QCOMPARE(s.f.sample.device->name(), before);
        QCOMPARE(s.commits, 0);

        QVERIFY(s.focus(s.form.button));
        QCOMPARE(s.f.sample.device->name(), std::string("UPS 7"));
        QCOMPARE(s.commits, 1);
        QVERIFY(!s.form.editPending());
        QCOMPARE(s.changed.count(), 1);
        QCOMPARE(s.changed.first().first().value<qlm_snmp_named_object*>(),
                 static_cast<qlm_snmp_named_object*>(s.f.sample.device));

        // In and out again without a change: nothing is written.
        QVERIFY(s.focus(s.form.name));
        // Entering and leaving fields without typing writes nothing: the commit and change counts
        // stay at 1.
        QVERIFY(s.focus(s.form.mailText));
        QVERIFY(s.focus(s.form.button));
        QCOMPARE(s.commits, 1);
        QCOMPARE(s.changed.count(), 1);
    }

    // commitPending writes the pending text while the field keeps the focus. Later requests and
    // the focus loss find nothing left to write.
    void documentRequestWritesThePendingText() {
        ShownForm s;
        QVERIFY(QTest::qWaitForWindowActive(&s.form));
        QVERIFY(s.focus(s.form.mailText));
        QTest::keyClicks(s.form.mailText, QStringLiteral("Alarm"));
        QVERIFY(s.f.doc.isModified());
        // A save asks for the pending text while the field still has the focus.
        s.f.doc.commitPending();
        QCOMPARE(QApplication::focusWidget(), s.form.mailText);
        QVERIFY(QString::fromStdString(s.f.sample.profile->mail_text())
                    .endsWith(QStringLiteral("Alarm")));
        QCOMPARE(s.commits, 1);
        // Once written, neither a second request nor the focus loss writes again.
        s.f.doc.commitPending();
        QVERIFY(s.focus(s.form.button));
        QCOMPARE(s.commits, 1);
    }

    // Text set by the program, through setText, setPlainText, setHtml or setLines, neither marks
    // the document nor leaves an edit pending, so leaving a field commits nothing.
    void textSetByTheProgramMarksNothing() {
        ShownForm s;
        QVERIFY(QTest::qWaitForWindowActive(&s.form));
        s.form.name->setText(QStringLiteral("Загружено"));
        s.form.mailText->setPlainText(QStringLiteral("Текст письма\nвторая строка"));
        s.form.folder->setText(QStringLiteral("/srv/old"));
        s.form.subject->setPlainText(QStringLiteral("Тема"));
        s.form.subject->setHtml(QStringLiteral("<b>Тема</b>"));
        s.form.recipients->setLines({QStringLiteral("+7 900 000-00-02")});
        QVERIFY(!s.f.doc.isModified());
        QVERIFY(!s.form.editPending());
        QVERIFY(s.focus(s.form.mailText));
        QVERIFY(s.focus(s.form.button));
        QCOMPARE(s.commits, 0);
    }

    // insertPlainText changes the mail text while the name field still holds the focus. The name
    // is written first, with one commit, and the mail text stays pending until commitPending
    // writes it as the second commit.
    void typingIntoAnotherFieldWritesTheFirst() {
        ShownForm s;
        QVERIFY(QTest::qWaitForWindowActive(&s.form));
        QVERIFY(s.focus(s.form.name));
        s.form.name->selectAll();
        QTest::keyClicks(s.form.name, QStringLiteral("A"));
        // The second field is typed into through a command while the first keeps the focus
        // (the placeholder menu does this): the first field's text is written first.
        s.form.mailText->selectAll();
        s.form.mailText->insertPlainText(QStringLiteral("B"));
        QCOMPARE(s.f.sample.device->name(), std::string("A"));
        QCOMPARE(s.commits, 1);
        s.f.doc.commitPending();
        QCOMPARE(s.f.sample.profile->mail_text(), std::string("B"));
        QCOMPARE(s.commits, 2);
    }

    // The rich-text field is marked on typing, written once on focus loss, and not written again
    // when left unchanged.
    void richFieldFollowsTheSameProtocol() {
        ShownForm s;
        QVERIFY(QTest::qWaitForWindowActive(&s.form));
        QVERIFY(s.focus(s.form.subject));
        QTest::keyClicks(s.form.subject, QStringLiteral("Alarm"));
        QVERIFY(s.f.doc.isModified());
        QCOMPARE(s.commits, 0);
        QVERIFY(s.focus(s.form.button));
        QCOMPARE(s.commits, 1);
        QVERIFY(QString::fromStdString(s.f.sample.profile->mail_subject())
                    .contains(QStringLiteral("Alarm")));
        QVERIFY(s.focus(s.form.subject));
        QVERIFY(s.focus(s.form.button));
        QCOMPARE(s.commits, 1);
    }

    // newLine opens a line editor inside the list and gives it the focus. commitPending takes the
    // open line, which emits `edited` once and appends the line to the list.
    void lineOpenInAnEditListIsTakenOnRequest() {
        ShownForm s;
        QVERIFY(QTest::qWaitForWindowActive(&s.form));
        s.form.recipients->newLine();
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor && s.form.recipients->isAncestorOf(editor));
        QTest::keyClicks(editor, QStringLiteral("root@example.org"));
        QCOMPARE(s.commits, 0);
        // A save while the line is still being typed takes it.
        s.f.doc.commitPending();
        QCOMPARE(s.commits, 1);
        QCOMPARE(s.form.listed, (QStringList{QStringLiteral("дежурный@пример.рф"),
                                             QStringLiteral("root@example.org")}));
        // Nothing open: nothing more.
        s.f.doc.commitPending();
        QCOMPARE(s.commits, 1);
        // A repeated line still open is refused and leaves no blank entry behind.
        s.form.recipients->newLine();
        editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor && s.form.recipients->isAncestorOf(editor));
        QTest::keyClicks(editor, QStringLiteral("ROOT@example.org"));
        s.f.doc.commitPending();
        QCOMPARE(s.commits, 1);
        QCOMPARE(s.form.recipients->model()->rowCount(), 2);
        QTRY_COMPARE(s.form.refusals.size(), 1);
    }

    void chosenFolderIsAnEdit() {
        ShownForm s;
        QVERIFY(QTest::qWaitForWindowActive(&s.form));
        // The picker is replaced by one that returns a fixed folder, so no dialog opens. A folder
        // chosen through the drop action counts as a user edit: it is marked, left pending and
        // written on focus loss.
        s.form.folder->setFolderPicker(
            [](QWidget*, const QString&, const QString&) { return QStringLiteral("/srv/архив"); });
        s.form.folder->dropAction()->trigger();
        QVERIFY(s.f.doc.isModified());
        QVERIFY(s.form.editPending());
        QVERIFY(s.focus(s.form.button));
        QCOMPARE(s.f.doc.config()->obsolete_files_folder(),
                 toStdString(QStringLiteral("/srv/архив")));
    }

    // A document that has loaded no configuration ignores typing: nothing is marked, nothing is
    // pending, and commitPending calls no callback.
    void withoutAConfigurationTypingChangesNothing() {
        RecordingPrompter prompter;
        EditorDocument doc(prompter);
        FakeFormHost host(doc);
        CBitmapFrm form(host, QStringLiteral("Устройство"));
        auto* edit = new QLineEdit(&form);
        int commits = 0;
        form.bindText(edit, [&commits](const QString&) -> qlm_snmp_named_object* {
            ++commits;
            return nullptr;
        });
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        QTest::keyClicks(edit, QStringLiteral("x"));
        QVERIFY(!doc.isModified());
        QVERIFY(!form.editPending());
        doc.commitPending();
        QCOMPARE(commits, 0);
    }

    // Index -1 and index 2, which is past a two-image list, both give a null image; index 0 gives
    // the icon.
    void formIconMakesWhiteTransparent_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("shown");
        QTest::newRow("none") << -1 << false;
        QTest::newRow("first") << 0 << true;
        QTest::newRow("past the list") << 2 << false;
    }
    void formIconMakesWhiteTransparent() {
        QFETCH(int, index);
        QFETCH(bool, shown);
        // The picture is white with one red pixel. The white turns fully transparent while the red
        // stays opaque.
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(Qt::white);
        picture.setPixel(10, 10, qRgb(200, 0, 0));
        const QImage icon = formIconImage({picture, picture}, index);
        QCOMPARE(!icon.isNull(), shown);
        if (!shown)
            return;
        QCOMPARE(icon.size(), QSize(64, 64));
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(icon.pixel(10, 10), qRgba(200, 0, 0, 255));
    }

    // Compares a grab without the icon to one with it. Every pixel that differs must lie inside
    // the icon's square, at least one must differ, and the square's top-left pixel must match the
    // bare grab because that corner is transparent. Clearing the icon gives back the bare grab
    // exactly.
    void iconPaintsAtItsPlaceOrNotAtAll() {
        EditorFixture f;
        // This needs the shipped big icon list; without it the test stops here.
        QVERIFY(!f.doc.bigIcons().isEmpty());
        CBitmapFrm form(f.host, QStringLiteral("Устройство"));
        form.resize(400, 200);
        const QRect iconRect(CBitmapFrm::kIconPosition,
                             QSize(CBitmapFrm::kIconSize, CBitmapFrm::kIconSize));

        form.SetFormIcon(-1);
        QVERIFY(form.formIcon().isNull());
        const QImage bare = form.grab().toImage();

        const int index = f.sample.device->icon_index();
        form.SetFormIcon(index);
        QCOMPARE(form.formIconIndex(), index);
        QVERIFY(!form.formIcon().isNull());
        const QImage painted = form.grab().toImage();
        // The icon shows inside its square and nowhere else; its transparent corners show
        // the background.
        int differing = 0;
        for (int y = 0; y < bare.height(); ++y)
            for (int x = 0; x < bare.width(); ++x)
                if (bare.pixel(x, y) != painted.pixel(x, y)) {
                    QVERIFY2(iconRect.contains(x, y),
                             qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                    ++differing;
                }
        QVERIFY(differing > 0);
        QCOMPARE(painted.pixel(iconRect.topLeft()), bare.pixel(iconRect.topLeft()));

        form.SetFormIcon(-1);
        QCOMPARE(form.grab().toImage(), bare);
    }

    // editCommandState gives an empty optional, and onEditCommand returns false, when the focus is
    // not on a text field. On a text field the state tells whether the command is available.
    void editCommandsActOnTheFocusedField() {
        ShownForm s;
        QVERIFY(QTest::qWaitForWindowActive(&s.form));
        const auto state = [](EditCommand c) { return CGradientFrm::editCommandState(c); };
        s.form.mailText->setPlainText(QStringLiteral("Текст письма"));

        // Not a text field: the commands are the frame's.
        QVERIFY(s.focus(s.form.button));
        QVERIFY(!state(EditCommand::Copy).has_value());
        QVERIFY(!CGradientFrm::onEditCommand(EditCommand::SelectAll));

        // The line edit: a cut is a user edit, marked and written on focus loss.
        QVERIFY(s.focus(s.form.name));
        QVERIFY(CGradientFrm::onEditCommand(EditCommand::SelectAll));
        QVERIFY(state(EditCommand::Cut).value());
        // The cut empties the name and counts as a user edit, so the document is marked and the
        // edit is pending.
        QVERIFY(CGradientFrm::onEditCommand(EditCommand::Cut));
        QCOMPARE(s.form.name->text(), QString());
        QVERIFY(s.f.doc.isModified());
        QVERIFY(s.form.editPending());

        // The multi-line field: select all, then paste the cut name over its text.
        QVERIFY(s.focus(s.form.mailText));
        // Focusing the mail text has written the empty name to the device.
        QCOMPARE(s.f.sample.device->name(), std::string());
        // Copy is unavailable until something is selected.
        QVERIFY(!state(EditCommand::Copy).value());
        QVERIFY(CGradientFrm::onEditCommand(EditCommand::SelectAll));
        QVERIFY(s.form.mailText->textCursor().hasSelection());
        QVERIFY(state(EditCommand::Copy).value());
        QVERIFY(state(EditCommand::Paste).value());
        QVERIFY(CGradientFrm::onEditCommand(EditCommand::Paste));
        // The clipboard still holds the name cut above.
        const QString name = QApplication::clipboard()->text();
        QCOMPARE(s.form.mailText->toPlainText(), name);
        QVERIFY(s.form.editPending());
        QVERIFY(state(EditCommand::Undo).value());
        // Undo brings back text that differs from the pasted name.
        QVERIFY(CGradientFrm::onEditCommand(EditCommand::Undo));
        QVERIFY(s.form.mailText->toPlainText() != name);
        s.form.mailText->selectAll();
        QVERIFY(CGradientFrm::onEditCommand(EditCommand::Clear));
        QCOMPARE(s.form.mailText->toPlainText(), QString());
        // SelectAll is unavailable on empty text.
        QVERIFY(!state(EditCommand::SelectAll).value());
        QVERIFY(s.focus(s.form.button));
        // The focus loss writes the cleared text to the profile.
        QCOMPARE(s.f.sample.profile->mail_text(), std::string());
    }

    // InsertObjectTreeItem with a null parent adds a top-level item showing the object's name and
    // icon. treeItemObject maps an item back to its object and gives null for a plain item.
    void treeItemsShowTheirObject() {
        EditorFixture f;
        CBitmapFrm form(f.host, QStringLiteral("Показатели"));
        QTreeWidget tree;
        QTreeWidgetItem* device = form.InsertObjectTreeItem(nullptr, tree, f.sample.device);
        QTreeWidgetItem* measure = form.InsertObjectTreeItem(device, tree, f.sample.measure);
        QCOMPARE(tree.topLevelItemCount(), 1);
        QCOMPARE(measure->parent(), device);
        QCOMPARE(device->text(0), QStringLiteral("ИБП серверной № 1, корпус Б, второй этаж"));
        QCOMPARE(CBitmapFrm::treeItemObject(measure),
                 static_cast<qlm_snmp_named_object*>(f.sample.measure));
        QVERIFY(!measure->icon(0).isNull());
        QCOMPARE(CBitmapFrm::treeItemObject(new QTreeWidgetItem(&tree)), nullptr);

        // A renamed object shows its new name and icon again.
        f.sample.measure->set_name("Температура");
        f.sample.measure->set_icon_index(-1);
        // SetObjectTreeItem refreshes the item from the object. The icon index -1 leaves the item
        // without an icon.
        form.SetObjectTreeItem(f.sample.measure, tree, measure, true);
        QCOMPARE(measure->text(0), QStringLiteral("Температура"));
        QVERIFY(measure->icon(0).isNull());
    }

    // A read-only rich field that only allows selection offers Copy but not Cut or Paste. Cut and
    // Clear leave its text as it was.
    void readOnlyRichFieldIsCopiedFromOnly() {
        CGradientFrm form;
        auto* rich = new QTextEdit(&form);
        rich->setPlainText(QStringLiteral("Журнал изменений"));
        rich->setReadOnly(true);
        rich->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        rich->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), rich);
        QVERIFY(CGradientFrm::onEditCommand(EditCommand::SelectAll));
        QVERIFY(CGradientFrm::editCommandState(EditCommand::Copy).value());
        QVERIFY(!CGradientFrm::editCommandState(EditCommand::Cut).value());
        QVERIFY(!CGradientFrm::editCommandState(EditCommand::Paste).value());
        CGradientFrm::onEditCommand(EditCommand::Copy);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Журнал изменений"));
        CGradientFrm::onEditCommand(EditCommand::Cut);
        CGradientFrm::onEditCommand(EditCommand::Clear);
        QCOMPARE(rich->toPlainText(), QStringLiteral("Журнал изменений"));
    }
};

// QTEST_MAIN creates the application the widgets need and runs each private slot as a test.
QTEST_MAIN(BitmapFormTest)
#include "bitmap_form_test.moc"

// The shared dialogs and controls on the offscreen platform: the save question's three
// answers, the Edit commands on the focused edit, the error box, the link button and the
// about box.
#include "desktop/common/about_dialog.h"
#include "desktop/common/ask_save_dlg.h"
#include "desktop/common/error_dlg.h"
#include "desktop/common/gradient_frm.h"
#include "desktop/common/guicommon_strings.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/info_dlg.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/transparent_tree_ctrl.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

using namespace ov::gui;

namespace {

// Answers the next modal dialog from inside its own event loop: polls (bounded) until the
// dialog is the active modal widget, then runs the answer on it.
void answerNextModal(std::function<void(QWidget*)> answer, int tries = 200) {
    // A zero-delay single-shot fires once control reaches an event loop, which is the dialog's own
    // exec loop when exec follows right after. Each miss reschedules with one fewer try, so up to
    // 200 more polls run. After that the answer is dropped and nothing answers the dialog.
    QTimer::singleShot(0, [answer = std::move(answer), tries]() mutable {
        // activeModalWidget stays null until the dialog is actually shown modally, which is why
        // polling is needed at all.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            answer(modal);
            return;
        }
        if (tries > 0)
            answerNextModal(std::move(answer), tries - 1);
    });
}

}  // namespace

// Qt Test runs each private slot as one test function. A slot ending in _data supplies the rows
// for the slot of the same name.
class SharedDialogsTest : public QObject {
    Q_OBJECT
  private slots:
    void askSaveAnswers_data();
    void askSaveAnswers();
    void editCommandsRouteToTheFocusedEdit();
    void errorBoxShowsEveryLineInBold();
    void infoBoxIsAnErrorBoxInGreen();
    void linkButton();
    void aboutShowsTheProgramVersion();
    void treeShowsTheHandOverItemsOnly();
};

// Each row pairs a button's object name with the code exec must return. An empty name means the
// answer presses Escape instead of clicking. Cancel and Escape both expect 2.
void SharedDialogsTest::askSaveAnswers_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("code");
    QTest::newRow("Да saves") << latin("yes") << 1;
    QTest::newRow("Нет discards") << latin("no") << 7;
    QTest::newRow("Отменить stays") << latin("cancel") << 2;
    QTest::newRow("Escape stays") << QString() << 2;
}

// The answer is queued before exec so it runs inside the modal loop. The title and question label
// are captured there through references. They are compared only after exec returns, when the
// captured strings are settled.
void SharedDialogsTest::askSaveAnswers() {
    QFETCH(QString, button);
    QFETCH(int, code);
    CAskSaveDlg dialog;
    QString seenTitle;
    QString seenText;
    answerNextModal([&](QWidget* modal) {
        seenTitle = modal->windowTitle();
        seenText = modal->findChild<QLabel*>(latin("question"))->text();
        if (button.isEmpty())
            QTest::keyClick(modal, Qt::Key_Escape);
        else
            modal->findChild<QPushButton*>(button)->click();
    });
    // exec blocks until the queued answer clicks the named button or sends Escape, so its return
    // value is the code of that answer.
    QCOMPARE(dialog.exec(), code);
    QCOMPARE(seenTitle, QString::fromUtf8("Конфигуратор"));
    QCOMPARE(seenText, QString::fromUtf8("Сохранить изменения конфигурации?"));
    QCOMPARE(dialog.yesButton()->text(), QString::fromUtf8("Да"));
    QCOMPARE(dialog.noButton()->text(), QString::fromUtf8("Нет"));
    QCOMPARE(dialog.cancelButton()->text(), QString::fromUtf8("Отменить"));
}

// editCommandState and onEditCommand are static and act on whichever widget has application focus,
// not on this form. With a non-edit focused, the state is an empty optional and the command
// returns false.
void SharedDialogsTest::editCommandsRouteToTheFocusedEdit() {
    CGradientFrm form;
    auto* layout = new QVBoxLayout(&form);
    auto* edit = new QLineEdit(&form);
    auto* readOnly = new QLineEdit(QString::fromUtf8("только чтение"), &form);
    readOnly->setReadOnly(true);
    auto* password = new QLineEdit(latin("secret"), &form);
    password->setEchoMode(QLineEdit::Password);
    auto* button = new QPushButton(latin("b"), &form);
    for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(readOnly),
                       static_cast<QWidget*>(password), static_cast<QWidget*>(button)})
        layout->addWidget(w);
    form.show();
    // The form must be the active window before setFocus can move focus. Focus arrives through
    // events, hence the QTRY_ polling below.
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // The focus on a button: the commands are not the form's business.
    button->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), button);
    QVERIFY(!CGradientFrm::editCommandState(EditCommand::SelectAll).has_value());
    QVERIFY(!CGradientFrm::onEditCommand(EditCommand::SelectAll));

    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    // value() throws bad_optional_access on an empty optional, so this helper is used only once an
    // edit has focus.
    const auto state = [](EditCommand c) { return CGradientFrm::editCommandState(c).value(); };
    // Empty edit: nothing to select, find or undo.
    QVERIFY(!state(EditCommand::SelectAll));
    QVERIFY(!state(EditCommand::Find));
    QVERIFY(!state(EditCommand::Undo));

    // insert goes into the edit's undo history, which enables Undo. With nothing selected, Cut,
    // Copy and Clear stay off.
    edit->insert(QString::fromUtf8("Датчик 1"));
    QVERIFY(!state(EditCommand::Cut));
    QVERIFY(!state(EditCommand::Copy));
    QVERIFY(!state(EditCommand::Clear));
    QVERIFY(state(EditCommand::SelectAll));
    QVERIFY(state(EditCommand::Replace));
    QVERIFY(state(EditCommand::Undo));

    QVERIFY(CGradientFrm::onEditCommand(EditCommand::SelectAll));
    QCOMPARE(edit->selectedText(), QString::fromUtf8("Датчик 1"));
    QVERIFY(state(EditCommand::Cut));
    QVERIFY(state(EditCommand::Copy));
    QVERIFY(state(EditCommand::Clear));
    CGradientFrm::onEditCommand(EditCommand::Cut);
    QCOMPARE(edit->text(), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8("Датчик 1"));
    QVERIFY(state(EditCommand::Paste));
    // Two pastes append the clipboard text twice, giving "Датчик 1Датчик 1". The single Undo
    // removes only the second paste.
    CGradientFrm::onEditCommand(EditCommand::Paste);
    CGradientFrm::onEditCommand(EditCommand::Paste);
    QCOMPARE(edit->text(), QString::fromUtf8("Датчик 1Датчик 1"));
    CGradientFrm::onEditCommand(EditCommand::Undo);
    QCOMPARE(edit->text(), QString::fromUtf8("Датчик 1"));
    // Selecting 0 to 6 covers the six letters of "Датчик", so Clear leaves " 1".
    edit->setSelection(0, 6);
    CGradientFrm::onEditCommand(EditCommand::Clear);
    QCOMPARE(edit->text(), latin(" 1"));
    // Find and replace are enabled but change nothing.
    CGradientFrm::onEditCommand(EditCommand::Find);
    QCOMPARE(edit->text(), latin(" 1"));

    // A read-only edit can be copied from, never changed.
    readOnly->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), readOnly);
    CGradientFrm::onEditCommand(EditCommand::SelectAll);
    QVERIFY(state(EditCommand::Copy));
    QVERIFY(!state(EditCommand::Cut));
    QVERIFY(!state(EditCommand::Clear));
    QVERIFY(!state(EditCommand::Paste));
    // Cut is still sent, but the read-only text must come through unchanged.
    CGradientFrm::onEditCommand(EditCommand::Cut);
    QCOMPARE(readOnly->text(), QString::fromUtf8("только чтение"));

    // A password is never put on the clipboard.
    password->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), password);
    CGradientFrm::onEditCommand(EditCommand::SelectAll);
    QVERIFY(!state(EditCommand::Copy));
    QVERIFY(!state(EditCommand::Cut));
    CGradientFrm::onEditCommand(EditCommand::Copy);
    // The clipboard still holds "Датчик 1" from the earlier Cut, which shows that Copy on the
    // password edit wrote nothing.
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8("Датчик 1"));
}

// PlainText format means the label never interprets markup. The bold font applies to the whole
// message, both lines included.
void SharedDialogsTest::errorBoxShowsEveryLineInBold() {
    const QString text =
        QString::fromUtf8("Не удалось сохранить конфигурацию.\nСлужба недоступна.");
    CErrorDlg dialog(text);
    QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Ошибка"));
    QCOMPARE(dialog.messageLabel()->text(), text);
    QVERIFY(dialog.messageLabel()->font().bold());
    QCOMPARE(dialog.messageLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(dialog.closeButton()->text(), QString::fromUtf8("Закрыть"));
    QCOMPARE(dialog.closeButton()->toolTip(), QString::fromUtf8("Закрыть окно"));
    QVERIFY(dialog.closeButton()->isFlat());
    QCOMPARE(dialog.rightColor(), QColor(255, 200, 200));
    // A message with markup is shown as it stands.
    CErrorDlg markup(latin("<b>x</b>"));
    QCOMPARE(markup.messageLabel()->textFormat(), Qt::PlainText);

    // The close button is found by its object name. Clicking it must end exec with Accepted.
    answerNextModal(
        [](QWidget* modal) { modal->findChild<QPushButton*>(latin("close"))->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
}

// Only the title and the right-hand colour differ from the error box; the bold message styling is
// shared.
void SharedDialogsTest::infoBoxIsAnErrorBoxInGreen() {
    CInfoDlg dialog(QString::fromUtf8("Конфигурация сохранена."));
    QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Информация"));
    QCOMPARE(dialog.rightColor(), QColor(200, 255, 200));
    QVERIFY(dialog.messageLabel()->font().bold());
}

// The host window must be exposed before hover can be tested, because mouse moves need a mapped
// widget.
void SharedDialogsTest::linkButton() {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* link = new CHyperButtonEx(QString::fromUtf8("Наш сайт"), &host);
    auto* other = new QPushButton(latin("x"), &host);
    layout->addWidget(link);
    layout->addWidget(other);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

    link->SetTooltipText(QString::fromUtf8("Посетить наш сайт"));
    QCOMPARE(link->toolTip(), QString::fromUtf8("Посетить наш сайт"));
    // An empty string clears the tooltip rather than leaving the previous one.
    link->SetTooltipText(QString());
    QVERIFY(link->toolTip().isEmpty());

    // Hover starts on entering and ends on leaving, without waiting for a timer.
    QTest::mouseMove(link, link->rect().center());
    QTRY_VERIFY(link->isHovering());
    QTest::mouseMove(other, other->rect().center());
    QTRY_VERIFY(!link->isHovering());
    // A disabled button has no hover look.
    QTest::mouseMove(link, link->rect().center());
    QTRY_VERIFY(link->isHovering());
    // Disabling clears the hover state at once, so the next check is plain QVERIFY without
    // polling.
    link->setEnabled(false);
    QVERIFY(!link->isHovering());
}

void SharedDialogsTest::aboutShowsTheProgramVersion() {
    // The expectation shows each 32-bit argument read as two 16-bit halves: 0x00030002 gives 3 and
    // 2, 0x00050007 gives 5 and 7.
    QCOMPARE(versionText(0x00030002, 0x00050007), latin("3.2.5.7"));
    CAboutDialog dialog(latin("OVConfig"));
    // endsWith leaves room for a label before the version number in the shown text.
    QVERIFY(dialog.versionShown().endsWith(programVersionText()));
    QCOMPARE(dialog.mailButton()->toolTip(), QString::fromUtf8("Написать нам письмо"));
    QCOMPARE(dialog.siteButton()->toolTip(), QString::fromUtf8("Посетить наш сайт"));
    QCOMPARE(dialog.mailButton()->text(), QString::fromUtf8("Написать нам"));
    QCOMPARE(dialog.siteButton()->text(), QString::fromUtf8("Наш сайт"));
    QVERIFY(strings::text(strings::support_mail).startsWith(latin("mailto:")));
}

// The header is hidden, so the single item sits at the top of the viewport. The point (100, 180)
// in the 200 by 200 tree falls below it on empty space. The cursor is read from the viewport,
// where mouse moves land.
void SharedDialogsTest::treeShowsTheHandOverItemsOnly() {
    CTransparentTreeCtrl tree;
    tree.setHeaderHidden(true);
    auto* item = new QTreeWidgetItem(&tree, QStringList{QString::fromUtf8("Устройство")});
    tree.resize(200, 200);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QPoint onItem = tree.visualItemRect(item).center();
    QTest::mouseMove(tree.viewport(), onItem);
    QTRY_COMPARE(tree.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(tree.viewport(), QPoint(100, 180));
    QTRY_COMPARE(tree.viewport()->cursor().shape(), Qt::ArrowCursor);
}

QTEST_MAIN(SharedDialogsTest)
#include "shared_dialogs_test.moc"

// The notification profile form: flags and what they enable, recipient lists made anew from
// the rows, placeholders put into the focused field, and each channel's test.
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "configeditor/core/editor_strings.h"
#include "configeditor/core/line_list_model.h"
#include "configeditor/forms/form_catalog.h"
#include "configeditor/forms/frm_alarm.h"
#include "configeditor/support/editor_fixture.h"
#include "configeditor/widgets/qlmox_edit.h"
#include "configeditor/widgets/qlmox_edit_list.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/qt_text.h"

using namespace ov::editor;
using ov::editor::testing::EditorFixture;
using ov::gui::toQString;
using Channel = CfrmAlarm::Channel;

// The metatype declarations let QTest::addColumn and QFETCH carry these enums as row data.
Q_DECLARE_METATYPE(CfrmAlarm::Channel)
Q_DECLARE_METATYPE(ov::editor::RecipientList)

namespace QTest {
template <>
char* toString(const std::vector<std::string>& list) {
    QStringList texts;
    for (const std::string& s : list)
        texts << QString::fromStdString(s);
    return qstrdup(texts.join(QLatin1Char('|')).toUtf8().constData());
}
}  // namespace QTest

namespace {

using Strings = std::vector<std::string>;

// A profile with something in every field.
void fillProfile(qlm_snmp_alarm& p) {
    // The flags are mixed on purpose in effect: Mail, Sound and VoiceCall start on, Command and
    // Sms start off, so the load test sees both enabled and disabled channels and the click tests
    // see both directions.
    p.set_mail_recipients({"ops@example.org", "duty@example.org"});
    p.set_mail_subject("Авария: %DEVICE%");
    p.set_mail_text("Показатель %MEASURE% = %VALUE%");
    p.set_need_email(1);
    p.set_command_line("logger \"%ALARM%\"");
    p.set_need_command(0);
    p.set_sound_file("/usr/share/sounds/alarm.wav");
    p.set_need_sound(1);
    p.set_sms_recipients({"+79001112233", "+79004445566"});
    p.set_sms_text("%DEVICE%: %ALARM_TYPE%");
    p.set_need_sms(0);
    p.set_voice_call_recipients({"+79007778899"});
    p.set_need_voice_call(1);
}

// Each test builds its own form over a fresh fixture. The fixture must stay declared before the
// form because the form is constructed from fixture.host.
struct FormUnderTest {
    FormUnderTest()
        : fixture([](qlm_snmp_config& config) {
              testing::buildSampleConfig(config);
              if (!config.alarms().empty())
                  fillProfile(*config.alarms().front());
          }),
          form(fixture.host) {
        // The profile must be selected before OnInitialUpdate, which reads the selection to load
        // the fields.
        fixture.doc.selection().profile = fixture.sample.profile;
        form.OnInitialUpdate();
        // Records whether loading alone marked the document, so the load test can require that
        // showing a profile is no edit.
        loadMarked = fixture.doc.isModified();
        form.resize(640, 900);
        form.show();
    }
    qlm_snmp_alarm& profile() { return *fixture.sample.profile; }

    EditorFixture fixture;
    CfrmAlarm form;
    bool loadMarked = false;
};

// The widgets that follow a channel's flag. The tests require each of them to be enabled exactly
// when the flag is nonzero.
std::vector<QWidget*> dependents(CfrmAlarm& f, Channel channel) {
    switch (channel) {
        case Channel::Mail:
            return {f.recipientList(RecipientList::Mail), f.subjectField(), f.mailTextField(),
                    f.testButton(channel)};
        case Channel::Command:
            return {f.commandField(), f.testButton(channel)};
        case Channel::Sound:
            return {f.soundFileField(), f.repeatField(), f.testButton(channel)};
        case Channel::Sms:
            return {f.recipientList(RecipientList::Sms), f.smsTextField(), f.testButton(channel)};
        case Channel::VoiceCall:
            // VoiceCall breaks out to the return after the switch, so every path returns a value.
            break;
    }
    return {f.recipientList(RecipientList::VoiceCall), f.testButton(channel)};
}

// Reads the stored flag of a channel straight from the profile, so tests compare the form against
// the data and not against the check box.
int32_t flagOf(const qlm_snmp_alarm& p, Channel channel) {
    switch (channel) {
        case Channel::Mail:
            return p.need_email();
        case Channel::Command:
            return p.need_command();
        case Channel::Sound:
            return p.need_sound();
        case Channel::Sms:
            return p.need_sms();
        case Channel::VoiceCall:
            break;
    }
    return p.need_voice_call();
}

// Types a text as key presses (QTest's key clicks know only Latin-1 keys).
void type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // Key_unknown with the character as event text makes the widget insert the text, which
        // also works for Cyrillic and symbols that have no Latin-1 key.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// The tests loop over this array, so a channel missing here would go unchecked.
const Channel kChannels[] = {Channel::Mail, Channel::Command, Channel::Sound, Channel::Sms,
                             Channel::VoiceCall};

}  // namespace

class AlarmFormTest : public QObject {
    Q_OBJECT
  private slots:
    void loadShowsTheProfileAndEnablesByItsFlags();
    void eachFlagEnablesItsChannelAndMarksTheDocument_data();
    void eachFlagEnablesItsChannelAndMarksTheDocument();
    void recipientListsAreRebuiltFromTheRowsAfterEveryChange_data();
    void recipientListsAreRebuiltFromTheRowsAfterEveryChange();
    void textsReachTheProfileAndMarkTheDocument();
    void placeholdersGoIntoTheFocusedTextField();
    void eachTestButtonSendsItsChannelAloneWithTheProfileId_data();
    void eachTestButtonSendsItsChannelAloneWithTheProfileId();
    void withoutAProfileTheFormIsEmptyAndChangesNothing();
    void theCatalogueBuildsTheForm();
    void aLongRecipientNeedsNoHorizontalScrollingOnASmallScreen();
};

// Loading must fill every field from the profile, set each check box and its dependents from the
// flags, and leave the document unmarked.
void AlarmFormTest::loadShowsTheProfileAndEnablesByItsFlags() {
    FormUnderTest t;
    CfrmAlarm& f = t.form;
    QCOMPARE(f.nameField()->text(), toQString(t.profile().name()));
    QCOMPARE(f.subjectField()->text(), QStringLiteral("Авария: %DEVICE%"));
    QCOMPARE(f.mailTextField()->toPlainText(), QStringLiteral("Показатель %MEASURE% = %VALUE%"));
    QCOMPARE(f.commandField()->text(), QStringLiteral("logger \"%ALARM%\""));
    QCOMPARE(f.soundFileField()->text(), QStringLiteral("/usr/share/sounds/alarm.wav"));
    QCOMPARE(f.smsTextField()->toPlainText(), QStringLiteral("%DEVICE%: %ALARM_TYPE%"));
    QCOMPARE(f.recipientList(RecipientList::Mail)->lines(),
             (QStringList{QStringLiteral("ops@example.org"), QStringLiteral("duty@example.org")}));
    QCOMPARE(f.recipientList(RecipientList::Sms)->lines().size(), 2);
    QCOMPARE(f.recipientList(RecipientList::VoiceCall)->lines(),
             QStringList{QStringLiteral("+79007778899")});
    for (Channel channel : kChannels) {
        const bool on = flagOf(t.profile(), channel) != 0;
        QCOMPARE(f.flagBox(channel)->isChecked(), on);
        for (QWidget* w : dependents(f, channel))
            QVERIFY2(w->isEnabled() == on, qPrintable(w->objectName()));
    }
    // The form's icon index must match the profile's.
    QCOMPARE(f.formIconIndex(), t.profile().icon_index());
    QVERIFY(!t.loadMarked);
    QVERIFY(!t.fixture.doc.isModified());
}

void AlarmFormTest::eachFlagEnablesItsChannelAndMarksTheDocument_data() {
    QTest::addColumn<Channel>("channel");
    QTest::newRow("e-mail") << Channel::Mail;
    QTest::newRow("command") << Channel::Command;
    QTest::newRow("sound") << Channel::Sound;
    // Unlike the others, these two once changed the profile without marking the document, so
    // the change was lost at close.
    QTest::newRow("sms") << Channel::Sms;
    QTest::newRow("voice call") << Channel::VoiceCall;
}

// One click must flip both the stored flag, for example Sms from 0 to 1, and the enabled state of
// every dependent widget, and must mark the document.
void AlarmFormTest::eachFlagEnablesItsChannelAndMarksTheDocument() {
    QFETCH(Channel, channel);
    FormUnderTest t;
    CfrmAlarm& f = t.form;
    const bool before = flagOf(t.profile(), channel) != 0;
    f.flagBox(channel)->click();
    // The stored flag after the click is 0 or 1, whatever nonzero value it held before.
    QCOMPARE(flagOf(t.profile(), channel), before ? 0 : 1);
    for (QWidget* w : dependents(f, channel))
        QVERIFY2(w->isEnabled() == !before, qPrintable(w->objectName()));
    QVERIFY(t.fixture.doc.isModified());
    // The other channels keep their state.
    for (Channel other : kChannels)
        if (other != channel)
            QCOMPARE(f.testButton(other)->isEnabled(), flagOf(t.profile(), other) != 0);
}

// One step on a list, as its tool bar and in-place editor make it.
enum class ListStep { Edit, EditToBlanks, Add, AddBlank, Delete, MoveUp, MoveDown };
// Lets ListStep travel in a data column like the other metatypes.
Q_DECLARE_METATYPE(ListStep)

void AlarmFormTest::recipientListsAreRebuiltFromTheRowsAfterEveryChange_data() {
    QTest::addColumn<RecipientList>("list");
    QTest::addColumn<ListStep>("step");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("expected");
    const QString ops = QStringLiteral("ops@example.org");
    const QString duty = QStringLiteral("duty@example.org");
    const QString first = QStringLiteral("+79001112233");
    const QString second = QStringLiteral("+79004445566");
    const QString call = QStringLiteral("+79007778899");
    const QString typed = QStringLiteral("Новый получатель <new@example.org>");
    const QString phone = QStringLiteral(" +79990001122 ");
    using L = RecipientList;
    using S = ListStep;
    QTest::newRow("mail edit") << L::Mail << S::Edit << 1 << QStringList{ops, typed};
    QTest::newRow("mail edit to blanks") << L::Mail << S::EditToBlanks << 0 << QStringList{duty};
    QTest::newRow("mail add") << L::Mail << S::Add << -1 << QStringList{ops, duty, typed};
    QTest::newRow("mail add left blank") << L::Mail << S::AddBlank << -1 << QStringList{ops, duty};
    QTest::newRow("mail delete") << L::Mail << S::Delete << 0 << QStringList{duty};
    QTest::newRow("mail move up") << L::Mail << S::MoveUp << 1 << QStringList{duty, ops};
    QTest::newRow("sms edit keeps blanks") << L::Sms << S::Edit << 0 << QStringList{phone, second};
    QTest::newRow("sms edit to blanks") << L::Sms << S::EditToBlanks << 1 << QStringList{first};
    QTest::newRow("sms add") << L::Sms << S::Add << -1 << QStringList{first, second, phone};
    QTest::newRow("sms move down") << L::Sms << S::MoveDown << 0 << QStringList{second, first};
    QTest::newRow("sms delete last") << L::Sms << S::Delete << 1 << QStringList{first};
    QTest::newRow("call add") << L::VoiceCall << S::Add << -1 << QStringList{call, phone};
    QTest::newRow("call delete") << L::VoiceCall << S::Delete << 0 << QStringList{};
    QTest::newRow("call add left blank") << L::VoiceCall << S::AddBlank << -1 << QStringList{call};
}

void AlarmFormTest::recipientListsAreRebuiltFromTheRowsAfterEveryChange() {
    QFETCH(RecipientList, list);
    QFETCH(ListStep, step);
    QFETCH(int, row);
    QFETCH(QStringList, expected);
    FormUnderTest t;
    CQLMOXEditList* widget = t.form.recipientList(list);
    // Every channel on, so every list takes edits.
    for (Channel channel : kChannels)
        if (!t.form.flagBox(channel)->isChecked())
            t.form.flagBox(channel)->click();
    // The save clears the mark left by the clicks above, so the final isModified check sees only
    // the list step.
    QVERIFY(t.fixture.doc.save());
    LineListModel* model = widget->model();
    const bool mail = list == RecipientList::Mail;
    // Matches the typed and phone values of the data function. A mail entry with a display name
    // and a phone number with surrounding spaces both have to be stored verbatim.
    const QString text = mail ? QStringLiteral("Новый получатель <new@example.org>")
                              : QStringLiteral(" +79990001122 ");
    // Steps such as delete and move act on the current row, so it is set from the data first.
    if (row >= 0)
        widget->listView()->setCurrentIndex(model->index(row));
    switch (step) {
        case ListStep::Edit:
            QVERIFY(model->setData(model->index(row), text, Qt::EditRole));
            break;
        case ListStep::EditToBlanks:
            QVERIFY(model->setData(model->index(row), QStringLiteral("   "), Qt::EditRole));
            break;
        case ListStep::Add:
        case ListStep::AddBlank:
            widget->newLine();
            if (step == ListStep::Add)
                QVERIFY(model->setData(widget->listView()->currentIndex(), text, Qt::EditRole));
            break;
        case ListStep::Delete:
            widget->deleteLine();
            break;
        case ListStep::MoveUp:
            widget->moveUp();
            break;
        case ListStep::MoveDown:
            widget->moveDown();
            break;
    }
    Strings want;
    for (const QString& e : expected)
        want.push_back(ov::gui::toStdString(e));
    // Picks the profile vector that belongs to the list under test. Both it and the widget rows
    // must equal the expected list.
    const Strings& got = list == RecipientList::Mail  ? t.profile().mail_recipients()
                         : list == RecipientList::Sms ? t.profile().sms_recipients()
                                                      : t.profile().voice_call_recipients();
    QCOMPARE(got, want);
    QCOMPARE(widget->lines(), expected);
    // A change of the rows marks the document; a blank new row, which stores nothing, does not.
    QCOMPARE(t.fixture.doc.isModified(), step != ListStep::AddBlank);
}

void AlarmFormTest::textsReachTheProfileAndMarkTheDocument() {
    FormUnderTest t;
    CfrmAlarm& f = t.form;
    // The mail text alone: marked at once, in the profile once the field is left.
    f.mailTextField()->setFocus();
    // QTRY_VERIFY waits for the focus change, which a window system may deliver late.
    QTRY_VERIFY(f.mailTextField()->hasFocus());
    f.mailTextField()->moveCursor(QTextCursor::End);
    type(f.mailTextField(), QStringLiteral(" ошибка"));
    QVERIFY(t.fixture.doc.isModified());
    // The mark comes at the first key, but the profile still holds the old text until
    // commitPending or a focus change pushes it.
    QCOMPARE(t.profile().mail_text(), std::string("Показатель %MEASURE% = %VALUE%"));
    t.fixture.doc.commitPending();
    QCOMPARE(t.profile().mail_text(), std::string("Показатель %MEASURE% = %VALUE% ошибка"));

    // The SMS text alone, after a save cleared the mark.
    f.flagBox(Channel::Sms)->click();
    QVERIFY(t.fixture.doc.save());
    QVERIFY(!t.fixture.doc.isModified());
    f.smsTextField()->setFocus();
    QTRY_VERIFY(f.smsTextField()->hasFocus());
    f.smsTextField()->moveCursor(QTextCursor::End);
    type(f.smsTextField(), QStringLiteral("!"));
    QVERIFY(t.fixture.doc.isModified());
    f.nameField()->setFocus();  // leaving the field commits it
    // QTRY_COMPARE is needed because the commit happens on the focus-out event, which arrives
    // later.
    QTRY_COMPARE(t.profile().sms_text(), std::string("%DEVICE%: %ALARM_TYPE%!"));

    // A character outside code page 1251 is refused where it is typed.
    f.smsTextField()->setFocus();
    QTRY_VERIFY(f.smsTextField()->hasFocus());
    type(f.smsTextField(), QStringLiteral("✓"));
    // The text is unchanged, so the refused character never reached the field.
    QCOMPARE(f.smsTextField()->toPlainText(), QStringLiteral("%DEVICE%: %ALARM_TYPE%!"));

    // The name goes to the profile and the navigation hears of it.
    QSignalSpy changed(&t.fixture.doc, &EditorDocument::objectChanged);
    f.nameField()->setFocus();
    QTRY_VERIFY(f.nameField()->hasFocus());
    // Selecting all makes the typed name replace the old one instead of being appended to it.
    f.nameField()->selectAll();
    type(f.nameField(), QStringLiteral("Ночная смена"));
    t.fixture.doc.commitPending();
    QCOMPARE(t.profile().name(), std::string("Ночная смена"));
    QVERIFY(!changed.isEmpty());
    // The last signal must carry the renamed profile itself, passed as its named-object base.
    QCOMPARE(changed.last().at(0).value<qlm_snmp_named_object*>(),
             static_cast<qlm_snmp_named_object*>(&t.profile()));
}

void AlarmFormTest::placeholdersGoIntoTheFocusedTextField() {
    FormUnderTest t;
    CfrmAlarm& f = t.form;
    // The caret at the end of the subject: appended, exactly the placeholder selected.
    f.subjectField()->setFocus();
    QTRY_VERIFY(f.subjectField()->hasFocus());
    // end(false) moves the caret to the end without selecting, so the placeholder is appended.
    f.subjectField()->end(false);
    QVERIFY(f.insertPlaceholder(32849));
    QCOMPARE(f.subjectField()->text(), QStringLiteral("Авария: %DEVICE%%DEVICE%"));
    QCOMPARE(f.subjectField()->selectedText(), QStringLiteral("%DEVICE%"));
    // The inserted placeholder starts after "Авария: " (8 characters) and the existing "%DEVICE%"
    // (8 more), so it starts at 16.
    QCOMPARE(f.subjectField()->selectionStart(), 16);
    QVERIFY(t.fixture.doc.isModified());
    // A second choice replaces the first.
    QVERIFY(f.insertPlaceholder(32859));
    QCOMPARE(f.subjectField()->text(), QStringLiteral("Авария: %DEVICE%%TIME%"));
    t.fixture.doc.commitPending();
    QCOMPARE(t.profile().mail_subject(), std::string("Авария: %DEVICE%%TIME%"));

    // A multi-line text: the placeholder replaces the selection, the caret after it.
    f.mailTextField()->setFocus();
    QTRY_VERIFY(f.mailTextField()->hasFocus());
    QTextCursor cursor = f.mailTextField()->textCursor();
    // "Показатель " is 10 letters plus a space, so 11 is where "%MEASURE%" (9 characters) starts
    // and 20 is where it ends.
    cursor.setPosition(11);
    cursor.setPosition(20, QTextCursor::KeepAnchor);  // "%MEASURE%"
    f.mailTextField()->setTextCursor(cursor);
    QVERIFY(f.insertPlaceholder(32850));
    QCOMPARE(f.mailTextField()->toPlainText(), QStringLiteral("Показатель %DEVICE_IP% = %VALUE%"));
    // The caret lands after the inserted text: 11 plus the 11 characters of "%DEVICE_IP%" gives
    // 22.
    QCOMPARE(f.mailTextField()->textCursor().position(), 22);
    t.fixture.doc.commitPending();
    QCOMPARE(t.profile().mail_text(), std::string("Показатель %DEVICE_IP% = %VALUE%"));

    // The command line and the sound file take them too, once their channels are on.
    f.flagBox(Channel::Command)->click();
    f.commandField()->setFocus();
    QTRY_VERIFY(f.commandField()->hasFocus());
    // With the caret at 0, the placeholder goes in front of the existing command.
    f.commandField()->setCursorPosition(0);
    QVERIFY(f.insertPlaceholder(32856));
    QCOMPARE(f.commandField()->text(), QStringLiteral("%ALARM%logger \"%ALARM%\""));

    // Nothing happens while the focus is in the name, or for a command that is no placeholder.
    f.nameField()->setFocus();
    QTRY_VERIFY(f.nameField()->hasFocus());
    const QString name = f.nameField()->text();
    // insertPlaceholder returns false when it inserts nothing, and the name field is left
    // untouched.
    QVERIFY(!f.insertPlaceholder(32849));
    QCOMPARE(f.nameField()->text(), name);
    f.subjectField()->setFocus();
    QTRY_VERIFY(f.subjectField()->hasFocus());
    QVERIFY(!f.insertPlaceholder(57634));

    // The menu of a field: the eleven placeholders, then the Edit entries; a chosen entry goes
    // into the field it was opened on.
    f.flagBox(Channel::Sms)->click();
    QMenu* menu = f.placeholderMenuOn(f.smsTextField());
    const QList<QAction*> actions = menu->actions();
    // Nineteen entries: indexes 0 to 10 are the placeholders, 11 is the separator, and 12 to 18
    // are the Edit entries, with redo second among them at 13.
    QCOMPARE(actions.size(), 11 + 1 + 7);
    QCOMPARE(actions.at(2)->text(), toQString(text::kInsertMeasure));
    QVERIFY(actions.at(11)->isSeparator());
    QCOMPARE(actions.at(13)->text(), toQString(text::kCmdRedo));
    // Nothing has been undone in the SMS field, so redo is disabled.
    QVERIFY(!actions.at(13)->isEnabled());
    f.smsTextField()->moveCursor(QTextCursor::End);
    actions.at(10)->trigger();  // "%RTIME%"
    QVERIFY(f.smsTextField()->toPlainText().endsWith(QStringLiteral("%RTIME%")));
    // The subject's own right click asks the form for the same menu.
    auto* subject = qobject_cast<CQLMOXEdit*>(f.subjectField());
    QVERIFY(subject);
    // A synthetic mouse context-menu event at a point inside the subject field. Both positions are
    // given so the menu opens where a real right click would.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                            subject->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(subject, &click);
    // The menu opened by the event is found as the active popup, which shows the field really
    // opened one and did not just build it.
    QMenu* opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(opened);
    QCOMPARE(opened->actions().size(), 11 + 1 + 7);
    // Closing the popup keeps it from holding on to input after the test.
    opened->close();
}

void AlarmFormTest::eachTestButtonSendsItsChannelAloneWithTheProfileId_data() {
    QTest::addColumn<Channel>("channel");
    QTest::addColumn<int>("resultCode");
    QTest::newRow("e-mail, sent") << Channel::Mail << 1;
    QTest::newRow("e-mail, failed") << Channel::Mail << 0;
    QTest::newRow("command, run") << Channel::Command << 1;
    QTest::newRow("sound, failed") << Channel::Sound << 0;
    QTest::newRow("sms, sent") << Channel::Sms << 1;
    QTest::newRow("voice call, failed") << Channel::VoiceCall << 0;
}

// The fake service records the channel flags of each test call. A nonzero result code must reach
// the user as an information with the returned text, and a zero code as an error.
void AlarmFormTest::eachTestButtonSendsItsChannelAloneWithTheProfileId() {
    QFETCH(Channel, channel);
    QFETCH(int, resultCode);
    FormUnderTest t;
    CfrmAlarm& f = t.form;
    struct Sent {
        // The fields follow the order of the call's arguments, so the aggregate initializer in the
        // callback fills them positionally.
        int mail, exec, icq, sms, sound, call, profileId;
    };
    std::vector<Sent> sent;
    // The mail test needs the sender and the server of the channel settings.
    t.fixture.doc.config()->set_email_address("monitor@example.org");
    t.fixture.doc.config()->set_email_server("smtp.example.org");
    t.fixture.fake->onTestAlarm = [&](const ov::gui::Bytes&, uint8_t mail, uint8_t exec,
                                      uint8_t icq, uint8_t sms, uint8_t sound, uint8_t call,
                                      int16_t id, int16_t& source, int16_t& code,
                                      std::string& result) {
        // The sent flags of the other channels must be 0 and the one under test 1, and the id must
        // be the profile's.
        sent.push_back({mail, exec, icq, sms, sound, call, id});
        source = 0;
        code = static_cast<int16_t>(resultCode);
        result = resultCode ? "Тест выполнен" : "Ошибка теста";
        return ov::gui::S_OK;
    };
    // Some channels start off, for example Command and Sms, and their test buttons are disabled
    // until the flag is on.
    if (!f.flagBox(channel)->isChecked())
        f.flagBox(channel)->click();
    QVERIFY(f.testButton(channel)->isEnabled());
    QTest::mouseClick(f.testButton(channel), Qt::LeftButton);
    QCOMPARE(sent.size(), size_t{1});
    const Sent& s = sent.front();
    QCOMPARE(s.mail, channel == Channel::Mail ? 1 : 0);
    QCOMPARE(s.exec, channel == Channel::Command ? 1 : 0);
    // The icq argument is never set by any of the buttons.
    QCOMPARE(s.icq, 0);
    QCOMPARE(s.sms, channel == Channel::Sms ? 1 : 0);
    QCOMPARE(s.sound, channel == Channel::Sound ? 1 : 0);
    QCOMPARE(s.call, channel == Channel::VoiceCall ? 1 : 0);
    QCOMPARE(s.profileId, t.profile().id());
    if (resultCode) {
        QCOMPARE(t.fixture.prompter.infos, QStringList{QStringLiteral("Тест выполнен")});
        QVERIFY(t.fixture.prompter.errors.isEmpty());
    } else {
        QCOMPARE(t.fixture.prompter.errors, QStringList{QStringLiteral("Ошибка теста")});
        QVERIFY(t.fixture.prompter.infos.isEmpty());
    }
    // A disabled channel's button sends nothing.
    f.flagBox(channel)->click();
    QVERIFY(!f.testButton(channel)->isEnabled());
    // A click on a disabled button does nothing, so the record stays at one call.
    QTest::mouseClick(f.testButton(channel), Qt::LeftButton);
    QCOMPARE(sent.size(), size_t{1});
}

// With no selected profile, loading leaves the fields empty and every flag and test button
// disabled.
void AlarmFormTest::withoutAProfileTheFormIsEmptyAndChangesNothing() {
    EditorFixture fixture;
    CfrmAlarm form(fixture.host);
    form.OnInitialUpdate();  // no profile selected
    QVERIFY(form.nameField()->text().isEmpty());
    for (Channel channel : kChannels) {
        QVERIFY(!form.flagBox(channel)->isEnabled());
        QVERIFY(!form.testButton(channel)->isEnabled());
    }
    // Calling testChannel directly bypasses the disabled button, and it still must not reach the
    // service.
    form.testChannel(Channel::Mail);
    QVERIFY(!form.insertPlaceholder(32849));
    QCOMPARE(fixture.fake->count("testAlarm"), 0);
    QVERIFY(!fixture.doc.isModified());
}

void AlarmFormTest::theCatalogueBuildsTheForm() {
    EditorFixture f;
    // The unique_ptr owns the form because it is built without a parent.
    std::unique_ptr<QWidget> form(makeForm({FormId::Alarm}, f.host, nullptr));
    QVERIFY(qobject_cast<CfrmAlarm*>(form.get()));
    QCOMPARE(form->objectName(), QStringLiteral("CfrmAlarm"));
}

// In the right pane of an 800x600 window (about 500 pixels wide) the whole form is seen
// without scrolling sideways, a recipient longer than its list included: its middle is cut,
// and the line opened for editing holds it whole.
void AlarmFormTest::aLongRecipientNeedsNoHorizontalScrollingOnASmallScreen() {
    FormUnderTest t;
    CfrmAlarm& f = t.form;
    const QString address = QStringLiteral("Главный инженер <chief.engineer@example.org>");
    CQLMOXEditList* mail = f.recipientList(RecipientList::Mail);
    // The first address is longer than the list is wide, so eliding it has to be tested.
    mail->setLines({address, QStringLiteral("ops@example.org")});
    // 496 by 520 is about the right pane of an 800x600 window.
    f.resize(496, 520);
    // Posted layout requests are delivered now, so the widget sizes below reflect the new size
    // without waiting for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
    // The form's content sits in a scroll area. Its horizontal bar must stay hidden at this width.
    const auto* scroll = f.findChild<QScrollArea*>();
    QVERIFY(scroll);
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    for (RecipientList kind : {RecipientList::Mail, RecipientList::Sms, RecipientList::VoiceCall}) {
        QListView* view = f.recipientList(kind)->listView();
        QVERIFY(!view->horizontalScrollBar()->isVisible());
        // ElideMiddle cuts the middle of a long entry, so both the name and the domain stay
        // visible.
        QCOMPARE(view->textElideMode(), Qt::ElideMiddle);
    }
    // Narrower than the address: shown cut, kept whole.
    QVERIFY(mail->listView()->viewport()->width() <
            mail->listView()->fontMetrics().horizontalAdvance(address));
    // Eliding is only for display: the stored row still holds the full address.
    QCOMPARE(mail->lines().front(), address);
}

QTEST_MAIN(AlarmFormTest)
#include "alarm_form_test.moc"

/*
 * Edits a notification profile: its name and five channels (mail, command, sound, SMS and voice
 * call), laid out on a scrolled grid. Each channel is a section with a flag box, a test button and
 * its fields. OnInitialUpdate binds the document's selected profile to m_profile, and loadProfile
 * copies it into the widgets. enableByFlags then enables a channel's fields only while a profile
 * is bound and that channel's flag is checked. Text fields commit through bindText callbacks that
 * call the profile's setters, flag clicks write the need flags at once, and recipient lists are
 * written back whole after each edit. Placeholders go in through a context menu rebuilt for each
 * field and kept in m_menu.
 */
#include "configeditor/forms/frm_alarm.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/core/placeholders.h"
#include "configeditor/forms/code_page_guard.h"
#include "configeditor/forms/form_host.h"
#include "configeditor/widgets/qlmox_edit.h"
#include "configeditor/widgets/qlmox_edit_list.h"
#include "desktop/common/cp1251_text.h"
#include "desktop/common/error_dlg.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/qt_text.h"
#include "model/config_items.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;
using gui::toStdString;

namespace {

// Fixed heights of the two message texts and of the three recipient lists.
constexpr int kTextHeight = 64;
constexpr int kListHeight = 92;

// A section title with a rule to its right, as the form's channel separators look.
QWidget* separator(const char* title, QWidget* parent) {
    // The rule is added with stretch 1, so it takes all of the strip's width that the title
    // leaves.
    auto* strip = new QWidget(parent);
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* label = new QLabel(toQString(title), strip);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    auto* rule = new QFrame(strip);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(label);
    layout->addWidget(rule, 1);
    return strip;
}

gui::CHyperButtonEx* makeTestButton(const char* caption, const char* hint, const char* name,
                                    QStyle::StandardPixmap picture, QWidget* parent) {
    // The icon comes from the parent's style. The width is fixed later in the constructor, once
    // all five buttons exist.
    auto* button = new gui::CHyperButtonEx(toQString(caption), parent);
    button->setObjectName(latin(name));
    button->SetTooltipText(toQString(hint));
    button->setPictures(parent->style()->standardIcon(picture));
    return button;
}

// A custom context menu policy makes the widget emit customContextMenuRequested, which the
// constructor connects to the placeholder menu instead of the default menu.
QPlainTextEdit* textField(const char* name, QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(latin(name));
    edit->setFixedHeight(kTextHeight);
    edit->setToolTip(toQString(text::kHintMessageText));
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    // The profile keeps its texts in code page 1251: a character outside it is refused where
    // it is typed or pasted rather than turned into "?" by the save.
    guardCodePage(edit);
    return edit;
}

void setPlainTextQuietly(QPlainTextEdit* edit, const std::string& text) {
    // After the program sets the text, the text document's modified flag is cleared, so loaded
    // text does not count as an edit.
    edit->setPlainText(toQString(text));
    edit->document()->setModified(false);
}

}  // namespace

CfrmAlarm::CfrmAlarm(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, toQString(text::kProfileCaption), parent) {
    // A resizable widget follows the viewport's width, so the grid's stretching column fills the
    // pane and only the height scrolls.
    auto* scroll = new QScrollArea(body());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    // setWidget makes the page opaque; the form's gradient shows through it instead.
    content->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Columns: 0 holds the flag box, 1 the captions and section titles, 2 and 3 the fields, and 3
    // the test buttons. Column 2 takes the spare width.
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 4, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(2, 1);
    // Only field and section advance the row, so a label must be added before its field to share
    // the field's row.
    int row = 0;
    // Beside a one-line field the caption is centred on it; beside a list or a text, at its top.
    const auto label = [&](const char* caption, bool top = false) {
        auto* l = new QLabel(toQString(caption), content);
        grid->addWidget(l, row, 1, Qt::AlignLeft | (top ? Qt::AlignTop : Qt::AlignVCenter));
        return l;
    };
    const auto field = [&](QWidget* widget) {
        grid->addWidget(widget, row, 2, 1, 2);
        ++row;
    };
    // The box has no text: the section title beside it names the channel.
    const auto flag = [&](const char* name, const char* hint) {
        auto* box = new QCheckBox(content);
        box->setObjectName(latin(name));
        box->setToolTip(toQString(hint));
        return box;
    };
    // The flag sits in column 0, the title and rule span columns 1 and 2, and the test button, if
    // any, sits right-aligned in column 3.
    const auto section = [&](QCheckBox* box, const char* title, gui::CHyperButtonEx* test) {
        grid->addWidget(box, row, 0);
        grid->addWidget(separator(title, content), row, 1, 1, 2);
        if (test)
            grid->addWidget(test, row, 3, Qt::AlignRight);
        ++row;
    };
    const auto validated = [&](QLineEdit* edit) { guardCodePage(edit); };

    m_name = new QLineEdit(content);
    m_name->setObjectName(latin("name"));
    m_name->setToolTip(toQString(text::kHintProfileName));
    validated(m_name);
    label(text::kProfileName);
    field(m_name);

    // E-mail.
    m_mailFlag = flag("mailFlag", text::kHintMailFlag);
    m_testMail = makeTestButton(text::kTestMail, text::kHintTestMail, "testMail",
                                QStyle::SP_FileDialogContentsView, content);
    section(m_mailFlag, text::kSendMail, m_testMail);
    // A list of recipient lines, edited in place. Its rows reach the profile through rowsChanged.
    m_mailList = new CQLMOXEditList(content);
    m_mailList->setObjectName(latin("mailRecipients"));
    m_mailList->setToolTip(toQString(text::kHintMailRecipients));
    m_mailList->setFixedHeight(kListHeight);
    // The same address twice is allowed in the mail and call lists, not in the SMS list.
    m_mailList->setDuplicateCheck(false);
    label(text::kRecipients, true);
    field(m_mailList);
    m_subject = new CQLMOXEdit(content);
    m_subject->setObjectName(latin("subject"));
    m_subject->setToolTip(toQString(text::kHintSubject));
    validated(m_subject);
    label(text::kSubject);
    field(m_subject);
    m_mailText = textField("mailText", content);
    label(text::kMessageText, true);
    field(m_mailText);

    // Command.
    m_commandFlag = flag("commandFlag", text::kHintCommandFlag);
    m_testCommand = makeTestButton(text::kTestCommand, text::kHintTestCommand, "testCommand",
                                   QStyle::SP_CommandLink, content);
    section(m_commandFlag, text::kRunCommand, m_testCommand);
    m_command = new CQLMOXEdit(content);
    m_command->setObjectName(latin("command"));
    m_command->setToolTip(toQString(text::kHintCommand));
    validated(m_command);
    label(text::kCommand);
    field(m_command);

    // Sound.
    m_soundFlag = flag("soundFlag", text::kHintSoundFlag);
    m_testSound = makeTestButton(text::kTestSound, text::kHintTestSound, "testSound",
                                 QStyle::SP_MediaVolume, content);
    section(m_soundFlag, text::kPlaySound, m_testSound);
    // The sound file line takes the row's width, with the browse button at its right.
    auto* soundRow = new QWidget(content);
    auto* soundLayout = new QHBoxLayout(soundRow);
    soundLayout->setContentsMargins(0, 0, 0, 0);
    m_soundFile = new QLineEdit(soundRow);
    m_soundFile->setObjectName(latin("soundFile"));
    m_soundFile->setToolTip(toQString(text::kHintSoundFile));
    m_soundFile->setContextMenuPolicy(Qt::CustomContextMenu);
    validated(m_soundFile);
    m_browseSound = new QToolButton(soundRow);
    m_browseSound->setObjectName(latin("browseSound"));
    m_browseSound->setText(latin("..."));
    m_browseSound->setToolTip(toQString(text::kChooseSoundFile));
    soundLayout->addWidget(m_soundFile, 1);
    soundLayout->addWidget(m_browseSound);
    label(text::kSoundFile);
    field(soundRow);
    auto* repeatRow = new QWidget(content);
    auto* repeatLayout = new QHBoxLayout(repeatRow);
    repeatLayout->setContentsMargins(0, 0, 0, 0);
    // Repeats from 0 to 999; the spin box is enabled together with the sound channel.
    m_repeat = new QSpinBox(repeatRow);
    m_repeat->setObjectName(latin("repeat"));
    m_repeat->setRange(0, 999);
    m_repeat->setToolTip(toQString(text::kHintRepeat));
    repeatLayout->addWidget(m_repeat);
    repeatLayout->addWidget(new QLabel(toQString(text::kRepeatTimes), repeatRow));
    repeatLayout->addStretch(1);
    label(text::kRepeat);
    field(repeatRow);

    // SMS.
    m_smsFlag = flag("smsFlag", text::kHintSmsFlag);
    m_testSms = makeTestButton(text::kTestSms, text::kHintTestSms, "testSms",
                               QStyle::SP_FileDialogContentsView, content);
    section(m_smsFlag, text::kSendSms, m_testSms);
    m_smsList = new CQLMOXEditList(content);
    m_smsList->setObjectName(latin("smsRecipients"));
    m_smsList->setToolTip(toQString(text::kHintSmsRecipients));
    m_smsList->setFixedHeight(kListHeight);
    label(text::kRecipients, true);
    field(m_smsList);
    m_smsText = textField("smsText", content);
    label(text::kMessageText, true);
    field(m_smsText);

    // Voice call.
    m_callFlag = flag("callFlag", text::kHintCallFlag);
    m_testCall = makeTestButton(text::kTestCall, text::kHintTestCall, "testCall",
                                QStyle::SP_FileDialogContentsView, content);
    section(m_callFlag, text::kVoiceCall, m_testCall);
    m_callList = new CQLMOXEditList(content);
    m_callList->setObjectName(latin("callRecipients"));
    m_callList->setToolTip(toQString(text::kHintCallRecipients));
    m_callList->setFixedHeight(kListHeight);
    m_callList->setDuplicateCheck(false);
    label(text::kRecipients, true);
    field(m_callList);
    // The last row's stretch takes the extra height, so the sections stay packed at the top.
    grid->setRowStretch(row, 1);
    // The test buttons line up at the widest one's natural width: a wider fixed width pushed
    // them out of the right pane of a small screen.
    int testWidth = 0;
    for (QWidget* test : {m_testMail, m_testCommand, m_testSound, m_testSms, m_testCall})
        testWidth = std::max(testWidth, test->sizeHint().width());
    for (QWidget* test : {m_testMail, m_testCommand, m_testSound, m_testSms, m_testCall})
        test->setFixedWidth(testWidth);

    // Every edit reaches the profile and marks the document modified, whatever field it is in.
    const auto commitText = [this](auto setter) {
        return [this, setter](const QString& text) -> qlm_snmp_named_object* {
            if (!m_profile)
                return nullptr;
            (m_profile->*setter)(toStdString(text));
            return m_profile;
        };
    };
    bindText(m_name, commitText(&qlm_snmp_alarm::set_name));
    bindText(m_subject, commitText(&qlm_snmp_alarm::set_mail_subject));
    bindText(m_mailText, commitText(&qlm_snmp_alarm::set_mail_text));
    bindText(m_command, commitText(&qlm_snmp_alarm::set_command_line));
    bindText(m_soundFile, commitText(&qlm_snmp_alarm::set_sound_file));
    bindText(m_smsText, commitText(&qlm_snmp_alarm::set_sms_text));

    // Each flag box is paired with its channel, so one loop wires both its click and its channel's
    // test button.
    const std::pair<QCheckBox*, Channel> flags[] = {{m_mailFlag, Channel::Mail},
                                                    {m_commandFlag, Channel::Command},
                                                    {m_soundFlag, Channel::Sound},
                                                    {m_smsFlag, Channel::Sms},
                                                    {m_callFlag, Channel::VoiceCall}};
    for (const auto& [box, channel] : flags) {
        // clicked fires only on user action, not on setChecked, so loading a profile does not
        // write the flags back.
        connect(box, &QCheckBox::clicked, this,
                [this, channel = channel](bool checked) { flagClicked(channel, checked); });
        connect(testButton(channel), &QPushButton::clicked, this,
                [this, channel = channel] { testChannel(channel); });
    }
    // Each recipient list is paired with its kind, so rowsChanged knows which profile list to
    // rewrite.
    const std::pair<CQLMOXEditList*, RecipientList> lists[] = {
        {m_mailList, RecipientList::Mail},
        {m_smsList, RecipientList::Sms},
        {m_callList, RecipientList::VoiceCall}};
    for (const auto& [list, kind] : lists) {
        // A recipient wider than the list shows with its middle cut ("Главный инженер
        // <chief…org>"), not behind a horizontal scroll bar, in the narrow pane of a small
        // screen; its line, opened for editing, shows it whole.
        list->listView()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->listView()->setTextElideMode(Qt::ElideMiddle);
        // Any row change rewrites the whole list of that kind in the profile.
        connect(list, &CQLMOXEditList::edited, this, [this, kind = kind] { rowsChanged(kind); });
        // A recipient goes into the configuration as typed: the line refuses what it cannot
        // keep and says so, as the other fields do.
        connect(list, &CQLMOXEditList::lineEditorOpened, this,
                [](QLineEdit* editor) { guardCodePage(editor); });
    }
    // These three widgets use the custom context menu policy set above; the two CQLMOXEdit fields
    // get their menu through a provider below.
    for (QWidget* text : {static_cast<QWidget*>(m_mailText), static_cast<QWidget*>(m_smsText),
                          static_cast<QWidget*>(m_soundFile)}) {
        connect(text, &QWidget::customContextMenuRequested, this, [this, text](const QPoint& pos) {
            // insertPlaceholder picks its target by focusWidget, so the field takes focus before
            // the menu opens.
            text->setFocus(Qt::PopupFocusReason);
            placeholderMenuFor(text)->popup(text->mapToGlobal(pos));
        });
    }
    for (CQLMOXEdit* edit : {m_subject, m_command}) {
        // The provider hands back the menu for the edit, after giving it focus for the same
        // reason.
        edit->setMenuProvider([this, edit] {
            edit->setFocus(Qt::PopupFocusReason);
            return placeholderMenuFor(edit);
        });
    }
    connect(m_browseSound, &QToolButton::clicked, this, &CfrmAlarm::chooseSoundFile);
    // No profile is bound yet, so everything but the section titles starts disabled.
    enableByFlags();
}

// VoiceCall breaks out to the final return, which keeps a return on every path, including a value
// outside the enum.
QCheckBox* CfrmAlarm::flagBox(Channel channel) const {
    switch (channel) {
        case Channel::Mail:
            return m_mailFlag;
        case Channel::Command:
            return m_commandFlag;
        case Channel::Sound:
            return m_soundFlag;
        case Channel::Sms:
            return m_smsFlag;
        case Channel::VoiceCall:
            break;
    }
    return m_callFlag;
}

// Same mapping as flagBox, for the test buttons.
gui::CHyperButtonEx* CfrmAlarm::testButton(Channel channel) const {
    switch (channel) {
        case Channel::Mail:
            return m_testMail;
        case Channel::Command:
            return m_testCommand;
        case Channel::Sound:
            return m_testSound;
        case Channel::Sms:
            return m_testSms;
        case Channel::VoiceCall:
            break;
    }
    return m_testCall;
}

// Same mapping for the three recipient lists.
CQLMOXEditList* CfrmAlarm::recipientList(RecipientList list) const {
    switch (list) {
        case RecipientList::Mail:
            return m_mailList;
        case RecipientList::Sms:
            return m_smsList;
        case RecipientList::VoiceCall:
            break;
    }
    return m_callList;
}

QLineEdit* CfrmAlarm::subjectField() const {
    return m_subject;
}

QLineEdit* CfrmAlarm::commandField() const {
    return m_command;
}

void CfrmAlarm::OnInitialUpdate() {
    // With no configuration the form binds nothing, even if a selection remains. Otherwise the
    // selected profile is bound, and that may itself be null.
    m_profile = GetDocument().config() ? GetDocument().selection().profile : nullptr;
    loadProfile();
}

void CfrmAlarm::loadProfile() {
    // With no profile the widgets keep whatever they showed before; only their enabled states
    // change.
    if (m_profile) {
        m_name->setText(toQString(m_profile->name()));
        // Any nonzero need value checks the box.
        m_mailFlag->setChecked(m_profile->need_email() != 0);
        m_mailList->setLines(recipientRows(*m_profile, RecipientList::Mail));
        m_subject->setText(toQString(m_profile->mail_subject()));
        setPlainTextQuietly(m_mailText, m_profile->mail_text());
        m_commandFlag->setChecked(m_profile->need_command() != 0);
        m_command->setText(toQString(m_profile->command_line()));
        m_soundFlag->setChecked(m_profile->need_sound() != 0);
        m_soundFile->setText(toQString(m_profile->sound_file()));
        m_smsFlag->setChecked(m_profile->need_sms() != 0);
        m_smsList->setLines(recipientRows(*m_profile, RecipientList::Sms));
        setPlainTextQuietly(m_smsText, m_profile->sms_text());
        m_callFlag->setChecked(m_profile->need_voice_call() != 0);
        m_callList->setLines(recipientRows(*m_profile, RecipientList::VoiceCall));
        // The form's icon follows the profile's icon index.
        SetFormIcon(m_profile->icon_index());
    }
    enableByFlags();
}

void CfrmAlarm::enableByFlags() {
    // An unbound form disables every field, whatever its boxes show.
    const bool bound = m_profile != nullptr;
    const bool mail = bound && m_mailFlag->isChecked();
    const bool command = bound && m_commandFlag->isChecked();
    const bool sound = bound && m_soundFlag->isChecked();
    const bool sms = bound && m_smsFlag->isChecked();
    const bool call = bound && m_callFlag->isChecked();
    m_name->setEnabled(bound);
    // The flag boxes themselves depend only on a profile being bound, so a channel can be switched
    // on again.
    for (QCheckBox* box : {m_mailFlag, m_commandFlag, m_soundFlag, m_smsFlag, m_callFlag})
        box->setEnabled(bound);
    m_mailList->setEnabled(mail);
    m_subject->setEnabled(mail);
    m_mailText->setEnabled(mail);
    m_testMail->setEnabled(mail);
    m_command->setEnabled(command);
    m_testCommand->setEnabled(command);
    m_soundFile->setEnabled(sound);
    m_browseSound->setEnabled(sound);
    m_repeat->setEnabled(sound);
    m_testSound->setEnabled(sound);
    m_smsList->setEnabled(sms);
    m_smsText->setEnabled(sms);
    m_testSms->setEnabled(sms);
    m_callList->setEnabled(call);
    m_testCall->setEnabled(call);
}

// By the time this runs the box is already toggled, so enableByFlags sees the new state. The flag
// is stored as 1 or 0, and the document is marked modified after the widgets follow.
void CfrmAlarm::flagClicked(Channel channel, bool checked) {
    if (!m_profile)
        return;
    const int32_t flag = checked ? 1 : 0;
    switch (channel) {
        case Channel::Mail:
            m_profile->set_need_email(flag);
            break;
        case Channel::Command:
            m_profile->set_need_command(flag);
            break;
        case Channel::Sound:
            m_profile->set_need_sound(flag);
            break;
        case Channel::Sms:
            m_profile->set_need_sms(flag);
            break;
        case Channel::VoiceCall:
            m_profile->set_need_voice_call(flag);
            break;
    }
    enableByFlags();
    GetDocument().setModified(true);
}

void CfrmAlarm::rowsChanged(RecipientList list) {
    if (!m_profile)
        return;
    // The document is marked modified only when setRecipientsFromRows returns true.
    if (setRecipientsFromRows(*m_profile, list, recipientList(list)->lines()))
        GetDocument().setModified(true);
}

// Returns false when the command is no placeholder, no profile is bound, or focus is on a field
// that takes none, such as a recipient list.
bool CfrmAlarm::insertPlaceholder(int command) {
    const PlaceholderEntry* entry = findPlaceholder(command);
    if (!entry || !m_profile)
        return false;
    const QString placeholder = latin(entry->placeholder);
    QWidget* focused = focusWidget();
    if (focused == m_subject || focused == m_command || focused == m_soundFile) {
        auto* edit = static_cast<QLineEdit*>(focused);
        // The cursor alone is an empty selection at its position; for example, a cursor at 3 in
        // "abcdef" gives start 3 and end 3. A real selection replaces both ends.
        TextWithSelection before{edit->text(), edit->cursorPosition(), edit->cursorPosition()};
        if (edit->hasSelectedText()) {
            before.selectionStart = edit->selectionStart();
            before.selectionEnd = edit->selectionEnd();
        }
        // The qualified name calls the free function of that name, which the member would
        // otherwise hide.
        const TextWithSelection after = ov::editor::insertPlaceholder(before, placeholder, true);
        edit->setText(after.text);
        // setSelection takes a start and a length, so the length is the end minus the start.
        edit->setSelection(after.selectionStart, after.selectionEnd - after.selectionStart);
        // Text set by the program is no typing: the edit is marked pending here.
        OnEditChange(edit);
        return true;
    }
    if (focused == m_mailText || focused == m_smsText) {
        auto* edit = static_cast<QPlainTextEdit*>(focused);
        // Typing at the cursor: the edit's own change handling marks it pending.
        edit->textCursor().insertText(placeholder);
        return true;
    }
    return false;
}

QMenu* CfrmAlarm::placeholderMenuFor(QWidget* field) {
    // One menu at a time, made anew for the field it opens on; it lives until the next one.
    delete m_menu;
    m_menu = new QMenu(this);
    QMenu& menu = *m_menu;
    // Each placeholder gets one action, which captures the field and the command by value.
    for (const PlaceholderEntry& entry : placeholderMenu()) {
        QAction* action = menu.addAction(toQString(entry.menuText));
        const int command = entry.command;
        connect(action, &QAction::triggered, this, [this, field, command] {
            // The field takes focus again because the menu may have moved focus, and
            // insertPlaceholder goes by the focused widget.
            field->setFocus(Qt::OtherFocusReason);
            insertPlaceholder(command);
        });
    }
    // Below the placeholders come the edit commands of whichever field type opened the menu.
    menu.addSeparator();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        const bool selected = plain->textCursor().hasSelection();
        const bool empty = plain->document()->isEmpty();
        menu.addAction(toQString(text::kCmdUndo), plain, &QPlainTextEdit::undo)
            ->setEnabled(plain->document()->isUndoAvailable());
        menu.addAction(toQString(text::kCmdRedo))->setEnabled(false);
        menu.addAction(toQString(text::kCmdCut), plain, &QPlainTextEdit::cut)->setEnabled(selected);
        menu.addAction(toQString(text::kCmdCopy), plain, &QPlainTextEdit::copy)
            ->setEnabled(selected);
        menu.addAction(toQString(text::kCmdPaste), plain, &QPlainTextEdit::paste)
            ->setEnabled(plain->canPaste());
        // Clear removes only the selected text, so it is enabled only with a selection.
        menu.addAction(toQString(text::kEditClear), plain,
                       [plain] { plain->textCursor().removeSelectedText(); })
            ->setEnabled(selected);
        menu.addAction(toQString(text::kEditSelectAll), plain, &QPlainTextEdit::selectAll)
            ->setEnabled(!empty);
    } else if (auto* line = qobject_cast<QLineEdit*>(field)) {
        const bool selected = line->hasSelectedText();
        menu.addAction(toQString(text::kCmdUndo), line, &QLineEdit::undo)
            ->setEnabled(line->isUndoAvailable());
        menu.addAction(toQString(text::kCmdRedo))->setEnabled(false);
        menu.addAction(toQString(text::kCmdCut), line, &QLineEdit::cut)->setEnabled(selected);
        menu.addAction(toQString(text::kCmdCopy), line, &QLineEdit::copy)->setEnabled(selected);
        menu.addAction(toQString(text::kCmdPaste), line, &QLineEdit::paste);
        menu.addAction(toQString(text::kEditClear), line, &QLineEdit::del)->setEnabled(selected);
        menu.addAction(toQString(text::kEditSelectAll), line, &QLineEdit::selectAll)
            ->setEnabled(!line->text().isEmpty());
    }
    return m_menu;
}

void CfrmAlarm::chooseSoundFile() {
    // The dialog opens at the current path. An empty result means the user cancelled.
    const QString chosen = QFileDialog::getOpenFileName(
        this, toQString(text::kChooseSoundFile), m_soundFile->text(), toQString(text::kSoundFiles));
    if (chosen.isEmpty() || !m_profile)
        return;
    // A path outside code page 1251 is shown in an error and the field keeps its old text.
    if (!gui::fitsCp1251(chosen)) {
        gui::CErrorDlg(toQString(text::kSoundFileNotStorable) + latin("\n") + chosen, this).exec();
        return;
    }
    m_soundFile->setText(chosen);
    // The text is set by the program, so the edit is marked pending first and then committed at
    // once, with no wait for the user to leave the field.
    OnEditChange(m_soundFile);
    commitTypedText();
}

void CfrmAlarm::testChannel(Channel channel) {
    // A test needs both a bound profile and a configuration.
    if (!m_profile || !GetDocument().config())
        return;
    // Exactly one channel flag is true. The argument order is mail, command, SMS, sound, call,
    // which differs from the Channel order, and the profile id is passed as int16_t.
    GetDocument().testNotification(channel == Channel::Mail, channel == Channel::Command,
                                   channel == Channel::Sms, channel == Channel::Sound,
                                   channel == Channel::VoiceCall,
                                   static_cast<int16_t>(m_profile->id()));
}

}  // namespace ov::editor

#pragma once
// One notification profile: its name, and per channel the use flag and what the channel sends
// (e-mail recipients, subject and text; a command line; a sound file; SMS recipients and text;
// voice-call recipients). Texts may hold the placeholders the service fills in when it sends;
// the placeholder menu puts them into the focused text field. Each channel's test button lets
// the service send a test through that channel alone with this profile.
#include "configeditor/core/recipient_lists.h"
#include "configeditor/forms/bitmap_form.h"

class QCheckBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSpinBox;
class QToolButton;
class qlm_snmp_alarm;

namespace ov::gui {
class CHyperButtonEx;
}

namespace ov::editor {

class CQLMOXEdit;
class CQLMOXEditList;

class CfrmAlarm : public CBitmapFrm {
    Q_OBJECT
  public:
    enum class Channel { Mail, Command, Sound, Sms, VoiceCall };

    CfrmAlarm(FormHost& host, QWidget* parent = nullptr);

    void OnInitialUpdate() override;

    // A command of the placeholder menu: its placeholder replaces the selection of the focused
    // field when that is the subject, the mail text, the command line, the sound file or the
    // SMS text. False when the command is no placeholder or the focus is elsewhere.
    bool insertPlaceholder(int command);
    // The channel's test button: the service sends a test through that channel alone.
    void testChannel(Channel channel);

    qlm_snmp_alarm* profile() const { return m_profile; }
    QCheckBox* flagBox(Channel channel) const;
    gui::CHyperButtonEx* testButton(Channel channel) const;
    CQLMOXEditList* recipientList(RecipientList list) const;
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* subjectField() const;
    QLineEdit* commandField() const;
    QLineEdit* soundFileField() const { return m_soundFile; }
    QPlainTextEdit* mailTextField() const { return m_mailText; }
    QPlainTextEdit* smsTextField() const { return m_smsText; }
    QSpinBox* repeatField() const { return m_repeat; }
    // The placeholder menu as it opens on the field (for the tests; the field's right click
    // opens it).
    QMenu* placeholderMenuOn(QWidget* field) { return placeholderMenuFor(field); }

  private:
    void loadProfile();
    void enableByFlags();
    void flagClicked(Channel channel, bool checked);
    void rowsChanged(RecipientList list);
    // The placeholder menu with the Edit entries for the field.
    QMenu* placeholderMenuFor(QWidget* field);
    void chooseSoundFile();

    qlm_snmp_alarm* m_profile = nullptr;
    QLineEdit* m_name;
    QCheckBox* m_mailFlag;
    CQLMOXEditList* m_mailList;
    CQLMOXEdit* m_subject;
    QPlainTextEdit* m_mailText;
    gui::CHyperButtonEx* m_testMail;
    QCheckBox* m_commandFlag;
    CQLMOXEdit* m_command;
    gui::CHyperButtonEx* m_testCommand;
    QCheckBox* m_soundFlag;
    QLineEdit* m_soundFile;
    QToolButton* m_browseSound;
    QSpinBox* m_repeat;
    gui::CHyperButtonEx* m_testSound;
    QCheckBox* m_smsFlag;
    CQLMOXEditList* m_smsList;
    QPlainTextEdit* m_smsText;
    gui::CHyperButtonEx* m_testSms;
    QCheckBox* m_callFlag;
    CQLMOXEditList* m_callList;
    gui::CHyperButtonEx* m_testCall;
    QMenu* m_menu = nullptr;
};

}  // namespace ov::editor

// The access list form: accounts picked over a fixture name service reach the saved
// configuration as SIDs with their rights; unknown SIDs stay visible and removable.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "configeditor/core/editor_strings.h"
#include "configeditor/dialogs/account_picker.h"
#include "configeditor/forms/form_catalog.h"
#include "configeditor/forms/frm_user_list.h"
#include "configeditor/support/editor_fixture.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/qt_text.h"
#include "fakes/name_service/fixture_name_service.h"
#include "model/config_blob.h"

using namespace ov::editor;
using ov::editor::testing::EditorFixture;
using ov::editor::testing::FixtureNameService;
using ov::gui::toQString;

namespace {

// Answers the next modal dialog from inside its own event loop: polls (bounded) until the
// dialog is the active modal widget, then runs the answer on it.
void answerNextModal(std::function<void(QWidget*)> answer, int tries = 500) {
    // A zero-delay timer fires only once an event loop runs. The call that opens the dialog blocks
    // in that dialog's own loop, so this answer runs inside it. Each try that finds no modal
    // re-arms the timer. When tries reaches zero, the answer is dropped without running.
    QTimer::singleShot(0, [answer = std::move(answer), tries]() mutable {
        // Whichever widget is modal first gets the answer, so each pickInDialog call must come
        // right before the one action that opens the picker.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            answer(modal);
            return;
        }
        if (tries > 0)
            answerNextModal(std::move(answer), tries - 1);
    });
}

// Types into the picker and takes the row of that kind (or cancels when kind is empty).
void pickInDialog(const QString& typed, const QString& kind) {
    answerNextModal([typed, kind](QWidget* modal) {
        auto* picker = qobject_cast<CdlgAccountPicker*>(modal);
        // On failure QVERIFY returns from this lambda only: the failure is recorded, but the
        // dialog is left open.
        QVERIFY(picker);
        // The rows checked below are the ones the picker lists after this text is typed. Typing
        // happens before a cancel too, so the search runs in both cases.
        QTest::keyClicks(picker->searchField(), typed);
        if (kind.isEmpty()) {
            picker->reject();
            return;
        }
        QTreeWidget* list = picker->accountList();
        // Every row is scanned, so the last row whose second column matches wins. If none matches
        // (as with "-" below), the row the picker made current is kept, and Enter takes it.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(1) == kind)
                list->setCurrentItem(list->topLevelItem(i));
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
        // Return may already have closed the picker. If it is still open, accept() is called
        // directly so the blocked call sees an accepted dialog.
        if (picker->isVisible())
            picker->accept();
    });
}

// Parses the blob the fake service kept from the last save into a fresh configuration. Returns
// null when parsing fails, so QVERIFY(saved) stops the test instead of reading a broken config.
std::unique_ptr<qlm_snmp_config> savedConfig(const EditorFixture& f) {
    auto config = std::make_unique<qlm_snmp_config>();
    config_blob blob = config_blob::for_reading(f.fake->savedConfig);
    if (config->deserialize(blob) != config_ok)
        return nullptr;
    return config;
}

// MatchRecursive also searches nested items, such as measures under their devices. When two items
// have the same text, the first one found is returned.
QTreeWidgetItem* treeItemOf(QTreeWidget* tree, const QString& text) {
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

// Reads one column from the top-level rows only, in display order.
QStringList rowTexts(QTreeWidget* list, int column) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}

// Builds an access entry with a SID and an admin flag but no measures, for fixtures that start
// with a filled access list.
void addEntry(qlm_snmp_config& config, const char* sid, int32_t admin) {
    auto entry = std::make_unique<qlm_snmp_access_entry>();
    entry->set_sid(sid);
    entry->set_admin(admin);
    config.add_access_entry(std::move(entry));
}

}  // namespace

// Each private slot is run by QTest as its own test case, with its own fixture.
class UserListFormTest : public QObject {
    Q_OBJECT
  private slots:
    void pickedUserAndGroupReachTheSavedBlobWithTheirRights();
    void anUnresolvableSidIsListedAndDeleted();
    void rightsShownFollowTheSelectedEntry();
    void anAccountPickedTwiceIsSelectedNotAddedAgain();
    void savingWithoutTheOwnAdminRightsAsksFirst();
    void theCatalogueBuildsTheForm();
};

void UserListFormTest::pickedUserAndGroupReachTheSavedBlobWithTheirRights() {
    EditorFixture f;
    QVERIFY(f.loaded);
    const FixtureNameService names = testing::sampleNameService();
    // The own identity lets save check whether the current user keeps administrator rights. Here
    // ivanova stays an administrator, so save asks nothing.
    f.doc.setOwnIdentity(*identityOfUser(names, "ivanova"));
    CfrmUserList form(f.host);
    form.setNameService(names);
    // The account list and measure tree are filled only here, from the document's configuration.
    form.OnInitialUpdate();
    form.resize(800, 400);
    // The form is shown because isVisible() is false while any ancestor is hidden. The later tests
    // never show their forms and check isHidden() instead.
    form.show();
    QCOMPARE(form.accountList()->topLevelItemCount(), 0);
    // The tree's top level holds one item per device, with measures nested under them.
    QCOMPARE(form.measureTree()->topLevelItemCount(), f.doc.config()->device_count());
    QVERIFY(form.isCommandEnabled(CommandId::AddUser));
    QVERIFY(!form.isCommandEnabled(CommandId::DeleteUser));

    // "ivanova" is a user and her private group: the user row is taken.
    pickInDialog(QStringLiteral("ivanova"), toQString(text::kKindUser));
    // runCommand blocks in the picker, which the queued answer from the line above drives.
    QVERIFY(form.runCommand(CommandId::AddUser));
    // A group the directory offers alone: Enter takes its only row.
    pickInDialog(QStringLiteral("operators"), QStringLiteral("-"));
    // The "add" hyper button is the second path to adding an account; its picker is answered by
    // the pickInDialog just above.
    QTest::mouseClick(form.findChild<ov::gui::CHyperButtonEx*>(QStringLiteral("add")),
                      Qt::LeftButton);
    QCOMPARE(rowTexts(form.accountList(), 0),
             (QStringList{QStringLiteral("ivanova"), QStringLiteral("operators")}));
    QCOMPARE(rowTexts(form.accountList(), 1),
             (QStringList{QStringLiteral("monitor-01"), QStringLiteral("monitor-01")}));
    // Adding an entry marks the document modified; nothing is saved yet.
    QVERIFY(f.doc.isModified());

    // The new group is selected: an administrator, everything visible, the tree locked.
    QVERIFY(form.isCommandEnabled(CommandId::DeleteUser));
    QVERIFY(form.adminBox()->isChecked());
    QVERIFY(form.allMeasuresLabel()->isVisible());
    QVERIFY(!form.measureTree()->isEnabled());

    // Operators become watchers of one measure.
    form.adminBox()->click();
    QVERIFY(!form.adminBox()->isChecked());
    QVERIFY(form.allMeasuresLabel()->isVisible());  // no measures yet: all visible
    QVERIFY(form.measureTree()->isEnabled());
    const QString measureName = toQString(f.sample.measure->name());
    QTreeWidgetItem* measureItem = treeItemOf(form.measureTree(), measureName);
    QVERIFY(measureItem);
    // Ticking a measure adds it to the selected entry at once, through the tree's item-change
    // handling.
    measureItem->setCheckState(0, Qt::Checked);
    QVERIFY(!form.allMeasuresLabel()->isVisible());

    // A device or group item has no box and changes nothing.
    QTreeWidgetItem* deviceItem =
        treeItemOf(form.measureTree(), toQString(f.sample.device->name()));
    QVERIFY(deviceItem);
    QVERIFY(!(deviceItem->flags() & Qt::ItemIsUserCheckable));
    if (f.sample.group) {
        QTreeWidgetItem* groupItem =
            treeItemOf(form.measureTree(), toQString(f.sample.group->name()));
        QVERIFY(groupItem);
        QVERIFY(!(groupItem->flags() & Qt::ItemIsUserCheckable));
    }

    QVERIFY(f.doc.save());
    QVERIFY(f.prompter.questions.isEmpty());  // ivanova stays an administrator
    const auto saved = savedConfig(f);
    QVERIFY(saved);
    QCOMPARE(saved->access_entry_count(), 2);
    // Entries are saved in the order they were added: the user first, then the group.
    const qlm_snmp_access_entry* user = saved->access_entry_at(0);
    const qlm_snmp_access_entry* group = saved->access_entry_at(1);
    QCOMPARE(user->sid(), std::string("S-1-22-1-1001"));
    QCOMPARE(user->admin(), 1);
    QCOMPARE(user->measure_count(), 0);
    QCOMPARE(group->sid(), std::string("S-1-22-2-2000"));
    QCOMPARE(group->admin(), 0);
    QCOMPARE(group->measure_count(), 1);
    QCOMPARE(group->measure_at(0)->id(), f.sample.measure->id());

    // Clearing the last tick shows everything as visible again.
    measureItem->setCheckState(0, Qt::Unchecked);
    QVERIFY(form.allMeasuresLabel()->isVisible());
    QCOMPARE(form.selectedEntry()->measure_count(), 0);
}

void UserListFormTest::anUnresolvableSidIsListedAndDeleted() {
    // The builder runs inside the fixture before the document loads, so the form sees these
    // entries from the start.
    EditorFixture f([](qlm_snmp_config& config) {
        testing::buildSampleConfig(config);
        addEntry(config, "S-1-22-1-1002", 1);
        addEntry(config, "S-1-22-1-7777", 0);  // an account removed since
        addEntry(config, "S-1-22-2-2001", 0);
    });
    QVERIFY(f.loaded);
    const FixtureNameService names = testing::sampleNameService();
    CfrmUserList form(f.host);
    form.setNameService(names);
    form.OnInitialUpdate();
    // A SID the name service cannot resolve is shown as its raw text, and its second column is
    // left empty.
    QCOMPARE(rowTexts(form.accountList(), 0),
             (QStringList{QStringLiteral("petrov"), QStringLiteral("S-1-22-1-7777"),
                          QStringLiteral("duty-shift")}));
    QCOMPARE(form.accountList()->topLevelItem(1)->text(1), QString());

    // The spy shows that a selection change tells listeners the command states may have changed.
    QSignalSpy commands(&form, &CfrmUserList::commandStateChanged);
    form.accountList()->setCurrentItem(form.accountList()->topLevelItem(1));
    QVERIFY(commands.count() >= 1);
    QVERIFY(form.isCommandEnabled(CommandId::DeleteUser));
    QVERIFY(!form.adminBox()->isChecked());
    QVERIFY(form.runCommand(CommandId::DeleteUser));
    QCOMPARE(rowTexts(form.accountList(), 0),
             (QStringList{QStringLiteral("petrov"), QStringLiteral("duty-shift")}));
    QVERIFY(!form.isCommandEnabled(CommandId::DeleteUser));  // nothing selected after delete
    QVERIFY(!form.adminBox()->isEnabled());
    QVERIFY(f.doc.isModified());
    QCOMPARE(f.doc.config()->access_entry_count(), 2);
    // find_access_entry_by_sid returns -1 for a SID that is not in the configuration.
    QCOMPARE(f.doc.config()->find_access_entry_by_sid("S-1-22-1-7777"), -1);
    // Delete with nothing selected does nothing.
    form.deleteSelected();
    QCOMPARE(f.doc.config()->access_entry_count(), 2);
}

void UserListFormTest::rightsShownFollowTheSelectedEntry() {
    // Captured by reference inside the builder, which runs in the fixture's constructor. The check
    // below then shows that f.sample names the same measure after loading.
    int measureId = 0;
    EditorFixture f([&](qlm_snmp_config& config) {
        testing::buildSampleConfig(config);
        addEntry(config, "S-1-22-1-1002", 1);
        addEntry(config, "S-1-22-2-2001", 0);
        const testing::SampleObjects s = testing::findSampleObjects(config);
        // Only the second entry, the non-administrator group, gets the measure.
        config.access_entry_at(1)->add_measure(s.measure);
        measureId = s.measure->id();
    });
    QVERIFY(f.loaded);
    const FixtureNameService names = testing::sampleNameService();
    CfrmUserList form(f.host);
    form.setNameService(names);
    form.OnInitialUpdate();
    QTreeWidgetItem* measureItem =
        treeItemOf(form.measureTree(), toQString(f.sample.measure->name()));
    QVERIFY(measureItem);
    QCOMPARE(f.sample.measure->id(), measureId);
    // The first entry is shown selected with its rights at once, not greyed until clicked.
    QCOMPARE(form.selectedEntry(), f.doc.config()->access_entry_at(0));
    QVERIFY(form.accountList()->topLevelItem(0)->isSelected());
    QVERIFY(form.adminBox()->isEnabled());
    QVERIFY(form.adminBox()->isChecked());
    QCOMPARE(measureItem->checkState(0), Qt::Unchecked);
    QVERIFY(!form.measureTree()->isEnabled());
    auto* emptyNote = form.findChild<QLabel*>(QStringLiteral("emptyNote"));
    QVERIFY(emptyNote);
    QVERIFY(emptyNote->isHidden());

    form.accountList()->setCurrentItem(form.accountList()->topLevelItem(1));
    QCOMPARE(measureItem->checkState(0), Qt::Checked);
    QVERIFY(form.allMeasuresLabel()->isHidden());
    QVERIFY(form.measureTree()->isEnabled());
    form.accountList()->setCurrentItem(form.accountList()->topLevelItem(0));
    QCOMPARE(measureItem->checkState(0), Qt::Unchecked);  // an administrator sees all
    QVERIFY(!form.allMeasuresLabel()->isHidden());
    QVERIFY(!form.measureTree()->isEnabled());
    QVERIFY(!f.doc.isModified());  // showing rights changes nothing

    // An empty list says what it means: every client is then an administrator.
    EditorFixture empty;
    CfrmUserList bare(empty.host);
    bare.setNameService(names);
    bare.OnInitialUpdate();
    QCOMPARE(bare.accountList()->topLevelItemCount(), 0);
    auto* note = bare.findChild<QLabel*>(QStringLiteral("emptyNote"));
    QVERIFY(note && !note->isHidden());
    // The note's wording is compared exactly, so any change to the text must be made here too.
    QCOMPARE(note->text(), QString::fromUtf8("Список пуст: пока в нём нет ни одной учётной записи, "
                                             "каждый клиент, подключившийся к службе, получает "
                                             "права администратора."));
    // With no entry to select, the rights controls stay disabled.
    QVERIFY(!bare.adminBox()->isEnabled());
}

void UserListFormTest::anAccountPickedTwiceIsSelectedNotAddedAgain() {
    EditorFixture f([](qlm_snmp_config& config) {
        testing::buildSampleConfig(config);
        addEntry(config, "S-1-22-1-1002", 0);
        addEntry(config, "S-1-22-2-2001", 0);
    });
    const FixtureNameService names = testing::sampleNameService();
    CfrmUserList form(f.host);
    form.setNameService(names);
    std::optional<Account> next = lookupSid(names, "S-1-22-1-1002");
    // The stub returns `next` by reference, so the reset below makes it act as a cancelled picker.
    form.setAccountPicker([&](QWidget*) { return next; });
    form.OnInitialUpdate();
    // Picking an account whose SID is already listed only selects that entry: the count and the
    // modified flag stay unchanged.
    form.addAccount();
    QCOMPARE(f.doc.config()->access_entry_count(), 2);
    QCOMPARE(form.selectedEntry(), f.doc.config()->access_entry_at(0));
    QVERIFY(!f.doc.isModified());
    // A cancelled picker changes nothing either.
    next.reset();
    form.addAccount();
    QCOMPARE(f.doc.config()->access_entry_count(), 2);
    QVERIFY(!f.doc.isModified());
    // The real picker, cancelled.
    CfrmUserList second(f.host);
    second.setNameService(names);
    second.OnInitialUpdate();
    pickInDialog(QStringLiteral("root"), QString());
    second.addAccount();
    QCOMPARE(f.doc.config()->access_entry_count(), 2);
}

void UserListFormTest::savingWithoutTheOwnAdminRightsAsksFirst() {
    EditorFixture f([](qlm_snmp_config& config) {
        testing::buildSampleConfig(config);
        addEntry(config, "S-1-22-1-1003", 1);  // the dispatcher administers
    });
    QVERIFY(f.loaded);
    const FixtureNameService names = testing::sampleNameService();
    f.doc.setOwnIdentity(*identityOfUser(names, "dispatcher"));
    CfrmUserList form(f.host);
    form.setNameService(names);
    form.setAccountPicker([&](QWidget*) { return lookupSid(names, "S-1-22-1-1001"); });
    form.OnInitialUpdate();
    // The new entry is appended at index 1; index 0 stays the dispatcher's own entry, which is
    // selected next.
    form.addAccount();  // ivanova, an administrator
    form.selectEntry(f.doc.config()->access_entry_at(0));
    form.adminBox()->click();
    QCOMPARE(f.doc.config()->access_entry_at(0)->admin(), 0);

    // A No answer makes save fail before anything reaches the service. The SetConfig count proves
    // nothing was sent.
    f.prompter.answer = DocumentPrompter::SaveAnswer::No;
    QVERIFY(!f.doc.save());
    QCOMPARE(f.prompter.questions, QStringList{toQString(text::kOwnAdminLost)});
    QCOMPARE(f.fake->count("SetConfig"), 0);
    QVERIFY(f.doc.isModified());

    // Back to an administrator: saved without a question.
    form.adminBox()->click();
    QVERIFY(f.doc.save());
    QCOMPARE(f.prompter.questions.size(), 1);
    QCOMPARE(f.fake->count("SetConfig"), 1);
}

void UserListFormTest::theCatalogueBuildsTheForm() {
    EditorFixture f;
    // With a null parent, the catalogue's form is owned by this unique_ptr.
    std::unique_ptr<QWidget> form(makeForm({FormId::UserList}, f.host, nullptr));
    QVERIFY(qobject_cast<CfrmUserList*>(form.get()));
    QCOMPARE(form->objectName(), QStringLiteral("CfrmUserList"));
}

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(UserListFormTest)
#include "user_list_form_test.moc"

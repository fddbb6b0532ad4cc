/*
 * Edits the configuration's storage settings: files or a PostgreSQL database, the period after
 * which files or records count as old, what happens to old files and to which folder, and the
 * database connection. The constructor builds the grid and binds the text fields to config
 * setters. OnInitialUpdate fills the lists and loads the config, then sets m_loaded. The choice
 * handlers write to the config only once m_loaded is set. applyEnabling derives every field's
 * enabled state from the storage choice and the peer-login box, and it runs whenever either
 * changes.
 */
#include "configeditor/forms/data_file_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "configeditor/core/editor_strings.h"
#include "configeditor/core/settings_rules.h"
#include "configeditor/dialogs/database_create_dlg.h"
#include "configeditor/forms/code_page_guard.h"
#include "configeditor/forms/form_host.h"
#include "configeditor/forms/settings_form_parts.h"
#include "configeditor/widgets/qlm_select_save_path.h"
#include "desktop/common/cp1251_text.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

using gui::toQString;
using gui::toStdString;
using namespace formparts;

namespace {

// The text fields shrink no narrower than this in a narrow pane.
constexpr int kMinimumFieldWidth = 120;

// Converts the text constants with gui::toQString.
QString tr8(const char* text) {
    return toQString(text);
}

}  // namespace

CfrmDataFile::CfrmDataFile(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, tr8(text::kStorageCaption), parent) {
    QWidget* b = body();
    m_storage = choiceList(b, tr8(text::kHintStorageSystem));
    m_filePeriod = choiceList(b, tr8(text::kHintStoragePeriod));
    m_action = choiceList(b, tr8(text::kHintStorageAction));
    m_folder = new CQLMSelectSavePath(b);
    guardCodePage(m_folder);
    m_folder->setToolTip(tr8(text::kHintStorageFolder));
    m_host = configEdit(b, tr8(text::kHintDbHost));
    m_database = configEdit(b, tr8(text::kHintDbName));
    m_peerLogin = checkBox(b, tr8(text::kHintDbPeerLogin));
    m_user = configEdit(b, tr8(text::kHintDbUser));
    m_password = configEdit(b, tr8(text::kHintDbPassword), true);
    m_recordPeriod = choiceList(b, tr8(text::kHintRecordsPeriod));
    m_create = linkButton(b, tr8(text::kStorageCreate), QStyle::SP_FileDialogNewFolder,
                          tr8(text::kHintDbCreate));
    m_test = linkButton(b, tr8(text::kStorageTest), QStyle::SP_DialogApplyButton,
                        tr8(text::kHintDbTest));

    // The text fields take the pane's width and keep a narrow one usable.
    auto* grid = new QGridLayout(b);
    grid->setColumnStretch(1, 1);
    int row = 0;
    addRow(grid, row++, tr8(text::kStorageSystem), m_storage);
    auto* periodRow = new QWidget(b);
    auto* periodLine = new QHBoxLayout(periodRow);
    periodLine->setContentsMargins(0, 0, 0, 0);
    periodLine->addWidget(m_filePeriod);
    periodLine->addWidget(m_action);
    periodLine->addStretch(1);
    addRow(grid, row++, tr8(text::kStorageFilesOlder), periodRow);
    // The label is kept so that it can be hidden and disabled together with the folder field.
    m_folderLabel = addRow(grid, row++, tr8(text::kStorageToFolder), m_folder);
    // An empty 12-pixel row separates the file settings from the database ones.
    grid->setRowMinimumHeight(row++, 12);
    addRow(grid, row++, tr8(text::kStorageDbHost), m_host);
    addRow(grid, row++, tr8(text::kStorageDbName), m_database);
    addRow(grid, row++, tr8(text::kStorageDbPeerLogin), m_peerLogin);
    addRow(grid, row++, tr8(text::kStorageDbUser), m_user);
    addRow(grid, row++, tr8(text::kStorageDbPassword), m_password);
    addRow(grid, row++, tr8(text::kStorageRecordsOlder), m_recordPeriod);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_create);
    buttons->addWidget(m_test);
    buttons->addStretch(1);
    grid->addLayout(buttons, row++, 0, 1, 3);
    grid->setRowStretch(row, 1);
    // The folder chooser is used as a QLineEdit here; it is also connected through
    // QLineEdit::textChanged.
    for (QLineEdit* edit :
         {static_cast<QLineEdit*>(m_folder), m_host, m_database, m_user, m_password})
        edit->setMinimumWidth(kMinimumFieldWidth);

    // Turns a config setter taking a std::string into a commit function for bindText, acting on
    // the document's config.
    const auto textCommit = [this](void (qlm_snmp_config::*set)(std::string)) {
        return configTextCommit(GetDocument(), set);
    };
    bindText(m_host, textCommit(&qlm_snmp_config::set_sql_server_host));
    bindText(m_database, textCommit(&qlm_snmp_config::set_sql_database_name));
    bindText(m_user, textCommit(&qlm_snmp_config::set_sql_user_name));
    // Kept as typed: blanks may belong to a password.
    bindText(m_password, textCommit(&qlm_snmp_config::set_sql_password));

    connect(m_storage, &QComboBox::activated, this, &CfrmDataFile::storageChosen);
    connect(m_filePeriod, &QComboBox::activated, this, &CfrmDataFile::periodChosen);
    connect(m_recordPeriod, &QComboBox::activated, this, &CfrmDataFile::periodChosen);
    connect(m_action, &QComboBox::activated, this, &CfrmDataFile::actionChosen);
    connect(m_folder, &QLineEdit::textChanged, this, &CfrmDataFile::folderEdited);
    connect(m_peerLogin, &QCheckBox::clicked, this, &CfrmDataFile::peerLoginClicked);
    connect(m_create, &QPushButton::clicked, this, &CfrmDataFile::openDatabaseDialog);
    connect(m_test, &QPushButton::clicked, this, &CfrmDataFile::testStorage);
}

qlm_snmp_config* CfrmDataFile::config() const {
    return GetDocument().config();
}

void CfrmDataFile::OnInitialUpdate() {
    // The lists are filled here, not in the constructor; their positions are the ones the storage
    // rules map to config codes.
    m_action->addItems({tr8(text::kStorageDelete), tr8(text::kStorageMove)});
    m_filePeriod->addItems(storagePeriodTexts());
    m_recordPeriod->addItems(storagePeriodTexts());
    m_storage->addItems({tr8(text::kStorageFiles), tr8(text::kStoragePostgres)});
    const qlm_snmp_config* c = config();
    if (c) {
        m_host->setText(toQString(c->sql_server_host()));
        m_database->setText(toQString(c->sql_database_name()));
        m_peerLogin->setChecked(c->sql_windows_authentication() != 0);
        m_user->setText(toQString(c->sql_user_name()));
        m_password->setText(toQString(c->sql_password()));
        m_folder->setText(toQString(c->obsolete_files_folder()));
        // A long path shows its beginning.
        m_folder->setCursorPosition(0);
        // The config holds a single period code, so both period lists get the same position.
        const int period = storagePeriodPosition(c->storage_period_code());
        m_filePeriod->setCurrentIndex(period);
        m_recordPeriod->setCurrentIndex(period);
        m_action->setCurrentIndex(storageActionPosition(c->delete_obsolete_files()));
        m_storage->setCurrentIndex(c->sql_storage() != 0 ? kStorageSqlPosition
                                                         : kStorageFilesPosition);
    } else {
        // Without a config, no list shows an entry.
        for (QComboBox* list : {m_action, m_filePeriod, m_recordPeriod, m_storage})
            list->setCurrentIndex(-1);
    }
    const bool shown = storageFolderShown(m_action->currentIndex());
    m_folder->setVisible(shown);
    m_folderLabel->setVisible(shown);
    applyEnabling();
    // m_loaded is set last because m_folder->setText above emits textChanged. folderEdited then
    // runs while m_loaded is still false and writes nothing back.
    m_loaded = c != nullptr;
}

// For example, choosing the SQL position with peer login checked gives storageEnabling(true,
// true), and every field follows its answer.
void CfrmDataFile::applyEnabling() {
    const StorageEnabling e =
        storageEnabling(m_storage->currentIndex() == kStorageSqlPosition, m_peerLogin->isChecked());
    m_filePeriod->setEnabled(e.filePeriod);
    m_action->setEnabled(e.fileAction);
    m_folder->setEnabled(e.folder);
    m_folderLabel->setEnabled(e.folder);
    m_host->setEnabled(e.dbHost);
    m_database->setEnabled(e.dbName);
    m_peerLogin->setEnabled(e.dbPeerLogin);
    m_user->setEnabled(e.dbUser);
    m_password->setEnabled(e.dbPassword);
    m_create->setEnabled(e.dbCreate);
    m_test->setEnabled(e.dbTest);
    m_recordPeriod->setEnabled(e.recordPeriod);
}

void CfrmDataFile::storageChosen(int position) {
    // Enabling is updated even before loading, so the fields follow the choice either way.
    applyEnabling();
    qlm_snmp_config* c = config();
    if (!m_loaded || !c)
        return;
    c->set_sql_storage(position == kStorageSqlPosition ? 1 : 0);
    // Unlike the other choices the storage once marked nothing, and a switch was lost at
    // close; it is a change like any other.
    reportObjectChanged(nullptr);
}

void CfrmDataFile::periodChosen(int position) {
    // Both lists show the one field.
    m_filePeriod->setCurrentIndex(position);
    m_recordPeriod->setCurrentIndex(position);
    qlm_snmp_config* c = config();
    if (!m_loaded || !c || position < 0)
        return;
    // The list position itself is stored as the period code: the third entry stores 2.
    c->set_storage_period_code(position);
    reportObjectChanged(nullptr);
}

void CfrmDataFile::actionChosen(int position) {
    // The folder shows or hides with the action even when nothing is written.
    const bool shown = storageFolderShown(position);
    m_folder->setVisible(shown);
    m_folderLabel->setVisible(shown);
    qlm_snmp_config* c = config();
    if (!m_loaded || !c || position < 0)
        return;
    c->set_delete_obsolete_files(deleteObsoleteFilesFor(position));
    reportObjectChanged(nullptr);
}

// This runs on every keystroke and on programmatic setText, which is why it checks m_loaded.
void CfrmDataFile::folderEdited(const QString& text) {
    qlm_snmp_config* c = config();
    if (!m_loaded || !c)
        return;
    c->set_obsolete_files_folder(toStdString(text));
    reportObjectChanged(nullptr);
}

void CfrmDataFile::peerLoginClicked(bool checked) {
    // Enabling is updated first, so the user and password fields follow the box at once.
    applyEnabling();
    qlm_snmp_config* c = config();
    if (!c)
        return;
    c->set_sql_windows_authentication(checked ? 1 : 0);
    reportObjectChanged(nullptr);
}

void CfrmDataFile::openDatabaseDialog() {
    qlm_snmp_config* c = config();
    if (!c)
        return;
    // commitTypedText runs before the dialog is built from the config.
    commitTypedText();
    dlgDatabaseCreate dialog(*c, GetDocument().prompter(), this);
    dialog.exec();
}

void CfrmDataFile::testStorage() {
    if (!config())
        return;
    // The test uses the fields' current texts and checkbox state, not the values stored in the
    // config.
    GetDocument().testStorage(m_user->text(), m_password->text(), m_host->text(),
                              m_database->text(), m_peerLogin->isChecked());
}

}  // namespace ov::editor

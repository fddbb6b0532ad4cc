// The questions and messages of a save that meets a lost connection or another client's save,
// and the questions before a command deletes what more depends on, replaces a device or ends
// another editor's session, as the program's own prompter shows them.
#include <QApplication>
#include <QTimer>
#include <functional>

#include "configeditor/core/active_user_rules.h"
#include "configeditor/core/command_table.h"
#include "configeditor/core/editing_operations.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/frame/dialog_prompter.h"
#include "configeditor/shots/shot_registry.h"
#include "desktop/common/error_dlg.h"
#include "desktop/common/qt_text.h"

namespace ov::editor::shots {
namespace {

// Photographs the next modal dialog from inside its own loop, then closes it; a failure when
// none came up.
void shootNextModal(ShotContext& ctx, const QString& name, bool& shot, int tries = 400) {
    QTimer::singleShot(0, [&ctx, name, &shot, tries] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ctx.save(*modal, name);
            shot = true;
            modal->close();
            return;
        }
        if (tries > 0)
            shootNextModal(ctx, name, shot, tries - 1);
    });
}

void expectShot(ShotContext& ctx, const QString& name, bool shot) {
    if (!shot)
        ctx.failures << name + QStringLiteral(": the dialog did not come up");
}

}  // namespace

OV_EDITOR_SHOTS("a save that meets a lost connection or another client's save") {
    testing::EditorFixture& f = ctx.fixture();
    DialogPrompter prompter;

    // The question after another administrator saved, with the time from the change log.
    {
        bool shot = false;
        shootNextModal(ctx, QStringLiteral("save_concurrent_question"), shot);
        prompter.askConflict(
            gui::toQString(text::kConcurrentSave)
                .arg(QStringLiteral("127.0.0.1"), QStringLiteral(" 14.12.2026 23:48")));
        expectShot(ctx, QStringLiteral("save_concurrent_question"), shot);
    }
    // A warning before the save, in its own words.
    {
        bool shot = false;
        shootNextModal(ctx, QStringLiteral("save_warning_device_without_type"), shot);
        prompter.confirm(gui::toQString(text::kDevicesWithoutType) +
                         QString::fromUtf8(": Коммутатор этажа 3. ") +
                         gui::toQString(text::kDevicesWithoutTypeLost));
        expectShot(ctx, QStringLiteral("save_warning_device_without_type"), shot);
    }
    // The service gone for good: the document's own message, in the error box.
    {
        f.doc.setModified(true);
        f.fake->failAll = true;
        f.fake->failureText = QStringLiteral(
            "RPC call GetConfig to the service at '' failed: send failed: Broken pipe");
        f.fake->failureKind = gui::ServiceFailure::connectionLost;
        f.doc.setSessionFactory([](const QString&, const gui::ServerAccount&,
                                   gui::ServiceError& error) {
            error = {gui::ServiceFailure::notRunning,
                     QStringLiteral("the service at '': connect failed: No such file or directory "
                                    "(is the service running?)")};
            return std::unique_ptr<gui::ServiceClient>();
        });
        f.doc.save();
        f.doc.setSessionFactory({});
        if (f.prompter.errors.isEmpty()) {
            ctx.failures << QStringLiteral("save_connection_lost: the save showed no message");
            return;
        }
        gui::CErrorDlg dialog(f.prompter.errors.last());
        ctx.save(dialog, QStringLiteral("save_connection_lost"));
    }
}

OV_EDITOR_SHOTS("the questions before a command destroys, replaces or disconnects") {
    testing::EditorFixture& f = ctx.fixture();
    DialogPrompter prompter;
    qlm_snmp_config* config = f.doc.config();
    qlm_snmp_device* device = nullptr;
    for (qlm_snmp_device* candidate : config->devices()) {
        if (candidate->measure_count() > 0) {
            device = candidate;
            break;
        }
    }
    if (!ctx.require(device != nullptr, QStringLiteral("a sample device with measures")))
        return;
    f.doc.selection().device = device;
    f.doc.selection().selectedObject = device;
    const QString deleting = deleteQuestion(f.doc, CommandId::DeleteDevice);
    const QString replacing = deviceReplacementQuestion(*device);
    // A control value that a device's check uses.
    f.doc.selection().measureType = f.sample.measureType;
    f.doc.selection().controlValue = f.sample.controlValue;
    const QString deletingValue = deleteQuestion(f.doc, CommandId::DeleteControlValue);
    // Another administrator's editor in the active-user list.
    QString disconnecting;
    {
        ActiveUser other;
        other.userId = f.doc.userId() + 1;
        other.applicationType = gui::kAppTypeEditor;
        other.account = QStringLiteral("petrov");
        other.principal = QStringLiteral("unix");
        other.computer = QStringLiteral("desk-b (192.0.2.17)");
        testing::RecordingPrompter asked;
        asked.answer = DocumentPrompter::SaveAnswer::No;
        EditorDocument doc(asked);
        doc.setClient(std::make_unique<gui::testing::FakeServiceClient>());
        disconnectActiveUser(doc, &other);
        disconnecting = asked.questions.value(0);
    }
    for (const auto& [name, question] :
         {std::pair{QStringLiteral("question_delete_device"), deleting},
          std::pair{QStringLiteral("question_replace_device_by_detection"), replacing},
          std::pair{QStringLiteral("question_delete_control_value"), deletingValue},
          std::pair{QStringLiteral("question_disconnect_editor"), disconnecting}}) {
        if (!ctx.require(!question.isEmpty(), name + QStringLiteral(": no question")))
            continue;
        bool shot = false;
        shootNextModal(ctx, name, shot);
        prompter.confirm(question);
        expectShot(ctx, name, shot);
    }
}

}  // namespace ov::editor::shots

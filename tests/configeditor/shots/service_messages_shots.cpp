// What the editor says when the service cannot be reached: the failures made through the real
// client against sockets of this machine (so the detail shows the system's text in the
// locale the program runs in), the messages of the service form's commands, and the form
// while the service does not answer.
#include <QDir>
#include <QLabel>

#include "configeditor/core/document_reconnect.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/forms/service_control_form.h"
#include "configeditor/shots/shot_registry.h"
#include "desktop/common/error_dlg.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/server_connection.h"
#include "fakes/service_client/certificate_failures.h"
#include "fakes/snmp/udp_port.h"

namespace ov::editor::shots {
namespace {

// The error of a connection the real connector could not make.
gui::ServiceError refusal(const gui::ServerAccount& account, const QString& server) {
    gui::ConnectionEnvironment environment;
    environment.socketPath =
        QDir::temp().filePath(QStringLiteral("ov-shots-no-service.sock")).toStdString();
    gui::ServiceError error;
    gui::ServerConnector(environment).ConnectToServer(error, account, server);
    return error;
}

}  // namespace

OV_EDITOR_SHOTS("the failures of the connection, explained by their kind") {
    const gui::ServerAccount own{true, {}, {}, {}};
    const gui::ServerAccount named{false, QStringLiteral("operator"), {}, QStringLiteral("x")};
    const QString refusedPort = QStringLiteral("127.0.0.1:%1").arg(ov::test::free_tcp_port());
    const struct {
        const char* name;
        QString server;
        gui::ServiceError error;
    } shots[] = {
        // "Подключиться" with the service down.
        {"connect_service_not_running", QStringLiteral("127.0.0.1"),
         refusal(own, QStringLiteral("127.0.0.1"))},
        // "Тест" against a port where no service listens.
        {"test_port_refused", refusedPort, refusal(named, refusedPort)},
        // The own account named with a port.
        {"connect_own_account_with_port", QStringLiteral("127.0.0.1:26999"),
         refusal(own, QStringLiteral("127.0.0.1:26999"))},
    };
    for (const auto& shot : shots) {
        if (!ctx.require(shot.error != gui::ServiceError{},
                         QString::fromLatin1(shot.name) + QStringLiteral(": it connected")))
            continue;
        gui::CErrorDlg dialog(connectFailureMessage(shot.server, shot.error));
        ctx.save(dialog, QString::fromLatin1(shot.name));
    }
}

OV_EDITOR_SHOTS("each refusal of the server's certificate") {
    const QString server = QStringLiteral("server.example");
    for (const auto& sample : ov::test::certificateFailureSamples(
             server, QStringLiteral("/home/admin/.config/Orvane/OVConfig.conf"))) {
        gui::CErrorDlg dialog(connectFailureMessage(server, sample.error));
        ctx.save(dialog, QStringLiteral("connect_") + QString::fromLatin1(sample.name));
    }
}

OV_EDITOR_SHOTS("the service form's commands and state without the service") {
    testing::EditorFixture& f = ctx.fixture();
    // The service restarted and is down again: "Старт" tries the same server again, and says
    // why it could not act.
    f.fake->failAll = true;
    f.fake->failureText = QStringLiteral(
        "RPC call Start to the service on '/var/lib/orvane3/orvane3.sock' failed: "
        "send failed: Broken pipe");
    f.doc.setSessionFactory(
        [](const QString& server, const gui::ServerAccount& account, gui::ServiceError& error) {
            error = refusal(account, server);
            return std::unique_ptr<gui::ServiceClient>();
        });
    f.doc.startService();
    f.doc.setSessionFactory({});
    if (ctx.require(!f.prompter.errors.isEmpty(), QStringLiteral("start_failed: no message"))) {
        gui::CErrorDlg dialog(f.prompter.errors.last());
        ctx.save(dialog, QStringLiteral("service_start_not_running"));
    }

    // The form while the service does not answer: the state and, as its tooltip, why.
    CfrmServiceControl form(f.host);
    form.OnInitialUpdate();
    if (!ctx.require(
            form.stateText()->text() == gui::toQString(text::kServiceNoConnection),
            QStringLiteral("service_form_no_connection: the state is ") + form.stateText()->text()))
        return;
    ctx.save(form, QStringLiteral("service_form_no_connection"), QSize(720, 360));
}

}  // namespace ov::editor::shots

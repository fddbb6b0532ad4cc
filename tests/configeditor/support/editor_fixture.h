#pragma once
// What the editor's widget tests and its screenshot program share: a prompter and a form host
// that record what they were asked, and a document loaded from the scriptable service with a
// sample configuration (Cyrillic and long names, a device type with groups, measures and a
// trap, a device built from it with a check, a notification profile).
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "configeditor/core/editor_document.h"
#include "configeditor/forms/form_host.h"
#include "fakes/service_client/fake_service_client.h"

namespace ov::editor::testing {

using gui::testing::FakeServiceClient;

class RecordingPrompter : public DocumentPrompter {
  public:
    void showError(const QString& text) override { errors << text; }
    void showInfo(const QString& text) override { infos << text; }
    SaveAnswer askSave(const QString& question) override {
        questions << question;
        return answer;
    }
    void setBusy(bool busy) override { busyDepth += busy ? 1 : -1; }
    ConflictAnswer askConflict(const QString& question) override {
        conflicts << question;
        return conflictAnswer;
    }

    QStringList errors;
    QStringList infos;
    QStringList questions;
    SaveAnswer answer = SaveAnswer::Yes;
    int busyDepth = 0;
    QStringList conflicts;
    ConflictAnswer conflictAnswer = ConflictAnswer::Cancel;
};

class FakeFormHost : public FormHost {
  public:
    explicit FakeFormHost(EditorDocument& doc) : m_doc(doc) {}

    EditorDocument& document() override { return m_doc; }
    bool expertMode() const override { return expert; }
    void popupContextMenu(MenuId menu, qlm_snmp_named_object* target,
                          const QPoint& globalPos) override {
        menus.push_back({menu, target, globalPos});
    }
    void popupCommandMenu(const std::vector<CommandId>& ids, qlm_snmp_named_object* target,
                          const QPoint& globalPos) override {
        commandMenus.push_back({ids, target, globalPos});
    }
    void deviceTypeChanged(qlm_snmp_device* device) override { typeChanges.push_back(device); }
    void runCommand(CommandId id) override { commands.push_back(id); }
    void SelectChildInDeviceList(qlm_snmp_named_object* object,
                                 qlm_snmp_named_object* parent) override {
        navigations.push_back({object, parent});
    }
    void SelectInControlValueTree(qlm_snmp_named_object* object) override {
        navigations.push_back({object, nullptr});
    }
    void SelectInDeviceTypeTree(qlm_snmp_named_object* object) override {
        navigations.push_back({object, nullptr});
    }
    void EnableObjectCommands(qlm_snmp_named_object* object) override {
        commandTargets.push_back(object);
    }
    // Answers with `connector` when set, otherwise refuses with `connectError`.
    std::unique_ptr<gui::ServiceClient> connectToServer(const QString& serverName,
                                                        const gui::ServerAccount& account,
                                                        gui::ServiceError& error) override {
        connections.push_back({serverName, account});
        if (connector)
            return connector(serverName, account, error);
        error = connectError;
        return nullptr;
    }

    struct MenuRequest {
        MenuId menu;
        qlm_snmp_named_object* target;
        QPoint position;
    };
    struct CommandMenuRequest {
        std::vector<CommandId> commands;
        qlm_snmp_named_object* target;
        QPoint position;
    };
    bool expert = true;
    std::vector<MenuRequest> menus;
    std::vector<CommandMenuRequest> commandMenus;
    std::vector<qlm_snmp_device*> typeChanges;
    std::vector<CommandId> commands;
    // Navigation selections asked for: the object and its parent (none in the trees).
    std::vector<std::pair<qlm_snmp_named_object*, qlm_snmp_named_object*>> navigations;
    std::vector<qlm_snmp_named_object*> commandTargets;
    struct ConnectRequest {
        QString server;
        gui::ServerAccount account;
    };
    std::vector<ConnectRequest> connections;
    std::function<std::unique_ptr<gui::ServiceClient>(const QString&, const gui::ServerAccount&,
                                                      gui::ServiceError&)>
        connector;
    gui::ServiceError connectError{gui::ServiceFailure::other,
                                   QStringLiteral("no server in this test")};

  private:
    EditorDocument& m_doc;
};

// The objects of the sample configuration, found again after the document loaded it.
struct SampleObjects {
    qlm_snmp_device_type* deviceType = nullptr;
    qlm_snmp_group_item* typeGroup = nullptr;
    qlm_snmp_measure_common* templateMeasure = nullptr;
    qlm_snmp_trap_common* templateTrap = nullptr;
    qlm_snmp_device* device = nullptr;
    qlm_snmp_group_item* group = nullptr;
    qlm_snmp_measure* measure = nullptr;
    qlm_snmp_trap* trap = nullptr;
    qlm_snmp_measure_control_value* check = nullptr;
    qlm_snmp_measure_type* measureType = nullptr;
    qlm_snmp_control_value* controlValue = nullptr;
    qlm_snmp_alarm* profile = nullptr;
};

// Adds the standard measure types and the sample objects to an empty configuration.
void buildSampleConfig(qlm_snmp_config& config);
// Finds the sample objects in a configuration built by buildSampleConfig (or loaded from one).
SampleObjects findSampleObjects(qlm_snmp_config& config);

// A document over a FakeServiceClient that serves `config`, loaded, with a recording prompter
// and a fake form host.
// For a test program without one of its own: the application object the widgets need, made
// on first use as the editor makes it (the Russian locale), on the offscreen platform unless
// the environment names another, with the program's settings in a folder of the run's own.
void ensureApplication();

class EditorFixture {
  public:
    explicit EditorFixture(const std::function<void(qlm_snmp_config&)>& build = buildSampleConfig);

    FakeServiceClient* fake = nullptr;
    RecordingPrompter prompter;
    EditorDocument doc{prompter};
    FakeFormHost host{doc};
    // The sample objects in the loaded document (null where `build` made none).
    SampleObjects sample;
    bool loaded = false;
};

}  // namespace ov::editor::testing

#pragma once
// A document loaded from the scriptable service, with a prompter that records what it was
// asked to show and answers the save question from a script.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "configeditor/core/default_config.h"
#include "configeditor/core/editor_document.h"
#include "desktop/common/qt_text.h"
#include "fakes/service_client/fake_service_client.h"

namespace ov::editor::testing {

using gui::testing::FakeServiceClient;

class ScriptedPrompter : public DocumentPrompter {
  public:
    void showError(const QString& text) override { errors.push_back(gui::toStdString(text)); }
    void showInfo(const QString& text) override { infos.push_back(gui::toStdString(text)); }
    SaveAnswer askSave(const QString& question) override {
        questions.push_back(gui::toStdString(question));
        return answer;
    }
    void setBusy(bool busy) override {
        busyDepth += busy ? 1 : -1;
        EXPECT_GE(busyDepth, 0);
    }
    ConflictAnswer askConflict(const QString& question) override {
        conflicts.push_back(gui::toStdString(question));
        return conflictAnswer;
    }

    std::vector<std::string> errors;
    std::vector<std::string> infos;
    std::vector<std::string> questions;
    SaveAnswer answer = SaveAnswer::Yes;
    int busyDepth = 0;
    std::vector<std::string> conflicts;
    ConflictAnswer conflictAnswer = ConflictAnswer::Cancel;
};

inline Bytes blobOf(const qlm_snmp_config& config) {
    config_blob blob;
    EXPECT_EQ(config.serialize(blob), config_ok);
    return blob.written();
}

// The configuration sent by a SetConfig, read back.
inline std::unique_ptr<qlm_snmp_config> readBlob(const Bytes& bytes) {
    auto config = std::make_unique<qlm_snmp_config>();
    config_blob blob = config_blob::for_reading(bytes);
    EXPECT_EQ(config->deserialize(blob), config_ok);
    return config;
}

class DocumentTest : public ::testing::Test {
  protected:
    // The service's configuration: the standard measure types and whatever `extend` adds.
    void SetUp() override {
        auto client = std::make_unique<FakeServiceClient>();
        fake = client.get();
        qlm_snmp_config stored;
        addStandardMeasureTypes(stored);
        extend(stored);
        fake->config = blobOf(stored);
        fake->userId = 7;
        doc.setClient(std::move(client));
    }
    virtual void extend(qlm_snmp_config&) {}

    void load() {
        ASSERT_TRUE(doc.load());
        fake->calls.clear();
    }

    FakeServiceClient* fake = nullptr;
    ScriptedPrompter prompter;
    EditorDocument doc{prompter};
};

}  // namespace ov::editor::testing

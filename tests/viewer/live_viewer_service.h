#pragma once
// The real service polling the starter configuration's device at a local snmpd once a
// second, and the viewer's connections to it under the test's own account.
#include <QSettings>
#include <memory>

#include "desktop/common/server_connection.h"
#include "fakes/snmp/snmpd_fixture.h"
#include "platform/settings.h"
#include "service/live_service.h"
#include "service/starter_agent.h"
#include "service/tools/starter_config.h"

namespace ov::viewer::testing {

class LiveViewerService : public service::test::LiveServiceTest {
  protected:
    // After LiveServiceTest::SetUp: snmpd, the service on the starter configuration, and the
    // viewer's profile with its certificate trust in the test's folder.
    void startPolledStarter() {
        m_agent = std::make_unique<ov::test::SnmpdFixture>(service::test::starter_agent_options());
        platform::Settings settings(m_folder.settings());
        settings.set_number("SnmpAgentPort", m_agent->port());
        service::starter::fill_config(m_config);
        m_config.device_at(0)->set_read_period(1);  // a poll every second
        store(m_config);
        start_service();
        m_profile = std::make_unique<QSettings>(
            QString::fromStdString(m_folder.path() + "profile/OVViewer.conf"),
            QSettings::IniFormat);
        m_trust = std::make_unique<ov::gui::CertificateTrust>(*m_profile);
    }
    void TearDown() override {
        LiveServiceTest::TearDown();
        m_agent.reset();
    }

    std::unique_ptr<ov::gui::ServiceClient> connectOwnAccount(ov::gui::ServiceError& error) const {
        ov::gui::ConnectionEnvironment environment;
        environment.trust = m_trust.get();
        environment.socketPath = m_rpc->socketPath();
        return ov::gui::ServerConnector(environment)
            .ConnectToServer(error, ov::gui::ServerAccount{true, {}, {}, {}},
                             QStringLiteral("127.0.0.1"));
    }

    std::unique_ptr<ov::test::SnmpdFixture> m_agent;
    qlm_snmp_config m_config;
    std::unique_ptr<QSettings> m_profile;
    std::unique_ptr<ov::gui::CertificateTrust> m_trust;
};

}  // namespace ov::viewer::testing

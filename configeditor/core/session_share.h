#pragma once
// The one session a running editor keeps with the service, as the service form's state watch
// sees it from its own thread. The service lists a session for every connection that loaded
// the configuration, so a watch with a connection of its own would list the editor twice.
// The watch therefore reads the state over the document's connection whenever that is open.
// While the document has none open (the service was restarted or is away), the watch makes
// one to follow the service, and keeps it here as the spare; the document takes the spare
// over when it connects again, instead of opening a second session beside it.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "desktop/common/service_client.h"

namespace ov::editor {

using gui::ServiceClient;

class SessionShare {
  public:
    using ClientFactory = std::function<std::unique_ptr<ServiceClient>(gui::ServiceError& error)>;

    // What the watch works with for one turn.
    struct View {
        std::shared_ptr<gui::ServiceStateProbe> document;  // null: no connection, or no probe
        std::shared_ptr<gui::ServiceStateProbe> spare;
        ClientFactory factory;
        // Changes with each change of the document's connection or of the factory.
        uint64_t generation = 0;
    };

    SessionShare() = default;
    SessionShare(const SessionShare&) = delete;
    SessionShare& operator=(const SessionShare&) = delete;
    ~SessionShare();

    // GUI thread. How the watch connects (the settings of the document's connection); a
    // spare made another way is closed.
    void setFactory(ClientFactory factory);
    // GUI thread. The document's connection changed: the watch follows it, and a spare left
    // is closed.
    void followDocument(ServiceClient* client);
    // GUI thread. The spare when there is one (its session opened): the document's connection
    // from now on.
    std::unique_ptr<ServiceClient> takeSpare();

    // Watch thread.
    View view() const;
    // Keeps `client`, whose session the watch opened, as the spare unless the document's
    // connection or the factory changed since `generation`; closes it otherwise.
    void offerSpare(std::unique_ptr<ServiceClient> client, uint64_t generation);

  private:
    // The spare taken out under the lock, so that closing it never happens under it.
    std::unique_ptr<ServiceClient> dropSpareLocked();

    mutable std::mutex m_mutex;
    ClientFactory m_factory;                               // guarded by m_mutex
    std::shared_ptr<gui::ServiceStateProbe> m_document;    // guarded by m_mutex
    std::unique_ptr<ServiceClient> m_spare;                // guarded by m_mutex
    std::shared_ptr<gui::ServiceStateProbe> m_spareProbe;  // guarded by m_mutex
    uint64_t m_generation = 0;                             // guarded by m_mutex
};

}  // namespace ov::editor

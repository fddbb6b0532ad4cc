/*
 * Shares one service session between the editor's document (GUI thread) and the state watch (its
 * own thread), with every field behind one mutex. Each GUI-thread change to the factory or to the
 * document's connection raises the generation and discards any spare. The watch reads a View,
 * builds a client from the View's factory, and offers it back with the View's generation; a stale
 * or unconnected client is refused. Dropped clients are moved into a local declared before the
 * lock, so they are destroyed after the unlock.
 */
#include "configeditor/core/session_share.h"

namespace ov::editor {

SessionShare::~SessionShare() = default;

std::unique_ptr<ServiceClient> SessionShare::dropSpareLocked() {
    // The probe is cleared together with the spare, so a View never shows a spare probe without a
    // spare.
    m_spareProbe.reset();
    return std::move(m_spare);
}

void SessionShare::setFactory(ClientFactory factory) {
    std::unique_ptr<ServiceClient> dropped;
    std::lock_guard lock(m_mutex);
    m_factory = std::move(factory);
    ++m_generation;
    dropped = dropSpareLocked();
}

void SessionShare::followDocument(ServiceClient* client) {
    // Asked outside the lock: a probe is made by the client, which may take its time.
    std::shared_ptr<gui::ServiceStateProbe> probe = client ? client->stateProbe() : nullptr;
    std::unique_ptr<ServiceClient> dropped;
    std::lock_guard lock(m_mutex);
    m_document = std::move(probe);
    ++m_generation;
    dropped = dropSpareLocked();
}

std::unique_ptr<ServiceClient> SessionShare::takeSpare() {
    std::lock_guard lock(m_mutex);
    return dropSpareLocked();
}

SessionShare::View SessionShare::view() const {
    std::lock_guard lock(m_mutex);
    return View{m_document, m_spareProbe, m_factory, m_generation};
}

void SessionShare::offerSpare(std::unique_ptr<ServiceClient> client, uint64_t generation) {
    std::unique_ptr<ServiceClient> dropped;
    std::lock_guard lock(m_mutex);
    if (!client || generation != m_generation || !client->isConnected()) {
        dropped = std::move(client);
        return;
    }
    dropped = dropSpareLocked();
    m_spareProbe = client->stateProbe();
    m_spare = std::move(client);
}

}  // namespace ov::editor

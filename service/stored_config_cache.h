#pragma once
// The stored configuration as the client calls see it, read again only when it may have
// changed. Every query decides the caller's rights from the stored access entries; reading
// and deciphering a large configuration for each of them would make the smallest call as
// slow as GetConfig and hold up every other client on the one executor thread.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "service/config_store.h"

class qlm_snmp_config;

namespace ov::service {

class stored_config_cache {
  public:
    // config_file: where the file store keeps the configuration.
    stored_config_cache(const config_store& store, std::string config_file);

    // The stored configuration; null when it cannot be read (*why then says why). A failed
    // read is not kept: the next call tries again.
    std::shared_ptr<const qlm_snmp_config> get(std::string* why = nullptr);

    // After a save through this service: the database store has no mark of its own that
    // would show the change.
    void forget();

  private:
    // What tells one stored version from another without reading it: the storage type and,
    // for the file store, the file's identity, size and change time (a save renames a new
    // file over the old one).
    struct version {
        uint32_t storage_type = 0;
        bool file_present = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec changed{};

        bool operator==(const version& other) const;
    };
    std::optional<version> current_version(std::string* why) const;

    const config_store& m_store;
    const std::string m_config_file;
    // Used on the executor thread only (all client calls), under the server's
    // configuration lock that the callers hold.
    std::shared_ptr<const qlm_snmp_config> m_config;
    version m_version;
};

}  // namespace ov::service

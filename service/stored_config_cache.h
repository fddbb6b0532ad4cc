#pragma once
// The stored configuration as the client calls see it, read again only when it may have
// changed. Every query decides the caller's rights from the stored access entries, and
// GetConfig hands each caller its own copy; reading, deciphering and parsing a large
// configuration for each of them would make the smallest call as slow as GetConfig and
// hold up every other client on the one executor thread. Even whether it changed is not
// asked of the files on every call: the kernel tells (file_watch), and only then are the
// storage type and the file's marks read again.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/config.h"
#include "rpc/orvane3_srv.h"
#include "service/caller_access.h"
#include "service/config_store.h"
#include "service/file_watch.h"
#include "service/store_reachability.h"

namespace ov::service {

// One load of the stored configuration with what the calls derive from it: the index its
// rights are decided through and the copies already handed out, one per set of rights.
class kept_configuration {
  public:
    // The configuration's administrator flag is set: kept as written, it is then the
    // administrator's copy as it stands, which needs no cutting.
    explicit kept_configuration(std::unique_ptr<qlm_snmp_config> config);

    const qlm_snmp_config& config() const { return *m_config; }
    caller_rights rights_of(const rpc::CallerContext& caller) const;

    // The caller's copy (cut_for_caller) as an enciphered blob. False, with *why set, when
    // it cannot be made.
    bool caller_blob(const caller_rights& rights, rpc::Bytes& out, std::string* why);

    // Writes the configuration now (the administrator's copy, and what every other copy is
    // read back from), so the first GetConfig does not wait for it. False, with *why set,
    // when it cannot be written.
    bool write(std::string* why);

    // Copies kept at most; the viewers of one site share a few sets of rights.
    static constexpr size_t max_kept_copies = 16;

  private:
    const std::unique_ptr<const qlm_snmp_config> m_config;
    const measure_index m_index;
    // The configuration as written. Empty until needed. Used on the executor thread only,
    // under the server's configuration lock.
    std::vector<uint8_t> m_written;
    // The copies of callers who are not administrators; same thread and lock.
    std::vector<std::pair<caller_rights, rpc::Bytes>> m_copies;
};

class stored_config_cache {
  public:
    // config_file: where the file store keeps the configuration; settings_path: the
    // settings file (StorageType). The database store is loaded only while reachability
    // says it may be used.
    stored_config_cache(const config_store& store, std::string config_file,
                        std::string settings_path, store_reachability& reachability);

    // The stored configuration; null when it cannot be read (*why then says why). A failed
    // read is not kept: the next call tries again (the database store once it may be used
    // again).
    std::shared_ptr<kept_configuration> get(std::string* why = nullptr);

    // After a save through this service, which stored config where its storage flag says:
    // the next calls find the stored version ready, written for its administrators and cut
    // for the callers remembered. The file store's file reads back as exactly the
    // configuration saved, so that is kept; the database store's tables give back their own
    // forms of some values, so it is loaded again now.
    void saved(std::unique_ptr<qlm_snmp_config> config);

    // A caller that got its copy: a save makes the copy of the latest ones at once (their
    // rights under the saved configuration), so their first GetConfig after it need not.
    void remember(const rpc::CallerContext& caller);

    // What was kept goes; the next call reads the store.
    void forget();

  private:
    // What tells one stored version from another without reading it: the storage type and,
    // for the file store, the identity, size and change time of the file and of its checksum
    // file (a save renames new files over the old ones).
    struct file_mark {
        bool present = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec changed{};

        bool operator==(const file_mark& other) const;
    };
    struct version {
        uint32_t storage_type = 0;
        file_mark file;
        file_mark checksum;

        bool operator==(const version& other) const = default;
    };
    std::optional<version> current_version(std::string* why) const;
    static file_mark mark_of(const std::string& path);

    const config_store& m_store;
    const std::string m_config_file;
    store_reachability& m_reachability;
    // Used on the executor thread only (all client calls), under the server's
    // configuration lock that the callers hold; so are the members below.
    file_watch m_watch;
    std::shared_ptr<kept_configuration> m_config;
    version m_version;
    // Their accounts and groups, which decide their rights; the latest last, at most
    // kept_configuration::max_kept_copies.
    std::vector<rpc::CallerContext> m_callers;
};

}  // namespace ov::service

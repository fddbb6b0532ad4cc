#pragma once
// The stored configuration as the client calls see it, read again only when it may have
// changed. Every query decides the caller's rights from the stored access entries, and
// GetConfig hands each caller its own copy; reading, deciphering and parsing a large
// configuration for each of them would make the smallest call as slow as GetConfig. Even
// whether it changed is not asked of the files on every call: the kernel tells (file_watch),
// and only then are the storage type and the file's marks read again.
//
// The calls use it from the executor thread and from the connection threads of the calls
// that run apart from it (a save, the stored-data reads): what it keeps is shared and
// immutable once made, and a save's write of the store is the only time a call waits for
// another (begin_save).
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <thread>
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
// rights are decided through, the rights of the accounts that asked, and the copies already
// handed out, one per set of rights. Any thread.
class kept_configuration {
  public:
    // The configuration's administrator flag is set: kept as written, it is then the
    // administrator's copy as it stands, which needs no cutting.
    explicit kept_configuration(std::unique_ptr<qlm_snmp_config> config);

    const qlm_snmp_config& config() const { return *m_config; }
    // Worked out once per account and groups, then kept with this load: a caller's calls
    // find their rights without reading the access entries' SIDs again.
    std::shared_ptr<const caller_rights> rights_of(const rpc::CallerContext& caller) const;
    // Tells this load from every other of the process.
    uint64_t serial() const { return m_serial; }

    // The caller's copy (cut_for_caller) as an enciphered blob. False, with *why set, when
    // it cannot be made.
    bool caller_blob(const caller_rights& rights, rpc::Bytes& out, std::string* why);

    // Writes the configuration now (the administrator's copy, and what every other copy is
    // read back from), so the first GetConfig does not wait for it. False, with *why set,
    // when it cannot be written.
    bool write(std::string* why);

    // Copies kept at most; the viewers of one site share a few sets of rights.
    static constexpr size_t max_kept_copies = 16;
    // Accounts whose rights are kept at most; more start the list again.
    static constexpr size_t max_kept_rights = 256;

  private:
    // The written form, made once under m_mutex (the bytes themselves are immutable then).
    std::shared_ptr<const std::vector<uint8_t>> written(std::string* why);

    const std::unique_ptr<const qlm_snmp_config> m_config;
    const measure_index m_index;
    const uint64_t m_serial;
    using account = std::pair<uid_t, std::vector<gid_t>>;
    mutable std::mutex m_rights_mutex;
    mutable std::map<account, std::shared_ptr<const caller_rights>>
        m_rights;  // guarded by m_rights_mutex
    std::mutex m_mutex;
    // The configuration as written; null until needed.
    std::shared_ptr<const std::vector<uint8_t>> m_written;  // guarded by m_mutex
    // The copies of callers who are not administrators.
    std::vector<std::pair<caller_rights, rpc::Bytes>> m_copies;  // guarded by m_mutex
};

class stored_config_cache {
  public:
    // config_file: where the file store keeps the configuration; settings_path: the
    // settings file (StorageType). The database store is loaded only while reachability
    // says it may be used.
    // prepare_ahead: a thread of its own ("cfg-prepare") reads the file store's
    // configuration and writes it for its administrators and the callers remembered as soon
    // as the cache is made and whenever the watch tells of a change, so that the first
    // GetConfig after a start or a change made outside the service finds it ready. The
    // database store is read by the calls alone.
    stored_config_cache(const config_store& store, std::string config_file,
                        std::string settings_path, store_reachability& reachability,
                        bool prepare_ahead = false);
    ~stored_config_cache();
    stored_config_cache(const stored_config_cache&) = delete;
    stored_config_cache& operator=(const stored_config_cache&) = delete;

    // The stored configuration; null when it cannot be read (*why then says why). A failed
    // read is not kept: the next call tries again (the database store once it may be used
    // again). While a save writes the store, a call takes what was kept before it, and
    // waits for the save (begin_save) only when nothing is kept; otherwise only one call at
    // a time looks at the store, and the others take what was kept without waiting.
    std::shared_ptr<kept_configuration> get(std::string* why = nullptr);

    // Held by a save while it writes the store: a call that finds the files changing takes
    // what was kept before, or waits for the save, instead of reading half of it. A save
    // that fails calls forget() before it lets go.
    std::unique_lock<std::shared_mutex> begin_save() {
        return std::unique_lock<std::shared_mutex>(m_save_mutex);
    }

    // After a save through this service, which stored config where its storage flag says,
    // under begin_save: the file store's file reads back as exactly the configuration
    // saved, so that is kept and the next calls find it ready; the database store's tables
    // give back their own forms of some values, so it is read again by the next call.
    // Returns what is kept now (null for the database store).
    std::shared_ptr<kept_configuration> saved(std::unique_ptr<qlm_snmp_config> config);

    // After the save, outside begin_save: the kept configuration is written for its
    // administrators and cut for the callers remembered, so their first GetConfig after the
    // save need not (the saver's thread pays).
    void prepare_copies(const std::shared_ptr<kept_configuration>& kept);

    // A caller that got its copy: a save makes the copy of the latest ones at once (their
    // rights under the saved configuration), so their first GetConfig after it need not.
    void remember(const rpc::CallerContext& caller);

    // What was kept goes; the next call reads the store.
    void forget();

    // The kernel told of a change to the files that no call has looked at yet (or the watch
    // cannot tell): the next call looks at the store. Any thread.
    bool change_pending() const { return m_watch.may_have_changed(); }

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
    // The look at the store of get(), under m_look_mutex.
    std::shared_ptr<kept_configuration> look(std::string* why);
    // The preparing thread.
    void prepare(std::stop_token stop);

    const config_store& m_store;
    const std::string m_config_file;
    store_reachability& m_reachability;
    // Shared by the calls that look at the store, held alone by a save's write.
    std::shared_mutex m_save_mutex;
    // One look at the store at a time (the watch's events, the files' marks, a load).
    std::mutex m_look_mutex;
    // The preparing thread's work: due at the start and whenever the watch raises its flag.
    std::mutex m_ahead_mutex;
    std::condition_variable_any m_ahead_due_changed;
    bool m_ahead_due = true;  // guarded by m_ahead_mutex
    file_watch m_watch;       // changed() under m_look_mutex or begin_save
    std::mutex m_mutex;
    std::shared_ptr<kept_configuration> m_config;  // guarded by m_mutex
    version m_version;                             // guarded by m_look_mutex
    // Their accounts and groups, which decide their rights; the latest last, at most
    // kept_configuration::max_kept_copies.
    std::vector<rpc::CallerContext> m_callers;  // guarded by m_mutex
    std::jthread m_ahead;                       // last: ends before everything above
};

}  // namespace ov::service

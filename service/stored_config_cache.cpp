/*
 * Keeps one load of the stored configuration, with what is derived from it, and decides when a new
 * load is needed. get() hands back the kept load while the file watch reports nothing. Otherwise
 * look() runs, one caller at a time: it compares the storage type and the file marks with
 * m_version, and loads only when they differ, telling store_reachability whether a database load
 * succeeded or found the store unreachable. A save holds m_save_mutex exclusively, and saved()
 * then installs what it wrote. kept_configuration serializes its configuration once and cuts one
 * cached copy per set of rights; the cfg-prepare thread and prepare_copies fill these in ahead for
 * the callers remembered.
 */
#include "service/stored_config_cache.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>

#include "logstore/cfgfile/config_file_store.h"
#include "model/config_blob.h"
#include "platform/error.h"

namespace ov::service {

namespace {

// With this flag set on the kept configuration, its serialized form is itself the administrator's
// blob, which caller_blob hands out without cutting.
std::unique_ptr<qlm_snmp_config> as_administrators_copy(std::unique_ptr<qlm_snmp_config> config) {
    config->set_administrator_flag(1);
    return config;
}

// A process-wide atomic counter: the first load gets 1 and each later one the next number,
// whichever thread makes it.
uint64_t next_serial() {
    static std::atomic<uint64_t> serial{0};
    return ++serial;
}

}  // namespace

// Members are initialized in declaration order: m_config, then m_index, then m_serial. m_index is
// built from *m_config, so the flagged configuration must already be in place when it is built.
kept_configuration::kept_configuration(std::unique_ptr<qlm_snmp_config> config)
    : m_config(as_administrators_copy(std::move(config))),
      m_index(*m_config),
      m_serial(next_serial()) {}

std::shared_ptr<const caller_rights> kept_configuration::rights_of(
    const rpc::CallerContext& caller) const {
    // The rights follow from the account and its groups alone.
    account who(caller.uid, caller.gids);
    {
        std::lock_guard lock(m_rights_mutex);
        if (const auto kept = m_rights.find(who); kept != m_rights.end())
            return kept->second;
    }
    // The rights are worked out outside the lock, so one slow computation does not hold up other
    // accounts. Two threads may compute the same account at once: emplace keeps the first entry,
    // and each thread still returns its own equal result.
    auto rights =
        std::make_shared<const caller_rights>(ov::service::rights_of(*m_config, m_index, caller));
    std::lock_guard lock(m_rights_mutex);
    // Nothing is evicted one by one: when 256 accounts are kept, the 257th empties the map and
    // starts it again.
    if (m_rights.size() >= max_kept_rights)
        m_rights.clear();
    m_rights.emplace(std::move(who), rights);
    return rights;
}

// Serializes at most once per load: every later caller shares the same immutable bytes. A failure
// stores nothing, so the next caller tries again. Concurrent callers wait on m_mutex while the
// first one serializes.
std::shared_ptr<const std::vector<uint8_t>> kept_configuration::written(std::string* why) {
    std::lock_guard lock(m_mutex);
    if (m_written)
        return m_written;
    config_blob blob(qlm_snmp_config::initial_blob_capacity);
    if (const int rc = m_config->serialize(blob); rc != config_ok) {
        if (why)
            *why = config_error_text(rc);
        return nullptr;
    }
    m_written = std::make_shared<const std::vector<uint8_t>>(blob.written());
    return m_written;
}

// Only fills the cache of written(); the bytes are dropped here, and caller_blob later finds them
// ready.
bool kept_configuration::write(std::string* why) {
    return written(why) != nullptr;
}

// An administrator gets the written bytes unchanged. Any other caller gets the copy kept for
// rights equal to its own; when there is none, the written form is read back into a fresh
// configuration, cut for these rights, serialized and kept.
bool kept_configuration::caller_blob(const caller_rights& rights, rpc::Bytes& out,
                                     std::string* why) {
    const auto bytes = written(why);
    if (!bytes)
        return false;
    // An administrator sees everything, secrets included, under the flag already set.
    if (rights.administrator) {
        out = *bytes;
        return true;
    }
    {
        std::lock_guard lock(m_mutex);
        const auto kept = std::find_if(m_copies.begin(), m_copies.end(),
                                       [&](const auto& copy) { return copy.first == rights; });
        if (kept != m_copies.end()) {
            out = kept->second;
            return true;
        }
    }
    // The kept configuration is shared by every call: each other set of rights cuts a copy
    // of its own, read back from the written form, without holding up the other callers.
    qlm_snmp_config copy;
    // Works from the written bytes rather than from m_config, so the shared configuration is never
    // changed and m_mutex is not held while cutting.
    config_blob in = config_blob::for_reading(*bytes);
    if (const int rc = copy.deserialize(in); rc != config_ok) {
        if (why)
            *why = config_error_text(rc);
        return false;
    }
    cut_for_caller(copy, rights);
    // The capacity starts at the size of the full written form.
    config_blob blob(bytes->size());
    if (const int rc = copy.serialize(blob); rc != config_ok) {
        if (why)
            *why = config_error_text(rc);
        return false;
    }
    out = blob.written();
    std::lock_guard lock(m_mutex);
    // Another thread with equal rights may have cut the same copy meanwhile: only the first is
    // kept, and both callers return their own bytes.
    if (std::none_of(m_copies.begin(), m_copies.end(),
                     [&](const auto& kept_copy) { return kept_copy.first == rights; })) {
        // When 16 copies are kept, the whole list is emptied before the new copy is added.
        if (m_copies.size() >= max_kept_copies)
            m_copies.clear();
        m_copies.emplace_back(rights, out);
    }
    return true;
}

// Compares every field, including the nanoseconds of the change time, field by field, because
// timespec has no operator==.
bool stored_config_cache::file_mark::operator==(const file_mark& other) const {
    return present == other.present && device == other.device && inode == other.inode &&
           size == other.size && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
}

// A path that stat cannot reach gives a mark with present false and every other field zero. A
// missing file therefore equals another missing file, while a file that appears or vanishes
// changes the version.
stored_config_cache::file_mark stored_config_cache::mark_of(const std::string& path) {
    stored_config_cache::file_mark mark;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        mark.present = true;
        mark.device = st.st_dev;
        mark.inode = st.st_ino;
        mark.size = st.st_size;
        // The change time moves with every write and rename, and cannot be set back.
        mark.changed = st.st_ctim;
    }
    return mark;
}

// The watch covers the settings file, the configuration file and its checksum file; m_config_file
// is declared before m_watch, so it is already set when it is used here. The callback loads
// nothing: it only raises m_ahead_due and wakes the preparing thread.
stored_config_cache::stored_config_cache(const config_store& store, std::string config_file,
                                         std::string settings_path,
                                         store_reachability& reachability, bool prepare_ahead)
    : m_store(store),
      m_config_file(std::move(config_file)),
      m_reachability(reachability),
      m_watch(
          {std::move(settings_path), m_config_file, ov::cfgfile::checksum_path_of(m_config_file)},
          [this] {
              {
                  std::lock_guard lock(m_ahead_mutex);
                  m_ahead_due = true;
              }
              m_ahead_due_changed.notify_all();
          }) {
    // m_ahead_due starts true, so the thread's first wait passes at once and it prepares right
    // after the cache is made.
    if (prepare_ahead)
        m_ahead = std::jthread([this](std::stop_token stop) { prepare(stop); });
}

// request_stop wakes the stop-aware wait in prepare(), which then returns, so the join does not
// wait for a watch event.
stored_config_cache::~stored_config_cache() {
    if (m_ahead.joinable()) {
        m_ahead.request_stop();
        m_ahead.join();
    }
}

void stored_config_cache::prepare(std::stop_token stop) {
    ::pthread_setname_np(::pthread_self(), "cfg-prepare");
    for (;;) {
        {
            std::unique_lock lock(m_ahead_mutex);
            // The wait returns false only when a stop was requested before the flag rose: the
            // thread then ends.
            if (!m_ahead_due_changed.wait(lock, stop, [this] { return m_ahead_due; }))
                return;
            // The flag is cleared before the work, so a change that arrives during a preparation
            // raises it again and causes one more pass.
            m_ahead_due = false;
        }
        try {
            // A database may hang or be away: only the calls that need it read it.
            if (m_store.storage_type() != 0)
                continue;
        } catch (const ov::Error&) {
            continue;
        }
        // Loads through the same get() the calls use, so its result is kept for them, then writes
        // and cuts it for the callers remembered.
        prepare_copies(get(nullptr));
    }
}

// Reads the storage type from the settings file. Only for the file store (type 0) are the two
// files' marks read; for any other store they stay default, so the version then depends on the
// storage type alone.
std::optional<stored_config_cache::version> stored_config_cache::current_version(
    std::string* why) const {
    version now;
    try {
        now.storage_type = m_store.storage_type();
    } catch (const ov::Error& e) {
        if (why)
            *why = e.what();
        return std::nullopt;
    }
    if (now.storage_type == 0) {
        now.file = mark_of(m_config_file);
        now.checksum = mark_of(ov::cfgfile::checksum_path_of(m_config_file));
    }
    return now;
}

std::shared_ptr<kept_configuration> stored_config_cache::get(std::string* why) {
    {
        // Nothing touched a file the version is made of: what was read still stands.
        std::lock_guard lock(m_mutex);
        // The fast path: a load is kept and the watch saw no event, so no file is looked at.
        if (m_config && !m_watch.may_have_changed())
            return m_config;
    }
    // try_to_lock on the shared side fails only while a save holds the mutex exclusively.
    std::shared_lock save(m_save_mutex, std::try_to_lock);
    if (!save.owns_lock()) {
        // A save writes the store: what was kept stands until the save is over.
        {
            std::lock_guard lock(m_mutex);
            if (m_config)
                return m_config;
        }
        // Nothing is kept to fall back on, so this call blocks until the save lets go.
        save.lock();
    }
    // Calls that got past the fast path queue here. Each then runs look(), which keeps what the
    // one before it loaded when the watch shows nothing more.
    std::lock_guard look_lock(m_look_mutex);
    return look(why);
}

std::shared_ptr<kept_configuration> stored_config_cache::look(std::string* why) {
    std::shared_ptr<kept_configuration> kept;
    {
        std::lock_guard lock(m_mutex);
        kept = m_config;
    }
    // changed() is asked only here and in saved(), under m_look_mutex or begin_save as the header
    // requires.
    if (!m_watch.changed() && kept)
        return kept;
    // When the storage type cannot be read, the kept load is dropped and null is returned with the
    // cause in *why.
    const std::optional<version> now = current_version(why);
    if (!now) {
        forget();
        return nullptr;
    }
    // The watch fired, but the type and the marks equal the recorded version, so the kept load
    // still stands.
    if (kept && *now == m_version)
        return kept;
    forget();
    // This cache's references to the old load are released before the new one is loaded.
    kept.reset();  // the previous load is freed here, not by a later call
    // For the database store, a load is tried only while reachability allows it; usable() then
    // fills *why.
    if (now->storage_type != 0 && !m_reachability.usable(why))
        return nullptr;
    // Defaults to unreadable, so a load that fails without naming its trouble does not count as
    // unreachable.
    store_trouble trouble = store_trouble::unreadable;
    // A database load that succeeded tells reachability; one that failed because the store was
    // unreachable starts its probe.
    if (auto loaded = m_store.load(why, &trouble)) {
        kept = std::make_shared<kept_configuration>(std::move(loaded));
        if (now->storage_type != 0)
            m_reachability.reached();
    } else if (trouble == store_trouble::unreachable) {
        m_reachability.unreachable();
    }
    // The version is recorded even when the load failed. m_config is then null, so the check at
    // 479 cannot keep it, and the next call loads again.
    m_version = *now;
    std::lock_guard lock(m_mutex);
    m_config = kept;
    return kept;
}

// Drops the kept load. For the file store, it then keeps the configuration just saved under the
// version the files have now. It returns null for the database store, when the storage type cannot
// be read, or when the saved configuration's own storage flag is not 0.
std::shared_ptr<kept_configuration> stored_config_cache::saved(
    std::unique_ptr<qlm_snmp_config> config) {
    forget();
    // The save's own events are over; a later change is seen by the next call.
    m_watch.changed();
    const std::optional<version> now = current_version(nullptr);
    if (!now || now->storage_type != 0 || config->sql_storage() != 0)
        return nullptr;
    config->set_sql_storage(0);
    auto kept = std::make_shared<kept_configuration>(std::move(config));
    m_version = *now;
    std::lock_guard lock(m_mutex);
    m_config = kept;
    return kept;
}

// Makes sure the written form exists, then cuts a copy for each caller remembered. The callers are
// copied under the lock, so the cutting runs without holding it. The blobs go into a reused buffer
// and are dropped, because caller_blob keeps each one in the load.
void stored_config_cache::prepare_copies(const std::shared_ptr<kept_configuration>& kept) {
    if (!kept || !kept->write(nullptr))
        return;
    std::vector<rpc::CallerContext> callers;
    {
        std::lock_guard lock(m_mutex);
        callers = m_callers;
    }
    rpc::Bytes copy;
    for (const rpc::CallerContext& caller : callers)
        kept->caller_blob(*kept->rights_of(caller), copy, nullptr);
}

// Keeps the latest callers last. A caller already listed moves to the end. Otherwise, at 16
// callers, the oldest is dropped: with 16 listed, a new one erases the first and the list stays at
// 16. Only the uid and gids are kept.
void stored_config_cache::remember(const rpc::CallerContext& caller) {
    std::lock_guard lock(m_mutex);
    const auto same = std::find_if(m_callers.begin(), m_callers.end(), [&](const auto& known) {
        return known.uid == caller.uid && known.gids == caller.gids;
    });
    if (same != m_callers.end())
        m_callers.erase(same);
    else if (m_callers.size() >= kept_configuration::max_kept_copies)
        m_callers.erase(m_callers.begin());
    rpc::CallerContext rights_only;
    rights_only.uid = caller.uid;
    rights_only.gids = caller.gids;
    m_callers.push_back(std::move(rights_only));
}

void stored_config_cache::forget() {
    // gone is declared before the lock, so it is destroyed after the lock is released: when this
    // was the load's last reference, it is freed outside m_mutex.
    std::shared_ptr<kept_configuration> gone;
    std::lock_guard lock(m_mutex);
    gone = std::move(m_config);
}

}  // namespace ov::service

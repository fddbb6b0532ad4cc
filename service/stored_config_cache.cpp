#include "service/stored_config_cache.h"

#include <sys/stat.h>

#include <algorithm>

#include "logstore/cfgfile/config_file_store.h"
#include "model/config_blob.h"
#include "platform/error.h"

namespace ov::service {

namespace {

std::unique_ptr<qlm_snmp_config> as_administrators_copy(std::unique_ptr<qlm_snmp_config> config) {
    config->set_administrator_flag(1);
    return config;
}

}  // namespace

kept_configuration::kept_configuration(std::unique_ptr<qlm_snmp_config> config)
    : m_config(as_administrators_copy(std::move(config))), m_index(*m_config) {}

caller_rights kept_configuration::rights_of(const rpc::CallerContext& caller) const {
    return ov::service::rights_of(*m_config, m_index, caller);
}

bool kept_configuration::write(std::string* why) {
    if (!m_written.empty())
        return true;
    config_blob blob(qlm_snmp_config::initial_blob_capacity);
    if (const int rc = m_config->serialize(blob); rc != config_ok) {
        if (why)
            *why = config_error_text(rc);
        return false;
    }
    m_written = blob.written();
    return true;
}

bool kept_configuration::caller_blob(const caller_rights& rights, rpc::Bytes& out,
                                     std::string* why) {
    if (!write(why))
        return false;
    // An administrator sees everything, secrets included, under the flag already set.
    if (rights.administrator) {
        out = m_written;
        return true;
    }
    const auto kept = std::find_if(m_copies.begin(), m_copies.end(),
                                   [&](const auto& copy) { return copy.first == rights; });
    if (kept != m_copies.end()) {
        out = kept->second;
        return true;
    }
    // The kept configuration is shared by every call: each other set of rights cuts a copy
    // of its own, read back from the written form.
    qlm_snmp_config copy;
    config_blob in = config_blob::for_reading(m_written);
    if (const int rc = copy.deserialize(in); rc != config_ok) {
        if (why)
            *why = config_error_text(rc);
        return false;
    }
    cut_for_caller(copy, rights);
    config_blob blob(1024);
    if (const int rc = copy.serialize(blob); rc != config_ok) {
        if (why)
            *why = config_error_text(rc);
        return false;
    }
    out = blob.written();
    if (m_copies.size() >= max_kept_copies)
        m_copies.clear();
    m_copies.emplace_back(rights, out);
    return true;
}

bool stored_config_cache::file_mark::operator==(const file_mark& other) const {
    return present == other.present && device == other.device && inode == other.inode &&
           size == other.size && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
}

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

stored_config_cache::stored_config_cache(const config_store& store, std::string config_file,
                                         std::string settings_path,
                                         store_reachability& reachability)
    : m_store(store),
      m_config_file(std::move(config_file)),
      m_reachability(reachability),
      m_watch({std::move(settings_path), m_config_file,
               ov::cfgfile::checksum_path_of(m_config_file)}) {}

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
    // Nothing touched a file the version is made of: what was read still stands.
    if (!m_watch.changed() && m_config)
        return m_config;
    const std::optional<version> now = current_version(why);
    if (!now) {
        m_config.reset();
        return nullptr;
    }
    if (m_config && *now == m_version)
        return m_config;
    m_config.reset();
    if (now->storage_type != 0 && !m_reachability.usable(why))
        return nullptr;
    store_trouble trouble = store_trouble::unreadable;
    if (auto loaded = m_store.load(why, &trouble)) {
        m_config = std::make_shared<kept_configuration>(std::move(loaded));
        if (now->storage_type != 0)
            m_reachability.reached();
    } else if (trouble == store_trouble::unreachable) {
        m_reachability.unreachable();
    }
    m_version = *now;
    return m_config;
}

void stored_config_cache::saved(std::unique_ptr<qlm_snmp_config> config) {
    m_config.reset();
    // The save's own events are over; a later change is seen by the next call.
    m_watch.changed();
    const std::optional<version> now = current_version(nullptr);
    if (!now)
        return;
    std::unique_ptr<qlm_snmp_config> stored;
    if (now->storage_type == 0 && config->sql_storage() == 0) {
        stored = std::move(config);
    } else {
        stored = m_store.load();
        if (!stored)
            return;  // read when a call needs it
        m_reachability.reached();
    }
    stored->set_sql_storage(static_cast<int32_t>(now->storage_type));
    auto kept = std::make_shared<kept_configuration>(std::move(stored));
    if (!kept->write(nullptr))
        return;
    rpc::Bytes copy;
    for (const rpc::CallerContext& caller : m_callers)
        kept->caller_blob(kept->rights_of(caller), copy, nullptr);
    m_config = std::move(kept);
    m_version = *now;
}

void stored_config_cache::remember(const rpc::CallerContext& caller) {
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
    m_config.reset();
}

}  // namespace ov::service

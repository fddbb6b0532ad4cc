/*
 * Turns the caller's Unix identity and the configuration's access entries into rights, then trims
 * a configuration to those rights. entries_of keeps the entries whose SID matches the caller,
 * using caller_is_member. rights_of folds those entries into the two flags, and builds the visible
 * (device, measure) set through the measure index only when neither flag gives full view.
 * cut_for_caller applies the finished rights to a configuration: first its measure lists, then its
 * secrets.
 */
#include "service/caller_access.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "model/config.h"

namespace ov::service {
namespace {

constexpr std::string_view user_prefix = "S-1-22-1-";
constexpr std::string_view group_prefix = "S-1-22-2-";
constexpr std::string_view everyone_sid = "S-1-1-0";
constexpr std::string_view authenticated_sid = "S-1-5-11";

// The one decimal sub-authority after the prefix; nothing for any other text.
bool trailing_id(std::string_view sid, std::string_view prefix, uint32_t& id) {
    if (sid.substr(0, prefix.size()) != prefix)
        return false;
    const std::string_view digits = sid.substr(prefix.size());
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, id);
    // Only a whole, unsigned, in-range number passes. For example, "S-1-22-1-1000" yields 1000,
    // while "S-1-22-1-10x" fails because ptr stops before end. A value above the uint32_t range
    // fails with result_out_of_range, and a leading sign is rejected.
    return ec == std::errc() && ptr == end && !digits.empty();
}

std::vector<const qlm_snmp_access_entry*> entries_of(const qlm_snmp_config& config,
                                                     const rpc::CallerContext& caller) {
    std::vector<const qlm_snmp_access_entry*> out;
    for (const qlm_snmp_access_entry* entry : config.access_entries())
        if (entry->has_sid() && caller_is_member(caller, entry->sid()))
            out.push_back(entry);
    return out;
}

}  // namespace

bool caller_is_member(const rpc::CallerContext& caller, const std::string& sid) {
    // These two SIDs match any caller without looking at uid or groups.
    if (sid == everyone_sid || sid == authenticated_sid)
        return true;
    uint32_t id = 0;
    if (trailing_id(sid, user_prefix, id))
        return caller.uid == static_cast<uid_t>(id);
    if (trailing_id(sid, group_prefix, id))
        return caller.isMemberOf(static_cast<gid_t>(id));
    return false;
}

caller_rights rights_of(const qlm_snmp_config& config, const measure_index& measures,
                        const rpc::CallerContext& caller) {
    caller_rights rights;
    // With no entries at all, the membership checks are skipped and every caller gets full rights.
    if (config.access_entry_count() == 0) {
        rights.administrator = true;
        rights.full_view = true;
        return rights;
    }
    const auto entries = entries_of(config, caller);
    for (const qlm_snmp_access_entry* entry : entries) {
        if (entry->admin() != 0)
            rights.administrator = true;
        // An entry without the admin flag but with an empty measure list still grants full view.
        if (entry->admin() != 0 || entry->measure_count() == 0)
            rights.full_view = true;
    }
    // With full view, visible stays empty, because may_see already answers true.
    if (rights.full_view)
        return rights;
    for (const qlm_snmp_access_entry* entry : entries) {
        for (int i = 0; i < entry->measure_count(); ++i) {
            const qlm_snmp_measure* measure = entry->measure_at(i);
            // A listed measure id that the index maps to no device grants nothing.
            if (const qlm_snmp_device* device = measures.find_device_of_item(measure->id()))
                rights.visible.insert({device->id(), measure->id()});
        }
    }
    return rights;
}

void cut_for_caller(qlm_snmp_config& config, const caller_rights& rights) {
    config.set_administrator_flag(rights.administrator ? 1 : 0);
    if (!rights.full_view) {
        // Both loops run backwards, so remove_measure_at never shifts an index that is still to be
        // visited.
        for (int d = config.device_count() - 1; d >= 0; --d) {
            qlm_snmp_device* device = config.device_at(d);
            for (int i = device->measure_count() - 1; i >= 0; --i) {
                const qlm_snmp_named_item* item = device->measure_at(i);
                const bool group = !device->is_measure_at(i);
                if (group || !rights.may_see(device->id(), item->id()))
                    device->remove_measure_at(i);
            }
        }
    }
    // Secrets are cleared for every non-administrator, even one with full view.
    if (rights.administrator)
        return;
    config.set_email_server_password({});
    config.set_icq_password({});
    config.set_icq_proxy_password({});
    config.set_modem_pin_code({});
    config.set_sql_password({});
    for (qlm_snmp_device* device : config.devices())
        device->set_read_community({});
}

}  // namespace ov::service

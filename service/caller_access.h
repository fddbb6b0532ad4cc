#pragma once
// What a caller may do and see, decided from the access entries of the stored configuration
// and the caller's Unix account: an entry's SID names a user ("S-1-22-1-<uid>"), a group
// ("S-1-22-2-<gid>", matched against every group of the caller), everyone ("S-1-1-0") or
// every authenticated caller ("S-1-5-11", which every caller of the service is).
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "rpc/orvane3_srv.h"

class qlm_snmp_config;
class measure_index;

namespace ov::service {

// True when the caller belongs to the account that the SID text names.
bool caller_is_member(const rpc::CallerContext& caller, const std::string& sid);

struct caller_rights {
    // Member of an entry with the admin flag, or the configuration has no entries.
    bool administrator = false;
    // Member of an entry with the admin flag or with an empty measure list.
    bool full_view = false;
    // Without full view: the (device id, measure id) pairs the caller's entries list.
    std::set<std::pair<int32_t, int32_t>> visible;

    bool may_see(int32_t device_id, int32_t measure_id) const {
        return full_view || visible.count({device_id, measure_id}) != 0;
    }
    bool operator==(const caller_rights&) const = default;
};

// measures: the configuration's index, which finds the device of each listed measure.
caller_rights rights_of(const qlm_snmp_config& config, const measure_index& measures,
                        const rpc::CallerContext& caller);

// Makes the stored configuration the caller's own copy: the administrator flag from the
// rights; without full view, every device keeps only the measures some entry of the caller
// lists (groups go, as no entry can list one); a non-administrator gets no passwords, PIN
// or read communities.
void cut_for_caller(qlm_snmp_config& config, const caller_rights& rights);

}  // namespace ov::service

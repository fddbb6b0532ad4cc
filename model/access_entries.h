#pragma once
// Access entries: which accounts may connect, and which measures each may see.
#include <cstdint>
#include <string>
#include <vector>

#include "model/config_blob.h"

class config_references;
class qlm_snmp_measure;

// The right of an account to connect and to see some measures. The account is kept as its
// SID text: "S-1-22-1-<uid>", "S-1-22-2-<gid>", "S-1-1-0" (everyone), "S-1-5-11"
// (authenticated users).
class qlm_snmp_access_entry {
  public:
    qlm_snmp_access_entry() = default;
    virtual ~qlm_snmp_access_entry();
    qlm_snmp_access_entry(const qlm_snmp_access_entry&) = delete;
    qlm_snmp_access_entry& operator=(const qlm_snmp_access_entry&) = delete;

    virtual int serialize(config_blob& blob) const;
    virtual int deserialize(config_blob& blob, config_references& config);

    int32_t admin() const { return m_admin; }
    void set_admin(int32_t flag) { m_admin = flag; }
    // 1 and the SID in its canonical text when the text is a well-formed SID
    // ("S-1-" and decimal sub-authorities separated by "-"); else 0 and no SID.
    int set_sid(const std::string& sid_text);
    void clear_sid() { m_sid.clear(); }
    bool has_sid() const { return !m_sid.empty(); }
    // The SID text, empty when there is none.
    const std::string& sid() const { return m_sid; }

    int measure_count() const { return static_cast<int>(m_measures.size()); }
    qlm_snmp_measure* measure_at(int index) const;
    void add_measure(qlm_snmp_measure* measure);
    bool remove_measure_at(int index);
    // Position of the measure with that id, -1 if none.
    int index_of_measure(int32_t id) const;

  private:
    int32_t m_admin = 1;
    std::string m_sid;
    std::vector<qlm_snmp_measure*> m_measures;  // not owned: measures of the devices
};

// The canonical text of a well-formed SID text, or an empty text.
std::string canonical_sid_text(const std::string& sid_text);

#pragma once
// The last failure of an object of the SNMP layer: a code and the message that names the
// object and the cause. A later success does not clear it; callers test the result of the
// call they made and read the message when it failed.
#include <cstdint>
#include <string>
#include <utility>

// Codes are net-snmp's library error numbers (negative, SNMPERR_*), 0 for none.
class snmp_error_processing {
  public:
    int32_t last_error() const { return m_last_error; }
    const std::string& last_error_text() const { return m_last_error_text; }

  protected:
    // Keeps the failure and returns its code, so a failing operation can end with
    // `return set_error(...)`.
    int32_t set_error(int32_t code, std::string text) {
        m_last_error = code;
        m_last_error_text = std::move(text);
        return code;
    }

  private:
    int32_t m_last_error = 0;
    std::string m_last_error_text;
};

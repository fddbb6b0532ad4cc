#pragma once
// Result codes of the modem exports and their texts, which are also the exports' messages.
namespace ov::notify::modem {

inline constexpr int modem_ok = 0;
inline constexpr int modem_error_open = -301;
inline constexpr int modem_error_build_dcb = -302;
inline constexpr int modem_error_set_state = -303;
inline constexpr int modem_error_setup = -304;
inline constexpr int modem_error_get_timeouts = -305;
inline constexpr int modem_error_set_timeouts = -306;
inline constexpr int modem_error_write = -307;
inline constexpr int modem_error_read = -308;
inline constexpr int modem_error_no_at = -309;
inline constexpr int modem_error_pin = -310;
inline constexpr int modem_error_no_sms = -311;
inline constexpr int modem_error_sms = -312;
inline constexpr int modem_error_voice = -313;
// A recipient holds characters that are not dial characters; nothing is sent to a modem
// for such a list.
inline constexpr int modem_error_number = -314;

// The static text of a code (never to be freed or changed).
const char* modem_error_text(int code);

}  // namespace ov::notify::modem

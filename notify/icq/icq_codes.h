#pragma once
// Result codes and the static message texts of the ICQ sender, as SendICQ hands them out.

namespace ov::notify::icq {

enum IcqCode : int {
    kIcqOk = 0,
    kIcqStartupFailed = -1,  // the sender could not start (here: out of memory and the like)
    kIcqSocketFailed = -101,
    kIcqBindFailed = -102,
    kIcqHostLookupFailed = -103,
    kIcqConnectFailed = -104,
    kIcqReceiveFailed = -105,      // also: the peer closed, or sent a damaged FLAP
    kIcqCloseFailed = -106,        // not returned: a failed close loses nothing here
    kIcqNoPacket = -107,           // nothing within the wait; a message reply off channel 2
    kIcqUnexpectedChannel = -108,  // a login packet on an unexpected channel
    kIcqSendFailed = -109,         // also: a message that does not fit one FLAP
    kIcqLoginRefused = -110,
    kIcqNoServerAddress = -111,
    kIcqNoCookie = -112,
    kIcqSignOnFailed = -113,  // a messaging-server packet off channel 2 during sign-on
    kIcqMessageRefused = -114,
};

// The texts are static: callers keep the pointer and never free it.
inline constexpr char kIcqTextOk[] = "OK";
inline constexpr char kIcqTextLoginFailed[] = "Сбой при подключении к ICQ.";
inline constexpr char kIcqTextSendFailed[] = "Сбой при отправке ICQ сообщения.";

// Titles of the debug sink's reports.
inline constexpr char kIcqTitleSend[] = "Отправка ICQ сообщения";
inline constexpr char kIcqTitleDump[] = "Отправка данных ICQ сообщения";

}  // namespace ov::notify::icq

/*
 * Maps each modem result code to a fixed Russian text, which the modem exports return as their
 * message. Every text is a string literal, so the returned pointer stays valid for the whole
 * program.
 */
#include "notify/modem/modem_errors.h"

namespace ov::notify::modem {

const char* modem_error_text(int code) {
    switch (code) {
        case modem_ok:
            return "success";
        case modem_error_open:
            return "Ошибка создания файла MODEM";
        case modem_error_build_dcb:
            return "Ошибка построения Comm DCB";
        // The set-state and setup failures share one text, so a caller cannot tell them apart by
        // the message alone.
        case modem_error_set_state:
        case modem_error_setup:
            return "Ошибка установки параметров COM порта";
        case modem_error_get_timeouts:
            return "Ошибка получения значения Тайм-аута";
        case modem_error_set_timeouts:
            return "Ошибка установки значения Тайм-аута";
        case modem_error_write:
            return "Ошибка записи в COM порт";
        case modem_error_read:
            return "Ошибка чтания из COM порта";
        case modem_error_no_at:
            return "Команды AT не поддерживаются модемом";
        case modem_error_pin:
            return "Ошибка загрузки PIN кода";
        case modem_error_no_sms:
            return "Нет подддержки отправки СМС сообщений в модеме";
        case modem_error_sms:
            return "Ошибка отправки СМС сообщения";
        case modem_error_voice:
            return "Ошибка отправки голосового сообщения";
        case modem_error_number:
            return "Недопустимый номер телефона";
        // Any unlisted code, including positive values, gets this text, never a null pointer.
        default:
            return "Неизветстный сбой";
    }
}

}  // namespace ov::notify::modem

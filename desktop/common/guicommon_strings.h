/*
 * Every text is a narrow UTF-8 literal declared inline constexpr, so each has one definition
 * shared by all translation units that include the header and needs no run-time setup; text() is
 * the conversion into a QString. Most failure causes come with an advice text: the cause is
 * written in lower case so it can follow other words, and the advice is a full sentence without a
 * closing full stop, so the caller supplies the punctuation that joins them.
 */
#pragma once
// The Russian texts of the shared dialogs and of the device list pane, in one place so the
// widgets, their tooltips and the tests use the same source. Each text is keyed by its
// dialog, control or string id in the comment. UTF-8.
#include <QString>

namespace ov::gui::strings {

// Converts at each call, building a new QString from the UTF-8 bytes; nothing is cached.
inline QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Buttons shared by several dialogs.
inline constexpr const char* ok = "OK";          // 1
// Used by the error box's close link; the next text is that link's tooltip.
inline constexpr const char* close = "Закрыть";  // 1 in 161
inline constexpr const char* close_tip = "Закрыть окно";

// Dialog 161.
inline constexpr const char* error_title = "Ошибка";
inline constexpr const char* info_title = "Информация";

// Dialog 163.
inline constexpr const char* ask_save_title = "Конфигуратор";
// The three answers below go with this question.
inline constexpr const char* ask_save_question = "Сохранить изменения конфигурации?";  // 1169
inline constexpr const char* yes = "Да";                                               // 6
inline constexpr const char* no = "Нет";                                               // 7
inline constexpr const char* cancel = "Отменить";                                      // 2

// Dialog 100 and command 57664.
inline constexpr const char* about_command = "О программе";
inline constexpr const char* about_version = "Версия";
inline constexpr const char* write_us = "Написать нам";  // 1191
// Each *_tip text is the tooltip for the button named just above it.
inline constexpr const char* write_us_tip = "Написать нам письмо";
inline constexpr const char* our_site = "Наш сайт";  // 1190
inline constexpr const char* our_site_tip = "Посетить наш сайт";
// Strings 339 and 340: the project's own contacts.
inline constexpr const char* support_mail =
    "mailto:support@orvane.example?subject=%D0%92%D0%BE%D0%BF%D1%80%D0%BE%D1%81%20%D0%BE%20"
    "%D0%BF%D1%80%D0%BE%D0%B3%D1%80%D0%B0%D0%BC%D0%BC%D0%B5";  // subject "Вопрос о программе"
inline constexpr const char* web_site = "https://orvane.example/";
inline constexpr const char* about_copyright = "Система мониторинга сетевого оборудования";

// Form 328.
inline constexpr const char* filter = "Фильтр";             // 1204
// Labels for the filter group, the type filter and the name filter.
inline constexpr const char* filter_type = "Тип";           // 1208
inline constexpr const char* filter_name = "Наименование";  // 1209

// What failed when the service could not be reached (every message that reports a failed call
// or connection; alone in a one-line caption), and what to do (after it in a message).
inline constexpr const char* failure_not_running = "служба мониторинга не запущена или недоступна";
inline constexpr const char* failure_not_running_advice =
    "Запустите службу на сервере и повторите попытку";
inline constexpr const char* failure_connection_refused =
    "сервер отклонил подключение: на этом порту служба не принимает подключений";
inline constexpr const char* failure_connection_refused_advice =
    "Проверьте адрес и порт, и что служба на сервере запущена и принимает подключения по сети";
// The local-access pair, distinct from failure_login_refused, which is about a rejected name or
// password.
inline constexpr const char* failure_not_permitted =
    "у этой учётной записи нет доступа к службе на этом компьютере";
inline constexpr const char* failure_not_permitted_advice =
    "Подключитесь с именем пользователя и паролем или попросите администратора открыть доступ";
inline constexpr const char* failure_bad_server_name = "адрес сервера записан неверно";
// The colon separates the port, which is why the advice asks for square brackets around an IPv6
// address: its own colons would be mistaken for the separator.
inline constexpr const char* failure_bad_server_name_advice =
    "Укажите имя или адрес сервера, при необходимости с портом через двоеточие (адрес IPv6 с "
    "портом — в квадратных скобках)";
inline constexpr const char* failure_unreachable = "сервер недоступен по сети";
inline constexpr const char* failure_unreachable_advice =
    "Проверьте адрес сервера и подключение к сети";
// A separate cause from failure_unreachable: a name that resolves to nothing rather than an
// address the network cannot reach.
inline constexpr const char* failure_unknown_host = "сервер с таким именем не найден";
inline constexpr const char* failure_unknown_host_advice = "Проверьте имя или адрес сервера";
inline constexpr const char* failure_connection_lost =
    "связь со службой потеряна (служба перезапущена или подключение завершено)";
inline constexpr const char* failure_connection_lost_advice =
    "Проверьте, что служба работает, и повторите попытку: программа подключится заново";
inline constexpr const char* failure_login_refused =
    "служба не приняла имя пользователя или пароль";
// The advice's "them" refers back to the name and password in the cause, so the two read as one
// message only when shown together.
inline constexpr const char* failure_login_refused_advice = "Проверьте их и подключитесь снова";
inline constexpr const char* failure_no_answer = "служба не ответила вовремя";
inline constexpr const char* failure_no_answer_advice =
    "Она занята или сеть работает медленно: повторите попытку позже";
inline constexpr const char* failure_own_account_remote =
    "собственная учётная запись действует только для службы на этом компьютере, указанной без "
    "порта";
inline constexpr const char* failure_own_account_remote_advice =
    "Для другого компьютера или адреса с портом укажите имя пользователя и пароль";
inline constexpr const char* failure_certificate = "сертификат сервера не принят";
// The quoted «Да» is the same word as the yes answer above, the reply the trust question expects.
inline constexpr const char* failure_certificate_advice =
    "Сверьте отпечаток сертификата с тем, что сообщил администратор сервера, подключитесь снова "
    "и ответьте «Да» на вопрос о доверии, только если они совпадают";
inline constexpr const char* failure_certificate_changed = "сертификат сервера изменился";
// Without the fingerprints (a caller that has only the kind).
inline constexpr const char* failure_certificate_changed_advice =
    "Сервер предъявил не тот сертификат, которому вы доверились: это другой сервер, или серверу "
    "выдали новый сертификат. Если новый сертификат выдан серверу, сверьте его отпечаток с "
    "администратором сервера, удалите прежний отпечаток из раздела [TrustedCertificates] файла "
    "настроек программы и подключитесь снова: программа спросит, доверять ли новому сертификату";
// %1 the trusted fingerprint, %2 the one shown now, %3 the program's settings file.
inline constexpr const char* failure_certificate_changed_advice_details =
    "Сервер предъявил не тот сертификат, которому вы доверились: это другой сервер, или серверу "
    "выдали новый сертификат. Доверенный отпечаток SHA-256: %1; предъявленный: %2. Если новый "
    "сертификат выдан серверу, сверьте его отпечаток с администратором сервера, удалите строку с "
    "прежним отпечатком в разделе [TrustedCertificates] файла «%3» и подключитесь снова: "
    "программа спросит, доверять ли новому сертификату";
inline constexpr const char* failure_certificate_expired =
    "срок действия сертификата сервера истёк";
// Tells the user that reconnecting will not help, unlike most advice texts, which suggest trying
// again.
inline constexpr const char* failure_certificate_expired_advice =
    "Повторное подключение не поможет: сертификат службы нужно обновить на сервере. Сообщите об "
    "этом администратору сервера";
inline constexpr const char* failure_certificate_wrong_name =
    "сертификат сервера выдан для другого имени или адреса";
inline constexpr const char* failure_certificate_wrong_name_advice =
    "Подключайтесь по имени или адресу, указанному в сертификате сервера, или попросите "
    "администратора выпустить сертификат и для этого имени";
inline constexpr const char* failure_certificate_self_signed =
    "сертификат сервера самоподписанный, а не выдан удостоверяющим центром";
inline constexpr const char* failure_certificate_self_signed_advice =
    "Программа проверяет серверы по файлу удостоверяющего центра (CaFile в разделе [Connection] "
    "файла настроек программы). Выпустите сертификат службы в этом центре или уберите этот "
    "параметр, чтобы доверять серверу по отпечатку сертификата";
inline constexpr const char* failure_certificate_rejected =
    "сертификат сервера не прошёл проверку по файлу удостоверяющего центра";
// Refers the reader to the details, captioned by failure_detail below.
inline constexpr const char* failure_certificate_rejected_advice =
    "Проверьте, что файл центра в настройках программы (CaFile в разделе [Connection]) читается "
    "и что сертификат сервера выдан этим центром; причина указана в подробностях";
// The service answered but declined, as opposed to the connection failures above.
inline constexpr const char* failure_refused = "служба отказалась выполнить запрос";
inline constexpr const char* failure_refused_advice =
    "Проверьте права учётной записи и журнал событий службы";
// The catch-all pair for a failure that none of the texts above describes.
inline constexpr const char* failure_other = "ошибка связи со службой";
inline constexpr const char* failure_other_advice =
    "Повторите попытку; если ошибка повторится, проверьте журнал событий службы";
// Caption for the details of a failure.
inline constexpr const char* failure_detail = "Подробности";

}  // namespace ov::gui::strings

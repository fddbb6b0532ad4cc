#pragma once
// The editor's Russian texts, in UTF-8, one place for the document, the operations, the
// menus and the tests. The comment before a text gives its string or control id where the
// editor's resources have one.
namespace ov::editor::text {

// --- names of new objects ----------------------------------------------------------------
inline constexpr const char* kNewDeviceType = "Новый тип устройства";
inline constexpr const char* kNewTemplateMeasure = "Новый показатель типа устройства";
inline constexpr const char* kNewTemplateMeasureGroup =
    "Новая группа показателей для типа устройства";
inline constexpr const char* kNewTemplateTrap = "Новая ловушка для типа устройства";
inline constexpr const char* kNewTemplateTrapGroup = "Новая группа ловушек для типа устройства";
inline constexpr const char* kNewTrapVariable = "assa";
inline constexpr const char* kNewDevice = "Новое устройство";
inline constexpr const char* kNewControlValue = "Новое контрольное значение";
inline constexpr const char* kNewNotificationProfile = "Новое оповещение";
inline constexpr const char* kDefaultReadCommunity = "public";

// --- the standard measure types and their value names -------------------------------------
inline constexpr const char* kTemperature = "Температура";
inline constexpr const char* kHumidity = "Влажность";
inline constexpr const char* kLeaks = "Протечки";
inline constexpr const char* kVoltage = "Напряжение";
inline constexpr const char* kCurrent = "Ток";
inline constexpr const char* kBatteryLevel = "Уровень заряда батареи";
inline constexpr const char* kContacts = "Контакты";
inline constexpr const char* kContactsSuffix = " 999.9999";
inline constexpr const char* kFrequency = "Частота";
inline constexpr const char* kNoise = "Шум";
// The misspelling is the stored name of this type in every existing configuration.
inline constexpr const char* kDiskUsage = "Использование дискового простарнства";
inline constexpr const char* kDeviceActivity = "Активность устройства";
inline constexpr const char* kIllumination = "Освещенность";
inline constexpr const char* kAirFlow = "Воздушный поток";
inline constexpr const char* kLeakControl = "Контроль протечки";
inline constexpr const char* kMotionControl = "Контроль движения";
inline constexpr const char* kVoltageControl = "Контроль напряжения";
inline constexpr const char* kSmoke = "Задымление";
inline constexpr const char* kOpen = "Разомкнуто";
inline constexpr const char* kClosed = "Замкнуто";
inline constexpr const char* kGasLeak = "Утечка газа";
inline constexpr const char* kNoLeak = "Нет протечки";
inline constexpr const char* kLeak = "Протечка";
inline constexpr const char* kMotion = "Движение";
inline constexpr const char* kNoMotion = "Нет движения";
inline constexpr const char* kNoVoltage = "Нет напряжения";
inline constexpr const char* kNoSmoke = "Нет задымления";
inline constexpr const char* kUnitCelsius = "C";
inline constexpr const char* kUnitPercent = "%";
inline constexpr const char* kUnitVolt = "В";
inline constexpr const char* kUnitAmpere = "А";
inline constexpr const char* kUnitHertz = "Гц";
inline constexpr const char* kUnitDecibel = "Дб";

// --- the document ----------------------------------------------------------------------
inline constexpr const char* kCannotConnect = "Невозможно подключиться к серверу";
inline constexpr const char* kNoAdminRights = "У Вас недостаточно прав для запуска конфигуратора";
inline constexpr const char* kDocumentTitle = "Текущая конфигурация";
inline constexpr const char* kFrameTitle = "Конфигуратор";
inline constexpr const char* kAskSave = "Сохранить изменения конфигурации?";
inline constexpr const char* kStorageTestOk = "Подключение протестировано успешно.";
inline constexpr const char* kEmptyConfig = "Сервер передал пустую конфигурацию";
inline constexpr const char* kDamagedConfig = "Конфигурация, полученная с сервера, повреждена";
inline constexpr const char* kNothingToSave =
    "Конфигурация не была загружена с сервера, сохранять нечего";
inline constexpr const char* kCannotSerialize = "Невозможно подготовить конфигурацию к передаче";
inline constexpr const char* kCannotSave = "Невозможно сохранить конфигурацию";
inline constexpr const char* kSessionLost =
    "Сервер больше не знает этого подключения: конфигурация не сохранена. Перезапустите "
    "конфигуратор";
inline constexpr const char* kCannotStart = "Невозможно запустить службу";
inline constexpr const char* kCannotStop = "Невозможно остановить службу";
inline constexpr const char* kCannotReadState = "Невозможно получить состояние службы";
inline constexpr const char* kCannotTest = "Невозможно выполнить проверку";
inline constexpr const char* kCannotDetect = "Невозможно определить тип устройства";
inline constexpr const char* kNoItemsFound = "Служба не нашла показателей и ловушек устройства";
inline constexpr const char* kDamagedDevice =
    "Описание устройства, полученное с сервера, повреждено";
inline constexpr const char* kCannotReadUsers = "Невозможно получить список активных пользователей";
inline constexpr const char* kDamagedUsers =
    "Список активных пользователей, полученный с сервера, поврежден";
inline constexpr const char* kCannotDisconnect = "Невозможно отключить пользователя";
inline constexpr const char* kCannotReadChangeLog =
    "Невозможно получить журнал изменений конфигурации";
inline constexpr const char* kUnreadableIcons = "Список значков, полученный с сервера, не читается";
inline constexpr const char* kCannotWriteFile = "Невозможно записать файл";

// --- editing operations ---------------------------------------------------------------------
inline constexpr const char* kDeviceTypeInUse =
    "Невозможно удалить тип устройства, так как он используется устройствами";

}  // namespace ov::editor::text

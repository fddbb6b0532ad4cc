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

// --- the main menu, by top-level position; the commands by their command ids --------------
inline constexpr const char* kMenuFile = "Файл";
inline constexpr const char* kMenuEdit = "Редактирование";
inline constexpr const char* kMenuView = "Вид";
inline constexpr const char* kMenuDeviceTypes = "Тип устройств";
inline constexpr const char* kMenuDevices = "Устройства";
inline constexpr const char* kMenuControlValues = "Контрольные значения";
inline constexpr const char* kMenuNotifications = "Оповещения";
inline constexpr const char* kMenuUsers = "Пользователи";
inline constexpr const char* kMenuHelp = "Помощь";

inline constexpr const char* kCmdStartService = "Запустить службу";            // 32834
inline constexpr const char* kCmdStopService = "Остановить службу";            // 32835
inline constexpr const char* kCmdSave = "Сохранить";                           // 57603
inline constexpr const char* kCmdSavePrompt = "Сохранить настройки";           // 57603, status line
inline constexpr const char* kCmdExit = "Выход";                               // 57665
inline constexpr const char* kCmdUndo = "Отменить";                            // 57643
inline constexpr const char* kCmdRedo = "Вернуть";                             // 57644
inline constexpr const char* kCmdCut = "Вырезать";                             // 57635
inline constexpr const char* kCmdCopy = "Копировать";                          // 57634
inline constexpr const char* kCmdPaste = "Вставить";                           // 57637
inline constexpr const char* kCmdToolBar = "Панель инструментов";              // 59392
inline constexpr const char* kCmdStatusBar = "Строка состояния";               // 59393
inline constexpr const char* kCmdViewSettings = "Настройки";                   // 32821
inline constexpr const char* kCmdViewDevices = "Устройства";                   // 32822
inline constexpr const char* kCmdViewControlValues = "Контрольные значения";   // 32823
inline constexpr const char* kCmdViewNotifications = "Оповещения";             // 32824
inline constexpr const char* kCmdAddDeviceType = "Добавить тип устройства";    // 32774
inline constexpr const char* kCmdDeleteDeviceType = "Удалить тип устройства";  // 32775
inline constexpr const char* kCmdAddTypeMeasure = "Добавить показатель в тип устройства";   // 32776
inline constexpr const char* kCmdDeleteTypeMeasure = "Удалить показатель типа устройства";  // 32778
inline constexpr const char* kCmdAddTypeTrap = "Добавить ловушку в тип устройства";         // 32779
inline constexpr const char* kCmdDeleteTypeTrap = "Удалить ловушку типа устройства";        // 32780
inline constexpr const char* kCmdAddTypeMeasureGroup =
    "Добавить группу показателей типа устройства";  // 32795
// The misspelling is the menu's own text.
inline constexpr const char* kCmdAddTypeTrapGroup =
    "Добавить группу локушек типа устройства";  // 32796
inline constexpr const char* kCmdDeleteTypeMeasureGroup =
    "Удалить группу показателей типа устройства";  // 32798
inline constexpr const char* kCmdDeleteTypeTrapGroup =
    "Удалить группу ловушек типа устройства";                                               // 32799
inline constexpr const char* kCmdCleanConfigFile = "Создать чистый конфигурационный файл";  // 32868
inline constexpr const char* kCmdAddDevice = "Добавить устройство (контроллер)";            // 32782
inline constexpr const char* kCmdDeleteDevice = "Удалить устройство (контроллер)";          // 32783
inline constexpr const char* kCmdAddCheckFromList =
    "Добавить контрольное значение из списка";                                         // 32786
inline constexpr const char* kCmdAddNewCheck = "Добавить новое контрольное значение";  // 32794
inline constexpr const char* kCmdDeleteCheck =
    "Удалить контрольное значение из показателя (датчика)";                          // 32787
inline constexpr const char* kCmdSelectMeasure = "Выбрать показатель(датчик)";       // 32805
inline constexpr const char* kCmdSelectCheckValue = "Выбрать контрольное значение";  // 32810
inline constexpr const char* kCmdSelectTrap = "Выбрать ловушку";                     // 32808
inline constexpr const char* kCmdCreateControlValue =
    "Создать новое контрольное значение";                                              // 32789
inline constexpr const char* kCmdDeleteControlValue = "Удалить контрольное значение";  // 32790
inline constexpr const char* kCmdSelectControlValue = "Выбрать контрольное значение";  // 32812
inline constexpr const char* kCmdAddProfile = "Добавить оповещение";                   // 32792
inline constexpr const char* kCmdDeleteProfile = "Удалить оповещение";                 // 32793
inline constexpr const char* kCmdTestProfile = "Протестировать оповещение";            // 32828
inline constexpr const char* kCmdAddUser = "Добавить пользователя";                    // 32875
inline constexpr const char* kCmdDeleteUser = "Удалить пользователя";                  // 32876
inline constexpr const char* kCmdRefreshActiveUsers =
    "Обновить список активных пользователей";                                    // 32880
inline constexpr const char* kCmdDisconnectUser = "Деактивировать подключение";  // 32882
inline constexpr const char* kCmdAbout = "О программе";                          // 57664
inline constexpr const char* kCmdFilter = "Фильтр";                              // 32891

// --- the frame ------------------------------------------------------------------------------
inline constexpr const char* kIdlePrompt = "Orvane Config";  // 57345
inline constexpr const char* kAppName = "OrvaneConfig";      // 57344

// --- the navigation bar: group captions and settings entries ---------------------------------
inline constexpr const char* kGroupSettings = "Настройка";
inline constexpr const char* kGroupDeviceTypes = "Типы устройств";
inline constexpr const char* kGroupDevices = "Устройства";
inline constexpr const char* kGroupControlValues = "Контрольные значения";
inline constexpr const char* kGroupNotifications = "Оповещения";
inline constexpr const char* kSettingsService = "Управление службами";
inline constexpr const char* kSettingsSql = "Настройка параметров SQL";
inline constexpr const char* kSettingsStorage = "Параметры хранения данных";
inline constexpr const char* kSettingsChannels = "Настройка параметров оповещений";
inline constexpr const char* kSettingsUsers = "Список пользователей";
// The misspelling is the entry's own text.
inline constexpr const char* kSettingsIcons = "Инонки устройств и измерений";

// --- the forms' choice lists, the edit list and the folder field -----------------------------
inline constexpr const char* kNoProfile = "*** Нет оповещения ***";
// The period units, in the order of the unit lists (year first).
inline constexpr const char* kUnitYear = "Год";
inline constexpr const char* kUnitMonth = "Месяц";
inline constexpr const char* kUnitWeek = "Неделя";
inline constexpr const char* kUnitDay = "День";
inline constexpr const char* kUnitHour = "Час";
inline constexpr const char* kUnitMinute = "Минута";
inline constexpr const char* kUnitSecond = "Секунда";
inline constexpr const char* kChooseStorageFolder = "Выберите каталог для хранения файлов";  // 171
inline constexpr const char* kStartFolder = ".";                                            // 170
inline constexpr const char* kEditListFont = "Arial";                                       // 145

// --- device type forms (type, type group, type measure, type trap) and the icon list form ---
inline constexpr const char* kDeviceTypeCaption = "Тип устройства (Контроллера)";
inline constexpr const char* kDeviceTypeNameLabel = "Наименование типа устройства";  // 1116
inline constexpr const char* kVendorLabel = "Производитель";                         // 1117
inline constexpr const char* kDeviceIconLabel = "Иконка устройства";                 // 1118
inline constexpr const char* kIdentificationLabel = "Идентификация";                 // 1119
inline constexpr const char* kSysOidLabel = "Основная (sys OID)";                    // 1120
inline constexpr const char* kMoreIdentificationLabel = "Дополнительная";            // 1121
inline constexpr const char* kAddRow = "+";                                          // 1072
inline constexpr const char* kDeleteRow = "-";                                       // 1073
inline constexpr const char* kDetectionLabel = "Тип определения показателей";        // 1123
inline constexpr const char* kOidColumn = "OID";                                     // 182
inline constexpr const char* kValueColumn = "Значение";                              // 137
// The detection functions by code (the position in the list).
inline constexpr const char* kDetectionFunctions[] = {
    "Нет",                     // 172
    "Интерфейсы",              // 173
    "Compaq Proliant",         // 178
    "HW Poseidon",             // 179
    "HW Poseidon 3266",        // 180
    "SL61",                    // 181
    "Однопроводные датчики",   // 40
    "HWg-STE",                 // 347
    "APC Net Botz",            // 44
    "Brevilon",                // 348
    "Sensatronics Senturion",  // 363
};
inline constexpr const char* kHintDeviceTypeName = "Введите наименование типа устройства";  // 248
inline constexpr const char* kHintVendor =
    "Введите наименование производителя типа устройства";                              // 249
inline constexpr const char* kHintDeviceTypeIcon = "Выберите иконку типа устройства";  // 250
// The misspelling is the hint's own text.
inline constexpr const char* kHintSysOid =
    "Введите ситемный идентификатор (SNMP SysOID) типа устройства";  // 251
inline constexpr const char* kHintDetection =
    "Выберите функцию определения параметров устройства данного типа";  // 252

inline constexpr const char* kGroupCaption = "Группа";
inline constexpr const char* kIconLabel = "Иконка";        // 1127, 1132
inline constexpr const char* kNameLabel = "Наименование";  // 1014, 1133, 133
inline constexpr const char* kHintGroupIcon = "Выберите иконку для группы показателей";   // 253
inline constexpr const char* kHintGroupName = "Введите наименование группы показателей";  // 254

inline constexpr const char* kTypeMeasureCaption = "Показатель (Датчик)";
inline constexpr const char* kMeasureTypeLabel = "Тип измерения";  // 1015
inline constexpr const char* kOidLabel = "OID";                    // 1128, 1137, 1139
inline constexpr const char* kMultiplierLabel = "Множитель";       // 1129
inline constexpr const char* kHintTypeMeasureIcon =
    "Выберите иконку показателя для типа устройства";  // 255
inline constexpr const char* kHintTypeMeasureName =
    "Введите наименование показателя типа устройства";  // 256
inline constexpr const char* kHintMultiplier =
    "Задайте коэффициент, на который будет умножаться значение показателя";  // 257
inline constexpr const char* kHintMeasureOid =
    "Введите объектный идентификатор (OID) показателя";                     // 258
inline constexpr const char* kHintMeasureType = "Выберите тип показателя";  // 259

inline constexpr const char* kTrapCaption = "Ловушка";
inline constexpr const char* kToStringColumn = "ToString";
inline constexpr const char* kValueSourceLabel = "Текст";  // 1141
inline constexpr const char* kHintTrapIcon =
    "Выберите иконку для ловушки (trap) типа устройства";                          // 260
inline constexpr const char* kHintTrapName = "Введите имя ловушки (trap)";         // 261
inline constexpr const char* kCmdAddTrapVariable = "Add Device Trap Value";        // 32886
inline constexpr const char* kCmdDeleteTrapVariable = "Delete Device Trap Value";  // 32887

inline constexpr const char* kCmdAddIcon = "Add Icon";        // 32813
inline constexpr const char* kCmdDeleteIcon = "Delete Icon";  // 32814
inline constexpr const char* kCmdEditIcon = "Edit Icon";      // 32815
// 183, in the file dialog's own filter syntax.
inline constexpr const char* kIconFileFilter = "Icon Files (*.ico);;Bitmap Files (*.bmp)";

// What the forms answer to input they refuse; the field shows the stored value again.
inline constexpr const char* kOidInvalid =
    "«%1» не является объектным идентификатором (OID): введите числа, разделённые точками, "
    "например 1.3.6.1.4.1";
inline constexpr const char* kOidNumberTooBig =
    "Объектный идентификатор (OID) «%1» содержит число больше 4294967295";
inline constexpr const char* kOidTooLong =
    "Объектный идентификатор (OID) слишком длинный: %1 чисел, допускается не более %2";
inline constexpr const char* kNotANumber = "«%1» не является числом";
inline constexpr const char* kTextOutsideCodePage =
    "Текст «%1» содержит символы, которые нельзя сохранить в конфигурации";
inline constexpr const char* kCannotLoadIcon = "Невозможно загрузить значок из файла «%1»: %2";
inline constexpr const char* kIconListsUnreadable =
    "Списки значков, полученные с сервера, не читаются; изменять их нельзя, чтобы не потерять";

}  // namespace ov::editor::text

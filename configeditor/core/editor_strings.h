/*
 * Holds every Russian text the editor shows, as UTF-8 string constants in ov::editor::text,
 * grouped by the part of the editor that shows them: new-object names, the document's waits and
 * failures, menus and commands, the navigation bar, the forms, the settings forms, detection
 * answers and questions before destructive commands. Being inline constexpr, each constant has one
 * definition however many files include the header. Placeholders %1, %2… are picked by their
 * number, not by where they stand in the sentence, as kPasswordPrompt shows. Two arrays,
 * kStoragePeriods and kDetectionFunctions, are read by a stored code, so their order carries
 * meaning.
 */
#pragma once
// The editor's Russian texts, in UTF-8, one place for the document, the operations, the
// menus and the tests. The comment before a text gives its string or control id where the
// editor's resources have one.
namespace ov::editor::text {

// --- names of new objects ----------------------------------------------------------------
inline constexpr const char* kNewDeviceType = "Новый тип устройства";
// Each kind of device-type item (measure, measure group, trap, trap group) has a name of its own,
// so items of different kinds made in a row stay apart in the tree until they are renamed.
inline constexpr const char* kNewTemplateMeasure = "Новый показатель типа устройства";
inline constexpr const char* kNewTemplateMeasureGroup =
    "Новая группа показателей для типа устройства";
inline constexpr const char* kNewTemplateTrap = "Новая ловушка для типа устройства";
inline constexpr const char* kNewTemplateTrapGroup = "Новая группа ловушек для типа устройства";
inline constexpr const char* kNewTrapVariable = "assa";
inline constexpr const char* kNewDevice = "Новое устройство";
inline constexpr const char* kNewControlValue = "Новое контрольное значение";
inline constexpr const char* kNewNotificationProfile = "Новое оповещение";
// "public" is the customary SNMP default read community; it is kept with the names of new objects
// rather than with the device form's texts.
inline constexpr const char* kDefaultReadCommunity = "public";

// --- the document ----------------------------------------------------------------------
// What the status line says while the editor waits for the service: %1 the server, %2 what.
inline constexpr const char* kWaitingForService = "Ожидание ответа службы на сервере %1: %2…";
inline constexpr const char* kWaitConnect = "подключение";
inline constexpr const char* kWaitLoad = "загрузка конфигурации";
// Matches the GetConfig call that opens or refreshes a session and returns the digest of the
// stored configuration (openSession, fetchSession), which a save needs before it can tell whether
// another client saved in between.
inline constexpr const char* kWaitSession = "проверка сохранённой конфигурации";
inline constexpr const char* kWaitSave = "сохранение конфигурации";
// The state read and the start and stop texts cover the three polling commands of the service
// form; each names one blocking call.
inline constexpr const char* kWaitState = "чтение состояния службы";
inline constexpr const char* kWaitStart = "запуск опроса";
inline constexpr const char* kWaitStop = "остановка опроса";
inline constexpr const char* kWaitTest = "проверка";
// The detection wait covers both device-type detection and the discovery of a device's measures
// and traps.
inline constexpr const char* kWaitDetect = "определение устройства";
inline constexpr const char* kWaitUsers = "чтение списка активных пользователей";
inline constexpr const char* kWaitDisconnect = "отключение пользователя";
inline constexpr const char* kWaitChangeLog = "чтение журнала изменений";
// A plain sentence without a placeholder: the server it failed to reach, and the reason, are not
// part of this text.
inline constexpr const char* kCannotConnect = "Невозможно подключиться к серверу";
// Refuses the editor to an account the service does not make an administrator; kOwnAdminLost warns
// before a save would bring this about.
inline constexpr const char* kNoAdminRights = "У Вас недостаточно прав для запуска конфигуратора";
inline constexpr const char* kDocumentTitle = "Текущая конфигурация";
inline constexpr const char* kFrameTitle = "Конфигуратор";
// A question with three answers, as DocumentPrompter::askSave returns Yes, No or Cancel; only
// Cancel keeps the program open when asked before closing.
inline constexpr const char* kAskSave = "Сохранить изменения конфигурации?";
inline constexpr const char* kStorageTestOk = "Подключение протестировано успешно.";
// Two ways a load fails with the configuration received: nothing at all, or data that cannot be
// read. Either leaves the document unable to save.
inline constexpr const char* kEmptyConfig = "Сервер передал пустую конфигурацию";
inline constexpr const char* kDamagedConfig = "Конфигурация, полученная с сервера, повреждена";
// Answers a save of a document whose canSave() is false, i.e. one that never loaded a whole
// configuration from the service.
inline constexpr const char* kNothingToSave =
    "Конфигурация не была загружена с сервера, сохранять нечего";
// A failure before anything is sent: the configuration could not be turned into the form the
// service takes, so the connection is not involved.
inline constexpr const char* kCannotSerialize = "Невозможно подготовить конфигурацию к передаче";
inline constexpr const char* kCannotSave = "Невозможно сохранить конфигурацию";
// %1 the server.
inline constexpr const char* kCannotSaveOn = "Невозможно сохранить конфигурацию на сервере %1";
// A save stops polling while it runs; when the service does not answer afterwards, polling cannot
// be started again, and this note tells the user to press «Старт» (kServiceStart) once it answers.
inline constexpr const char* kPollingLeftStopped =
    "Опрос был остановлен на время сохранения и остаётся остановленным: запустите его кнопкой "
    "«Старт», когда служба снова ответит.";
// A save whose connection broke and could not be made again: %1 the server.
inline constexpr const char* kSaveConnectionLost =
    "Изменения не сохранены: нет связи со службой на сервере %1";
// Follows a failed save: save() returning false keeps the modified mark and the edits, so the text
// asks the user to keep the editor open and press «Сохранить» (kCmdSave) again.
inline constexpr const char* kEditsKept =
    "Изменения остаются в конфигураторе. Запустите службу или восстановите связь с сервером и "
    "нажмите «Сохранить» ещё раз; не закрывайте конфигуратор, чтобы не потерять изменения.";
// Another client saved in between: %1 the server, %2 " <when>" or "".
inline constexpr const char* kConcurrentSave =
    "Конфигурацию на сервере %1 сохранил другой клиент%2 после того, как она была загружена в "
    "конфигуратор.\n\n«Перезаписать» сохранит ваши изменения поверх его изменений, «Загрузить "
    "заново» покажет сохранённую им конфигурацию (ваши изменения будут потеряны), «Отменить» "
    "оставит всё как есть.";
// The title and three buttons of the concurrent-save question: «Перезаписать», «Загрузить заново»
// and «Отменить» fit ConflictAnswer's Overwrite, Reload and Cancel in that order. With an empty %2
// of kConcurrentSave the sentence runs "…сохранил другой клиент после того…"; a time is given with
// its own leading space.
inline constexpr const char* kConcurrentSaveTitle = "Конфигурация изменена другим клиентом";
inline constexpr const char* kConcurrentOverwrite = "Перезаписать";
inline constexpr const char* kConcurrentReload = "Загрузить заново";
inline constexpr const char* kConcurrentCancel = "Отменить";
// The mail test without the settings it needs: %1 the missing settings.
inline constexpr const char* kMailTestUnset =
    "Тест e-mail невозможен: не заполнены настройки оповещений: %1. Заполните их на странице "
    "«Настройка параметров оповещений» и повторите тест.";
// The password asked again for a new connection: %1 the account, %2 the server.
inline constexpr const char* kPasswordTitle = "Подключение к серверу";
// %2 (the server) comes before %1 (the account) in the sentence; the numbers, not the order,
// decide which argument goes where.
inline constexpr const char* kPasswordPrompt =
    "Связь с сервером %2 нужно установить заново. Пароль пользователя %1:";
// Lower case, so it reads as the reason part of a longer failure message rather than as a sentence
// of its own.
inline constexpr const char* kPasswordNotGiven = "пароль не введён";
// The start and stop failures name the service, although the buttons they answer start and stop
// polling.
inline constexpr const char* kCannotStart = "Невозможно запустить службу";
inline constexpr const char* kCannotStop = "Невозможно остановить службу";
// The failure of a state query; a query that did not reach the service shows the state as
// NoConnection (kServiceNoConnection).
inline constexpr const char* kCannotReadState = "Невозможно получить состояние службы";
inline constexpr const char* kCannotTest = "Невозможно выполнить проверку";
inline constexpr const char* kCannotDetect = "Невозможно определить тип устройства";
// The "nothing was found" case of DeviceDefinition::error: the service answered but discovered
// neither measures nor traps, so the device stays as it was.
inline constexpr const char* kNoItemsFound = "Служба не нашла показателей и ловушек устройства";
// The discovery answer arrived but its device data could not be read; as with any failed
// discovery, the device is left unchanged.
inline constexpr const char* kDamagedDevice =
    "Описание устройства, полученное с сервера, повреждено";
// A failed refresh; fetchActiveUsers then keeps the previous list, so the form still shows the
// clients it showed before.
inline constexpr const char* kCannotReadUsers = "Невозможно получить список активных пользователей";
// Matches parseActiveUsers returning std::nullopt, i.e. the list ended inside an entry.
inline constexpr const char* kDamagedUsers =
    "Список активных пользователей, полученный с сервера, поврежден";
inline constexpr const char* kCannotDisconnect = "Невозможно отключить пользователя";
// Matches changeLog() returning std::nullopt; an empty log is a different answer, kChangeLogEmpty.
inline constexpr const char* kCannotReadChangeLog =
    "Невозможно получить журнал изменений конфигурации";
// An icon list that cannot be read is sent back unchanged on save; kIconListsUnreadable explains
// why editing it is refused.
inline constexpr const char* kUnreadableIcons = "Список значков, полученный с сервера, не читается";
// Matches writeCleanConfigFile failing; the document itself is not touched by that command.
inline constexpr const char* kCannotWriteFile = "Невозможно записать файл";

// --- editing operations ---------------------------------------------------------------------
inline constexpr const char* kDeviceTypeInUse =
    "Невозможно удалить тип устройства, так как он используется устройствами";
// The first line of a question whose body is kDevicesWithoutTypeLost.
inline constexpr const char* kDevicesWithoutType = "Не выбран тип устройства у устройств";
// States the consequence the user must accept: a device without a device type is not polled, and
// the next load drops it together with its measures.
inline constexpr const char* kDevicesWithoutTypeLost =
    "Без типа устройства устройство не опрашивается, и при следующей загрузке конфигурации "
    "оно будет удалено вместе со своими показателями. Сохранить?";

// --- the main menu, by top-level position; the commands by their command ids --------------
inline constexpr const char* kMenuFile = "Файл";
// The top-level menu captions, declared in the order of their positions in the main menu.
inline constexpr const char* kMenuEdit = "Редактирование";
inline constexpr const char* kMenuView = "Вид";
inline constexpr const char* kMenuDeviceTypes = "Тип устройств";
inline constexpr const char* kMenuDevices = "Устройства";
inline constexpr const char* kMenuControlValues = "Контрольные значения";
inline constexpr const char* kMenuNotifications = "Оповещения";
inline constexpr const char* kMenuUsers = "Пользователи";
inline constexpr const char* kMenuHelp = "Помощь";

// The two service commands of the menu do what the service form's «Старт» and «Стоп» buttons do.
inline constexpr const char* kCmdStartService = "Запустить службу";            // 32834
inline constexpr const char* kCmdStopService = "Остановить службу";            // 32835
inline constexpr const char* kCmdSave = "Сохранить";                           // 57603
// Shares command id 57603 with kCmdSave: the menu shows kCmdSave, the status line kCmdSavePrompt
// for the same command.
inline constexpr const char* kCmdSavePrompt = "Сохранить настройки";           // 57603, status line
inline constexpr const char* kCmdExit = "Выход";                               // 57665
// Same text as kConcurrentCancel and kWaitDeviceCancel; the texts are equal but the constants are
// separate, so changing one leaves the others.
inline constexpr const char* kCmdUndo = "Отменить";                            // 57643
inline constexpr const char* kCmdRedo = "Вернуть";                             // 57644
inline constexpr const char* kCmdCut = "Вырезать";                             // 57635
inline constexpr const char* kCmdCopy = "Копировать";                          // 57634
inline constexpr const char* kCmdPaste = "Вставить";                           // 57637
// The tool bar and status bar entries toggle the frame's bars; the four view entries that follow
// switch the navigation group.
inline constexpr const char* kCmdToolBar = "Панель инструментов";              // 59392
inline constexpr const char* kCmdStatusBar = "Строка состояния";               // 59393
inline constexpr const char* kCmdViewSettings = "Настройки";                   // 32821
// Same text as kMenuDevices and kGroupDevices; menu, command and group each keep their own
// constant.
inline constexpr const char* kCmdViewDevices = "Устройства";                   // 32822
inline constexpr const char* kCmdViewControlValues = "Контрольные значения";   // 32823
inline constexpr const char* kCmdViewNotifications = "Оповещения";             // 32824
inline constexpr const char* kCmdAddDeviceType = "Добавить тип устройства";    // 32774
inline constexpr const char* kCmdDeleteDeviceType = "Удалить тип устройства";  // 32775
// Measures and traps of a device type are added and deleted by separate commands with their own
// ids; groups have their own four commands further down.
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
// The clean configuration file is written from the current configuration without changing the
// document (writeCleanConfigFile).
inline constexpr const char* kCmdCleanConfigFile = "Создать чистый конфигурационный файл";  // 32868
inline constexpr const char* kCmdAddDevice = "Добавить устройство (контроллер)";            // 32782
inline constexpr const char* kCmdDeleteDevice = "Удалить устройство (контроллер)";          // 32783
// Two ways to give a measure a control value check: pick an existing control value from the
// chooser, or make a new one in place.
inline constexpr const char* kCmdAddCheckFromList =
    "Добавить контрольное значение из списка";                                         // 32786
inline constexpr const char* kCmdAddNewCheck = "Добавить новое контрольное значение";  // 32794
inline constexpr const char* kCmdDeleteCheck =
    "Удалить контрольное значение из показателя (датчика)";                          // 32787
inline constexpr const char* kCmdSelectMeasure = "Выбрать показатель(датчик)";       // 32805
// Same text as kCmdSelectControlValue but a different id (32810 against 32812), so the text cannot
// tell the two commands apart; the id does.
inline constexpr const char* kCmdSelectCheckValue = "Выбрать контрольное значение";  // 32810
inline constexpr const char* kCmdSelectTrap = "Выбрать ловушку";                     // 32808
inline constexpr const char* kCmdCreateControlValue =
    "Создать новое контрольное значение";                                              // 32789
inline constexpr const char* kCmdDeleteControlValue = "Удалить контрольное значение";  // 32790
inline constexpr const char* kCmdSelectControlValue = "Выбрать контрольное значение";  // 32812
// The profile commands add, delete and test a notification profile; the test fits testNotification
// with the profile's id.
inline constexpr const char* kCmdAddProfile = "Добавить оповещение";                   // 32792
inline constexpr const char* kCmdDeleteProfile = "Удалить оповещение";                 // 32793
inline constexpr const char* kCmdTestProfile = "Протестировать оповещение";            // 32828
inline constexpr const char* kCmdAddUser = "Добавить пользователя";                    // 32875
inline constexpr const char* kCmdDeleteUser = "Удалить пользователя";                  // 32876
// Refreshing fits fetchActiveUsers, and deactivating a connection fits disconnectUser with the
// client's userId.
inline constexpr const char* kCmdRefreshActiveUsers =
    "Обновить список активных пользователей";                                    // 32880
inline constexpr const char* kCmdDisconnectUser = "Деактивировать подключение";  // 32882
inline constexpr const char* kCmdAbout = "О программе";                          // 57664
inline constexpr const char* kCmdFilter = "Фильтр";                              // 32891

// --- the frame ------------------------------------------------------------------------------
inline constexpr const char* kIdlePrompt = "Orvane Config";  // 57345
// The application name as one word, against kIdlePrompt's two; both come from neighbouring string
// ids.
inline constexpr const char* kAppName = "OrvaneConfig";      // 57344

// --- the navigation bar: group captions and settings entries ---------------------------------
inline constexpr const char* kGroupSettings = "Настройка";
// The five group captions of the navigation bar, one per view command
// kCmdViewSettings…kCmdViewNotifications plus device types.
inline constexpr const char* kGroupDeviceTypes = "Типы устройств";
inline constexpr const char* kGroupDevices = "Устройства";
inline constexpr const char* kGroupControlValues = "Контрольные значения";
inline constexpr const char* kGroupNotifications = "Оповещения";
// The settings group's entries; each opens one settings form, whose caption may differ from the
// entry text.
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
// Lists are filled from year (index 0) down to second (index 6), so a stored unit index of 3 reads
// as "День"; reordering these changes what stored units mean on screen.
inline constexpr const char* kUnitMonth = "Месяц";
inline constexpr const char* kUnitWeek = "Неделя";
inline constexpr const char* kUnitDay = "День";
inline constexpr const char* kUnitHour = "Час";
inline constexpr const char* kUnitMinute = "Минута";
inline constexpr const char* kUnitSecond = "Секунда";
// The folder dialog's title; the numbers after the three texts are their string ids.
inline constexpr const char* kChooseStorageFolder = "Выберите каталог для хранения файлов";  // 171
// "." is the current working directory, where the folder dialog starts.
inline constexpr const char* kStartFolder = ".";                                             // 170
inline constexpr const char* kEditListFont = "Arial";                                        // 145

// The edit list's tool bar and its refusal of a repeated line.
inline constexpr const char* kEditListNew = "Новая строка";
// The edit list's tool bar: new line, delete line, move up and move down.
inline constexpr const char* kEditListDelete = "Удалить строку";
inline constexpr const char* kEditListUp = "Переместить вверх";
inline constexpr const char* kEditListDown = "Переместить вниз";
// %1 is the line as typed; the list refuses a line that is already in it, so its lines stay
// unique.
inline constexpr const char* kDuplicateLine = "Строка «%1» уже есть в списке.";

// --- device detection dialog, device, group and measure-and-trap list forms -----------------
inline constexpr const char* kWaitDeviceTitle = "Определение типа устройства";  // dialog 158
// The misspelling is the dialog's own text.
inline constexpr const char* kWaitDeviceText =
    "Подождите пока определится тип утройства...";  // 1141
// The cancel button of the detection wait stops the detection; its tip says so.
inline constexpr const char* kWaitDeviceCancel = "Отменить";
inline constexpr const char* kWaitDeviceCancelTip = "Остановить определение типа устройства";
// Matches a worker with no ClientFactory set: it cannot open a connection of its own, so detection
// on a worker has nothing to run on.
inline constexpr const char* kNoWorkerConnection = "Нет настроек подключения для определения";

// The caption begins with a space, as the form's own text does; controls on many forms share
// caption id 1143.
inline constexpr const char* kDeviceCaption = " Устройство (Контроллер)";             // 1143
inline constexpr const char* kDeviceAddress = "Сетевой адрес устройства";             // 1000
inline constexpr const char* kDeviceCommunity = "Read community";                     // 1001
inline constexpr const char* kDeviceType = "Тип устройства";                          // 1002
inline constexpr const char* kDeviceName = "Имя устройства";                          // 1003
// The period is in seconds; kReadPeriodRefused answers a value below the lowest allowed and names
// the one kept.
inline constexpr const char* kDevicePeriod = "Период опроса, сек.";                   // 1008
inline constexpr const char* kDeviceDetect = "Определить";                            // 1140
inline constexpr const char* kDeviceAddressTip = "Введите сетевой адрес устройства";  // 242
inline constexpr const char* kDeviceCommunityTip =
    "Введите пароль на чтение данных (read community)";                   // 243
inline constexpr const char* kDeviceTypeTip = "Выберите тип устройства";  // 244
inline constexpr const char* kDeviceNameTip = "Введите имя устройства";   // 245
inline constexpr const char* kDevicePeriodTip =
    "Введите период опроса устройства в секундах";  // 246
// Warns that detection replaces the device's control value checks; kAskDetectDevice asks again
// with the counts before it happens.
inline constexpr const char* kDeviceDetectTip =
    "Нажмите для тестирования и определения типа устройства. Все контрольные значения "
    "устройства будут удалены.";  // 247

// The group form has one field, its name; the hint repeats id 262's text for the name field.
inline constexpr const char* kGroupCaption = "Группа";                                   // 1143
inline constexpr const char* kGroupName = "Наименование";                                // 1014
inline constexpr const char* kGroupNameTip = "Введите наименование группы показателей";  // 262

// The measure-and-trap list form shows the two kinds in separate sections.
inline constexpr const char* kItemListCaption = "Показатели и ловушки";  // 1143
inline constexpr const char* kItemListMeasures = "Измерения";            // 1009
inline constexpr const char* kItemListTraps = "Ловушки";                 // 1010
// --- the measure, trap and control-value forms and the control-value chooser ---------------
inline constexpr const char* kMeasureCaption = "Показатель (Датчик)";  // 1143
// The measure form's labels: active flag, name, multiplier, adder, type and profile; the
// multiplier scales the value read from the device.
inline constexpr const char* kActiveLabel = "Активно";                 // 1144
inline constexpr const char* kNameLabel = "Наименование";              // 1014
inline constexpr const char* kMultiplierLabel = "Умножитель";          // 1015
inline constexpr const char* kAdderLabel = "Добавлятель";              // 1019
inline constexpr const char* kTypeLabel = "Тип";                       // 1145
inline constexpr const char* kProfileLabel = "Предупреждение";         // 1036
// The active flag decides whether data is gathered for the measure.
inline constexpr const char* kHintMeasureActive =
    "Отметте в этом поле активность показателя (будет осуществляться сбор данных)";  // 263
inline constexpr const char* kHintMeasureName = "Введите наименование показателя";   // 264
inline constexpr const char* kHintMultiplier =
    "Задайте коэффициент, на который будет умножаться получаемое от устройства значение";  // 265
// Caption of the control value form under two ids (1143 and 1026).
inline constexpr const char* kControlValueCaption = "Контрольное значение";  // 1143, 1026
// The release row holds the value at which the measure counts as back to normal; each release
// field has its own hint below.
inline constexpr const char* kReleaseRowLabel = "Значение возврата в нормальное состояние";  // 1027
inline constexpr const char* kUnitLabel = "Единица измерения";                               // 1029
inline constexpr const char* kConditionLabel = "Условие";                                    // 1034
inline constexpr const char* kValueLabel = "Значение";                                       // 1035
inline constexpr const char* kNotificationLabel = "Оповещение";                              // 1036
// Each control value field has a hint for its trigger side and one for its release side: unit,
// condition, value and profile.
inline constexpr const char* kHintControlValueName =
    "Введите наименование контрольного значения";                                             // 231
inline constexpr const char* kHintUnit = "Выберите единицу измерения контрольного значения";  // 234
inline constexpr const char* kHintReleaseUnit =
    "Выберите единицу измерения возврата в нормальное состояние";  // 235
inline constexpr const char* kHintComparer =
    "Выберите условие, определяющее контрольное значение";  // 236
inline constexpr const char* kHintReleaseComparer =
    "Выберите условие, определяющее возврат в нормальное состояние";       // 237
inline constexpr const char* kHintValue = "Задайте контрольное значение";  // 238
inline constexpr const char* kHintReleaseValue =
    "Задайте значение возврата в нормальное состояние";  // 239
inline constexpr const char* kHintProfile =
    "Выберите оповещение о достижении контрольного значения";  // 240
inline constexpr const char* kHintReleaseProfile =
    "Выберите оповещение о возвращении в нормальное состояние";                         // 241
// The control value list's ten columns, ids 133 to 142 in order: five for the trigger side, then
// activity, condition, value and profile again for the release side.
inline constexpr const char* kControlValueListCaption = "Список контрольных значений";  // 1143
inline constexpr const char* kColumnName = "Наименование";                              // 133
inline constexpr const char* kColumnUnit = "Единица измерения";                         // 134
inline constexpr const char* kColumnActivity = "Активность";                            // 135
inline constexpr const char* kColumnComparer = "Условие";                               // 136
inline constexpr const char* kColumnValue = "Значение";                                 // 137
inline constexpr const char* kColumnProfile = "Оповещение";                             // 138
inline constexpr const char* kColumnReleaseActivity = "Активность возврата";            // 139
inline constexpr const char* kColumnReleaseComparer = "Условие возврата";               // 140
inline constexpr const char* kColumnReleaseValue = "Значение возврата";                 // 141
inline constexpr const char* kColumnReleaseProfile = "Оповещение возврата";             // 142
inline constexpr const char* kActive = "Активно";
// The chooser dialog adds the chosen control value and stays open until closed; its buttons read
// «Добавить» and «Закрыть».
inline constexpr const char* kChooseControlValue = "Выберите контрольное значение";  // dialog 156
inline constexpr const char* kAddChosenControlValue = "Добавить выбранное контрольное значение";
inline constexpr const char* kCloseWindow = "Закрыть окно";
inline constexpr const char* kChooserOk = "Добавить";
inline constexpr const char* kChooserCancel = "Закрыть";
// %1 is the measure type's name and %2 the name of the command that makes a new control value,
// quoted in «».
inline constexpr const char* kNoControlValuesOfType =
    "Для типа измерения «%1» в конфигурации нет контрольных значений; новое добавляет команда "
    "«%2».";
// %1 is the measure's name; %2 and %3 are the two commands that add checks, each quoted in «».
inline constexpr const char* kNoChecksOfMeasure =
    "У показателя «%1» нет проверок контрольных значений; их добавляют команды «%2» и «%3».";
// Typed numbers the model cannot take; %1 is the text as typed.
inline constexpr const char* kNotANumber = "«%1» не является числом: значение не изменено";
// %1 is the text as typed; a negative or fractional number of megabytes is refused and the stored
// value stays.
inline constexpr const char* kNotWholeMegabytes =
    "«%1» не является целым неотрицательным числом мегабайт: значение не изменено";
// The unit shown beside megabyte fields.
inline constexpr const char* kMegabytes = "МБ";
// A counter only grows, so a control value is set on a rate or amount derived from it, not on its
// raw reading.
inline constexpr const char* kCounterValueNote =
    "Значение не задаётся: показания счётчика только растут. Контрольное значение задают для "
    "скорости или объёма, которые считаются из счётчика.";
}  // namespace ov::editor::text

// --- the notification profile form (CfrmAlarm) and the access list form (CfrmUserList) --------
namespace ov::editor::text {

// The profile form's five notification channels (mail, OS command, sound, SMS, call) fit the five
// flags of testNotification, each with its own test button.
inline constexpr const char* kProfileCaption = "Оповещение";              // 1143
inline constexpr const char* kProfileName = "Наименование";               // 1078
inline constexpr const char* kSendMail = "Отправить E-mail";              // 1080
inline constexpr const char* kRecipients = "Получатели";                  // 1092, 1103, 1108
inline constexpr const char* kSubject = "Тема";                           // 1094
inline constexpr const char* kMessageText = "Текст";                      // 1096, 1104
// Each channel's test button sends just that channel's notification for the profile.
inline constexpr const char* kTestMail = "Тест E-Mail";                   // 1145
inline constexpr const char* kRunCommand = "Выполнить команду OS";        // 1081
inline constexpr const char* kCommand = "Команда";                        // 1085
inline constexpr const char* kTestCommand = "Тест ком. ОС";               // 1146
inline constexpr const char* kPlaySound = "Проиграть звуковой файл";      // 1082
inline constexpr const char* kSoundFile = "Имя файла";                    // 1087
// "Повторять … раз": the sound is played that many times.
inline constexpr const char* kRepeat = "Повторять";                       // 1089
inline constexpr const char* kRepeatTimes = "раз";                        // 1091
inline constexpr const char* kTestSound = "Тест звука";                   // 1147
inline constexpr const char* kSendSms = "Отправить SMS сообщение";        // 1084
inline constexpr const char* kTestSms = "Тест SMS";                       // 1149
inline constexpr const char* kVoiceCall = "Выполнить телефонный звонок";  // 1107
inline constexpr const char* kTestCall = "Тест Звонка";                   // 1150
// The sound file dialog's title; kSoundFileNotStorable refuses a chosen name with characters the
// configuration cannot hold.
inline constexpr const char* kChooseSoundFile = "Выберите звуковой файл";
inline constexpr const char* kSoundFileNotStorable =
    "Имя файла содержит символы, которые нельзя сохранить в конфигурации";
// Edit menu entries of the text fields, reusing the frame's edit command ids.
inline constexpr const char* kEditClear = "Удалить";           // 57632
inline constexpr const char* kEditSelectAll = "Выделить все";  // 57642
// Qt file-dialog filter syntax: groups split by ";;", patterns in parentheses; the second group
// shows every file.
inline constexpr const char* kSoundFiles = "Звуковые файлы (*.wav *.mp3 *.ogg);;Все файлы (*)";

// Hints of the profile form.
inline constexpr const char* kHintProfileName = "Наименование оповещения";                  // 286
// The subject, text and command hints point to the context menu, which inserts the placeholders
// listed below.
inline constexpr const char* kHintMailFlag = "Поставьте отметку для отправки E-mail";       // 287
inline constexpr const char* kHintMailRecipients = "Адреса электронной почты получателей";  // 288
inline constexpr const char* kHintSubject = "Тема письма - см.контекстное меню";            // 289
inline constexpr const char* kHintMessageText = "Текст сообщения - см.контекстное меню";    // 290
inline constexpr const char* kHintCommand =
    "Команда операционной системы - см.контекстное меню";                          // 291
inline constexpr const char* kHintSoundFile = "Звуковой файл для проигрывания";    // 292
inline constexpr const char* kHintRepeat = "Сколько раз проиграть звуковой файл";  // 293
inline constexpr const char* kHintCommandFlag =
    "Поставьте отметку для выполнения команды операционной системы";  // 294
inline constexpr const char* kHintSoundFlag =
    "Поставьте отметку для проигрывания звукового файла";                                    // 295
inline constexpr const char* kHintSmsFlag = "Поставьте отметку для отправки SMS сообщения";  // 297
inline constexpr const char* kHintCallFlag =
    "Поставьте отметку для выполнения телефонного звонка";                             // 346
inline constexpr const char* kHintSmsRecipients = "Номера телефонов получателей SMS";  // 299
inline constexpr const char* kHintCallRecipients = "Номера телефонов для звонка";      // 345
// Test button hints; the call test's id (41) is far from the others.
inline constexpr const char* kHintTestMail = "Отправить тестовое письмо";              // 300
inline constexpr const char* kHintTestCommand = "Выполнить команду для проверки";      // 301
inline constexpr const char* kHintTestSound = "Проиграть звуковой файл для проверки";  // 302
inline constexpr const char* kHintTestSms = "Отправить тестовое SMS сообщение";        // 304
inline constexpr const char* kHintTestCall = "Выполнить тестовый звонок";              // 41

// The placeholder menu (162); the misspellings are the entries' own texts.
inline constexpr const char* kInsertDevice = "Вставить наименование устройства (контроллера)";
// The placeholder menu inserts into a profile's subject, text or command the device, address,
// measure, control value, profile name, alarm type, value read or time of the alarm or release.
inline constexpr const char* kInsertDeviceAddress = "Вставить адрес устройства";
inline constexpr const char* kInsertMeasure = "Вставить намиенование показателя (датчика)";
inline constexpr const char* kInsertControlValueName =
    "Вставить наименование контрольного значения";
inline constexpr const char* kInsertControlValue = "Вставить контрольное значение";
inline constexpr const char* kInsertReleaseValue = "Вствить значение возврата в норму";
inline constexpr const char* kInsertProfileName = "Вставить наименование оповещения";
inline constexpr const char* kInsertAlarmType = "Вставить тип - Оповещение или Возврат";
inline constexpr const char* kInsertValue = "Вставить полученное значение показателя";
inline constexpr const char* kInsertTime = "Вставить дату и время оповещения";
inline constexpr const char* kInsertReleaseTime = "Вствить дату и время возврата в норму";

// The access list form.
inline constexpr const char* kUserListCaption = "Список пользователей";            // 1143
// The access list's columns: account name and the folder (domain or group container) it comes
// from.
inline constexpr const char* kColumnAccountName = "Имя";                           // 311
inline constexpr const char* kColumnFolder = "В папке";                            // 312
// Two flags per account: administrator, and every measure visible; without the second, rights are
// set per measure.
inline constexpr const char* kAdministrator = "Администратор";                     // 1172
inline constexpr const char* kAllMeasuresVisible = "Все измерения доступны";       // 1173
inline constexpr const char* kAddUserButton = "Добавить";                          // 1175
inline constexpr const char* kDeleteUserButton = "Удалить";                        // 1178
inline constexpr const char* kHintAddUser = "Добавить нового пользователя";        // 314
inline constexpr const char* kHintDeleteUser = "Удалить выбранного пользователя";  // 315
inline constexpr const char* kHintMeasureRights =
    "Поставьте отметку для доступных пользователю показателей";  // 316
inline constexpr const char* kHintAdministrator =
    "Поставьте отметку для предоставления пользователю административного доступа";  // 317
// Names shown for the two built-in groups, everyone and authenticated users.
inline constexpr const char* kEveryone = "Все";
inline constexpr const char* kAuthenticated = "Прошедшие проверку";
// Asked before a save whose access list no longer makes the editor's own account an administrator,
// which would end its right to change the configuration.
inline constexpr const char* kOwnAdminLost =
    "После сохранения списка пользователей у Вас не останется прав администратора, и Вы не "
    "сможете больше изменять конфигурацию. Сохранить?";

// The account picker.
inline constexpr const char* kPickerTitle = "Выбор пользователя или группы";
// The picker finds an account by name, numeric uid or gid, or SID.
inline constexpr const char* kPickerPrompt = "Имя, uid, gid или SID:";
inline constexpr const char* kPickerFind = "Найти";
inline constexpr const char* kColumnKind = "Тип";
inline constexpr const char* kColumnId = "Идентификатор";
// The kind column: user, group, built-in group, or an account that no longer resolves.
inline constexpr const char* kKindUser = "Пользователь";
inline constexpr const char* kKindGroup = "Группа";
inline constexpr const char* kKindWellKnown = "Встроенная группа";
inline constexpr const char* kKindUnknown = "Неизвестная учетная запись";
inline constexpr const char* kPickerNotFound = "Пользователь или группа не найдены";
// --- settings forms: CfrmDataFile, CfrmSetupExec, CfrmServiceControl, dlgDatabaseCreate,
// --- CConfigLogViewer, CfrmActiveUserList ----------------------------------------------------

// CfrmDataFile.
inline constexpr const char* kStorageCaption = "Параметры хранения данных";  // 1143
// The storage form chooses between the file system and PostgreSQL; the fields below belong to one
// system or the other.
inline constexpr const char* kStorageSystem = "Система хранения данных";     // 1112
inline constexpr const char* kStorageFiles = "Файловая система";             // 318
inline constexpr const char* kStoragePostgres = "PostgreSQL";                // 319
// For files: files older than the chosen period are deleted or moved to a folder.
inline constexpr const char* kStorageFilesOlder = "Файлы данных старше";     // 1110
inline constexpr const char* kStorageDelete = "Удалять";                     // 168
inline constexpr const char* kStorageMove = "Переносить";                    // 169
inline constexpr const char* kStorageToFolder = "в каталог";                 // 1111
// For the database: server, database name, role and password, or peer login instead of a password.
inline constexpr const char* kStorageDbHost = "Сервер базы данных";          // 1114
inline constexpr const char* kStorageDbName = "Наименование базы данных";    // 1115
inline constexpr const char* kStorageDbUser = "Имя пользователя";            // 1116
inline constexpr const char* kStorageDbPassword = "Пароль";                  // 1117
inline constexpr const char* kStorageDbPeerLogin =
    "Учетная запись запускающего пользователя";                               // 1118
// For the database, records older than the chosen period are deleted.
inline constexpr const char* kStorageRecordsOlder = "Удалять записи старше";  // 1119
inline constexpr const char* kStorageCreate = "Создать";                      // 1181
inline constexpr const char* kStorageTest = "Протестировать";                 // 1183
// The storage periods by code (154-167). "две денели" is the list's own text.
inline constexpr const char* kStoragePeriods[] = {
    "1 час",   "2 часа", "3 часа",     "6 часов", "12 часов", "1 сутки",   "2 суток",
    "3 суток", "неделя", "две денели", "месяц",   "3 месяца", "6 месяцев", "год",
};
// The storage period hints; the period lists are filled from kStoragePeriods.
inline constexpr const char* kHintStoragePeriod =
    "Файлы данных старше этого срока удаляются или переносятся в каталог";  // 228
inline constexpr const char* kHintStorageAction =
    "Удалять устаревшие файлы данных или переносить их в каталог";  // 229
inline constexpr const char* kHintStorageFolder =
    "Каталог, в который переносятся устаревшие файлы данных";  // 230
inline constexpr const char* kHintStorageSystem =
    "Где служба хранит данные: в файлах или в базе данных PostgreSQL";  // 320
// An empty host or localhost means the local socket; a port may follow the name or address.
inline constexpr const char* kHintDbHost =
    "Сервер PostgreSQL: пусто или localhost для локального сокета, имя или адрес, при "
    "необходимости с портом";                                         // 321
inline constexpr const char* kHintDbName = "Имя базы данных службы";  // 322
inline constexpr const char* kHintDbUser =
    "Роль, от имени которой служба подключается к базе";            // 323
inline constexpr const char* kHintDbPassword = "Пароль этой роли";  // 324
// Peer login connects as the service's own account over the local socket, with no password.
inline constexpr const char* kHintDbPeerLogin =
    "Подключаться к базе под учетной записью службы через локальный сокет, без пароля";     // 325
// Create opens the database creation dialog; Test checks the service's connection with the
// settings given.
inline constexpr const char* kHintDbCreate = "Создать базу данных, роль службы и таблицы";  // 326
inline constexpr const char* kHintRecordsPeriod =
    "Записи старше этого срока удаляются из базы данных";  // 334
inline constexpr const char* kHintDbTest =
    "Проверить подключение службы к базе данных с указанными параметрами";  // 335

// CfrmSetupExec. "Необходма" is the form's own text.
inline constexpr const char* kChannelsCaption = "Настройка параметров для рассылки оповещений";
// The mail and modem groups of the notification channel form; each has a test button.
inline constexpr const char* kChannelsMailGroup = "Настройка сервера отправки e-mail сообщений";
inline constexpr const char* kChannelsMailFrom = "E-mail адрес отправителя";    // 1054
inline constexpr const char* kChannelsSmtpServer = "Адрес SMTP сервера";        // 1055
// The SMTP port is refused outside 1 to the upper bound of kSmtpPortRefused; the hint lists 25,
// 465 and 587 as usual values.
inline constexpr const char* kChannelsSmtpPort = "SMTP порт сервера";           // 1056
inline constexpr const char* kChannelsSmtpAuth = "Необходма авторизация";       // 1059
inline constexpr const char* kChannelsUser = "Пользователь";                    // 1057
inline constexpr const char* kChannelsPassword = "Пароль";                      // 1058
inline constexpr const char* kChannelsSsl = "Использовать SSL";                 // 1060
inline constexpr const char* kChannelsTestMail = "Тест e-mail";                 // 1145
inline constexpr const char* kChannelsModemGroup = "Настройка GSM SMS модема";  // 1053
inline constexpr const char* kChannelsPort = "Порт";                            // 1062
inline constexpr const char* kChannelsSpeed = "Скорость подключения";           // 1063
// The PIN field applies only while «Использовать PIN код» is checked.
inline constexpr const char* kChannelsUsePin = "Использовать PIN код";          // 1064
inline constexpr const char* kChannelsPin = "PIN код";                          // 1065
inline constexpr const char* kChannelsTestSms = "Тест SMS";                     // 1149
// %1 is the port number: 1 gives "COM1".
inline constexpr const char* kChannelsComPort = "COM%1";
inline constexpr const char* kHintMailFrom =
    "Адрес, от имени которого отправляются оповещения";                                     // 271
inline constexpr const char* kHintSmtpServer = "Имя или адрес SMTP сервера";                // 272
inline constexpr const char* kHintSmtpPort = "Порт SMTP сервера (обычно 25, 465 или 587)";  // 273
inline constexpr const char* kHintSmtpUser =
    "Имя пользователя для авторизации на SMTP сервере";                                     // 274
inline constexpr const char* kHintSmtpPassword = "Пароль для авторизации на SMTP сервере";  // 275
inline constexpr const char* kHintModemPort = "Последовательный порт GSM модема";           // 278
inline constexpr const char* kHintModemSpeed = "Скорость обмена с модемом";                 // 279
inline constexpr const char* kHintUsePin =
    "Отметьте, если SIM-карта модема требует PIN код";  // 280
inline constexpr const char* kHintSmtpAuth =
    "Отметьте, если SMTP сервер требует авторизации";                // 281
inline constexpr const char* kHintPin = "PIN код SIM-карты модема";  // 282
inline constexpr const char* kHintTestMailSettings =
    "Отправить пробное e-mail сообщение с этими настройками";  // 283
inline constexpr const char* kHintTestSmsSettings =
    "Отправить пробное SMS сообщение с этими настройками";  // 285

// CfrmServiceControl.
inline constexpr const char* kServiceCaption = "Управление службами";  // 1143
// The service form: server address, state, start and stop, connect and test, and the account to
// connect as.
inline constexpr const char* kServiceAddress = "Адрес сервера";        // 1069
inline constexpr const char* kServiceStateLabel = "Состояние службы";  // 1070
// The state text before the service answered; the form's own spelling.
inline constexpr const char* kServiceStateUnknown = "Неопределено";  // 1071
// Four state texts for ServiceState's four values: Unknown, Running, Stopped and NoConnection.
inline constexpr const char* kServiceRunning = "Работает";           // 184
inline constexpr const char* kServiceStopped = "Остановлено";        // 185
// From the first call that did not reach the service until it answers again.
inline constexpr const char* kServiceNoConnection = "нет связи";
// Its tooltip, before the failure explained.
inline constexpr const char* kServiceNoConnectionWhy = "Нет связи со службой";
// Start and stop fit startService and stopService; the state shown afterwards is the one the
// service answers.
inline constexpr const char* kServiceStart = "Старт";                   // 1067
inline constexpr const char* kServiceStop = "Стоп";                     // 1068
// Connect applies the form's account to the next connection; Test only checks the account against
// the server.
inline constexpr const char* kServiceConnect = "Подключиться";          // 1072
inline constexpr const char* kServiceTest = "Тест";                     // 1073
// The own OS account option, with user, domain and password for another account.
inline constexpr const char* kServiceOwnAccount = "Учетная запись ОС";  // 1053
inline constexpr const char* kServiceUser = "Пользователь";             // 1050
inline constexpr const char* kServiceDomain = "Домен";                  // 1051
inline constexpr const char* kServicePassword = "Пароль";               // 1052
inline constexpr const char* kServer = "Сервер";                        // 186
// "Сервер … подключен" and "Сервер … протестирован успешно" are built from kServer and these
// lower-case endings.
inline constexpr const char* kServerConnected = "подключен";            // 187
inline constexpr const char* kServerTested = "протестирован успешно";   // 306
// Lower case, as the reason part of a connect or test failure.
inline constexpr const char* kNoServerAddress = "не указан адрес сервера";
// After the new server's configuration did not load: %1 the new server, %2 the old one. The
// failure's own message follows.
inline constexpr const char* kReloadFailedBack =
    "Конфигурация сервера %1 не загружена. Конфигуратор работает с прежней конфигурацией "
    "сервера %2";
// Fits loadOrKeep failing with no previous connection to return to: no configuration is loaded, so
// canSave() stays false until a connect succeeds.
inline constexpr const char* kReloadFailedLost =
    "Конфигурация сервера %1 не загружена. Конфигурация не загружена ни с одного сервера: "
    "сохранение недоступно до подключения к серверу";
// The service form's hints; start and stop name the service of notifications and data gathering.
inline constexpr const char* kHintServiceStart =
    "Запустить службу оповещений и сбора данных";  // 266
inline constexpr const char* kHintServiceStop =
    "Остановить службу оповещений и сбора данных";                            // 267
inline constexpr const char* kHintServiceConnect = "Подключиться к серверу";  // 268
inline constexpr const char* kHintServiceTest =
    "Проверить подключение к серверу с указанной учетной записью";  // 269
inline constexpr const char* kHintServiceAddress =
    "Имя или адрес компьютера службы; 127.0.0.1 - этот компьютер";  // 270
// The own account works only with the service on this computer.
inline constexpr const char* kHintOwnAccount =
    "Подключаться под своей учетной записью (только к службе этого компьютера)";             // 307
inline constexpr const char* kHintServiceUser = "Учетная запись для подключения к серверу";  // 308
// The domain field is kept but is not used on Linux.
inline constexpr const char* kHintServiceDomain =
    "Домен учетной записи (в Linux не используется)";                         // 309
inline constexpr const char* kHintServicePassword = "Пароль учетной записи";  // 310

// dlgDatabaseCreate (dialog 307). The tooltips keep the dialog's own spelling.
inline constexpr const char* kDbCreateTitle = "Создание Базы Данных";
// The database creation dialog connects to PostgreSQL as the current account or as a named user,
// then creates the chosen objects and shows the result.
inline constexpr const char* kDbAdminOwnAccount = "Текущая учетная запись";  // 1118
inline constexpr const char* kDbAdminUser = "Имя пользователя";              // 1116
inline constexpr const char* kDbAdminPassword = "Пароль";                    // 1117
inline constexpr const char* kDbAdminHeading =
    "  Подключение к серверу PostgreSQL для создания Базы Данных:";                    // 1187
inline constexpr const char* kDbObjectsHeading = "Создавать следующие объекты:";       // 1188
// Dropping and creating the database deletes an existing database of that name with all its data,
// as its tooltip says.
inline constexpr const char* kDbDropCreateDatabase = "Удалить и создать Базу Данных";  // 1189
inline constexpr const char* kDbDropCreateUser = "Удалить и создать пользователя";     // 1120
inline constexpr const char* kDbResultHeading = "Результат работы:";                   // 1119
inline constexpr const char* kDbCreate = "Создать";
inline constexpr const char* kDbClose = "Закрыть";
inline constexpr const char* kDbTipOwnAccount =
    "Поставьте отметку если необходимо использовать текущую учетную запись для подключения к "
    "PostgreSQL через локальный сокет для создания базы данных и пользователя";
inline constexpr const char* kDbTipAdminUser =
    "Введите имя пользоватяеля для подключения к PostgreSQL для создания базы данных и "
    "пользователя";
inline constexpr const char* kDbTipAdminPassword =
    "Введите пароль пользоватяеля для подключения к PostgreSQL для создания базы данных и "
    "пользователя";
inline constexpr const char* kDbTipDropCreateDatabase =
    "Поставьте отметку, если необходимо зоздать базу данных. Если база данных с таким именем "
    "существует - она будет удалена включая все данные";
inline constexpr const char* kDbTipDropCreateUser =
    "Поставьте отметку если необходимо создать пользователя, отимени которого служба загрузки "
    "SNMP данных будет подключаться к PostgreSQL";
inline constexpr const char* kDbTipCreate = "Создать базу данных";
inline constexpr const char* kDbTipClose = "Закрыть это окно";
// Both messages end in a space so the library name can follow directly.
inline constexpr const char* kDbCannotLoadLibrary = "Невозможно загрузить библиотеку ";
// The misspelling is the message's own text.
inline constexpr const char* kDbMissingExport =
    "Невозможно найти функцию dllfCreateDatabaseObjects в библоитеке ";
// The success line, or the failure line pointing to the errors listed above it in the result area.
inline constexpr const char* kDbCreated = "База данных успешно создана.";
inline constexpr const char* kDbFailed =
    "В процессе выполнения операции были обнаружены ошибки (см. выше).";

// CConfigLogViewer, reached by command 32888.
inline constexpr const char* kChangeLogTitle = "Журнал изменений конфигурации";  // 32888

// CfrmActiveUserList (form 325).
inline constexpr const char* kActiveUsersCaption = "Активные пользователи";
// Seven column headings of the active user list, in display order; the counts and order must match
// how rows are filled.
inline constexpr const char* kActiveUserColumns[] = {
    "Тип подключения",
    "Домен",
    "Аккаунт",
    "Сетевой адрес",
    "Подключение",
    "Время подключения",
    "Время последней операции",
};
// The texts for a viewer and an editor client, the two kinds ActiveUser::applicationType
// distinguishes (1 and 2).
inline constexpr const char* kAppViewer = "Вьювер";
inline constexpr const char* kAppEditor = "Конфигуратор";
// The editor's own connection is not offered for disconnecting.
inline constexpr const char* kOwnConnection =
    "Это подключение самого конфигуратора: отключить его из списка нельзя";

// --- device type forms (type, type group, type measure, type trap) and the icon list form ---
inline constexpr const char* kDeviceTypeCaption = "Тип устройства (Контроллера)";
// The device type form: name, vendor, icon, identification by sysOID and further OID and value
// pairs, and the detection function.
inline constexpr const char* kDeviceTypeNameLabel = "Наименование типа устройства";  // 1116
inline constexpr const char* kVendorLabel = "Производитель";                         // 1117
inline constexpr const char* kDeviceIconLabel = "Иконка устройства";                 // 1118
inline constexpr const char* kIdentificationLabel = "Идентификация";                 // 1119
inline constexpr const char* kSysOidLabel = "Основная (sys OID)";                    // 1120
inline constexpr const char* kMoreIdentificationLabel = "Дополнительная";            // 1121
// "+" and "-" add and remove rows of the additional identification table.
inline constexpr const char* kAddRow = "+";                                          // 1072
inline constexpr const char* kDeleteRow = "-";                                       // 1073
// The detection function chooses how a device of the type has its measures found;
// kDetectionFunctions gives its choices.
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
// The device type form's hints.
inline constexpr const char* kHintDeviceTypeName = "Введите наименование типа устройства";  // 248
inline constexpr const char* kHintVendor =
    "Введите наименование производителя типа устройства";                              // 249
inline constexpr const char* kHintDeviceTypeIcon = "Выберите иконку типа устройства";  // 250
// The misspelling is the hint's own text.
inline constexpr const char* kHintSysOid =
    "Введите ситемный идентификатор (SNMP SysOID) типа устройства";  // 251
inline constexpr const char* kHintDetection =
    "Выберите функцию определения параметров устройства данного типа";  // 252

// The group form of a device type: icon and name.
inline constexpr const char* kIconLabel = "Иконка";  // 1127, 1132
inline constexpr const char* kHintGroupIcon = "Выберите иконку для группы показателей";   // 253
inline constexpr const char* kHintGroupName = "Введите наименование группы показателей";  // 254

// The device type's measure form: icon, name, measure type, OID and multiplier.
inline constexpr const char* kTypeMeasureCaption = "Показатель (Датчик)";
inline constexpr const char* kMeasureTypeLabel = "Тип измерения";  // 1015
// One label text under three control ids.
inline constexpr const char* kOidLabel = "OID";                    // 1128, 1137, 1139
inline constexpr const char* kTypeMultiplierLabel = "Множитель";   // 1129
inline constexpr const char* kHintTypeMeasureIcon =
    "Выберите иконку показателя для типа устройства";  // 255
inline constexpr const char* kHintTypeMeasureName =
    "Введите наименование показателя типа устройства";  // 256
inline constexpr const char* kHintTypeMultiplier =
    "Задайте коэффициент, на который будет умножаться значение показателя";  // 257
inline constexpr const char* kHintMeasureOid =
    "Введите объектный идентификатор (OID) показателя";                     // 258
inline constexpr const char* kHintMeasureType = "Выберите тип показателя";  // 259

// The trap form: icon, name and the trap's variables, each with a ToString column.
inline constexpr const char* kTrapCaption = "Ловушка";
inline constexpr const char* kToStringColumn = "ToString";
inline constexpr const char* kValueSourceLabel = "Текст";  // 1141
inline constexpr const char* kHintTrapIcon =
    "Выберите иконку для ловушки (trap) типа устройства";                          // 260
inline constexpr const char* kHintTrapName = "Введите имя ловушки (trap)";         // 261
// The trap variable and icon commands keep English texts.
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
// 4294967295 is the largest value of an unsigned 32-bit integer, the bound each OID number must
// keep.
inline constexpr const char* kOidNumberTooBig =
    "Объектный идентификатор (OID) «%1» содержит число больше 4294967295";
// %1 is the count of numbers typed and %2 the most allowed.
inline constexpr const char* kOidTooLong =
    "Объектный идентификатор (OID) слишком длинный: %1 чисел, допускается не более %2";
inline constexpr const char* kTypeNotANumber = "«%1» не является числом";
// The configuration stores texts in Windows-1251; %1 is what was to be inserted, refused whole
// when any character has no code there.
inline constexpr const char* kNotInserted =
    "«%1» не вставлено: в кодировке, в которой конфигурация хранит тексты (Windows-1251), нет "
    "таких символов";
// The same limit for a typed text; %1 is the text.
inline constexpr const char* kTextOutsideCodePage =
    "Текст «%1» содержит символы, которые нельзя сохранить в конфигурации";
// %1 is the file and %2 why it could not be read.
inline constexpr const char* kCannotLoadIcon = "Невозможно загрузить значок из файла «%1»: %2";
// Editing unreadable lists is refused because they are sent back unchanged; changing them would
// replace the icons stored on the server.
inline constexpr const char* kIconListsUnreadable =
    "Списки значков, полученные с сервера, не читаются; изменять их нельзя, чтобы не потерять "
    "значки, сохранённые на сервере";

// --- questions before destructive commands, detection answers, empty states ------------------
inline constexpr const char* kAskDeleteDevice =
    "Удалить устройство «%1»? Вместе с ним будут удалены его показатели (%2), ловушки (%3) и "
    "проверки контрольных значений (%4).";
// %1 the group; %2 the count of everything in it.
inline constexpr const char* kAskDeleteGroup =
    "Удалить группу «%1»? Вместе с ней будет удалено всё, что в неё входит (%2).";
// %1 the type; %2 measures and groups, %3 traps.
inline constexpr const char* kAskDeleteDeviceType =
    "Удалить тип устройства «%1»? Вместе с ним будут удалены его показатели и группы (%2) и "
    "ловушки (%3).";
// %1 the control value; %2 the checks using it and %3 the devices they are on.
inline constexpr const char* kAskDeleteControlValue =
    "Удалить контрольное значение «%1»? Его используют проверки (%2) на устройствах (%3); они "
    "будут удалены вместе с ним.";
// %1 the account and %2 the computer; the disconnected editor keeps its edits and connects again
// when it saves.
inline constexpr const char* kAskDisconnectUser =
    "Деактивировать подключение конфигуратора «%1» на компьютере «%2»? Его несохранённые "
    "изменения останутся в том конфигураторе: при сохранении он подключится заново.";
// Detection replaces the device's name, measures, traps and checks: %2, %3 and %4 count what will
// be replaced.
inline constexpr const char* kAskDetectDevice =
    "Определить тип устройства «%1» заново? Будут заменены имя устройства, его показатели (%2), "
    "ловушки (%3) и проверки контрольных значений (%4).";
// Five placeholders: device, type, then the counts of measures, traps and checks replaced.
inline constexpr const char* kAskApplyDeviceType =
    "Назначить устройству «%1» тип «%2»? Будут заменены имя устройства, его показатели (%3), "
    "ловушки (%4) и проверки контрольных значений (%5).";
// %1 address, %2 port, %3 community; kDeviceDidNotAnswerAtAddress drops the port, fitting a
// DetectedType whose agentPort is 0 because the service did not say.
inline constexpr const char* kDeviceDidNotAnswer =
    "Устройство не ответило: адрес %1, порт %2, read community «%3». Проверьте адрес, порт и "
    "read community, и что устройство включено и доступно с сервера.";
inline constexpr const char* kDeviceDidNotAnswerAtAddress =
    "Устройство не ответило: адрес %1, read community «%2». Проверьте адрес, порт и read "
    "community, и что устройство включено и доступно с сервера.";
// %1 the address; the device answered but no device type's identification matched its sysObjectID.
inline constexpr const char* kDeviceTypeUnknown =
    "Устройство по адресу %1 ответило, но его идентификатор (sysObjectID) не подходит ни к одному "
    "типу устройств конфигурации; служба записала этот идентификатор в свой журнал. Тип "
    "устройства можно выбрать вручную в списке «Тип устройства».";
// %1 the type id the service detected; knownDeviceType returns nullptr for it because this
// configuration lacks it.
inline constexpr const char* kDeviceTypeNotInConfig =
    "Служба определила тип устройства номер %1, которого нет в этой конфигурации. Загрузите "
    "конфигурацию заново или выберите тип устройства вручную в списке «Тип устройства».";
// An empty log differs from a failed read (kCannotReadChangeLog): the call succeeded and nothing
// has been saved yet.
inline constexpr const char* kChangeLogEmpty =
    "Журнал изменений конфигурации пуст: конфигурацию на этом сервере ещё не сохраняли.";
inline constexpr const char* kChangeLogClose = "Закрыть";
// States the service's rule: while the access list is empty, every client that connects is an
// administrator.
inline constexpr const char* kAccessListEmpty =
    "Список пуст: пока в нём нет ни одной учётной записи, каждый клиент, подключившийся к "
    "службе, получает права администратора.";
// Shown in the editing pane while nothing is selected in the navigation.
inline constexpr const char* kEmptyPane = "Выберите объект слева, чтобы изменить его здесь.";
inline constexpr const char* kConfigSavedAt = "Конфигурация сохранена в %1";
// %1 the typed text, %2 the highest port accepted, %3 the port kept; the lowest accepted is 1.
inline constexpr const char* kSmtpPortRefused =
    "Порт SMTP «%1» не принят: введите целое число от 1 до %2. Оставлен порт %3.";
// %1 the typed text, %2 the fewest seconds accepted, %3 the period kept.
inline constexpr const char* kReadPeriodRefused =
    "Период опроса «%1» не принят: введите целое число секунд не меньше %2. Оставлен период %3.";

}  // namespace ov::editor::text

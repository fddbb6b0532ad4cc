/*
 * Each function returns a new QString built from a compile-time literal. Those taking arguments
 * splice them in by concatenation or by QString::arg. Those taking a ServiceError hand a Russian
 * lead to the helpers of service_messages.h, which add the cause. Nothing is cached or picked by
 * language at run time, so a changed text appears wherever its function is called.
 */
#pragma once
// Every Russian text of the viewer's frame, chart window and tray icon, in one place so the
// menus, dialogs and tests use the same words. The comment after each names its command,
// control or string id.
#include <QString>

#include "desktop/common/service_messages.h"

namespace ov::viewer::text {

// --- program and main frame --------------------------------------------------------------
inline QString programTitle() {
    // The program title is written in Latin letters, unlike the rest of this file.
    return QStringLiteral("OV Viewer");
}  // string 128
inline QString menuFile() {
    // The ampersand marks the letter Qt underlines and binds to Alt for opening the menu; it is
    // not shown itself. Only the six menu names and some commands carry one.
    return QStringLiteral("&Файл");
}
inline QString menuEdit() {
    return QStringLiteral("&Правка");
}
inline QString menuView() {
    return QStringLiteral("&Вид");
}
inline QString menuSettings() {
    return QStringLiteral("&Настройки");
}
inline QString menuWindow() {
    return QStringLiteral("&Окно");
}
inline QString menuHelp() {
    return QStringLiteral("&Справка");
}
inline QString menuLanguage() {
    return QStringLiteral("Язык");
}
inline QString newWindow() {
    return QStringLiteral("&Новое окно");
}  // 57600
inline QString openWorkspace() {
    // The ellipsis follows the usual menu convention for a command that asks for more before it
    // acts. saveWorkspace has none.
    return QStringLiteral("&Открыть файл рабочего стола...");
}  // 57601
inline QString saveWorkspace() {
    return QStringLiteral("Сохранить файл рабочего стола");
}  // 57603
inline QString closeWindow() {
    return QStringLiteral("Закрыть окно");
}  // 57602
inline QString exportData() {
    return QStringLiteral("Экспортировать данные");
}  // 32838
inline QString exportAlarms() {
    return QStringLiteral("Экспортировать оповещения");
}  // 32836
inline QString exportActiveAlarms() {
    // The id comment sits inside the body here, unlike its neighbours, but names the command the
    // same way.
    return QStringLiteral("Экспортировать активные оповещения");  // 32837
}
inline QString print() {
    return QStringLiteral("Печать");
}  // 57607
inline QString refresh() {
    return QStringLiteral("Обновить");
}  // 32797
inline QString refreshAlarms() {
    return QStringLiteral("Обновить окно оповещений");
}  // 32842
inline QString exitProgram() {
    return QStringLiteral("Выход");
}  // 57665
inline QString toolbar() {
    return QStringLiteral("Панель инструментов");
}  // 59392
inline QString statusBar() {
    return QStringLiteral("Строка состояния");
}  // 59393
inline QString openAlarmWindow() {
    return QStringLiteral("Открывать окно оповещения");
}  // 1020
inline QString saveWorkspaceOnExit() {
    return QStringLiteral("Сохранять рабочий стол при завершении работы");  // 1029
}
inline QString loadWorkspaceOnExit() {
    return QStringLiteral("Загружать рабочий стол при завершении работы");  // 32834
}
inline QString russian() {
    // Both language names are plain Latin text, so each reads the same in the Russian menus.
    return QStringLiteral("Russian");
}  // 32803
inline QString english() {
    return QStringLiteral("English");
}  // 32804
inline QString reconnect() {
    return QStringLiteral("Переподключиться");
}  // 32844
inline QString restore() {
    return QStringLiteral("Восстановить");
}  // 32854
inline QString about() {
    return QStringLiteral("О программе...");
}  // 57664
inline QString cut() {
    return QStringLiteral("Вырезать");
}  // 57635
inline QString copy() {
    return QStringLiteral("Копировать");
}  // 57634
inline QString paste() {
    return QStringLiteral("Вставить");
}  // 57637
inline QString cascade() {
    return QStringLiteral("Каскадом");
}  // 57650
inline QString tileHorizontally() {
    return QStringLiteral("Сверху вниз");
}  // 57651
inline QString tileVertically() {
    return QStringLiteral("Слева направо");
}  // 57652

inline QString periodLabel() {
    // The period and interval labels end with a colon, while refreshLabel does not. Each is used
    // as its text stands.
    return QStringLiteral("Период гистограммы:");
}  // 32791
inline QString intervalLabel() {
    return QStringLiteral("Интервал гистограммы:");
}  // 32775
inline QString refreshLabel() {
    return QStringLiteral("Интервал обновления значения");
}  // 32777

inline QString workspaceFilter() {
    // Qt's file dialogs split filters at ";;" and read the patterns inside the brackets. Here
    // "*.dat" files come first, and "*" in the second filter lists every file.
    return QStringLiteral("Файлы данных (*.dat);;Все файлы (*)");
}
inline QString alarmsCaption() {
    return QStringLiteral("Оповещения");
}  // string 25
inline QString serverConnected(const QString& server) {
    // For example, the server "srv1" gives "Сервер srv1 подключен!". The name is inserted as
    // given, with no quoting.
    return QStringLiteral("Сервер ") + server + QStringLiteral(" подключен!");
}
inline QString cannotConnect(const QString& server, const QString& error) {
    // The separating space is its own literal. cannotConnect("srv1", "timeout") gives "Невозможно
    // подключиться к серверу srv1: timeout", and an empty server leaves "к серверу : timeout".
    return QStringLiteral("Невозможно подключиться к серверу") + QStringLiteral(" ") + server +
           QStringLiteral(": ") + error;
}
inline QString cannotOpenFile() {
    return QStringLiteral("Невозможно открыть файл");
}

// --- chart window ------------------------------------------------------------------------
inline QString pageChart() {
    // pageChart and showChart return the same word but are separate functions, one for the tab and
    // one for the menu command. Changing one leaves the other as it is.
    return QStringLiteral("Гистограмма");
}  // 26
inline QString pageValues() {
    return QStringLiteral("Значение");
}  // 27
inline QString pageData() {
    return QStringLiteral("Данные");
}  // 28
inline QString pageScheme() {
    // pageScheme and showScheme are likewise separate copies of one word.
    return QStringLiteral("Схема");
}  // 146
inline QString showChart() {
    return QStringLiteral("Гистограмма");
}  // 32829
inline QString showValues() {
    return QStringLiteral("Текущие значения");
}  // 32830
inline QString showData() {
    return QStringLiteral("Таблица данных");
}  // 32831
inline QString showScheme() {
    return QStringLiteral("Схема");
}  // 32920
inline QString legend() {
    // The legend and control-value texts are the menu's; the measure form uses labelLegend and
    // labelControlValues below, which are worded separately.
    return QStringLiteral("Легенда");
}  // 1021
inline QString controlValues() {
    return QStringLiteral("Контрольные значения");
}  // 1022
inline QString refreshWindow() {
    return QStringLiteral("Обновить окно");
}  // 32840

// --- tray icon ---------------------------------------------------------------------------
inline QString trayTip() {
    // The tray's tooltip names the alarm view rather than the program title.
    return QStringLiteral("Просмотр оповещений");
}
inline QString trayAbout() {
    // trayAbout and trayExit carry the same ids as about and exitProgram but their own wording:
    // trayAbout has no ellipsis, and trayExit reads "Закрыть приложение".
    return QStringLiteral("О программе");
}  // 57664
inline QString trayExit() {
    return QStringLiteral("Закрыть приложение");
}  // 57665

// --- data grid, data export and chart print ----------------------------------------------
inline QString csvFilter() {
    // The CSV export offers a single filter with no "all files" choice.
    return QStringLiteral("CSV файлы (*.csv)");
}  // string 53
inline QString exportLoading() {
    return QStringLiteral("Загрузка данных для экспорта...");
}
inline QString cancelExport() {
    return QStringLiteral("Отмена");
}
inline QString exportLoadFailed(const ov::gui::ServiceError& why) {
    // The lead already says the file was not written. serviceErrorMessage adds what `why` holds
    // after it.
    return ov::gui::serviceErrorMessage(
        QStringLiteral("Невозможно загрузить данные для экспорта; файл не записан"), why);
}
inline QString printProgramName() {
    // The print program name is a fixed Latin text, separate from programTitle.
    return QStringLiteral("Orvane");
}
inline QString cannotPrint() {
    return QStringLiteral("Невозможно начать печать на выбранном принтере");
}

// --- scheme page -------------------------------------------------------------------------
inline QString schemeIndicatorKind() {
    return QStringLiteral("Вид показателя");
}  // string 137
inline QString schemeMeter() {
    return QStringLiteral("Шкала");
}  // 32881
inline QString schemeStandardIcon() {
    return QStringLiteral("Стандартное изображение");
}  // 32883
inline QString schemeNormalPicture() {
    return QStringLiteral("Картинка из файла (норм.)");
}  // 32884
inline QString schemeAlarmPicture() {
    return QStringLiteral("Картинка из файла (тревога)");
}  // 32885
inline QString schemeValueShown() {
    return QStringLiteral("Значение показателя");
}  // 32886
inline QString schemeNameShown() {
    return QStringLiteral("Наименование показателя");
}  // 32887
inline QString schemeNameFont() {
    return QStringLiteral("Шрифт показателя");
}  // 32888
inline QString schemeBackground() {
    return QStringLiteral("Фоновое изображение");
}  // 32889
inline QString schemeZoom() {
    return QStringLiteral("Масштаб");
}  // string 141
inline QString schemeZoomToWindowSize() {
    return QStringLiteral("Масштаб по текущему размеру окна");
}  // 26803
inline QString schemeFitToWindow() {
    return QStringLiteral("Масштаб по размеру окна");
}  // 26804
inline QString schemePercent(int zoom) {
    // Any integer is formatted as given, with no space: 150 gives "150%" and -5 gives "-5%".
    return QString::number(zoom) + QStringLiteral("%");
}  // 26790-26802
inline QString schemePictureDialogTitle() {
    // The picture dialog's title and filter are in English, unlike the other texts of the scheme
    // page.
    return QStringLiteral("Select input data file.");
}
inline QString schemePictureFilter() {
    // The first filter gathers several image patterns in one bracket; the second, "*.*", lists
    // everything.
    return QStringLiteral(
        "Image file All files (*.gif *.tif *.bmp *.jpg *.jpeg *tiff *.png);;All files (*.*)");
}

// --- alarm bar, alarm grids and alarm pop-up -----------------------------------------------
inline QString activeAlarmsTab() {
    return QStringLiteral("Активные оповещения");
}
inline QString allAlarmsTab() {
    return QStringLiteral("Оповещения");
}
inline QString alarmColumnRaiseTime() {
    return QStringLiteral("Время возникновения");
}
inline QString alarmColumnDevice() {
    return QStringLiteral("Устройство");
}
inline QString alarmColumnMeasure() {
    return QStringLiteral("Показатель");
}
inline QString alarmColumnValue() {
    return QStringLiteral("Полученное значение");
}
inline QString alarmColumnCondition() {
    return QStringLiteral("Условие возникновения");
}
inline QString alarmColumnAlarm() {
    return QStringLiteral("Оповещение");
}
inline QString alarmColumnReleaseTime() {
    return QStringLiteral("Время прекращения");
}
inline QString alarmColumnReleaseCondition() {
    return QStringLiteral("Условие прекращения");
}
inline QString alarmColumnReleaseAlarm() {
    return QStringLiteral("Оповещение прекращения");
}
// The bar's caption after a failed load, and its list's tab tip: the grids keep what they
// showed before.
inline QString alarmsLoadFailed(const ov::gui::ServiceError& why) {
    // Only `why.kind` is used, through shortServiceFailure, so the caption stays one line. For
    // example, the result reads "Оповещения - список не обновлён: " followed by the short cause.
    return QStringLiteral("Оповещения - список не обновлён: ") +
           ov::gui::shortServiceFailure(why.kind);
}
inline QString alarmsLoadExplained(const ov::gui::ServiceError& why) {
    // The full explanation goes through serviceErrorMessage with its own lead, which differs from
    // the caption's wording.
    return ov::gui::serviceErrorMessage(QStringLiteral("Список оповещений не обновлён"), why);
}
inline QString alarmPopupCaption() {
    return QStringLiteral("Оповещение");
}  // dialog 149
inline QString alarmPopupTitle() {
    return QStringLiteral("Обнаружено оповещение!");
}  // 1050
inline QString alarmPopupDevice() {
    return QStringLiteral("Устройство");
}  // 1051
inline QString alarmPopupMeasure() {
    return QStringLiteral("Показатель");
}  // 1052
inline QString alarmPopupAlarm() {
    return QStringLiteral("Оповещение");
}  // 1053
// What a line names when the pop-up shows no object (the settings form's test).
inline QString alarmPopupTest() {
    // The pop-up's test word equals buttonTest's text but is a separate function, so the two can
    // change independently.
    return QStringLiteral("Тест");
}
inline QString alarmPopupClose() {
    return QStringLiteral("Закрыть");
}  // IDOK
inline QString alarmPopupCloseTip() {
    return QStringLiteral("Закрыть окно");
}

// --- control bar: device list, settings form, measure display form -----------------------
inline QString controlBar() {
    // The bar's title is the text CViewerControlBar passes to QDockWidget, and so it is what the
    // dock's title bar shows.
    return QStringLiteral("Панель управления");
}  // bar 130
inline QString groupSetup() {
    // The three group names are the QToolBox page titles, in the order of
    // CViewerControlBar::Group.
    return QStringLiteral("Настройка");
}
inline QString groupMeasureSetup() {
    return QStringLiteral("Параметры показателя");
}
inline QString groupDevices() {
    return QStringLiteral("Устройства");
}
inline QString filterCommand() {
    // The filter command's text is shared by the control bar's checkable action and its context
    // menu.
    return QStringLiteral("Фильтр");
}  // 32865
inline QString buttonTest() {
    return QStringLiteral("Тест");
}  // 1026, 1030
inline QString buttonConnect() {
    return QStringLiteral("Подключить");
}  // 1017
inline QString labelServerAddress() {
    return QStringLiteral("Сетевой адрес сервера:");
}  // 1043
inline QString labelCheckPeriod() {
    return QStringLiteral("Проверять оповещения каждые:");
}  // 1044
inline QString labelPlayAlarm() {
    return QStringLiteral("Проигрывать оповещение");
}  // 1045
inline QString labelSaveWorkspace() {
    return QStringLiteral("Сохранять рабочий стол при завершении программы");
}  // 1046
inline QString labelLoadWorkspace() {
    return QStringLiteral("Загружать рабочий стол при запуске программы");
}  // 1047
inline QString labelWorkspaceFile() {
    return QStringLiteral("Файл данных рабочего стола:");
}  // 1048
inline QString labelOsAccount() {
    return QStringLiteral("Учетная запись ОС");
}  // 1053
inline QString labelUser() {
    return QStringLiteral("Пользователь");
}  // 1050
inline QString labelDomain() {
    return QStringLiteral("Домен");
}  // 1051
inline QString labelPassword() {
    return QStringLiteral("Пароль");
}  // 1052
inline QString tipServerAddress() {
    return QStringLiteral(
        "Введите сетевой адрес сервера, на которором установлена серверная часть Orvane");
}  // 1025
inline QString tipTestConnection() {
    return QStringLiteral("Тестирование подключения к серверу с Orvane");
}  // 1026
inline QString tipConnect() {
    return QStringLiteral("Подключиться к серверу с Orvane");
}  // 1017
inline QString tipCheckPeriod() {
    return QStringLiteral("Выберите период обновления списка оповещений");
}  // 1027
inline QString tipPlayAlarm() {
    return QStringLiteral(
        "Поставьте отметку если необходимо открывать окно и проигрывать "
        "звуковой файл при появлении нового оповещения");
}  // 1020
inline QString tipSoundFile() {
    return QStringLiteral(
        "Выберите звуковой файл для проигрывания при появлении нового оповещения");
}  // 1028
inline QString tipTestAlarm() {
    return QStringLiteral("Протестировать окно оповещения и звуковой файл");
}  // 1030
inline QString tipSaveWorkspace() {
    return QStringLiteral("Сохранять открытые в программе окна при завершении работы");
}  // 1029
inline QString tipLoadWorkspace() {
    return QStringLiteral("Загружать сохраненные окна при запуске программы ");
}  // 1054
inline QString tipWorkspaceFile() {
    return QStringLiteral("Выберите файл для сохранения данных об открытых окнах");
}  // 1023
inline QString tipOsAccount() {
    return QStringLiteral(
        "Использовать учетную запись операционной системы для авторизации на сервере");
}  // 1157
inline QString tipUser() {
    return QStringLiteral("Введите имя пользователя лдя подключения к серверу");
}  // 1031
inline QString tipDomain() {
    return QStringLiteral("Введите домен для подключения к серверу");
}  // 1032
inline QString tipPassword() {
    return QStringLiteral("Введите пароль для подключения к серверу");
}  // 1033
inline QString serverTested(const QString& server) {
    // serverTested("srv1") gives "Сервер srv1 протестирован успешно". The space is its own
    // literal, as in cannotConnect.
    return QStringLiteral("Сервер ") + server + QStringLiteral(" ") +
           QStringLiteral("протестирован успешно");
}
inline QString chooseSoundFile() {
    return QStringLiteral("Звуковой файл");
}
inline QString labelMeasure() {
    return QStringLiteral("Показатель");
}  // 1033
inline QString labelScaleType() {
    return QStringLiteral("Тип шкалы");
}  // 1034
inline QString labelColour() {
    return QStringLiteral("Цвет показателя");
}  // 1035
inline QString buttonChooseColour() {
    return QStringLiteral("Выбрать цвет показателя");
}  // 1016
inline QString labelMinimum() {
    return QStringLiteral("Минимум");
}  // 1036
inline QString labelMaximum() {
    return QStringLiteral("Максимум");
}  // 1037
inline QString labelMeterSize() {
    return QStringLiteral("Размер");
}  // 1038
inline QString labelMeterBy() {
    return QStringLiteral("X");
}  // 1039
inline QString labelValueInterval() {
    return QStringLiteral("Интервал значений");
}  // 1040
inline QString labelChartInterval() {
    return QStringLiteral("Интервал гистограммы");
}  // 1041
inline QString labelChartPeriod() {
    return QStringLiteral("Период гистограммы");
}  // 1042
inline QString labelLegend() {
    return QStringLiteral("Легенда");
}  // 1043
inline QString labelControlValues() {
    return QStringLiteral("Отображать контрольные значения");
}  // 1044
inline QString labelWindowTitle() {
    return QStringLiteral("Заголовок окна");
}  // 1046
inline QString tipWindowTitle() {
    return QStringLiteral("Измените заголовок активного окна в этом поле");
}  // 129
// Hints 1 to 12 of the measure display form.
inline QString tipMeasure() {
    // These twelve hints follow the measure form's controls in the order their functions are
    // listed here.
    return QStringLiteral("Выберите показатель активного окна для настройки");
}
inline QString tipScaleType() {
    return QStringLiteral("Выберите тип шкалы индикатора показателя");
}
inline QString tipColour() {
    return QStringLiteral("Выберите цвет показателя на гистограмме и в списке");
}
inline QString tipMinimum() {
    return QStringLiteral("Введите минимальное значение шкалы индикатора");
}
inline QString tipMaximum() {
    return QStringLiteral("Введите максимальное значение шкалы индикатора");
}
inline QString tipMeterWidth() {
    return QStringLiteral("Выберите ширину индикатора в пикселях");
}
inline QString tipMeterHeight() {
    return QStringLiteral("Выберите высоту индикатора в пикселях");
}
inline QString tipValueInterval() {
    return QStringLiteral("Выберите интервал обновления текущих значений");
}
inline QString tipChartInterval() {
    return QStringLiteral("Выберите интервал обновления гистограммы");
}
inline QString tipChartPeriod() {
    return QStringLiteral("Выберите период, за который строится гистограмма");
}
inline QString tipLegend() {
    return QStringLiteral("Показывать легенду на гистограмме");
}
inline QString tipControlValues() {
    return QStringLiteral("Показывать контрольные значения на гистограмме");
}

// --- the service away, cut lists, an empty window -------------------------------------
inline QString connectedTo(const QString& server) {
    // connectedTo("srv1") gives "Подключено к службе: srv1".
    return QStringLiteral("Подключено к службе: ") + server;
}
inline QString notConnected() {
    return QStringLiteral("Нет подключения к службе");
}
inline QString connectingTo(const QString& server) {
    // connectingTo and testingConnectionTo end with the single ellipsis character, not three dots.
    return QStringLiteral("Подключение к службе: ") + server + QStringLiteral("…");
}
inline QString testingConnectionTo(const QString& server) {
    return QStringLiteral("Проверка подключения к службе: ") + server + QStringLiteral("…");
}

// A failure of the service in one line (the status bar, a caption, a banner) names its cause
// alone; the tooltip or the message beside it explains it whole, the technical text after.
inline QString noServiceConnection() {
    // noServiceConnection is the shared lead: serviceLostSince and noServiceConnectionExplained
    // build on it, so changing it changes all three.
    return QStringLiteral("Нет связи со службой");
}
inline QString serviceLostSince(const QString& time) {
    // The time is inserted as the caller formatted it. serviceLostSince("12:30") gives "Нет связи
    // со службой с 12:30".
    return noServiceConnection() + QStringLiteral(" с ") + time;
}
inline QString serviceLostSince(const QString& time, const ov::gui::ServiceError& why) {
    // This overload appends ": " and the short cause from `why.kind` to the text of the overload
    // above.
    return serviceLostSince(time) + QStringLiteral(": ") + ov::gui::shortServiceFailure(why.kind);
}
inline QString noServiceConnectionExplained(const ov::gui::ServiceError& why) {
    return ov::gui::serviceErrorMessage(noServiceConnection(), why);
}
// A window whose loads fail keeps what it last showed under this banner.
inline QString staleSince(const QString& time, const ov::gui::ServiceError& why) {
    // The two-argument arg fills %1 and %2 in one pass. A time text that happens to contain "%2"
    // is therefore not replaced a second time.
    return QStringLiteral(
               "Данные не обновляются с %1: %2. Показаны последние полученные, окно "
               "обновится само, когда служба ответит.")
        .arg(time, ov::gui::shortServiceFailure(why.kind));
}
inline QString staleExplained(const ov::gui::ServiceError& why) {
    // This is the full explanation for the banner's tooltip; the banner itself uses the short
    // cause from staleSince.
    return ov::gui::serviceErrorMessage(QStringLiteral("Данные окна не обновлены"), why);
}
inline QString alarmsCut(const QString& shown) {
    // `shown` is text, so the caller formats the count. alarmsCaptionCut("500") gives "Оповещения
    // (показаны последние 500 оповещений)".
    return QStringLiteral("показаны последние %1 оповещений").arg(shown);
}
inline QString alarmsCaptionCut(const QString& shown) {
    return alarmsCaption() + QStringLiteral(" (") + alarmsCut(shown) + QLatin1Char(')');
}
// The chart page of a window whose interval is longer than its period.
inline QString intervalLongerThanPeriod(const QString& interval, const QString& period) {
    // The two-argument arg fills interval and period in one pass, as in staleSince.
    return QStringLiteral(
               "Интервал гистограммы «%1» длиннее её периода «%2»: в периоде нет ни одной "
               "точки, и линию не построить. Выберите интервал не длиннее периода или период "
               "длиннее интервала.")
        .arg(interval, period);
}
// The chart page of a window whose interval goes into its period only once.
inline QString periodHoldsOneInterval(const QString& interval, const QString& period) {
    // This case differs from the one above: here the interval fits the period exactly once, so
    // each line gets a single point.
    return QStringLiteral(
               "Интервал гистограммы «%1» укладывается в её период «%2» только один раз: на "
               "каждой линии одна точка. Чтобы увидеть линию, выберите интервал не длиннее "
               "половины периода или период не короче двух интервалов.")
        .arg(interval, period);
}
inline QString emptyWindowHint() {
    // The group's name is written here as a literal, not taken from groupDevices. Renaming that
    // group means changing this hint too.
    return QStringLiteral("Отметьте показатели в группе «Устройства»");
}
inline QString alarmsExportFailed(const ov::gui::ServiceError& why) {
    // This lead is passed to serviceErrorMessage together with the failure in `why`.
    return ov::gui::serviceErrorMessage(
        QStringLiteral("Не удалось загрузить список оповещений для экспорта; файл не записан"),
        why);
}
inline QString alarmsExportNotConnected() {
    // Without a ServiceError the cause is written into the text itself: the same lead as
    // alarmsExportFailed, followed by "нет подключения к службе."
    return QStringLiteral(
        "Не удалось загрузить список оповещений для экспорта; файл не записан: нет "
        "подключения к службе.");
}

// --- chart: a period the service shortened, and the lengths it names ----------------------
inline QString periodShortened(const QString& span) {
    // `span` fits the span texts below. For example, spanDaysHours(2, 5) gives "2 сут. 5 ч", and
    // the whole reads "Период сокращён: показаны последние 2 сут. 5 ч; выберите больший интервал".
    return QStringLiteral("Период сокращён: показаны последние %1; выберите больший интервал")
        .arg(span);
}
inline QString spanDays(qint64 days) {
    return QStringLiteral("%1 сут.").arg(days);
}
inline QString spanDaysHours(qint64 days, qint64 hours) {
    // The chained arg calls fill %1 and then the lowest remaining marker. A number's digits hold
    // no "%", so the second value always lands in %2.
    return QStringLiteral("%1 сут. %2 ч").arg(days).arg(hours);
}
inline QString spanHours(qint64 hours) {
    return QStringLiteral("%1 ч").arg(hours);
}
inline QString spanHoursMinutes(qint64 hours, qint64 minutes) {
    // spanHoursMinutes(1, 30) gives "1 ч 30 мин".
    return QStringLiteral("%1 ч %2 мин").arg(hours).arg(minutes);
}
inline QString spanMinutes(qint64 minutes) {
    return QStringLiteral("%1 мин").arg(minutes);
}

// --- the viewer's own failure texts, each Russian first with the technical text after -----
inline QString serviceRefused() {
    // This is one of the causes a caller can put in front of callFailed.
    return QStringLiteral("служба отклонила запрос");
}
inline QString callFailed(const QString& why, const QString& call) {
    // callFailed("служба отклонила запрос", "GetConfig") gives "служба отклонила запрос
    // (GetConfig)": the Russian cause first, the call's technical name in brackets.
    return QStringLiteral("%1 (%2)").arg(why, call);
}
inline QString cannotOpenServiceConnection() {
    return QStringLiteral("Не удалось подключиться к службе");
}
inline QString noConfigurationSent() {
    return QStringLiteral("Служба не передала конфигурацию");
}
inline QString configurationUnreadable(int code) {
    // The code is formatted as a decimal integer. configurationUnreadable(3) gives "…не удаётся
    // прочитать (ошибка 3)".
    return QStringLiteral("Конфигурацию, полученную от службы, не удаётся прочитать (ошибка %1)")
        .arg(code);
}

}  // namespace ov::viewer::text

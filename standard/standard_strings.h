#pragma once
// The names of the standard measure types and of their values, with their units, in UTF-8:
// the names a clean configuration stores for them, whichever program builds it.
namespace ov::standard_text {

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

}  // namespace ov::standard_text

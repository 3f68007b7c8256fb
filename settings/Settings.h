#pragma once
// The persisted settings in memory, and the section and key names of the
// settings file (part of its format: spelled exactly as stored).

#include <string>

class SettingsFile;

namespace SettingsKeys {

// Sections.
inline constexpr char kMesureBattery[] = "MESURE_BATTERY";
inline constexpr char kPowerPlan[] = "POWER_PLAN";
inline constexpr char kMainWindow[] = "MAIN_WINDOW";
inline constexpr char kZones[] = "ZONES";
inline constexpr char kQuery[] = "QUERY";
inline constexpr char kNotify[] = "NOTIFY";

// Keys read at start-up and written one at a time.
inline constexpr char kAutoMesure[] = "AutoMesure";  // MESURE_BATTERY
inline constexpr char kAutoChange[] = "AutoChange";  // POWER_PLAN
inline constexpr char kCanMove[] = "CanMove";        // MAIN_WINDOW
inline constexpr char kXPosition[] = "XPosition";    // MAIN_WINDOW
inline constexpr char kYPosition[] = "YPosition";    // MAIN_WINDOW

// The settings group, in its order of reading and writing.
inline constexpr char kChangePlanOnAC[] = "ChangePlanOnAC";  // POWER_PLAN
inline constexpr char kPowerPlanOnAC[] = "PowerPlanOnAC";
inline constexpr char kAutoPlanEnabledOnBT[] = "AutoPlanEnabledOnBT";
inline constexpr char kChangePlanOnBTCapacity[] = "ChangePlanOnBTCapacity";
inline constexpr char kLimitCapacityOnBT0[] = "LimitCapacityOnBT0";
inline constexpr char kLimitCapacityOnBT1[] = "LimitCapacityOnBT1";
inline constexpr char kLimitPlanOnBT0[] = "LimitPlanOnBT0";
inline constexpr char kLimitPlanOnBT1[] = "LimitPlanOnBT1";
inline constexpr char kDefaultPlanOnBT[] = "DefaultPlanOnBT";
inline constexpr char kChangePowerPlanOnPowerDown[] = "ChangePowerPlanOnPowerDown";
inline constexpr char kPowerPlanOnPowerDown[] = "PowerPlanOnPowerDown";
inline constexpr char kBeforeSleep[] = "BeforeSleep";  // QUERY
inline constexpr char kBeforeSuspend[] = "BeforeSuspend";
inline constexpr char kBeforeShutdown[] = "BeforeShutdown";
inline constexpr char kBeforeReboot[] = "BeforeReboot";
inline constexpr char kOnChangePowerPlan[] = "OnChangePowerPlan";  // NOTIFY
inline constexpr char kOnDisharge[] = "OnDisharge";
inline constexpr char kOnCharge[] = "OnCharge";
inline constexpr char kBatteryCapacity[] = "BatteryCapacity";
inline constexpr char kAutoRemoveNotify[] = "AutoRemoveNotify";
inline constexpr char kAutoRemoveSeconds[] = "AutoRemoveSeconds";

inline constexpr int kZoneCount = 5;

// "ZoneShow00" .. "ZoneShow04" (section ZONES).
std::string ZoneKey(int zone);

}  // namespace SettingsKeys

// The keys edited together by the settings sheet. The member initialisers
// are the defaults that Settings::Load applies to absent keys.
struct SettingsGroup {
  const SettingsFile* File = nullptr;
  bool ChangePlanOnAC = false;
  int PowerPlanOnAC = 2;
  bool AutoPlanEnabledOnBT = false;
  bool ChangePlanOnBTCapacity = false;
  int LimitCapacityOnBT0 = 30;
  int LimitCapacityOnBT1 = 80;
  int LimitPlanOnBT0 = 0;
  int LimitPlanOnBT1 = 1;
  int DefaultPlanOnBT = 2;
  bool ChangePowerPlanOnPowerDown = false;
  int PowerPlanOnPowerDown = 0;
  bool BeforeSleep = true;
  bool BeforeSuspend = true;
  bool BeforeShutdown = true;
  bool BeforeReboot = true;
  bool OnChangePowerPlan = true;
  bool OnDisharge = true;
  bool OnCharge = true;
  int BatteryCapacity = 5;
  bool AutoRemoveNotify = false;
  int AutoRemoveSeconds = 8;

  bool operator==(const SettingsGroup&) const = default;
};

struct Settings {
  bool AutoMesure = false;
  bool AutoChange = false;
  bool CanMove = true;
  SettingsGroup Group;

  // Reads the group's keys in order through group.File, each absent key
  // taking its default. Nothing happens without a file.
  static void Load(SettingsGroup& group);
  // Writes every key of the group, in the same order, changed or not.
  static void Save(const SettingsGroup& group);
};

/*
 * Moves the settings group between memory and its file through one table, kGroupKeys, whose rows
 * tie a section and key to the member holding the value. Load and Save walk the same rows in the
 * same order, so a row added there is both read and written. Both work through group.File, which
 * has to be set before the call, and neither looks at the results of the single reads and writes.
 */
#include "settings/Settings.h"

#include "settings/SettingsFile.h"

#include <cstdio>
#include <iterator>

namespace SettingsKeys {

// Pads to two digits: zone 3 gives "ZoneShow03". Even the longest int, eleven characters with its
// sign, fits the buffer after the eight letters.
std::string ZoneKey(int zone) {
  char key[32];
  std::snprintf(key, sizeof key, "ZoneShow%02d", zone);
  return key;
}

}  // namespace SettingsKeys

namespace {

using namespace SettingsKeys;

// One key of the group: exactly one of the two members is set.
struct GroupKey {
  const char* section;
  const char* key;
  bool SettingsGroup::*flag;
  int SettingsGroup::*number;
};

constexpr GroupKey Flag(const char* section, const char* key, bool SettingsGroup::*member) {
  return {section, key, member, nullptr};
}
constexpr GroupKey Number(const char* section, const char* key, int SettingsGroup::*member) {
  return {section, key, nullptr, member};
}

constexpr GroupKey kGroupKeys[] = {
    Flag(kPowerPlan, kChangePlanOnAC, &SettingsGroup::ChangePlanOnAC),
    Number(kPowerPlan, kPowerPlanOnAC, &SettingsGroup::PowerPlanOnAC),
    Flag(kPowerPlan, kAutoPlanEnabledOnBT, &SettingsGroup::AutoPlanEnabledOnBT),
    Flag(kPowerPlan, kChangePlanOnBTCapacity, &SettingsGroup::ChangePlanOnBTCapacity),
    Number(kPowerPlan, kLimitCapacityOnBT0, &SettingsGroup::LimitCapacityOnBT0),
    Number(kPowerPlan, kLimitCapacityOnBT1, &SettingsGroup::LimitCapacityOnBT1),
    Number(kPowerPlan, kLimitPlanOnBT0, &SettingsGroup::LimitPlanOnBT0),
    Number(kPowerPlan, kLimitPlanOnBT1, &SettingsGroup::LimitPlanOnBT1),
    Number(kPowerPlan, kDefaultPlanOnBT, &SettingsGroup::DefaultPlanOnBT),
    Flag(kPowerPlan, kChangePowerPlanOnPowerDown, &SettingsGroup::ChangePowerPlanOnPowerDown),
    Number(kPowerPlan, kPowerPlanOnPowerDown, &SettingsGroup::PowerPlanOnPowerDown),
    Flag(kQuery, kBeforeSleep, &SettingsGroup::BeforeSleep),
    Flag(kQuery, kBeforeSuspend, &SettingsGroup::BeforeSuspend),
    Flag(kQuery, kBeforeShutdown, &SettingsGroup::BeforeShutdown),
    Flag(kQuery, kBeforeReboot, &SettingsGroup::BeforeReboot),
    Flag(kNotify, kOnChangePowerPlan, &SettingsGroup::OnChangePowerPlan),
    Flag(kNotify, kOnDisharge, &SettingsGroup::OnDisharge),
    Flag(kNotify, kOnCharge, &SettingsGroup::OnCharge),
    Number(kNotify, kBatteryCapacity, &SettingsGroup::BatteryCapacity),
    Flag(kNotify, kAutoRemoveNotify, &SettingsGroup::AutoRemoveNotify),
    Number(kNotify, kAutoRemoveSeconds, &SettingsGroup::AutoRemoveSeconds),
};
// Notices a row lost or added by accident. A new SettingsGroup member without a row still
// compiles, but is then neither loaded nor saved.
static_assert(std::size(kGroupKeys) == 21);

}  // namespace

void Settings::Load(SettingsGroup& group) {
  if (group.File == nullptr) return;
  // Its own File is null, which does no harm: File has no row, so the group keeps the one it came
  // with.
  const SettingsGroup defaults;
  for (const GroupKey& entry : kGroupKeys) {
    // A null member pointer tests false, so a row without a flag is a number.
    if (entry.flag) {
      group.File->ReadBool(entry.section, entry.key, defaults.*entry.flag, group.*entry.flag);
    } else {
      group.File->ReadInt(entry.section, entry.key, defaults.*entry.number, group.*entry.number);
    }
  }
}

void Settings::Save(const SettingsGroup& group) {
  if (group.File == nullptr) return;
  for (const GroupKey& entry : kGroupKeys) {
    if (entry.flag) {
      group.File->WriteBool(entry.section, entry.key, group.*entry.flag);
    } else {
      group.File->WriteInt(entry.section, entry.key, group.*entry.number);
    }
  }
}

#pragma once
// The three standard power plans: which one is active, switching to one,
// their names and the text form of their GUIDs.

#include "platform/Guid.h"
#include "platform/dbus/PowerSchemes.h"

#include <QObject>
#include <QString>

#include <functional>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using PlanIndex = std::int32_t;
constexpr PlanIndex kPlanNone = 255;
// The three plans are 0, 1 and 2.
constexpr PlanIndex kPlanCount = 3;
constexpr bool IsPlan(PlanIndex i) { return i >= 0 && i < kPlanCount; }

class PowerPlans {
 public:
  PowerPlans();  // the three published GUIDs in PlanIndex order
  GUID Plans[kPlanCount];
  // 0, 1, 2, or kPlanNone when none of the three is active or the active
  // scheme cannot be told. Asks the platform on every call.
  PlanIndex GetActive() const;
  // As GetActive, but nothing when the platform cannot tell at all (no
  // daemon, no answer), as opposed to a plan other than the three.
  std::optional<PlanIndex> ToldActive() const;
  // Switches to plan i unless it is already active; does nothing for an
  // index other than 0, 1 or 2.
  void Activate(PlanIndex i) const;
  // As Activate, then `done` runs (queued, on `context`) once the switch is
  // answered, has run out of time, or was not needed.
  void ActivateThen(PlanIndex i, QObject* context, std::function<void()> done) const;
};

// "省電力", "バランス", "高パフォーマンス" for 0, 1, 2, in the language of the
// texts; empty for anything else.
QString PlanName(PlanIndex i);
// The power profile of plan 0, 1 or 2 ("power-saver", "balanced",
// "performance"); empty for anything else.
const char* PlanProfile(PlanIndex i);
// The plan of a profile, kPlanNone for a profile other than the three.
PlanIndex PlanOfProfile(std::string_view profile);
// "%X-%X-%X-" of Data1..Data3, then the bytes of Data4 as "{XX,XX,...}".
std::string GuidToText(const GUID& g);

extern const GUID GUID_MAX_POWER_SAVINGS, GUID_TYPICAL_POWER_SAVINGS, GUID_MIN_POWER_SAVINGS;

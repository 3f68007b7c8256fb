#pragma once
// What the once-a-second tick works out from what it read, before anything
// is drawn: the charge in per cent, the charge word, the tooltip and the
// active plan from one tick to the next. Pure, so every case can be told
// from a table.

#include "battery/BatteryReading.h"
#include "power/PowerPlans.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace monitor {

// "充" while charging, "放" while discharging (which wins when the battery
// reports both), empty otherwise: the word of the tooltip and the balloons.
QString ChargeWordOf(std::uint32_t powerState);

// Capacity / FullChargedCapacity * 100; -1 when the battery gives no full
// capacity or either value is the unknown marker. With the charge of the
// same reading in the battery's own units, their ratio instead: the mWh of
// the reading are cut down from those, and their ratio can fall below the
// battery's (2250 of 45001 mWh reads 4.9998 where the battery's 2250050 of
// 45001000 µWh is 5 %).
double ChargePercent(const BatteryReading& reading);
double ChargePercent(const BatteryReading& reading, const std::optional<platform::ChargeUnits>& charge);

// "%s %d%% , %s": word, per cent truncated toward zero ("-" when it cannot
// be told), plan name.
QString TipText(const QString& word, double capacityPercent, PlanIndex plan);

// The active plan as the rules see it, one tick to the next.
struct PlanTrack {
  PlanIndex current = kPlanNone;
  PlanIndex previous = kPlanNone;
  // A plan of the three has been read since start.
  bool known = false;
  // The plan the platform last told, kept while it cannot tell.
  PlanIndex told = kPlanNone;
};
// The track after reading `active`, nothing when the platform could not
// tell. The first plan read since start is no change: at start the bus may
// still be connecting. Nor is a spell in which the platform cannot tell (a
// daemon restarting): the plan reads as none meanwhile, unannounced, and
// what it tells afterwards is compared with what it told before.
PlanTrack NextPlanTrack(const PlanTrack& last, std::optional<PlanIndex> active);

// What one tick read.
struct Samples {
  // The processor counter is in the counter map, and what it gave this time
  // (nothing, or a value that is not a number, when it could not tell).
  bool processorCounter = false;
  std::optional<double> processorValue;
  // Bytes, of the last memory query that answered.
  std::uint64_t memoryTotal = 0;
  std::uint64_t memoryAvailable = 0;
  PlanIndex plan = kPlanNone;
  BatteryReading reading{};
  // The first battery's charge in its own units, read with `reading`.
  std::optional<platform::ChargeUnits> charge;
};

}  // namespace monitor

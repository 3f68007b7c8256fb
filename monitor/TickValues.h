#pragma once
// What the once-a-second tick hands to the gauges and the tooltip, as
// functions of the sampled values.

#include "battery/BatteryReading.h"
#include "gauges/Gdi.h"
#include "power/PowerPlans.h"

#include <QString>

#include <cstdint>

namespace tick {

inline constexpr gdi::COLORREF kOverloadColor = 0x00A0A0FF;  // RGB(255,160,160)
inline constexpr gdi::COLORREF kFullColor = 0x00FFA0A0;      // RGB(160,160,255)
inline constexpr gdi::COLORREF kIdleGrey = 0x00808080;
inline constexpr gdi::COLORREF kBlack = 0x00000000;
// Above these shares a gauge takes the overload or full colour.
inline constexpr double kOverloadAbove = 95.0;
inline constexpr double kRestAbove = 80.0;

// Processor and memory bars: overload colour above 95 %, else the load ramp.
gdi::COLORREF LoadColor(double share);

struct RestColours {
  gdi::COLORREF face;
  gdi::COLORREF bar;
};
// "REST" by its remaining share R: face from the used share 100 - R, bar
// from R. A share that cannot be told gives the ramps' grey ends.
RestColours RestColoursOf(double remainingShare);

struct ChargeState {
  QString caption;      // "-", "充" or "放"
  gdi::COLORREF face;   // of the rate gauge
  QString word;         // of the tooltip and the charge balloon
};
// Discharging wins over charging when the battery reports both.
ChargeState ChargeStateOf(std::uint32_t powerState);

// Capacity / FullChargedCapacity * 100; -1 when the battery gives no full
// capacity or either value is the unknown marker.
double ChargePercent(const BatteryReading& reading);

// "%s %d%% , %s": word, per cent truncated toward zero ("-" when it cannot
// be told), plan name.
QString TipText(const QString& word, double capacityPercent, PlanIndex plan);

}  // namespace tick

#pragma once
// What the once-a-second tick shows, as functions of what it sampled: the
// caption, value and colours of every gauge and the plan lamps.
// Nothing here touches a window, so every case can be told from a table.

#include "battery/BatteryReading.h"
#include "gauges/Gdi.h"
#include "monitor/model/TickFigures.h"
#include "power/PowerPlans.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace monitor {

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
  QString caption;     // "-", "充" or "放"
  gdi::COLORREF face;  // of the rate gauge
  QString word;        // of the tooltip and the charge balloon
};
// Discharging wins over charging when the battery reports both.
ChargeState ChargeStateOf(std::uint32_t powerState);

struct BarValues {
  gdi::COLORREF colour;
  double value;
};
struct RestValues {
  bool known;  // false: "-" and no bar
  double max;
  double value;
  RestColours colours;
};
struct RateValues {
  QString caption;
  gdi::COLORREF face;
  bool known;  // false: "-" and no bar
  double value;
};
struct PanelValues {
  BarValues processor;
  BarValues memory;  // in bytes used
  // The plan whose lamp is lit, the others dark; none leaves the lamps as
  // they are.
  std::optional<PlanIndex> litPlan;
  RestValues rest;
  RateValues rate;
  double chargePercent;  // as ChargePercent
  QString chargeWord;    // as ChargeState::word
  QString tip;
};
// shownLoad: the processor gauge's value, kept while the counter cannot
// tell; without the counter the load is 0.
PanelValues PanelValuesOf(const Samples& samples, double shownLoad);

}  // namespace monitor

#pragma once
// Seeded traces of a 50 Wh battery, one reading a second, as the kernel's
// files would show them: the use of a day drawn from a few kinds (office
// work with spikes, idle with bursts, steady video, light then heavy use, a
// long heavy phase near the end, a battery without power_now) and a charge
// to an 80 % limit with the taper before it. What the battery reports lags
// and rounds what it holds: its energy in 10 mWh steps, both figures
// refreshed every few seconds, the power a little off the energy's change.
// The true energy beside it tells the time that really remained.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace traces {

enum class Kind {
  Office,
  IdleBursts,
  Video,
  LightThenHeavy,
  HeavyAtTheEnd,
  NoPowerNow,
  ChargeToLimit,
};

inline constexpr double kFullWh = 50.0;
inline constexpr int kCriticalPercent = 5;
inline constexpr int kLimitPercent = 80;

struct Reading {
  double trueWh = 0;
  double energyWh = 0;           // as reported
  std::optional<double> powerW;  // as reported, a magnitude
  std::string status;            // "Discharging", "Charging", "Not charging"
  bool mains = false;
  int phase = 0;  // 1 once the use changed (light then heavy, heavy at the end)
};

struct Trace {
  Kind kind = Kind::Office;
  std::string name;
  std::uint64_t seed = 0;
  std::int64_t start = 0;  // UTC seconds of the first reading
  std::optional<int> limit;
  std::vector<Reading> seconds;  // one a second from start
  std::size_t reached = 0;       // the first reading at or past the target

  bool Charging() const { return kind == Kind::ChargeToLimit; }
  // Where the time left runs to: the critical level, or the limit.
  double TargetWh() const;
  // Seconds from the reading at index i until the true energy reaches the
  // target; nothing from there on.
  std::optional<std::int64_t> TruthAt(std::size_t i) const;
};

// What stays the same from one day to the next on one machine: how its
// gauge reports, where its charger's taper begins and how it ends.
struct Machine {
  std::int64_t refreshSeconds = 5;
  std::int64_t averagedSeconds = 1;
  double calibration = 1.0;  // the power reported against the energy's change
  double kneePercent = 70.0;
  double chargeW = 35.0;
  double lastShare = 0.2;  // of the constant power, when the limit is reached
};
Machine MachineOf(std::uint64_t seed);

// A discharge (or the charge) from a charge of its own, until the true
// energy is a little past the target.
Trace MakeTrace(Kind kind, std::uint64_t seed, std::int64_t start, const Machine& machine);
const char* NameOf(Kind kind);
std::vector<Kind> AllKinds();

}  // namespace traces

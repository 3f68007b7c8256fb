#pragma once
// What the battery history holds: per battery, identified as model, serial
// and design capacity (as other battery tools tell batteries apart), its
// samples over time, and the gadget's events (start and stop, mains, power
// profile changes and who made them, batteries coming and going). Energies
// are mWh and powers mW, negative while discharging, as whole numbers: they
// are stored that way, which keeps a year of history small.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace history {

struct BatteryIdentity {
  std::string model;
  std::string serial;
  std::int64_t designMwh = 0;

  bool operator==(const BatteryIdentity&) const = default;
  bool operator<(const BatteryIdentity& other) const {
    return std::tie(model, serial, designMwh) < std::tie(other.model, other.serial, other.designMwh);
  }
};

struct Sample {
  BatteryIdentity battery;
  std::int64_t time = 0;  // UTC seconds
  std::optional<std::int64_t> energyMwh;
  std::optional<std::int64_t> fullMwh;
  std::optional<std::int64_t> designMwh;
  std::optional<std::int64_t> powerMw;  // negative while discharging
  std::string status;                   // the kernel's word: "Discharging", "Not charging", ...
  bool mains = false;
  std::string profile;  // "power-saver", "balanced", "performance", or empty when unknown
  std::optional<std::int64_t> cycles;
  std::optional<std::int64_t> endThreshold;  // charge_control_end_threshold, per cent
  // The monotonic clock when it was taken, which tells time that passed
  // from a wall clock set on; not stored.
  std::optional<std::int64_t> monotonicMs;
};

// The stored names of the events, part of the file's format.
namespace events {
inline constexpr char kStart[] = "start";
inline constexpr char kStop[] = "stop";
inline constexpr char kMainsPlugged[] = "mains-plugged";
inline constexpr char kMainsUnplugged[] = "mains-unplugged";
inline constexpr char kProfileChanged[] = "profile-changed";
inline constexpr char kBatteryAdded[] = "battery-added";
inline constexpr char kBatteryRemoved[] = "battery-removed";
}  // namespace events

// Who changed the power profile.
namespace changers {
inline constexpr char kRule[] = "rule";
inline constexpr char kButton[] = "button";
inline constexpr char kOutside[] = "outside";
}  // namespace changers

struct Event {
  std::int64_t time = 0;
  std::string kind;    // one of events::
  std::string detail;  // the new profile and who, or the battery
  std::optional<BatteryIdentity> battery;
};

// A time to empty as the gadget showed it, kept each time the charge of all
// batteries together fell through a multiple of 10 %, so that a report can
// tell afterwards how far the figure was off.
struct ShownEstimate {
  std::int64_t time = 0;
  int percent = 0;           // the multiple of 10 just reached
  std::int64_t seconds = 0;  // the time to empty shown then
  int targetPercent = 0;     // the charge it ran to: the critical level, 0 for empty
};

// One battery's energy at one end of a sleep.
struct SleepEnergy {
  BatteryIdentity battery;
  std::optional<std::int64_t> energyMwh;
  std::optional<std::int64_t> fullMwh;
};

// A sleep as the gadget saw it begin: written before logind is let go of,
// so that a sleep the gadget never wakes from still has its start.
struct SleepStart {
  std::int64_t time = 0;  // wall clock, which goes on during the sleep
  bool mains = false;
  bool requestedByGadget = false;
  std::vector<SleepEnergy> batteries;
};

// The first fresh reading after the wake, closing the sleep begun at start.
struct SleepEnd {
  std::int64_t time = 0;
  std::int64_t start = 0;
  bool mains = false;
  std::vector<SleepEnergy> batteries;
};

// The lines of the energy per application that are no application.
namespace apps {
inline constexpr char kIdleId[] = "idle";    // the power the machine draws at rest
inline constexpr char kOtherId[] = "other";  // other users' processes, the kernel's, what ended unseen
}  // namespace apps

// One line's part of a window on battery: an application (by its desktop
// id, or by its name without one), the idle or the rest.
struct AppShare {
  std::string desktopId;     // "firefox.desktop", empty without one, or apps::kIdleId, apps::kOtherId
  std::string name;          // empty for the idle and the rest, whose names are the report's
  std::int64_t seconds = 0;  // of the window, when the application ran in it
  std::int64_t cpuMs = 0;
  std::int64_t energyUwh = 0;

  bool operator==(const AppShare&) const = default;
};

// A window on battery (a minute, or a few where reading them costs more),
// its energy split among the lines, added to the rows of its hour.
struct AppWindow {
  std::int64_t time = 0;       // its end
  std::int64_t hour = 0;       // the start of the local hour it is counted in
  std::int64_t discharge = 0;  // the start of the discharge it belongs to
  std::vector<AppShare> shares;
  // The window's power, when the processors were nearly idle in it.
  std::optional<std::int64_t> quietPowerMw;
};

using Record = std::variant<Sample, Event, ShownEstimate, SleepStart, SleepEnd, AppWindow>;

// A stored sleep; the end is unknown while no reading after the wake was
// recorded (the gadget ended or missed the wake).
struct SleepRow {
  std::int64_t start = 0;
  std::optional<std::int64_t> end;
  bool mainsBefore = false;
  std::optional<bool> mainsAfter;
  bool requestedByGadget = false;
  std::vector<SleepEnergy> before;
  std::vector<SleepEnergy> after;
};

// One day of a battery, kept for ever.
struct DailyRow {
  BatteryIdentity battery;
  std::int64_t day = 0;  // UTC day number (seconds / 86400)
  std::optional<std::int64_t> fullMwh;
  std::optional<std::int64_t> designMwh;
  std::optional<std::int64_t> cycles;
};

// How long each resolution is kept.
struct Retention {
  int minuteDays = 31;  // one-minute samples, then one an hour
  int hourDays = 365;   // one an hour, then the daily rows alone

  bool operator==(const Retention&) const = default;
};

}  // namespace history

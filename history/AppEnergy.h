#pragma once
// The energy per application, an estimate by processor time: each window
// on battery (a minute, or a few), the energy the battery gave is split
// into the idle part, the power the machine draws at rest for the window's
// length, and the active part, shared among the applications by their part
// of the window's processor time; what no application used (other users'
// processes, the kernel, processes that ended between two reads) is the
// line of the rest. The display, the radios and the graphics processor
// count as the idle part where they draw at rest, and as the rest where
// they draw more. Pure.

#include "history/HistoryRecords.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace history {

// A window whose processors were busy less than this (of all of them) is
// quiet: its power is what the machine draws at rest, give or take.
inline constexpr double kQuietBusyFraction = 0.03;
// The idle power is this low percentile of the quiet windows' powers...
inline constexpr double kIdlePercentile = 0.10;
// ... once there are this many; before, the least power of any window.
inline constexpr std::size_t kLeastQuietWindows = 10;
// The quiet windows learnt from, the newest.
inline constexpr std::size_t kMostQuietWindows = 1440;

// What one application used in a window.
struct AppUse {
  std::string desktopId;  // "firefox.desktop", or empty
  std::string name;
  std::uint64_t cpuUsec = 0;
};

struct WindowUse {
  std::int64_t ms = 0;            // the window's length
  double energyUwh = 0;           // what the battery gave in the window
  std::uint64_t machineUsec = 0;  // every processor's busy time, whoever used it
  std::vector<AppUse> apps;       // each application once
};

bool IsQuiet(std::uint64_t machineUsec, double seconds, int processors);

// The idle power, learnt from the quiet windows.
class IdlePower {
 public:
  // The quiet windows the history holds, newest first: older than any
  // learnt since.
  void LearnFromHistory(const std::vector<std::int64_t>& powersMw);
  void LearnQuiet(std::int64_t powerMw);
  // Any window's power on battery.
  void See(double powerMw);
  // Nothing before the first window.
  std::optional<double> Mw() const;
  std::size_t QuietCount() const { return m_quiet.size(); }

 private:
  std::deque<std::int64_t> m_quiet;  // oldest first
  std::optional<double> m_least;
};

// The lines of a window: the idle first, then the applications that ran
// (by their energy, the largest first), then the rest. Their energies add
// up to the window's, their processor times to the machine's (or the
// applications', where those came out larger).
std::vector<AppShare> SplitWindow(const WindowUse& use, double idleMw);

}  // namespace history

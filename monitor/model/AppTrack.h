#pragma once
// The model's part in the energy per application. While on battery it
// sums up the energy the batteries give (their power between two readings
// of the tick, every few seconds), and at the minute's sample reads each
// application's processor time since the read before (off the UI thread),
// splits the window's energy among the applications, the idle and the rest
// (history/AppEnergy.h) and posts the window to the history, where it adds
// to its hour's rows. The first read of a discharge only sets the start;
// its end (mains back) closes the last window. Where the next read would
// cost more system calls than two a second over its window, it waits for
// later minutes: the window then spans them. On mains nothing is read.

#include "history/AppEnergy.h"
#include "history/HistoryRecorder.h"
#include "platform/Background.h"
#include "platform/files/DesktopNames.h"
#include "platform/proc/AppCpu.h"
#include "platform/sysfs/BatteryDetails.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace monitor {

// Two readings of the batteries further apart than this (a sleep, a
// stalled tick) add no energy.
inline constexpr std::int64_t kLongestEnergyStepMs = 15000;

// The application that took the most of the current discharge.
struct AppLeader {
  std::string name;
  double percent = 0;  // of the discharge's energy so far
};

struct AppTrackOptions {
  // A window shorter than this waits for the next minute (the minute's
  // sample right after the start of a discharge, say); tests make windows
  // of a second.
  std::int64_t shortestWindowMs = 30000;
  int processors = 1;
  // Reads cost at most this many system calls a second, over their
  // windows: with the thread of each and the history's write of its
  // window, under two a second in all.
  double mostReadCallsPerSecond = 1.5;
  // Whether the reads run on a thread of their own; inline otherwise (for
  // a source whose read takes well under a millisecond).
  bool inBackground = true;
};

class AppTrack final : public QObject {
  Q_OBJECT

 public:
  // A null source: nothing is read, nothing recorded.
  AppTrack(std::unique_ptr<platform::AppCpuSource> source, std::unique_ptr<platform::DesktopNames> names,
           AppTrackOptions options);
  ~AppTrack() override;
  AppTrack(const AppTrack&) = delete;
  AppTrack& operator=(const AppTrack&) = delete;

  // The source for this process (units or processes), the names of the
  // environment, the machine's processors.
  static std::unique_ptr<AppTrack> ForThisProcess();

  // Where windows are posted; null while nothing is recorded.
  void SetRecorder(history::Recorder* recorder) { m_recorder = recorder; }

  // Every battery as the tick read them, at wall time now and monotonicMs.
  void TakeBatteries(const std::vector<platform::BatteryDetails>& batteries, bool mains, std::int64_t now,
                     std::int64_t monotonicMs);
  // The minute's sample: the window is closed when it is due.
  void Minute(std::int64_t now, std::int64_t monotonicMs);

  std::optional<AppLeader> Leader() const;
  bool Discharging() const { return m_discharging; }
  // Whether a read is under way, for the tests.
  bool Reading() const { return m_reading; }
  std::uint64_t WindowsDone() const { return m_windowsDone; }

 signals:
  // A window was split and posted (or a start read).
  void WindowDone();

 private:
  struct Closing {
    bool start = false;
    std::int64_t now = 0;
    std::int64_t ms = 0;
    double energyUwh = 0;
  };
  struct Read {
    platform::AppCpuRead cpu;
    std::vector<history::AppUse> apps;
  };

  void BeginDischarge(std::int64_t now, std::int64_t monotonicMs, double powerMw);
  void Accumulate(double powerMw, std::optional<double> energyNowUwh, std::int64_t monotonicMs);
  void Close(std::int64_t now, std::int64_t monotonicMs, bool start);
  void Done(Read read);
  void Apply(const Closing& closing, const Read& read);

  // Used by one thread at a time: the reading one while m_reading.
  std::unique_ptr<platform::AppCpuSource> m_source;
  std::unique_ptr<platform::DesktopNames> m_names;
  AppTrackOptions m_options;
  history::Recorder* m_recorder = nullptr;
  history::IdlePower m_idle;
  bool m_learnt = false;

  bool m_discharging = false;
  std::int64_t m_dischargeStart = 0;
  std::optional<std::int64_t> m_lastEnergyMs;
  double m_lastPowerMw = 0;
  std::optional<double> m_lastEnergyNowUwh;
  double m_pendingUwh = 0;
  std::int64_t m_pendingMs = 0;

  bool m_reading = false;
  // A discharge began while the last one's end was being read.
  bool m_startAfterRead = false;
  Closing m_closing;
  std::optional<std::int64_t> m_lastReadMs;
  int m_lastReadCalls = 0;  // what the next read will likely cost
  std::uint64_t m_windowsDone = 0;

  // The current discharge's energy per line.
  struct Tally {
    std::string name;
    std::int64_t energyUwh = 0;
    bool line = false;  // the idle or the rest
  };
  std::map<std::string, Tally> m_tally;
  std::int64_t m_tallyUwh = 0;

  platform::Task m_task;  // last: ends before the source it reads
};

// The start of the local hour that holds utc.
std::int64_t LocalHourStart(std::int64_t utc);

}  // namespace monitor

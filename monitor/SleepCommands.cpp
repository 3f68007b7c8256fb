// The sleep sessions: the batteries read when logind tells of a sleep, the
// start written before the delay is let go of, and the first fresh reading
// after the wake (told by logind, or seen by the tick in the clocks) ending
// the session; at the start, the last sleep the history holds.

#include "history/SleepReadings.h"
#include "monitor/LumivexDlg.h"
#include "platform/Clock.h"
#include "platform/dbus/Logind.h"
#include "platform/sysfs/BatteryClass.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {

// How often the window looks whether the start has reached the file.
constexpr int kSettledPollMs = 10;

// Shown by the system's own tools as the reason the sleep waits.
QString DelayReason() { return QStringLiteral("Records the battery before the sleep"); }

ClockReading ClocksNow() { return {platform::Now(), platform::MonotonicNowMs()}; }

std::vector<history::SleepEnergy> ReadEnergies() {
  platform::BatteryClass& batteries = platform::Service<platform::BatteryClass>::Get();
  return history::SleepEnergiesOf(batteries.ReadDetails(batteries.EnumerateInterfaces()));
}

bool MainsNow(CLumivexDlg& window) {
  BatteryReading reading{};
  window.Battery->Read(reading);
  return (reading.PowerState & BATTERY_POWER_ON_LINE) != 0;
}

// Null while nothing is recorded.
history::Recorder* RecorderOf(CLumivexDlg& window) { return window.History ? window.History->Recorder() : nullptr; }

bool Post(CLumivexDlg& window, history::Record record) {
  history::Recorder* recorder = RecorderOf(window);
  return recorder != nullptr && recorder->Post(std::move(record));
}

// Lets logind go on once the writer is done with the start, looking without
// ever waiting; the adapter lets go after kSleepReleaseMs in any case, and
// so does the looking.
void ReleaseWhenSettled(CLumivexDlg& window, platform::PowerState::Release release) {
  history::Recorder* recorder = RecorderOf(window);
  if (recorder == nullptr) return release();
  const std::uint64_t ticket = recorder->Posted();
  auto* poll = new QTimer(&window);
  QElapsedTimer elapsed;
  elapsed.start();
  QObject::connect(poll, &QTimer::timeout, poll, [poll, recorder, ticket, elapsed, release] {
    if (!recorder->Settled(ticket) && elapsed.elapsed() < platform::PowerState::kSleepReleaseMs) return;
    poll->stop();
    poll->deleteLater();
    release();
  });
  poll->start(kSettledPollMs);
}

history::SleepRow SleepRowOf(const history::SleepStart& start, const history::SleepEnd& end) {
  return {start.time, end.time, start.mains, end.mains, start.requestedByGadget, start.batteries, end.batteries};
}

void EndSleep(CLumivexDlg& window, std::vector<history::SleepEnergy> energies) {
  monitor::SleepTrack& track = window.Sleeps;
  const history::SleepEnd end{platform::Now(), track.start.time, MainsNow(window), std::move(energies)};
  track.last = report::SessionOf(SleepRowOf(track.start, end));
  track.phase = monitor::SleepPhase::Awake;
  Post(window, end);
  window.RefreshBatteryList(true);
}

// Until a sleep of this session ends, the list shows the file's last one.
void ShowRecordedSleep(CLumivexDlg& window) {
  history::Recorder* recorder = RecorderOf(window);
  if (recorder == nullptr) return;
  const std::optional<history::SleepRow> recorded = recorder->TakeNewestSleep();
  if (!recorded || window.Sleeps.last) return;
  window.Sleeps.last = report::SessionOf(*recorded);
  window.RefreshBatteryList(true);
}

void StartSleep(CLumivexDlg& window, platform::PowerState::Release release) {
  monitor::SleepTrack& track = window.Sleeps;
  window.TickSleep();
  // Asleep again before a fresh reading came: this one ends the last sleep.
  // A sleep whose wake was never seen at all keeps its end unknown.
  std::vector<history::SleepEnergy> energies = ReadEnergies();
  if (track.phase == monitor::SleepPhase::Woken) EndSleep(window, energies);
  track.start = {platform::Now(), MainsNow(window),
                 history::RequestedByGadget(track.requestMs, platform::MonotonicNowMs()), std::move(energies)};
  track.requestMs.reset();
  track.startClocks = ClocksNow();
  track.phase = monitor::SleepPhase::Asleep;
  if (!Post(window, track.start)) return release();
  ReleaseWhenSettled(window, std::move(release));
}

void Woke(CLumivexDlg& window) {
  monitor::SleepTrack& track = window.Sleeps;
  if (track.phase != monitor::SleepPhase::Asleep) return;
  track.phase = monitor::SleepPhase::Woken;
  track.wokeMs = platform::MonotonicNowMs();
  window.TickSleep();
}

}  // namespace

void CLumivexDlg::WatchSleeps() {
  platform::PowerState& power = platform::Service<platform::PowerState>::Get();
  power.HoldSleepDelay(DelayReason());
  const QPointer<CLumivexDlg> self(this);
  power.WatchSleeps(this, {[self](platform::PowerState::Release release) {
                             if (self) StartSleep(*self, std::move(release));
                             else release();
                           },
                           [self] {
                             if (self) Woke(*self);
                           }});
}

void CLumivexDlg::TickSleep() {
  ShowRecordedSleep(*this);
  monitor::SleepTrack& track = Sleeps;
  if (track.phase == monitor::SleepPhase::Asleep && SleptSince(track.startClocks, ClocksNow())) {
    // The wake that logind told went past us, and with it the taking of the
    // delay again.
    track.phase = monitor::SleepPhase::Woken;
    track.wokeMs = platform::MonotonicNowMs();
    platform::Service<platform::PowerState>::Get().HoldSleepDelay(DelayReason());
  }
  if (track.phase != monitor::SleepPhase::Woken) return;
  std::vector<history::SleepEnergy> energies = ReadEnergies();
  if (history::FreshAfterWake(track.start.batteries, energies, platform::MonotonicNowMs() - track.wokeMs))
    EndSleep(*this, std::move(energies));
}

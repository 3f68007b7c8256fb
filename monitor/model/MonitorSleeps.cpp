// The sleep sessions and the power-down requests: the batteries read when
// logind tells of a sleep, the start written before the delay is let go
// of, and the first fresh reading after the wake (told by logind, or seen
// by the tick in the clocks) ending the session; at the start, the last
// sleep the history holds. A power-down stands the tick still until its
// outcome, or the wake, says otherwise.

#include "history/SleepReadings.h"
#include "monitor/model/Monitor.h"
#include "platform/Clock.h"
#include "platform/Log.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace monitor {
namespace {

// How often the model looks whether the start has reached the file.
constexpr int kSettledPollMs = 10;

// Shown by the system's own tools as the reason the sleep waits.
QString DelayReason() { return QStringLiteral("Records the battery before the sleep"); }

ClockReading ClocksNow() { return {platform::Now(), platform::MonotonicNowMs()}; }

history::SleepRow SleepRowOf(const history::SleepStart& start, const history::SleepEnd& end) {
  return {start.time, end.time, start.mains, end.mains, start.requestedByGadget, start.batteries, end.batteries};
}

const char* ActionName(PowerDownAction action) {
  switch (action) {
    case PowerDownAction::Sleep: return "sleep";
    case PowerDownAction::Suspend: return "hibernate";
    case PowerDownAction::PowerOff: return "power off";
    case PowerDownAction::Reboot: return "reboot";
  }
  return "?";
}

bool MainsIn(const BatteryReading& reading) { return (reading.PowerState & BATTERY_POWER_ON_LINE) != 0; }

}  // namespace

bool Monitor::PostToHistory(history::Record record) {
  history::Recorder* recorder = Recorder();
  return recorder != nullptr && recorder->Post(std::move(record));
}

void Monitor::WatchSleeps() {
  platform::PowerState& power = platform::Service<platform::PowerState>::Get();
  power.HoldSleepDelay(DelayReason());
  const QPointer<Monitor> self(this);
  power.WatchSleeps(this, {[self](platform::PowerState::Release release) {
                             if (self) self->StartSleep(std::move(release));
                             else release();
                           },
                           [self] {
                             if (self) self->Woke();
                           }});
}

// Lets logind go on once the writer is done with the start, looking without
// ever waiting; the adapter lets go after kSleepReleaseMs in any case, and
// so does the looking.
void Monitor::ReleaseWhenSettled(platform::PowerState::Release release) {
  history::Recorder* recorder = Recorder();
  if (recorder == nullptr) return release();
  const std::uint64_t ticket = recorder->Posted();
  auto* poll = new QTimer(this);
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

void Monitor::EndSleep(std::vector<history::SleepEnergy> energies, bool mains) {
  const history::SleepEnd end{platform::Now(), m_sleeps.start.time, mains, std::move(energies)};
  m_sleeps.last = report::SessionOf(SleepRowOf(m_sleeps.start, end));
  m_sleeps.phase = SleepPhase::Awake;
  LUMIVEX_LOG("sleep", "ended: %lld s asleep, on %s", static_cast<long long>(end.time - m_sleeps.start.time),
              mains ? "mains" : "battery");
  if (PostToHistory(end)) m_sleepEnds.push_back(Recorder()->Posted());
  ListChangedNow();
}

void Monitor::StartSleep(platform::PowerState::Release release) {
  // The batteries as they are now, not as the last tick left them.
  BatteryReading reading = m_state.Reading;
  std::vector<platform::BatteryDetails> batteries;
  if (m_battery) m_battery->Read(reading, m_battery->FindAll(), batteries);
  std::vector<history::SleepEnergy> energies = history::SleepEnergiesOf(batteries);
  // Asleep again before a fresh reading came: this one ends the last sleep.
  // A sleep whose wake was never seen at all keeps its end unknown.
  if (m_sleeps.phase == SleepPhase::Woken) EndSleep(energies, MainsIn(reading));
  m_sleeps.start = {platform::Now(), MainsIn(reading),
                    history::RequestedByGadget(m_sleeps.requestMs, platform::MonotonicNowMs()), std::move(energies)};
  m_sleeps.requestMs.reset();
  m_sleeps.startClocks = ClocksNow();
  m_sleeps.phase = SleepPhase::Asleep;
  LUMIVEX_LOG("sleep", "going to sleep%s", m_sleeps.start.requestedByGadget ? ", as the gadget asked" : "");
  if (!PostToHistory(m_sleeps.start)) return release();
  ReleaseWhenSettled(std::move(release));
}

void Monitor::Woke() {
  if (m_sleeps.phase != SleepPhase::Asleep) return;
  m_sleeps.phase = SleepPhase::Woken;
  m_sleeps.wokeMs = platform::MonotonicNowMs();
  LUMIVEX_LOG("sleep", "woken, as logind tells");
  // A reading changed already ends the sleep now; the tick's figures wait
  // for the tick.
  BatteryReading apart = m_state.Reading;
  ReadBatteries(apart);
  SleepAfterRead();
}

// Until a sleep of this session ends, the list shows the file's last one;
// a wake that logind told went past us is seen in the clocks.
void Monitor::SleepBeforeRead() {
  if (history::Recorder* recorder = Recorder()) {
    const std::optional<history::SleepRow> recorded = recorder->TakeNewestSleep();
    if (recorded && !m_sleeps.last) {
      m_sleeps.last = report::SessionOf(*recorded);
      ListChangedNow();
    }
  }
  if (m_sleeps.phase == SleepPhase::Asleep && SleptSince(m_sleeps.startClocks, ClocksNow())) {
    // With the wake went the taking of the delay again.
    LUMIVEX_LOG("sleep", "woken, as the clocks tell: logind's word went past");
    m_sleeps.phase = SleepPhase::Woken;
    m_sleeps.wokeMs = platform::MonotonicNowMs();
    platform::Service<platform::PowerState>::Get().HoldSleepDelay(DelayReason());
  }
}

// The tick's read of the batteries ends a sleep once it is fresh.
void Monitor::SleepAfterRead() {
  if (m_sleeps.phase != SleepPhase::Woken) return;
  std::vector<history::SleepEnergy> energies = history::SleepEnergiesOf(m_batteries);
  if (history::FreshAfterWake(m_sleeps.start.batteries, energies, platform::MonotonicNowMs() - m_sleeps.wokeMs))
    EndSleep(std::move(energies), m_readBits && (*m_readBits & BATTERY_POWER_ON_LINE) != 0);
}

void Monitor::ResumeTick() {
  m_state.TickSuspended = false;
  m_awaitingWake = false;
}

void Monitor::CatchMissedWake() {
  if (m_state.TickSuspended && m_awaitingWake && SleptSince(m_suspendedAt, ClocksNow())) ResumeTick();
}

void Monitor::Request(PowerDownAction action) {
  // No privilege to enable: logind asks polkit about the caller itself, and
  // the request is made non-interactive.
  platform::PowerState& power = platform::Service<platform::PowerState>::Get();
  // The sleep that follows is the gadget's own.
  const bool sleeps = TickAfterRequest(action, platform::RequestOutcome::Accepted) == TickAfter::ResumeOnWake;
  if (sleeps) m_sleeps.requestMs = platform::MonotonicNowMs();
  const QPointer<Monitor> self(this);
  // The action at the critical level says once when it was not taken.
  const std::optional<CriticalAction> critical = std::exchange(m_criticalAsking, std::nullopt);
  LUMIVEX_LOG("power", "asking logind to %s", ActionName(action));
  power.Request(RowOf(action).request, this, [&power, self, action, critical](platform::RequestOutcome outcome) {
    LUMIVEX_LOG("power", "logind answered %d", static_cast<int>(outcome));
    if (!self) return;
    if (outcome != platform::RequestOutcome::Accepted) self->m_sleeps.requestMs.reset();
    if (critical && outcome != platform::RequestOutcome::Accepted) self->m_criticalRefused = critical;
    switch (TickAfterRequest(action, outcome)) {
      case TickAfter::ResumeNow: self->ResumeTick(); break;
      case TickAfter::ResumeOnWake:
        self->m_awaitingWake = true;
        power.AfterWake(self.data(), [self] {
          if (self) self->ResumeTick();
        });
        break;
      case TickAfter::StaysIdle: break;
    }
  });
}

void Monitor::PowerDown(PowerDownAction action) {
  const PowerDownRow& row = RowOf(action);
  m_state.TickSuspended = true;
  // Read at the press: a reply that arrives only after the wake must still
  // see the sleep between.
  m_suspendedAt = ClocksNow();
  m_awaitingWake = false;
  const SettingsGroup& group = m_settings.Group;
  const bool switchesPlan = row.prepares && group.ChangePowerPlanOnPowerDown;
  // The plan is switched before the machine goes down: the request waits
  // for the daemon's answer to the switch (bounded by the switch's timeout).
  const QPointer<Monitor> self(this);
  if (switchesPlan)
    m_plans.ActivateThen(group.PowerPlanOnPowerDown, this, [self, action] {
      if (self) self->Request(action);
    });
  if (row.prepares && m_settings.AutoMesure) RestartMesure();
  if (!switchesPlan) Request(action);
}

}  // namespace monitor

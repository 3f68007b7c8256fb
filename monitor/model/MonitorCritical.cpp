// The action at the critical level: the tick's inputs gathered (the charge
// of all batteries, how old their reading is, how long their set has
// stood, the source), the decision applied, and the request made through
// the power buttons' own path.

#include "monitor/model/Monitor.h"

#include "battery/Percent.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace monitor {
namespace {

PowerDownAction PowerDownOf(CriticalAction action) {
  switch (action) {
    case CriticalAction::Sleep: return PowerDownAction::Sleep;
    case CriticalAction::Hibernate: return PowerDownAction::Suspend;
    case CriticalAction::ShutDown:
    case CriticalAction::Nothing: break;
  }
  return PowerDownAction::PowerOff;
}

const char* NameOf(CriticalAction action) {
  switch (action) {
    case CriticalAction::Sleep: return "sleep";
    case CriticalAction::Hibernate: return "hibernate";
    case CriticalAction::ShutDown: return "shut down";
    case CriticalAction::Nothing: break;
  }
  return "nothing";
}

// All batteries together: nothing while any of them cannot tell its energy.
std::optional<double> TotalPercent(const std::vector<platform::BatteryDetails>& batteries) {
  std::uint64_t now = 0;
  std::uint64_t full = 0;
  for (const platform::BatteryDetails& battery : batteries) {
    if (!battery.energyNowUwh || !battery.energyFullUwh) return std::nullopt;
    now += *battery.energyNowUwh;
    full += *battery.energyFullUwh;
  }
  if (full == 0) return std::nullopt;
  return PercentOf(now, full);
}

std::vector<std::string> NamesOf(const std::vector<platform::BatteryDetails>& batteries) {
  std::vector<std::string> names;
  for (const platform::BatteryDetails& battery : batteries) names.push_back(battery.name);
  return names;
}

bool StateKnown(const BatteryReading& reading) { return reading.StatusError == 0; }

}  // namespace

void Monitor::NoteBatteriesRead(std::int64_t now) {
  m_detailsAt = now;
  std::vector<std::string> names = NamesOf(m_batteries);
  if (names == m_batteryNames && !m_batteryNames.empty()) return;
  m_batteryNames = std::move(names);
  m_batterySetSince = now;
}

// While the countdown runs, and near the level, every tick reads the
// batteries: the decision never waits on a reading the history took.
bool Monitor::CriticalWantsBatteries(const BatteryReading& reading) const {
  if (m_critical.Action == CriticalAction::Nothing || m_alerts.CriticalBatteryPercent <= 0) return false;
  if (m_criticalState.phase == CriticalPhase::Armed) return true;
  const double percent = ChargePercent(reading);
  return percent >= 0.0 && percent < static_cast<double>(m_alerts.CriticalBatteryPercent + kRearmPoints);
}

CriticalActionInputs Monitor::CriticalInputs(std::int64_t now) const {
  const BatteryReading& reading = m_state.Reading;
  const bool known = StateKnown(reading);
  CriticalActionInputs in;
  in.now = now;
  in.percent = m_detailsAt ? TotalPercent(m_batteries) : std::nullopt;
  in.readingAgeSeconds = m_detailsAt ? now - *m_detailsAt : 0;
  in.batteriesSteadySeconds = now - m_batterySetSince;
  in.mains = known && (reading.PowerState & BATTERY_POWER_ON_LINE) != 0;
  in.onBattery = known && !in.mains && (reading.PowerState & BATTERY_DISCHARGING) != 0;
  in.resumed = m_criticalLastTick && (now - *m_criticalLastTick > kResumeGapSeconds || now < *m_criticalLastTick);
  in.cancelled = m_criticalCancelled;
  return in;
}

std::optional<AlertNotice> Monitor::DecideCriticalAction(std::optional<Alert>& batteryAlert) {
  const std::int64_t now = platform::Now();
  const QString title = CriticalBatteryBalloon(0.0).title;
  std::optional<AlertNotice> notice;
  // What became of the countdown takes the place of the alert that told it,
  // which would otherwise stay saying what no longer comes.
  if (m_criticalRefused) {
    notice = AlertNotice{AlertKind::Critical, CriticalActionRefusedText(*m_criticalRefused), title};
    m_criticalRefused.reset();
  }
  const CriticalActionInputs in = CriticalInputs(now);
  const CriticalActionDecision decision =
      ::DecideCriticalAction(in, m_criticalState, m_critical, m_alerts.CriticalBatteryPercent);
  m_criticalState = decision.state;
  m_criticalCancelled = false;
  m_criticalLastTick = now;
  const CriticalAction action = m_critical.Action;
  switch (decision.step) {
    case CriticalStep::None: break;
    case CriticalStep::Announce: {
      LUMIVEX_LOG("power", "critical level at %.1f %%: to %s in %d s", in.percent.value_or(-1.0), NameOf(action),
                  m_critical.DelaySeconds);
      // The critical alert of this tick says it, or a critical alert of its
      // own does (it was shown before, at a crossing of the first battery).
      const bool critical = batteryAlert && batteryAlert->kind == AlertKind::Critical;
      Balloon balloon = critical ? batteryAlert->balloon : CriticalBatteryBalloon(in.percent.value_or(0.0));
      if (critical) batteryAlert.reset();
      balloon.text += QLatin1Char('\n') + CriticalActionPlanText(action, m_critical.DelaySeconds);
      notice = AlertNotice{.kind = AlertKind::Critical,
                           .text = balloon.text,
                           .title = balloon.title,
                           .urgent = true,
                           .action = AlertNotice::Action::CancelCriticalAction,
                           .actionLabel = CriticalActionCancelLabel()};
      break;
    }
    case CriticalStep::Request:
      LUMIVEX_LOG("power", "critical level at %.1f %% for %d s: asking to %s", in.percent.value_or(-1.0),
                  m_critical.DelaySeconds, NameOf(action));
      m_criticalRequestDue = true;
      break;
    case CriticalStep::CancelledByUser:
    case CriticalStep::CalledOff:
      LUMIVEX_LOG("power", "the %s at the critical level called off%s", NameOf(action),
                  decision.step == CriticalStep::CalledOff ? ": mains or charge back" : " by the user");
      notice = AlertNotice{AlertKind::Critical, CriticalActionCancelledText(action), title};
      break;
  }
  return notice;
}

void Monitor::RequestCriticalAction() {
  m_criticalRequestDue = false;
  m_criticalAsking = m_critical.Action;
  PowerDown(PowerDownOf(m_critical.Action));
}

void Monitor::CancelCriticalAction() {
  if (m_criticalState.phase == CriticalPhase::Armed) m_criticalCancelled = true;
}

void Monitor::ApplyBatteryCare(const AlertSettings& alerts, const TraySettings& tray,
                               const CriticalActionSettings& critical) {
  // As the file would give them: the page checks the same bounds.
  m_alerts = BoundedAlertSettings(alerts);
  m_tray = tray;
  m_critical = critical;
}

}  // namespace monitor

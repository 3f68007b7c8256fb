/*
 * Runs the monitor's once-a-second tick and the window's commands on one shared state. A tick
 * first deals with a sleep in progress, then samples the processor, memory, plan and batteries,
 * and from those figures advances the measurement, the history's estimate, the rules and the
 * alerts, in that order. StartSampling must come before the first tick, so that the tick has a
 * battery device and earlier figures to compare with. While a tick runs, m_tick points at its
 * result, which lets a step deep inside put a new battery list there. Plan changes are told to the
 * history before they are made, whether a rule or the button asks.
 */
#include "monitor/model/Monitor.h"

#include "battery/MesureFile.h"
#include "history/HistorySettings.h"
#include "history/HistoryStore.h"
#include "monitor/model/EstimateText.h"
#include "monitor/model/Peripherals.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/dbus/PowerSchemes.h"
#include "platform/dbus/UPowerDevices.h"
#include "platform/sysfs/ChargeLimit.h"
#include "rules/Rules.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace monitor {
namespace {

constexpr char kProcessorCounterPath[] = "\\Processor(_Total)\\% Processor Time";
// The status query's record size, as the memory status asks for it.
constexpr std::uint32_t kMemoryStatusLength = 64;
// Looking for batteries costs more than reading them: a battery put in is
// found within this time (at once after a resume or a change of source).
constexpr std::int64_t kFindBatteriesEverySeconds = 60;
// How long the end of the gadget waits for a textfile still being written.
constexpr int kTextfileExitWaitMs = 1000;
// Only these bits of a power state count when ReadBatteries looks for a change of source; a change
// in another bit alone does not set off a new search or a read of the details.
constexpr std::uint32_t kSourceBits = BATTERY_POWER_ON_LINE | BATTERY_CHARGING | BATTERY_DISCHARGING;
constexpr std::int64_t kMinute = 60;
// Added before the division by kMinute, so that seconds round to the nearest minute instead of
// down.
constexpr std::int64_t kHalfMinute = 30;

// The critical kind alone is urgent. The action and its label keep their defaults, so a notice
// made here has no button.
AlertNotice NoticeOf(const Alert& alert) {
  return {alert.kind, alert.balloon.text, alert.balloon.title, alert.kind == AlertKind::Critical};
}

// The directory name the details carry: what follows the path's last slash.
std::string NameOf(const std::string& path) {
  // "/a/b/BAT0" gives "BAT0"; a path without a slash comes back whole.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Monitor::Monitor() {
  // The plan is kept by listening to the daemon; starting now lets the
  // first tick already know it, without waiting here.
  platform::Service<platform::PowerSchemes>::Get().Prepare();
  platform::Service<platform::PowerDevices>::Get().Prepare();

  m_ini.ReadBool(SettingsKeys::kMesureBattery, SettingsKeys::kAutoMesure, false, m_settings.AutoMesure);
  m_ini.ReadBool(SettingsKeys::kPowerPlan, SettingsKeys::kAutoChange, false, m_settings.AutoChange);
  m_ini.ReadBool(SettingsKeys::kMainWindow, SettingsKeys::kCanMove, true, m_settings.CanMove);
  // Load gets the group alone, so the group must already point at the file. m_ini is declared
  // before m_settings and so outlives it.
  m_settings.Group.File = &m_ini;
  ::Settings::Load(m_settings.Group);
  LoadAlertSettings(m_ini, m_alerts);
  LoadTraySettings(m_ini, m_tray);
  LoadCriticalActionSettings(m_ini, m_critical);
  m_export = LoadExportSettings(m_ini);
  // Needs the alert settings loaded above. The percentage is passed by value: a later change to
  // m_alerts does not reach this track.
  m_history = std::make_unique<HistoryTrack>(m_ini, m_alerts.CriticalBatteryPercent);
}

Monitor::~Monitor() {
  m_ini.Profiles.clear();
  m_counters.Close();
}

void Monitor::LoadMesure() { LoadMesureFile(m_state.Mesure, m_ini.StateDirectory); }

void Monitor::ReadMemoryStatus() {
  m_state.MemoryStatus.dwLength = kMemoryStatusLength;
  platform::Service<platform::MemoryStatus>::Get().GlobalMemoryStatusEx(m_state.MemoryStatus);
}

void Monitor::StartSampling() {
  m_battery = std::make_unique<BatteryDevice>(this);
  m_battery->Enumerate();

  m_counters.Add(kProcessorCounterPath, kProcessorCounterKey);
  // Processor time is a share of the span between two collections; this first one gives the first
  // tick its starting point.
  m_counters.Collect();

  m_state.CurrentPlan = m_plans.GetActive();
  // The track starts with the plan just read as both current and told, so the first NextPlanTrack
  // does not set out from an empty track.
  m_planTrack.current = m_state.CurrentPlan;
  m_planTrack.told = m_state.CurrentPlan;
  // The first tick moves this reading into PreviousReading; without it the rules and alerts would
  // compare with a zeroed one.
  m_battery->Read(m_state.Reading);

  WatchSleeps();
}

void Monitor::Stop(std::int64_t now) {
  if (m_history) m_history->Stop(now);
}

// The other functions test m_history for null: from here on Estimate gives its empty default,
// OnMains says false and Recorder is null.
void Monitor::DropHistory() { m_history.reset(); }

// Returns a reference, so the answer without a history has to be a static object that outlives the
// call.
const history::Estimate& Monitor::Estimate() const {
  static const history::Estimate kNone;
  return m_history ? m_history->Current() : kNone;
}

ListFigures Monitor::List() const {
  const AppTrack* apps = m_history ? m_history->Apps() : nullptr;
  return {m_state.Reading,
          m_state.Mesure,
          Estimate(),
          OnMains(),
          m_sleeps.last,
          ChargeLimit(),
          apps != nullptr ? apps->Leader() : std::nullopt};
}

ChargeLimitNow Monitor::ChargeLimit() const {
  return ChargeLimitOf(platform::Service<platform::PowerDevices>::Get().Devices(), m_batteries);
}

void Monitor::ListChangedNow() {
  if (m_tick != nullptr) {
    m_tick->list = List();
    return;
  }
  emit ListChanged();
}

TickResult Monitor::Tick(const TickInputs& in) {
  TickResult result;
  // Points at a local, so each return below clears it first; a pointer left behind would make
  // ListChangedNow write into a dead result.
  m_tick = &result;
  CatchMissedWake();
  SleepBeforeRead();
  if (!m_state.TickSuspended) {
    result.samples = Sample();
  } else if (m_sleeps.phase == SleepPhase::Woken) {
    // Waiting for the fresh reading that ends the sleep; the figures of
    // the tick stand still meanwhile.
    BatteryReading apart = m_state.Reading;
    // Reads into a copy, so m_state.Reading keeps its value from before the sleep. m_batteries,
    // m_batteriesRead and m_readBits are still updated, and SleepAfterRead runs with them.
    ReadBatteries(apart);
  }
  SleepAfterRead();
  if (m_state.TickSuspended) {
    m_tick = nullptr;
    return result;
  }
  result.sampled = true;

  const BatteryReading& reading = m_state.Reading;
  const double percent = ChargePercent(reading, result.samples.charge);
  const QString word = ChargeWordOf(reading.PowerState);
  if (m_state.Mesure.State == Measuring) m_state.Mesure.Sample(reading);
  // Comes after the measurement's sample, so the list includes it, but before TickHistory, so the
  // estimate is the one standing before this tick's advance.
  if (in.listDue) result.list = List();

  // Shifted before the new value goes in, as the rules compare the two. Both begin at -1.
  m_state.PreviousCapacityPercent = m_state.CapacityPercent;
  m_state.CapacityPercent = percent;
  result.tip = TipText(word, percent, result.samples.plan);
  result.tipDescription = TickHistory();
  if (result.tipDescription) m_restTip = *result.tipDescription;
  // The line says the minutes, not the rate: it is made anew when they or
  // the tip change, which is seldom.
  const history::Estimate& estimate = Estimate();
  // Rounded to the minute: 5370 to 5429 seconds all give 90, so the line stays as it is through
  // that span. The stored key begins at minute -1, which an estimate of 0 seconds (minute 0)
  // already differs from.
  const ShortKey key{estimate.kind, estimate.toLimit, (estimate.seconds + kHalfMinute) / kMinute};
  if (key != m_tipLineKey || result.tip != m_tip) {
    m_tipLineKey = key;
    m_tip = result.tip;
    m_tipLine = TipLine(m_tip, estimate);
  }
  result.restTip = m_restTip;
  result.tipLine = m_tipLine;

  ApplyRules(DecideRules({.CurrentPlan = m_state.CurrentPlan,
                          .PreviousPlan = m_state.PreviousPlan,
                          .PowerState = reading.PowerState,
                          .PreviousPowerState = m_state.PreviousReading.PowerState,
                          .CapacityPercent = m_state.CapacityPercent,
                          .PreviousCapacityPercent = m_state.PreviousCapacityPercent,
                          .ChargeWord = word,
                          .LastBalloonText = in.lastBalloonText,
                          .LastBalloonTime = in.lastBalloonTime,
                          .Now = platform::Now(),
                          .AutoChange = m_settings.AutoChange,
                          .AnnouncedStep = m_announcedStep},
                         m_settings.Group),
             result);

  // Must precede DecideAlerts, which judges the devices from result.peripherals.
  result.peripherals = PeripheralsOf(platform::Service<platform::PowerDevices>::Get().Devices());
  DecideAlerts(result);
  TickTextfile();
  // Cleared before the critical request, so that a list change from then on goes out by the
  // signal.
  m_tick = nullptr;
  if (m_criticalRequestDue) RequestCriticalAction();
  return result;
}

Samples Monitor::Sample() {
  Samples samples;
  m_counters.Collect();
  samples.processorCounter = m_counters.Counters().count(kProcessorCounterKey) != 0;
  if (samples.processorCounter) samples.processorValue = m_counters.Value(kProcessorCounterKey);

  // Filled apart and copied only on success: a failed query leaves the last good figures in place.
  platform::MEMORYSTATUSEX memory{};
  memory.dwLength = kMemoryStatusLength;
  if (platform::Service<platform::MemoryStatus>::Get().PhysicalMemoryStatus(memory)) m_state.MemoryStatus = memory;
  samples.memoryTotal = m_state.MemoryStatus.ullTotalPhys;
  samples.memoryAvailable = m_state.MemoryStatus.ullAvailPhys;

  m_planTrack = NextPlanTrack(m_planTrack, m_plans.ToldActive());
  m_state.CurrentPlan = m_planTrack.current;
  m_state.PreviousPlan = m_planTrack.previous;
  samples.plan = m_state.CurrentPlan;

  // Must come before the read, which overwrites Reading. With no battery device ReadBatteries
  // returns at once, and the two readings are then equal.
  m_state.PreviousReading = m_state.Reading;
  ReadBatteries(m_state.Reading);
  samples.reading = m_state.Reading;
  if (m_battery) samples.charge = m_battery->Charge;
  return samples;
}

// One read a tick: the first battery's reading, and in the same read of
// each supply every battery's details when anything wants them this tick
// (the history every few seconds, a change of source, a sleep's end).
void Monitor::ReadBatteries(BatteryReading& reading) {
  // Cleared first, so that on an early return TickHistory passes null instead of offering old
  // details as new.
  m_batteriesRead = false;
  if (!m_battery) return;
  const std::int64_t now = platform::Now();
  // With a last read at 100, a read at 105 is ordinary and one at 106 is a resume. A clock set
  // back counts as a resume too; the first read does not.
  const bool resumed = m_lastRead && (now - *m_lastRead > kResumeGapSeconds || now < *m_lastRead);
  m_lastRead = now;
  if (!m_lastFind || resumed || now < *m_lastFind || now - *m_lastFind >= kFindBatteriesEverySeconds)
    FindBatteries(now);
  // A copy, because m_readBits is overwritten below while sourceChanged is still needed. Empty on
  // the first read: the details are then wanted, yet no change of source is seen.
  const std::optional<std::uint32_t> before = m_readBits;
  const auto sourceChanged = [&before](const BatteryReading& r) {
    return before && *before != (r.PowerState & kSourceBits);
  };
  // The callback decides from the reading just handed to it, so a change of source brings the
  // details in the same tick.
  m_battery->Read(
      reading, m_interfaces,
      [&](const BatteryReading& r) {
        return !before || sourceChanged(r) || m_sleeps.phase == SleepPhase::Woken ||
               (m_history && m_history->WantsBatteries(now, r.PowerState)) || CriticalWantsBatteries(r);
      },
      m_batteries, m_batteriesRead);
  if (m_batteriesRead) NoteBatteriesRead(now);
  m_readBits = reading.PowerState & kSourceBits;
  // A change of source is when a battery is put in or taken out: the set
  // is looked at again, and read again only when it changed.
  if (!sourceChanged(reading)) return;
  std::vector<std::string> found = m_battery->FindAll();
  m_lastFind = now;
  // The comparison heeds order as well. With the same set, the details read above stand.
  if (found == m_interfaces) return;
  m_interfaces = std::move(found);
  m_batteries = m_battery->ReadDetails(m_interfaces);
  NoteBatteriesRead(now);
}

void Monitor::FindBatteries(std::int64_t now) {
  m_interfaces = m_battery->FindAll();
  // Noted even when nothing was found, so an empty result is not searched again every tick.
  m_lastFind = now;
}

std::optional<QString> Monitor::TickHistory() {
  // False from Tick means the estimate stands, and the caller then keeps its last text. The
  // batteries are lent by pointer, and only when this tick read them.
  if (!m_history || !m_history->Tick({platform::Now(), m_state.Reading.PowerState, PlanProfile(m_state.CurrentPlan),
                                      m_batteriesRead ? &m_batteries : nullptr}))
    return std::nullopt;
  return EstimateTip(m_history->Current());
}

void Monitor::ApplyRules(const RuleActions& actions, TickResult& result) {
  // Goes back into DecideRules on the next tick, so the rules know which step is already
  // announced.
  m_announcedStep = actions.announcedStep;
  for (const Balloon& balloon : actions.balloons) result.notices.push_back({balloon.text, balloon.title});
  if (actions.autoModeOn) {
    SetAutoChange(true);
    result.autoModeOn = true;
  }
  if (actions.plan) {
    LUMIVEX_LOG("power", "a rule asks for profile %s", PlanProfile(*actions.plan));
    // Noted before Activate, so that the history can take the change that follows as the gadget's
    // own.
    NotePlanRequest(*actions.plan, history::changers::kRule);
    m_plans.Activate(*actions.plan);
  }
}

void Monitor::DecideAlerts(TickResult& result) {
  // The limit matters only when charging has just stopped.
  std::optional<int> threshold;
  // Only the first battery's limit is looked up, matched by name; without a match the threshold
  // stays empty. The charging bits are among kSourceBits, so their change has also made
  // ReadBatteries ask for fresh details.
  if (ChargingStopped(m_state.PreviousReading.PowerState, m_state.Reading.PowerState) && m_battery &&
      !m_battery->DevicePaths.empty()) {
    const std::string first = NameOf(m_battery->DevicePaths.front());
    for (const platform::BatteryDetails& battery : m_batteries) {
      if (battery.name == first) threshold = platform::ChargeEndThreshold(battery);
    }
  }
  const AlertDecision battery = ::DecideAlerts({.PowerState = m_state.Reading.PowerState,
                                                .PreviousPowerState = m_state.PreviousReading.PowerState,
                                                .CapacityPercent = m_state.CapacityPercent,
                                                .ChargeEndThreshold = threshold,
                                                .Now = platform::Now()},
                                               m_alertsShown, m_alerts);
  // Starts from the state the battery decision left, and its own state is the one kept. Starting
  // from m_alertsShown would lose what the battery decision just changed.
  const AlertDecision devices = DecideDeviceAlerts(result.peripherals, battery.state, m_alerts);
  m_alertsShown = devices.state;
  if (battery.closeCritical) {
    LUMIVEX_LOG("alert", "mains power is back: the critical alert goes");
    // An empty text takes the notification away. It is pushed first, so a critical notice added
    // further down is not closed by it.
    result.alerts.push_back({AlertKind::Critical, {}, {}});
  }
  // The action at the critical level may take this tick's critical alert
  // into its own notice, in the same notification.
  std::optional<Alert> batteryAlert = battery.alert;
  // May empty batteryAlert, so it must run before the loop that sends the alerts.
  const std::optional<AlertNotice> critical = DecideCriticalAction(batteryAlert);
  for (const std::optional<Alert>& alert : {devices.alert, batteryAlert}) {
    if (!alert) continue;
    LUMIVEX_LOG("alert", "%s", qUtf8Printable(alert->balloon.text));
    result.alerts.push_back(NoticeOf(*alert));
  }
  if (critical) result.alerts.push_back(*critical);
}

void Monitor::TickTextfile() {
  history::Recorder* recorder = Recorder();
  // A recorder that is not null also proves m_history is set, which the next line relies on. A
  // started task holds back a second write.
  if (m_export.TextfileDir.empty() || recorder == nullptr || m_textfileTask.Started()) return;
  const std::optional<std::uint64_t> first = m_history->FirstSample();
  // Counts the sleep ends already stored: with tickets 4 and 9 posted and only 4 settled, the
  // count is 1. It grows when 9 settles, which tells the schedule of a newly stored sleep.
  const std::uint64_t sleepEnds = static_cast<std::uint64_t>(std::count_if(
      m_sleepEnds.begin(), m_sleepEnds.end(), [recorder](std::uint64_t ticket) { return recorder->Settled(ticket); }));
  const report::TextfileMoment moment{
      platform::Now(), true,
      first && recorder->Settled(*first) && recorder->Counts().state == history::RecorderState::Recording, sleepEnds};
  if (!report::TextfileDue(m_textfile, moment)) return;
  m_textfile = report::TextfileBegun(m_textfile, moment);
  // The folder, file, time and days are worked out here and captured by value, so the background
  // work does not touch m_ini or other members of the monitor.
  const std::filesystem::path folder(m_export.TextfileDir);
  const std::filesystem::path file = std::filesystem::path(m_ini.StateDirectory) / history::kHistoryFileName;
  const int minuteDays = history::LoadHistorySettings(m_ini).Keep.minuteDays;
  // Bounded at exit: the figures of a run that ends are not worth a wait.
  m_textfileTask = platform::RunInBackground(
      platform::AtExit::WaitAtMost(kTextfileExitWaitMs), this,
      [folder, file, now = moment.now, minuteDays] { return report::WriteTextfile(folder, file, now, minuteDays); },
      [this, folder](report::TextfileOutcome outcome) {
        // Ends the task's started state, without which the check at the top would hold back later
        // writes.
        m_textfileTask.Finish();
        LUMIVEX_LOG("export", "%s: %d", report::kTextfileName, static_cast<int>(outcome));
        if (const std::optional<std::string> line = report::TextfileComplaint(m_textfile, outcome, folder))
          std::fprintf(stderr, "%s\n", line->c_str());
      });
}

void Monitor::NotePlanRequest(PlanIndex plan, const char* by) {
  // A value that is no plan has no profile to name, so nothing is noted.
  if (!m_history || !IsPlan(plan)) return;
  m_history->NoteProfileRequest(PlanProfile(plan), by, platform::Now());
}

void Monitor::SetAutoChange(bool on) {
  m_settings.AutoChange = on;
  m_ini.WriteBool(SettingsKeys::kPowerPlan, SettingsKeys::kAutoChange, on);
}

void Monitor::ChoosePlan(PlanIndex plan) {
  LUMIVEX_LOG("power", "the button asks for profile %s", PlanProfile(plan));
  NotePlanRequest(plan, history::changers::kButton);
  m_plans.Activate(plan);
  // The next tick's rules get AutoChange as false, so the automatic mode does not override the
  // choice made by hand.
  SetAutoChange(false);
}

void Monitor::StartMesure() {
  BatteryMesure& mesure = m_state.Mesure;
  if (mesure.State != Measuring) {
    // Only an idle measurement takes a new starting point; a stopped one goes on from its old
    // start reading and time. When already measuring, the call just adds a sample.
    if (mesure.State == Idle) {
      mesure.StartReading = m_state.Reading;
      mesure.StartTime = platform::Now();
    }
    mesure.State = Measuring;
    SaveMesureFile(mesure, m_ini.StateDirectory);
  }
  if (mesure.State == Measuring) mesure.Sample(m_state.Reading);
}

void Monitor::StopMesure() {
  if (m_state.Mesure.State == Measuring) m_state.Mesure.State = Stopped;
}

void Monitor::ResetMesure() {
  // A running measurement must be stopped first, otherwise the call does nothing. Once idle, the
  // next StartMesure takes a new start.
  if (m_state.Mesure.State != Stopped) return;
  m_state.Mesure.State = Idle;
  DeleteMesureFile(m_ini.StateDirectory);
}

void Monitor::ToggleAutoMesure() {
  m_settings.AutoMesure = !m_settings.AutoMesure;
  m_ini.WriteBool(SettingsKeys::kMesureBattery, SettingsKeys::kAutoMesure, m_settings.AutoMesure);
}

void Monitor::RestartMesure() { m_state.Mesure.Restart(m_state.Reading, m_ini.StateDirectory); }

}  // namespace monitor

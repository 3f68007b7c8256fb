#pragma once
// The monitor's state and its once-a-second tick, apart from the window
// that shows them. Each tick the window gathers what only it knows (the
// gauge's shown load, the last balloon, whether the list is due), calls
// Tick, and applies the one result; a command of the window calls one
// function here and shows what changed. Everything the tick keeps from one
// second to the next lives here: the readings and charge figures, the plan
// track, the measurement, the alerts announced, the battery history and the
// sleep sessions. Lives on the UI thread, as the window does.

#include "battery/BatteryDevice.h"
#include "battery/BatteryMesure.h"
#include "battery/BatteryReading.h"
#include "battery/ChargeLimit.h"
#include "history/Estimate.h"
#include "monitor/model/CounterQuery.h"
#include "monitor/model/HistoryTrack.h"
#include "monitor/model/SleepTrack.h"
#include "monitor/model/TickFigures.h"
#include "platform/Background.h"
#include "platform/dbus/Logind.h"
#include "platform/proc/MemoryStatus.h"
#include "power/PowerDown.h"
#include "power/PowerPlans.h"
#include "report/SleepDrain.h"
#include "report/TextfileExport.h"
#include "rules/Alerts.h"
#include "rules/CriticalAction.h"
#include "settings/AlertSettings.h"
#include "settings/ExportSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct RuleActions;

namespace monitor {

// The figures of the tick, under the names the panel's design gives them.
struct MonitorState {
  BatteryMesure Mesure;
  BatteryReading Reading{};
  BatteryReading PreviousReading{};
  double CapacityPercent = -1.0;
  double PreviousCapacityPercent = -1.0;
  PlanIndex CurrentPlan = kPlanNone;
  PlanIndex PreviousPlan = kPlanNone;
  platform::MEMORYSTATUSEX MemoryStatus{};
  // A power-down is under way: the tick stands still.
  bool TickSuspended = false;
};

// What the battery list shows.
struct ListFigures {
  BatteryReading reading{};
  BatteryMesure mesure;
  history::Estimate estimate;
  bool mains = false;
  std::optional<report::SleepSession> lastSleep;
  ChargeLimitNow chargeLimit;
  std::optional<AppLeader> leader;
};

// What the window knows that the tick needs.
struct TickInputs {
  // The processor gauge's value, kept while the counter cannot tell.
  double shownLoad = 0.0;
  QString lastBalloonText;
  std::int64_t lastBalloonTime = 0;
  // The battery list is open and due its timed refresh.
  bool listDue = false;
};

// A balloon of the notification icon.
struct Notice {
  QString text;
  QString title;
};

// An alert, in the notification of its kind: shown, replacing that kind's
// last one, or taken away (an empty text).
struct AlertNotice {
  // What the notification's one button does, where the desktop offers
  // buttons.
  enum class Action { None, CancelCriticalAction };
  AlertKind kind = AlertKind::Low;
  QString text;
  QString title;
  // Stays until taken away, as a critical notification does.
  bool urgent = false;
  Action action = Action::None;
  QString actionLabel = QString();
};

// What one tick asks the window to show.
struct TickResult {
  // False while a power-down is under way: only the list may change then.
  bool sampled = false;
  Samples samples;
  QString tip;
  // The estimate's part of the tooltip, when it was worked out anew.
  std::optional<QString> tipDescription;
  // The estimate in words for the REST gauge's tooltip ("残り 3:25 · 8.5 W"),
  // and the tray's tip in one line with it, for a tray that shows only the
  // title of a tooltip; both every tick, the view sets them when changed.
  QString restTip;
  QString tipLine;
  // The balloons of the rules, in the order they are to be shown.
  std::vector<Notice> notices;
  // The alerts, each kind apart from the balloons and from the other kinds.
  std::vector<AlertNotice> alerts;
  // A rule turned the automatic plan mode on.
  bool autoModeOn = false;
  std::vector<DeviceCharge> peripherals;
  // The battery list, to be shown anew with these figures.
  std::optional<ListFigures> list;
};

class Monitor final : public QObject {
  Q_OBJECT

 public:
  // The processor counter's key in the counter map, added at start-up and
  // read by the tick.
  static constexpr char kProcessorCounterKey[] = "CPU_A";

  // Reads the settings; starts connecting to the services whose answers
  // the first tick wants.
  Monitor();
  ~Monitor() override;
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // Start-up, in the window's order: the measurement file; the memory
  // status for the layout; then the battery, the processor counter with a
  // first sample, the plan and the battery read, and the sleeps watched.
  void LoadMesure();
  void ReadMemoryStatus();
  void StartSampling();

  TickResult Tick(const TickInputs& inputs);
  // Ends the history with a stop; the window is going.
  void Stop(std::int64_t now);
  // The tick without the history and the estimate from now on, so that a
  // benchmark can tell their share of its cost.
  void DropHistory();

  // Commands.
  void SetAutoChange(bool on);
  // A plan chosen by hand ends the automatic mode.
  void ChoosePlan(PlanIndex plan);
  void StartMesure();
  void StopMesure();
  void ResetMesure();
  void ToggleAutoMesure();
  // Restarts the measurement from the reading, as before a power-down.
  void RestartMesure();
  // The power-down once confirmed: the tick stands still, the plan is
  // switched where set, the measurement restarted where set, the request
  // made; the tick resumes as the outcome says.
  void PowerDown(PowerDownAction action);
  // The user called off the action at the critical level; the next tick
  // says so.
  void CancelCriticalAction();
  // The settings of the battery page, in force from now on (the history's
  // from the next start).
  void ApplyBatteryCare(const AlertSettings& alerts, const TraySettings& tray, const CriticalActionSettings& critical);

  const MonitorState& State() const { return m_state; }
  ::Settings& Settings() { return m_settings; }
  const ::Settings& Settings() const { return m_settings; }
  SettingsFile& Ini() { return m_ini; }
  const SettingsFile& Ini() const { return m_ini; }
  const TraySettings& Tray() const { return m_tray; }
  const AlertSettings& Alerts() const { return m_alerts; }
  const CriticalActionSettings& CriticalActionSetting() const { return m_critical; }
  const CriticalActionState& CriticalState() const { return m_criticalState; }
  // The charge limit in force, from UPower's word and the last read of the
  // batteries.
  ChargeLimitNow ChargeLimit() const;
  const CounterQuery& Counters() const { return m_counters; }
  // The list's figures as they are now.
  ListFigures List() const;
  const history::Estimate& Estimate() const;
  bool OnMains() const { return m_history && m_history->Mains(); }
  // Null while nothing is recorded.
  history::Recorder* Recorder() { return m_history ? m_history->Recorder() : nullptr; }
  const SleepTrack& Sleeps() const { return m_sleeps; }

 signals:
  // The list's figures changed outside a tick (a sleep began or ended).
  void ListChanged();

 private:
  // The tick's steps.
  Samples Sample();
  void ReadBatteries(BatteryReading& reading);
  void FindBatteries(std::int64_t now);
  std::optional<QString> TickHistory();
  void ApplyRules(const RuleActions& actions, TickResult& result);
  void DecideAlerts(TickResult& result);
  // The action at the critical level (MonitorCritical.cpp): its notice, in
  // the critical alert's own notification, which takes the place of this
  // tick's critical alert when it announces the countdown (the alert then
  // says what will happen and when, and offers to cancel it).
  std::optional<AlertNotice> DecideCriticalAction(std::optional<Alert>& batteryAlert);
  CriticalActionInputs CriticalInputs(std::int64_t now) const;
  bool CriticalWantsBatteries(const BatteryReading& reading) const;
  void NoteBatteriesRead(std::int64_t now);
  void RequestCriticalAction();
  void NotePlanRequest(PlanIndex plan, const char* by);
  // node_exporter's textfile, kept when its folder is set: written off the
  // UI thread once the run's first sample is stored, every 5 minutes, and
  // after a sleep's end is stored.
  void TickTextfile();
  // The list shown anew: within a tick with the result, otherwise told.
  void ListChangedNow();

  // The sleep sessions (MonitorSleeps.cpp): watched from the start, and
  // ended by the tick once a fresh reading follows the wake.
  void WatchSleeps();
  void CatchMissedWake();
  void SleepBeforeRead();
  void SleepAfterRead();
  void StartSleep(platform::PowerState::Release release);
  void Woke();
  void EndSleep(std::vector<history::SleepEnergy> energies, bool mains);
  void ReleaseWhenSettled(platform::PowerState::Release release);
  bool PostToHistory(history::Record record);
  // The gadget's own request went out, and its answer.
  void Request(PowerDownAction action);
  void ResumeTick();

  SettingsFile m_ini;
  ::Settings m_settings;
  AlertSettings m_alerts;
  TraySettings m_tray;
  CriticalActionSettings m_critical;
  MonitorState m_state;
  std::unique_ptr<BatteryDevice> m_battery;
  CounterQuery m_counters;
  PowerPlans m_plans;
  PlanTrack m_planTrack;
  AlertState m_alertsShown;
  // The periodic balloon's step still announced.
  std::optional<int> m_announcedStep;

  // Every battery as the last read of them found it (this tick's when
  // m_batteriesRead), and where to look for them.
  std::vector<platform::BatteryDetails> m_batteries;
  bool m_batteriesRead = false;
  std::vector<std::string> m_interfaces;
  std::optional<std::int64_t> m_lastFind;
  std::optional<std::int64_t> m_lastRead;
  std::optional<std::uint32_t> m_readBits;

  std::unique_ptr<HistoryTrack> m_history;
  SleepTrack m_sleeps;
  // Both clocks when the tick was suspended, and whether a sleep is awaited.
  ClockReading m_suspendedAt{};
  bool m_awaitingWake = false;
  ExportSettings m_export;
  report::TextfileSchedule m_textfile;
  platform::Task m_textfileTask;
  // The writer's tickets of the sleep ends posted this run.
  std::vector<std::uint64_t> m_sleepEnds;
  // The result of the tick under way, for what changes the list within it.
  TickResult* m_tick = nullptr;

  // The action at the critical level: its state, the user's cancel not yet
  // seen by a tick, the request on its way and a refusal not yet told.
  CriticalActionState m_criticalState;
  bool m_criticalCancelled = false;
  bool m_criticalRequestDue = false;
  std::optional<CriticalAction> m_criticalAsking;
  std::optional<CriticalAction> m_criticalRefused;
  std::optional<std::int64_t> m_criticalLastTick;
  // When the batteries' details were last read, and when their set last
  // changed.
  std::optional<std::int64_t> m_detailsAt;
  std::int64_t m_batterySetSince = 0;
  std::vector<std::string> m_batteryNames;
  // The estimate's texts: the REST gauge's when the estimate is worked out
  // anew, the tray's line when what it says (the state and the minutes) or
  // the tip changes.
  struct ShortKey {
    history::EstimateKind kind = history::EstimateKind::NoBattery;
    bool toLimit = false;
    std::int64_t minutes = -1;
    bool operator==(const ShortKey&) const = default;
  };
  QString m_restTip;
  QString m_tip;
  ShortKey m_tipLineKey;
  QString m_tipLine;
};

}  // namespace monitor

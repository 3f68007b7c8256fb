// The once-a-second tick: sample, work out what every gauge shows, show it,
// then carry out what the rules decide.

#include "monitor/LumivexDlg.h"
#include "monitor/TickValues.h"
#include "platform/Clock.h"
#include "platform/dbus/UPowerDevices.h"
#include "rules/Rules.h"

namespace {

void ShowLoad(CButtonBar& gauge, const monitor::BarValues& values) {
  gauge.m_barColor = values.colour;
  gauge.m_value = values.value;
  gauge.Invalidate();
}

void ShowRest(CButtonBar& rest, const monitor::RestValues& values) {
  rest.m_known = values.known;
  rest.m_max = values.max;
  rest.Invalidate();
  rest.m_value = values.value;
  rest.Invalidate();
  rest.SetColors(monitor::kBlack, values.colours.face);
  rest.SetBarColors(monitor::kBlack, values.colours.bar);
}

void ShowRate(CButtonBar& rate, const monitor::RateValues& values) {
  rate.SetColors(monitor::kBlack, values.face);
  rate.SetWindowText(values.caption);
  rate.m_known = values.known;
  rate.m_value = values.value;
  rate.Invalidate();
}

}  // namespace

void CLumivexDlg::OnTimer(int /*timerId*/) {
  // Both calls come ahead of the TickSuspended check, so the sleep session is still followed while
  // the rest of the tick stands still.
  CatchMissedWake();
  TickSleep();
  // A power-down action is under way: everything stands still.
  if (TickSuspended) return;

  const monitor::Samples samples = SampleTick();
  // The processor gauge's value is read before ApplyPanelValues overwrites it: it still holds the
  // load of the tick before, which is shown again when the counter gives no number.
  const monitor::PanelValues values = monitor::PanelValuesOf(samples, ProcessorGauge().m_value);
  ApplyPanelValues(values);

  if (Mesure.State == Measuring) Mesure.Sample(Reading);
  if (PanelOpen != 0) RefreshBatteryList(false);

  // Shifted before the new value is stored, so that the rules see two successive ticks. After 21
  // and then 20 per cent they get 21 as previous and 20 as current; in the other order both would
  // be 20.
  PreviousCapacityPercent = CapacityPercent;
  CapacityPercent = values.chargePercent;
  Notify.SetTip(values.tip);
  TickHistory();

  // Plan, power state and charge each go in with their earlier value, so that a change can be told
  // from a lasting state. SampleTick and the capacity shift must therefore have run first.
  ApplyRules(DecideRules({.CurrentPlan = CurrentPlan,
                          .PreviousPlan = PreviousPlan,
                          .PowerState = Reading.PowerState,
                          .PreviousPowerState = PreviousReading.PowerState,
                          .CapacityPercent = CapacityPercent,
                          .PreviousCapacityPercent = PreviousCapacityPercent,
                          .ChargeWord = values.chargeWord,
                          .LastBalloonText = Notify.LastBalloonText,
                          .LastBalloonTime = Notify.LastBalloonTime,
                          .Now = platform::Now(),
                          .AutoChange = Settings.AutoChange},
                         Settings.Group));

  // One device list serves both the alerts and the device column, so the two agree within a tick.
  const std::vector<DeviceCharge> peripherals =
      monitor::PeripheralsOf(platform::Service<platform::PowerDevices>::Get().Devices());
  ApplyAlerts(peripherals);
  ApplyTrayIcon();
  ApplyDeviceColumn(monitor::DeviceColumnOf(peripherals));
}

monitor::Samples CLumivexDlg::SampleTick() {
  monitor::Samples samples;
  Counters.Collect();
  samples.processorCounter = Counters.Counters().count(kProcessorCounterKey) != 0;
  // Asked for only when the key is in the map. Otherwise processorValue stays empty and the load
  // is shown as 0.
  if (samples.processorCounter) samples.processorValue = Counters.Value(kProcessorCounterKey);

  platform::MEMORYSTATUSEX memory{};
  memory.dwLength = 64;
  // Only a query that answers replaces MemoryStatus, so after a failed one the gauge keeps the
  // last figures.
  if (platform::Service<platform::MemoryStatus>::Get().PhysicalMemoryStatus(memory)) MemoryStatus = memory;
  samples.memoryTotal = MemoryStatus.ullTotalPhys;
  samples.memoryAvailable = MemoryStatus.ullAvailPhys;

  // The window's four plan fields are the track carried between ticks. All four are stored back,
  // even when the platform could not tell the plan, because the next call starts from them.
  const monitor::PlanTrack plans =
      monitor::NextPlanTrack({CurrentPlan, PreviousPlan, PlanKnown, PlanTold}, Plans.ToldActive());
  CurrentPlan = plans.current;
  PreviousPlan = plans.previous;
  PlanKnown = plans.known;
  PlanTold = plans.told;
  samples.plan = CurrentPlan;

  // Copied before the read overwrites it. Without a Battery the two readings become equal, so the
  // rules see no change of power state.
  PreviousReading = Reading;
  if (Battery) Battery->Read(Reading);
  samples.reading = Reading;
  return samples;
}

void CLumivexDlg::ApplyPanelValues(const monitor::PanelValues& values) {
  if (values.litPlan) {
    // Each lamp is rewritten, since lighting one must also darken the one lit before.
    for (PlanIndex plan = 0; plan < kPlanCount; ++plan) {
      CButtonBar& lamp = PlanLamp(plan);
      lamp.m_value = plan == *values.litPlan ? 1.0 : 0.0;
      lamp.Invalidate();
    }
  }
  ShowLoad(ProcessorGauge(), values.processor);
  ShowLoad(MemoryGauge(), values.memory);
  ShowRest(RestGauge(), values.rest);
  ShowRate(RateGauge(), values.rate);
}

void CLumivexDlg::ApplyRules(const RuleActions& actions) {
  for (const Balloon& balloon : actions.balloons) Notify.ShowBalloon(balloon.text, balloon.title);
  if (actions.autoModeOn) SetAutoChange(true);
  if (actions.plan) {
    // Noted under kRule before Activate is called, so the note is already in place when the plan
    // changes.
    NotePlanRequest(*actions.plan, history::changers::kRule);
    Plans.Activate(*actions.plan);
  }
}

// The once-a-second tick: sample, hand the values to the gauges and the
// tooltip, then carry out what the rules decide.

#include "monitor/LumivexDlg.h"
#include "monitor/TickValues.h"
#include "rules/Rules.h"
#include "platform/Clock.h"

#include <cmath>

void CLumivexDlg::OnTimer(int /*timerId*/) {
  // 1. A power-down action is under way: everything stands still.
  if (TickSuspended) return;

  // 2. Processor load. Without the counter the load is 0; a counter that
  // gives no value this time keeps the load it showed.
  Counters.Collect();
  CButtonBar& cpu = CounterGauges[0];
  double load = 0.0;
  if (Counters.Counters().count(kProcessorCounterKey) != 0) {
    const std::optional<double> value = Counters.Value(kProcessorCounterKey);
    load = value && std::isfinite(*value) ? *value : cpu.m_value;
  }

  // 3. Memory; a failed query keeps the last status.
  platform::MEMORYSTATUSEX memory{};
  memory.dwLength = 64;
  if (platform::Service<platform::MemoryStatus>::Get().GlobalMemoryStatusEx(memory)) MemoryStatus = memory;
  const std::uint64_t total = MemoryStatus.ullTotalPhys;
  const std::uint64_t used = total >= MemoryStatus.ullAvailPhys ? total - MemoryStatus.ullAvailPhys : 0;

  // 4. Power plan. The first plan read since start is no change: at start
  // the bus may still be connecting, and the plan reads as none until then.
  PreviousPlan = CurrentPlan;
  CurrentPlan = Plans.GetActive();
  if (!PlanKnown && PreviousPlan == kPlanNone) PreviousPlan = CurrentPlan;
  if (CurrentPlan != kPlanNone) PlanKnown = true;

  // 5. Plan lamps; another plan leaves them as they are.
  if (CurrentPlan >= 0 && CurrentPlan <= 2) {
    for (int i = 0; i < 3; ++i) {
      CButtonBar& lamp = PlanButtons[static_cast<std::size_t>(i) + 1];
      lamp.m_value = CurrentPlan == i ? 1.0 : 0.0;
      lamp.Invalidate();
    }
  }

  // 6.-8. Processor and memory gauges.
  CButtonBar& mem = CounterGauges[1];
  cpu.m_barColor = tick::LoadColor(load);
  const double memoryShare = total == 0 ? 0.0 : static_cast<double>(used) / static_cast<double>(total) * 100.0;
  mem.m_barColor = tick::LoadColor(memoryShare);
  cpu.m_value = load;
  cpu.Invalidate();
  mem.m_value = static_cast<double>(used);
  mem.Invalidate();

  // 9. Battery.
  PreviousReading = Reading;
  if (Battery) Battery->Read(Reading);

  // 10.-11. Remaining capacity. A value the battery cannot report shows
  // "-" and no bar.
  CButtonBar& rest = BatteryGauges[0];
  rest.m_known = Reading.Capacity != BATTERY_UNKNOWN_CAPACITY && Reading.FullChargedCapacity != BATTERY_UNKNOWN_CAPACITY;
  rest.m_max = static_cast<double>(Reading.FullChargedCapacity);
  rest.Invalidate();
  rest.m_value = static_cast<double>(Reading.Capacity);
  rest.Invalidate();
  const double remaining =
      rest.m_known && rest.m_max != 0.0 ? rest.m_value * 100.0 / rest.m_max : std::nan("");
  const tick::RestColours restColours = tick::RestColoursOf(remaining);
  rest.SetColors(tick::kBlack, restColours.face);
  rest.SetBarColors(tick::kBlack, restColours.bar);

  // 12.-13. Charge state and rate.
  const tick::ChargeState charge = tick::ChargeStateOf(Reading.PowerState);
  CButtonBar& rate = BatteryGauges[1];
  rate.SetColors(tick::kBlack, charge.face);
  rate.SetWindowText(charge.caption);
  rate.m_known = Reading.Rate != BATTERY_UNKNOWN_RATE;
  rate.m_value = static_cast<double>(Reading.Rate);
  rate.Invalidate();

  // 14.-15. The consumption measurement.
  if (Mesure.State == Measuring) Mesure.Sample(Reading);
  if (PanelOpen != 0) RefreshBatteryList(false);

  // 16.-17. Charge in per cent and the tooltip.
  PreviousCapacityPercent = CapacityPercent;
  CapacityPercent = tick::ChargePercent(Reading);
  Notify.SetTip(tick::TipText(charge.word, CapacityPercent, CurrentPlan));

  // 18. The rules.
  RuleInputs in;
  in.CurrentPlan = CurrentPlan;
  in.PreviousPlan = PreviousPlan;
  in.PowerState = Reading.PowerState;
  in.PreviousPowerState = PreviousReading.PowerState;
  in.CapacityPercent = CapacityPercent;
  in.PreviousCapacityPercent = PreviousCapacityPercent;
  in.ChargeWord = charge.word;
  in.LastBalloonText = Notify.LastBalloonText;
  in.LastBalloonTime = Notify.LastBalloonTime;
  in.Now = platform::Now();
  in.AutoChange = Settings.AutoChange;
  ApplyRules(DecideRules(in, Settings.Group));
  // 19. Nothing else handles the timer.
}

void CLumivexDlg::ApplyRules(const RuleActions& actions) {
  for (const Balloon& balloon : actions.balloons) Notify.ShowBalloon(balloon.text, balloon.title);
  if (actions.autoModeOn) SetAutoChange(true);
  if (actions.plan) Plans.Activate(*actions.plan);
}

#include "rules/Rules.h"

#include "battery/BatteryReading.h"
#include "language/Language.h"

#include <QCoreApplication>

#include <cstdlib>
#include <optional>
#include <utility>

namespace {

// A step announced stays announced until the charge has moved a whole step
// away from it: a charge jittering across 10 % announces 10 % once.
std::optional<int> StillAnnounced(const RuleInputs& in, const SettingsGroup& s) {
  if (!in.AnnouncedStep || s.BatteryCapacity <= 0 || in.CapacityPercent < 0.0) return std::nullopt;
  const std::int64_t away = std::int64_t{TruncatedPercent(in.CapacityPercent)} - *in.AnnouncedStep;
  return std::abs(away) >= s.BatteryCapacity ? std::nullopt : in.AnnouncedStep;
}

// Rule 2: a balloon each time the whole per cent lands on a multiple of the
// step, while discharging (and while charging, when so set), unless that
// step is still announced.
std::optional<Balloon> PeriodicBalloon(const RuleInputs& in, const SettingsGroup& s, std::optional<int>& announced) {
  announced = StillAnnounced(in, s);
  if (!s.OnDisharge) return std::nullopt;
  // A step of 0 or less has no multiples to announce; an unknown charge
  // has nothing to announce.
  if (s.BatteryCapacity <= 0 || in.CapacityPercent < 0.0) return std::nullopt;
  const int a = TruncatedPercent(in.CapacityPercent);
  const int b = TruncatedPercent(in.PreviousCapacityPercent);
  if (a == b || a % s.BatteryCapacity != 0 || announced == a) return std::nullopt;
  const bool charging = (in.PowerState & BATTERY_CHARGING) != 0;
  const bool discharging = (in.PowerState & BATTERY_DISCHARGING) != 0;
  if (!((charging && s.OnCharge) || discharging)) return std::nullopt;
  announced = a;
  return ChargeBalloon(in.CapacityPercent, in.CurrentPlan, in.ChargeWord);
}

// Rule 5: the plan by power source and, on battery, by charge band. When
// the machine is on line and discharging at once, the battery's choice
// wins; only that one is asked for, so that the daemon does not pass
// through the mains plan every second.
std::optional<PlanIndex> WantedPlan(const RuleInputs& in, const SettingsGroup& s) {
  std::optional<PlanIndex> wanted;
  if (s.ChangePlanOnAC && (in.PowerState & BATTERY_POWER_ON_LINE) && IsPlan(s.PowerPlanOnAC)) {
    wanted = s.PowerPlanOnAC;
  }
  if ((in.PowerState & BATTERY_DISCHARGING) && in.CapacityPercent >= 0.0) {
    // Below a whole limit is below it in whole per cents, the exact figure's.
    const int percent = TruncatedPercent(in.CapacityPercent);
    const PlanIndex band = percent < s.LimitCapacityOnBT0   ? s.LimitPlanOnBT0
                           : percent < s.LimitCapacityOnBT1 ? s.LimitPlanOnBT1
                                                            : s.DefaultPlanOnBT;
    if (IsPlan(band)) wanted = band;
  }
  return wanted;
}

}  // namespace

QString PercentText(double capacityPercent) {
  if (!(capacityPercent >= 0.0)) return QStringLiteral("-");
  return QString::number(TruncatedPercent(capacityPercent)) + QLatin1Char('%');
}

QString AfterPercent() {
  // The tooltip asks for it every tick: translated once a language.
  static std::optional<std::pair<language::Language, QString>> translated;
  const language::Language now = language::Current();
  if (!translated || translated->first != now)
    translated.emplace(now, QCoreApplication::translate("Lumivex", " , ", "between a charge and what follows it"));
  return translated->second;
}

Balloon PlanChangedBalloon(double capacityPercent, PlanIndex previous, PlanIndex current) {
  return {
      PercentText(capacityPercent) + AfterPercent() + PlanName(previous) + QStringLiteral(" → ") + PlanName(current),
      QCoreApplication::translate("Lumivex", "電源プランが変更されました")};
}

Balloon ChargeBalloon(double capacityPercent, PlanIndex current, const QString& chargeWord) {
  return {PercentText(capacityPercent) + AfterPercent() + PlanName(current), chargeWord};
}

RuleActions DecideRules(const RuleInputs& in, const SettingsGroup& s) {
  RuleActions actions;
  QString lastText = in.LastBalloonText;
  std::int64_t lastTime = in.LastBalloonTime;
  auto show = [&](const Balloon& balloon) {
    actions.balloons.push_back(balloon);
    lastText = balloon.text;
    lastTime = in.Now;
  };

  // 1. The plan has changed since the last tick.
  if (s.OnChangePowerPlan && in.CurrentPlan != in.PreviousPlan) {
    show(PlanChangedBalloon(in.CapacityPercent, in.PreviousPlan, in.CurrentPlan));
  }
  // 2. The charge has reached a step.
  if (const std::optional<Balloon> balloon = PeriodicBalloon(in, s, actions.announcedStep)) show(*balloon);
  // 3. A balloon shown long enough goes away, once.
  if (s.AutoRemoveNotify && !lastText.isEmpty() && in.Now - lastTime > s.AutoRemoveSeconds) show(Balloon{});
  // 4. Pulling the plug turns the automatic mode on.
  bool autoChange = in.AutoChange;
  if (s.AutoPlanEnabledOnBT && (in.PowerState & BATTERY_DISCHARGING) &&
      !(in.PreviousPowerState & BATTERY_DISCHARGING)) {
    actions.autoModeOn = true;
    autoChange = true;
  }
  // 5. The plan the automatic mode wants.
  if (autoChange) actions.plan = WantedPlan(in, s);
  return actions;
}

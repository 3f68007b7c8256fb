/*
 * Decides from one tick's reading and the flags of what was already announced which balloon to
 * show. DecideAlerts copies the previous state, lets RearmBattery clear flags in the copy, then
 * asks ChargeAlert and, if that gives nothing, LimitAlert; each sets its flag as it returns an
 * alert. DecideDeviceAlerts works likewise for peripherals, with one flag per path. Nothing is
 * kept here between calls, so the caller has to hand the returned state to the next call or alerts
 * repeat.
 */
#include "rules/Alerts.h"

#include "battery/BatteryReading.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdlib>

namespace {

bool Discharging(std::uint32_t powerState) { return (powerState & BATTERY_DISCHARGING) != 0; }
bool Charging(std::uint32_t powerState) { return (powerState & BATTERY_CHARGING) != 0; }
// The discharging bit wins: a battery that drains with the line bit set does not count as on
// mains.
bool OnMains(std::uint32_t powerState) { return (powerState & BATTERY_POWER_ON_LINE) && !Discharging(powerState); }

// The levels are whole per cents: the charge is below one, or well enough
// above it for an announced level to be announced again, as its whole per
// cent (the one the alert names) is.
bool Rearmed(double percent, int level) { return TruncatedPercent(percent) >= std::int64_t{level} + kRearmPoints; }

// The test against zero rules out an unknown (negative) charge and not-a-number. With level 10 a
// whole per cent of 9 is below, 10 is not, and Rearmed needs 13.
bool Below(double percent, int level) { return percent >= 0.0 && TruncatedPercent(percent) < level; }

QString Tr(const char* text) { return QCoreApplication::translate("Lumivex", text); }

Balloon AlertBalloon(double capacityPercent, const char* title, const char* advice) {
  return {PercentText(capacityPercent) + AfterPercent() + Tr(advice), Tr(title)};
}

void RearmBattery(const AlertInputs& in, const AlertSettings& s, AlertState& state) {
  if (!OnMains(in.PowerState)) {
    // One tick off mains restarts the wait, so short plug-ins do not add up.
    state.MainsSince.reset();
  } else {
    // A clock set back starts the wait afresh rather than cutting it short.
    if (!state.MainsSince || in.Now < *state.MainsSince) state.MainsSince = in.Now;
    // With MainsSince at 100 the flags clear from 160 on, whatever the charge is.
    if (in.Now - *state.MainsSince >= kRearmMainsSeconds) {
      state.LowShown = false;
      state.CriticalShown = false;
    }
  }
  if (in.CapacityPercent >= 0.0) {
    // Each flag follows its own level: with 20 and 10, a whole per cent of 13 re-arms the critical
    // alert while the low one waits for 23.
    if (Rearmed(in.CapacityPercent, s.LowBatteryPercent)) state.LowShown = false;
    if (Rearmed(in.CapacityPercent, s.CriticalBatteryPercent)) state.CriticalShown = false;
  }
  // Time on mains does not clear this flag, so charging that stops and starts while plugged in is
  // announced once.
  if (Discharging(in.PowerState)) state.LimitShown = false;
}

// The critical alert says all the low one would, so it stands for both.
std::optional<Alert> ChargeAlert(const AlertInputs& in, const AlertSettings& s, AlertState& state) {
  if (!Discharging(in.PowerState)) return std::nullopt;
  if (Below(in.CapacityPercent, s.CriticalBatteryPercent) && !state.CriticalShown) {
    state.CriticalShown = true;
    state.LowShown = true;
    return Alert{CriticalBatteryBalloon(in.CapacityPercent), AlertKind::Critical};
  }
  if (Below(in.CapacityPercent, s.LowBatteryPercent) && !state.LowShown) {
    state.LowShown = true;
    return Alert{LowBatteryBalloon(in.CapacityPercent), AlertKind::Low};
  }
  return std::nullopt;
}

std::optional<Alert> LimitAlert(const AlertInputs& in, const AlertSettings& s, AlertState& state) {
  if (!s.ChargeLimitNotify || state.LimitShown || !in.ChargeEndThreshold) return std::nullopt;
  const int limit = *in.ChargeEndThreshold;
  if (limit <= 0 || limit >= kNoChargeLimit || !ChargingStopped(in.PreviousPowerState, in.PowerState))
    return std::nullopt;
  // Negated so that not-a-number is refused too. With a limit of 80, whole per cents from 79 to 81
  // pass.
  if (!(in.CapacityPercent >= 0.0) || std::abs(TruncatedPercent(in.CapacityPercent) - limit) > kChargeLimitSlack)
    return std::nullopt;
  state.LimitShown = true;
  return Alert{ChargeLimitBalloon(in.CapacityPercent), AlertKind::Limit};
}

}  // namespace

bool ChargingStopped(std::uint32_t previousPowerState, std::uint32_t powerState) {
  return Charging(previousPowerState) && !Charging(powerState) && OnMains(powerState);
}

Balloon LowBatteryBalloon(double capacityPercent) {
  return AlertBalloon(capacityPercent, QT_TRANSLATE_NOOP("Lumivex", "バッテリー残量が少なくなりました"),
                      QT_TRANSLATE_NOOP("Lumivex", "電源に接続してください"));
}

Balloon CriticalBatteryBalloon(double capacityPercent) {
  return AlertBalloon(capacityPercent, QT_TRANSLATE_NOOP("Lumivex", "バッテリー残量がわずかです"),
                      QT_TRANSLATE_NOOP("Lumivex", "すぐに電源に接続してください"));
}

Balloon ChargeLimitBalloon(double capacityPercent) {
  return AlertBalloon(capacityPercent, QT_TRANSLATE_NOOP("Lumivex", "充電の上限に達しました"),
                      QT_TRANSLATE_NOOP("Lumivex", "充電を停止しました"));
}

AlertDecision DecideAlerts(const AlertInputs& in, const AlertState& previous, const AlertSettings& s) {
  AlertDecision decision{previous, std::nullopt};
  // Has to read the previous state: RearmBattery sets MainsSince in the copy, so this holds only
  // on the first tick on mains, and that tick may also clear CriticalShown.
  decision.closeCritical = previous.CriticalShown && OnMains(in.PowerState) && !previous.MainsSince;
  RearmBattery(in, s, decision.state);
  decision.alert = ChargeAlert(in, s, decision.state);
  if (!decision.alert) decision.alert = LimitAlert(in, s, decision.state);
  return decision;
}

AlertDecision DecideDeviceAlerts(const std::vector<DeviceCharge>& devices, const AlertState& previous,
                                 const AlertSettings& s) {
  AlertDecision decision{previous, std::nullopt};
  // Built anew from the devices passed in, which is what drops the paths that are gone.
  std::map<QString, bool> low;
  QStringList named;
  for (const DeviceCharge& device : devices) {
    const auto was = previous.DevicesLow.find(device.path);
    bool shown = was != previous.DevicesLow.end() && was->second;
    // Charging re-arms a device at once, without the wait on mains that the main battery has.
    if (device.charging || Rearmed(device.percent, s.DeviceLowPercent)) shown = false;
    if (!shown && !device.charging && Below(device.percent, s.DeviceLowPercent)) {
      shown = true;
      QString name = device.caption + QLatin1Char(' ') + PercentText(device.percent);
      if (!device.model.isEmpty()) name += QStringLiteral(" (") + device.model + QLatin1Char(')');
      named.push_back(name);
    }
    low[device.path] = shown;
  }
  decision.state.DevicesLow = std::move(low);
  if (!named.isEmpty())
    decision.alert = Alert{
        {named.join(AfterPercent()), Tr(QT_TRANSLATE_NOOP("Lumivex", "周辺機器のバッテリー残量が少なくなりました"))},
        AlertKind::Device};
  return decision;
}

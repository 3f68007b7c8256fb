#pragma once
// The battery alerts: low and critical charge while discharging, the charge
// limit reached, and peripherals (mouse, headset, ...) running low. From what
// a tick has read and what was announced before, which alert to show now,
// whether the critical one is to go, and what stays announced. Pure; the
// model keeps the state for the next tick, and the window shows each kind
// of alert in a notification of its own.
//
// An alert is shown once per crossing: it comes again only after the charge
// has risen kRearmPoints above its level, or mains power has held for
// kRearmMainsSeconds, so that neither a charge that wobbles around a level
// nor a charger plugged in and out repeats it.

#include "rules/Rules.h"
#include "settings/AlertSettings.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

inline constexpr int kRearmPoints = 3;
inline constexpr std::int64_t kRearmMainsSeconds = 60;
// A charge this close to the kernel's end threshold (either side, in whole
// per cents) counts as stopped there: the kernel stops at the threshold, the
// energy counters round around it. Farther off, charging stopped for
// another reason (the battery full, above a threshold set lower meanwhile).
inline constexpr int kChargeLimitSlack = 1;
// A threshold of 100 limits nothing.
inline constexpr int kNoChargeLimit = 100;

struct AlertState {
  bool LowShown = false;
  bool CriticalShown = false;
  // The limit balloon was shown since mains power came.
  bool LimitShown = false;
  // Peripherals announced as low, by their UPower object path.
  std::map<QString, bool> DevicesLow;
  // Since when mains power has held; nothing while on battery.
  std::optional<std::int64_t> MainsSince;

  bool operator==(const AlertState&) const = default;
};

struct AlertInputs {
  std::uint32_t PowerState = 0;
  std::uint32_t PreviousPowerState = 0;
  double CapacityPercent = -1.0;  // negative: unknown
  // The kernel's charge_control_end_threshold, read when charging stopped.
  std::optional<int> ChargeEndThreshold;
  std::int64_t Now = 0;
};

// Each kind has a notification of its own: one never replaces another.
enum class AlertKind { Low, Critical, Limit, Device };

struct Alert {
  Balloon balloon;
  AlertKind kind = AlertKind::Low;
  bool operator==(const Alert&) const = default;
};

struct AlertDecision {
  AlertState state;
  std::optional<Alert> alert;
  // Mains power came back while the critical alert was up: it goes (a
  // critical notification stays until it is taken away).
  bool closeCritical = false;
  bool operator==(const AlertDecision&) const = default;
};

// Charging has just stopped while mains power stays: the moment to look at
// the charge limit.
bool ChargingStopped(std::uint32_t previousPowerState, std::uint32_t powerState);

AlertDecision DecideAlerts(const AlertInputs& in, const AlertState& state, const AlertSettings& settings);

// One peripheral's battery as the alerts see it.
struct DeviceCharge {
  QString path;
  QString caption;  // "MOUSE"
  QString model;
  double percent = 0.0;
  bool charging = false;
};

// One balloon names every peripheral that has just run low; devices gone
// are forgotten, so one that comes back low is announced again.
AlertDecision DecideDeviceAlerts(const std::vector<DeviceCharge>& devices, const AlertState& state,
                                 const AlertSettings& settings);

// The balloon texts.
Balloon LowBatteryBalloon(double capacityPercent);
Balloon CriticalBatteryBalloon(double capacityPercent);
Balloon ChargeLimitBalloon(double capacityPercent);

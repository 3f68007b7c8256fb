#pragma once
// The automatic plan and notification rules: from what a tick has just
// sampled and the settings, what to do now. A pure function; the monitor
// window carries the result out.

#include "battery/Percent.h"
#include "power/PowerPlans.h"
#include "settings/Settings.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct RuleInputs {
  PlanIndex CurrentPlan = kPlanNone;
  PlanIndex PreviousPlan = kPlanNone;
  std::uint32_t PowerState = 0;
  std::uint32_t PreviousPowerState = 0;
  // Negative while the charge cannot be told (before the first tick, or a
  // battery without a full capacity).
  double CapacityPercent = -1.0;
  double PreviousCapacityPercent = -1.0;
  QString ChargeWord;  // "", "充" or "放"
  QString LastBalloonText;
  std::int64_t LastBalloonTime = 0;
  std::int64_t Now = 0;
  bool AutoChange = false;
  // The whole per cent the periodic balloon last announced, kept until the
  // charge has moved a whole step away from it.
  std::optional<int> AnnouncedStep;
};

struct Balloon {
  QString text;
  QString title;

  bool operator==(const Balloon&) const = default;
};

struct RuleActions {
  // Shown in this order; each replaces the one before. An empty text takes
  // the balloon away.
  std::vector<Balloon> balloons;
  // Switch the automatic plan mode on (and store it).
  bool autoModeOn = false;
  // The plan the automatic mode wants now, when it wants one.
  std::optional<PlanIndex> plan;
  // AnnouncedStep for the next tick.
  std::optional<int> announcedStep;

  bool operator==(const RuleActions&) const = default;
};

RuleActions DecideRules(const RuleInputs& in, const SettingsGroup& settings);

// The charge as the texts show it: the per cent truncated toward zero
// (TruncatedPercent, never below the exact figure) and a per-cent sign, or
// "-" when the charge cannot be told.
QString PercentText(double capacityPercent);
// What follows a charge in a balloon or a tooltip ("80% , バランス"): the
// " , " of the Japanese texts as they were first written, ", " in English.
QString AfterPercent();

// The balloon texts.
Balloon PlanChangedBalloon(double capacityPercent, PlanIndex previous, PlanIndex current);
Balloon ChargeBalloon(double capacityPercent, PlanIndex current, const QString& chargeWord);

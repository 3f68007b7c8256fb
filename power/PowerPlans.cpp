/*
 * Translates between a plan's index and its scheme GUID, profile name and display name, and
 * switches plans through the PowerSchemes service. The active plan is asked for afresh on each
 * call and not kept here, so a change made elsewhere shows at the next query. Both ways of
 * switching check the active plan first and send no request when it is already the wanted one.
 */
#include "power/PowerPlans.h"

#include <QCoreApplication>

#include <cstdio>

PowerPlans::PowerPlans() : Plans{GUID_MAX_POWER_SAVINGS, GUID_TYPICAL_POWER_SAVINGS, GUID_MIN_POWER_SAVINGS} {}

PlanIndex PowerPlans::GetActive() const { return ToldActive().value_or(kPlanNone); }

std::optional<PlanIndex> PowerPlans::ToldActive() const {
  PlanIndex result = kPlanNone;
  GUID active{};
  if (!platform::Service<platform::PowerSchemes>::Get().GetActiveScheme(active)) return std::nullopt;
  // Equal text forms are equal identifiers; comparing these spares the
  // formatting on every tick.
  for (PlanIndex i = 0; i < kPlanCount; ++i) {
    if (active == Plans[i]) result = i;
  }
  return result;
}

void PowerPlans::Activate(PlanIndex i) const {
  if (!IsPlan(i)) return;
  // An active scheme that cannot be told reads as kPlanNone, which no valid index equals, so the
  // switch is still requested then.
  if (GetActive() == i) return;
  platform::Service<platform::PowerSchemes>::Get().SetActiveScheme(Plans[i]);
}

void PowerPlans::ActivateThen(PlanIndex i, QObject* context, std::function<void()> done) const {
  if (!IsPlan(i) || GetActive() == i) {
    // Queued even though nothing has to be switched, so that done does not run before this call
    // has returned.
    QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
    return;
  }
  platform::Service<platform::PowerSchemes>::Get().SetActiveSchemeThen(Plans[i], context, std::move(done));
}

QString PlanName(PlanIndex i) {
  switch (i) {
    case 0: return QCoreApplication::translate("Lumivex", "省電力");
    case 1: return QCoreApplication::translate("Lumivex", "バランス");
    case 2: return QCoreApplication::translate("Lumivex", "高パフォーマンス");
    default: return {};
  }
}

const char* PlanProfile(PlanIndex i) { return IsPlan(i) ? platform::kProfileNames[i] : ""; }

PlanIndex PlanOfProfile(std::string_view profile) {
  for (PlanIndex i = 0; i < kPlanCount; ++i) {
    if (profile == platform::kProfileNames[i]) return i;
  }
  return kPlanNone;
}

std::string GuidToText(const GUID& g) {
  char buffer[64];
  int length = std::snprintf(buffer, sizeof buffer, "%X-%X-%X-", static_cast<unsigned>(g.Data1),
                             static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3));
  std::string text(buffer, static_cast<std::size_t>(length));
  text += '{';
  for (int b = 0; b < 8; ++b) {
    if (b > 0) text += ',';
    // Padded to two digits, unlike the groups before the brace: a byte 5 gives "05", while a Data2
    // of 0x0051 gives "51".
    length = std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>(g.Data4[b]));
    text.append(buffer, static_cast<std::size_t>(length));
  }
  text += '}';
  return text;
}

// The tick's share in the battery history and the estimate, and the notes
// of which profile this gadget asked for.

#include "monitor/EstimateText.h"
#include "monitor/LumivexDlg.h"
#include "platform/Clock.h"

void CLumivexDlg::TickHistory() {
  if (!History) return;
  const std::string& profile = History->ProfileOf(IsPlan(CurrentPlan) ? &Plans.Plans[CurrentPlan] : nullptr);
  if (!History->Tick({platform::Now(), Reading.PowerState, profile}, platform::Service<platform::BatteryClass>::Get()))
    return;
  Notify.SetTipDescription(monitor::EstimateTip(History->Current()));
}

void CLumivexDlg::NotePlanRequest(PlanIndex plan, const char* by) {
  if (!History || !IsPlan(plan)) return;
  History->NoteProfileRequest(platform::ProfileOfScheme(Plans.Plans[plan]).toStdString(), by, platform::Now());
}

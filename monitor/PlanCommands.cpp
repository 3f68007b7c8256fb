#include "monitor/LumivexDlg.h"

void CLumivexDlg::SetAutoChange(bool on) {
  Settings.AutoChange = on;
  Ini.WriteBool(SettingsKeys::kPowerPlan, SettingsKeys::kAutoChange, on);
  AutoPlanButton().m_value = on ? 1.0 : 0.0;
  AutoPlanButton().Invalidate();
}

void CLumivexDlg::OnBnClickedAutoPlan() { SetAutoChange(!Settings.AutoChange); }

// Choosing a plan by hand ends the automatic mode, stored even when it was
// off already; the lamps follow at the next tick.
void CLumivexDlg::OnBnClickedPlan(PlanIndex plan) {
  NotePlanRequest(plan, history::changers::kButton);
  Plans.Activate(plan);
  SetAutoChange(false);
}

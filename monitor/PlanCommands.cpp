#include "monitor/LumivexDlg.h"

void CLumivexDlg::SetAutoChange(bool on) {
  m_model.SetAutoChange(on);
  ShowAutoChange();
}

void CLumivexDlg::ShowAutoChange() {
  AutoPlanButton().m_value = m_model.Settings().AutoChange ? 1.0 : 0.0;
  AutoPlanButton().Invalidate();
}

void CLumivexDlg::OnBnClickedAutoPlan() { SetAutoChange(!m_model.Settings().AutoChange); }

// Choosing a plan by hand ends the automatic mode, stored even when it was
// off already; the lamps follow at the next tick.
void CLumivexDlg::OnBnClickedPlan(PlanIndex plan) {
  m_model.ChoosePlan(plan);
  ShowAutoChange();
}

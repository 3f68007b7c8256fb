#include "monitor/LumivexDlg.h"

void CLumivexDlg::OnBnClickedAutoPlan() {}
void CLumivexDlg::OnBnClickedPlan(PlanIndex /*plan*/) {}

#include "monitor/LumivexDlg.h"

void CLumivexDlg::OnBnClickedRest() {}
void CLumivexDlg::OnBnClickedPanelClose() {}
void CLumivexDlg::OnBnClickedStart() {}
void CLumivexDlg::OnBnClickedStop() {}
void CLumivexDlg::OnBnClickedReset() {}
void CLumivexDlg::OnBnClickedAuto() {}
void CLumivexDlg::OnBnClickedCopy() {}
void CLumivexDlg::BuildBatteryList() {}
void CLumivexDlg::RefreshBatteryList(bool /*force*/) {}
void CLumivexDlg::RestartMesure() {}

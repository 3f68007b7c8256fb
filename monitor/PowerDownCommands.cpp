#include "monitor/LumivexDlg.h"

void CLumivexDlg::OnBnClickedSleep() {}
void CLumivexDlg::OnBnClickedSuspend() {}
void CLumivexDlg::OnBnClickedPowerOff() {}
void CLumivexDlg::OnBnClickedReboot() {}

#include "monitor/LumivexDlg.h"

void CLumivexDlg::OnTimer(int /*timerId*/) {
  if (TickSuspended) return;
}

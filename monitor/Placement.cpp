#include "monitor/LumivexDlg.h"

#include "dialogs/SettingsSheet.h"
#include "dialogs/TestDlg.h"

void CLumivexDlg::OnTitleMenu() {}

// The "_" button hides the panel; the tick and the icon go on.
void CLumivexDlg::OnMinimise() { hide(); }

void CLumivexDlg::OnRestore() {
  if (isMinimized()) showNormal();
  if (!isVisible()) show();
}

void CLumivexDlg::OnMenuExit() {}
void CLumivexDlg::OnMenuTopCentre() {}
void CLumivexDlg::OnMenuTopRight() {}
void CLumivexDlg::OnMenuAllowMove() {}
void CLumivexDlg::OnMenuFixPosition() {}
void CLumivexDlg::OnMenuTest() { RunTestDialog(this); }
void CLumivexDlg::OnMenuSettings() { RunSettingsSheet(this, Settings.Group); }

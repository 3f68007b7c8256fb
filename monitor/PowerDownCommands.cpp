// The power buttons: the confirmation where set, then the model's
// power-down.

#include "monitor/LumivexDlg.h"

#include "dialogs/MessageBox.h"
#include "power/PowerDown.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

bool Confirmed(CLumivexDlg& window, const PowerDownRow& row) {
  if (!(window.Model().Settings().Group.*row.confirmation)) return true;
  // The panel may be closed and deleted while the box's own loop runs, and
  // the box with it: neither is used after the loop unless still there.
  const QPointer<CLumivexDlg> guarded(&window);
  const QPointer<CMessageBox> box = new CMessageBox(QCoreApplication::translate("Lumivex", row.question), &window);
  box->m_ok.SetColors(0x00000000, window.PowerButtons[row.button].m_faceColor);
  const int code = box->DoModal();
  delete box.data();
  return guarded && code == CMessageBox::IDOK;
}

void PowerDown(CLumivexDlg& window, PowerDownAction action) {
  if (!Confirmed(window, RowOf(action))) return;
  window.Model().PowerDown(action);
}

}  // namespace

void CLumivexDlg::OnBnClickedSleep() { PowerDown(*this, PowerDownAction::Sleep); }
void CLumivexDlg::OnBnClickedSuspend() { PowerDown(*this, PowerDownAction::Suspend); }
void CLumivexDlg::OnBnClickedPowerOff() { PowerDown(*this, PowerDownAction::PowerOff); }
void CLumivexDlg::OnBnClickedReboot() { PowerDown(*this, PowerDownAction::Reboot); }

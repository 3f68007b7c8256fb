#include "monitor/LumivexDlg.h"

#include "platform/Logind.h"
#include "power/MessageBox.h"
#include "power/PowerDown.h"

#include <QPointer>

namespace {

bool Confirmed(CLumivexDlg& window, const PowerDownRow& row) {
  if (!(window.Settings.Group.*row.confirmation)) return true;
  // The panel may be closed and deleted while the box's own loop runs, and
  // the box with it: neither is used after the loop unless still there.
  const QPointer<CLumivexDlg> guarded(&window);
  const QPointer<CMessageBox> box = new CMessageBox(QString::fromUtf8(row.question), &window);
  box->m_ok.SetColors(0x00000000, window.PowerButtons[row.button].m_faceColor);
  const int code = box->DoModal();
  delete box.data();
  return guarded && code == CMessageBox::IDOK;
}

void ResumeTick(const QPointer<CLumivexDlg>& window) {
  if (window) window->TickSuspended = false;
}

void PowerDown(CLumivexDlg& window, PowerDownAction action) {
  const PowerDownRow& row = RowOf(action);
  if (!Confirmed(window, row)) return;

  window.TickSuspended = true;
  if (row.prepares) {
    const SettingsGroup& group = window.Settings.Group;
    if (group.ChangePowerPlanOnPowerDown) window.Plans.Activate(group.PowerPlanOnPowerDown);
    if (window.Settings.AutoMesure) window.RestartMesure();
  }
  // No privilege to enable: logind asks polkit about the caller itself, and
  // the request is made non-interactive.
  platform::PowerState& power = platform::Service<platform::PowerState>::Get();
  const QPointer<CLumivexDlg> guarded(&window);
  power.Request(row.request, &window, [&power, guarded, action](platform::RequestOutcome outcome) {
    switch (TickAfterRequest(action, outcome)) {
      case TickAfter::ResumeNow: ResumeTick(guarded); break;
      case TickAfter::ResumeOnWake: power.AfterWake(guarded.data(), [guarded] { ResumeTick(guarded); }); break;
      case TickAfter::StaysIdle: break;
    }
  });
}

}  // namespace

void CLumivexDlg::OnBnClickedSleep() { PowerDown(*this, PowerDownAction::Sleep); }
void CLumivexDlg::OnBnClickedSuspend() { PowerDown(*this, PowerDownAction::Suspend); }
void CLumivexDlg::OnBnClickedPowerOff() { PowerDown(*this, PowerDownAction::PowerOff); }
void CLumivexDlg::OnBnClickedReboot() { PowerDown(*this, PowerDownAction::Reboot); }

#include "monitor/LumivexDlg.h"

#include "dialogs/MessageBox.h"
#include "platform/Clock.h"
#include "platform/dbus/Logind.h"
#include "power/PowerDown.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

bool Confirmed(CLumivexDlg& window, const PowerDownRow& row) {
  if (!(window.Settings.Group.*row.confirmation)) return true;
  // The panel may be closed and deleted while the box's own loop runs, and
  // the box with it: neither is used after the loop unless still there.
  const QPointer<CLumivexDlg> guarded(&window);
  const QPointer<CMessageBox> box = new CMessageBox(QCoreApplication::translate("Lumivex", row.question), &window);
  box->m_ok.SetColors(0x00000000, window.PowerButtons[row.button].m_faceColor);
  const int code = box->DoModal();
  delete box.data();
  return guarded && code == CMessageBox::IDOK;
}

ClockReading ClocksNow() { return {platform::Now(), platform::MonotonicNowMs()}; }

void ResumeTick(CLumivexDlg& window) {
  window.TickSuspended = false;
  window.AwaitingWake = false;
}

void ResumeTick(const QPointer<CLumivexDlg>& window) {
  if (window) ResumeTick(*window);
}

void AwaitWake(const QPointer<CLumivexDlg>& window, platform::PowerState& power) {
  if (!window) return;
  window->AwaitingWake = true;
  power.AfterWake(window.data(), [window] { ResumeTick(window); });
}

void Request(const QPointer<CLumivexDlg>& window, PowerDownAction action) {
  if (!window) return;
  // No privilege to enable: logind asks polkit about the caller itself, and
  // the request is made non-interactive.
  platform::PowerState& power = platform::Service<platform::PowerState>::Get();
  // The sleep that follows is the gadget's own.
  const bool sleeps = TickAfterRequest(action, platform::RequestOutcome::Accepted) == TickAfter::ResumeOnWake;
  if (sleeps) window->Sleeps.requestMs = platform::MonotonicNowMs();
  power.Request(RowOf(action).request, window.data(), [&power, window, action](platform::RequestOutcome outcome) {
    if (window && outcome != platform::RequestOutcome::Accepted) window->Sleeps.requestMs.reset();
    switch (TickAfterRequest(action, outcome)) {
      case TickAfter::ResumeNow: ResumeTick(window); break;
      case TickAfter::ResumeOnWake: AwaitWake(window, power); break;
      case TickAfter::StaysIdle: break;
    }
  });
}

void PowerDown(CLumivexDlg& window, PowerDownAction action) {
  const PowerDownRow& row = RowOf(action);
  if (!Confirmed(window, row)) return;

  window.TickSuspended = true;
  // Read at the press: a reply that arrives only after the wake must still
  // see the sleep between.
  window.SuspendedAt = ClocksNow();
  window.AwaitingWake = false;
  const QPointer<CLumivexDlg> guarded(&window);
  const SettingsGroup& group = window.Settings.Group;
  const bool switchesPlan = row.prepares && group.ChangePowerPlanOnPowerDown;
  // The plan is switched before the machine goes down: the request waits
  // for the daemon's answer to the switch (bounded by the switch's timeout).
  if (switchesPlan)
    window.Plans.ActivateThen(group.PowerPlanOnPowerDown, &window, [guarded, action] { Request(guarded, action); });
  if (row.prepares && window.Settings.AutoMesure) window.RestartMesure();
  if (!switchesPlan) Request(guarded, action);
}

}  // namespace

void CLumivexDlg::CatchMissedWake() {
  if (TickSuspended && AwaitingWake && SleptSince(SuspendedAt, ClocksNow())) ResumeTick(*this);
}

void CLumivexDlg::OnBnClickedSleep() { PowerDown(*this, PowerDownAction::Sleep); }
void CLumivexDlg::OnBnClickedSuspend() { PowerDown(*this, PowerDownAction::Suspend); }
void CLumivexDlg::OnBnClickedPowerOff() { PowerDown(*this, PowerDownAction::PowerOff); }
void CLumivexDlg::OnBnClickedReboot() { PowerDown(*this, PowerDownAction::Reboot); }

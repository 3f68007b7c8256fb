// The once-a-second tick: the model reads and decides, then the window
// shows what it says: the gauges, the list, the tooltip, the balloons, the
// automatic plan mode, the tray icon and the DEVICE column.

#include "monitor/LumivexDlg.h"
#include "monitor/TickValues.h"
#include "platform/dbus/NotificationSlots.h"
#include "platform/desktop/NotificationArea.h"
#include "resources/ResourceIds.h"

namespace {

void ShowLoad(CButtonBar& gauge, const monitor::BarValues& values) {
  gauge.m_barColor = values.colour;
  gauge.m_value = values.value;
  gauge.Invalidate();
}

// Every value and colour first, then one request to repaint.
void ShowRest(CButtonBar& rest, const monitor::RestValues& values) {
  rest.m_known = values.known;
  rest.m_max = values.max;
  rest.m_value = values.value;
  rest.m_textColor = monitor::kBlack;
  rest.m_faceColor = values.colours.face;
  rest.m_barTextColor = monitor::kBlack;
  rest.m_barColor = values.colours.bar;
  rest.Invalidate();
}

// The time left where the charge is: in the tooltip, and for a screen
// reader in the gauge's description.
void ShowRestTip(CButtonBar& rest, const QString& text) {
  if (rest.toolTip() == text) return;
  rest.setToolTip(text);
  rest.setAccessibleDescription(text);
}

void ShowRate(CButtonBar& rate, const monitor::RateValues& values) {
  rate.SetColors(monitor::kBlack, values.face);
  rate.SetWindowText(values.caption);
  rate.m_known = values.known;
  rate.m_value = values.value;
  rate.Invalidate();
}

platform::DesktopNotifications::Urgency UrgencyOf(bool urgent) {
  return urgent ? platform::DesktopNotifications::Urgency::Critical : platform::DesktopNotifications::Urgency::Normal;
}

int CommandOf(monitor::AlertNotice::Action action) {
  switch (action) {
    case monitor::AlertNotice::Action::CancelCriticalAction: return ID_CANCEL_CRITICAL_ACTION;
    case monitor::AlertNotice::Action::None: break;
  }
  return 0;
}

}  // namespace

void CLumivexDlg::OnTimer(int /*timerId*/) {
  const int second = TimedRefreshSecond();
  const bool listDue = PanelOpen == 1 && second >= 0;
  const monitor::TickResult tick =
      m_model.Tick({ProcessorGauge().m_value, Notify.LastBalloonText, Notify.LastBalloonTime, listDue});
  if (tick.sampled && listDue) LastRefreshSecond = second;
  ApplyTick(tick);
}

void CLumivexDlg::ApplyTick(const monitor::TickResult& tick) {
  if (tick.sampled) ApplyPanelValues(monitor::PanelValuesOf(tick.samples, ProcessorGauge().m_value));
  if (tick.list) ShowBatteryList(*tick.list);
  if (!tick.sampled) return;
  Notify.SetTip(tick.tip);
  if (tick.tipDescription) Notify.SetTipDescription(*tick.tipDescription);
  Notify.SetTipLine(tick.tipLine);
  ShowRestTip(RestGauge(), tick.restTip);
  ApplyNotices(tick.notices);
  ApplyAlerts(tick.alerts);
  if (tick.autoModeOn) ShowAutoChange();
  ApplyTrayIcon();
  ApplyDeviceColumn(monitor::DeviceColumnOf(tick.peripherals));
}

void CLumivexDlg::ApplyPanelValues(const monitor::PanelValues& values) {
  if (values.litPlan) {
    // Each lamp is rewritten, since lighting one must also darken the one lit before.
    for (PlanIndex plan = 0; plan < kPlanCount; ++plan) {
      CButtonBar& lamp = PlanLamp(plan);
      lamp.m_value = plan == *values.litPlan ? 1.0 : 0.0;
      lamp.Invalidate();
    }
  }
  ShowLoad(ProcessorGauge(), values.processor);
  ShowLoad(MemoryGauge(), values.memory);
  ShowRest(RestGauge(), values.rest);
  ShowRate(RateGauge(), values.rate);
}

void CLumivexDlg::ApplyNotices(const std::vector<monitor::Notice>& notices) {
  for (const monitor::Notice& notice : notices) Notify.ShowBalloon(notice.text, notice.title);
}

// Not through the icon's one balloon: each kind of alert has a notification
// of its own, which neither the balloons nor another kind replace. Its
// action comes back as a command, as the window's other controls send.
void CLumivexDlg::ApplyAlerts(const std::vector<monitor::AlertNotice>& alerts) {
  platform::NotificationSlots& notifications = platform::Service<platform::NotificationSlots>::Get();
  for (const monitor::AlertNotice& alert : alerts) {
    const int slot = static_cast<int>(alert.kind);
    if (alert.text.isEmpty()) {
      notifications.Close(slot);
      continue;
    }
    platform::NotificationAction action;
    if (const int command = CommandOf(alert.action); command != 0)
      action = {alert.actionLabel, this, [this, command] { OnCommand(command); }};
    notifications.Show(slot, alert.title, alert.text, UrgencyOf(alert.urgent), action);
  }
}

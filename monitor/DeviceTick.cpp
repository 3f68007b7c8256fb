// The tick's work beyond the rules: the battery and peripheral alerts, the
// tray icon's picture and the DEVICE column, each decided by a pure
// function and carried out here.

#include "monitor/LumivexDlg.h"
#include "monitor/TickValues.h"
#include "platform/desktop/NotificationArea.h"
#include "platform/sysfs/ChargeLimit.h"
#include "resources/Icons.h"

namespace {

void ShowAlert(NotifyIcon& notify, const Alert& alert) {
  notify.ShowBalloon(alert.balloon.text, alert.balloon.title,
                     alert.critical ? platform::NIIF_ERROR : platform::NIIF_WARNING);
}

}  // namespace

void CLumivexDlg::ApplyAlerts(const std::vector<DeviceCharge>& peripherals) {
  // The limit is looked at only when charging has just stopped, not every
  // second.
  std::optional<int> threshold;
  if (ChargingStopped(PreviousReading.PowerState, Reading.PowerState) && Battery && !Battery->DevicePaths.empty())
    threshold = platform::ReadChargeEndThreshold(Battery->DevicePaths.front());
  const AlertDecision battery = DecideAlerts({.PowerState = Reading.PowerState,
                                              .PreviousPowerState = PreviousReading.PowerState,
                                              .CapacityPercent = CapacityPercent,
                                              .ChargeEndThreshold = threshold},
                                             AlertsShown, Alerts);
  const AlertDecision devices = DecideDeviceAlerts(peripherals, battery.state, Alerts);
  AlertsShown = devices.state;
  // Balloons replace each other: the notebook's own battery speaks last.
  if (devices.alert) ShowAlert(Notify, *devices.alert);
  if (battery.alert) ShowAlert(Notify, *battery.alert);
}

void CLumivexDlg::ApplyTrayIcon() {
  const monitor::TrayPicture wanted = monitor::TrayPictureOf(Tray.ChargeIcon, CapacityPercent, Reading.PowerState);
  if (wanted == TrayShown) return;
  TrayShown = wanted;
  Notify.SetIcon(wanted.step < 0 ? LoadNotifyIcon() : LoadChargeIcon(wanted.step, wanted.charging));
}

void CLumivexDlg::ApplyDeviceColumn(const monitor::DeviceColumn& column) {
  CButtonBar& tab = ZoneTab(monitor::Zone::Device);
  // Without a peripheral the tab only displays, as the panel always had it.
  tab.m_passive = !column.active;
  for (std::size_t i = 0; i < column.rows.size(); ++i) {
    const monitor::DeviceGauge& row = column.rows[i];
    CButtonBar& gauge = DeviceGauges[i];
    gauge.SetWindowText(row.caption);
    if (gauge.toolTip() != row.tip) gauge.setToolTip(row.tip);
    gauge.SetColors(monitor::kBlack, row.face);
    gauge.SetBarColors(monitor::kBlack, row.bar);
    gauge.m_value = row.percent;
    gauge.Invalidate();
  }
  if (column.rows.size() == DeviceRowsInUse) return;
  DeviceRowsInUse = column.rows.size();
  ApplyZones();
}

// The tray icon's picture and the DEVICE column, as the tick leaves them.

#include "monitor/LumivexDlg.h"
#include "monitor/TickValues.h"
#include "resources/Icons.h"

void CLumivexDlg::ApplyTrayIcon() {
  const monitor::MonitorState& state = m_model.State();
  const monitor::TrayPicture wanted =
      monitor::TrayPictureOf(m_model.Tray().ChargeIcon, state.CapacityPercent, state.Reading.PowerState);
  if (wanted == m_trayShown) return;
  m_trayShown = wanted;
  Notify.SetIcon(wanted.step < 0 ? LoadNotifyIcon() : LoadChargeIcon(wanted.step, wanted.charging));
}

void CLumivexDlg::ApplyDeviceColumn(const monitor::DeviceColumn& column) {
  CButtonBar& tab = ZoneTab(monitor::Zone::Device);
  // Without a peripheral the tab only displays, as the panel always had it.
  tab.m_passive = !column.active;
  for (std::size_t i = 0; i < column.rows.size(); ++i) {
    const monitor::DeviceGauge& row = column.rows[i];
    CButtonBar& gauge = m_deviceGauges[i];
    gauge.SetWindowText(row.caption);
    if (gauge.toolTip() != row.tip) gauge.setToolTip(row.tip);
    gauge.SetColors(monitor::kBlack, row.face);
    gauge.SetBarColors(monitor::kBlack, row.bar);
    gauge.m_value = row.percent;
    gauge.Invalidate();
  }
  if (column.rows.size() == m_deviceRowsInUse) return;
  m_deviceRowsInUse = column.rows.size();
  ApplyZones();
}

// Layout of the monitor panel and its five zones.

#include "monitor/PanelLayout.h"

#include "gauges/ColorRamps.h"
#include "monitor/LumivexDlg.h"
#include "settings/Settings.h"

#include <QTreeWidget>

#include <algorithm>

namespace panel {

static_assert(kZoneCount == SettingsKeys::kZoneCount);

std::string ZoneKey(Zone zone) { return SettingsKeys::ZoneKey(static_cast<int>(IndexOf(zone))); }

}  // namespace panel

namespace {

using panel::Zone;

struct BarSetup {
  gdi::COLORREF face;
  gdi::COLORREF bar;
};

constexpr gdi::COLORREF kBlack = 0x00000000;

constexpr BarSetup kPlanSetups[panel::kPlanRows] = {
    {panel::kGaugeFaceColor, 0x00A0FFFF},  // AUTO.P
    {panel::kGaugeFaceColor, 0x00A0C0FF},  // ECO
    {panel::kGaugeFaceColor, 0x00A0FFA0},  // BAL
    {panel::kGaugeFaceColor, 0x00FFA0A0},  // HIGH
    {panel::kGaugeFaceColor, 0x00FFFF00},
    {panel::kGaugeFaceColor, 0x00FFFF00},
    {panel::kGaugeFaceColor, 0x00FFFF00},
};
constexpr bool kPlanRowInUse[panel::kPlanRows] = {true, true, true, true, false, false, false};

constexpr gdi::COLORREF kPowerFaces[panel::kPowerRows] = {
    0x00FFA0A0,  // SLEEP
    0x00FFA0FF,  // SUSPEND
    0x00A0A0FF,  // POW-OFF
    0x00A0FFFF,  // REBOOT
};

// The rectangle of row `row` of the column that hangs under `tab`.
gdi::Rect ZoneRow(const gdi::Rect& tab, std::size_t row) {
  const int top = tab.bottom + panel::kZoneGap + static_cast<int>(row) * panel::kRowHeight;
  return {tab.left, top, tab.right, top + panel::kRowHeight};
}

void SetupCounterGauge(CButtonBar& gauge, gdi::COLORREF bar, double max) {
  gauge.SetColors(kBlack, panel::kGaugeFaceColor);
  gauge.SetBarColors(kBlack, bar);
  gauge.m_max = max;
  gauge.m_percentFormat = "%3.0f";
  gauge.m_passive = true;
  gauge.m_borderStyle = kBorderNone;
}

}  // namespace

void CLumivexDlg::LayoutPanel() {
  CollapsedHeight = 0;

  TitleButton.MoveWindow(TitleRect);
  TitleButton.m_borderStyle = kBorderBump;
  TitleButton.m_textColor = ShiftColor(0x00FFA0A0, -128);
  TitleButton.SetWindowText(QStringLiteral("LVX/05104"));

  MinimiseButton.MoveWindow(MinimiseRect);
  MinimiseButton.m_textColor = panel::kTitleTextColor;
  MinimiseButton.m_borderStyle = kBorderBump;

  int x = MinimiseRect.right + panel::kZoneGap;
  for (std::size_t k = 0; k < ZoneTabs.size(); ++k) {
    TabRect[k] = {x, 0, x + panel::kTabWidths[k], panel::kRowHeight};
    CButtonBar& tab = ZoneTabs[k];
    tab.MoveWindow(TabRect[k]);
    tab.SetColors(kBlack, panel::kTabFaceColor);
    tab.SetBarColors(kBlack, panel::kTabBarColor);
    tab.m_max = 1.0;
    tab.m_textMode = kTextCaptionOnly;
    tab.m_value = 0.0;
    tab.Invalidate();
    x = TabRect[k].right;
  }
  PanelWidth = x;

  // BATTERY column.
  const gdi::Rect& batteryTab = TabRect[panel::IndexOf(Zone::Battery)];
  CButtonBar& rest = RestGauge();
  const gdi::Rect restRow = ZoneRow(batteryTab, panel::kRestRow);
  const gdi::Rect rateRow = ZoneRow(batteryTab, panel::kRateRow);
  rest.MoveWindow(restRow);
  rest.SetColors(kBlack, 0x00A0A0FF);
  rest.SetBarColors(kBlack, 0x00FFA0A0);
  rest.m_max = 100.0;
  CButtonBar& rate = RateGauge();
  rate.MoveWindow(rateRow);
  rate.SetColors(kBlack, panel::kGaugeFaceColor);
  rate.SetBarColors(kBlack, 0x00FFA0A0);
  rate.SetNegativeBarColors(kBlack, 0x00A0A0FF);
  rate.m_max = 10000.0;
  rate.m_textMode = kTextValueAndUnit;
  rate.m_valueFormat = "%0.0f";
  rate.m_unit = QStringLiteral("mWh");
  rate.m_passive = true;
  rate.m_borderStyle = kBorderNone;
  int bottom = std::max(restRow.bottom, rateRow.bottom);

  // COUNTER column: only the processor and memory rows are in use.
  for (std::size_t i = 0; i < CounterGauges.size(); ++i) {
    CButtonBar& gauge = CounterGauges[i];
    const gdi::Rect row = ZoneRow(TabRect[panel::IndexOf(Zone::Counter)], i);
    gauge.MoveWindow(row);
    CounterInUse[i] = i == panel::kProcessorRow || i == panel::kMemoryRow;
    if (i == panel::kProcessorRow) SetupCounterGauge(gauge, kBlack, 100.0);
    else if (i == panel::kMemoryRow) SetupCounterGauge(gauge, 0x00FFA0A0, static_cast<double>(MemoryStatus.ullTotalPhys));
    else SetupCounterGauge(gauge, 0x00FFA0A0, 100.0);
    if (!CounterInUse[i]) gauge.hide();
    else bottom = std::max(bottom, row.bottom);
  }

  // PLAN column.
  for (std::size_t i = 0; i < PlanButtons.size(); ++i) {
    CButtonBar& button = PlanButtons[i];
    const gdi::Rect row = ZoneRow(TabRect[panel::IndexOf(Zone::Plan)], i);
    button.MoveWindow(row);
    button.SetColors(kBlack, kPlanSetups[i].face);
    button.SetBarColors(kBlack, kPlanSetups[i].bar);
    button.m_max = 1.0;
    button.m_textMode = kTextCaptionOnly;
    PlanInUse[i] = kPlanRowInUse[i];
    if (PlanInUse[i]) bottom = std::max(bottom, row.bottom);
  }

  // POWER column.
  for (std::size_t i = 0; i < PowerButtons.size(); ++i) {
    const gdi::Rect row = ZoneRow(TabRect[panel::IndexOf(Zone::Power)], i);
    PowerButtons[i].MoveWindow(row);
    PowerButtons[i].SetColors(kBlack, kPowerFaces[i]);
    bottom = std::max(bottom, row.bottom);
  }
  CollapsedHeight = bottom;

  // The battery panel, below the collapsed window.
  const int y0 = CollapsedHeight + panel::kZoneGap;
  BatteryList->setGeometry(gdi::Rect{0, y0, panel::kListWidth, y0 + panel::kListHeight}.ToQRect());
  ExpandedHeight = y0 + panel::kListHeight;
  const gdi::Rect toggle{panel::kPanelButtonsX, y0, panel::kPanelButtonsX + panel::kPanelButtonWidth, y0 + panel::kRowHeight};
  PanelToggle.MoveWindow(toggle);
  PanelToggle.m_textColor = panel::kTitleTextColor;
  int top = toggle.bottom + panel::kZoneGap;
  for (CButtonBar& button : MesureButtons) {
    button.MoveWindow({panel::kPanelButtonsX, top, panel::kPanelButtonsX + panel::kPanelButtonWidth, top + panel::kRowHeight});
    button.m_textMode = kTextCaptionOnly;
    button.m_max = 1.0;
    button.Invalidate();
    top += panel::kRowHeight;
  }
}

void CLumivexDlg::ApplyZones() {
  using panel::Zone;
  const bool counters = ZoneOpen(Zone::Counter);
  const bool plans = ZoneOpen(Zone::Plan);
  for (CButtonBar& gauge : BatteryGauges) gauge.setVisible(ZoneOpen(Zone::Battery));
  for (std::size_t i = 0; i < CounterGauges.size(); ++i) CounterGauges[i].setVisible(counters && CounterInUse[i]);
  for (std::size_t i = 0; i < PlanButtons.size(); ++i) PlanButtons[i].setVisible(plans && PlanInUse[i]);
  for (CButtonEx& button : PowerButtons) button.setVisible(ZoneOpen(Zone::Power));
  UpdateShape();
}

void CLumivexDlg::ToggleZone(panel::Zone zone) {
  CButtonBar& tab = ZoneTab(zone);
  const int shown = tab.m_value == 0.0 ? 1 : 0;
  tab.m_value = shown;
  tab.Invalidate();
  ApplyZones();
  Ini.WriteInt(SettingsKeys::kZones, panel::ZoneKey(zone).c_str(), shown);
}

// Layout of the monitor panel and its five zones.

#include "monitor/PanelLayout.h"

#include "gauges/ButtonBar.h"
#include "monitor/LumivexDlg.h"
#include "power/PowerPlans.h"
#include "resources/ResourceIds.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QTreeWidget>

#include <algorithm>

namespace monitor {
namespace {

// ZoneKey passes a zone's index straight to the settings keys, so both sides must count the same
// number of zones.
static_assert(kZoneCount == SettingsKeys::kZoneCount);

// A COLORREF holds blue in its high colour byte and red in the lowest: 0x00FFA0A0 is the light
// blue and 0x00A0A0FF the light red.
constexpr gdi::COLORREF kBlack = 0x00000000;
constexpr gdi::COLORREF kLightBlue = 0x00FFA0A0;
constexpr gdi::COLORREF kLightRed = 0x00A0A0FF;
constexpr double kPercentScale = 100.0;
constexpr double kToggleScale = 1.0;  // a value of 0 or 1 colours the whole face
// In the rate gauge's unit, mW: a full bar is 10 W.
constexpr double kRateScale = 10000.0;

constexpr char kTitleCaption[] = "LVX/05104";

// Indexed by row, not by plan: row 0 is AUTO.P, and plan p has entry kFirstLampRow + p. Rows that
// are not in use need an entry too, since PlanColumn reads one for each row.
constexpr gdi::COLORREF kPlanBars[kPlanRows] = {
    0x00A0FFFF,  // AUTO.P
    0x00A0C0FF,  // ECO
    0x00A0FFA0,  // BAL
    0x00FFA0A0,  // HIGH
    0x00FFFF00, 0x00FFFF00, 0x00FFFF00,
};

constexpr gdi::COLORREF kPowerFaces[kPowerRows] = {
    0x00FFA0A0,  // SLEEP
    0x00FFA0FF,  // SUSPEND
    0x00A0A0FF,  // POW-OFF
    0x00A0FFFF,  // REBOOT
};

// The rectangle of row `row` of the column that hangs under `tab`.
gdi::Rect ZoneRow(const gdi::Rect& tab, std::size_t row) {
  // With a tab ending at 24, row 0 spans 28 to 52 and row 1 spans 52 to 76: one gap under the tab,
  // none between rows. The column takes its width from the tab.
  const int top = tab.bottom + kZoneGap + static_cast<int>(row) * kRowHeight;
  return {tab.left, top, tab.right, top + kRowHeight};
}

// A caption-only toggle, lit by a value of 1.
void MakeToggle(BarSetup& setup) {
  setup.max = kToggleScale;
  setup.textMode = kTextCaptionOnly;
  setup.toggle = true;
}

// Lays the tabs edge to edge from left, each starting where the one before ended. With left = 100
// they start at 100, 190, 260, 330 and 390, and the last ends at 460. The order of kZones is thus
// the order on screen.
std::array<BarSetup, kZoneCount> Tabs(int left) {
  std::array<BarSetup, kZoneCount> tabs;
  int x = left;
  for (Zone zone : kZones) {
    BarSetup& tab = tabs[IndexOf(zone)];
    tab.rect = {x, 0, x + kTabWidths[IndexOf(zone)], kRowHeight};
    tab.colors = ColorPair{kBlack, kTabFaceColor};
    tab.barColors = ColorPair{kBlack, kTabBarColor};
    MakeToggle(tab);
    // Zero is the closed state that ToggleZone tests for. Applying the layout puts each tab back
    // to it, so open zones have to be set after LayoutPanel, not before.
    tab.value = 0.0;
    // The DEVICE zone has nothing to show: its tab only displays.
    if (zone == Zone::Device) tab.passive = true;
    // SetUpBar writes the value and scale straight into the gauge's members, which draws nothing
    // by itself.
    tab.repaint = true;
    x = tab.rect.right;
  }
  return tabs;
}

std::array<BarSetup, kBatteryRows> BatteryColumn(const gdi::Rect& tab) {
  std::array<BarSetup, kBatteryRows> rows;
  // The rest row is left without a passive setting, unlike the rate row: a click on it opens the
  // battery list.
  BarSetup& rest = rows[kRestRow];
  rest.rect = ZoneRow(tab, kRestRow);
  rest.colors = ColorPair{kBlack, kLightRed};
  rest.barColors = ColorPair{kBlack, kLightBlue};
  rest.max = kPercentScale;

  BarSetup& rate = rows[kRateRow];
  rate.rect = ZoneRow(tab, kRateRow);
  rate.colors = ColorPair{kBlack, kGaugeFaceColor};
  rate.barColors = ColorPair{kBlack, kLightBlue};
  // The rate can fall below zero, and the bar then takes these colours. The scale is given once,
  // as a size: 10000 for either sign.
  rate.negativeBarColors = ColorPair{kBlack, kLightRed};
  rate.max = kRateScale;
  rate.textMode = kTextValueAndUnit;
  rate.valueFormat = "%0.0f";
  rate.unit = "mW";  // a power: the rate, not an energy
  rate.passive = true;
  rate.borderStyle = kBorderNone;
  return rows;
}

std::array<BarSetup, kCounterRows> CounterColumn(const gdi::Rect& tab, double memoryTotal) {
  std::array<BarSetup, kCounterRows> rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    BarSetup& row = rows[i];
    row.rect = ZoneRow(tab, i);
    row.colors = ColorPair{kBlack, kGaugeFaceColor};
    row.barColors = ColorPair{kBlack, i == kProcessorRow ? kBlack : kLightBlue};
    // The memory gauge works in bytes, so its value must be in bytes too: 4 GiB used of 8 GiB
    // reads as 50 per cent. The other rows take a value from 0 to 100.
    row.max = i == kMemoryRow ? memoryTotal : kPercentScale;
    row.percentFormat = "%3.0f";
    row.passive = true;
    row.borderStyle = kBorderNone;
    // The remaining five rows are set up all the same, but stay hidden and add nothing to the
    // panel's height.
    row.inUse = i == kProcessorRow || i == kMemoryRow;
  }
  return rows;
}

// AUTO.P, a lamp for each plan, and blank rows.
std::array<BarSetup, kPlanRows> PlanColumn(const gdi::Rect& tab) {
  std::array<BarSetup, kPlanRows> rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    BarSetup& row = rows[i];
    row.rect = ZoneRow(tab, i);
    row.colors = ColorPair{kBlack, kGaugeFaceColor};
    row.barColors = ColorPair{kBlack, kPlanBars[i]};
    MakeToggle(row);
    // Undoes the row offset before asking whether such a plan exists: row 2 asks for plan 1. Row 0
    // is tested first because it stands for no plan.
    row.inUse = i == kAutoPlanRow || IsPlan(static_cast<PlanIndex>(i) - static_cast<PlanIndex>(kFirstLampRow));
  }
  return rows;
}

std::array<ButtonSetup, kPowerRows> PowerColumn(const gdi::Rect& tab) {
  std::array<ButtonSetup, kPowerRows> rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].rect = ZoneRow(tab, i);
    rows[i].colors = ColorPair{kBlack, kPowerFaces[i]};
  }
  return rows;
}

// Gauges like the counters', filled by the tick from the power service.
std::array<BarSetup, kDeviceGaugeRows> DeviceGaugeColumn(const gdi::Rect& tab) {
  std::array<BarSetup, kDeviceGaugeRows> rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    BarSetup& row = rows[i];
    row.rect = ZoneRow(tab, i);
    row.colors = ColorPair{kBlack, kGaugeFaceColor};
    row.barColors = ColorPair{kBlack, kLightBlue};
    row.max = kPercentScale;
    // The per cent unpadded, with its sign: the caption needs the room, and
    // the widest of them with "100%" still fits the face (LabelsFit).
    row.textMode = kTextValueAndUnit;
    row.valueFormat = "%.0f";
    row.unit = "%";
    row.passive = true;
    row.borderStyle = kBorderNone;
    // Hidden at the start. ApplyZones later goes by the count of device rows filled, not by this
    // flag.
    row.inUse = false;
  }
  return rows;
}

template <typename Setup, std::size_t N>
int LowestRowInUse(const std::array<Setup, N>& rows) {
  // Stays 0 when no row is in use, which lets the other columns decide the height in LayoutFor.
  int bottom = 0;
  for (const Setup& row : rows) {
    if (row.inUse) bottom = std::max(bottom, row.rect.bottom);
  }
  return bottom;
}

}  // namespace

// QT_TRANSLATE_NOOP only marks the text for the translation tools and returns it unchanged, so the
// caller has to look it up in the context "Lumivex". The caller must also expect null, as for the
// rate gauge.
const char* ControlMeaning(int id) {
  switch (id) {
    case IDC_TITLE: return QT_TRANSLATE_NOOP("Lumivex", "メニューを開く");
    case IDC_MINIMISE: return QT_TRANSLATE_NOOP("Lumivex", "パネルを隠す");
    case IDC_ZONE_BATTERY: return QT_TRANSLATE_NOOP("Lumivex", "電池の欄を開く、閉じる");
    case IDC_ZONE_COUNTER: return QT_TRANSLATE_NOOP("Lumivex", "CPU とメモリの欄を開く、閉じる");
    case IDC_ZONE_DEVICE: return QT_TRANSLATE_NOOP("Lumivex", "周辺機器の欄を開く、閉じる");
    case IDC_ZONE_PLAN: return QT_TRANSLATE_NOOP("Lumivex", "電源プランの欄を開く、閉じる");
    case IDC_ZONE_POWER: return QT_TRANSLATE_NOOP("Lumivex", "電源操作の欄を開く、閉じる");
    case IDC_REST: return QT_TRANSLATE_NOOP("Lumivex", "電池の一覧と測定を開く");
    case IDC_PLAN_AUTO: return QT_TRANSLATE_NOOP("Lumivex", "電源プランを自動で切り換える");
    case IDC_PLAN_ECO: return QT_TRANSLATE_NOOP("Lumivex", "省電力にする");
    case IDC_PLAN_BAL: return QT_TRANSLATE_NOOP("Lumivex", "バランスにする");
    case IDC_PLAN_HIGH: return QT_TRANSLATE_NOOP("Lumivex", "高パフォーマンスにする");
    case IDC_SLEEP: return QT_TRANSLATE_NOOP("Lumivex", "今すぐスリープ");
    case IDC_SUSPEND: return QT_TRANSLATE_NOOP("Lumivex", "今すぐ休止");
    case IDC_POWEROFF: return QT_TRANSLATE_NOOP("Lumivex", "電源を切る");
    case IDC_REBOOT: return QT_TRANSLATE_NOOP("Lumivex", "再起動する");
    case IDC_PANEL_TOGGLE: return QT_TRANSLATE_NOOP("Lumivex", "一覧と測定を閉じる");
    case IDC_MESURE_START: return QT_TRANSLATE_NOOP("Lumivex", "測定を始める");
    case IDC_MESURE_STOP: return QT_TRANSLATE_NOOP("Lumivex", "測定を止める");
    case IDC_MESURE_RESET: return QT_TRANSLATE_NOOP("Lumivex", "測定を消す");
    case IDC_MESURE_AUTO: return QT_TRANSLATE_NOOP("Lumivex", "スリープの前に測定を始め直す");
    case IDC_MESURE_COPY: return QT_TRANSLATE_NOOP("Lumivex", "測定の結果をコピーする");
    default: return nullptr;
  }
}

// The zone's place in the enum picks the key, so reordering Zone would pair saved states with
// other zones.
std::string ZoneKey(Zone zone) { return SettingsKeys::ZoneKey(static_cast<int>(IndexOf(zone))); }

// Works from the tabs outwards: they fix the width and the columns' places, the columns fix the
// collapsed height, and the battery panel is placed below that. The steps therefore can't be
// swapped.
Layout LayoutFor(const LayoutInputs& inputs) {
  Layout layout;
  layout.title.rect = inputs.title;
  layout.title.borderStyle = kBorderBump;
  layout.title.textColor = kTitleTextColor;
  layout.title.caption = kTitleCaption;
  layout.minimise.rect = inputs.minimise;
  layout.minimise.textColor = kTitleTextColor;
  layout.minimise.borderStyle = kBorderBump;

  layout.tabs = Tabs(inputs.minimise.right + kZoneGap);
  // The tabs alone decide the width: the minimise button's right edge plus 4 for the gap and 360
  // for the five tabs.
  layout.width = layout.tabs.back().rect.right;
  const auto tab = [&layout](Zone zone) { return layout.tabs[IndexOf(zone)].rect; };
  layout.battery = BatteryColumn(tab(Zone::Battery));
  layout.counters = CounterColumn(tab(Zone::Counter), static_cast<double>(inputs.memoryTotal));
  layout.plans = PlanColumn(tab(Zone::Plan));
  layout.power = PowerColumn(tab(Zone::Power));
  layout.devices = DeviceGaugeColumn(tab(Zone::Device));

  // The device column is left out because its rows start unused. It still fits: the power column
  // has the same four rows, all in use, so the height is at least 24 + 4 + 4 * 24 = 124.
  layout.collapsedHeight = std::max({LowestRowInUse(layout.battery), LowestRowInUse(layout.counters),
                                     LowestRowInUse(layout.plans), LowestRowInUse(layout.power)});

  // The battery panel, below the collapsed window: the list, and beside it
  // the toggle with the measurement buttons under it.
  const int top = layout.collapsedHeight + kZoneGap;
  layout.list = {0, top, kListWidth, top + kListHeight};
  // Only the list counts here, so the buttons beside it must end above its bottom. With a
  // collapsed height of 124 the list spans 128 to 288, the toggle 128 to 152 and the five
  // measurement buttons 156 to 276. A sixth would end at 300, outside the panel.
  layout.expandedHeight = layout.list.bottom;
  const auto buttonAt = [](int y) {
    return gdi::Rect{kPanelButtonsX, y, kPanelButtonsX + kPanelButtonWidth, y + kRowHeight};
  };
  layout.panelToggle.rect = buttonAt(top);
  layout.panelToggle.textColor = kTitleTextColor;
  int y = layout.panelToggle.rect.bottom + kZoneGap;
  for (BarSetup& button : layout.mesure) {
    button.rect = buttonAt(y);
    button.textMode = kTextCaptionOnly;
    button.max = kToggleScale;
    button.repaint = true;
    y += kRowHeight;
  }
  // AUTO alone stays lit; the others are commands.
  layout.mesure[kMesureAutoButton].toggle = true;
  return layout;
}

}  // namespace monitor

namespace {

// The tests ask whether an optional holds something, not what it holds: a passive of false is
// still written.
void SetUpButton(CButtonEx& button, const monitor::ButtonSetup& setup) {
  button.MoveWindow(setup.rect);
  if (setup.colors) button.SetColors(setup.colors->text, setup.colors->fill);
  // After SetColors, so that a text colour given on its own wins over the one in the pair.
  if (setup.textColor) button.m_textColor = *setup.textColor;
  if (setup.borderStyle) button.m_borderStyle = *setup.borderStyle;
  if (setup.passive) button.m_passive = *setup.passive;
  if (setup.caption != nullptr) button.SetWindowText(QString::fromUtf8(setup.caption));
}

void SetUpBar(CButtonBar& gauge, const monitor::BarSetup& setup) {
  if (setup.barColors) gauge.SetBarColors(setup.barColors->text, setup.barColors->fill);
  if (setup.negativeBarColors) gauge.SetNegativeBarColors(setup.negativeBarColors->text, setup.negativeBarColors->fill);
  if (setup.max) gauge.m_max = *setup.max;
  if (setup.toggle) gauge.m_toggle = *setup.toggle;
  if (setup.textMode) gauge.m_textMode = *setup.textMode;
  if (setup.value) gauge.m_value = *setup.value;
  if (setup.valueFormat != nullptr) gauge.m_valueFormat = setup.valueFormat;
  if (setup.percentFormat != nullptr) gauge.m_percentFormat = setup.percentFormat;
  if (setup.unit != nullptr) gauge.m_unit = QString::fromUtf8(setup.unit);
}

// Hides but never shows: a control hidden here stays so until something else, such as ApplyZones,
// makes it visible. The repaint comes last to take in all that was set before.
void Finish(CButtonEx& button, const monitor::ButtonSetup& setup) {
  if (!setup.inUse) button.hide();
  if (setup.repaint) button.Invalidate();
}

}  // namespace

void monitor::Apply(CButtonEx& button, const ButtonSetup& setup) {
  SetUpButton(button, setup);
  Finish(button, setup);
}

// The overload is chosen by the static type. A gauge passed as a CButtonEx& would get only the
// button part of its setup, without scale, bar colours or formats.
void monitor::Apply(CButtonBar& gauge, const BarSetup& setup) {
  SetUpButton(gauge, setup);
  SetUpBar(gauge, setup);
  Finish(gauge, setup);
}

namespace {

// Both arrays share N, so a row count that differs between the window and the layout fails to
// compile.
template <typename Control, typename Setup, std::size_t N>
void ApplyEach(std::array<Control, N>& controls, const std::array<Setup, N>& setups) {
  for (std::size_t i = 0; i < N; ++i) monitor::Apply(controls[i], setups[i]);
}

template <typename Setup, std::size_t N>
void CopyInUse(std::array<bool, N>& inUse, const std::array<Setup, N>& setups) {
  for (std::size_t i = 0; i < N; ++i) inUse[i] = setups[i].inUse;
}

}  // namespace

// Needs the title and minimise rectangles and the memory total in place beforehand, as the layout
// is worked out from them. It leaves the rows in use as visible as they were, so ApplyZones has to
// follow to match them to the tabs.
void CLumivexDlg::LayoutPanel() {
  const monitor::Layout layout =
      monitor::LayoutFor({TitleRect, MinimiseRect, m_model.State().MemoryStatus.ullTotalPhys});
  monitor::Apply(TitleButton, layout.title);
  monitor::Apply(MinimiseButton, layout.minimise);
  ApplyEach(ZoneTabs, layout.tabs);
  for (monitor::Zone zone : monitor::kZones)
    m_tabRect[monitor::IndexOf(zone)] = layout.tabs[monitor::IndexOf(zone)].rect;
  ApplyEach(BatteryGauges, layout.battery);
  ApplyEach(CounterGauges, layout.counters);
  // Kept because the layout is gone after this call, while ApplyZones needs to know which rows
  // must stay hidden even in an open zone.
  CopyInUse(CounterInUse, layout.counters);
  ApplyEach(PlanButtons, layout.plans);
  CopyInUse(PlanInUse, layout.plans);
  ApplyEach(PowerButtons, layout.power);
  ApplyEach(m_deviceGauges, layout.devices);
  PanelWidth = layout.width;
  CollapsedHeight = layout.collapsedHeight;
  ExpandedHeight = layout.expandedHeight;

  BatteryList->setGeometry(layout.list.ToQRect());
  monitor::Apply(PanelToggle, layout.panelToggle);
  ApplyEach(MesureButtons, layout.mesure);
}

// Sets the visibility of every zone row anew from the open zones, so it can be called at any time
// and repeated. Battery and power rows need no check of use, as the layout has all of them in use.
void CLumivexDlg::ApplyZones() {
  using monitor::Zone;
  const bool counters = ZoneOpen(Zone::Counter);
  const bool plans = ZoneOpen(Zone::Plan);
  for (CButtonBar& gauge : BatteryGauges) gauge.setVisible(ZoneOpen(Zone::Battery));
  for (std::size_t i = 0; i < CounterGauges.size(); ++i) CounterGauges[i].setVisible(counters && CounterInUse[i]);
  for (std::size_t i = 0; i < PlanButtons.size(); ++i) PlanButtons[i].setVisible(plans && PlanInUse[i]);
  for (CButtonEx& button : PowerButtons) button.setVisible(ZoneOpen(Zone::Power));
  // Device rows are filled from the top without gaps: with a count of 2, rows 0 and 1 show and
  // rows 2 and 3 stay hidden. A count of 0 leaves an open zone empty.
  for (std::size_t i = 0; i < m_deviceGauges.size(); ++i)
    m_deviceGauges[i].setVisible(ZoneOpen(Zone::Device) && i < m_deviceRowsInUse);
  // Last, once the visibility of all rows is settled.
  UpdateShape();
}

void CLumivexDlg::ToggleZone(monitor::Zone zone) {
  CButtonBar& tab = ZoneTab(zone);
  // Any value other than 0 counts as open, so the tab only ever goes to exactly 0 or 1.
  const int shown = tab.m_value == 0.0 ? 1 : 0;
  tab.m_value = shown;
  tab.Invalidate();
  ApplyZones();
  // Saves the new state at each toggle. The temporary string from ZoneKey lives until the end of
  // this statement, so the pointer holds for the call but must not be kept.
  m_model.Ini().WriteInt(SettingsKeys::kZones, monitor::ZoneKey(zone).c_str(), shown);
}

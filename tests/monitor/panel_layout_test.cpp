/*
 * Creates the real dialog through a test harness and checks its controls against literal geometry
 * and settings, then drives zones and the battery panel by clicks and commands. State is observed
 * through the controls' public members, the ini file and the rendered panel. A zone's value starts
 * from the ini file, decides whether its rows show, and is written back when a tab is clicked. The
 * window mask has to agree with the rendered pixels after such changes, so the shape checks are
 * repeated after the zone and panel steps. The ini file has to be written before the dialog is
 * created for its values to count.
 */
#include "support/MonitorHarness.h"
#include "support/Permissions.h"

#include "monitor/LumivexDlg.h"
#include "resources/ResourceIds.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTreeWidget>

#include <gtest/gtest.h>

using monitor::Zone;
using testsupport::MonitorHarness;
using testsupport::PixelAt;

namespace {

// Sends a left press and release to the widget's centre. sendEvent delivers before it returns, so
// callers can check the result on the next line without running the event loop. The release
// carries NoButton as its held buttons, because nothing is down any more once the left button is
// up.
void Click(QWidget& widget) {
  const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
  const QPointF global = widget.mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &press);
  QCoreApplication::sendEvent(&widget, &release);
}

QRect Place(int x, int y, int w, int h) { return QRect(x, y, w, h); }

TEST(PanelLayout, PlacesEveryControlOnTheGrid) {
  MonitorHarness harness;
  auto w = harness.Create();
  EXPECT_EQ(w->PanelWidth, 484);
  EXPECT_EQ(w->CollapsedHeight, 124);
  EXPECT_EQ(w->ExpandedHeight, 288);
  // A new window has the collapsed height, although the battery panel's controls already have
  // their places below it.
  EXPECT_EQ(w->size(), QSize(484, 124));

  // Place takes a width and a height, not edges: the title spans 15 to 103, hence 88. It shares
  // column 102 with the minimise button.
  EXPECT_EQ(w->TitleButton.geometry(), Place(15, 0, 88, 24));
  EXPECT_EQ(w->MinimiseButton.geometry(), Place(102, 0, 18, 24));
  const int tabX[5] = {124, 214, 284, 354, 414};
  const int tabW[5] = {90, 70, 70, 60, 70};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(w->ZoneTabs[k].geometry(), Place(tabX[k], 0, tabW[k], 24)) << k;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(w->BatteryGauges[i].geometry(), Place(124, 28 + 24 * i, 90, 24)) << i;
  // All seven rows are placed, including those not in use, which are merely hidden.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(w->CounterGauges[i].geometry(), Place(214, 28 + 24 * i, 70, 24)) << i;
    EXPECT_EQ(w->PlanButtons[i].geometry(), Place(354, 28 + 24 * i, 60, 24)) << i;
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w->PowerButtons[i].geometry(), Place(414, 28 + 24 * i, 70, 24)) << i;
  // The list starts 4 below the collapsed height of 124, and its 160 pixels end exactly at the
  // expanded height: 128 + 160 = 288.
  EXPECT_EQ(w->BatteryList->geometry(), Place(0, 128, 335, 160));
  EXPECT_EQ(w->PanelToggle.geometry(), Place(340, 128, 65, 24));
  // The buttons start 4 below the toggle, which ends at 152. The last one spans 252 to 276 and so
  // stays within the expanded height.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w->MesureButtons[i].geometry(), Place(340, 156 + 24 * i, 65, 24)) << i;
  EXPECT_EQ(w->TitleButton.GetWindowText(), QStringLiteral("LVX/05104"));
}

TEST(PanelLayout, ConfiguresEachControl) {
  MonitorHarness harness;
  auto w = harness.Create();
  EXPECT_EQ(w->TitleButton.m_textColor, 0x007F2020u);
  EXPECT_EQ(w->MinimiseButton.m_textColor, 0x007F2020u);
  EXPECT_EQ(w->PanelToggle.m_textColor, 0x007F2020u);
  for (const CButtonBar& tab : w->ZoneTabs) {
    EXPECT_EQ(tab.m_faceColor, 0x00A0A0A0u);
    EXPECT_EQ(tab.m_barColor, 0x00FFFFFFu);
    EXPECT_EQ(tab.m_textColor, 0u);
    EXPECT_EQ(tab.m_max, 1.0);
    EXPECT_EQ(tab.m_textMode, 2);
  }
  // Being passive is what keeps this tab from reacting to clicks, unlike the tabs of the zones
  // that have rows.
  EXPECT_TRUE(w->ZoneTab(Zone::Device).m_passive) << "DEVICE";
  const CButtonBar& rest = w->RestGauge();
  EXPECT_EQ(rest.m_faceColor, 0x00A0A0FFu);
  EXPECT_EQ(rest.m_barColor, 0x00FFA0A0u);
  const CButtonBar& rate = w->RateGauge();
  EXPECT_EQ(rate.m_negBarColor, 0x00A0A0FFu);
  EXPECT_EQ(rate.m_max, 10000.0);
  EXPECT_EQ(rate.m_textMode, 1);
  EXPECT_EQ(rate.m_valueFormat, "%0.0f");
  EXPECT_EQ(rate.m_unit, QStringLiteral("mW"));
  EXPECT_TRUE(rate.m_passive);
  EXPECT_EQ(rate.m_borderStyle, 0);
  for (const CButtonBar& gauge : w->CounterGauges) {
    EXPECT_EQ(gauge.m_percentFormat, "%3.0f");
    EXPECT_TRUE(gauge.m_passive);
    EXPECT_EQ(gauge.m_borderStyle, 0);
    EXPECT_EQ(gauge.m_faceColor, 0x00808080u);
  }
  // The floating-point literal matters: 8000000 * 1024 in int would overflow, since the product is
  // 8192000000.
  EXPECT_EQ(w->MemoryGauge().m_max, 8000000.0 * 1024) << "memory gauge spans the physical memory";
  const gdi::COLORREF planBars[7] = {0x00A0FFFF, 0x00A0C0FF, 0x00A0FFA0, 0x00FFA0A0,
                                     0x00FFFF00, 0x00FFFF00, 0x00FFFF00};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(w->PlanButtons[i].m_barColor, planBars[i]) << i;
    EXPECT_EQ(w->PlanButtons[i].m_max, 1.0);
    EXPECT_EQ(w->PlanButtons[i].m_textMode, 2);
  }
  const gdi::COLORREF powerFaces[4] = {0x00FFA0A0, 0x00FFA0FF, 0x00A0A0FF, 0x00A0FFFF};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w->PowerButtons[i].m_faceColor, powerFaces[i]) << i;
  // Two counters and four plans are in use. The dialog keeps these flags apart from visibility,
  // because a row in use is still hidden while its zone is closed.
  const bool counterRows[7] = {true, true, false, false, false, false, false};
  const bool planRows[7] = {true, true, true, true, false, false, false};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(w->CounterInUse[i], counterRows[i]);
    EXPECT_EQ(w->PlanInUse[i], planRows[i]);
  }
}

TEST(PanelZones, FirstStartShowsOnlyTheTopRow) {
  MonitorHarness harness;
  auto w = harness.Create();
  for (const CButtonBar& tab : w->ZoneTabs) EXPECT_EQ(tab.m_value, 0.0);
  // isVisibleTo tells whether the control would show once the window does. The window itself is
  // never shown here, so isVisible would be false for open zones as well and prove nothing.
  for (const CButtonBar& g : w->BatteryGauges) EXPECT_FALSE(g.isVisibleTo(w.get()));
  for (const CButtonBar& g : w->CounterGauges) EXPECT_FALSE(g.isVisibleTo(w.get()));
  for (const CButtonBar& g : w->PlanButtons) EXPECT_FALSE(g.isVisibleTo(w.get()));
  for (const CButtonEx& g : w->PowerButtons) EXPECT_FALSE(g.isVisibleTo(w.get()));
}

TEST(PanelZones, OpeningShowsOnlyRowsInUseAndMovesNothing) {
  MonitorHarness harness;
  // The odd values are deliberate: 0.5 and -3 must open their zones just as 1 does, so what counts
  // is being different from zero.
  harness.WriteIni("[ZONES]\nZoneShow00=1\nZoneShow01=0.5\nZoneShow02=1\nZoneShow03=-3\nZoneShow04=1\n");
  auto w = harness.Create();
  for (const CButtonBar& g : w->BatteryGauges) EXPECT_TRUE(g.isVisibleTo(w.get()));
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(w->CounterGauges[i].isVisibleTo(w.get()), i < 2) << i;
    EXPECT_EQ(w->PlanButtons[i].isVisibleTo(w.get()), i < 4) << i;
  }
  for (const CButtonEx& g : w->PowerButtons) EXPECT_TRUE(g.isVisibleTo(w.get()));
  // The stored value reaches the tab unchanged and is not rounded to 0 or 1.
  EXPECT_EQ(w->ZoneTab(Zone::Counter).m_value, 0.5);

  std::vector<QRect> before;
  // findChildren returns hidden controls too, so the comparison also covers rows that are not in
  // use. It compares by position in the list, so the order of the children must stay the same as
  // well.
  for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) before.push_back(child->geometry());
  const Zone withRows[] = {Zone::Battery, Zone::Counter, Zone::Plan, Zone::Power};
  // Two passes toggle each zone twice, so the geometry is compared after both kinds of change,
  // closing and opening.
  for (int pass = 0; pass < 2; ++pass) {
    for (Zone zone : withRows) w->ToggleZone(zone);
  }
  std::vector<QRect> after;
  for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) after.push_back(child->geometry());
  EXPECT_EQ(before, after);
  EXPECT_EQ(w->size(), QSize(484, 124));
}

TEST(PanelZones, TabClicksToggleAndStoreTheZone) {
  MonitorHarness harness;
  auto w = harness.Create();
  Click(w->ZoneTab(Zone::Plan));
  EXPECT_EQ(w->ZoneTab(Zone::Plan).m_value, 1.0);
  EXPECT_TRUE(w->AutoPlanButton().isVisibleTo(w.get()));
  // The number in the key is the zone's index: Plan is 3, hence ZoneShow03.
  EXPECT_NE(harness.ReadIni().find("ZoneShow03=1"), std::string::npos) << harness.ReadIni();
  Click(w->ZoneTab(Zone::Plan));
  EXPECT_EQ(w->ZoneTab(Zone::Plan).m_value, 0.0);
  EXPECT_FALSE(w->AutoPlanButton().isVisibleTo(w.get()));
  // The exact text shows that closing overwrites the earlier 1 and that the zones not clicked are
  // not written.
  EXPECT_EQ(harness.ReadIni(), "[ZONES]\nZoneShow03=0\n");
}

TEST(PanelZones, DeviceTabIgnoresClicksAndShowsAStoredValue) {
  MonitorHarness harness;
  harness.WriteIni("[ZONES]\nZoneShow02=1\n");
  const std::string before = harness.ReadIni();
  auto w = harness.Create();
  EXPECT_EQ(w->ZoneTab(Zone::Device).m_value, 1.0);
  Click(w->ZoneTab(Zone::Device));
  EXPECT_EQ(w->ZoneTab(Zone::Device).m_value, 1.0);
  // Unchanged text means that neither starting up nor the ignored click wrote to the file.
  EXPECT_EQ(harness.ReadIni(), before);
}

TEST(PanelZones, ReadOnlyDirectoryKeepsTheZoneInMemoryAndWritesNothing) {
  MonitorHarness harness;
  auto w = harness.Create();
  // Write permission is taken away only after the dialog exists. The execute bit stays, because
  // without it the exists check at the end could not look inside the directory and would throw.
  std::filesystem::permissions(harness.dir.Path(),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  testsupport::PermissionChecksEnforced enforced;
  // Some processes, such as those of root, may write in spite of the mode. The final check would
  // then say nothing about the dialog, so the test is skipped.
  if (testsupport::CanCreateFileIn(harness.dir.Path())) GTEST_SKIP() << "this process cannot be kept from writing";
  Click(w->ZoneTab(Zone::Battery));
  EXPECT_EQ(w->ZoneTab(Zone::Battery).m_value, 1.0);
  EXPECT_TRUE(w->RestGauge().isVisibleTo(w.get()));
  EXPECT_FALSE(std::filesystem::exists(harness.IniPath()));
}

// The window shape holds exactly the pixels that are not the colour key.
void ExpectShapeMatchesPixels(CLumivexDlg& w) {
  // The panel is rendered anew for each call, so the mask is compared with the current state of
  // the controls.
  const QImage panel = w.RenderPanel();
  const QRegion shape = w.mask();
  // Counts the pixels that are not the colour key. Without it, an empty image, or a blank panel
  // with an empty mask, would pass the loop.
  int inside = 0;
  for (int y = 0; y < panel.height(); ++y) {
    for (int x = 0; x < panel.width(); ++x) {
      const bool key = PixelAt(panel, x, y) == CLumivexDlg::kColorKey;
      // ASSERT leaves this function at the first mismatch, which avoids one message per pixel. The
      // calling test carries on.
      ASSERT_EQ(shape.contains(QPoint(x, y)), !key) << x << "," << y;
      inside += key ? 0 : 1;
    }
  }
  EXPECT_GT(inside, 0);
}

TEST(PanelShape, FollowsZonesGripAndControls) {
  MonitorHarness harness;
  auto w = harness.Create();
  ExpectShapeMatchesPixels(*w);
  // The one-pixel ring of every control and the gaps are holes.
  EXPECT_FALSE(w->mask().contains(QPoint(124, 0)));
  // The Battery tab starts at (124, 0), so (125, 1) is the first pixel inside its ring.
  EXPECT_TRUE(w->mask().contains(QPoint(125, 1)));
  // The point (130, 40) lies in the first battery row, which spans y 28 to 52, so it is a hole
  // until that zone opens.
  EXPECT_FALSE(w->mask().contains(QPoint(130, 40))) << "closed zone";
  EXPECT_TRUE(w->mask().contains(QPoint(5, 5))) << "grip";

  w->ToggleZone(Zone::Battery);
  ExpectShapeMatchesPixels(*w);
  EXPECT_TRUE(w->mask().contains(QPoint(130, 40))) << "open zone";

  // Every zone open, then the battery list and its buttons below them.
  for (Zone zone : {Zone::Counter, Zone::Plan, Zone::Power}) w->ToggleZone(zone);
  ExpectShapeMatchesPixels(*w);
  // REST opens the battery panel, which makes the rendered image taller, so the mask has to grow
  // with it.
  w->OnCommand(IDC_REST);
  ASSERT_TRUE(w->PanelExpanded);
  ExpectShapeMatchesPixels(*w);
  w->OnCommand(IDC_PANEL_TOGGLE);
  ExpectShapeMatchesPixels(*w);
}

TEST(PanelShape, NoGripWhenTheTitleCoversItsPlace) {
  struct Case {
    const char* ini;
    bool grip;
  };
  for (const Case& c : {Case{"", true}, Case{"[MAIN_WINDOW]\nCanMove=0\n", false}}) {
    MonitorHarness harness;
    harness.WriteIni(c.ini);
    auto w = harness.Create();
    ExpectShapeMatchesPixels(*w);
    // The title button starts at x 0 and leaves its own one-pixel ring free.
    if (!c.grip) {
      // With moving forbidden the title covers x 0 to 103, so column 0 belongs to its unpainted
      // ring and shows the colour key.
      EXPECT_EQ(PixelAt(w->RenderPanel(), 0, 5), CLumivexDlg::kColorKey);
    }
    // Without the title in the way the grip's place shows what is drawn
    // there: the grip's shading and edge, or nothing.
    w->TitleButton.hide();
    const QImage panel = w->RenderPanel();
    // The caption colour depends on whether the window is active, which differs between desktops,
    // so the test follows the window's own flag.
    const gdi::COLORREF caption =
        gdi::GetSysColor(w->WindowActive ? gdi::COLOR_ACTIVECAPTION : gdi::COLOR_INACTIVECAPTION);
    // The points lie in the 15 pixels left of the movable title's edge, where a grip would be. For
    // all of them only the presence of drawing is checked; the exact colour is compared at (5, 11)
    // alone.
    for (const QPoint& p : {QPoint(5, 11), QPoint(1, 1), QPoint(14, 22), QPoint(8, 4)}) {
      EXPECT_EQ(PixelAt(panel, p.x(), p.y()) == CLumivexDlg::kColorKey, !c.grip)
          << c.ini << " " << p.x() << "," << p.y();
    }
    if (c.grip) {
      EXPECT_EQ(PixelAt(panel, 5, 11), caption);
    }
  }
}

}  // namespace

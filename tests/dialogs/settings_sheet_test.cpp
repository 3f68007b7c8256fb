// The settings sheet driven through its real widgets, as a user would.

#include "dialogs/DialogBuilder.h"
#include "dialogs/PropertySheet.h"
#include "dialogs/SettingsSheet.h"
#include "monitor/LumivexDlg.h"
#include "platform/Clock.h"
#include "resources/DialogIds.h"
#include "resources/ResourceIds.h"
#include "resources/SettingsTemplates.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "support/EventLoop.h"
#include "support/InLanguage.h"
#include "support/MonitorHarness.h"

#include "DialogDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

using dialogtest::ButtonWithText;
using dialogtest::ChooseRow;
using dialogtest::Click;
using dialogtest::ClickTab;
using dialogtest::IniValues;
using dialogtest::WhenModal;

// The pages in their tab order.
enum SheetPage : int { kAutoPlanPage, kAutoPlan2Page, kQueryPage, kNotifyPage };

// The index is the tab position, so the SheetPage values only work while they match the order in
// which the sheet holds its pages.
QWidget* Page(CPropertySheet& sheet, int index) { return sheet.Tabs()->widget(index); }

// The page has to exist before the call, because the result of Page is dereferenced to search
// below it. The id is looked up on that page alone, not across the sheet.
template <class Widget>
Widget* ControlOf(CPropertySheet& sheet, int page, int id) {
  return dialogs::FindControlAs<Widget>(*Page(sheet, page), id);
}

// The button is found by its caption and clicked, so OK takes the same route as for a user.
void PressOk(CPropertySheet& sheet) { Click(ButtonWithText(sheet, QStringLiteral("OK"))); }

// Each test calls Load to fill the group and then Run to act on the sheet. The file and the group
// outlive a single run, so a test can load again afterwards and compare memory with what was
// saved.
class SettingsSheet : public ::testing::Test {
 protected:
  // The group as the monitor window holds it: read from the file.
  void Load(const std::string& ini = {}) {
    // Without text the file stays as it is. A bare Load therefore means defaults at the start of a
    // test, but after OK it rereads what the sheet has just written.
    if (!ini.empty()) harness.WriteIni(ini);
    // Starting from a fresh group keeps values of an earlier Load from surviving where the file
    // has no key. The assignment clears File as well, so it has to be set again before loading.
    group = SettingsGroup{};
    group.File = &file;
    Settings::Load(group);
  }
  // Runs the sheet with `drive` acting on it; returns the sheet's result.
  bool Run(std::function<void(CPropertySheet&)> drive) {
    // The driver must be registered first: the next call returns only once the sheet has ended.
    // For the same reason the driver has to close the sheet itself.
    WhenModal<CPropertySheet>(std::move(drive));
    return RunSettingsSheet(nullptr, group);
  }

  testsupport::MonitorHarness harness;
  // The group keeps a pointer to this object, so it is declared first and destroyed after the
  // group.
  SettingsFile file;
  SettingsGroup group;
};

// No ini text is written beforehand, so the sheet starts from the defaults, and OK must still
// write them out although no control was touched.
TEST_F(SettingsSheet, OkAtOnceWritesAllTwentyOneKeysWithTheirValues) {
  Load();
  EXPECT_TRUE(Run(PressOk));
  // Plans are stored as list rows, so 2 is the third plan. Limits are stored as the number shown:
  // 30 is the text of row 2, not its index.
  const std::map<std::string, std::string> expected = {
      {"POWER_PLAN/ChangePlanOnAC", "0"},
      {"POWER_PLAN/PowerPlanOnAC", "2"},
      {"POWER_PLAN/AutoPlanEnabledOnBT", "0"},
      {"POWER_PLAN/ChangePlanOnBTCapacity", "0"},
      {"POWER_PLAN/LimitCapacityOnBT0", "30"},
      {"POWER_PLAN/LimitCapacityOnBT1", "80"},
      {"POWER_PLAN/LimitPlanOnBT0", "0"},
      {"POWER_PLAN/LimitPlanOnBT1", "1"},
      {"POWER_PLAN/DefaultPlanOnBT", "2"},
      {"POWER_PLAN/ChangePowerPlanOnPowerDown", "0"},
      {"POWER_PLAN/PowerPlanOnPowerDown", "0"},
      {"QUERY/BeforeSleep", "1"},
      {"QUERY/BeforeSuspend", "1"},
      {"QUERY/BeforeShutdown", "1"},
      {"QUERY/BeforeReboot", "1"},
      {"NOTIFY/OnChangePowerPlan", "1"},
      {"NOTIFY/OnDisharge", "1"},
      {"NOTIFY/OnCharge", "1"},
      {"NOTIFY/BatteryCapacity", "5"},
      {"NOTIFY/AutoRemoveNotify", "0"},
      {"NOTIFY/AutoRemoveSeconds", "8"},
  };
  // Whole maps are compared, so a key too many fails just as a missing or wrong one does.
  EXPECT_EQ(IniValues(harness.ReadIni()), expected);
  // Only the file pointer is given here; the other members keep their defaults, which OK must not
  // have altered in memory.
  EXPECT_EQ(group, (SettingsGroup{&file}));
}

TEST_F(SettingsSheet, ShowsTheCaptionTabsAndOnlyOkAndCancel) {
  Load();
  Run([](CPropertySheet& sheet) {
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Lumivex 設定"));
    ASSERT_EQ(sheet.Tabs()->count(), 4);
    const QStringList tabs{"自動電源プラン１", "自動電源プラン２", "確認", "通知"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sheet.Tabs()->tabText(i), tabs[i]);
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
    QStringList buttons;
    // Collecting the captions of the whole button box makes an additional button, or another
    // order, fail the comparison.
    for (QAbstractButton* b : sheet.findChild<QDialogButtonBox*>()->buttons()) buttons << b->text();
    EXPECT_EQ(buttons, (QStringList{"OK", "キャンセル"}));
    sheet.reject();
  });
}

// A horizontal dialog unit is a quarter of the average character width and a vertical one an
// eighth of the font height. The sizes are worked out from the page's own font, so the test holds
// for whichever font is installed.
TEST_F(SettingsSheet, PagesAreLaidOutInDialogUnitsOfTheirFont) {
  Load();
  Run([](CPropertySheet& sheet) {
    QWidget* page = Page(sheet, kAutoPlanPage);
    const QFontMetrics m(page->font());
    const int cx = m.averageCharWidth();
    const int cy = m.height();
    // Multiplying before dividing matters in integers. With a 6 x 12 font the page is 210 * 6 / 4
    // = 315 by 154 * 12 / 8 = 231 pixels, whereas 6 / 4 taken first would give only 210 across.
    EXPECT_EQ(page->size(), QSize(210 * cx / 4, 154 * cy / 8));
    QWidget* plan = dialogs::FindControl(*page, IDC_POWER_PLAN_ON_AC);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->pos(), QPoint(96 * cx / 4, 18 * cy / 8));
    EXPECT_EQ(plan->width(), 66 * cx / 4);
    // Asking for value(0) yields null when the page has no label, which the next check reports
    // instead of a crash.
    auto* label = page->findChildren<QLabel*>().value(0);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("％ 未満の時"));
    // Only the right-hand bit is tested, since the alignment may carry a vertical flag too.
    EXPECT_TRUE(label->alignment() & Qt::AlignRight);
    sheet.reject();
  });
}

TEST_F(SettingsSheet, ListsHoldTheirItemsInOrderAndStayUsableWhateverIsTicked) {
  Load();
  Run([](CPropertySheet& sheet) {
    auto items = [](QComboBox* list) {
      QStringList texts;
      // A control that was not found gives an empty list, so it shows up as a failed comparison
      // rather than a null access.
      for (int i = 0; list != nullptr && i < list->count(); ++i) texts << list->itemText(i);
      return texts;
    };
    const QStringList plans{"省電力", "バランス", "高パフォーマンス"};
    const QStringList capacities{"10", "20", "30", "40", "50", "60", "70", "80", "90", "100"};
    for (int id : {IDC_POWER_PLAN_ON_AC, IDC_LIMIT_PLAN_ON_BT0, IDC_LIMIT_PLAN_ON_BT1, IDC_DEFAULT_PLAN_ON_BT}) {
      EXPECT_EQ(items(ControlOf<QComboBox>(sheet, kAutoPlanPage, id)), plans) << id;
    }
    for (int id : {IDC_LIMIT_CAPACITY_ON_BT0, IDC_LIMIT_CAPACITY_ON_BT1}) {
      EXPECT_EQ(items(ControlOf<QComboBox>(sheet, kAutoPlanPage, id)), capacities) << id;
    }
    auto* byCapacity = ControlOf<QCheckBox>(sheet, kAutoPlanPage, IDC_CHANGE_PLAN_ON_BT_CAPACITY);
    // The first click flips the tick and the second flips it back, so the lists are checked in
    // both states.
    for (int round = 0; round < 2; ++round) {
      Click(byCapacity);
      for (int id : {IDC_LIMIT_CAPACITY_ON_BT0, IDC_LIMIT_PLAN_ON_BT0, IDC_LIMIT_CAPACITY_ON_BT1, IDC_LIMIT_PLAN_ON_BT1,
                     IDC_DEFAULT_PLAN_ON_BT}) {
        EXPECT_TRUE(ControlOf<QComboBox>(sheet, kAutoPlanPage, id)->isEnabled()) << id;
      }
    }
    // A later page has to be opened before its controls are looked up, because they are created on
    // first showing.
    ClickTab(sheet.Tabs(), kAutoPlan2Page);
    EXPECT_EQ(items(ControlOf<QComboBox>(sheet, kAutoPlan2Page, IDC_POWER_PLAN_ON_POWER_DOWN)), plans);
    ClickTab(sheet.Tabs(), kNotifyPage);
    // Created when first shown, and shown with it.
    for (int id : {IDC_ON_DISCHARGE, IDC_ON_CHARGE, IDC_ON_CHANGE_POWER_PLAN, IDC_BATTERY_CAPACITY,
                   IDC_AUTO_REMOVE_NOTIFY, IDC_AUTO_REMOVE_SECONDS}) {
      EXPECT_TRUE(dialogs::FindControl(*Page(sheet, kNotifyPage), id)->isVisible()) << id;
    }
    EXPECT_EQ(items(ControlOf<QComboBox>(sheet, kNotifyPage, IDC_BATTERY_CAPACITY)),
              (QStringList{"1", "2", "5", "10", "15", "20", "25"}));
    EXPECT_EQ(items(ControlOf<QComboBox>(sheet, kNotifyPage, IDC_AUTO_REMOVE_SECONDS)),
              (QStringList{"1", "2", "4", "8", "16"}));
    sheet.reject();
  });
}

// A stored value that a list cannot show, and what OK makes of it.
struct StoredValueCase {
  const char* ini;
  int page;
  int control;
  // Empty stands for a list with no row selected.
  const char* shown;
  // Whether the driver visits the page before OK. It decides the outcome, since a page that was
  // not opened leaves its value alone.
  bool openPage;
  // A pointer to member lets one loop check a different setting in each case.
  int SettingsGroup::*member;
  // Expected after OK both in the group and in the file when read back.
  int stored;
};

TEST_F(SettingsSheet, StoredValuesAsShownAndAsStoredByOk) {
  // Limits drop to the ten below: 35 shows 30 and 109 shows 100, while 5 selects no row and is
  // stored as 0. An unknown plan such as 7 selects nothing and becomes 2. An unlisted
  // BatteryCapacity of 3 is kept, but 0 and -2 become 5. AutoRemoveSeconds 3 turns into 0 if its
  // page was opened and stays 3 if not.
  const StoredValueCase cases[] = {
      {"[POWER_PLAN]\nLimitCapacityOnBT0=35\n", kAutoPlanPage, IDC_LIMIT_CAPACITY_ON_BT0, "30", true,
       &SettingsGroup::LimitCapacityOnBT0, 30},
      {"[POWER_PLAN]\nLimitCapacityOnBT1=5\n", kAutoPlanPage, IDC_LIMIT_CAPACITY_ON_BT1, "", true,
       &SettingsGroup::LimitCapacityOnBT1, 0},
      {"[POWER_PLAN]\nLimitCapacityOnBT1=109\n", kAutoPlanPage, IDC_LIMIT_CAPACITY_ON_BT1, "100", true,
       &SettingsGroup::LimitCapacityOnBT1, 100},
      {"[POWER_PLAN]\nPowerPlanOnAC=7\n", kAutoPlanPage, IDC_POWER_PLAN_ON_AC, "", true, &SettingsGroup::PowerPlanOnAC,
       2},
      {"[POWER_PLAN]\nPowerPlanOnPowerDown=-1\n", kAutoPlan2Page, IDC_POWER_PLAN_ON_POWER_DOWN, "", true,
       &SettingsGroup::PowerPlanOnPowerDown, 2},
      {"[POWER_PLAN]\nPowerPlanOnPowerDown=-1\n", kAutoPlan2Page, IDC_POWER_PLAN_ON_POWER_DOWN, "", false,
       &SettingsGroup::PowerPlanOnPowerDown, -1},
      {"[NOTIFY]\nAutoRemoveSeconds=3\n", kNotifyPage, IDC_AUTO_REMOVE_SECONDS, "", true,
       &SettingsGroup::AutoRemoveSeconds, 0},
      {"[NOTIFY]\nAutoRemoveSeconds=3\n", kNotifyPage, IDC_AUTO_REMOVE_SECONDS, "", false,
       &SettingsGroup::AutoRemoveSeconds, 3},
      {"[NOTIFY]\nAutoRemoveSeconds=16\n", kNotifyPage, IDC_AUTO_REMOVE_SECONDS, "16", true,
       &SettingsGroup::AutoRemoveSeconds, 16},
      {"[NOTIFY]\nBatteryCapacity=3\n", kNotifyPage, IDC_BATTERY_CAPACITY, "", true, &SettingsGroup::BatteryCapacity,
       3},
      {"[NOTIFY]\nBatteryCapacity=0\n", kNotifyPage, IDC_BATTERY_CAPACITY, "", true, &SettingsGroup::BatteryCapacity,
       5},
      {"[NOTIFY]\nBatteryCapacity=-2\n", kNotifyPage, IDC_BATTERY_CAPACITY, "", true, &SettingsGroup::BatteryCapacity,
       5},
      {"[NOTIFY]\nBatteryCapacity=0\n", kNotifyPage, IDC_BATTERY_CAPACITY, "", false, &SettingsGroup::BatteryCapacity,
       0},
      {"[NOTIFY]\nBatteryCapacity=25\n", kNotifyPage, IDC_BATTERY_CAPACITY, "25", true, &SettingsGroup::BatteryCapacity,
       25},
  };
  for (const StoredValueCase& c : cases) {
    // The same ini text occurs both with and without opening the page, so the trace has to name
    // which case failed.
    SCOPED_TRACE(std::string(c.ini) + (c.openPage ? " opened" : " not opened"));
    Load(c.ini);
    QString shown = QStringLiteral("(page not opened)");
    EXPECT_TRUE(Run([&](CPropertySheet& sheet) {
      if (c.openPage) {
        ClickTab(sheet.Tabs(), c.page);
        auto* list = ControlOf<QComboBox>(sheet, c.page, c.control);
        // The row decides, not the text, so that no selection is reported as the empty string the
        // cases expect.
        if (list != nullptr) shown = list->currentIndex() < 0 ? QString() : list->currentText();
      }
      PressOk(sheet);
    }));
    if (c.openPage) {
      EXPECT_EQ(shown, QString::fromUtf8(c.shown));
    }
    EXPECT_EQ(group.*c.member, c.stored);
    Load();  // what the file now holds
    EXPECT_EQ(group.*c.member, c.stored);
  }
}

// Changes every control of every page away from the defaults.
void ChangeEveryPage(CPropertySheet& sheet) {
  // A click toggles, so this helper relies on the boxes starting at their defaults; these three
  // start unticked and end ticked.
  for (int id : {IDC_CHANGE_PLAN_ON_AC, IDC_AUTO_PLAN_ENABLED_ON_BT, IDC_CHANGE_PLAN_ON_BT_CAPACITY}) {
    Click(ControlOf<QCheckBox>(sheet, kAutoPlanPage, id));
  }
  ChooseRow(ControlOf<QComboBox>(sheet, kAutoPlanPage, IDC_POWER_PLAN_ON_AC), 0);
  // The second argument is a row: row 0 of the limits is 10, and row 9 below is 100.
  ChooseRow(ControlOf<QComboBox>(sheet, kAutoPlanPage, IDC_LIMIT_CAPACITY_ON_BT0), 0);
  ChooseRow(ControlOf<QComboBox>(sheet, kAutoPlanPage, IDC_LIMIT_CAPACITY_ON_BT1), 9);
  ChooseRow(ControlOf<QComboBox>(sheet, kAutoPlanPage, IDC_LIMIT_PLAN_ON_BT0), 2);
  ChooseRow(ControlOf<QComboBox>(sheet, kAutoPlanPage, IDC_LIMIT_PLAN_ON_BT1), 2);
  ChooseRow(ControlOf<QComboBox>(sheet, kAutoPlanPage, IDC_DEFAULT_PLAN_ON_BT), 0);
  ClickTab(sheet.Tabs(), kAutoPlan2Page);
  Click(ControlOf<QCheckBox>(sheet, kAutoPlan2Page, IDC_CHANGE_POWER_PLAN_ON_POWER_DOWN));
  ChooseRow(ControlOf<QComboBox>(sheet, kAutoPlan2Page, IDC_POWER_PLAN_ON_POWER_DOWN), 1);
  ClickTab(sheet.Tabs(), kQueryPage);
  // These four are ticked by default, so the click clears them.
  for (int id : {IDC_BEFORE_SLEEP, IDC_BEFORE_SUSPEND, IDC_BEFORE_SHUTDOWN, IDC_BEFORE_REBOOT}) {
    Click(ControlOf<QCheckBox>(sheet, kQueryPage, id));
  }
  ClickTab(sheet.Tabs(), kNotifyPage);
  // The first three go from on to off, AutoRemoveNotify from off to on.
  for (int id : {IDC_ON_CHANGE_POWER_PLAN, IDC_ON_DISCHARGE, IDC_ON_CHARGE, IDC_AUTO_REMOVE_NOTIFY}) {
    Click(ControlOf<QCheckBox>(sheet, kNotifyPage, id));
  }
  // Row 6 is the last capacity, 25; row 4 in the next line is the last delay, 16.
  ChooseRow(ControlOf<QComboBox>(sheet, kNotifyPage, IDC_BATTERY_CAPACITY), 6);
  ChooseRow(ControlOf<QComboBox>(sheet, kNotifyPage, IDC_AUTO_REMOVE_SECONDS), 4);
}

TEST_F(SettingsSheet, InEnglish) {
  // It must be in place before the sheet is built and stay alive until the checks are done.
  const testsupport::InLanguage english(language::Language::English);
  Load();
  QString title;
  QStringList tabs;
  QString firstCheckBox;
  QStringList plans;
  QStringList labels;
  // The texts are copied into locals because the sheet can no longer be asked once Run has
  // returned. Closing with Cancel makes the result false.
  EXPECT_FALSE(Run([&](CPropertySheet& sheet) {
    title = sheet.windowTitle();
    for (int i = 0; i < sheet.Tabs()->count(); ++i) tabs << sheet.Tabs()->tabText(i);
    firstCheckBox = ControlOf<QCheckBox>(sheet, kAutoPlanPage, IDC_CHANGE_PLAN_ON_AC)->text();
    auto* list = ControlOf<QComboBox>(sheet, kAutoPlanPage, IDC_POWER_PLAN_ON_AC);
    for (int i = 0; i < list->count(); ++i) plans << list->itemText(i);
    for (const QLabel* label : sheet.findChildren<QLabel*>()) labels << label->text();
    Click(ButtonWithText(sheet, QStringLiteral("Cancel")));
  }));
  // The rule switches below the charge chosen, not at it.
  EXPECT_EQ(labels.count(QStringLiteral("% if less")), 2) << labels.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(title, QStringLiteral("Lumivex Settings"));
  EXPECT_EQ(tabs, QStringList({"Auto plan 1", "Auto plan 2", "Confirmations", "Notifications"}));
  EXPECT_EQ(firstCheckBox, QStringLiteral("Switch to"));
  EXPECT_EQ(plans, QStringList({"Power saver", "Balanced", "Performance"}));
}

TEST_F(SettingsSheet, OkCopiesEveryControlIntoItsKey) {
  Load();
  EXPECT_TRUE(Run([](CPropertySheet& sheet) {
    ChangeEveryPage(sheet);
    PressOk(sheet);
  }));
  // Written out by hand to mirror ChangeEveryPage; a change to the rows or clicks there has to be
  // repeated here.
  SettingsGroup expected{&file};
  expected.ChangePlanOnAC = true;
  expected.PowerPlanOnAC = 0;
  expected.AutoPlanEnabledOnBT = true;
  expected.ChangePlanOnBTCapacity = true;
  expected.LimitCapacityOnBT0 = 10;
  expected.LimitCapacityOnBT1 = 100;
  expected.LimitPlanOnBT0 = 2;
  expected.LimitPlanOnBT1 = 2;
  expected.DefaultPlanOnBT = 0;
  expected.ChangePowerPlanOnPowerDown = true;
  expected.PowerPlanOnPowerDown = 1;
  expected.BeforeSleep = expected.BeforeSuspend = expected.BeforeShutdown = expected.BeforeReboot = false;
  expected.OnChangePowerPlan = expected.OnDisharge = expected.OnCharge = false;
  expected.BatteryCapacity = 25;
  expected.AutoRemoveNotify = true;
  expected.AutoRemoveSeconds = 16;
  EXPECT_EQ(group, expected);
  // Load resets the group, so the result in memory is set aside first and then compared with what
  // the file gives back.
  const SettingsGroup inMemory = group;
  Load();
  EXPECT_EQ(group, inMemory);
}

TEST_F(SettingsSheet, CancelEscapeAndCloseBoxChangeNothing) {
  struct Way {
    const char* name;
    std::function<void(CPropertySheet&)> close;
  };
  const Way ways[] = {
      {"cancel", [](CPropertySheet& s) { Click(ButtonWithText(s, QStringLiteral("キャンセル"))); }},
      {"escape", [](CPropertySheet& s) { QTest::keyClick(&s, Qt::Key_Escape); }},
      {"close box", [](CPropertySheet& s) { s.close(); }},
  };
  // These values have no exact row in their lists. Had anything been saved, 7 would have become 2,
  // 35 would be 30 and 3 would be 0, so even an unintended write of untouched controls shows up.
  const std::string ini = "[POWER_PLAN]\nPowerPlanOnAC=7\nLimitCapacityOnBT0=35\n[NOTIFY]\nAutoRemoveSeconds=3\n";
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Load(ini);
    const SettingsGroup before = group;
    bool closed = false;
    EXPECT_FALSE(Run([&](CPropertySheet& sheet) {
      ChangeEveryPage(sheet);
      way.close(sheet);
      // Read straight after closing, inside the driver, so it proves that this way of closing hid
      // the sheet itself.
      closed = !sheet.isVisible();
    }));
    EXPECT_TRUE(closed);
    EXPECT_EQ(group, before);
    // The raw text is compared, so even a rewrite with equal values but other keys or layout would
    // fail.
    EXPECT_EQ(harness.ReadIni(), ini);
  }
}

TEST_F(SettingsSheet, AnOwnerGoingWhileTheSheetRunsTakesItDownAndSavesNothing) {
  Load();
  const SettingsGroup before = group;
  // Allocated on the heap because the driver deletes it while the sheet is still running.
  auto* owner = new QWidget;
  owner->show();
  // Run passes no owner, so this test registers its driver and starts the sheet on its own.
  WhenModal<CPropertySheet>([&](CPropertySheet& sheet) {
    ChangeEveryPage(sheet);
    // This comes last in the driver: neither the owner nor the sheet is touched afterwards.
    delete owner;
  });
  EXPECT_FALSE(RunSettingsSheet(owner, group));
  EXPECT_EQ(group, before);
  // The test never wrote a file, so one existing now could only come from a save.
  EXPECT_FALSE(std::filesystem::exists(harness.IniPath()));
}

TEST_F(SettingsSheet, FromTheMonitorMenuTheTickRunsBehindAndTheGroupChangesOnOk) {
  // Time moves only when the test advances it, so a changed sample time can be put down to a
  // particular tick. The clock is installed before the monitor is created.
  platform::SettableClock clock(1'800'000'000);
  platform::ScopedService<platform::Clock> installedClock(clock);
  harness.WriteIni("[QUERY]\nBeforeSleep=1\n");
  std::unique_ptr<CLumivexDlg> monitor = harness.Create();
  int ticksWhileOpen = 0;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] { ++ticksWhileOpen; });
  bool oldValueWhileOpen = false;
  // A running measurement takes a sample at every tick of the monitor.
  monitor->OnCommand(IDC_REST);
  monitor->OnCommand(IDC_MESURE_START);
  // This fixes the starting point: the last sample is at 1,800,000,000, so a later one at
  // 1,800,000,001 must stem from a tick after the clock was advanced.
  ASSERT_EQ(monitor->Model().State().Mesure.LastTime, clock.NowUtcSeconds());
  bool monitorTickedWhileOpen = false;
  WhenModal<CPropertySheet>([&](CPropertySheet& sheet) {
    // Started with the sheet already up and ten times as fast as the monitor's timer, so waiting
    // for three beats stays short.
    beat.start(CLumivexDlg::kTimerMilliseconds / 10);
    ClickTab(sheet.Tabs(), kQueryPage);
    Click(ControlOf<QCheckBox>(sheet, kQueryPage, IDC_BEFORE_SLEEP));
    // Until OK the monitor keeps its old values.
    testsupport::RunEventsUntil([&] { return ticksWhileOpen >= 3; });
    // Only a tick from now on samples at the second after the START.
    clock.Advance(1);
    monitorTickedWhileOpen =
        testsupport::RunEventsUntil([&] { return monitor->Model().State().Mesure.LastTime == clock.NowUtcSeconds(); });
    // Taken after the box was cleared but before OK, when the monitor must still hold true.
    oldValueWhileOpen = monitor->Model().Settings().Group.BeforeSleep;
    PressOk(sheet);
  });
  // The command is posted through a timer because it does not return while the sheet is open. It
  // runs inside the event loop of the wait below, which ends once OK has changed the monitor's
  // group.
  QTimer::singleShot(0, monitor.get(), [&] { monitor->OnCommand(ID_MENU_SETTINGS); });
  ASSERT_TRUE(testsupport::RunEventsUntil([&] { return !monitor->Model().Settings().Group.BeforeSleep; }, 30000));
  EXPECT_GE(ticksWhileOpen, 3);
  EXPECT_TRUE(monitorTickedWhileOpen) << "the monitor's tick runs behind the sheet";
  EXPECT_TRUE(oldValueWhileOpen);
  EXPECT_EQ(IniValues(harness.ReadIni())["QUERY/BeforeSleep"], "0");
  // The ini began with a single key; OK writes the full set, not just the changed value.
  EXPECT_EQ(IniValues(harness.ReadIni()).size(), 21u);
}

}  // namespace

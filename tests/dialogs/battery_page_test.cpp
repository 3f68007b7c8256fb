// The battery page, the settings sheet's fifth, driven through the real
// sheet as a user would: every control shown from its key and written back
// to it, wrong numbers refused with the file untouched, Apply and Cancel,
// the accessible names; the charge limit against dbusmock's upower with
// UPower 1.90's interface added (supported or not, switched on, off and on,
// refused, the service going while the page is open), and against Debian's
// own upowerd, which has no such interface.
//
// LUMIVEX_SCREENSHOT_DIR, when set, receives pictures of the page: in each
// language (battery-page-ja.png, -en.png), with a wrong value
// (-wrong.png) and with UPower's charge limit on (-limit.png).

#include "dialogs/BatteryPage.h"
#include "dialogs/DialogBuilder.h"
#include "dialogs/PropertySheet.h"
#include "dialogs/SettingsSheet.h"
#include "monitor/LumivexDlg.h"
#include "platform/dbus/UPowerDevices.h"
#include "resources/DialogIds.h"
#include "resources/ResourceIds.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/InLanguage.h"
#include "support/MonitorHarness.h"

#include "DialogDriver.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

using dialogtest::ButtonWithText;
using dialogtest::ChooseRow;
using dialogtest::Click;
using dialogtest::ClickTab;
using dialogtest::IniValues;
using dialogtest::WhenModal;
using testsupport::DbusRig;
using testsupport::RunEventsFor;
using testsupport::RunEventsUntil;

// Each test hands Run a driver, which is registered before the settings sheet opens and then
// receives the live sheet. The driver has to close the sheet, because Run returns only after that,
// and it copies what it saw into locals that are compared afterwards. Results are checked in three
// places: what the controls show, what the ini file holds, and which settings reached the apply
// callback, collected in `applied`. The UPower fixture puts private buses and a device service
// underneath and keeps the same path. Tab indexes count from zero, so the fifth tab is 4.
constexpr int kBatteryPage = 4;

// Only the keys of the page's three sections.
std::map<std::string, std::string> PageValues(const std::string& text) {
  std::map<std::string, std::string> values;
  for (const auto& [key, value] : IniValues(text)) {
    // rfind with start position 0 can match only at the beginning, so this is a prefix test:
    // HISTORY/MinuteDays stays, NOTIFY/OnCharge is dropped.
    if (key.rfind("HISTORY/", 0) == 0 || key.rfind("ALERTS/", 0) == 0 || key.rfind("TRAY/", 0) == 0)
      values[key] = value;
  }
  return values;
}

QWidget* Page(CPropertySheet& sheet) { return sheet.Tabs()->widget(kBatteryPage); }

// Searches below the battery page and not the whole sheet, so controls of the other tabs are not
// considered.
template <class Widget>
Widget* On(CPropertySheet& sheet, int id) {
  return dialogs::FindControlAs<Widget>(*Page(sheet), id);
}

// Tries one control class after another and relies on the typed lookup giving null for a control
// of another class. An id that fits none yields a marker text with the id in it, so a comparison
// fails readably.
QString Text(CPropertySheet& sheet, int id) {
  if (auto* edit = On<QLineEdit>(sheet, id)) return edit->text();
  if (auto* label = On<QLabel>(sheet, id)) return label->text();
  if (auto* list = On<QComboBox>(sheet, id)) return list->currentText();
  if (auto* box = On<QCheckBox>(sheet, id)) return box->text();
  return QStringLiteral("(no control %1)").arg(id);
}

// Types into a field as a user does: everything in it replaced.
void Type(CPropertySheet& sheet, int id, const QString& text) {
  auto* edit = On<QLineEdit>(sheet, id);
  // ASSERT_NE returns from this helper only, which is why it is void; the calling driver carries
  // on and can still close the sheet.
  ASSERT_NE(edit, nullptr) << id;
  edit->setFocus();
  // Select all and Delete empty the field before typing. The Delete is needed for the case that
  // types an empty string: keyClicks then sends nothing, and the old value would stay.
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

void OpenPage(CPropertySheet& sheet) { ClickTab(sheet.Tabs(), kBatteryPage); }
void PressOk(CPropertySheet& sheet) { Click(ButtonWithText(sheet, QStringLiteral("OK"))); }
void PressApply(CPropertySheet& sheet) { Click(On<QPushButton>(sheet, IDC_BATTERY_APPLY)); }
// Found by its Japanese caption, so this works only while the sheet is in Japanese; the English
// run clicks "Cancel" itself.
void PressCancel(CPropertySheet& sheet) { Click(ButtonWithText(sheet, QStringLiteral("キャンセル"))); }

void Shoot(CPropertySheet& sheet, const char* name) {
  const char* dir = std::getenv("LUMIVEX_SCREENSHOT_DIR");
  // An empty variable counts as unset; otherwise the path would become "/battery-page-ja.png", in
  // the root directory.
  if (dir == nullptr || *dir == '\0') return;
  sheet.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
}

class BatteryPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The group holds a pointer to the fixture's file, so the two have to live equally long.
    group.File = &file;
    Settings::Load(group);
  }
  // Runs the sheet with its battery page; returns the sheet's result.
  bool Run(std::function<void(CPropertySheet&)> drive) {
    // Must come before the sheet is opened, as RunSettingsSheet blocks until the sheet is closed.
    WhenModal<CPropertySheet>(std::move(drive));
    // The sheet gets a pointer to this local, which outlives the call below. Each handover appends
    // a copy, so the size of `applied` counts how often settings were applied.
    const BatteryCare care{&file, [this](const BatteryPageSettings& s) { applied.push_back(s); }};
    return RunSettingsSheet(nullptr, group, &care);
  }
  void Ini(const std::string& text) {
    harness.WriteIni(text);
    // Begins again from a fresh group, so that in the looping tests no value of the previous case
    // survives where the new text lacks the key.
    group = SettingsGroup{&file};
    Settings::Load(group);
  }

  testsupport::MonitorHarness harness;
  SettingsFile file;
  SettingsGroup group;
  // In order of handover, and not cleared by Ini, so a test that loops over several files can
  // check once at its end that nothing was applied.
  std::vector<BatteryPageSettings> applied;
};

TEST_F(BatteryPage, AFifthTabAfterTheFourInBothLanguages) {
  QStringList tabs;
  Run([&](CPropertySheet& sheet) {
    for (int i = 0; i < sheet.Tabs()->count(); ++i) tabs << sheet.Tabs()->tabText(i);
    OpenPage(sheet);
    Shoot(sheet, "battery-page-ja.png");
    sheet.reject();
  });
  EXPECT_EQ(tabs, (QStringList{"自動電源プラン１", "自動電源プラン２", "確認", "通知", "バッテリー"}));
  // In force until the end of the test, so the second Run opens its sheet in English.
  const testsupport::InLanguage english(language::Language::English);
  tabs.clear();
  QString apply;
  Run([&](CPropertySheet& sheet) {
    for (int i = 0; i < sheet.Tabs()->count(); ++i) tabs << sheet.Tabs()->tabText(i);
    OpenPage(sheet);
    apply = Text(sheet, IDC_BATTERY_APPLY);
    Shoot(sheet, "battery-page-en.png");
    Click(ButtonWithText(sheet, QStringLiteral("Cancel")));
  });
  EXPECT_EQ(tabs, (QStringList{"Auto plan 1", "Auto plan 2", "Confirmations", "Notifications", "Battery"}));
  EXPECT_TRUE(applied.empty());
}

// Every control as the file's keys have it: the defaults where absent.
struct Shown {
  bool recording;
  // The numbers stay as text, as the user sees them: "31" and "031" would count as different.
  QString minuteDays, hourDays, low, critical, device, action, seconds;
  bool limitNotify, chargeIcon;
  bool operator==(const Shown&) const = default;
};

// The braces fill Shown by position, so this order must follow the struct's. Seven neighbours are
// all QString, and the compiler would not notice two of them swapped.
Shown ShownOn(CPropertySheet& sheet) {
  return {On<QCheckBox>(sheet, IDC_HISTORY_RECORDING)->isChecked(),
          Text(sheet, IDC_MINUTE_DAYS),
          Text(sheet, IDC_HOUR_DAYS),
          Text(sheet, IDC_LOW_PERCENT),
          Text(sheet, IDC_CRITICAL_PERCENT),
          Text(sheet, IDC_DEVICE_LOW_PERCENT),
          Text(sheet, IDC_CRITICAL_ACTION),
          Text(sheet, IDC_CRITICAL_ACTION_SECONDS),
          On<QCheckBox>(sheet, IDC_CHARGE_LIMIT_NOTIFY)->isChecked(),
          On<QCheckBox>(sheet, IDC_TRAY_CHARGE_ICON)->isChecked()};
}

TEST_F(BatteryPage, EachControlShowsItsKeyAndTheDefaultWhereTheKeyIsMissing) {
  struct Case {
    const char* ini;
    Shown shown;
  };
  // An empty file, one with a single key of the page, and one with all ten. In the second,
  // OnCharge belongs to another section and must change nothing here, while 20 replaces the
  // default of 10. In the third, CriticalAction=2 selects row 2 counting from zero, 休止状態.
  const Case cases[] = {
      {"", {true, "31", "365", "10", "5", "10", "なにもしない", "60", true, true}},
      {"[NOTIFY]\nOnCharge=0\n[ALERTS]\nLowBatteryPercent=20\n",
       {true, "31", "365", "20", "5", "10", "なにもしない", "60", true, true}},
      {"[HISTORY]\nRecording=0\nMinuteDays=7\nHourDays=90\n[ALERTS]\nLowBatteryPercent=25\nCriticalBatteryPercent=8\n"
       "ChargeLimitNotify=0\nDeviceLowPercent=15\nCriticalAction=2\nCriticalActionSeconds=120\n[TRAY]\nChargeIcon=0\n",
       {false, "7", "90", "25", "8", "15", "休止状態", "120", false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    Ini(c.ini);
    // Value-initialised with empty texts, which no case expects, so a driver that never ran cannot
    // pass.
    Shown shown{};
    EXPECT_FALSE(Run([&](CPropertySheet& sheet) {
      OpenPage(sheet);
      shown = ShownOn(sheet);
      PressCancel(sheet);
    }));
    EXPECT_EQ(shown, c.shown);
    // Compares the raw text and not the parsed keys, so a rewrite with the same values in another
    // order or layout would fail too.
    EXPECT_EQ(harness.ReadIni(), c.ini) << "opening and cancelling writes nothing";
  }
}

// Changes every control of the page away from the defaults.
void ChangeEveryControl(CPropertySheet& sheet) {
  OpenPage(sheet);
  // A click toggles, so the three check boxes end up off only because they start on. From a file
  // with Recording=0 the same click would switch recording on and no longer match kChanged.
  Click(On<QCheckBox>(sheet, IDC_HISTORY_RECORDING));
  Type(sheet, IDC_MINUTE_DAYS, "14");
  Type(sheet, IDC_HOUR_DAYS, "180");
  Type(sheet, IDC_LOW_PERCENT, "30");
  Type(sheet, IDC_CRITICAL_PERCENT, "7");
  Type(sheet, IDC_DEVICE_LOW_PERCENT, "0");
  // Row 3 counting from zero is the last of the four actions, shutting down, and is written as
  // CriticalAction=3.
  ChooseRow(On<QComboBox>(sheet, IDC_CRITICAL_ACTION), 3);
  Type(sheet, IDC_CRITICAL_ACTION_SECONDS, "90");
  Click(On<QCheckBox>(sheet, IDC_CHARGE_LIMIT_NOTIFY));
  Click(On<QCheckBox>(sheet, IDC_TRAY_CHARGE_ICON));
}

// What the file must hold after ChangeEveryControl. That function, this map and kChangedSettings
// describe the same ten values and have to be changed together.
const std::map<std::string, std::string> kChanged = {
    {"HISTORY/Recording", "0"},         {"HISTORY/MinuteDays", "14"},           {"HISTORY/HourDays", "180"},
    {"ALERTS/LowBatteryPercent", "30"}, {"ALERTS/CriticalBatteryPercent", "7"}, {"ALERTS/ChargeLimitNotify", "0"},
    {"ALERTS/DeviceLowPercent", "0"},   {"ALERTS/CriticalAction", "3"},         {"ALERTS/CriticalActionSeconds", "90"},
    {"TRAY/ChargeIcon", "0"},
};

// The same ten values as the apply callback receives them: recording off with 14 and 180 days;
// alerts at 30 and 7, no charge limit notice, devices at 0; the tray's charge icon off; shutting
// down with 90 seconds.
const BatteryPageSettings kChangedSettings{
    {false, {14, 180}}, {30, 7, false, 0}, {false}, {CriticalAction::ShutDown, 90}};

TEST_F(BatteryPage, OkWritesEveryControlIntoItsKeyBesideTheSheetsTwentyOne) {
  EXPECT_TRUE(Run([](CPropertySheet& sheet) {
    ChangeEveryControl(sheet);
    PressOk(sheet);
  }));
  const std::map<std::string, std::string> all = IniValues(harness.ReadIni());
  EXPECT_EQ(PageValues(harness.ReadIni()), kChanged);
  // The file was empty before, so this is 21 + 10 = 31 keys; a key written twice under different
  // names or left out changes the sum.
  EXPECT_EQ(all.size(), 21u + kChanged.size()) << "the sheet's group of 21, and the page's own";
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], kChangedSettings);
  EXPECT_EQ(LoadBatteryPageSettings(file), kChangedSettings) << "read back as written";
}

TEST_F(BatteryPage, ApplyWritesThePagesSectionsAloneAndCancelThenKeepsThem) {
  Ini("[NOTIFY]\nOnCharge=0\n");
  bool openAfterApply = false;
  EXPECT_FALSE(Run([&](CPropertySheet& sheet) {
    ChangeEveryControl(sheet);
    PressApply(sheet);
    openAfterApply = sheet.isVisible();
    // Typed after Apply and then cancelled: 40 must not reach the file, which keeps the 30 that
    // was applied.
    Type(sheet, IDC_LOW_PERCENT, "40");
    PressCancel(sheet);
  }));
  EXPECT_TRUE(openAfterApply);
  // The whole map is compared, so any key that Apply added outside the page's sections would show
  // up as a difference.
  std::map<std::string, std::string> expected = kChanged;
  expected["NOTIFY/OnCharge"] = "0";
  EXPECT_EQ(IniValues(harness.ReadIni()), expected) << "no key of the original sections, the later change not";
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], kChangedSettings);
}

TEST_F(BatteryPage, CancelEscapeAndTheCloseBoxWriteNothing) {
  const std::string ini = "[ALERTS]\nLowBatteryPercent=20\n";
  // Each way out is tried after every control was changed, so there would be something to write if
  // closing were taken for OK.
  const std::function<void(CPropertySheet&)> ways[] = {
      PressCancel,
      [](CPropertySheet& s) { QTest::keyClick(&s, Qt::Key_Escape); },
      [](CPropertySheet& s) { s.close(); },
  };
  for (const auto& close : ways) {
    Ini(ini);
    EXPECT_FALSE(Run([&](CPropertySheet& sheet) {
      ChangeEveryControl(sheet);
      close(sheet);
    }));
    EXPECT_EQ(harness.ReadIni(), ini);
  }
  EXPECT_TRUE(applied.empty());
}

TEST_F(BatteryPage, AWrongValueIsNamedInThePageAndNothingIsWritten) {
  struct Case {
    int field;
    const char* typed;
    const char* message;
  };
  // Some values are wrong only beside another field. 20 hour days lie within 1 to 36500 but below
  // the file's 31 minute days; a critical level of 11, or 50, lies within 0 to 50 but above the
  // default low level of 10. "1e3" shows that only plain digits count as a number.
  const Case cases[] = {
      {IDC_MINUTE_DAYS, "0", "記録の日数は 1〜36500 の数で入力してください"},
      {IDC_MINUTE_DAYS, "abc", "記録の日数は 1〜36500 の数で入力してください"},
      {IDC_HOUR_DAYS, "36501", "記録の日数は 1〜36500 の数で入力してください"},
      {IDC_HOUR_DAYS, "20", "1時間毎の日数は 1分毎の日数以上にしてください"},
      {IDC_LOW_PERCENT, "51", "警告の残量は 0〜50 の数で入力してください"},
      {IDC_LOW_PERCENT, "-1", "警告の残量は 0〜50 の数で入力してください"},
      {IDC_CRITICAL_PERCENT, "11", "「わずか」は「少ない」以下にしてください（0 で通知しません）"},
      {IDC_CRITICAL_PERCENT, "50", "「わずか」は「少ない」以下にしてください（0 で通知しません）"},
      {IDC_DEVICE_LOW_PERCENT, "", "警告の残量は 0〜50 の数で入力してください"},
      {IDC_CRITICAL_ACTION_SECONDS, "5", "秒数は 10〜900 の数で入力してください"},
      {IDC_CRITICAL_ACTION_SECONDS, "1e3", "秒数は 10〜900 の数で入力してください"},
  };
  // Contains the 31 minute days that the case with 20 hour days is measured against.
  const std::string ini = "[HISTORY]\nMinuteDays=31\n[TRAY]\nChargeIcon=1\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " in " + std::to_string(c.field));
    Ini(ini);
    QString afterOk, afterApply;
    bool openAfterOk = false;
    bool focused = false;
    int tabAfterOk = -1;
    EXPECT_FALSE(Run([&](CPropertySheet& sheet) {
      OpenPage(sheet);
      Type(sheet, c.field, QString::fromUtf8(c.typed));
      // From another page, OK comes back to the page that is wrong.
      ClickTab(sheet.Tabs(), 0);
      PressOk(sheet);
      openAfterOk = sheet.isVisible();
      tabAfterOk = sheet.Tabs()->currentIndex();
      afterOk = Text(sheet, IDC_BATTERY_MESSAGE);
      // Read before Apply is pressed, so it tells where the refused OK itself put the focus.
      focused = sheet.focusWidget() == On<QLineEdit>(sheet, c.field);
      PressApply(sheet);
      afterApply = Text(sheet, IDC_BATTERY_MESSAGE);
      // The refused OK and Apply leave the sheet open, so the driver still has to close it for Run
      // to return.
      PressCancel(sheet);
    }));
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(tabAfterOk, kBatteryPage);
    EXPECT_EQ(afterOk, QString::fromUtf8(c.message));
    EXPECT_EQ(afterApply, QString::fromUtf8(c.message));
    EXPECT_TRUE(focused) << "the wrong field has the focus";
    EXPECT_EQ(harness.ReadIni(), ini) << "not a byte written";
  }
  EXPECT_TRUE(applied.empty());
}

TEST_F(BatteryPage, ARightValueAfterAWrongOneClearsTheMessageAndIsTaken) {
  QString before, after;
  EXPECT_TRUE(Run([&](CPropertySheet& sheet) {
    OpenPage(sheet);
    Type(sheet, IDC_CRITICAL_PERCENT, "11");
    PressApply(sheet);
    before = Text(sheet, IDC_BATTERY_MESSAGE);
    Shoot(sheet, "battery-page-wrong.png");
    // 0 is not above the low level of 10, so the same field is now accepted.
    Type(sheet, IDC_CRITICAL_PERCENT, "0");
    PressApply(sheet);
    after = Text(sheet, IDC_BATTERY_MESSAGE);
    PressOk(sheet);
  }));
  EXPECT_FALSE(before.isEmpty());
  EXPECT_TRUE(after.isEmpty());
  EXPECT_EQ(IniValues(harness.ReadIni())["ALERTS/CriticalBatteryPercent"], "0") << "0 turns the alert off";
  // Three presses but two entries: the first Apply, with 11 in the field, was refused and handed
  // nothing over.
  EXPECT_EQ(applied.size(), 2u) << "Apply, then OK";
}

// The page takes the levels exactly as the settings file's reading does:
// what the file gives the alerts unchanged, the page takes; what the file
// would change, the page refuses, so that a file the alerts take as it is
// can always be confirmed with OK.
TEST(BatteryTexts, TheLevelsAreTakenAsTheFileTakesThem) {
  struct Case {
    const char* low;
    const char* critical;
    const char* device;
    bool taken;
  };
  // The critical level is held against the low level only while the low level is not 0: 11 beside
  // 10 is refused, yet 50 beside 0 is taken. Equal levels pass, as 10 beside 10 and 50 beside 50
  // show.
  const Case cases[] = {
      {"10", "5", "10", true},   {"10", "10", "10", true},  {"10", "11", "10", false}, {"0", "5", "10", true},
      {"0", "50", "0", true},    {"50", "50", "50", true},  {"51", "5", "10", false},  {"10", "0", "10", true},
      {"20", "21", "10", false}, {"10", "-1", "10", false}, {"10", "5", "51", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.low) + "/" + c.critical + "/" + c.device);
    const dialogs::BatteryTexts texts{"31", "365", c.low, c.critical, c.device, "60"};
    const dialogs::BatteryCheck check = dialogs::CheckBatteryTexts(texts, {});
    EXPECT_EQ(check.settings.has_value(), c.taken) << check.message.toStdString();
    // A refused set of texts carries no settings, so there is nothing to compare.
    if (!check.settings) continue;
    // Bounding accepted levels must leave them as they are; if it altered one, the alerts would
    // work with another number than the page had confirmed.
    EXPECT_EQ(BoundedAlertSettings(check.settings->Alerts), check.settings->Alerts);
  }
}

TEST_F(BatteryPage, AFileWithCriticalAtLowIsShownAndConfirmedAsItIs) {
  Ini("[ALERTS]\nLowBatteryPercent=8\nCriticalBatteryPercent=8\n");
  // A preset text, so the check for an empty message fails if the driver never got as far as
  // Apply.
  QString message = QStringLiteral("(not pressed)");
  EXPECT_TRUE(Run([&](CPropertySheet& sheet) {
    OpenPage(sheet);
    PressApply(sheet);
    message = Text(sheet, IDC_BATTERY_MESSAGE);
    PressOk(sheet);
  }));
  EXPECT_TRUE(message.isEmpty()) << message.toStdString();
  EXPECT_EQ(IniValues(harness.ReadIni())["ALERTS/CriticalBatteryPercent"], "8");
  ASSERT_FALSE(applied.empty());
  // Apply and OK both hand settings over; the last entry is the one from OK.
  EXPECT_EQ(applied.back().Alerts.CriticalBatteryPercent, 8);
}

TEST_F(BatteryPage, EveryControlHasAnAccessibleName) {
  std::vector<std::string> nameless;
  Run([&](CPropertySheet& sheet) {
    OpenPage(sheet);
    // Direct children only, since a combo box, for instance, has inner widgets of its own that are
    // not controls of the page.
    for (QWidget* control : Page(sheet)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
      // A widget without any accessible interface counts as nameless too. It is reported by class
      // and position, as it has no name to report.
      if (accessible == nullptr || accessible->text(QAccessible::Name).trimmed().isEmpty())
        nameless.push_back(control->metaObject()->className() + std::string(" at ") + std::to_string(control->x()) +
                           "," + std::to_string(control->y()));
    }
    sheet.reject();
  });
  EXPECT_TRUE(nameless.empty()) << ::testing::PrintToString(nameless);
}

TEST_F(BatteryPage, FromTheMonitorMenuItsValuesAreInForceOnceApplied) {
  std::unique_ptr<CLumivexDlg> monitor = harness.Create();
  int tabs = 0;
  // Both start as the opposite of what is expected, so neither check can pass unless the driver
  // has set it.
  bool iconBefore = false, iconAfter = true;
  CriticalActionSettings criticalAfter;
  AlertSettings alertsAfter;
  // Registered directly and not through Run, because here the monitor opens the sheet itself, from
  // its menu command.
  WhenModal<CPropertySheet>([&](CPropertySheet& sheet) {
    tabs = sheet.Tabs()->count();
    iconBefore = monitor->Model().Tray().ChargeIcon;
    OpenPage(sheet);
    Click(On<QCheckBox>(sheet, IDC_TRAY_CHARGE_ICON));
    ChooseRow(On<QComboBox>(sheet, IDC_CRITICAL_ACTION), 1);
    Type(sheet, IDC_LOW_PERCENT, "20");
    PressApply(sheet);
    iconAfter = monitor->Model().Tray().ChargeIcon;
    criticalAfter = monitor->Model().CriticalActionSetting();
    alertsAfter = monitor->Model().Alerts();
    PressCancel(sheet);
  });
  // Queued, not called, so the command runs inside the event loop below and the wait's time limit
  // applies.
  QTimer::singleShot(0, monitor.get(), [&] { monitor->OnCommand(ID_MENU_SETTINGS); });
  // The tab count is part of the condition because no modal window exists at first either; without
  // it the wait would end before the sheet had opened.
  ASSERT_TRUE(RunEventsUntil([&] { return tabs != 0 && QApplication::activeModalWidget() == nullptr; }, 30000));
  EXPECT_EQ(tabs, 5);
  EXPECT_TRUE(iconBefore);
  EXPECT_FALSE(iconAfter) << "the tray icon goes back to the fixed one at once";
  // Row 1 is sleep; the 60 seconds are the default, which the driver did not touch.
  EXPECT_EQ(criticalAfter, (CriticalActionSettings{CriticalAction::Sleep, 60}));
  EXPECT_EQ(alertsAfter.LowBatteryPercent, 20);
  EXPECT_EQ(IniValues(harness.ReadIni())["TRAY/ChargeIcon"], "0");
}

// ---- the charge limit --------------------------------------------------------

// What the charge limit's controls show.
struct LimitShown {
  bool enabled;
  bool checked;
  QString caption;
  QString line;
  bool operator==(const LimitShown&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LimitShown. It makes failure messages readable.
void PrintTo(const LimitShown& s, std::ostream* out) {
  *out << (s.enabled ? "enabled" : "disabled") << ", " << (s.checked ? "checked" : "unchecked") << ", \""
       << s.caption.toStdString() << "\", \"" << s.line.toStdString() << '"';
}

LimitShown LimitOn(CPropertySheet& sheet) {
  auto* box = On<QCheckBox>(sheet, IDC_CHARGE_LIMIT);
  return {box->isEnabled(), box->isChecked(), box->text(), Text(sheet, IDC_CHARGE_LIMIT_STATE)};
}

const QString kUnavailable = QStringLiteral("このバッテリーまたはシステムでは使えません");
const QString kPlain = QStringLiteral("充電を上限で止める");
// The range must match the 75 and 80 that SupportedBattery gives its battery.
const QString kWithRange = QStringLiteral("充電を上限で止める (75–80 %)");

class BatteryPageOnUPower : public BatteryPage {
 protected:
  // The rig comes first: it points the process at the private buses.
  BatteryPageOnUPower() : rig(std::make_unique<DbusRig>()) {}
  void SetUp() override {
    BatteryPage::SetUp();
    // Makes `devices` the power device service for as long as `installed` lives, so it has to
    // happen before a test opens the sheet.
    installed.emplace(devices);
  }
  // Waits, within the sheet's loop, for the controls to show `wanted`.
  bool Shows(CPropertySheet& sheet, const LimitShown& wanted, LimitShown& seen) {
    // Every look is stored in `seen`, so when the 3000 ms run out it holds the last state for the
    // failure message.
    const bool ok = RunEventsUntil([&] { return (seen = LimitOn(sheet)) == wanted; }, 3000);
    return ok;
  }
  // Gives an empty path when any step fails. GoogleTest's ASSERT macros cannot be used in a
  // function that returns a value, so the callers assert on the path.
  QString SupportedBattery(bool enabled) {
    if (!rig->StartUPower()) return {};
    const QString path = rig->AddUPowerBattery("BAT0", 60.0);
    return rig->AddUPowerChargeThreshold(path, true, enabled, 75, 80) ? path : QString();
  }

  std::unique_ptr<DbusRig> rig;
  // Declared after the rig and before `installed`. Members are destroyed in reverse, so the
  // service is uninstalled first, then the devices go, and the private buses last.
  platform::DbusPowerDevices devices;
  std::optional<platform::ScopedService<platform::PowerDevices>> installed;
};

TEST_F(BatteryPageOnUPower, WhereTheServiceOrTheBatteryLacksItTheControlIsOffAndSaysWhy) {
  struct Case {
    const char* name;
    std::function<bool(DbusRig&)> setUp;
  };
  const Case cases[] = {
      {"no UPower at all", [](DbusRig&) { return true; }},
      {"UPower without the interface",
       [](DbusRig& r) { return r.StartUPower() && !r.AddUPowerBattery("BAT0", 60.0).isEmpty(); }},
      {"a battery that does not support it",
       [](DbusRig& r) {
         if (!r.StartUPower()) return false;
         const QString path = r.AddUPowerBattery("BAT0", 60.0);
         // The interface is there but reports no support, with a range of 0 to 100; the caption
         // must stay plain and not show that range.
         return r.AddUPowerChargeThreshold(path, false, false, 0, 100);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.setUp(*rig)) << rig->Logs();
    devices.Prepare();
    RunEventsFor(testsupport::kSettleMs);
    LimitShown seen{};
    Run([&](CPropertySheet& sheet) {
      OpenPage(sheet);
      // The control is expected to stay off, so there is no change to wait for. A fixed time gives
      // a late answer the chance to switch it on wrongly.
      RunEventsFor(testsupport::kSettleMs);
      seen = LimitOn(sheet);
      EXPECT_EQ(On<QCheckBox>(sheet, IDC_CHARGE_LIMIT)->accessibleDescription(), kUnavailable);
      sheet.reject();
    });
    EXPECT_EQ(seen, (LimitShown{false, false, kPlain, kUnavailable}));
    // The rig is shared by all the cases, and the next one starts its own UPower.
    rig->StopUPower();
  }
}

TEST_F(BatteryPageOnUPower, SwitchedOnOffAndOnAgainAsUPowerTells) {
  const QString path = SupportedBattery(false);
  ASSERT_FALSE(path.isEmpty()) << rig->Logs();
  LimitShown seen{};
  LimitShown whileAsking{};
  bool ok = true;
  Run([&](CPropertySheet& sheet) {
    OpenPage(sheet);
    // After one failed wait the && skips the remaining ones, so a broken run does not use up 3
    // seconds per step, yet the driver still reaches Cancel.
    ok = ok && Shows(sheet, {true, false, kWithRange, ""}, seen);
    for (const bool on : {true, false, true}) {
      Click(On<QCheckBox>(sheet, IDC_CHARGE_LIMIT));
      // Read right after the click, before the answer is waited for: the box already shows the
      // wanted state but is disabled.
      if (on) whileAsking = LimitOn(sheet);
      ok = ok && Shows(sheet, {true, on, kWithRange, ""}, seen);
    }
    Shoot(sheet, "battery-page-limit.png");
    PressCancel(sheet);
  });
  EXPECT_TRUE(ok) << ::testing::PrintToString(seen) << rig->Logs();
  EXPECT_EQ(whileAsking, (LimitShown{false, true, kWithRange, QStringLiteral("切り換えています…")}))
      << "no second click while UPower has not answered";
  // One call for each click, carrying the new state, and none from opening or cancelling the
  // sheet.
  EXPECT_EQ(rig->UPowerThresholdCalls(path), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(harness.ReadIni(), "") << "the limit is UPower's, not a setting of ours: Cancel does not undo it";
}

TEST_F(BatteryPageOnUPower, ARefusalLeavesTheLimitAsItWasAndSaysSo) {
  const QString path = SupportedBattery(true);
  ASSERT_FALSE(path.isEmpty()) << rig->Logs();
  ASSERT_TRUE(rig->SetUPowerChargeThresholdAnswer(path, DbusRig::ThresholdAnswer::Refuse));
  LimitShown seen{};
  bool ok = false;
  Run([&](CPropertySheet& sheet) {
    OpenPage(sheet);
    // Clicks only once the limit is shown as on; before that, the click would not be a request to
    // switch it off.
    if (Shows(sheet, {true, true, kWithRange, ""}, seen)) {
      Click(On<QCheckBox>(sheet, IDC_CHARGE_LIMIT));
      ok = Shows(sheet, {true, true, kWithRange, QStringLiteral("許可されなかったため、そのままです")}, seen);
      RunEventsFor(testsupport::kSettleMs);
      // A second look after a pause, so a tick that came back only briefly would be noticed.
      seen = LimitOn(sheet);
    }
    sheet.reject();
  });
  EXPECT_TRUE(ok) << ::testing::PrintToString(seen);
  EXPECT_TRUE(seen.checked) << "still on";
  // A single request, to switch off: the refusal is not followed by another try.
  EXPECT_EQ(rig->UPowerThresholdCalls(path), std::vector<bool>{false});
}

TEST_F(BatteryPageOnUPower, TheServiceGoingWhileThePageIsOpenTurnsTheControlOff) {
  ASSERT_FALSE(SupportedBattery(true).isEmpty()) << rig->Logs();
  LimitShown before{}, after{};
  bool ok = false;
  Run([&](CPropertySheet& sheet) {
    OpenPage(sheet);
    if (Shows(sheet, {true, true, kWithRange, ""}, before)) {
      rig->StopUPower();
      // The caption loses its range along with the tick, as there is no battery left to take 75
      // and 80 from.
      ok = Shows(sheet, {false, false, kPlain, kUnavailable}, after);
    }
    PressOk(sheet);
  });
  EXPECT_TRUE(ok) << ::testing::PrintToString(after);
}

TEST_F(BatteryPageOnUPower, DebiansRealUPowerLeavesTheControlOffAndNothingFails) {
  // A missing daemon, or one that cannot start here, skips the test and does not fail it, as this
  // depends on the machine and not on the page.
  if (!DbusRig::RealUPowerInstalled()) GTEST_SKIP() << "upowerd is not installed (scripts/deps.sh test installs it)";
  if (!rig->StartRealUPower()) GTEST_SKIP() << "upowerd cannot run on the private bus here: " << rig->Logs();
  devices.Prepare();
  RunEventsFor(testsupport::kSettleMs);
  LimitShown seen{};
  EXPECT_TRUE(Run([&](CPropertySheet& sheet) {
    OpenPage(sheet);
    RunEventsFor(testsupport::kSettleMs);
    seen = LimitOn(sheet);
    // The control is disabled by now, so the click must do nothing and leave OK working. `seen`
    // was taken before it.
    Click(On<QCheckBox>(sheet, IDC_CHARGE_LIMIT));
    RunEventsFor(testsupport::kSettleMs);
    PressOk(sheet);
  }));
  EXPECT_EQ(seen, (LimitShown{false, false, kPlain, kUnavailable}));
  EXPECT_EQ(applied.size(), 1u) << "the rest of the page works as ever";
}

}  // namespace

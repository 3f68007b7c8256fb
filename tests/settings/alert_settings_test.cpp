/*
 * Checks the way of the alert, tray and critical action settings from lumivex.ini to the values in
 * use, and back into the file. Tests that touch a file install a FixedProcess whose program path
 * lies in a temporary folder, and SettingsFile then works on the lumivex.ini beside it. Two
 * policies are kept apart: a charge level out of range moves to the nearest bound, while a
 * critical action or delay out of range falls back to its default. What the loaders tell the user
 * on standard error is captured and compared word for word.
 */
#include "settings/AlertSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"

#include "battery/BatteryReading.h"
#include "platform/Process.h"
#include "rules/Alerts.h"
#include "settings/SettingsCheck.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

// Found by the test framework beside the type.
void PrintTo(const AlertSettings& s, std::ostream* out) {
  *out << "{low " << s.LowBatteryPercent << ", critical " << s.CriticalBatteryPercent << ", limit "
       << s.ChargeLimitNotify << ", device " << s.DeviceLowPercent << "}";
}

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Loads twice through the same SettingsFile, first with no file and then after one is written, so
// the second load has to see the new contents.
TEST(AlertSettings, ReadFromTheirOwnSectionsWithDefaultsForAbsentKeys) {
  TempDir dir;
  // A made-up program path; no program is needed there. Locals are destroyed in reverse order, so
  // the installed service goes before the process object it was given, and the folder goes last.
  platform::FixedProcess process((dir.Path() / "lumivex").string());
  platform::ScopedService<platform::Process> installed(process);
  SettingsFile file;
  AlertSettings alerts;
  TraySettings tray;
  LoadAlertSettings(file, alerts);
  LoadTraySettings(file, tray);
  EXPECT_EQ(alerts, AlertSettings{});
  // The comparison with AlertSettings{} would pass whatever the defaults were; these lines pin
  // their numbers.
  EXPECT_EQ(alerts.LowBatteryPercent, 10);
  EXPECT_EQ(alerts.CriticalBatteryPercent, 5);
  EXPECT_TRUE(tray.ChargeIcon);

  // The LowBatteryPercent=50 under [NOTIFY] is a decoy: the same key in another section must not
  // be taken, so 15 is expected.
  WriteFile(dir.Path() / "lumivex.ini",
            "[NOTIFY]\nLowBatteryPercent=50\n[ALERTS]\nLowBatteryPercent=15\nCriticalBatteryPercent=7\n"
            "ChargeLimitNotify=0\nDeviceLowPercent=20\n[TRAY]\nChargeIcon=0\n");
  LoadAlertSettings(file, alerts);
  LoadTraySettings(file, tray);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  // The order is low, critical, charge limit, device, as in the tables below.
  EXPECT_EQ(alerts, (AlertSettings{15, 7, false, 20}));
  EXPECT_FALSE(tray.ChargeIcon);
}

// The value is the number the text starts with, after blanks and a sign, or 0 if there is none:
// "1.5" gives 1 and "0x10" gives 0. It is plain if nothing but blanks or a "; ..." remark follows,
// so "10%" gives 10 but is not plain. Numbers too large for an int stop at INT_MAX or INT_MIN and
// are not plain either.
TEST(AlertSettings, ANumbersTextIsReadAsEveryKeyIsAndToldWhenItIsNotPlain) {
  struct Case {
    const char* text;
    int value;
    bool plain;
  };
  const Case cases[] = {
      {"10", 10, true},
      {" +7 ", 7, true},
      {"-3", -3, true},
      {"10%", 10, false},
      {"yes", 0, false},
      {"", 0, false},
      {"0x10", 0, false},
      {"1.5", 1, false},
      {"1     ; 0: no history", 1, true},
      {"; 5", 0, false},
      {"99999999999999999999", INT_MAX, false},
      {"-99999999999999999999", INT_MIN, false},
  };
  for (const Case& c : cases) {
    const settings::NumberText number = settings::ReadNumberText(c.text);
    EXPECT_EQ(number.value, c.value) << c.text;
    EXPECT_EQ(number.plain, c.plain) << c.text;
  }
}

// Each level is first brought into 0-50, then critical is lowered to low if it is above it. A
// critical of 80 with a low of 10 therefore goes to 50 and then to 10, with a correction reported
// for each move. A low of 0 means off and does not pull critical down, so {0, 5} stays as it is.
TEST(AlertSettings, LevelsStayWithinHalfTheChargeAndCriticalAtMostLow) {
  struct Case {
    const char* name;
    AlertSettings read;
    AlertSettings used;
    // Each entry is the key, the value after the correction and the reason, in the order reported.
    // "50 is out of 0-50" thus names the replacement, not the number that was read.
    std::vector<std::string> corrections;
  };
  const Case cases[] = {
      {"the defaults", {}, {}, {}},
      {"low of 200", {200, 5, true, 10}, {50, 5, true, 10}, {"LowBatteryPercent 50 is out of 0-50"}},
      {"critical above low",
       {10, 80, true, 10},
       {10, 10, true, 10},
       {"CriticalBatteryPercent 50 is out of 0-50", "CriticalBatteryPercent 10 is above LowBatteryPercent=10"}},
      {"a number beyond an int",
       {INT_MAX, INT_MIN, true, INT_MAX},
       {50, 0, true, 50},
       {"LowBatteryPercent 50 is out of 0-50", "CriticalBatteryPercent 0 is out of 0-50",
        "DeviceLowPercent 50 is out of 0-50"}},
      {"critical above low by a point",
       {10, 11, true, 10},
       {10, 10, true, 10},
       {"CriticalBatteryPercent 10 is above LowBatteryPercent=10"}},
      {"low off, critical on its own", {0, 5, true, 10}, {0, 5, true, 10}, {}},
      {"all off", {0, 0, false, 0}, {0, 0, false, 0}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> corrections;
    // The callback is the one trace of a correction, as the returned settings do not tell whether
    // a value was read or replaced.
    const AlertSettings used = BoundedAlertSettings(c.read, [&](const char* key, int value, const std::string& why) {
      corrections.push_back(std::string(key) + " " + std::to_string(value) + " " + why);
    });
    EXPECT_EQ(used, c.used) << c.name;
    EXPECT_EQ(corrections, c.corrections) << c.name;
  }
}

// From the outside: the levels of the file as the alerts meet them at 60 %,
// and what the user is told on standard error.
TEST(AlertSettings, AFileOutOfBoundsGivesNoAlertAtSixtyPerCentAndSaysWhy) {
  struct Case {
    const char* ini;
    AlertSettings used;
    const char* told;
  };
  // The messages quote the text as written in the file, even digits too long for an int, followed
  // by the value finally used. A critical of 80 gets one line here, ending in 10, although the
  // bounding step reports two corrections for it.
  const Case cases[] = {
      {"[ALERTS]\nLowBatteryPercent=200\n",
       {50, 5, true, 10},
       "lumivex: [ALERTS] LowBatteryPercent=200 is out of 0-50; 50 is used\n"},
      {"[ALERTS]\nCriticalBatteryPercent=80\n",
       {10, 10, true, 10},
       "lumivex: [ALERTS] CriticalBatteryPercent=80 is above LowBatteryPercent=10; 10 is used\n"},
      {"[ALERTS]\nLowBatteryPercent=99999999999999999999\nCriticalBatteryPercent=99999999999999999999\n",
       {50, 50, true, 10},
       "lumivex: [ALERTS] LowBatteryPercent=99999999999999999999 is out of 0-50; 50 is used\n"
       "lumivex: [ALERTS] CriticalBatteryPercent=99999999999999999999 is out of 0-50; 50 is used\n"},
      {"[ALERTS]\nChargeLimitNotify=yes\nDeviceLowPercent=8 %\n[TRAY]\nChargeIcon=off\n",
       {10, 5, false, 8},
       "lumivex: [ALERTS] ChargeLimitNotify=yes is not a number; 0 (off) is used\n"
       "lumivex: [ALERTS] DeviceLowPercent=8 % is not a number; 8 is used\n"
       "lumivex: [TRAY] ChargeIcon=off is not a number; 0 (off) is used\n"},
      {"[ALERTS]\nLowBatteryPercent=20\nCriticalBatteryPercent=7\n", {20, 7, true, 10}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    // Each row has its own folder and file, so no keys are left over from the row before.
    TempDir dir;
    WriteFile(dir.Path() / "lumivex.ini", c.ini);
    platform::FixedProcess process((dir.Path() / "lumivex").string());
    platform::ScopedService<platform::Process> installed(process);
    const SettingsFile file;
    AlertSettings alerts;
    TraySettings tray;
    // Started right before the loads, so the captured text holds their messages alone;
    // GetCapturedStderr ends the capture and hands the text over.
    testing::internal::CaptureStderr();
    LoadAlertSettings(file, alerts);
    LoadTraySettings(file, tray);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.told);
    EXPECT_EQ(alerts, c.used);
    // 60 % lies above the highest level allowed, 50, so a discharging battery must not raise an
    // alert in any row. Used as written, the low level of 200 would have been above 60.
    EXPECT_FALSE(DecideAlerts({BATTERY_DISCHARGING, BATTERY_DISCHARGING, 60.0, {}}, {}, alerts).alert);
  }
}

// An action or a delay edited by hand out of range never makes the machine
// go down sooner or otherwise than asked: it reads as the default, and the
// user is told.
TEST(AlertSettings, TheCriticalActionAndItsDelayWithinTheirRanges) {
  TempDir dir;
  platform::FixedProcess process((dir.Path() / "lumivex").string());
  platform::ScopedService<platform::Process> installed(process);
  SettingsFile file;
  struct Case {
    const char* ini;
    CriticalActionSettings expected;
    const char* told;
  };
  // The ranges include their ends: 10 and 900 seconds are kept, 9 and 901 give 60. An action of 4
  // or -1 becomes Nothing. "2 s" is reported as not a number, but its leading 2 is in range and is
  // used. The key under [TRAY] has no effect and gives no message.
  const Case cases[] = {
      {"", {CriticalAction::Nothing, 60}, ""},
      {"[ALERTS]\nCriticalAction=1\nCriticalActionSeconds=10\n", {CriticalAction::Sleep, 10}, ""},
      {"[ALERTS]\nCriticalAction=2\nCriticalActionSeconds=900\n", {CriticalAction::Hibernate, 900}, ""},
      {"[ALERTS]\nCriticalAction=3\n", {CriticalAction::ShutDown, 60}, ""},
      {"[ALERTS]\nCriticalAction=4\nCriticalActionSeconds=9\n",
       {CriticalAction::Nothing, 60},
       "lumivex: [ALERTS] CriticalAction=4 is out of 0-3; 0 is used\n"
       "lumivex: [ALERTS] CriticalActionSeconds=9 is out of 10-900; 60 is used\n"},
      {"[ALERTS]\nCriticalAction=-1\nCriticalActionSeconds=901\n",
       {CriticalAction::Nothing, 60},
       "lumivex: [ALERTS] CriticalAction=-1 is out of 0-3; 0 is used\n"
       "lumivex: [ALERTS] CriticalActionSeconds=901 is out of 10-900; 60 is used\n"},
      {"[ALERTS]\nCriticalAction=2 s\n",
       {CriticalAction::Hibernate, 60},
       "lumivex: [ALERTS] CriticalAction=2 s is not a number; 2 is used\n"},
      {"[TRAY]\nCriticalAction=3\n", {CriticalAction::Nothing, 60}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteFile(dir.Path() / "lumivex.ini", c.ini);
    // Starts from the defaults in every row, so a value loaded for one row cannot pass for the
    // result of the next.
    CriticalActionSettings read;
    testing::internal::CaptureStderr();
    LoadCriticalActionSettings(file, read);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.told);
    EXPECT_EQ(read, c.expected);
  }
}

// The expected text also fixes the layout: the existing [NOTIFY] section stays untouched and new
// sections follow in the order they were first saved. The critical action is saved after the tray
// settings, yet its keys join the [ALERTS] section already there, ahead of [TRAY].
TEST(AlertSettings, SavedAsTheyAreReadAndIntoTheirOwnSectionsOnly) {
  TempDir dir;
  platform::FixedProcess process((dir.Path() / "lumivex").string());
  platform::ScopedService<platform::Process> installed(process);
  SettingsFile file;
  WriteFile(dir.Path() / "lumivex.ini", "[NOTIFY]\nOnCharge=0\n");
  // All the values saved here differ from the defaults, so the loads further down cannot match by
  // leaving the fresh objects as they are.
  const AlertSettings alerts{20, 3, false, 15};
  const TraySettings tray{false};
  const CriticalActionSettings critical{CriticalAction::ShutDown, 120};
  SaveAlertSettings(file, alerts);
  SaveTraySettings(file, tray);
  SaveCriticalActionSettings(file, critical);
  EXPECT_EQ(ReadFile(dir.Path() / "lumivex.ini"),
            "[NOTIFY]\nOnCharge=0\n[ALERTS]\nLowBatteryPercent=20\nCriticalBatteryPercent=3\nChargeLimitNotify=0\n"
            "DeviceLowPercent=15\nCriticalAction=3\nCriticalActionSeconds=120\n[TRAY]\nChargeIcon=0\n");
  AlertSettings alertsRead;
  TraySettings trayRead;
  CriticalActionSettings criticalRead;
  LoadAlertSettings(file, alertsRead);
  LoadTraySettings(file, trayRead);
  LoadCriticalActionSettings(file, criticalRead);
  EXPECT_EQ(alertsRead, alerts);
  EXPECT_EQ(trayRead, tray);
  EXPECT_EQ(criticalRead, critical);
}

// Saving the general settings must not create the two sections, which have save functions of their
// own.
TEST(AlertSettings, TheSettingsGroupNeverWritesThem) {
  TempDir dir;
  platform::FixedProcess process((dir.Path() / "lumivex").string());
  platform::ScopedService<platform::Process> installed(process);
  SettingsFile file;
  SettingsGroup group;
  // The group holds a pointer, so the file has to outlive it; declaring the file first sees to
  // that.
  group.File = &file;
  Settings::Save(group);
  const std::string text = ReadFile(dir.Path() / "lumivex.ini");
  EXPECT_EQ(text.find("[ALERTS]"), std::string::npos);
  EXPECT_EQ(text.find("[TRAY]"), std::string::npos);
}

}  // namespace

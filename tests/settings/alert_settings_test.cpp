#include "settings/AlertSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"

#include "platform/Process.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(AlertSettings, ReadFromTheirOwnSectionsWithDefaultsForAbsentKeys) {
  TempDir dir;
  platform::FixedProcess process((dir.Path() / "lumivex").string());
  platform::ScopedService<platform::Process> installed(process);
  SettingsFile file;
  AlertSettings alerts;
  TraySettings tray;
  LoadAlertSettings(file, alerts);
  LoadTraySettings(file, tray);
  EXPECT_EQ(alerts, AlertSettings{});
  EXPECT_EQ(alerts.LowBatteryPercent, 10);
  EXPECT_EQ(alerts.CriticalBatteryPercent, 5);
  EXPECT_TRUE(tray.ChargeIcon);

  WriteFile(dir.Path() / "lumivex.ini",
            "[NOTIFY]\nLowBatteryPercent=50\n[ALERTS]\nLowBatteryPercent=15\nCriticalBatteryPercent=7\n"
            "ChargeLimitNotify=0\nDeviceLowPercent=20\n[TRAY]\nChargeIcon=0\n");
  LoadAlertSettings(file, alerts);
  LoadTraySettings(file, tray);
  EXPECT_EQ(alerts, (AlertSettings{15, 7, false, 20}));
  EXPECT_FALSE(tray.ChargeIcon);
}

// An action or a delay edited by hand out of range never makes the machine
// go down sooner or otherwise than asked: it reads as the default.
TEST(AlertSettings, TheCriticalActionAndItsDelayWithinTheirRanges) {
  TempDir dir;
  platform::FixedProcess process((dir.Path() / "lumivex").string());
  platform::ScopedService<platform::Process> installed(process);
  SettingsFile file;
  struct Case {
    const char* ini;
    CriticalActionSettings expected;
  };
  const Case cases[] = {
      {"", {CriticalAction::Nothing, 60}},
      {"[ALERTS]\nCriticalAction=1\nCriticalActionSeconds=10\n", {CriticalAction::Sleep, 10}},
      {"[ALERTS]\nCriticalAction=2\nCriticalActionSeconds=900\n", {CriticalAction::Hibernate, 900}},
      {"[ALERTS]\nCriticalAction=3\n", {CriticalAction::ShutDown, 60}},
      {"[ALERTS]\nCriticalAction=4\nCriticalActionSeconds=9\n", {CriticalAction::Nothing, 60}},
      {"[ALERTS]\nCriticalAction=-1\nCriticalActionSeconds=901\n", {CriticalAction::Nothing, 60}},
      {"[TRAY]\nCriticalAction=3\n", {CriticalAction::Nothing, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteFile(dir.Path() / "lumivex.ini", c.ini);
    CriticalActionSettings read;
    LoadCriticalActionSettings(file, read);
    EXPECT_EQ(read, c.expected);
  }
}

TEST(AlertSettings, SavedAsTheyAreReadAndIntoTheirOwnSectionsOnly) {
  TempDir dir;
  platform::FixedProcess process((dir.Path() / "lumivex").string());
  platform::ScopedService<platform::Process> installed(process);
  SettingsFile file;
  WriteFile(dir.Path() / "lumivex.ini", "[NOTIFY]\nOnCharge=0\n");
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

TEST(AlertSettings, TheSettingsGroupNeverWritesThem) {
  TempDir dir;
  platform::FixedProcess process((dir.Path() / "lumivex").string());
  platform::ScopedService<platform::Process> installed(process);
  SettingsFile file;
  SettingsGroup group;
  group.File = &file;
  Settings::Save(group);
  const std::string text = ReadFile(dir.Path() / "lumivex.ini");
  EXPECT_EQ(text.find("[ALERTS]"), std::string::npos);
  EXPECT_EQ(text.find("[TRAY]"), std::string::npos);
}

}  // namespace

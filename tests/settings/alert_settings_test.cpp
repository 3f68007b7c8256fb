/*
 * Checks that the alert and tray settings are loaded from [ALERTS] and [TRAY], and that saving a
 * SettingsGroup creates neither section. Each test installs a process whose executable lies in a
 * temporary folder before it constructs SettingsFile, so that lumivex.ini resolves inside that
 * folder.
 */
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

  // LowBatteryPercent=50 under [NOTIFY] is a decoy: a loader that ignored sections could return 50
  // where 15 is expected. The other stored values differ from the defaults checked above or from
  // each other.
  WriteFile(dir.Path() / "lumivex.ini",
            "[NOTIFY]\nLowBatteryPercent=50\n[ALERTS]\nLowBatteryPercent=15\nCriticalBatteryPercent=7\n"
            "ChargeLimitNotify=0\nDeviceLowPercent=20\n[TRAY]\nChargeIcon=0\n");
  LoadAlertSettings(file, alerts);
  LoadTraySettings(file, tray);
  EXPECT_EQ(alerts, (AlertSettings{15, 7, false, 20}));
  EXPECT_FALSE(tray.ChargeIcon);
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

// An installed gadget, whose executable's folder cannot be written, keeps
// its settings and its measurement in the XDG folders, made by the first
// write, and finds them again at the next start.

#include "monitor/LumivexDlg.h"
#include "platform/files/FileLocations.h"
#include "resources/ResourceIds.h"
#include "support/MonitorHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using testsupport::MonitorHarness;

TEST(InstalledFiles, SettingsAndRecordLiveInTheXdgFoldersMadeByTheFirstWrite) {
  MonitorHarness harness;
  const std::filesystem::path config = harness.dir / "home" / "config";
  const std::filesystem::path state = harness.dir / "home" / "state";
  platform::FixedLocationProbe readOnlyInstall;  // no folder may be written beside the executable
  readOnlyInstall.home = (harness.dir / "home").string();
  readOnlyInstall.variables = {{"XDG_CONFIG_HOME", config.string()}, {"XDG_STATE_HOME", state.string()}};
  platform::ScopedService<platform::LocationProbe> probe(readOnlyInstall);

  {
    auto window = harness.Create();
    EXPECT_FALSE(std::filesystem::exists(config)) << "reading creates nothing";
    window->OnCommand(IDC_ZONE_BATTERY);
    window->OnCommand(IDC_REST);
    window->OnCommand(IDC_MESURE_START);
    EXPECT_EQ(window->Model().State().Mesure.State, Measuring);
  }
  EXPECT_FALSE(std::filesystem::exists(harness.IniPath())) << "nothing beside the executable";
  EXPECT_FALSE(std::filesystem::exists(harness.dir / "BatteryMesure.dat"));
  const std::filesystem::path ini = config / "lumivex" / "lumivex.ini";
  const std::filesystem::path record = state / "lumivex" / "BatteryMesure.dat";
  ASSERT_TRUE(std::filesystem::is_regular_file(ini));
  ASSERT_TRUE(std::filesystem::is_regular_file(record));
  struct stat folder {};
  ASSERT_EQ(::stat((config / "lumivex").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0077, 0u) << "a new folder is the user's alone";

  auto again = harness.Create();
  EXPECT_EQ(again->ZoneTab(monitor::Zone::Battery).m_value, 1.0) << "the zone stored in the XDG settings file";
  EXPECT_EQ(again->Model().State().Mesure.State, Measuring) << "the measurement resumed from the XDG record";
}

}  // namespace

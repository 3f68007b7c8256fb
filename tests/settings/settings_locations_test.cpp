// The settings file and the record folder of a portable copy and of an
// installed program.

#include "platform/Process.h"
#include "platform/files/FileLocations.h"
#include "settings/SettingsFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsLocations, InstalledProgramUsesTheXdgFolders) {
  platform::FixedProcess process("/usr/bin/lumivex");
  platform::ScopedService<platform::Process> installedProcess(process);
  // The probe lists no writable folder, so the files do not go beside the executable. Without a
  // variable for the configuration folder the path falls back to .config under home, while
  // XDG_STATE_HOME moves the state folder.
  platform::FixedLocationProbe probe;
  probe.home = "/home/u";
  probe.variables = {{"XDG_STATE_HOME", "/var/u/state"}};
  platform::ScopedService<platform::LocationProbe> installedProbe(probe);
  const SettingsFile file;
  EXPECT_EQ(file.Directory, "/usr/bin/");
  EXPECT_EQ(file.ResolvePath(), "/home/u/.config/lumivex/lumivex.ini");
  EXPECT_EQ(file.StateDirectory, "/var/u/state/lumivex/");
}

// No location probe is installed here, and the temporary folder really exists. Both paths must
// therefore land beside the executable.
TEST(SettingsLocations, PortableCopyKeepsBothFilesBesideItself) {
  testsupport::TempDir dir;
  platform::FixedProcess process((dir / "lumivex").string());
  platform::ScopedService<platform::Process> installedProcess(process);
  const SettingsFile file;
  const std::string folder = dir.Path().string() + "/";
  EXPECT_EQ(file.ResolvePath(), folder + "lumivex.ini");
  EXPECT_EQ(file.StateDirectory, folder);
}

// An empty executable path must leave both results empty, not turn into a path relative to the
// working directory.
TEST(SettingsLocations, NoExecutablePathNoFolders) {
  platform::FixedProcess process("");
  platform::ScopedService<platform::Process> installedProcess(process);
  const SettingsFile file;
  EXPECT_TRUE(file.StateDirectory.empty());
  EXPECT_TRUE(file.ResolvePath().empty());
}

}  // namespace

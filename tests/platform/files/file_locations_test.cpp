/*
 * Checks where the settings file and the state folder are placed, and how missing folders are
 * made. GatherLocationInputs collects the facts through a LocationProbe, and ChooseFileLocations
 * decides from those facts alone, so its cases can use paths that do not exist. The probe is
 * replaced by a fixed one to test the gathering, and the system's own is tried on a temporary
 * folder. EnsureDirectory is tested on real folders.
 */
#include "platform/files/FileLocations.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using platform::ChooseFileLocations;
using platform::LocationInputs;

TEST(FileLocations, BesideTheExecutableOrInTheXdgFolders) {
  struct Case {
    const char* what;
    // In order: folder of the executable, its name, XDG_CONFIG_HOME, XDG_STATE_HOME, home, whether
    // the folder is writable, whether a settings file lies in it.
    LocationInputs in;
    const char* settingsPath;
    const char* stateDirectory;
  };
  // A settings file beside the executable decides first, even in /usr/bin. Next comes a writable
  // folder that is not the system's, then the XDG folders. An absolute home is needed for those:
  // in the last case XDG_CONFIG_HOME is set properly, but there is no place for the state, so both
  // stay beside the executable. The folder below the XDG paths is lumivex whatever the executable
  // is called; only the file takes its name, as gadget.ini shows.
  const Case cases[] = {
      {"portable copy in a writable folder",
       {"/home/u/apps/", "lumivex", "", "", "/home/u", true, false},
       "/home/u/apps/lumivex.ini",
       "/home/u/apps/"},
      {"settings file already beside a read-only executable",
       {"/media/cd/", "lumivex", "/x/conf", "/x/state", "/home/u", false, true},
       "/media/cd/lumivex.ini",
       "/media/cd/"},
      {"installed: XDG defaults under home",
       {"/usr/bin/", "lumivex", "", "", "/home/u", false, false},
       "/home/u/.config/lumivex/lumivex.ini",
       "/home/u/.local/state/lumivex/"},
      {"installed: XDG variables",
       {"/usr/bin/", "lumivex", "/x/conf", "/x/state/", "/home/u", false, false},
       "/x/conf/lumivex/lumivex.ini",
       "/x/state/lumivex/"},
      {"relative XDG variables count as unset",
       {"/usr/bin/", "lumivex", "conf", "./state", "/home/u/", false, false},
       "/home/u/.config/lumivex/lumivex.ini",
       "/home/u/.local/state/lumivex/"},
      {"the settings file keeps the executable's name",
       {"/opt/ro/", "gadget", "/x/conf", "", "/home/u", false, false},
       "/x/conf/lumivex/gadget.ini",
       "/home/u/.local/state/lumivex/"},
      {"root can write /usr/bin, but it is still the system's",
       {"/usr/bin/", "lumivex", "", "", "/root", true, false},
       "/root/.config/lumivex/lumivex.ini",
       "/root/.local/state/lumivex/"},
      {"nor /usr/local",
       {"/usr/local/bin/", "lumivex", "", "", "/root", true, false},
       "/root/.config/lumivex/lumivex.ini",
       "/root/.local/state/lumivex/"},
      {"a settings file put in /usr/bin by hand is used",
       {"/usr/bin/", "lumivex", "", "", "/root", true, true},
       "/usr/bin/lumivex.ini",
       "/usr/bin/"},
      {"a folder named like /usr is not /usr",
       {"/usrlocal/", "lumivex", "", "", "/home/u", true, false},
       "/usrlocal/lumivex.ini",
       "/usrlocal/"},
      {"no home and no variables: beside, as nothing better is known",
       {"/usr/bin/", "lumivex", "", "", "", false, false},
       "/usr/bin/lumivex.ini",
       "/usr/bin/"},
      {"a relative home is no home",
       {"/usr/bin/", "lumivex", "/x/conf", "", "home", false, false},
       "/usr/bin/lumivex.ini",
       "/usr/bin/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::FileLocations places = ChooseFileLocations(c.in);
    EXPECT_EQ(places.settingsPath, c.settingsPath);
    EXPECT_EQ(places.stateDirectory, c.stateDirectory);
  }
}

TEST(FileLocations, SystemDirectories) {
  // A closing slash makes no difference, and folders below a system folder belong to it.
  for (const char* d : {"/usr/", "/usr", "/usr/bin/", "/usr/local/bin/", "/bin/", "/sbin"})
    EXPECT_TRUE(platform::IsSystemDirectory(d)) << d;
  // Whole path components are compared, so /usrx/ and /binaries/ do not match /usr and /bin, and a
  // usr further down the path does not count.
  for (const char* d : {"/", "/opt/lumivex/", "/home/u/usr/", "/usrx/", "/binaries/"})
    EXPECT_FALSE(platform::IsSystemDirectory(d)) << d;
}

TEST(FileLocations, GathersTheProbesOfTheExecutableFolder) {
  platform::FixedLocationProbe probe;
  // The relative value has to come through unchanged: gathering only reports it, and the choice
  // later treats it as unset.
  probe.variables = {{"XDG_CONFIG_HOME", "/x/conf"}, {"XDG_STATE_HOME", "rel"}};
  probe.home = "/home/u";
  probe.writable = {"/opt/a/"};
  probe.existing = {"/opt/b/lumivex.ini"};
  platform::ScopedService<platform::LocationProbe> installed(probe);
  // The two folders are each other's opposite, writable without a settings file and the reverse,
  // so mixing up the two flags would show.
  const LocationInputs a = platform::GatherLocationInputs("/opt/a/", "lumivex");
  EXPECT_EQ(a.xdgConfigHome, "/x/conf");
  EXPECT_EQ(a.xdgStateHome, "rel");
  EXPECT_EQ(a.home, "/home/u");
  EXPECT_TRUE(a.directoryWritable);
  EXPECT_FALSE(a.settingsFileBeside);
  const LocationInputs b = platform::GatherLocationInputs("/opt/b/", "lumivex");
  EXPECT_FALSE(b.directoryWritable);
  EXPECT_TRUE(b.settingsFileBeside);
}

TEST(FileLocations, SystemProbeSeesLinksAndFolders) {
  testsupport::TempDir dir;
  const platform::LocationProbe& probe = platform::DefaultService<platform::LocationProbe>();
  const std::string folder = dir.Path().string() + "/";
  EXPECT_TRUE(probe.CanCreateFilesIn(folder));
  EXPECT_FALSE(probe.CanCreateFilesIn(folder + "missing/"));
  EXPECT_FALSE(probe.Exists(folder + "lumivex.ini"));
  // A check that follows links, as std::filesystem::exists does, would report this name as free.
  std::filesystem::create_symlink(dir / "nowhere", dir / "lumivex.ini");
  EXPECT_TRUE(probe.Exists(folder + "lumivex.ini")) << "a dangling link still names the file";
}

TEST(EnsureDirectory, CreatesMissingFoldersPrivately) {
  testsupport::TempDir dir;
  const std::string target = (dir / "state").string() + "/deeper/lumivex/";
  // Under this umask a plain mkdir with 0777 would give 0755. Finding 0700 shows that the folders
  // are made private by the call itself and not by the environment.
  const mode_t previous = ::umask(022);
  EXPECT_TRUE(platform::EnsureDirectory(target));
  ::umask(previous);
  ASSERT_TRUE(std::filesystem::is_directory(target));
  // The parents made on the way have to be private too, not just the last folder.
  for (const std::filesystem::path& p :
       {dir / "state", dir / "state" / "deeper", dir / "state" / "deeper" / "lumivex"}) {
    struct stat info {};
    ASSERT_EQ(::stat(p.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << p;
  }
  // An existing folder is left as it is.
  std::filesystem::permissions(dir / "state", std::filesystem::perms::owner_all | std::filesystem::perms::group_read);
  // The mode was set to 0740, which differs from the 0700 of a new folder, so a call that reset it
  // would be noticed.
  EXPECT_TRUE(platform::EnsureDirectory((dir / "state").string()));
  struct stat info {};
  ASSERT_EQ(::stat((dir / "state").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0740u);
}

TEST(EnsureDirectory, FailsWhereAFileStandsOrThePathIsRelative) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "file", "x");
  // The name exists but is no folder, so existence alone must not count as success. Below it
  // nothing can be created either, as the next line shows.
  EXPECT_FALSE(platform::EnsureDirectory((dir / "file").string()));
  EXPECT_FALSE(platform::EnsureDirectory((dir / "file" / "sub").string()));
  EXPECT_FALSE(platform::EnsureDirectory("relative/folder"));
  EXPECT_FALSE(platform::EnsureDirectory(""));
}

}  // namespace

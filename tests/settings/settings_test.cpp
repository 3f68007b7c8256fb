/*
 * Pins down how SettingsFile finds its ini file and how single values and whole SettingsGroup
 * objects travel to and from it. The fixture installs a fake executable path in a temporary
 * folder, and SettingsFile takes its directory, base name and profile from that path when
 * constructed, so the service must be installed first. Most group tests start from off-default
 * values or known file text, run Settings::Load or Settings::Save, then compare the group, the
 * exact bytes and the folder listing. A true result from a read or write means the profile was
 * resolved, not that the disk was changed.
 */
#include "settings/Settings.h"
#include "settings/SettingsFile.h"

#include "platform/Process.h"
#include "platform/files/FileLocations.h"
#include "support/MountNamespace.h"
#include "support/Permissions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;
using namespace SettingsKeys;
using testsupport::Listing;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Every member differs from its default.
SettingsGroup OffDefaultGroup(const SettingsFile* file) {
  // These values and kOffDefaultFile describe the same state and must change together:
  // SaveWritesAllGroupKeysInOrder compares both directions. A member left at its default here
  // would hide a key that Load or Save skips.
  SettingsGroup g;
  g.File = file;
  g.ChangePlanOnAC = true;
  g.PowerPlanOnAC = 0;
  g.AutoPlanEnabledOnBT = true;
  g.ChangePlanOnBTCapacity = true;
  g.LimitCapacityOnBT0 = 10;
  g.LimitCapacityOnBT1 = 100;
  g.LimitPlanOnBT0 = 2;
  g.LimitPlanOnBT1 = 2;
  g.DefaultPlanOnBT = 0;
  g.ChangePowerPlanOnPowerDown = true;
  g.PowerPlanOnPowerDown = 1;
  g.BeforeSleep = false;
  g.BeforeSuspend = false;
  g.BeforeShutdown = false;
  g.BeforeReboot = false;
  g.OnChangePowerPlan = false;
  g.OnDisharge = false;
  g.OnCharge = false;
  g.BatteryCapacity = 25;
  g.AutoRemoveNotify = true;
  g.AutoRemoveSeconds = 16;
  return g;
}

// The exact text Save produces from OffDefaultGroup when no file exists yet. It is compared as a
// whole, so section order, key order and the final newline all count.
const char kOffDefaultFile[] =
    "[POWER_PLAN]\n"
    "ChangePlanOnAC=1\n"
    "PowerPlanOnAC=0\n"
    "AutoPlanEnabledOnBT=1\n"
    "ChangePlanOnBTCapacity=1\n"
    "LimitCapacityOnBT0=10\n"
    "LimitCapacityOnBT1=100\n"
    "LimitPlanOnBT0=2\n"
    "LimitPlanOnBT1=2\n"
    "DefaultPlanOnBT=0\n"
    "ChangePowerPlanOnPowerDown=1\n"
    "PowerPlanOnPowerDown=1\n"
    "[QUERY]\n"
    "BeforeSleep=0\n"
    "BeforeSuspend=0\n"
    "BeforeShutdown=0\n"
    "BeforeReboot=0\n"
    "[NOTIFY]\n"
    "OnChangePowerPlan=0\n"
    "OnDisharge=0\n"
    "OnCharge=0\n"
    "BatteryCapacity=25\n"
    "AutoRemoveNotify=1\n"
    "AutoRemoveSeconds=16\n";

// What Save writes for an untouched group. Keys are written even when they hold their defaults, so
// a new group key needs a line here as well as in kOffDefaultFile.
const char kDefaultFile[] =
    "[POWER_PLAN]\n"
    "ChangePlanOnAC=0\n"
    "PowerPlanOnAC=2\n"
    "AutoPlanEnabledOnBT=0\n"
    "ChangePlanOnBTCapacity=0\n"
    "LimitCapacityOnBT0=30\n"
    "LimitCapacityOnBT1=80\n"
    "LimitPlanOnBT0=0\n"
    "LimitPlanOnBT1=1\n"
    "DefaultPlanOnBT=2\n"
    "ChangePowerPlanOnPowerDown=0\n"
    "PowerPlanOnPowerDown=0\n"
    "[QUERY]\n"
    "BeforeSleep=1\n"
    "BeforeSuspend=1\n"
    "BeforeShutdown=1\n"
    "BeforeReboot=1\n"
    "[NOTIFY]\n"
    "OnChangePowerPlan=1\n"
    "OnDisharge=1\n"
    "OnCharge=1\n"
    "BatteryCapacity=5\n"
    "AutoRemoveNotify=0\n"
    "AutoRemoveSeconds=8\n";

// Puts a carriage return before each newline, so "a\n" becomes "a\r\n". The input must use bare
// newlines, because an existing "\r\n" would come out as "\r\r\n".
std::string WithCrLf(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

// Member order matters: process needs dir, and installed refers to process. Destruction runs in
// reverse, so the service goes before the process it refers to, and the folder goes last. The ini
// file is not created here; each test decides whether one exists.
class SettingsTest : public ::testing::Test {
 protected:
  TempDir dir;
  platform::FixedProcess process{(dir / "lumivex").string()};
  platform::ScopedService<platform::Process> installed{process};
  fs::path iniPath = dir / "lumivex.ini";
};

}  // namespace

TEST(SettingsFilePath, FollowsTheExecutableName) {
  const std::string longDirectory = "/" + std::string(3000, 'd') + "/";
  struct Case {
    std::string executable;
    std::string directory;
    std::string baseName;
  };
  // The base name ends at the last dot of the file name, so my.tool.bin gives my.tool, while the
  // dot in the folder v1.2 does not count. A leading dot does not start an extension, which keeps
  // .gadget whole. The last case takes the path past 3000 characters.
  const Case cases[] = {
      {"/opt/lumivex/lumivex", "/opt/lumivex/", "lumivex"},
      {"/opt/tools/my.tool.bin", "/opt/tools/", "my.tool"},
      {"/home/u/v1.2/lumivex", "/home/u/v1.2/", "lumivex"},
      {"/home/u/.gadget", "/home/u/", ".gadget"},
      {"/home/u/tool.", "/home/u/", "tool"},
      {"/lumivex.exe", "/", "lumivex"},
      {longDirectory + "lumivex", longDirectory, "lumivex"},
  };
  for (const Case& c : cases) {
    // The trace is cut to 80 characters to keep the 3000-character path out of the messages.
    SCOPED_TRACE(c.executable.substr(0, 80));
    platform::FixedProcess process(c.executable);
    platform::ScopedService<platform::Process> installed(process);
    // Declaring the folder writable makes the ini resolve beside the executable, without these
    // folders having to exist on the test machine.
    platform::FixedLocationProbe writableFolder;
    writableFolder.writable = {c.directory};
    platform::ScopedService<platform::LocationProbe> probe(writableFolder);
    const SettingsFile file;
    EXPECT_EQ(file.Directory, c.directory);
    EXPECT_EQ(file.BaseName, c.baseName);
    const std::map<std::string, std::string> expected{{c.baseName, c.directory + c.baseName + ".ini"}};
    EXPECT_EQ(file.Profiles, expected);
    EXPECT_EQ(file.ResolvePath(), c.directory + c.baseName + ".ini");
  }
}

TEST(SettingsFilePath, RegistersAProfileOnlyOnce) {
  platform::FixedProcess process("/opt/lumivex/lumivex");
  platform::ScopedService<platform::Process> installed(process);
  platform::FixedLocationProbe writableFolder;
  writableFolder.writable = {"/opt/lumivex/"};
  platform::ScopedService<platform::LocationProbe> probe(writableFolder);
  SettingsFile file;
  // The constructor has already registered "lumivex", so a second registration is refused and must
  // not redirect the path. Adding "other" succeeds, yet ResolvePath still follows BaseName.
  EXPECT_FALSE(file.RegisterProfile("lumivex", "/elsewhere.ini"));
  EXPECT_EQ(file.ResolvePath(), "/opt/lumivex/lumivex.ini");
  EXPECT_TRUE(file.RegisterProfile("other", "/elsewhere.ini"));
  EXPECT_EQ(file.Profiles.size(), 2u);
  EXPECT_EQ(file.ResolvePath(), "/opt/lumivex/lumivex.ini");
}

TEST_F(SettingsTest, UnresolvedProfileLeavesDestinationsAndFileAlone) {
  SettingsFile renamedProfile;
  ASSERT_EQ(renamedProfile.ResolvePath(), iniPath.string());
  // BaseName is the key looked up in Profiles. Changing it after construction leaves no matching
  // entry, which is the second way to have no path besides an empty executable name.
  renamedProfile.BaseName = "someone-else";
  platform::FixedProcess unknown("");
  platform::ScopedService<platform::Process> noPath(unknown);
  SettingsFile withoutPath;
  EXPECT_TRUE(withoutPath.Profiles.empty());

  // Each destination starts with a value other than the default passed in, for instance 42 against
  // 0. A read that stored the default despite returning false would be noticed.
  for (const SettingsFile* file : {&withoutPath, &renamedProfile}) {
    bool flag = true;
    int number = 42;
    double real = 0.75;
    EXPECT_FALSE(file->ReadBool(kMainWindow, kCanMove, false, flag));
    EXPECT_FALSE(file->ReadInt(kMainWindow, kXPosition, 0, number));
    EXPECT_FALSE(file->ReadReal(ZoneKey(0).c_str(), 0.0, real));
    EXPECT_TRUE(flag);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(real, 0.75);
    EXPECT_FALSE(file->WriteBool(kMainWindow, kCanMove, false));
    EXPECT_FALSE(file->WriteInt(kMainWindow, kXPosition, 5));

    SettingsGroup group = OffDefaultGroup(file);
    Settings::Load(group);
    EXPECT_EQ(group, OffDefaultGroup(file));
    Settings::Save(group);
  }
  EXPECT_TRUE(Listing(dir.Path()).empty());
}

TEST_F(SettingsTest, NoFileGivesEveryDefault) {
  const SettingsFile file;
  // Starting off-default forces Load to overwrite each member; a group that began with defaults
  // would pass even if Load did nothing.
  SettingsGroup group = OffDefaultGroup(&file);
  Settings::Load(group);
  SettingsGroup defaults;
  // File is set alike on both sides, so only the settings themselves can make the comparison fail.
  defaults.File = &file;
  EXPECT_EQ(group, defaults);

  bool canMove = false;
  int x = 0;
  double zone = 1.0;
  EXPECT_TRUE(file.ReadBool(kMainWindow, kCanMove, true, canMove));
  EXPECT_TRUE(file.ReadInt(kMainWindow, kXPosition, -37, x));
  EXPECT_TRUE(file.ReadReal(ZoneKey(4).c_str(), 0.0, zone));
  EXPECT_TRUE(canMove);
  EXPECT_EQ(x, -37);
  EXPECT_EQ(zone, 0.0);
  EXPECT_TRUE(Listing(dir.Path()).empty());  // reading never creates the file
}

// A settings file beyond the largest size the store reads (a sparse
// gigabyte, its keys at the start): every key reads its default, no write
// touches it, and standard error says why, once.
TEST_F(SettingsTest, AnOversizedFileGivesDefaultsStaysAsItIsAndIsToldOnce) {
  WriteFile(iniPath, kOffDefaultFile);
  // Extending the file adds a hole without using disk space. The valid keys stay at the start, so
  // a reader that took just the first part would return BatteryCapacity 25 instead of the default
  // 5.
  ASSERT_EQ(::truncate(iniPath.c_str(), off_t{1} << 30), 0);
  struct stat before {};
  ASSERT_EQ(::stat(iniPath.c_str(), &before), 0);

  ::testing::internal::CaptureStderr();
  const SettingsFile file;
  SettingsGroup group = OffDefaultGroup(&file);
  Settings::Load(group);
  double zone = 1.0;
  EXPECT_TRUE(file.ReadReal(ZoneKey(0).c_str(), 0.0, zone));
  // The writes return true although the file must stay untouched, because the result does not
  // report whether anything was stored.
  EXPECT_TRUE(file.WriteInt(kZones, ZoneKey(0).c_str(), 1));
  EXPECT_TRUE(file.WriteBool(kMainWindow, kCanMove, false));
  Settings::Save(OffDefaultGroup(&file));
  const std::string said = ::testing::internal::GetCapturedStderr();

  SettingsGroup defaults;
  defaults.File = &file;
  EXPECT_EQ(group, defaults);
  EXPECT_EQ(zone, 0.0);
  EXPECT_EQ(said, "lumivex: " + iniPath.string() +
                      " is larger than 1024 KiB; settings are neither read from it nor written to it\n");
  struct stat after {};
  ASSERT_EQ(::stat(iniPath.c_str(), &after), 0);
  // The checks cover different ways of writing: a replaced file gets another inode, an appended
  // key changes the size, a full copy fills the holes, and a rewrite in place moves the
  // modification time.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_blocks, before.st_blocks) << "the holes were filled";
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"lumivex.ini"});
}

TEST_F(SettingsTest, ReadsBooleansAsNonZeroIntegers) {
  struct Case {
    const char* stored;
    bool expected;
  };
  // The leading integer decides, so "2abc" reads as 2 and is true, while "yes" has no digits and
  // reads as 0. An empty value is also false, not the default true, since the key is present.
  const Case cases[] = {{"1", true},  {"5", true},    {"-1", true}, {"2abc", true},
                        {"0", false}, {"yes", false}, {"", false},  {"true", false}};
  const SettingsFile file;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteFile(iniPath, std::string("[MAIN_WINDOW]\nCanMove=") + c.stored + "\n");
    // Starting from the opposite of the expected result exposes a read that leaves the destination
    // alone.
    bool value = !c.expected;
    EXPECT_TRUE(file.ReadBool(kMainWindow, kCanMove, true, value));
    EXPECT_EQ(value, c.expected);
  }
}

TEST_F(SettingsTest, ReadsZoneValuesAsRealNumbers) {
  struct Case {
    const char* stored;
    double expected;
  };
  // Parsing stops at the first character that cannot continue the number: "0,5" gives 0 and
  // "1.5e3x" gives 1500. An exponent without digits is dropped, so "2e+" is 2.
  const Case cases[] = {
      {"0.5", 0.5},
      {"  1.25x", 1.25},
      {"-2", -2.0},
      {"1e3", 1000.0},
      {"1", 1.0},
      {"abc", 0.0},
      {"", 0.0},
      {"0,5", 0.0},
      {"+3", 3.0},
      {".5", 0.5},
      {"5.", 5.0},
      {".", 0.0},
      {"-.e1", 0.0},
      {"1.5e3x", 1500.0},
      {"2e", 2.0},
      {"2e+", 2.0},
      {"2E-1", 0.2},
      {"\v\f2", 2.0},
      {"- 3", 0.0},
      {"\"0.5\"", 0.5},
      // Decimal numbers only: no hexadecimal, infinity or NaN.
      {"0x10", 0.0},
      {"0x1p3", 0.0},
      {"inf", 0.0},
      {"-inf", 0.0},
      {"Infinity", 0.0},
      {"nan", 0.0},
      {"NAN(123)", 0.0},
      {"-nan", 0.0},
      // Beyond the range of a double: the largest finite value, or zero.
      {"1e999", DBL_MAX},
      {"-1e999", -DBL_MAX},
      {"1e-999", 0.0},
  };
  const SettingsFile file;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteFile(iniPath, std::string("[ZONES]\nZoneShow02=") + c.stored + "\n");
    double value = -99.0;
    // The default 7.0 must not appear in any of these cases: a key with unreadable text gives 0,
    // and the default is kept for absent keys.
    EXPECT_TRUE(file.ReadReal(ZoneKey(2).c_str(), 7.0, value));
    EXPECT_EQ(value, c.expected);
  }
  // An absent key gives the default back exactly.
  for (double defaultValue : {0.0, 0.1, -1.0 / 3.0, 1e-300, 123456789.123456789}) {
    double value = -99.0;
    EXPECT_TRUE(file.ReadReal(ZoneKey(3).c_str(), defaultValue, value));
    EXPECT_EQ(value, defaultValue);
  }
}

TEST_F(SettingsTest, ZoneValuesWrittenBackAreIntegers) {
  WriteFile(iniPath, "[ZONES]\nZoneShow02=0.5\n");
  const SettingsFile file;
  // Zones can be read as fractions but are stored as 0 or 1, so the write replaces 0.5 with a
  // plain 0 on the same line.
  EXPECT_TRUE(file.WriteBool(kZones, ZoneKey(2).c_str(), false));
  EXPECT_EQ(ReadFile(iniPath), "[ZONES]\nZoneShow02=0\n");
}

TEST_F(SettingsTest, QuotedValuesReadWithoutTheirQuotes) {
  // Both kinds of quotes are stripped. The blank inside " 0.5" is skipped when the number is
  // parsed.
  WriteFile(iniPath, "[MAIN_WINDOW]\nXPosition=\"100\"\nCanMove='0'\n[ZONES]\nZoneShow01=\" 0.5\"\n");
  const SettingsFile file;
  int x = 0;
  bool canMove = true;
  double zone = 0.0;
  EXPECT_TRUE(file.ReadInt(kMainWindow, kXPosition, 0, x));
  EXPECT_TRUE(file.ReadBool(kMainWindow, kCanMove, true, canMove));
  EXPECT_TRUE(file.ReadReal(ZoneKey(1).c_str(), 0.0, zone));
  EXPECT_EQ(x, 100);
  EXPECT_FALSE(canMove);
  EXPECT_EQ(zone, 0.5);
}

TEST_F(SettingsTest, PositionsKeepTheirSign) {
  const SettingsFile file;
  EXPECT_TRUE(file.WriteInt(kMainWindow, kXPosition, -1280));
  // INT_MIN has no positive counterpart in int, so code that handles the digits first and the sign
  // afterwards would overflow on 2147483648.
  EXPECT_TRUE(file.WriteInt(kMainWindow, kYPosition, INT_MIN));
  EXPECT_EQ(ReadFile(iniPath), "[MAIN_WINDOW]\nXPosition=-1280\nYPosition=-2147483648\n");
  int x = 0, y = 0;
  EXPECT_TRUE(file.ReadInt(kMainWindow, kXPosition, 0, x));
  EXPECT_TRUE(file.ReadInt(kMainWindow, kYPosition, 0, y));
  EXPECT_EQ(x, -1280);
  EXPECT_EQ(y, INT_MIN);
}

TEST_F(SettingsTest, SaveWritesAllGroupKeysInOrder) {
  const SettingsFile file;
  Settings::Save(OffDefaultGroup(&file));
  EXPECT_EQ(ReadFile(iniPath), kOffDefaultFile);

  // The second group starts from defaults, so equality shows that the values came back from the
  // file.
  SettingsGroup loaded;
  loaded.File = &file;
  Settings::Load(loaded);
  EXPECT_EQ(loaded, OffDefaultGroup(&file));
}

TEST_F(SettingsTest, SaveWritesUnchangedKeysAndNothingElse) {
  // None of these keys belongs to SettingsGroup, and the lines end in CRLF. Save must keep this
  // text byte for byte, and the sections it appends must take over the file's line ending.
  const std::string tableA = "[MESURE_BATTERY]\r\nAutoMesure=1\r\n[MAIN_WINDOW]\r\nCanMove=0\r\nXPosition=-5\r\n";
  WriteFile(iniPath, tableA);
  const SettingsFile file;
  SettingsGroup group;
  group.File = &file;
  Settings::Load(group);
  Settings::Save(group);
  EXPECT_EQ(ReadFile(iniPath), tableA + WithCrLf(kDefaultFile));
}

TEST_F(SettingsTest, ValuesTheSheetDoesNotOfferStay) {
  // Out-of-range choices such as plan 7 or -1 must pass through Load and Save without being
  // clamped or reset to a default.
  const std::string stored = "[NOTIFY]\nBatteryCapacity=3\n[POWER_PLAN]\nPowerPlanOnAC=7\nLimitPlanOnBT0=-1\n";
  WriteFile(iniPath, stored);
  const SettingsFile file;
  SettingsGroup group;
  group.File = &file;
  Settings::Load(group);
  EXPECT_EQ(group.BatteryCapacity, 3);
  EXPECT_EQ(group.PowerPlanOnAC, 7);
  EXPECT_EQ(group.LimitPlanOnBT0, -1);
  Settings::Save(group);
  SettingsGroup reloaded;
  reloaded.File = &file;
  Settings::Load(reloaded);
  EXPECT_EQ(reloaded, group);
  const std::string saved = ReadFile(iniPath);
  // The newlines around the search text pin the whole line, so BatteryCapacity=30 would not match.
  EXPECT_NE(saved.find("\nBatteryCapacity=3\n"), std::string::npos);
  EXPECT_NE(saved.find("\nPowerPlanOnAC=7\n"), std::string::npos);
}

TEST_F(SettingsTest, RenamedExecutableStartsFromDefaults) {
  {
    const SettingsFile file;
    Settings::Save(OffDefaultGroup(&file));
  }
  // This service takes over from the fixture's until the test ends. The extension is cut, so
  // gadget.bin looks for gadget.ini, finds none and leaves the settings saved under the old name
  // unread.
  platform::FixedProcess renamed((dir / "gadget.bin").string());
  platform::ScopedService<platform::Process> installedProcess(renamed);
  const SettingsFile file;
  SettingsGroup group = OffDefaultGroup(&file);
  Settings::Load(group);
  SettingsGroup defaults;
  defaults.File = &file;
  EXPECT_EQ(group, defaults);

  EXPECT_TRUE(file.WriteBool(kMainWindow, kCanMove, false));
  EXPECT_EQ(ReadFile(dir / "gadget.ini"), "[MAIN_WINDOW]\nCanMove=0\n");
  EXPECT_EQ(ReadFile(iniPath), kOffDefaultFile);
}

TEST_F(SettingsTest, WritesInAReadOnlyDirectoryFailSilently) {
  // The file has to be written before the folder loses its write permission. Its off-default
  // content differs from the default group saved below, so a save that got through would show.
  WriteFile(iniPath, kOffDefaultFile);
  ::chmod(dir.Path().c_str(), 0555);
  testsupport::PermissionChecksEnforced enforced;
  // Permission bits do not hold back a process with root privileges, so the test is skipped when a
  // file can still be created.
  if (testsupport::CanCreateFileIn(dir.Path())) GTEST_SKIP() << "this process cannot be kept from writing";
  const SettingsFile file;
  SettingsGroup group;
  group.File = &file;
  Settings::Save(group);
  EXPECT_TRUE(file.WriteInt(kMainWindow, kXPosition, 3));  // issued; the outcome is not examined
  EXPECT_EQ(ReadFile(iniPath), kOffDefaultFile);
  EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"lumivex.ini"});
}

// A folder mounted read-only: every write fails silently, the file keeps
// what it had, the values in memory stay as they are, nothing is left
// behind.
TEST_F(SettingsTest, WritesOnAReadOnlyMountFailSilently) {
  WriteFile(iniPath, kOffDefaultFile);
  // The body collects its failures as text instead of using EXPECT, and the text is checked after
  // the call. An empty string means that every check held.
  const testsupport::ChildOutcome outcome = testsupport::RunInOwnMountNamespace([&]() -> std::string {
    if (!testsupport::MountReadOnly(dir.Path())) return "mounting the folder read-only failed";
    std::string failures;
    const SettingsFile file;
    SettingsGroup group;
    group.File = &file;
    Settings::Save(group);
    if (!(group == SettingsGroup{&file})) failures += "the values in memory changed; ";
    if (!file.WriteInt(kMainWindow, kXPosition, 3)) failures += "the write was not issued; ";
    if (!file.WriteBool(kZones, ZoneKey(0).c_str(), true)) failures += "the write was not issued; ";
    if (ReadFile(iniPath) != kOffDefaultFile) failures += "the file changed; ";
    SettingsGroup reloaded;
    reloaded.File = &file;
    // Reading must still work on the mount: a default group has to take on the off-default values
    // stored before it.
    Settings::Load(reloaded);
    if (!(reloaded == OffDefaultGroup(&file))) failures += "the stored values are not read back; ";
    if (Listing(dir.Path()) != std::set<std::string>{"lumivex.ini"}) failures += "files were left behind; ";
    return failures;
  });
  if (!outcome.ran) GTEST_SKIP() << "no mount namespace here (needs root)";
  EXPECT_EQ(outcome.failures, "");
}

TEST_F(SettingsTest, DirectoryInPlaceOfTheFileGivesDefaults) {
  // The path exists but cannot be read as a file, so Load falls back to defaults. Saving must
  // neither replace the directory nor leave anything inside it.
  fs::create_directory(iniPath);
  const SettingsFile file;
  SettingsGroup group = OffDefaultGroup(&file);
  Settings::Load(group);
  SettingsGroup defaults;
  defaults.File = &file;
  EXPECT_EQ(group, defaults);
  Settings::Save(group);
  EXPECT_TRUE(file.WriteInt(kMainWindow, kXPosition, 3));
  EXPECT_TRUE(fs::is_directory(iniPath));
  EXPECT_TRUE(fs::is_empty(iniPath));
}

TEST(SettingsKeyNames, ZoneKeysHaveTwoDigits) {
  // Numbers below ten are padded with a zero, so 4 gives ZoneShow04, while 12 already fills both
  // digits. Stored files depend on this exact spelling.
  EXPECT_EQ(ZoneKey(0), "ZoneShow00");
  EXPECT_EQ(ZoneKey(4), "ZoneShow04");
  EXPECT_EQ(ZoneKey(12), "ZoneShow12");
}

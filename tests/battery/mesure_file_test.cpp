// The measurement record file: its bytes, and what loads from files of every
// odd kind.

#include "battery/MesureFile.h"
#include "battery/fixtures/MesureFixtures.h"
#include "platform/Clock.h"
#include "support/Permissions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

namespace {

using mesuretest::LocalTime;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Takes ints so that values above 0x7F, such as 0xEA, can be listed without a narrowing error.
// Appending byte by byte also keeps zero bytes, at which a string built from a C literal would
// end.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// A reading whose little-endian bytes hold no 0x0A.
BatteryReading PlainReading() {
  // Without a 0x0A the 48 bytes are stored as they are, so tests can compare them directly with
  // the file. Capacity 37620, for example, is 0x92F4 and is stored as F4 92 00 00.
  BatteryReading r{};
  r.DeviceHandle = 0x11223344;
  r.OpenError = 0;
  r.BatteryTag = 7;
  r.TagError = 2;
  r.InformationError = 31;
  r.DesignedCapacity = 57020;
  r.FullChargedCapacity = 50160;
  r.StatusError = 0;
  r.PowerState = BATTERY_DISCHARGING;
  r.Capacity = 37620;
  r.Voltage = 11926;
  r.Rate = -8514;
  return r;
}

// Comparing two of these strings compares all twelve fields at once.
std::string Raw(const BatteryReading& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

// Gives each test its own empty temporary folder, which stands for the directory that holds the
// record file.
class MesureFileTest : public ::testing::Test {
 protected:
  std::string Directory() const { return dir.Path().string() + "/"; }
  std::filesystem::path Path() const { return dir / kMesureFileName; }

  // A record as loaded into a measurement that held something else before.
  BatteryMesure Loaded() const {
    // These values are markers. After a load they show which fields were taken from the file and
    // which were left alone, so tests for rejected files look for 12345 and 999.
    BatteryMesure m;
    m.State = Stopped;
    m.StartTime = 12345;
    m.StartReading.Capacity = 999;
    m.LastTime = 777;
    LoadMesureFile(m, Directory());
    EXPECT_EQ(m.LastTime, 777) << "loading leaves the latest sample alone";
    return m;
  }

  // Destroyed with the fixture, so a test that changes the folder's permissions has to restore
  // them before it ends.
  TempDir dir;
};

TEST_F(MesureFileTest, PathIsBesideTheSettingsFile) {
  EXPECT_EQ(MesureFilePath("/opt/lumivex/"), std::filesystem::path("/opt/lumivex/BatteryMesure.dat"));
  EXPECT_TRUE(MesureFilePath("").empty()) << "no directory, no file: never the working directory";
}

TEST_F(MesureFileTest, OctoberThe26thAtTenStoresEachLineFeedAfterACarriageReturn) {
  BatteryMesure m;
  m.State = Measuring;
  m.StartTime = LocalTime(2026, 10, 26, 10, 20, 30);
  m.StartReading = PlainReading();
  ASSERT_TRUE(SaveMesureFile(m, Directory()));
  // Seven 32-bit little-endian fields come first: state, year (2026 is EA 07), month, day, hour,
  // minute and second. Month and hour are both 10, the line feed byte, so each is stored as 0D 0A
  // 00 00 00. The 28 header bytes become 30, and with the 48 of the reading the file has 78.
  const std::string expected = Bytes({0x01, 0, 0,    0,    0xEA, 0x07, 0, 0,    0x0D, 0x0A, 0, 0,    0, 0x1A, 0,
                                      0,    0, 0x0D, 0x0A, 0,    0,    0, 0x14, 0,    0,    0, 0x1E, 0, 0,    0}) +
                               Raw(PlainReading());
  EXPECT_EQ(ReadFile(Path()), expected);
  EXPECT_EQ(ReadFile(Path()).size(), 78u);

  const BatteryMesure back = Loaded();
  EXPECT_EQ(back.State, Measuring);
  EXPECT_EQ(back.StartTime, m.StartTime);
  EXPECT_EQ(Raw(back.StartReading), Raw(PlainReading()));
}

// A carriage return is put before each line feed, whatever byte precedes it, and is taken out
// again on reading. The pair 0D 0A therefore becomes 0D 0D 0A, and only the added byte is dropped
// on the way back.
TEST_F(MesureFileTest, ReadingWithCarriageReturnLineFeedIsStoredAsThreeBytesAndReadBack) {
  BatteryMesure m;
  m.State = Measuring;
  m.StartTime = LocalTime(2026, 3, 5, 14, 15, 16);
  m.StartReading = PlainReading();
  m.StartReading.Capacity = 0x00000A0D;  // bytes 0D 0A 00 00
  m.StartReading.Rate = 0x0D0A0A0D;      // bytes 0D 0A 0A 0D
  ASSERT_TRUE(SaveMesureFile(m, Directory()));
  const std::string stored = ReadFile(Path());
  // 28 header bytes and 48 of the reading make 76. One line feed in Capacity and two in Rate add
  // three more.
  EXPECT_EQ(stored.size(), 76u + 3);
  // Capacity lies 36 bytes into the reading, after the 28-byte header. Nothing before it holds a
  // line feed, so the offset in the file is the same as in memory.
  EXPECT_EQ(stored.substr(28 + 36, 5), Bytes({0x0D, 0x0D, 0x0A, 0, 0}));
  EXPECT_EQ(stored.substr(stored.size() - 6), Bytes({0x0D, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D}));
  const BatteryMesure back = Loaded();
  EXPECT_EQ(back.State, Measuring);
  EXPECT_EQ(Raw(back.StartReading), Raw(m.StartReading));
}

TEST_F(MesureFileTest, EveryFieldValueSurvivesTheRoundTrip) {
  // The fixed seed repeats the same sequence on each run of a given build, so a failing round
  // number can be reproduced.
  std::mt19937 random(8);
  for (int i = 0; i < 200; ++i) {
    BatteryMesure m;
    m.State = Measuring;
    // Days stop at 28 so that each date exists in its month, February included; the loader would
    // reject the others.
    m.StartTime = LocalTime(2000 + static_cast<int>(random() % 60), 1 + static_cast<int>(random() % 12),
                            1 + static_cast<int>(random() % 28), static_cast<int>(random() % 24),
                            static_cast<int>(random() % 60), static_cast<int>(random() % 60));
    // Treats the reading as twelve consecutive 32-bit values, so a field added to it has to change
    // the loop count below as well.
    std::uint32_t* fields = reinterpret_cast<std::uint32_t*>(&m.StartReading);
    // About a third of the fields get the bytes 0A 0A 0D 0A, which puts line feeds side by side
    // and after a carriage return. Purely random values would seldom do so.
    for (int f = 0; f < 12; ++f) fields[f] = (random() % 3 == 0) ? 0x0A0D0A0Au : static_cast<std::uint32_t>(random());
    ASSERT_TRUE(SaveMesureFile(m, Directory()));
    const BatteryMesure back = Loaded();
    ASSERT_EQ(back.StartTime, m.StartTime) << i;
    ASSERT_EQ(Raw(back.StartReading), Raw(m.StartReading)) << i;
  }
}

// A valid stored record with one field replaced (offset, value).
std::string StoredWith(std::size_t offset, std::int32_t value) {
  MesureRecord record;
  record.State = Measuring;
  record.Year = 2026;
  record.Month = 4;
  record.Day = 5;
  record.Hour = 6;
  record.Minute = 7;
  record.Second = 8;
  record.StartReading = PlainReading();
  std::string raw = EncodeMesureRecord(record);
  // The value is written after encoding, so offsets count file bytes: state 0, year 4, month 8,
  // day 12, hour 16, minute 20, second 24. A value with a 0x0A byte would lack its carriage return
  // here, so pass none.
  std::memcpy(raw.data() + offset, &value, sizeof value);  // no 0x0A before offset 28 in this record
  return raw;
}

TEST_F(MesureFileTest, UnusableFilesLoadAsIdleAndLeaveTheRestOfTheRecord) {
  // Writes the state the record already has, so this is the unchanged valid record of 76 bytes.
  const std::string good = StoredWith(0, Measuring);
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::mt19937 random(3);
  std::string noise(76, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  // The first five rows have a wrong length, the others wrong content. The 31st of April shows
  // that the day is checked against its month and not just against 31.
  const Case cases[] = {
      {"empty", ""},
      {"truncated to 40 bytes", good.substr(0, 40)},
      {"one byte short", good.substr(0, 75)},
      {"one byte longer", good + "x"},
      {"twice the record", good + good},
      {"month 13", StoredWith(8, 13)},
      {"month 0", StoredWith(8, 0)},
      {"day 0", StoredWith(12, 0)},
      {"day 32", StoredWith(12, 32)},
      {"the 31st of April", StoredWith(12, 31)},
      {"hour 24", StoredWith(16, 24)},
      {"minute 60", StoredWith(20, 60)},
      {"second -1", StoredWith(24, -1)},
      {"year 1899", StoredWith(4, 1899)},
      {"an unknown state", StoredWith(0, 7)},
      {"a negative state", StoredWith(0, -1)},
      {"random bytes", noise},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path(), c.bytes);
    const BatteryMesure m = Loaded();
    // The state changes from Stopped to Idle while the other markers stay. The record must
    // therefore be checked completely before anything is copied from it.
    EXPECT_EQ(m.State, Idle);
    EXPECT_EQ(m.StartTime, 12345);
    EXPECT_EQ(m.StartReading.Capacity, 999u);
  }
}

TEST_F(MesureFileTest, FileOfAnotherStoredStateLoadsUnchanged) {
  for (std::int32_t state : {Stopped, Idle}) {
    // For a stored Idle the state alone cannot tell a loaded file from a rejected one. The start
    // time and reading below make the difference.
    WriteFile(Path(), StoredWith(0, state));
    const BatteryMesure m = Loaded();
    EXPECT_EQ(m.State, state);
    EXPECT_EQ(m.StartTime, LocalTime(2026, 4, 5, 6, 7, 8));
    EXPECT_EQ(Raw(m.StartReading), Raw(PlainReading()));
  }
}

TEST_F(MesureFileTest, PathsThatAreNoReadableFileLoadAsIdle) {
  EXPECT_EQ(Loaded().State, Idle) << "missing";

  std::filesystem::create_directory(Path());
  EXPECT_EQ(Loaded().State, Idle) << "a directory";
  // The directory is empty, so a plain remove call would delete it. DeleteMesureFile has to look
  // at the type of the entry first.
  DeleteMesureFile(Directory());
  EXPECT_TRUE(std::filesystem::is_directory(Path())) << "delete takes files only";
  std::filesystem::remove(Path());

  // A blocking open of a pipe for reading waits until someone opens it for writing, so a loader
  // that did this would hang the test here.
  ASSERT_EQ(::mkfifo(Path().c_str(), 0600), 0);
  EXPECT_EQ(Loaded().State, Idle) << "a pipe nobody writes: no wait";
  std::filesystem::remove(Path());

  WriteFile(Path(), StoredWith(0, Measuring));
  std::filesystem::permissions(Path(), std::filesystem::perms::none);
  {
    // Limited to this block so that the restriction covers the one load that has to fail.
    testsupport::PermissionChecksEnforced enforced;
    EXPECT_EQ(Loaded().State, Idle) << "unreadable";
  }
  EXPECT_EQ(Loaded().State, Measuring) << "the same file, readable";
  EXPECT_EQ(Loaded().State, Measuring) << "loading leaves the file in place";

  // A measurement that is running in memory also falls back to Idle when there is no directory to
  // load from.
  BatteryMesure m;
  m.State = Measuring;
  LoadMesureFile(m, "");
  EXPECT_EQ(m.State, Idle) << "no directory";
}

TEST_F(MesureFileTest, DeleteRemovesTheFileAndIgnoresAMissingOne) {
  WriteFile(Path(), StoredWith(0, Measuring));
  DeleteMesureFile(Directory());
  EXPECT_FALSE(std::filesystem::exists(Path()));
  // The second call finds nothing to delete and must neither throw nor fail the test; the same
  // goes for the empty directory name.
  DeleteMesureFile(Directory());
  DeleteMesureFile("");
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(MesureFileTest, FailedSaveLeavesTheEarlierFileWhole) {
  BatteryMesure m;
  m.State = Measuring;
  m.StartTime = LocalTime(2026, 10, 26, 10, 20, 30);
  ASSERT_TRUE(SaveMesureFile(m, Directory()));
  const std::string before = ReadFile(Path());
  // Without write permission no entry can be created or replaced in the folder, though the file
  // can still be read.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Moves the start by an hour, so the comparison with the earlier bytes would notice if the
  // second save had got through.
  m.StartTime += 3600;
  {
    testsupport::PermissionChecksEnforced enforced;
    EXPECT_FALSE(SaveMesureFile(m, Directory())) << "a folder that cannot be written";
  }
  // Write access is needed again for the last save below, which creates a subfolder, and for
  // removing the temporary folder.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(ReadFile(Path()), before);
  // The distance from the iterator to the end counts the folder's entries, and the one left is the
  // earlier record.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";
  EXPECT_FALSE(SaveMesureFile(m, ""));
  // The state folder of an installed gadget is made by its first save.
  EXPECT_TRUE(SaveMesureFile(m, Directory() + "missing/"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path() / "missing" / "BatteryMesure.dat"));
}

TEST_F(MesureFileTest, StartWithoutLocalTimeIsStoredWithTheFallBackFields) {
  BatteryMesure m;
  m.State = Measuring;
  // No calendar date exists for this value, so the record is filled with fixed fields instead of a
  // converted time.
  m.StartTime = INT64_MAX;
  const MesureRecord record = MakeMesureRecord(m);
  EXPECT_EQ(record.Year, 0);
  EXPECT_EQ(record.Month, 0);
  EXPECT_EQ(record.Day, 0);
  EXPECT_EQ(record.Hour, -1);
  EXPECT_EQ(record.Minute, -1);
  EXPECT_EQ(record.Second, -1);
  // Saving does not check the date, so the file is written. Loading refuses it, as month 0 and
  // hour -1 are out of range.
  ASSERT_TRUE(SaveMesureFile(m, Directory()));
  EXPECT_EQ(Loaded().State, Idle) << "and such a file does not load";
}

}  // namespace

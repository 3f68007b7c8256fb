/*
 * Tests the sysfs-backed battery class on a fixture tree whose attribute files change between
 * calls. A battery is opened by path, QueryTag gives the tag that names it while it stays in
 * place, and the information and status queries take handle and tag together and fail once the tag
 * is out of date. The first tests make these calls directly; later ones go through BatteryDevice,
 * some with a clock the test moves, to see what is kept from one reading to the next. The last
 * ones check how errno values come out as system error codes.
 */
#include "platform/sysfs/BatteryClass.h"

#include "battery/BatteryDevice.h"
#include "battery/fixtures/ReadingFields.h"
#include "battery/fixtures/SupplyTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>

namespace {

using namespace batterytest;
using namespace platform::winerror;
using platform::SysfsBatteryClass;

class BatteryClassTest : public ::testing::Test {
 protected:
  void SetUp() override { tree.Add("BAT0", EnergyBattery()); }

  // Opens the battery, asks for its tag and closes it again, with 0 standing for a failure of
  // either step. Two calls share no handle, so a tag that stays equal is remembered by the class
  // itself.
  std::uint32_t TagNow() {
    std::uint32_t error = 0;
    const platform::BatteryHandle handle = batteries.Open(tree.PathOf("BAT0"), error);
    std::uint32_t tag = 0;
    if (handle != INVALID_HANDLE_VALUE32) {
      error = batteries.QueryTag(handle, tag);
      batteries.Close(handle);
    }
    return error == ERROR_SUCCESS ? tag : 0;
  }

  SupplyTree tree;
  SysfsBatteryClass batteries{tree.Root().string()};
};

TEST_F(BatteryClassTest, TagStaysWhileTheBatteryStays) {
  const std::uint32_t first = TagNow();
  EXPECT_NE(first, 0u);
  // Charge and status are no part of the battery's identity, so the tag must outlast changes to
  // them.
  tree.Set("BAT0", "energy_now", "1000000");
  tree.Set("BAT0", "status", "Charging");
  EXPECT_EQ(TagNow(), first);
  EXPECT_EQ(TagNow(), first);
}

TEST_F(BatteryClassTest, TagChangesWhenTheBatteryWasAwayOrIsAnother) {
  const std::uint32_t first = TagNow();

  // The query made while present is 0 lets the class see the absence. After it the battery must
  // get a new tag, though its identity attributes are the same as before.
  tree.Set("BAT0", "present", "0");
  EXPECT_EQ(TagNow(), 0u);
  tree.Set("BAT0", "present", "1");
  const std::uint32_t afterReinsertion = TagNow();
  EXPECT_NE(afterReinsertion, 0u);
  EXPECT_NE(afterReinsertion, first);

  // Here the directory itself goes and is made anew with the same attributes, which also counts as
  // another stay and so another tag.
  tree.Remove("BAT0");
  EXPECT_EQ(TagNow(), 0u);
  tree.Add("BAT0", EnergyBattery());
  const std::uint32_t afterReplug = TagNow();
  EXPECT_NE(afterReplug, 0u);
  EXPECT_NE(afterReplug, afterReinsertion);

  // No absence is seen before this query: the changed serial number alone makes it another
  // battery.
  tree.Set("BAT0", "serial_number", "54321");
  EXPECT_NE(TagNow(), afterReplug);
}

TEST_F(BatteryClassTest, NoBatteryFailsTheTagQueryWithTagZero) {
  tree.Set("BAT0", "present", "0");
  std::uint32_t error = 0;
  const platform::BatteryHandle handle = batteries.Open(tree.PathOf("BAT0"), error);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE32);
  // Starts from a non-zero value, so the check below proves that the failing query writes 0 and
  // does not just leave the variable alone.
  std::uint32_t tag = 0xDEADBEEF;
  EXPECT_EQ(batteries.QueryTag(handle, tag), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(tag, 0u);
  batteries.Close(handle);
}

TEST_F(BatteryClassTest, QueriesWithAStaleTagFail) {
  std::uint32_t error = 0;
  const platform::BatteryHandle handle = batteries.Open(tree.PathOf("BAT0"), error);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE32);
  std::uint32_t tag = 0;
  ASSERT_EQ(batteries.QueryTag(handle, tag), ERROR_SUCCESS);
  platform::BATTERY_INFORMATION information{};
  platform::BATTERY_STATUS status{};
  ASSERT_EQ(batteries.QueryInformation(handle, tag, information), ERROR_SUCCESS);
  EXPECT_EQ(information.Capabilities & platform::BATTERY_SYSTEM_BATTERY, platform::BATTERY_SYSTEM_BATTERY);
  // Handle and battery are both good here; a tag one off from the current one is enough to fail
  // the query.
  EXPECT_EQ(batteries.QueryStatus(handle, tag + 1, status), ERROR_FILE_NOT_FOUND);

  tree.Set("BAT0", "present", "0");  // taken out between the queries
  EXPECT_EQ(batteries.QueryStatus(handle, tag, status), ERROR_FILE_NOT_FOUND);
  tree.Set("BAT0", "present", "1");  // and put back: the old tag is no longer its tag
  EXPECT_EQ(batteries.QueryStatus(handle, tag, status), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(batteries.QueryInformation(handle, tag, information), ERROR_FILE_NOT_FOUND);
  batteries.Close(handle);
}

// Within one reading the battery is read once, by its first query: what
// changes meanwhile shows at the next reading, and the mains are read as
// they are now.
TEST_F(BatteryClassTest, AReadingSeesTheBatteryAsItsFirstQueryFoundIt) {
  tree.Add("AC", Mains(false));
  std::uint32_t error = 0;
  std::uint32_t tag = 0;
  platform::BATTERY_INFORMATION information{};
  platform::BATTERY_STATUS status{};

  batteries.BeginRead();
  platform::BatteryHandle handle = batteries.Open(tree.PathOf("BAT0"), error);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE32);
  ASSERT_EQ(batteries.QueryTag(handle, tag), ERROR_SUCCESS);
  // These three writes come after the first query. The two to BAT0 must stay hidden until the next
  // reading, while the one to AC must show in the status of this one.
  tree.Set("BAT0", "present", "0");
  tree.Set("BAT0", "energy_now", "1000000");
  tree.Set("AC", "online", "1");
  EXPECT_EQ(batteries.QueryInformation(handle, tag, information), ERROR_SUCCESS);
  ASSERT_EQ(batteries.QueryStatus(handle, tag, status), ERROR_SUCCESS);
  // 37620 mWh is the fixture's energy_now of 37620000 µWh, not the 1000 mWh that the file holds by
  // now.
  EXPECT_EQ(status.Capacity, 37620u);
  EXPECT_EQ(status.PowerState & BATTERY_POWER_ON_LINE, BATTERY_POWER_ON_LINE);
  batteries.Close(handle);
  batteries.EndRead();

  // This reading is the first to find the battery absent. Its failed tag query is what makes the
  // tag differ once present is 1 again.
  batteries.BeginRead();
  handle = batteries.Open(tree.PathOf("BAT0"), error);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE32);
  std::uint32_t absentTag = 1;
  EXPECT_EQ(batteries.QueryTag(handle, absentTag), ERROR_FILE_NOT_FOUND);
  batteries.Close(handle);
  batteries.EndRead();

  tree.Set("BAT0", "present", "1");
  batteries.BeginRead();
  handle = batteries.Open(tree.PathOf("BAT0"), error);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE32);
  std::uint32_t putBackTag = 0;
  ASSERT_EQ(batteries.QueryTag(handle, putBackTag), ERROR_SUCCESS);
  EXPECT_NE(putBackTag, tag);
  ASSERT_EQ(batteries.QueryStatus(handle, putBackTag, status), ERROR_SUCCESS);
  EXPECT_EQ(status.Capacity, 1000u);
  // The handle stays open past the end of the reading, for the query below.
  batteries.EndRead();

  // Outside a reading every query reads anew, even on a handle still open.
  tree.Set("BAT0", "energy_now", "2000000");
  ASSERT_EQ(batteries.QueryStatus(handle, putBackTag, status), ERROR_SUCCESS);
  EXPECT_EQ(status.Capacity, 2000u);
  batteries.Close(handle);
}

TEST_F(BatteryClassTest, HandlesItDidNotOpenAreRefusedAndNeverClosed) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The read end of a pipe is a descriptor that is really open but was not handed out by the
  // class, so a mistaken close of it would succeed and be noticed.
  const auto foreign = static_cast<platform::BatteryHandle>(pipeFds[0]);
  std::uint32_t tag = 0;
  platform::BATTERY_INFORMATION information{};
  platform::BATTERY_STATUS status{};
  EXPECT_EQ(batteries.QueryTag(foreign, tag), ERROR_INVALID_HANDLE);
  EXPECT_EQ(batteries.QueryInformation(INVALID_HANDLE_VALUE32, 1, information), ERROR_INVALID_HANDLE);
  EXPECT_EQ(batteries.QueryStatus(foreign, 1, status), ERROR_INVALID_HANDLE);
  batteries.Close(foreign);
  batteries.Close(INVALID_HANDLE_VALUE32);
  // F_GETFD fails with -1 on a descriptor that is no longer open, so another result shows that
  // Close left it alone.
  EXPECT_NE(::fcntl(pipeFds[0], F_GETFD), -1) << "closed a descriptor it does not own";
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

// Counts the entries of /proc/self/fd. The descriptor that the iteration itself holds is among
// them, in each count alike, so two counts can still be compared exactly.
std::size_t OpenDescriptorCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The supplies' directories and uevents stay open from one reading to the
// next; failed reads add none, and those of a battery taken away are let go.
TEST_F(BatteryClassTest, ReadsLeaveNoStrayDescriptorOpen) {
  tree.Add("AC", Mains(true));
  platform::ScopedService<platform::BatteryClass> service(batteries);
  BatteryDevice device(nullptr);
  BatteryReading reading{};
  device.Enumerate();
  ASSERT_TRUE(device.Read(reading));  // settles lazily opened descriptors of the runtime
  const std::size_t before = OpenDescriptorCount();

  // Each round makes one complete read and three that stop at the tag, the information and the
  // status, and mends the fixture after each. A path that leaked one descriptor per read would add
  // twenty to the count.
  for (int round = 0; round < 20; ++round) {
    device.Read(reading);  // complete
    tree.Set("BAT0", "present", "0");
    device.Read(reading);  // fails at the tag
    tree.Set("BAT0", "present", "1");
    tree.Set("BAT0", "energy_full", "x");
    device.Read(reading);  // fails at the information
    tree.Set("BAT0", "energy_full", "50160000");
    tree.Set("BAT0", "status", "");
    device.Read(reading);  // fails at the status
    tree.Set("BAT0", "status", "Discharging");
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
  tree.Remove("BAT0");
  device.Read(reading);  // fails at the open
  // Strictly below the earlier count: the failed open must have closed what was kept for the
  // vanished battery. The good read after the battery's return opens the same number again.
  EXPECT_LT(OpenDescriptorCount(), before);
  tree.Add("BAT0", EnergyBattery());
  ASSERT_TRUE(device.Read(reading));
  EXPECT_EQ(OpenDescriptorCount(), before);
}

// A reading of the battery and of the mains through the kept descriptors,
// a battery that goes and comes back, and mains that go, come back or
// appear beside it.
class KeptSupplyTest : public ::testing::Test {
 protected:
  // The first read makes the class open the descriptors it keeps, so each test starts from the
  // kept state with a valid tag in reading. If it fails, the test body does not run.
  void SetUp() override {
    tree.Add("BAT0", EnergyBattery());
    tree.Add("AC", Mains(false));
    device.Enumerate();
    ASSERT_TRUE(device.Read(reading));
  }
  // Makes a whole new reading on each call and overwrites reading with it. A false can also mean
  // that the reading failed, not just that the mains are off.
  bool OnMains() { return device.Read(reading) && (reading.PowerState & BATTERY_POWER_ON_LINE) != 0; }

  SupplyTree tree;
  // The time as the class sees it: the lambda below hands it out, so a test moves the clock by
  // changing it. Declared before batteries so that it has its value before the class can ask for
  // the time.
  std::int64_t now = 0;
  SysfsBatteryClass batteries{tree.Root().string(), [this] { return now; }};
  platform::ScopedService<platform::BatteryClass> service{batteries};
  BatteryDevice device{nullptr};
  BatteryReading reading{};
};

TEST_F(KeptSupplyTest, EachReadingSeesTheValuesOfNow) {
  tree.Set("BAT0", "energy_now", "1000000");
  tree.Set("AC", "online", "1");
  ASSERT_TRUE(device.Read(reading));
  EXPECT_EQ(reading.Capacity, 1000u);
  EXPECT_NE(reading.PowerState & BATTERY_POWER_ON_LINE, 0u);
}

TEST_F(KeptSupplyTest, ABatteryTakenAwayIsSeenAtTheNextReadingAndAgainWhenItIsBack) {
  const std::uint32_t tag = reading.BatteryTag;
  tree.Remove("BAT0");
  EXPECT_FALSE(device.Read(reading));
  EXPECT_EQ(reading.OpenError, ERROR_FILE_NOT_FOUND);
  // A failed open puts the invalid marker here and does not leave the handle of the last good
  // reading.
  EXPECT_EQ(reading.DeviceHandle, INVALID_HANDLE_VALUE32);

  tree.Add("BAT0", With(EnergyBattery(), {{"energy_now", "2000000"}}));
  ASSERT_TRUE(device.Read(reading));
  EXPECT_EQ(reading.OpenError, 0u);
  EXPECT_EQ(reading.Capacity, 2000u);
  EXPECT_NE(reading.BatteryTag, tag) << "another battery, or the same put back";
}

TEST_F(KeptSupplyTest, ABatteryReplacedBetweenTwoReadingsIsReadAsTheNewOne) {
  const std::uint32_t tag = reading.BatteryTag;
  // No reading falls between the removal and the return, so no failed open gives the change away.
  // The class has to notice that the directory it kept open is no longer the one at that path.
  tree.Remove("BAT0");
  tree.Add("BAT0", With(EnergyBattery(), {{"serial_number", "999"}, {"energy_now", "3000000"}}));
  ASSERT_TRUE(device.Read(reading));
  EXPECT_EQ(reading.Capacity, 3000u);
  EXPECT_NE(reading.BatteryTag, tag);
}

TEST_F(KeptSupplyTest, MainsTakenAwayOrPutBackAreSeenAtTheNextReading) {
  tree.Set("AC", "online", "1");
  EXPECT_TRUE(OnMains());
  tree.Remove("AC");
  EXPECT_FALSE(OnMains());
  // The reading before this found AC gone and dropped it, so its return counts as a supply not
  // listed yet.
  tree.Add("AC", Mains(true));
  EXPECT_FALSE(OnMains()) << "a new supply waits for the next listing, unless one listed went";
  now += SysfsBatteryClass::kRelistInterval;
  EXPECT_TRUE(OnMains());
  // Unlike above, no reading sees the gap: AC is still on the list when its directory is replaced,
  // so the next reading finds a listed supply gone and need not wait for the interval.
  tree.Remove("AC");
  tree.Add("AC", Mains(true));
  EXPECT_TRUE(OnMains()) << "the one listed went: the class is listed again at once";
}

TEST_F(KeptSupplyTest, ASupplyAddedToTheClassIsSeenWithinTheRelistInterval) {
  // The limit is tested from both sides: one unit short of kRelistInterval the new supply is
  // unseen, at exactly the interval it is listed. From then on a change to it shows at the next
  // reading.
  tree.Add("USB-C", {{"type", "USB"}, {"online", "1"}});
  now += SysfsBatteryClass::kRelistInterval - 1;
  EXPECT_FALSE(OnMains());
  now += 1;
  EXPECT_TRUE(OnMains());
  tree.Set("USB-C", "online", "0");
  EXPECT_FALSE(OnMains());
}

TEST(BatteryClassErrors, ErrnoMapsToTheSystemErrorCode) {
  struct Case {
    int errnum;
    std::uint32_t error;
  };
  // Some codes are shared: EACCES and EPERM both mean access denied, ENODEV and ENXIO both a
  // missing device, and EHOSTDOWN gives the same general failure as EIO.
  const Case cases[] = {
      {0, ERROR_SUCCESS},
      {ENOENT, ERROR_FILE_NOT_FOUND},
      {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},
      {EIO, ERROR_GEN_FAILURE},
      {ENODEV, ERROR_DEV_NOT_EXIST},
      {ENXIO, ERROR_DEV_NOT_EXIST},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {EAGAIN, ERROR_BUSY},
      {EINVAL, ERROR_INVALID_PARAMETER},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
      {EHOSTDOWN, ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) EXPECT_EQ(SysfsBatteryClass::ErrorFromErrno(c.errnum), c.error) << "errno " << c.errnum;
}

// Attributes that the kernel itself refuses to read, put in place by a
// link to a file with that behaviour.
struct KernelFailure {
  const char* name;
  // The file of BAT0 that is replaced. The uevent is replaced along with it, since it would
  // otherwise still supply the value.
  const char* attribute;
  const char* target;  // nullptr: a FIFO with no writer
  int targetErrno;     // what reading the target gives here; the case is skipped otherwise
  Step step;
  std::uint32_t error;
};

// Opens the path and reads one byte; returns the errno of the step that failed, or 0 if both
// worked. An empty file counts as working, because end of file is no error.
int ErrnoOfReading(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char byte;
  const ssize_t n = ::read(fd, &byte, 1);
  // Kept before the close, which may change errno.
  const int err = n < 0 ? errno : 0;
  ::close(fd);
  return err;
}

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in its
// messages, not the raw bytes of the struct.
void PrintTo(const KernelFailure& row, std::ostream* out) { *out << row.name; }

class BatteryKernelFailureTest : public BatteryClassTest, public ::testing::WithParamInterface<KernelFailure> {};

TEST_P(BatteryKernelFailureTest, FailsItsStepWithTheMappedError) {
  const KernelFailure& row = GetParam();
  // What such a file answers depends on the kernel and on the rights of the process, so the row is
  // tried first and skipped where its premise does not hold.
  if (row.target != nullptr && ErrnoOfReading(row.target) != row.targetErrno) {
    GTEST_SKIP() << row.target << " does not fail with errno " << row.targetErrno << " here";
  }
  platform::ScopedService<platform::BatteryClass> service(batteries);
  BatteryDevice device(nullptr);
  BatteryReading reading{};
  device.Enumerate();
  ASSERT_TRUE(device.Read(reading));
  const BatteryReading before = reading;

  // A value whose read fails makes the kernel fail the whole uevent too.
  for (const char* name : {row.attribute, "uevent"}) {
    const std::filesystem::path attribute = tree.Root() / "BAT0" / name;
    // The name has to be free, because neither create_symlink nor mkfifo replaces an existing
    // file.
    std::filesystem::remove(attribute);
    if (row.target != nullptr) {
      std::filesystem::create_symlink(row.target, attribute);
    } else {
      // Nothing opens this FIFO for writing, so a plain blocking open for reading would wait for
      // ever. The row expects invalid data instead, as for an empty attribute.
      ASSERT_EQ(::mkfifo(attribute.c_str(), 0600), 0);
    }
  }
  EXPECT_FALSE(device.Read(reading));
  EXPECT_EQ(ErrorOfStep(reading, row.step), row.error);
  ExpectUnchangedExcept(before, reading, ChangedByFailureAt(row.step));
}

INSTANTIATE_TEST_SUITE_P(
    Values, BatteryKernelFailureTest,
    ::testing::Values(
        // Reading offset 0 of one's own memory is an I/O error.
        KernelFailure{"IoErrorInTag", "serial_number", "/proc/self/mem", EIO, Step::Tag, ERROR_GEN_FAILURE},
        KernelFailure{"IoErrorInInformation", "energy_full", "/proc/self/mem", EIO, Step::Information,
                      ERROR_GEN_FAILURE},
        KernelFailure{"IoErrorInStatus", "energy_now", "/proc/self/mem", EIO, Step::Status, ERROR_GEN_FAILURE},
        // A write-only sysctl refuses readers, root included.
        KernelFailure{"AccessDeniedInStatus", "status", "/proc/sys/vm/compact_memory", EACCES, Step::Status,
                      ERROR_ACCESS_DENIED},
        KernelFailure{"FifoDoesNotHang", "status", nullptr, 0, Step::Status, ERROR_INVALID_DATA}),
    [](const ::testing::TestParamInfo<KernelFailure>& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace

/*
 * Runs a BatteryDevice over power_supply trees made of fixture files and checks the BatteryReading
 * it fills: capacities, voltage, signed rate, power state bits and error codes. A test shapes the
 * tree, enumerates it and reads; many then change an attribute and read again into the same
 * reading, so that what a failed read leaves alone shows beside what it changes. The device is
 * handed no tree: it finds one through the SysfsBatteryClass that a ScopedService has installed. A
 * read goes through open, tag, information and status in that order and stops at the first step
 * that fails. The last tests set a supply's uevent against its single files.
 */
#include "battery/BatteryDevice.h"

#include "battery/fixtures/ReadingFields.h"
#include "battery/fixtures/SupplyTree.h"
#include "platform/sysfs/BatteryClass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace batterytest;
using namespace platform::winerror;

// The order of the members matters: the battery class takes its path from the tree, the service
// takes the class, and the device looks for the battery class through the service. They are
// destroyed in the reverse order, so what is used outlives its user.
class BatteryDeviceTest : public ::testing::Test {
 protected:
  // Enumerates the tree as it stands and reads once.
  bool EnumerateAndRead() {
    // Enumerate fills DevicePaths and Read opens the first of them, so a battery added to the tree
    // has to be enumerated before it can be read.
    device.Enumerate();
    return device.Read(reading);
  }
  // Reads the paths listed before, without a new enumeration. A test that takes a battery away
  // uses this, so that the device still tries the old path and the failure shows in the reading; a
  // new enumeration would find no battery and nothing to open.
  bool Read() { return device.Read(reading); }

  SupplyTree tree;
  platform::SysfsBatteryClass batteries{tree.Root().string()};
  platform::ScopedService<platform::BatteryClass> service{batteries};
  BatteryDevice device{nullptr};
  // Zeroed once per test and not between reads. The checks for stale fields and for errors that
  // outlive a read depend on that.
  BatteryReading reading{};
};

// A plain TEST without the fixture: no battery class is installed here, so construction has to do
// without one, and the paths stay empty until Enumerate is called.
TEST(BatteryDeviceConstruction, NamesTheBatteryClassAndTheOwner) {
  int window = 0;
  BatteryDevice device(&window);
  EXPECT_EQ(device.InterfaceClass.Data1, 0x72631E54u);
  EXPECT_EQ(device.InterfaceClass.Data2, 0x78A4u);
  EXPECT_EQ(device.InterfaceClass.Data3, 0x11D0u);
  const std::uint8_t tail[8] = {0xBC, 0xF7, 0x00, 0xAA, 0x00, 0xB7, 0xB3, 0x2A};
  EXPECT_EQ(std::memcmp(device.InterfaceClass.Data4, tail, 8), 0);
  // The pointer leads into the device itself. A copy made member by member would still point at
  // the InterfaceClass of the device it was copied from.
  EXPECT_EQ(device.EnumClass, &device.InterfaceClass);
  EXPECT_EQ(device.Owner, &window);
  EXPECT_TRUE(device.DevicePaths.empty());
}

// Numbers in names count as numbers: BAT10 comes after BAT3, where a plain comparison of strings
// would put it between BAT1 and BAT2. Nine supplies are added and five are listed, since a battery
// of scope Device, a charger, and an entry without a type are not system batteries.
TEST_F(BatteryDeviceTest, EnumerateListsSystemBatteriesInNaturalOrder) {
  for (const char* name : {"BAT10", "BAT2", "BAT1", "BAT0"}) tree.Add(name, EnergyBattery());
  tree.Add("BAT3", With(EnergyBattery(), {{"scope", "System"}}));
  tree.Add("AC", Mains(true));
  tree.Add("hidpp_battery_0", With(EnergyBattery(), {{"scope", "Device"}}));
  tree.Add("ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "1"}});
  tree.Add("broken", {{"status", "Discharging"}});  // no type: not a supply the kernel would show

  EXPECT_EQ(device.Enumerate(), 5);
  const std::vector<std::string> expected = {tree.PathOf("BAT0"), tree.PathOf("BAT1"), tree.PathOf("BAT2"),
                                             tree.PathOf("BAT3"), tree.PathOf("BAT10")};
  EXPECT_EQ(device.DevicePaths, expected);
}

TEST_F(BatteryDeviceTest, FollowsClassEntriesThatLinkToTheDeviceDirectory) {
  // sysfs lists each supply as a link to its device's directory.
  SupplyTree deviceTree;
  deviceTree.Add("PNP0C0A:00", EnergyBattery());
  // The battery goes by the name of the link and not by that of the directory it leads to, so the
  // path expected below ends in BAT0.
  std::filesystem::create_directory_symlink(deviceTree.Root() / "PNP0C0A:00", tree.Root() / "BAT0");

  EXPECT_TRUE(EnumerateAndRead());
  EXPECT_EQ(device.DevicePaths, std::vector<std::string>{tree.PathOf("BAT0")});
  EXPECT_EQ(reading.Capacity, 37620u);
}

TEST_F(BatteryDeviceTest, WithoutABatteryTheReadingStaysZero) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Attributes>> supplies;
  };
  const Case cases[] = {
      {"empty class", {}},
      {"mains only", {{"AC", Mains(true)}}},
      {"peripheral battery only", {{"hid-mouse-battery", With(EnergyBattery(), {{"scope", "Device"}})}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SupplyTree local;
    for (const auto& [name, attributes] : c.supplies) local.Add(name, attributes);
    platform::SysfsBatteryClass localBatteries(local.Root().string());
    // The fixture's own service is in place too; the one installed last is the one localDevice
    // sees.
    platform::ScopedService<platform::BatteryClass> localService(localBatteries);
    BatteryDevice localDevice(nullptr);
    BatteryReading localReading{};

    EXPECT_EQ(localDevice.Enumerate(), 0);
    EXPECT_FALSE(localDevice.Read(localReading));
    // The second read shows that a failed read does not change how the next one goes.
    EXPECT_FALSE(localDevice.Read(localReading));
    // With no path listed nothing is opened, so not even OpenError or the handle is written. That
    // differs from a listed path that cannot be opened, which sets both.
    ExpectUnchangedExcept(BatteryReading{}, localReading, {});
  }
}

TEST_F(BatteryDeviceTest, MissingClassDirectoryEnumeratesNothing) {
  // A class directory that is not there counts as an empty one: zero batteries and a failed read,
  // with no error put in the reading.
  platform::SysfsBatteryClass nowhere((tree.Root() / "no-such-dir").string());
  platform::ScopedService<platform::BatteryClass> localService(nowhere);
  EXPECT_EQ(device.Enumerate(), 0);
  EXPECT_FALSE(device.Read(reading));
  ExpectUnchangedExcept(BatteryReading{}, reading, {});
}

// The files hold millionths and the reading thousandths: energy_now of 37620000 µWh becomes 37620
// mWh, and power_now of 8514000 µW becomes 8514 mW, negative because the battery discharges.
TEST_F(BatteryDeviceTest, ReadsAnEnergyReportingBattery) {
  tree.Add("BAT0", EnergyBattery());
  ASSERT_TRUE(EnumerateAndRead());
  // The handle and the tag have no fixed value to expect; what counts is that they are not the
  // values that stand for failure.
  EXPECT_NE(reading.DeviceHandle, INVALID_HANDLE_VALUE32);
  EXPECT_EQ(reading.OpenError, 0u);
  EXPECT_NE(reading.BatteryTag, 0u);
  EXPECT_EQ(reading.TagError, 0u);
  EXPECT_EQ(reading.InformationError, 0u);
  EXPECT_EQ(reading.StatusError, 0u);
  EXPECT_EQ(reading.DesignedCapacity, 57020u);
  EXPECT_EQ(reading.FullChargedCapacity, 50160u);
  EXPECT_EQ(reading.Capacity, 37620u);
  EXPECT_EQ(reading.Voltage, 11926u);
  EXPECT_EQ(reading.Rate, -8514);
  EXPECT_EQ(reading.PowerState, BATTERY_DISCHARGING);
}

TEST_F(BatteryDeviceTest, ConvertsChargeAtTheDesignVoltage) {
  // ChargeBattery: full 4.5 Ah, design 5 Ah, now 2.25 Ah, 1.5 A at 12.0 V.
  struct Case {
    const char* name;
    Attributes voltages;
    std::uint32_t designed, full, capacity;
    std::int32_t rate;
  };
  // The mWh are µAh times µV divided by 10^9: 2250000 µAh at 11100000 µV give 24975. The
  // capacities take the first usable voltage of minimum design, maximum design and present one.
  // The rate prefers the present voltage, so 1.5 A at 12.0 V stays 18000 mW while the capacities
  // change with the design voltage. Without a voltage there is nothing to multiply by: the four
  // fields become unknown markers, yet the read succeeds.
  const Case cases[] = {
      {"minimum design voltage first",
       {{"voltage_min_design", "11100000"}, {"voltage_max_design", "12600000"}, {"voltage_now", "12000000"}},
       55500,
       49950,
       24975,
       18000},
      {"then the maximum",
       {{"voltage_max_design", "12600000"}, {"voltage_now", "12000000"}},
       63000,
       56700,
       28350,
       18000},
      {"a zero design voltage is no design voltage",
       {{"voltage_min_design", "0"}, {"voltage_max_design", "12600000"}, {"voltage_now", "12000000"}},
       63000,
       56700,
       28350,
       18000},
      {"then the present voltage", {{"voltage_now", "12000000"}}, 60000, 54000, 27000, 18000},
      {"rate at the design voltage without a present one",
       {{"voltage_min_design", "11100000"}},
       55500,
       49950,
       24975,
       16650},
      {"no voltage at all",
       {},
       BATTERY_UNKNOWN_CAPACITY,
       BATTERY_UNKNOWN_CAPACITY,
       BATTERY_UNKNOWN_CAPACITY,
       BATTERY_UNKNOWN_RATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.Remove("BAT0");
    // All three voltages go first, so that a row has just those it names and the fixture's own
    // cannot step in.
    tree.Add("BAT0", With(ChargeBattery(), {}, {"voltage_min_design", "voltage_max_design", "voltage_now"}));
    for (const Attribute& v : c.voltages) tree.Set("BAT0", v.name, v.value);
    ASSERT_TRUE(EnumerateAndRead());
    EXPECT_EQ(reading.DesignedCapacity, c.designed);
    EXPECT_EQ(reading.FullChargedCapacity, c.full);
    EXPECT_EQ(reading.Capacity, c.capacity);
    EXPECT_EQ(reading.Rate, c.rate);
    EXPECT_EQ(reading.PowerState, BATTERY_CHARGING);
  }
}

TEST_F(BatteryDeviceTest, LargeChargeAndVoltageDoNotWrap) {
  // 3000 Ah at 1000 V: the product of the raw values passes 32 bits long before the result does.
  tree.Add("BAT0", With(ChargeBattery(), {{"charge_full", "3000000000"}, {"voltage_min_design", "1000000000"}}));
  ASSERT_TRUE(EnumerateAndRead());
  // 3000000000 µAh times 1000000000 µV is 3 × 10^18, which fits in 64 bits; divided by 10^9 it is
  // 3000000000 mWh, which fits in 32 bits unsigned but not signed.
  EXPECT_EQ(reading.FullChargedCapacity, 3000000000u);
}

// The largest value each field can carry is a value, not the unknown
// marker one above it nor invalid data.
TEST_F(BatteryDeviceTest, LargestValidValuesReadWhole) {
  struct Case {
    const char* name;
    Attributes battery;
    // A pointer to the member under test, so that one loop can check a different field for each
    // row.
    std::uint32_t BatteryReading::*field;
    std::uint32_t expected;
  };
  // 4294967294 is 2^32 - 2, one below the unknown marker. The division by 1000 cuts and does not
  // round: 4294967294999 must give 4294967294, as rounding up would turn a valid value into the
  // marker. At 1000 V the factor and the divisor are both 10^9, so the µAh come out as the same
  // number of mWh.
  const Case cases[] = {
      {"energy now", With(EnergyBattery(), {{"energy_now", "4294967294000"}}), &BatteryReading::Capacity, 4294967294u},
      {"energy now, fraction cut", With(EnergyBattery(), {{"energy_now", "4294967294999"}}), &BatteryReading::Capacity,
       4294967294u},
      {"energy full", With(EnergyBattery(), {{"energy_full", "4294967294000"}}), &BatteryReading::FullChargedCapacity,
       4294967294u},
      {"energy full design", With(EnergyBattery(), {{"energy_full_design", "4294967294000"}}),
       &BatteryReading::DesignedCapacity, 4294967294u},
      {"voltage", With(EnergyBattery(), {{"voltage_now", "4294967294000"}}), &BatteryReading::Voltage, 4294967294u},
      {"charge now at 1000 V",
       With(ChargeBattery(), {{"voltage_min_design", "1000000000"}, {"charge_now", "4294967294"}}),
       &BatteryReading::Capacity, 4294967294u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.Remove("BAT0");
    tree.Add("BAT0", c.battery);
    EXPECT_TRUE(EnumerateAndRead());
    EXPECT_EQ(reading.StatusError, 0u);
    EXPECT_EQ(reading.InformationError, 0u);
    EXPECT_EQ(reading.*c.field, c.expected);
  }
  // The rate is signed: its largest magnitude either way.
  tree.Remove("BAT0");
  // 2147483647000 µW are 2147483647 mW, the largest signed 32-bit number, and negative here
  // because this battery discharges. One mW more is refused, as the row RateBeyond31Bits shows.
  tree.Add("BAT0", With(EnergyBattery(), {{"power_now", "2147483647000"}}));
  EXPECT_TRUE(EnumerateAndRead());
  EXPECT_EQ(reading.Rate, -2147483647);
  tree.Remove("BAT0");
  // The same limit reached through a product: 2147483647 µA at 1000 V are 2147483647 mW, positive
  // because this battery charges.
  tree.Add("BAT0", With(ChargeBattery(), {{"voltage_now", "1000000000"}, {"current_now", "2147483647"}}));
  EXPECT_TRUE(EnumerateAndRead());
  EXPECT_EQ(reading.Rate, 2147483647);
}

TEST_F(BatteryDeviceTest, OnlyTheFirstOfTwoBatteriesIsRead) {
  // Added before BAT0, so that being made first cannot be what puts a battery first in the list.
  // Its energy would read as 1000, which is easy to tell from the 37620 of BAT0.
  tree.Add("BAT1", With(EnergyBattery(), {{"energy_now", "1000000"}, {"serial_number", "2"}}));
  tree.Add("BAT0", EnergyBattery());
  EXPECT_TRUE(EnumerateAndRead());
  EXPECT_EQ(device.DevicePaths.size(), 2u);
  EXPECT_EQ(reading.Capacity, 37620u);
  // The list is not made anew, so BAT0 is still its first path and the read fails at the open. The
  // old capacity stays in the reading.
  tree.Remove("BAT0");
  EXPECT_FALSE(Read());  // the second battery does not stand in
  EXPECT_EQ(reading.Capacity, 37620u);
}

// Without energy or charge the capacities are no longer mWh but parts of 100, with full and design
// both 100, so that 42 over 100 still gives the right share.
TEST_F(BatteryDeviceTest, ReportsAPercentOnlyBatteryOutOf100) {
  tree.Add("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "42"}});
  ASSERT_TRUE(EnumerateAndRead());
  EXPECT_EQ(reading.DesignedCapacity, 100u);
  EXPECT_EQ(reading.FullChargedCapacity, 100u);
  EXPECT_EQ(reading.Capacity, 42u);
  EXPECT_EQ(reading.Voltage, BATTERY_UNKNOWN_VOLTAGE);
  EXPECT_EQ(reading.Rate, BATTERY_UNKNOWN_RATE);
}

// --- Which fields a failed read leaves alone -------------------------------

// The mWh of the reading are each cut down from the battery's own units;
// the charge beside them keeps those, so that 5 % of 45.001 Wh reads 5 %
// and not the 2250 of 45001 mWh (4.9998 %).
TEST_F(BatteryDeviceTest, TheChargeComesInTheBatterysOwnUnitsBesideTheReading) {
  struct Case {
    const char* name;
    Attributes attributes;
    // nullopt where no charge is to be had, which keeps that apart from a charge of zero.
    std::optional<platform::ChargeUnits> charge;
  };
  // The first two rows are exactly 5 %: 2250050 is a twentieth of 45001000, and 200005 is a
  // twentieth of 4000100. Neither pair is cut to thousandths on the way.
  const Case cases[] = {
      {"energy", With(EnergyBattery(), {{"energy_now", "2250050"}, {"energy_full", "45001000"}}),
       platform::ChargeUnits{2250050, 45001000}},
      {"charge: µAh, the voltage cancels out",
       With(ChargeBattery(), {{"charge_now", "200005"}, {"charge_full", "4000100"}}),
       platform::ChargeUnits{200005, 4000100}},
      {"a bare per cent",
       {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "57"}},
       platform::ChargeUnits{57, 100}},
      {"no charge now: none", With(EnergyBattery(), {}, {"energy_now"}), std::nullopt},
      {"a status that cannot be read: none", With(EnergyBattery(), {}, {"status"}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.Add("BAT0", c.attributes);
    // The result is not checked, as the last row's read fails for want of a status; the charge has
    // to be right whether or not the read succeeds.
    EnumerateAndRead();
    // The charge of one row must not linger in the next: the percent row leaves 57 of 100, and the
    // row after it, without energy_now, has to give none.
    EXPECT_EQ(device.Charge, c.charge);
    tree.Remove("BAT0");
  }
  EnumerateAndRead();
  EXPECT_EQ(device.Charge, std::nullopt) << "no battery";
}

TEST_F(BatteryDeviceTest, FailedOpenKeepsTheLastValues) {
  struct Case {
    const char* name;
    std::string path;
    std::uint32_t error;
  };
  tree.Add("BAT0", EnergyBattery());
  // A path that goes on below a plain file cannot be walked at all, which is reported as a path
  // not found and not as a missing file.
  testsupport::WriteFile(tree.Root() / "plain-file", "x");
  const Case cases[] = {
      {"battery vanished", tree.PathOf("BAT0"), ERROR_FILE_NOT_FOUND},
      {"not a directory", (tree.Root() / "plain-file" / "x").string(), ERROR_PATH_NOT_FOUND},
      {"empty path", "", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.Remove("BAT0");
    tree.Add("BAT0", EnergyBattery());
    ASSERT_TRUE(EnumerateAndRead());
    const BatteryReading before = reading;
    tree.Remove("BAT0");
    // Set by hand, because Enumerate would find no battery here and leave Read nothing to open;
    // OpenError would then never be written.
    device.DevicePaths = {c.path};

    EXPECT_FALSE(Read());
    EXPECT_EQ(reading.DeviceHandle, INVALID_HANDLE_VALUE32);
    EXPECT_EQ(reading.OpenError, c.error);
    ExpectUnchangedExcept(before, reading, ChangedByFailureAt(Step::Open));
  }
}

TEST_F(BatteryDeviceTest, FailedStatusQueryRefreshesOnlyTheCapacities) {
  tree.Add("BAT0", EnergyBattery());
  ASSERT_TRUE(EnumerateAndRead());
  // This first failure does two things for the checks below: it leaves an error in TagError, and
  // it takes the battery out so that its return brings a new tag.
  tree.Set("BAT0", "present", "0");
  ASSERT_FALSE(Read());
  ASSERT_EQ(reading.TagError, ERROR_FILE_NOT_FOUND);
  const BatteryReading before = reading;

  tree.Set("BAT0", "present", "1");
  tree.Set("BAT0", "energy_full", "49000000");
  tree.Set("BAT0", "energy_full_design", "56000000");
  // The new energy and status are well formed, yet they must not reach the reading. The garbled
  // voltage fails the status query as a whole, so Capacity, Rate and PowerState stay as they were,
  // while the two capacities of the information step, which ran before it, are fresh.
  tree.Set("BAT0", "energy_now", "1000000");
  tree.Set("BAT0", "status", "Charging");
  tree.Set("BAT0", "voltage_now", "abc");
  EXPECT_FALSE(Read());

  EXPECT_EQ(reading.OpenError, 0u);
  EXPECT_NE(reading.BatteryTag, before.BatteryTag);
  EXPECT_EQ(reading.FullChargedCapacity, 49000u);
  EXPECT_EQ(reading.DesignedCapacity, 56000u);
  EXPECT_EQ(reading.StatusError, ERROR_INVALID_DATA);
  // The tag step succeeded this time and its old error is still there: success does not clear it.
  EXPECT_EQ(reading.TagError, ERROR_FILE_NOT_FOUND);
  ExpectUnchangedExcept(before, reading, ChangedByFailureAt(Step::Status));
}

TEST_F(BatteryDeviceTest, ErrorsOfEarlierReadsSurviveAGoodRead) {
  tree.Add("BAT0", EnergyBattery());
  ASSERT_TRUE(EnumerateAndRead());
  // The failures go from a later step to an earlier one: information here, then the tag, then the
  // open. Each stops the read before the steps behind it, so each leaves its mark in one error
  // field.
  tree.Set("BAT0", "energy_full", "x");
  EXPECT_FALSE(Read());
  tree.Set("BAT0", "energy_full", "50160000");
  tree.Set("BAT0", "present", "0");
  EXPECT_FALSE(Read());
  tree.Remove("BAT0");
  EXPECT_FALSE(Read());
  EXPECT_EQ(reading.OpenError, ERROR_FILE_NOT_FOUND);

  tree.Add("BAT0", EnergyBattery());
  EXPECT_TRUE(Read());
  // OpenError is written by a successful open too, while TagError and InformationError keep the
  // last failure. A non-zero value in those two does not mean that the latest read failed; the
  // result of Read tells that. StatusError is zero because no read here failed at the status step.
  EXPECT_EQ(reading.OpenError, 0u);
  EXPECT_EQ(reading.TagError, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reading.InformationError, ERROR_INVALID_DATA);
  EXPECT_EQ(reading.StatusError, 0u);
  EXPECT_EQ(reading.Capacity, 37620u);
}

// Each row breaks one attribute after a good read; the read must fail at
// the row's step with the row's error and touch only what that step may.
struct FailedQuery {
  const char* name;
  // Picks ChargeBattery, whose values are multiplied by a voltage and can overflow on the way, in
  // place of EnergyBattery.
  bool chargeBattery;
  const char* attribute;
  const char* bytes;  // nullptr: the attribute is taken away
  Step step;
  // Invalid data stands for a value that is there but garbled or out of range; file not found
  // stands for an attribute that is missing, or for a supply that is no longer a present battery.
  std::uint32_t error;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages;
// without it the row would appear as raw bytes.
void PrintTo(const FailedQuery& row, std::ostream* out) { *out << row.name; }

class BatteryFailedQueryTest : public BatteryDeviceTest, public ::testing::WithParamInterface<FailedQuery> {};

TEST_P(BatteryFailedQueryTest, FailsAtItsStepAndKeepsTheRest) {
  const FailedQuery& row = GetParam();
  tree.Add("BAT0", row.chargeBattery ? ChargeBattery() : EnergyBattery());
  ASSERT_TRUE(EnumerateAndRead());
  // Later values differ, so that a step that ran when it should not shows.
  tree.Set("BAT0", row.chargeBattery ? "charge_full_design" : "energy_full_design", "10000000");
  tree.Set("BAT0", "voltage_now", "10000000");
  // Copied without another read, so it still holds the values from before the two changes above. A
  // step that ran out of turn would bring in a voltage of 10000, for instance, and differ from
  // this copy.
  const BatteryReading before = reading;

  if (row.bytes != nullptr) {
    // The bytes go into the file as they are, with or without a newline, and the name leaves the
    // uevent, whose value would otherwise be taken first and hide the broken one.
    tree.SetRaw("BAT0", row.attribute, row.bytes);
  } else {
    tree.Unset("BAT0", row.attribute);
  }
  EXPECT_FALSE(Read());
  EXPECT_EQ(ErrorOfStep(reading, row.step), row.error);
  EXPECT_EQ(reading.OpenError, 0u);
  ExpectUnchangedExcept(before, reading, ChangedByFailureAt(row.step));
}

// The row keeps just the pointer from c_str(), so the string has static storage and outlives the
// tests. Its 5000 bytes are more than a page of 4096, the most a sysfs attribute gives on machines
// with pages of that size.
const std::string kOverlongSerial(5000, '7');

// The large numbers each pass a different limit. 18446744073709551616 is 2^64. 4294967295000 cut
// to thousandths is the unknown marker itself, and is refused so that it cannot pass for a missing
// value. 99999999999999 µAh at 11.1 V overflow 64 bits in the product. 999999999999 µAh at 11.1 V
// do not, but give about 1.1 × 10^10 mWh, too much for 32 bits. The current is multiplied by the
// 10 V the test has set, giving about 10^10 mW, beyond 31 bits.
INSTANTIATE_TEST_SUITE_P(
    Values, BatteryFailedQueryTest,
    ::testing::Values(
        FailedQuery{"EmptyFull", false, "energy_full", "", Step::Information, ERROR_INVALID_DATA},
        FailedQuery{"NewlineOnlyFull", false, "energy_full", "\n", Step::Information, ERROR_INVALID_DATA},
        FailedQuery{"WordFull", false, "energy_full", "abc\n", Step::Information, ERROR_INVALID_DATA},
        FailedQuery{"NegativeDesign", false, "energy_full_design", "-5\n", Step::Information, ERROR_INVALID_DATA},
        FailedQuery{"FullBeyond64Bits", false, "energy_full", "18446744073709551616\n", Step::Information,
                    ERROR_INVALID_DATA},
        FailedQuery{"NowBeyond32BitsInMilli", false, "energy_now", "99999999999999\n", Step::Status,
                    ERROR_INVALID_DATA},
        FailedQuery{"NowIsTheUnknownMarker", false, "energy_now", "4294967295000\n", Step::Status, ERROR_INVALID_DATA},
        FailedQuery{"TrailingSpace", false, "energy_now", "37620000 \n", Step::Status, ERROR_INVALID_DATA},
        FailedQuery{"TwoLines", false, "energy_now", "1\n2\n", Step::Status, ERROR_INVALID_DATA},
        FailedQuery{"PlusSign", false, "power_now", "+8514000\n", Step::Status, ERROR_INVALID_DATA},
        FailedQuery{"RateBeyond31Bits", false, "power_now", "2147483648000\n", Step::Status, ERROR_INVALID_DATA},
        FailedQuery{"NegativeVoltage", false, "voltage_now", "-11926000\n", Step::Status, ERROR_INVALID_DATA},
        FailedQuery{"VoltageWithUnit", false, "voltage_now", "12 V\n", Step::Status, ERROR_INVALID_DATA},
        FailedQuery{"EmptyStatus", false, "status", "\n", Step::Status, ERROR_INVALID_DATA},
        FailedQuery{"WordPresent", false, "present", "yes\n", Step::Tag, ERROR_INVALID_DATA},
        FailedQuery{"OverlongSerial", false, "serial_number", kOverlongSerial.c_str(), Step::Tag, ERROR_INVALID_DATA},
        FailedQuery{"ChargeTimesVoltageBeyond64Bits", true, "charge_full", "99999999999999\n", Step::Information,
                    ERROR_INVALID_DATA},
        FailedQuery{"ChargeNowBeyond32BitsInMilli", true, "charge_now", "999999999999\n", Step::Status,
                    ERROR_INVALID_DATA},
        FailedQuery{"CurrentTimesVoltageBeyond31Bits", true, "current_now", "-999999999999\n", Step::Status,
                    ERROR_INVALID_DATA},
        FailedQuery{"NoType", false, "type", nullptr, Step::Tag, ERROR_FILE_NOT_FOUND},
        FailedQuery{"NoLongerABattery", false, "type", "Mains\n", Step::Tag, ERROR_FILE_NOT_FOUND},
        FailedQuery{"NotPresent", false, "present", "0\n", Step::Tag, ERROR_FILE_NOT_FOUND},
        FailedQuery{"NoFullCapacity", false, "energy_full", nullptr, Step::Information, ERROR_FILE_NOT_FOUND},
        FailedQuery{"NoStatus", false, "status", nullptr, Step::Status, ERROR_FILE_NOT_FOUND}),
    [](const ::testing::TestParamInfo<FailedQuery>& paramInfo) { return std::string(paramInfo.param.name); });

// --- Values and quirks ------------------------------------------------------

struct RateCase {
  const char* name;
  const char* status;
  const char* source;  // power_now (µW) or current_now (µA, at 11.926 V)
  const char* value;
  std::int32_t rate;
  std::uint32_t powerState;
};

void PrintTo(const RateCase& row, std::ostream* out) { *out << row.name; }

class BatteryRateTest : public BatteryDeviceTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(BatteryRateTest, SignFollowsTheStatusWhateverTheDriversSign) {
  const RateCase& row = GetParam();
  // Without power_now a row for current_now stands alone, so its rate can come only from the
  // current and the voltage.
  const Attributes withoutRate = With(EnergyBattery(), {}, {"power_now"});
  tree.Add("BAT0", With(withoutRate, {{"status", row.status}, {row.source, row.value}}));
  ASSERT_TRUE(EnumerateAndRead());
  EXPECT_EQ(reading.Rate, row.rate);
  EXPECT_EQ(reading.PowerState, row.powerState);
}

// 1500000 µA at 11926000 µV are 17889 mW. The magnitude comes from the driver and the sign from
// the status, as drivers differ in the sign they give. A battery neither charging nor discharging
// has rate 0, even where the driver still tells 8514000 µW.
INSTANTIATE_TEST_SUITE_P(
    Values, BatteryRateTest,
    ::testing::Values(
        RateCase{"PowerDischarging", "Discharging", "power_now", "8514000", -8514, BATTERY_DISCHARGING},
        RateCase{"NegativePowerDischarging", "Discharging", "power_now", "-8514000", -8514, BATTERY_DISCHARGING},
        RateCase{"NegativePowerCharging", "Charging", "power_now", "-8514000", 8514, BATTERY_CHARGING},
        RateCase{"CurrentCharging", "Charging", "current_now", "1500000", 17889, BATTERY_CHARGING},
        RateCase{"NegativeCurrentCharging", "Charging", "current_now", "-1500000", 17889, BATTERY_CHARGING},
        RateCase{"CurrentDischarging", "Discharging", "current_now", "1500000", -17889, BATTERY_DISCHARGING},
        RateCase{"NegativeCurrentDischarging", "Discharging", "current_now", "-1500000", -17889, BATTERY_DISCHARGING},
        RateCase{"ZeroPowerDischarging", "Discharging", "power_now", "0", 0, BATTERY_DISCHARGING},
        RateCase{"Full", "Full", "power_now", "8514000", 0, 0},
        RateCase{"NotCharging", "Not charging", "power_now", "-1000", 0, 0},
        RateCase{"UnknownStatus", "Unknown", "current_now", "-1500000", 0, 0}),
    [](const ::testing::TestParamInfo<RateCase>& paramInfo) { return std::string(paramInfo.param.name); });

struct PowerStateCase {
  const char* name;
  const char* status;
  const char* level;
  // The supplies beside BAT0, by name; they decide whether the on-line bit is set.
  std::vector<std::pair<std::string, Attributes>> others;
  std::uint32_t expected;
};

void PrintTo(const PowerStateCase& row, std::ostream* out) { *out << row.name; }

class BatteryPowerStateTest : public BatteryDeviceTest, public ::testing::WithParamInterface<PowerStateCase> {};

TEST_P(BatteryPowerStateTest, BitsFromStatusLevelAndExternalSupplies) {
  const PowerStateCase& row = GetParam();
  tree.Add("BAT0", With(EnergyBattery(), {{"status", row.status}, {"capacity_level", row.level}}));
  for (const auto& [name, attributes] : row.others) tree.Add(name, attributes);
  ASSERT_TRUE(EnumerateAndRead());
  EXPECT_EQ(reading.PowerState, row.expected);
}

// One online charger is enough, even beside an AC that is offline, and an online value of 2 counts
// like 1. A supply of scope Device or of type Battery does not count, whatever its online says. A
// garbled online value means offline and does not fail the read, unlike a garbled value of the
// battery itself. A status not known to the reader sets neither the charging nor the discharging
// bit.
INSTANTIATE_TEST_SUITE_P(
    Values, BatteryPowerStateTest,
    ::testing::Values(
        PowerStateCase{"OnBattery", "Discharging", "Normal", {{"AC", Mains(false)}}, BATTERY_DISCHARGING},
        PowerStateCase{
            "ChargingOnMains", "Charging", "Normal", {{"AC", Mains(true)}}, BATTERY_POWER_ON_LINE | BATTERY_CHARGING},
        PowerStateCase{"FullOnMains", "Full", "Full", {{"ADP1", Mains(true)}}, BATTERY_POWER_ON_LINE},
        PowerStateCase{"NotChargingOnMains", "Not charging", "Normal", {{"AC", Mains(true)}}, BATTERY_POWER_ON_LINE},
        PowerStateCase{"UnknownStatus", "Unknown", "Normal", {}, 0},
        PowerStateCase{"UnheardOfStatus", "Resting", "Normal", {}, 0},
        PowerStateCase{"Critical", "Discharging", "Critical", {}, BATTERY_DISCHARGING | BATTERY_CRITICAL},
        PowerStateCase{"LowIsNotCritical", "Discharging", "Low", {}, BATTERY_DISCHARGING},
        PowerStateCase{"UsbCharger",
                       "Charging",
                       "Normal",
                       {{"AC", Mains(false)}, {"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "1"}}}},
                       BATTERY_POWER_ON_LINE | BATTERY_CHARGING},
        PowerStateCase{"ProgrammableUsbPd",
                       "Charging",
                       "Normal",
                       {{"tcpm-source-psy", {{"type", "USB_PD"}, {"scope", "System"}, {"online", "2"}}}},
                       BATTERY_POWER_ON_LINE | BATTERY_CHARGING},
        PowerStateCase{"PeripheralChargerIsNotMains",
                       "Discharging",
                       "Normal",
                       {{"hid-charger", {{"type", "Mains"}, {"scope", "Device"}, {"online", "1"}}}},
                       BATTERY_DISCHARGING},
        PowerStateCase{"SecondBatteryIsNotMains",
                       "Discharging",
                       "Normal",
                       {{"BAT1", With(EnergyBattery(), {{"online", "1"}})}},
                       BATTERY_DISCHARGING},
        PowerStateCase{"GarbledChargerIsOffline",
                       "Discharging",
                       "Normal",
                       {{"AC", {{"type", "Mains"}, {"online", "on"}}}},
                       BATTERY_DISCHARGING}),
    [](const ::testing::TestParamInfo<PowerStateCase>& paramInfo) { return std::string(paramInfo.param.name); });

struct MissingValueCase {
  const char* name;
  // The attributes taken away from an otherwise whole EnergyBattery; the numbers after them are
  // the full reading expected.
  std::vector<const char*> removed;
  std::uint32_t designed, full, capacity, voltage;
  std::int32_t rate;
};

void PrintTo(const MissingValueCase& row, std::ostream* out) { *out << row.name; }

class BatteryMissingValueTest : public BatteryDeviceTest, public ::testing::WithParamInterface<MissingValueCase> {};

TEST_P(BatteryMissingValueTest, ReportsTheUnknownMarker) {
  const MissingValueCase& row = GetParam();
  tree.Add("BAT0", EnergyBattery());
  for (const char* name : row.removed) tree.Unset("BAT0", name);
  ASSERT_TRUE(EnumerateAndRead());
  EXPECT_EQ(reading.DesignedCapacity, row.designed);
  EXPECT_EQ(reading.FullChargedCapacity, row.full);
  EXPECT_EQ(reading.Capacity, row.capacity);
  EXPECT_EQ(reading.Voltage, row.voltage);
  EXPECT_EQ(reading.Rate, row.rate);
}

// Each missing value turns its own field into the marker and leaves the others alone, and the read
// succeeds. The full capacity and the status are not in this table because a battery without them
// fails to read, as NoFullCapacity and NoStatus show. A missing present attribute means that the
// battery is there.
INSTANTIATE_TEST_SUITE_P(
    Values, BatteryMissingValueTest,
    ::testing::Values(
        MissingValueCase{"NothingMissing", {}, 57020, 50160, 37620, 11926, -8514},
        MissingValueCase{"NoPresentMeansPresent", {"present"}, 57020, 50160, 37620, 11926, -8514},
        MissingValueCase{"NoIdentity",
                         {"manufacturer", "model_name", "serial_number", "capacity_level"},
                         57020,
                         50160,
                         37620,
                         11926,
                         -8514},
        MissingValueCase{
            "NoDesignCapacity", {"energy_full_design"}, BATTERY_UNKNOWN_CAPACITY, 50160, 37620, 11926, -8514},
        MissingValueCase{"NoRemainingEnergy", {"energy_now"}, 57020, 50160, BATTERY_UNKNOWN_CAPACITY, 11926, -8514},
        MissingValueCase{"NoVoltage", {"voltage_now"}, 57020, 50160, 37620, BATTERY_UNKNOWN_VOLTAGE, -8514},
        MissingValueCase{"NoRate", {"power_now"}, 57020, 50160, 37620, 11926, BATTERY_UNKNOWN_RATE}),
    [](const ::testing::TestParamInfo<MissingValueCase>& paramInfo) { return std::string(paramInfo.param.name); });

// --- One uevent read per supply ------------------------------------------

struct UeventCase {
  const char* name;
  Attributes battery;
  Attributes mains;
};

const UeventCase kUeventCases[] = {
    {"energy", EnergyBattery(), Mains(true)},
    {"charge", ChargeBattery(), Mains(false)},
    {"percent only", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "42"}}, Mains(true)},
    {"no rate, no design", With(EnergyBattery(), {}, {"power_now", "energy_full_design"}), Mains(false)},
};

// The same battery read from its uevent alone, from its single files alone,
// and from both, gives the same reading.
TEST_F(BatteryDeviceTest, UeventAndSingleFilesGiveTheSameReading) {
  // The rows cover the ways a capacity can be told, by energy, by charge or by percent, and one
  // with gaps, so that a name missing from both sources gives the same marker either way.
  for (const UeventCase& c : kUeventCases) {
    SupplyTree both, ueventOnly, filesOnly;
    for (SupplyTree* t : {&both, &ueventOnly, &filesOnly}) {
      t->Add("BAT0", c.battery);
      t->Add("AC", c.mains);
    }
    ueventOnly.KeepOnlyUevent("BAT0");
    ueventOnly.KeepOnlyUevent("AC");
    filesOnly.RemoveUevent("BAT0");
    filesOnly.RemoveUevent("AC");
    BatteryReading readings[3]{};
    const SupplyTree* trees[3] = {&both, &ueventOnly, &filesOnly};
    for (int i = 0; i < 3; ++i) {
      platform::SysfsBatteryClass treeBatteries(trees[i]->Root().string());
      // Installed for one turn of the loop, so that treeDevice reads this tree and not the
      // fixture's or the one before.
      platform::ScopedService<platform::BatteryClass> installed(treeBatteries);
      BatteryDevice treeDevice(nullptr);
      treeDevice.Enumerate();
      EXPECT_TRUE(treeDevice.Read(readings[i])) << c.name << " #" << i;
    }
    for (int i = 1; i < 3; ++i) {
      const auto a = FieldsOf(readings[0]), b = FieldsOf(readings[i]);
      for (std::size_t f = 1; f < kFieldNames.size(); ++f) {        // not DeviceHandle
        if (kFieldNames[f] == std::string("BatteryTag")) continue;  // the tag names the directory
        EXPECT_EQ(a[f], b[f]) << c.name << " #" << i << " " << kFieldNames[f];
      }
    }
  }
}

// The uevent's value wins over the single file and is held to the same
// rules; a name it lacks is read from its file.
TEST_F(BatteryDeviceTest, UeventValuesComeFirstAndFollowTheSameRules) {
  tree.Add("BAT0", EnergyBattery());
  ASSERT_TRUE(EnumerateAndRead());
  const std::filesystem::path uevent = tree.Root() / "BAT0" / "uevent";
  const std::string good = testsupport::ReadFile(uevent);

  // Starts from the saved text each time, so one change does not carry over into the next. Where
  // the line is not found the text comes back unchanged, and the check after it would then see the
  // old value.
  auto withLine = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  // The single file still says 37620000; a capacity of 30000 can come only from the uevent.
  testsupport::WriteFile(uevent, withLine("POWER_SUPPLY_ENERGY_NOW=37620000", "POWER_SUPPLY_ENERGY_NOW=30000000"));
  ASSERT_TRUE(Read());
  EXPECT_EQ(reading.Capacity, 30000u);

  // A garbled value in the uevent fails the read although the file holds a good one: the file
  // serves for names the uevent lacks, not for those it has wrong.
  testsupport::WriteFile(uevent, withLine("POWER_SUPPLY_ENERGY_NOW=37620000", "POWER_SUPPLY_ENERGY_NOW=3e7"));
  EXPECT_FALSE(Read());
  EXPECT_EQ(reading.StatusError, ERROR_INVALID_DATA);

  // This also makes the uevent anew, without the 3e7 written above; with that still in place the
  // read below would fail. The rate then comes from the file: 7000000 µW, discharging, is -7000.
  tree.SetRaw("BAT0", "power_now", "7000000\n");  // and gone from the uevent
  ASSERT_TRUE(Read());
  EXPECT_EQ(reading.Rate, -7000);
}

}  // namespace

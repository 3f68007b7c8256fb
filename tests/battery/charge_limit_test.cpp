/*
 * Table-driven check of how one charge limit is chosen from UPower's devices and the kernel's
 * battery details. Two helpers build those inputs; each row goes through ChargeLimitOf, and the
 * result is compared whole, then passed to ChargeLimitRangeText. A supporting UPower battery wins
 * over the kernel's thresholds, which serve when no such battery is present.
 */
#include "battery/ChargeLimit.h"

#include <gtest/gtest.h>

namespace {

using platform::BatteryDetails;
using platform::ChargeThreshold;
using platform::UPowerDevice;

// The defaults describe a machine's own battery, so a row spells out powerSupply and type only for
// devices that must be passed over.
UPowerDevice Battery(const char* path, std::optional<ChargeThreshold> threshold, bool powerSupply = true,
                     std::uint32_t type = platform::kUPowerBattery) {
  UPowerDevice device;
  device.path = QString::fromLatin1(path);
  device.type = type;
  device.powerSupply = powerSupply;
  device.chargeThreshold = threshold;
  return device;
}

BatteryDetails Kernel(std::optional<std::uint64_t> start, std::optional<std::uint64_t> end) {
  BatteryDetails details;
  details.name = "BAT0";
  details.startThreshold = start;
  details.endThreshold = end;
  return details;
}

constexpr ChargeThreshold kOn{true, true, 75, 80};
// Keeps 75 and 80 while off, so a row can show that the range outlives the switch.
constexpr ChargeThreshold kOff{true, false, 75, 80};
constexpr ChargeThreshold kUnsupported{false, false, 0, 100};

TEST(ChargeLimit, UPowerSwitchesWhereItCanTheKernelTellsOtherwise) {
  struct Case {
    const char* name;
    std::vector<UPowerDevice> devices;
    std::vector<BatteryDetails> batteries;
    ChargeLimitNow expected;
    const char* text;
  };
  // With /b0 on at 75–80 and /b1 off at 70–90, both paths are kept, the limit is off and the range
  // is the first battery's. From the kernel, an end of 80 means on, 100 means off.
  const Case cases[] = {
      {"UPower's, on", {Battery("/b0", kOn)}, {}, {ChargeLimitSource::UPower, {"/b0"}, true, 75, 80}, "75–80 %"},
      {"UPower's, off, over the kernel's own",
       {Battery("/b0", kOff)},
       {Kernel(40, 60)},
       {ChargeLimitSource::UPower, {"/b0"}, false, 75, 80},
       "75–80 %"},
      {"two batteries: on only when both are",
       {Battery("/b0", kOn), Battery("/b1", ChargeThreshold{true, false, 70, 90})},
       {},
       {ChargeLimitSource::UPower, {"/b0", "/b1"}, false, 75, 80},
       "75–80 %"},
      {"UPower without the interface: the kernel's",
       {Battery("/b0", std::nullopt)},
       {Kernel(std::nullopt, 80)},
       {ChargeLimitSource::Kernel, {}, true, std::nullopt, 80},
       "80 %"},
      {"a battery that does not support it: the kernel's",
       {Battery("/b0", kUnsupported)},
       {Kernel(70, 100)},
       {ChargeLimitSource::Kernel, {}, false, 70, 100},
       "70–100 %"},
      {"a peripheral's or a mains' threshold is not the machine's",
       {Battery("/mouse", kOn, false, platform::kUPowerMouse), Battery("/ac", kOn, true, platform::kUPowerLinePower)},
       {},
       {},
       ""},
      {"a start of 0 is none", {}, {Kernel(0, 90)}, {ChargeLimitSource::Kernel, {}, true, 0, 90}, "90 %"},
      {"nonsense thresholds are none", {}, {Kernel(150, 0)}, {}, ""},
      {"nothing at all", {}, {Kernel(std::nullopt, std::nullopt)}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChargeLimitNow limit = ChargeLimitOf(c.devices, c.batteries);
    EXPECT_EQ(limit, c.expected);
    // The expected text holds an en dash, so it must be decoded as UTF-8.
    EXPECT_EQ(ChargeLimitRangeText(limit), QString::fromUtf8(c.text));
  }
}

}  // namespace

/*
 * Checks the steps that turn UPower devices into the gauges of the DEVICE zone, and the choice of
 * the tray picture. PeripheralsOf filters a list of devices and gives the survivors a caption,
 * DeviceColumnOf turns such charges into rows with tip and colours, and LayoutFor places the rows
 * in the panel. Every step is called directly on values made here, so the tests need neither a bus
 * nor a window and share no state.
 */
#include "monitor/DeviceColumn.h"
#include "monitor/PanelLayout.h"
#include "monitor/TickValues.h"
#include "monitor/TrayPicture.h"

#include "gauges/ColorRamps.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// Gives a device that passes the filter unless a test spoils it. powerSupply stays at the struct's
// default, and the gadget battery below counts as a peripheral because of that.
UPowerDevice Peripheral(const char* path, std::uint32_t type, double percent,
                        std::uint32_t state = kUPowerDischarging) {
  UPowerDevice d;
  d.path = QString::fromLatin1(path);
  d.type = type;
  d.model = QStringLiteral("Model");
  d.percentage = percent;
  d.state = state;
  d.isPresent = true;
  return d;
}

// Seven devices go in and three come out, in the order they went in. The notebook battery and the
// gadget battery have the same type, so powerSupply is what tells them apart.
TEST(DeviceColumn, OnlyPresentPeripheralsWithAChargeAreShown) {
  UPowerDevice notebook = Peripheral("/bat0", kUPowerBattery, 70.0);
  notebook.powerSupply = true;
  UPowerDevice mains = Peripheral("/ac", kUPowerLinePower, 0.0);
  UPowerDevice absent = Peripheral("/kbd", kUPowerKeyboard, 30.0);
  absent.isPresent = false;
  // Present and of a peripheral kind, so the NaN percentage is the one reason to drop it.
  const UPowerDevice broken = Peripheral("/pen", kUPowerPen, std::nan(""));
  const UPowerDevice otherBattery = Peripheral("/gadget", kUPowerBattery, 60.0);
  const std::vector<DeviceCharge> shown =
      monitor::PeripheralsOf({notebook, Peripheral("/mouse", kUPowerMouse, 45.0), mains, absent, broken,
                              Peripheral("/head", kUPowerHeadset, 8.0, kUPowerCharging), otherBattery});
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].path, QStringLiteral("/mouse"));
  EXPECT_EQ(shown[0].caption, QStringLiteral("MICE"));
  EXPECT_FALSE(shown[0].charging);
  EXPECT_EQ(shown[1].caption, QStringLiteral("HEAD"));
  EXPECT_TRUE(shown[1].charging);
  EXPECT_EQ(shown[2].caption, QStringLiteral("DEV")) << "a battery that does not power the machine is a gadget's";
}

TEST(DeviceColumn, CaptionsAreShortUpperCaseWordsOfTheKind) {
  // Runs one past kUPowerBluetoothGeneric, so a type number beyond that constant must still get a
  // usable caption.
  for (std::uint32_t type = kUPowerUnknown; type <= kUPowerBluetoothGeneric + 1; ++type) {
    const QString caption = monitor::DeviceCaption(type);
    EXPECT_FALSE(caption.isEmpty()) << type;
    EXPECT_LE(caption.size(), 4) << type;
    EXPECT_EQ(caption, caption.toUpper()) << type;
  }
  EXPECT_EQ(monitor::DeviceCaption(kUPowerKeyboard), QStringLiteral("KBD"));
  EXPECT_EQ(monitor::DeviceCaption(kUPowerHeadset), QStringLiteral("HEAD"));
  EXPECT_EQ(monitor::DeviceCaption(kUPowerUnknown), QStringLiteral("DEV"));
}

TEST(DeviceColumn, OneGaugePerPeripheralUpToFourInTheChargeRampsColours) {
  EXPECT_EQ(monitor::DeviceColumnOf({}), monitor::DeviceColumn{}) << "no peripheral: empty and passive";
  const gdi::COLORREF discharge = monitor::ChargeStateOf(BATTERY_DISCHARGING).face;
  struct Case {
    double percent;
    gdi::COLORREF face;
    gdi::COLORREF bar;
  };
  // The face changes strictly below 20: 20.0 keeps the normal face, 19.9 takes the discharging
  // one. The bar follows ChargeRamp in both, but at 95 it is kFullColor.
  const Case cases[] = {
      {45.0, monitor::kGaugeFaceColor, ChargeRamp(45.0)},
      {20.0, monitor::kGaugeFaceColor, ChargeRamp(20.0)},
      {19.9, discharge, ChargeRamp(19.9)},
      {8.0, discharge, ChargeRamp(8.0)},
      {95.0, monitor::kGaugeFaceColor, monitor::kFullColor},
  };
  for (const Case& c : cases) {
    const monitor::DeviceColumn column = monitor::DeviceColumnOf({{"/d", "MICE", "", c.percent, false}});
    ASSERT_EQ(column.rows.size(), 1u);
    EXPECT_TRUE(column.active);
    // The cast truncates, so 19.9 reads "MICE 19%" in the tip while the row keeps 19.9 as its
    // percent.
    const QString tip = QStringLiteral("MICE ") + QString::number(static_cast<int>(c.percent)) + QLatin1Char('%');
    EXPECT_EQ(column.rows[0], (monitor::DeviceGauge{QStringLiteral("MICE"), tip, c.percent, c.face, c.bar}))
        << c.percent;
  }
  std::vector<DeviceCharge> six(6, DeviceCharge{"/d", "KBD", "", 50.0, false});
  EXPECT_EQ(monitor::DeviceColumnOf(six).rows.size(), monitor::kDeviceRows);
  // A reading above 100 is clamped in the row, so a bar cannot run past its gauge.
  EXPECT_EQ(monitor::DeviceColumnOf({{"/d", "KBD", "", 140.0, false}}).rows[0].percent, 100.0);
  EXPECT_EQ(monitor::DeviceColumnOf({{"/d", "KBD", "K810", 61.7, false}}).rows[0].tip,
            QStringLiteral("KBD 61% , K810"));
}

TEST(DeviceColumn, FourRowsUnderTheTabWithinTheCollapsedPanel) {
  const monitor::Layout layout = monitor::LayoutFor({{15, 0, 103, 24}, {102, 0, 120, 24}, 8ull << 30});
  for (std::size_t i = 0; i < layout.devices.size(); ++i) {
    // Rows are 24 high from 28 down: the fourth spans 100 to 124, which is exactly the collapsed
    // height checked below.
    const int top = 28 + static_cast<int>(i) * 24;
    EXPECT_EQ(layout.devices[i].rect, (gdi::Rect{284, top, 354, top + 24})) << i;
    EXPECT_FALSE(layout.devices[i].inUse) << "hidden until a peripheral fills it";
    EXPECT_EQ(layout.devices[i].passive, std::optional<bool>(true));
  }
  EXPECT_EQ(layout.collapsedHeight, 124);
  EXPECT_EQ(layout.devices.back().rect.bottom, layout.collapsedHeight);
}

TEST(TrayPicture, StepsAndTheChargingMarkOrTheFixedIcon) {
  using monitor::TrayPicture;
  using monitor::TrayPictureOf;
  EXPECT_EQ(TrayPictureOf(true, 80.0, BATTERY_DISCHARGING), TrayPictureOf(true, 79.0, BATTERY_DISCHARGING));
  EXPECT_NE(TrayPictureOf(true, 80.0, BATTERY_DISCHARGING), TrayPictureOf(true, 8.0, BATTERY_DISCHARGING));
  // The mark needs BATTERY_CHARGING; mains power alone gives the same step without it.
  EXPECT_EQ(TrayPictureOf(true, 80.0, BATTERY_POWER_ON_LINE | BATTERY_CHARGING), (TrayPicture{3, true}));
  EXPECT_EQ(TrayPictureOf(true, 80.0, BATTERY_POWER_ON_LINE), (TrayPicture{3, false}));
  EXPECT_EQ(TrayPictureOf(true, -1.0, BATTERY_CHARGING), TrayPicture{}) << "unknown charge: the fixed icon";
  EXPECT_EQ(TrayPictureOf(false, 80.0, BATTERY_CHARGING), TrayPicture{}) << "switched off: the fixed icon";
}

}  // namespace

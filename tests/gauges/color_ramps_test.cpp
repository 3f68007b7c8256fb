/*
 * Checks the colour functions against literal tables: three ramps that turn a number into a
 * stepped colour, and ShiftColor, which adds one amount to every channel. The ramp tests first try
 * chosen values, including negative, infinite and NaN input, then walk through every threshold
 * from both sides. The ShiftColor test covers clamping per channel, the dropped top byte and the
 * extreme int amounts.
 */
#include "gauges/ColorRamps.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

using gdi::COLORREF;

// The function pointer lets one table hold cases for all three ramps; name identifies the failing
// row in the output.
struct RampCase {
  const char* name;
  COLORREF (*ramp)(double);
  double x;
  COLORREF expected;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(ColorRamps, WorkedValuesAndEdges) {
  // A threshold belongs to the step below it, so LoadRamp(40) is still the floor colour and 40.5
  // is the first step up. Values past the last threshold keep the top colour. NaN gives the floor
  // colour, which fits tests of the form x > threshold, since every comparison with NaN is false.
  const RampCase cases[] = {
      {"LoadRamp(40) floor", LoadRamp, 40, 0x00A0FFA0},   {"LoadRamp(40.5)", LoadRamp, 40.5, 0x00A0FFB0},
      {"LoadRamp(75)", LoadRamp, 75, 0x00A0F0FF},         {"LoadRamp(90) below top", LoadRamp, 90, 0x00A0C0FF},
      {"LoadRamp(90.5)", LoadRamp, 90.5, 0x00A0B0FF},     {"LoadRamp(150)", LoadRamp, 150, 0x00A0B0FF},
      {"LoadRamp(0)", LoadRamp, 0, 0x00A0FFA0},           {"LoadRamp(-5)", LoadRamp, -5, 0x00A0FFA0},
      {"LoadRamp(NaN)", LoadRamp, kNaN, 0x00A0FFA0},      {"LoadRamp(inf)", LoadRamp, kInf, 0x00A0B0FF},
      {"LoadRamp(-inf)", LoadRamp, -kInf, 0x00A0FFA0},    {"ChargeRamp(12.5)", ChargeRamp, 12.5, 0x00908080},
      {"ChargeRamp(40)", ChargeRamp, 40, 0x00B8A0A0},     {"ChargeRamp(5) floor", ChargeRamp, 5, 0x00808080},
      {"ChargeRamp(5.01)", ChargeRamp, 5.01, 0x00888080}, {"ChargeRamp(75)", ChargeRamp, 75, 0x00F0A0A0},
      {"ChargeRamp(150)", ChargeRamp, 150, 0x00F8A0A0},   {"ChargeRamp(-1)", ChargeRamp, -1, 0x00808080},
      {"ChargeRamp(NaN)", ChargeRamp, kNaN, 0x00808080},  {"DrainRamp(40)", DrainRamp, 40, 0x009898B8},
      {"DrainRamp(35.5)", DrainRamp, 35.5, 0x009898B8},   {"DrainRamp(150)", DrainRamp, 150, 0x00A0A0F8},
      {"DrainRamp(0)", DrainRamp, 0, 0x00808080},         {"DrainRamp(NaN)", DrainRamp, kNaN, 0x00808080},
  };
  for (const RampCase& c : cases) {
    EXPECT_EQ(c.ramp(c.x), c.expected) << c.name;
  }
}

// Every step of the three ramps, probed just above and exactly on each
// threshold (exactly on it belongs to the step below).
TEST(ColorRamps, FullTablesStepByStep) {
  // The low byte climbs first, by 0x10 a step and by 0x0F at the last, until it reaches 0xFF; then
  // the middle byte falls. Twelve colours need eleven thresholds, 40 to 90.
  const COLORREF load[] = {0x00A0FFA0, 0x00A0FFB0, 0x00A0FFC0, 0x00A0FFD0, 0x00A0FFE0, 0x00A0FFF0,
                           0x00A0FFFF, 0x00A0F0FF, 0x00A0E0FF, 0x00A0D0FF, 0x00A0C0FF, 0x00A0B0FF};
  for (int step = 1; step <= 11; ++step) {
    // Step 1 gives 40 and step 11 gives 90. Small whole numbers are exact in a double, so the
    // on-threshold check needs no tolerance.
    const double threshold = 35 + 5 * step;
    EXPECT_EQ(LoadRamp(threshold + 0.001), load[step]) << threshold;
    EXPECT_EQ(LoadRamp(threshold), load[step - 1]) << threshold;
  }

  const COLORREF charge[] = {0x00808080, 0x00888080, 0x00908080, 0x00988080, 0x00A08888, 0x00A89090,
                             0x00B09898, 0x00B8A0A0, 0x00C0A0A0, 0x00C8A0A0, 0x00D0A0A0, 0x00D8A0A0,
                             0x00E0A0A0, 0x00E8A0A0, 0x00F0A0A0, 0x00F8A0A0};
  // Not simply the charge table with its outer bytes swapped: the two weaker channels start rising
  // one step later. At step 4 charge has them at 0x88 and drain still at 0x80; they reach 0xA0 at
  // step 7 and step 8 respectively.
  const COLORREF drain[] = {0x00808080, 0x00808088, 0x00808090, 0x00808098, 0x008080A0, 0x008888A8,
                            0x009090B0, 0x009898B8, 0x00A0A0C0, 0x00A0A0C8, 0x00A0A0D0, 0x00A0A0D8,
                            0x00A0A0E0, 0x00A0A0E8, 0x00A0A0F0, 0x00A0A0F8};
  for (int step = 1; step <= 15; ++step) {
    const double threshold = 5 * step;
    EXPECT_EQ(ChargeRamp(threshold + 0.001), charge[step]) << threshold;
    EXPECT_EQ(ChargeRamp(threshold), charge[step - 1]) << threshold;
    EXPECT_EQ(DrainRamp(threshold + 0.001), drain[step]) << threshold;
    EXPECT_EQ(DrainRamp(threshold), drain[step - 1]) << threshold;
  }
}

TEST(ShiftColor, WorkedValuesClampsAndHighBits) {
  struct Case {
    COLORREF colour;
    int amount;
    COLORREF expected;
  };
  // Each channel clamps separately, with no carry into its neighbour: 250 + 20 stops at 255 while
  // 20 becomes 40, and 20 - 48 stops at 0 while 250 becomes 202. With INT_MAX, a plain int sum of
  // channel and amount would overflow before it could be clamped.
  const Case cases[] = {
      {0x00FFA0A0, -128, 0x007F2020},
      {0x00FFA0A0, -48, 0x00CF7070},
      {0x00A0A0FF, -48, 0x007070CF},
      {0x00FFA0A0, +128, 0x00FFFFFF},
      {0x00C0C0C0, -128, 0x00404040},
      {0x01FFA0A0, 0, 0x00FFA0A0},  // bits 24-31 dropped
      {0xFF123456, 0, 0x00123456},
      {0xFF123456, 1, 0x00133557},
      {gdi::RGB(250, 20, 100), 20, gdi::RGB(255, 40, 120)},  // one channel saturates high
      {gdi::RGB(20, 250, 100), -48, gdi::RGB(0, 202, 52)},   // one channel saturates low
      {0x00FFFFFF, 1, 0x00FFFFFF},
      {0x00000000, -1, 0x00000000},
      {0x00808080, INT_MAX, 0x00FFFFFF},
      {0x00808080, INT_MIN, 0x00000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShiftColor(c.colour, c.amount), c.expected)
        << std::hex << "ShiftColor(0x" << c.colour << ", " << std::dec << c.amount << ")";
  }
}

}  // namespace

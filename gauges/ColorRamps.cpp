#include "gauges/ColorRamps.h"

#include <algorithm>

namespace {

struct RampStep {
  double above;
  gdi::COLORREF colour;
};

// A value exactly on a threshold belongs to the step below; a value that is
// not a number exceeds nothing and gets the floor.
template <std::size_t N>
gdi::COLORREF FirstStepExceeded(const RampStep (&steps)[N], gdi::COLORREF floor, double x) {
  for (const RampStep& step : steps) {
    if (x > step.above) return step.colour;
  }
  return floor;
}

constexpr RampStep kLoadSteps[] = {
    {90, 0x00A0B0FF}, {85, 0x00A0C0FF}, {80, 0x00A0D0FF}, {75, 0x00A0E0FF}, {70, 0x00A0F0FF}, {65, 0x00A0FFFF},
    {60, 0x00A0FFF0}, {55, 0x00A0FFE0}, {50, 0x00A0FFD0}, {45, 0x00A0FFC0}, {40, 0x00A0FFB0},
};
constexpr gdi::COLORREF kLoadFloor = 0x00A0FFA0;

// How many of the capacity thresholds 5, 10, ..., 75 lie below x (0 to 15).
int CapacityStepsExceeded(double x) {
  int steps = 0;
  for (int threshold = 5; threshold <= 75; threshold += 5) {
    if (x > threshold) ++steps;
  }
  return steps;
}

// The main channel rises by 8 a step from grey; the two minor channels rise
// by 8 a step for four steps, starting after minorDelay steps.
struct CapacityChannels {
  int main;
  int minor;
};
CapacityChannels CapacityColour(double x, int minorDelay) {
  const int steps = CapacityStepsExceeded(x);
  return {128 + 8 * steps, 128 + 8 * std::clamp(steps - minorDelay, 0, 4)};
}

int ClampChannel(long long value) { return static_cast<int>(std::clamp<long long>(value, 0, 255)); }

}  // namespace

gdi::COLORREF LoadRamp(double x) { return FirstStepExceeded(kLoadSteps, kLoadFloor, x); }

gdi::COLORREF ChargeRamp(double x) {
  const CapacityChannels c = CapacityColour(x, 3);
  return gdi::RGB(c.minor, c.minor, c.main);
}

gdi::COLORREF DrainRamp(double x) {
  const CapacityChannels c = CapacityColour(x, 4);
  return gdi::RGB(c.main, c.minor, c.minor);
}

gdi::COLORREF ShiftColor(gdi::COLORREF colour, int amount) {
  const long long shift = amount;
  return gdi::RGB(ClampChannel(gdi::GetRValue(colour) + shift), ClampChannel(gdi::GetGValue(colour) + shift),
                  ClampChannel(gdi::GetBValue(colour) + shift));
}

#include "battery/Percent.h"

#include <climits>
#include <cmath>
#include <limits>

double PercentOf(std::uint64_t now, std::uint64_t full) {
  if (full == 0) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(now) * 100.0 / static_cast<double>(full);
}

int TruncatedPercent(double percent) {
  if (std::isnan(percent)) return -1;
  if (percent >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (percent <= static_cast<double>(INT_MIN)) return INT_MIN;
  const double whole = std::trunc(percent);
  // Only a figure just below the next whole per cent is lifted to it.
  const double next = whole + (percent >= 0.0 ? 1.0 : 0.0);
  return static_cast<int>(next - percent <= kPercentResidue ? next : whole);
}

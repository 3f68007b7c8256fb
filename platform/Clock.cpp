/*
 * Reads the system's wall and monotonic clocks for the default services, and converts between UTC
 * seconds and local time by the C library's time zone rules.
 */
#include "platform/Clock.h"

namespace platform {
namespace {

class SystemClock final : public Clock {
 public:
  std::int64_t NowUtcSeconds() const override { return static_cast<std::int64_t>(std::time(nullptr)); }
};

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kNsPerMs = 1'000'000;

// CLOCK_MONOTONIC, not CLOCK_BOOTTIME: the one that does not count a sleep.
class SystemMonotonicClock final : public MonotonicClock {
 public:
  std::int64_t NowMilliseconds() const override {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole milliseconds, the rest cut off: 12 s and 345,678,901 ns give 12,345.
    return static_cast<std::int64_t>(now.tv_sec) * kMsPerSecond + static_cast<std::int64_t>(now.tv_nsec) / kNsPerMs;
  }
};

}  // namespace

template <>
Clock& DefaultService<Clock>() {
  static SystemClock clock;
  return clock;
}

template <>
MonotonicClock& DefaultService<MonotonicClock>() {
  static SystemMonotonicClock clock;
  return clock;
}

bool ToLocalTime(std::int64_t utcSeconds, std::tm& out) {
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  return localtime_r(&t, &out) != nullptr;
}

int UtcOffsetSeconds(std::int64_t utcSeconds) {
  std::tm local{};
  if (!ToLocalTime(utcSeconds, local)) return 0;
  // Daylight saving is included: one hour ahead plus a summer hour gives 7200.
  return static_cast<int>(local.tm_gmtoff);
}

std::int64_t FromLocalTime(std::tm local) {
  // mktime also normalises the fields it is given; local is a copy, so the caller's stay
  // unchanged.
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  return static_cast<std::int64_t>(t);
}

}  // namespace platform

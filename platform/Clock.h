#pragma once
// The one clock of the program: UTC seconds since 1970, and local time
// through the C library. Tests install a SettableClock. Beside it the
// monotonic clock, which stands still while the machine sleeps: the two
// drifting apart tells of a sleep that nobody announced.

#include "platform/Service.h"

#include <cstdint>
#include <ctime>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowUtcSeconds() const = 0;
};
template <>
Clock& DefaultService<Clock>();

class SettableClock final : public Clock {
 public:
  explicit SettableClock(std::int64_t now = 0) : m_now(now) {}
  std::int64_t NowUtcSeconds() const override { return m_now; }
  void Set(std::int64_t now) { m_now = now; }
  void Advance(std::int64_t seconds) { m_now += seconds; }

 private:
  std::int64_t m_now;
};

inline std::int64_t Now() { return Service<Clock>::Get().NowUtcSeconds(); }

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::int64_t NowMilliseconds() const = 0;
};
template <>
MonotonicClock& DefaultService<MonotonicClock>();

class SettableMonotonicClock final : public MonotonicClock {
 public:
  explicit SettableMonotonicClock(std::int64_t nowMs = 0) : m_nowMs(nowMs) {}
  std::int64_t NowMilliseconds() const override { return m_nowMs; }
  void AdvanceMilliseconds(std::int64_t ms) { m_nowMs += ms; }

 private:
  std::int64_t m_nowMs;
};

inline std::int64_t MonotonicNowMs() { return Service<MonotonicClock>::Get().NowMilliseconds(); }

// Local broken-down time of a UTC second (localtime_r); false when the
// C library cannot represent it.
bool ToLocalTime(std::int64_t utcSeconds, std::tm& out);
// UTC second of a local broken-down time, daylight saving decided by the C
// library (mktime with tm_isdst -1); -1 when it cannot be represented.
std::int64_t FromLocalTime(std::tm local);
// Seconds local time is ahead of UTC at that second; 0 when it cannot tell.
int UtcOffsetSeconds(std::int64_t utcSeconds);

}  // namespace platform

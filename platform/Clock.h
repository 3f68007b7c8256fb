#pragma once
// The one clock of the program: UTC seconds since 1970, and local time
// through the C library. Tests install a SettableClock.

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

// Local broken-down time of a UTC second (localtime_r); false when the
// C library cannot represent it.
bool ToLocalTime(std::int64_t utcSeconds, std::tm& out);
// UTC second of a local broken-down time, daylight saving decided by the C
// library (mktime with tm_isdst -1); -1 when it cannot be represented.
std::int64_t FromLocalTime(std::tm local);

}  // namespace platform

#include "platform/Clock.h"

namespace platform {
namespace {

class SystemClock final : public Clock {
 public:
  std::int64_t NowUtcSeconds() const override { return static_cast<std::int64_t>(std::time(nullptr)); }
};

}  // namespace

template <>
Clock& DefaultService<Clock>() {
  static SystemClock clock;
  return clock;
}

bool ToLocalTime(std::int64_t utcSeconds, std::tm& out) {
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  return localtime_r(&t, &out) != nullptr;
}

std::int64_t FromLocalTime(std::tm local) {
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  return static_cast<std::int64_t>(t);
}

}  // namespace platform

#include "platform/Clock.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // Copied at once, because the setenv call that follows may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv("TZ")) m_old = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (m_old.empty()) ::unsetenv("TZ");
    else ::setenv("TZ", m_old.c_str(), 1);
    ::tzset();
  }

 private:
  std::string m_old;
};

// timegm reads the fields as UTC whatever TZ says, so the expected values do not depend on the
// conversion under test. tm counts years from 1900 and months from 0.
std::int64_t Utc(int year, int month, int day, int hour) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  return static_cast<std::int64_t>(::timegm(&tm));
}

TEST(Clock, LocalTimeFollowsDaylightSavingBothWays) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no time zone data";
  ScopedTimeZone zone("Europe/Berlin");
  struct Case {
    int month, localHour, utcHour;
  };
  // Berlin is one hour ahead of UTC in January and two in July, so local noon is 11:00 and then
  // 10:00 UTC.
  for (const Case c : {Case{1, 12, 11}, Case{7, 12, 10}}) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = 1;
    local.tm_hour = c.localHour;
    local.tm_isdst = 0;  // whatever the caller left there, the C library decides
    const std::int64_t utc = platform::FromLocalTime(local);
    EXPECT_EQ(utc, Utc(2026, c.month, 1, c.utcHour)) << c.month;
    std::tm back{};
    ASSERT_TRUE(platform::ToLocalTime(utc, back));
    EXPECT_EQ(back.tm_hour, c.localHour);
  }
}

TEST(Clock, SettableClockStandsInForTheSystemClock) {
  platform::SettableClock clock(1'700'000'000);
  // Declared after the clock, so it is destroyed first and does not outlast the object it refers
  // to.
  platform::ScopedService<platform::Clock> installed(clock);
  EXPECT_EQ(platform::Now(), 1'700'000'000);
  clock.Advance(9);
  EXPECT_EQ(platform::Now(), 1'700'000'009);
}

TEST(Process, ExecutablePathIsThisTestBinary) {
  // equivalent compares the files themselves, not the spelling of their paths.
  const std::string path = platform::Service<platform::Process>::Get().ExecutablePath();
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe")) << path;
}

}  // namespace

namespace {

TEST(Clock, MonotonicClockNeverGoesBackAndCanBeStoodIn) {
  const std::int64_t first = platform::MonotonicNowMs();
  EXPECT_GT(first, 0);
  EXPECT_GE(platform::MonotonicNowMs(), first);
  platform::SettableMonotonicClock clock(42);
  const platform::ScopedService<platform::MonotonicClock> installed(clock);
  EXPECT_EQ(platform::MonotonicNowMs(), 42);
  clock.AdvanceMilliseconds(1000);
  EXPECT_EQ(platform::MonotonicNowMs(), 1042);
}

}  // namespace

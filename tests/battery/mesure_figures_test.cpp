// The measurement's figures and list cells, and its state on Sample and
// Restart.

#include "battery/BatteryMesure.h"
#include "battery/MesureFile.h"
#include "battery/fixtures/MesureFixtures.h"
#include "platform/Clock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

using mesuretest::LocalTime;
using mesuretest::MesureOf;
using mesuretest::ReadingOf;

// One row of the table: a measurement and the exact text expected in seven of its cells. The
// blanks in front of a number are part of the expected text, because the figures are padded to a
// fixed width.
struct CellCase {
  const char* name;
  BatteryMesure mesure;
  const char* elapsed;
  const char* startCapacity;
  const char* startPercent;
  const char* change;
  const char* changePercent;
  const char* perHour;
  const char* percentPerHour;
};

TEST(MesureCells, FormatEveryFigureAsTheListShowsIt) {
  // Elapsed seconds are the second argument. In the first row 500 mWh go in 1800 s, which is -1000
  // an hour, and 80.00 to 79.00 percent is -1.00, or -2.00 an hour. Each percentage uses its own
  // reading's full capacity: 36000 of 40000 is 90, so that row gains 10.00 while capacity falls.
  // The set-back clock shows division towards zero: -3700 s is -1 hour with -100 s left, hence -1
  // minute. The wrapped row takes the capacity difference as signed 32-bit, giving -1, but the
  // percentage from the unsigned value.
  const CellCase cases[] = {
      {"500 mWh lost over 30 min", MesureOf(Measuring, 1800, ReadingOf(40000, 50000), ReadingOf(39500, 50000)), "00:30",
       "40000", " 80.00", "-500", " -1.00", " -1000", " -2.00"},
      {"100 hours 5 minutes",
       MesureOf(Measuring, 100 * 3600 + 5 * 60 + 59, ReadingOf(40000, 50000), ReadingOf(40000, 50000)), "100:05",
       "40000", " 80.00", "0", "  0.00", "     0", "  0.00"},
      {"59 s: no per-hour figures yet", MesureOf(Measuring, 59, ReadingOf(40000, 50000), ReadingOf(39990, 50000)),
       "00:00", "40000", " 80.00", "-10", " -0.02", "-", "-"},
      {"60 s: per-hour figures", MesureOf(Measuring, 60, ReadingOf(40000, 50000), ReadingOf(39990, 50000)), "00:01",
       "40000", " 80.00", "-10", " -0.02", "  -600", " -1.20"},
      {"each reading its own full capacity", MesureOf(Stopped, 3600, ReadingOf(40000, 50000), ReadingOf(36000, 40000)),
       "01:00", "40000", " 80.00", "-4000", " 10.00", " -4000", " 10.00"},
      {"clock set back", MesureOf(Measuring, -3700, ReadingOf(40000, 50000), ReadingOf(39000, 50000)), "-1:-1", "40000",
       " 80.00", "-1000", " -2.00", "-", "-"},
      {"charging past a wrapped difference",
       MesureOf(Measuring, 3600, ReadingOf(0, 50000), ReadingOf(4294967295u, 50000)), "01:00", "0", "  0.00", "-1",
       "8589934.59", "    -1", "8589934.59"},
      {"idle shows placeholders", MesureOf(Idle, 1800, ReadingOf(40000, 50000), ReadingOf(39500, 50000)), "-", "-", "-",
       "-", "-", "-", "-"},
      {"start without full capacity", MesureOf(Measuring, 1800, ReadingOf(40000, 0), ReadingOf(39500, 50000)), "00:30",
       "40000", "-", "-500", "-", " -1000", "-"},
      {"all-zero record, measuring", MesureOf(Measuring, 0, BatteryReading{}, BatteryReading{}), "00:00", "0", "-", "0",
       "-", "-", "-"},
  };
  for (const CellCase& c : cases) {
    // Names the row in a failure message, since the expectations below are shared by the whole
    // table.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.mesure.FormatElapsed(), QString::fromUtf8(c.elapsed));
    EXPECT_EQ(c.mesure.FormatStartCapacity(), QString::fromUtf8(c.startCapacity));
    EXPECT_EQ(c.mesure.FormatStartPercent(), QString::fromUtf8(c.startPercent));
    EXPECT_EQ(c.mesure.FormatTotalChange(), QString::fromUtf8(c.change));
    EXPECT_EQ(c.mesure.FormatTotalChangePercent(), QString::fromUtf8(c.changePercent));
    EXPECT_EQ(c.mesure.FormatChangePerHour(), QString::fromUtf8(c.perHour));
    EXPECT_EQ(c.mesure.FormatPercentPerHour(), QString::fromUtf8(c.percentPerHour));
  }
}

TEST(MesureFigures, PerHourStatisticsAreZeroWithoutElapsedTime) {
  // With no elapsed time the total change still counts, but the hourly figures are a plain 0.0
  // instead of a division by zero. The cells differ here: they show a dash until 60 s have passed.
  const BatteryMesure m = MesureOf(Measuring, 0, ReadingOf(40000, 50000), ReadingOf(30000, 50000));
  EXPECT_EQ(m.TotalChange(), -10000);
  EXPECT_EQ(m.ChangePerHour(), 0.0);
  EXPECT_EQ(m.PercentPerHour(), 0.0);
  // Two hours: -10000 / 2 is -5000 an hour, and the fall from 80 to 60 percent is -20 / 2, or -10
  // an hour.
  const BatteryMesure later = MesureOf(Measuring, 7200, ReadingOf(40000, 50000), ReadingOf(30000, 50000));
  EXPECT_DOUBLE_EQ(later.ChangePerHour(), -5000.0);
  EXPECT_DOUBLE_EQ(later.PercentPerHour(), -10.0);
}

TEST(MesureFigures, PercentOfZeroFullHasNoValue) {
  // NaN stands for "no value", even for 0 of 0, so callers must not compare the result with a
  // number.
  EXPECT_TRUE(std::isnan(PercentOf(100, 0)));
  EXPECT_TRUE(std::isnan(PercentOf(0, 0)));
  EXPECT_DOUBLE_EQ(PercentOf(4294967295u, 4294967295u), 100.0) << "both taken as unsigned";
  // A figure that is not finite becomes a dash whatever its format, and the dash is not padded to
  // the width.
  EXPECT_EQ(FormatFigure("%6.2f", std::numeric_limits<double>::infinity()), QStringLiteral("-"));
}

TEST(MesureCells, StartTimeInLocalHoursAndMinutes) {
  BatteryMesure m;
  m.State = Stopped;
  // The 59 seconds are dropped, not rounded up, and the hour keeps its leading zero.
  m.StartTime = LocalTime(2026, 3, 7, 9, 5, 59);
  EXPECT_EQ(m.FormatStartTime(), QStringLiteral("09:05"));
  m.StartTime = LocalTime(2026, 12, 31, 23, 59, 0);
  EXPECT_EQ(m.FormatStartTime(), QStringLiteral("23:59"));
  // The year of this time does not fit the calendar fields, so the conversion to local time fails.
  m.StartTime = INT64_MAX;
  EXPECT_EQ(m.FormatStartTime(), QString()) << "a time without local form is an empty cell";
  // StartTime still has no local form here, so the dash shows that the idle state is tested before
  // the time is converted.
  m.State = Idle;
  EXPECT_EQ(m.FormatStartTime(), QStringLiteral("-"));
}

// A numeric locale with a decimal comma, built for the test: LOCPATH then
// names the folder that setlocale finds it in.
class CommaLocale {
 public:
  // Compiles a small locale source into the temporary folder, points LOCPATH at that folder and
  // then switches only the numeric category. LOCPATH has to be set before setlocale, which reads
  // it when it looks the name up.
  CommaLocale() {
    testsupport::WriteFile(
        m_dir / "comma.src",
        "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    // The output name contains a slash, so localedef writes to that folder instead of the system's
    // locale archive. The -c option makes it write the result even when it has warnings.
    const std::string command = "localedef -c -i " + (m_dir / "comma.src").string() + " -f UTF-8 " +
                                (m_dir / "comma").string() + " >/dev/null 2>&1";
    // The exit status decides nothing, as warnings can make it nonzero although the locale was
    // written. Whether setlocale accepts the result is what counts.
    [[maybe_unused]] const int status = std::system(command.c_str());
    ::setenv("LOCPATH", m_dir.Path().c_str(), 1);
    m_active = std::setlocale(LC_NUMERIC, "comma") != nullptr;
  }
  // Leaves the process in the "C" numeric locale with LOCPATH unset, so later tests in the same
  // process are not affected. The body runs before m_dir is destroyed, so the locale is given up
  // while its files still exist.
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
  }
  bool Active() const { return m_active; }

 private:
  testsupport::TempDir m_dir;
  bool m_active = false;
};

TEST(MesureCells, NumbersIgnoreTheProcessLocale) {
  const BatteryMesure m = MesureOf(Measuring, 1800, ReadingOf(40000, 50000), ReadingOf(39500, 50000));
  // Has to live to the end of the test, as its destructor switches the decimal comma off again.
  CommaLocale comma;
  ASSERT_TRUE(comma.Active()) << "localedef (package locales) builds the test locale";
  // Makes sure the comma is really in force. Without this check the expectations below could pass
  // under a locale that uses a point.
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  EXPECT_EQ(m.FormatTotalChangePercent(), QStringLiteral(" -1.00"));
  EXPECT_EQ(m.FormatPercentPerHour(), QStringLiteral(" -2.00"));
  EXPECT_EQ(FormatFigure("%0.2f", 87.5), QStringLiteral("87.50"));
}

TEST(MesureSample, TakesTheReadingWholeAndTheClock) {
  platform::SettableClock clock(1'900'000'000);
  // Declared after the clock it refers to, so it is destroyed first and the clock outlives its
  // installation.
  platform::ScopedService<platform::Clock> installed(clock);
  BatteryMesure m;
  BatteryReading r = ReadingOf(1234, 5678);
  r.Rate = -8514;
  // An error code in the reading does not keep Sample from taking it.
  r.StatusError = 31;
  m.Sample(r);
  EXPECT_EQ(m.LastTime, 1'900'000'000);
  // Compares the whole structure byte by byte, so a field that Sample failed to copy would show up
  // without being named here.
  EXPECT_EQ(std::memcmp(&m.LastReading, &r, sizeof r), 0);
  EXPECT_EQ(m.State, Idle) << "sampling leaves the state alone";
}

TEST(MesureRestart, StartsAfreshFromTheReadingAndKeepsTheLastSample) {
  testsupport::TempDir dir;
  const std::string directory = dir.Path().string() + "/";
  platform::SettableClock clock(1'900'000'000);
  platform::ScopedService<platform::Clock> installed(clock);
  // Restart has to give the same result from each of the three states, including a measurement
  // that is already running.
  for (std::int32_t from : {Idle, Measuring, Stopped}) {
    SCOPED_TRACE(from);
    BatteryMesure m = MesureOf(from, 500, ReadingOf(40000, 50000), ReadingOf(39000, 50000));
    const BatteryMesure before = m;
    // Old content is put in place first, so the comparison at the end holds only if Restart has
    // replaced the file.
    testsupport::WriteFile(dir / kMesureFileName, "stale");
    const BatteryReading now = ReadingOf(30000, 48000);
    m.Restart(now, directory);
    EXPECT_EQ(m.State, Measuring);
    EXPECT_EQ(m.StartTime, clock.NowUtcSeconds());
    EXPECT_EQ(m.StartReading.Capacity, 30000u);
    EXPECT_EQ(m.LastTime, before.LastTime);
    EXPECT_EQ(m.LastReading.Capacity, before.LastReading.Capacity);
    // The file must match the measurement as it stands after the call, so Restart has to set the
    // state, start time and start reading before it saves.
    EXPECT_EQ(testsupport::ReadFile(dir / kMesureFileName), EncodeMesureRecord(MakeMesureRecord(m)));
    // Gives the next round another start time, so a value left from the round before cannot pass.
    clock.Advance(60);
  }
}

}  // namespace

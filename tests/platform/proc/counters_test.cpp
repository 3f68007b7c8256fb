/*
 * Checks the /proc/stat parser and the performance counters built on /proc, which are addressed by
 * Windows-style paths. The CountersTest tests point the counters at a temporary directory laid out
 * like /proc and give them a clock that moves only when told. The usual course is to add counters
 * to a query, write a file, collect, and read the values. Shares and rates compare two collections
 * of the same query, while memory and system figures need one. The last test runs against the
 * machine's real /proc.
 */
#include "platform/proc/PerformanceCounters.h"
#include "platform/proc/ProcParsers.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace platform;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The counters' clock runs in nanoseconds, so this is one second of it.
constexpr std::int64_t kSecond = 1'000'000'000;
const char* const kTotalBusy = "\\Processor(_Total)\\% Processor Time";

std::filesystem::path FixtureRoot() { return testsupport::SourceDir() / "platform" / "proc" / "fixtures" / "proc"; }

// A /proc/stat with the given aggregate fields, processor lines ("cpu0 ...")
// and context switch count, in the kernel's layout.
std::string StatText(const std::string& total, const std::vector<std::string>& cpuLines = {}, std::uint64_t ctxt = 0) {
  // The aggregate line has two spaces after cpu, where a processor line has its number and one
  // space. The intr line stands between the processors and ctxt, so the parser has to step over a
  // line it does not use before it finds the count.
  std::string text = "cpu  " + total + "\n";
  for (const std::string& line : cpuLines) text += line + "\n";
  text += "intr 1000 0 0 12\nctxt " + std::to_string(ctxt) + "\nbtime 1765961211\nprocesses 4000\n";
  return text;
}

// The order of the members matters: counters is built from root's path and a lambda that reads
// now, so both are declared before it and outlive it. The directory starts empty, so a test writes
// the files its counters read, or expects the collection to fail. GoogleTest builds a new fixture
// for each test, so no sample or handle passes from one to the next.
class CountersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(counters.OpenQuery(&query), ERROR_SUCCESS); }

  void WriteStat(const std::string& text) { WriteFile(root / "stat", text); }

  CounterHandle Add(const std::string& path, QueryHandle into) {
    CounterHandle counter{};
    // This has to be EXPECT, because a fatal ASSERT returns without a value and cannot be used in
    // a function that returns one. After a failure the test goes on with whatever handle it got.
    EXPECT_EQ(counters.AddCounter(into, path, &counter), ERROR_SUCCESS) << path;
    return counter;
  }
  CounterHandle Add(const std::string& path) { return Add(path, query); }

  // The clock moves before the collection, so by default two in a row lie one second apart and the
  // gain of a count equals its rate. Tests pass another step to check the division, and 0 to check
  // that standing time is handled.
  PDH_STATUS Collect(QueryHandle q, std::int64_t advance = kSecond) {
    now += advance;
    return counters.CollectQueryData(q);
  }
  PDH_STATUS Collect() { return Collect(query); }

  // The formatted value, or NaN with the failure recorded when there is none.
  double Value(CounterHandle counter, std::uint32_t format = PDH_FMT_DOUBLE) {
    PDH_FMT_COUNTERVALUE value;
    const PDH_STATUS status = counters.GetFormattedCounterValue(counter, format, &value);
    EXPECT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(value.CStatus, PDH_CSTATUS_VALID_DATA);
    // NaN equals nothing, so the caller's comparison fails as well and cannot match an expected
    // value by chance.
    return status == ERROR_SUCCESS ? value.doubleValue : std::nan("");
  }

  void ExpectNoValue(CounterHandle counter) {
    // Starts out valid with a number in it, so the check below passes only if the call itself
    // marks the value as invalid.
    PDH_FMT_COUNTERVALUE value{PDH_CSTATUS_VALID_DATA, 42.0};
    EXPECT_EQ(counters.GetFormattedCounterValue(counter, PDH_FMT_DOUBLE, &value), PDH_INVALID_DATA);
    EXPECT_EQ(value.CStatus, PDH_CSTATUS_INVALID_DATA);
  }

  TempDir root;
  std::int64_t now = 5 * kSecond;
  ProcPerformanceCounters counters{root.Path(), [this] { return now; }};
  QueryHandle query{};
};

// --- /proc/stat parsing -----------------------------------------------------

TEST(ProcStatParser, ReadsAggregateProcessorsAndContextSwitchesOfACapture) {
  proc::StatSample sample;
  ASSERT_TRUE(proc::ParseStat(testsupport::ReadFile(FixtureRoot() / "stat"), sample));
  EXPECT_EQ(sample.total.user, 84923u);
  EXPECT_EQ(sample.total.nice, 1204u);
  EXPECT_EQ(sample.total.idle, 2311846u);
  EXPECT_EQ(sample.total.iowait, 5120u);
  EXPECT_EQ(sample.total.softirq, 2231u);
  EXPECT_EQ(sample.total.steal, 318u);
  // The slots are indexed by processor number and not by the order of the lines: processors 0, 1
  // and 3 make four slots, with slot 2 left empty.
  ASSERT_EQ(sample.cpus.size(), 4u);
  EXPECT_TRUE(sample.cpus[0] && sample.cpus[1] && sample.cpus[3]);
  EXPECT_FALSE(sample.cpus[2]) << "cpu2 is offline in the capture";
  EXPECT_EQ(sample.cpus[3]->system, 7544u);
  EXPECT_EQ(sample.contextSwitches, 9132774u);
}

TEST(ProcStatParser, ToleratesOldAndDamagedText) {
  struct Case {
    const char* name;
    const char* text;
    bool ok;
    std::size_t cpuSlots;
    std::uint64_t totalIdle;
  };
  // Only the aggregate line decides about failure: it needs at least four fields, and a letter
  // among those spoils it. A bad processor line costs just that processor, so the damaged cpu1
  // leaves the one slot of cpu0. The number 99999999 gets no slot, since a list long enough to
  // hold it would take a great deal of memory. Of two aggregate lines the first wins, which makes
  // idle 4 and not 8.
  const Case cases[] = {
      {"no aggregate line", "cpu0 1 2 3 4\nctxt 5\n", false, 0, 0},
      {"aggregate with letters", "cpu  1 2 x 4\n", false, 0, 0},
      {"aggregate with three fields", "cpu  1 2 3\n", false, 0, 0},
      {"four fields of a 2.4 kernel", "cpu  1 2 3 4", true, 0, 4},
      {"damaged processor line is left out", "cpu  1 2 3 4\ncpu0 1 2 3 4\ncpu1 1 z 3 4\n", true, 1, 4},
      {"implausible processor number ignored", "cpu  1 2 3 4\ncpu99999999 1 2 3 4\n", true, 0, 4},
      {"other cpu-named lines ignored", "cpufreq 9 9 9 9\ncpu  1 2 3 4\n", true, 0, 4},
      {"second aggregate line ignored", "cpu  1 2 3 4\ncpu  5 6 7 8\n", true, 0, 4},
      {"empty", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    proc::StatSample sample;
    EXPECT_EQ(proc::ParseStat(c.text, sample), c.ok) << c.name;
    // What a refused text leaves in the sample is not specified here, so the last two columns of
    // those cases are not looked at.
    if (!c.ok) continue;
    EXPECT_EQ(sample.cpus.size(), c.cpuSlots) << c.name;
    EXPECT_EQ(sample.total.idle, c.totalIdle) << c.name;
  }
}

TEST(ProcStatParser, TakesOnlyThePartsAskedFor) {
  struct Case {
    const char* name;
    unsigned parts;
    bool processors;
    bool contextSwitches;
  };
  const Case cases[] = {
      {"the aggregate line alone", proc::kStatTotalOnly, false, false},
      {"with the processors", proc::kStatProcessors, true, false},
      {"with the context switches", proc::kStatContextSwitches, false, true},
      {"everything", proc::kStatAll, true, true},
  };
  const std::string capture = testsupport::ReadFile(FixtureRoot() / "stat");
  for (const Case& c : cases) {
    proc::StatSample sample;
    // A sample parsed before with everything keeps nothing of it.
    ASSERT_TRUE(proc::ParseStat(capture, sample));
    // The call above has filled every part, so processors or context switches not asked for this
    // time must be cleared, not merely skipped. The aggregate line is read for each of the four
    // choices.
    ASSERT_TRUE(proc::ParseStat(capture, sample, c.parts)) << c.name;
    EXPECT_EQ(sample.total.idle, 2311846u) << c.name;
    EXPECT_EQ(sample.cpus.size(), c.processors ? 4u : 0u) << c.name;
    EXPECT_EQ(sample.contextSwitches.has_value(), c.contextSwitches) << c.name;
  }
}

// --- processor shares ---------------------------------------------------------

TEST_F(CountersTest, FirstCollectionHasNoValueYet) {
  WriteStat(StatText("100 0 50 800 10 0 0 0 0 0"));
  const CounterHandle busy = Add(kTotalBusy);
  ExpectNoValue(busy);
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  // One sample holds only running totals; a share needs a second one to subtract it from.
  ExpectNoValue(busy);
}

TEST_F(CountersTest, BusyShareBetweenTwoCollections) {
  // Fields: user nice system idle iowait irq softirq steal guest guest_nice.
  struct Case {
    const char* name;
    const char* before;
    const char* after;
    double busy;
  };
  // The share is the busy ticks gained between the samples over all ticks gained, times 100. In
  // the running system user gains 30, system 10 and idle 60, so it is 40 of 100. The kernel has
  // already counted guest time in user and nice: 40 + 10 busy of 100 gives 50, where adding the
  // guest fields again would give 100 of 150. When iowait falls from 50 to 40 its gain is taken as
  // 0, leaving 25 of 100. With no ticks at all the answer is 0, not a division by zero.
  const Case cases[] = {
      {"user and system", "0 0 0 0 0 0 0 0 0 0", "30 0 10 60 0 0 0 0 0 0", 40.0},
      {"from a running system", "100 5 50 1000 10 1 1 0 0 0", "130 5 60 1060 10 1 1 0 0 0", 40.0},
      {"nice is busy", "0 0 0 0 0 0 0 0 0 0", "10 20 0 70 0 0 0 0 0 0", 30.0},
      {"iowait counts as idle", "0 0 0 0 0 0 0 0 0 0", "20 0 0 50 30 0 0 0 0 0", 20.0},
      {"steal counts as busy", "0 0 0 0 0 0 0 0 0 0", "10 0 0 70 0 0 0 20 0 0", 30.0},
      {"interrupts are busy", "0 0 0 0 0 0 0 0 0 0", "0 0 0 50 0 25 25 0 0 0", 50.0},
      {"guest time is inside user already", "0 0 0 0 0 0 0 0 0 0", "40 10 0 50 0 0 0 0 40 10", 50.0},
      {"all idle", "0 0 0 0 0 0 0 0 0 0", "0 0 0 100 0 0 0 0 0 0", 0.0},
      {"all busy", "0 0 0 0 0 0 0 0 0 0", "60 0 40 0 0 0 0 0 0 0", 100.0},
      {"no ticks between the samples", "7 0 3 90 0 0 0 0 0 0", "7 0 3 90 0 0 0 0 0 0", 0.0},
      {"iowait going backwards counts as none", "0 0 0 0 50 0 0 0 0 0", "25 0 0 75 40 0 0 0 0 0", 25.0},
      {"four fields only", "0 0 0 0", "1 1 1 1", 75.0},
  };
  for (const Case& c : cases) {
    // The checks inside Value do not know which case is running; the trace adds its name to their
    // failures.
    SCOPED_TRACE(c.name);
    // Each case has a query of its own, so no sample of the case before can enter its difference.
    QueryHandle q{};
    ASSERT_EQ(counters.OpenQuery(&q), ERROR_SUCCESS);
    const CounterHandle busy = Add(kTotalBusy, q);
    WriteStat(StatText(c.before));
    ASSERT_EQ(Collect(q), ERROR_SUCCESS);
    WriteStat(StatText(c.after));
    ASSERT_EQ(Collect(q), ERROR_SUCCESS);
    EXPECT_DOUBLE_EQ(Value(busy), c.busy);
    EXPECT_EQ(counters.CloseQuery(q), ERROR_SUCCESS);
  }
}

// Processor time is everything except idle and iowait: 250 - 140 = 110 ticks, or 44%. Privileged
// time takes in irq and softirq along with system, 30 + 5 + 15 = 50 ticks or 20%, and those two
// also show up alone as 2% and 6%. The 30 stolen ticks, 12%, appear only in processor time, which
// is why user 12 and privileged 20 do not add up to 44.
TEST_F(CountersTest, ProcessorTimeSplitsIntoItsParts) {
  // Δ user+nice 30, system 30, idle+iowait 140, irq 5, softirq 15, steal 30:
  // 250 ticks.
  const struct {
    const char* counter;
    double expected;
  } cases[] = {
      {"% Processor Time", 44.0},  {"% Idle Time", 56.0},     {"% User Time", 12.0},
      {"% Privileged Time", 20.0}, {"% Interrupt Time", 2.0}, {"% DPC Time", 6.0},
  };
  // All six counters sit in one query and so are worked out from the same two samples.
  std::vector<CounterHandle> handles;
  for (const auto& c : cases) handles.push_back(Add(std::string("\\Processor(_Total)\\") + c.counter));
  WriteStat(StatText("0 0 0 0 0 0 0 0 0 0"));
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  WriteStat(StatText("10 20 30 100 40 5 15 30 0 0"));
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  for (std::size_t i = 0; i < handles.size(); ++i)
    EXPECT_DOUBLE_EQ(Value(handles[i]), cases[i].expected) << cases[i].counter;
}

TEST_F(CountersTest, EachProcessorHasItsOwnInstance) {
  // This has to be written before the counters are added, because a numbered instance is accepted
  // only if its processor has a line in stat at that moment.
  WriteStat(StatText("0 0 0 0 0 0 0 0 0 0", {"cpu0 0 0 0 0 0 0 0 0 0 0", "cpu1 0 0 0 0 0 0 0 0 0 0"}));
  const CounterHandle cpu0 = Add("\\Processor(0)\\% Processor Time");
  const CounterHandle cpu1 = Add("\\Processor(1)\\% Processor Time");
  const CounterHandle total = Add(kTotalBusy);
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  // cpu0 gains 90 busy ticks of 100 and cpu1 10 of 100; the aggregate line gains 100 of 200, hence
  // 50.
  WriteStat(StatText("100 0 0 100 0 0 0 0 0 0", {"cpu0 90 0 0 10 0 0 0 0 0 0", "cpu1 10 0 0 90 0 0 0 0 0 0"}));
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  EXPECT_DOUBLE_EQ(Value(cpu0), 90.0);
  EXPECT_DOUBLE_EQ(Value(cpu1), 10.0);
  EXPECT_DOUBLE_EQ(Value(total), 50.0);

  // cpu1 goes offline: its line disappears, the others go on.
  WriteStat(StatText("190 0 0 110 0 0 0 0 0 0", {"cpu0 180 0 0 20 0 0 0 0 0 0"}));
  // A vanished processor line is not a failed collection. cpu0 and the aggregate each gain 90 busy
  // and 10 idle ticks, so both stay at 90, while cpu1 has an earlier sample and no later one.
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  EXPECT_NEAR(Value(cpu0), 90.0, 1e-9);
  ExpectNoValue(cpu1);
  EXPECT_NEAR(Value(total), 90.0, 1e-9);

  // Back online: a value again once both samples have the line.
  WriteStat(StatText("200 0 0 200 0 0 0 0 0 0", {"cpu0 190 0 0 30 0 0 0 0 0 0", "cpu1 10 0 0 90 0 0 0 0 0 0"}));
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  // The sample before this one lacks cpu1. Its line repeats the 10 and 90 from before the outage,
  // so a comparison with that older sample would show up here as a value of 0.
  ExpectNoValue(cpu1);
  WriteStat(StatText("210 0 0 290 0 0 0 0 0 0", {"cpu0 190 0 0 120 0 0 0 0 0 0", "cpu1 20 0 0 90 0 0 0 0 0 0"}));
  // cpu1 gains 10 busy ticks and no idle ones, so 100; cpu0 gains 90 idle ticks only, so 0.
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  EXPECT_DOUBLE_EQ(Value(cpu1), 100.0);
  EXPECT_DOUBLE_EQ(Value(cpu0), 0.0);
}

// A query of the total alone reads only the aggregate line; counters added
// to it later still have a value as soon as the total has, from the same
// two collections.
TEST_F(CountersTest, CounterAddedToARunningQueryHasItsValueAtOnce) {
  const CounterHandle total = Add(kTotalBusy);
  WriteStat(StatText("0 0 0 0", {"cpu0 0 0 0 0", "cpu1 0 0 0 0"}, 1000));
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  WriteStat(StatText("100 0 0 100", {"cpu0 75 0 0 25", "cpu1 25 0 0 75"}, 3000));
  // Two seconds pass here, which turns the 2000 additional context switches into 1000 per second.
  ASSERT_EQ(Collect(query, 2 * kSecond), ERROR_SUCCESS);
  EXPECT_DOUBLE_EQ(Value(total), 50.0);

  // No collection follows before the value is read, so the processor lines must be recoverable
  // from both samples already taken, although no counter had asked for them then. cpu0 gained 75
  // busy ticks of 100.
  const CounterHandle cpu0 = Add("\\Processor(0)\\% Processor Time");
  EXPECT_DOUBLE_EQ(Value(cpu0), 75.0);
  const CounterHandle rate = Add("\\System\\Context Switches/sec");
  EXPECT_DOUBLE_EQ(Value(rate), 1000.0);
  const CounterHandle cpu1 = Add("\\Processor(1)\\% Processor Time");
  EXPECT_DOUBLE_EQ(Value(cpu1), 25.0);

  // From here on the late counters are served like the first one. The aggregate gains 100 busy
  // ticks of 200, cpu0 gains 50 idle ticks and nothing else, cpu1 gains 100 busy ticks and nothing
  // else, and 500 switches fall in one second.
  WriteStat(StatText("200 0 0 200", {"cpu0 75 0 0 75", "cpu1 125 0 0 75"}, 3500));
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  EXPECT_DOUBLE_EQ(Value(total), 50.0);
  EXPECT_DOUBLE_EQ(Value(cpu0), 0.0);
  EXPECT_DOUBLE_EQ(Value(cpu1), 100.0);
  EXPECT_DOUBLE_EQ(Value(rate), 500.0);
}

// --- rates, memory and system counters ------------------------------------------

TEST_F(CountersTest, ContextSwitchesPerSecondUseTheCollectionTimes) {
  const CounterHandle rate = Add("\\System\\Context Switches/sec");
  WriteStat(StatText("0 0 0 0", {}, 1000));
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  ExpectNoValue(rate);
  WriteStat(StatText("0 0 0 0", {}, 4000));
  // 3000 switches in 1.5 s and then 500 in 0.25 s both make 2000: the divisor is the time between
  // the two collections, not a fixed interval.
  ASSERT_EQ(Collect(query, kSecond * 3 / 2), ERROR_SUCCESS);
  EXPECT_DOUBLE_EQ(Value(rate), 2000.0);
  WriteStat(StatText("0 0 0 0", {}, 4500));
  ASSERT_EQ(Collect(query, kSecond / 4), ERROR_SUCCESS);
  EXPECT_DOUBLE_EQ(Value(rate), 2000.0);
  WriteStat(StatText("0 0 0 0", {}, 4600));
  // The count rises by 100 while the clock stands still. The rate is then a valid 0, not an
  // infinite value or a missing one.
  ASSERT_EQ(Collect(query, 0), ERROR_SUCCESS);
  EXPECT_DOUBLE_EQ(Value(rate), 0.0) << "no time has passed";
}

TEST_F(CountersTest, MemoryCountersHaveAValueAfterOneCollection) {
  WriteFile(root / "meminfo",
            "MemTotal:        8000000 kB\nMemFree:  1000000 kB\nMemAvailable:    3000000 kB\n"
            "CommitLimit:     4000000 kB\nCommitted_AS:    5000000 kB\n");
  // meminfo counts in units of 1024 bytes, so 3000000 kB available is 3072000000 bytes; it is
  // taken from MemAvailable and not from MemFree. Megabytes are cut to whole ones: 3000000 / 1024
  // = 2929.69 becomes 2929. Committed memory may exceed the limit, and 5000000 of 4000000 is 125%,
  // which is held at 100 unless the format also carries PDH_FMT_NOCAP100.
  const struct {
    const char* path;
    std::uint32_t format;
    double expected;
  } cases[] = {
      {"\\Memory\\Available Bytes", PDH_FMT_DOUBLE, 3072000000.0},
      {"\\Memory\\Available KBytes", PDH_FMT_DOUBLE, 3000000.0},
      {"\\Memory\\Available MBytes", PDH_FMT_DOUBLE, 2929.0},
      {"\\Memory\\Committed Bytes", PDH_FMT_DOUBLE, 5120000000.0},
      {"\\Memory\\Commit Limit", PDH_FMT_DOUBLE, 4096000000.0},
      {"\\Memory\\% Committed Bytes In Use", PDH_FMT_DOUBLE, 100.0},
      {"\\Memory\\% Committed Bytes In Use", PDH_FMT_DOUBLE | PDH_FMT_NOCAP100, 125.0},
  };
  std::vector<CounterHandle> handles;
  for (const auto& c : cases) handles.push_back(Add(c.path));
  // One collection is enough for these counters, but without any they have no value either.
  for (std::size_t i = 0; i < handles.size(); ++i) ExpectNoValue(handles[i]);
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  for (std::size_t i = 0; i < handles.size(); ++i)
    EXPECT_DOUBLE_EQ(Value(handles[i], cases[i].format), cases[i].expected) << cases[i].path;
}

TEST_F(CountersTest, SystemCountersCountProcessesThreadsAndUpTime) {
  // Only directories named entirely in digits count as processes: 1, 42 and 31337 make three,
  // while self, sys and 4x are passed over.
  for (const char* dir : {"1", "42", "31337", "self", "sys", "4x"}) std::filesystem::create_directories(root / dir);
  // The thread count is the number after the slash, 1187; the 3 before it covers only the runnable
  // ones.
  WriteFile(root / "loadavg", "0.52 0.58 0.59 3/1187 48213\n");
  WriteFile(root / "uptime", "86417.92 331204.51\n");
  const CounterHandle processes = Add("\\System\\Processes");
  const CounterHandle threads = Add("\\System\\Threads");
  const CounterHandle upTime = Add("\\System\\System Up Time");
  // There is no stat file in this test, and the collection still succeeds because no counter in
  // the query needs it.
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  EXPECT_DOUBLE_EQ(Value(processes), 3.0);
  EXPECT_DOUBLE_EQ(Value(threads), 1187.0);
  EXPECT_DOUBLE_EQ(Value(upTime), 86417.92);
}

TEST_F(CountersTest, QueriesKeepTheirOwnSamples) {
  const CounterHandle early = Add(kTotalBusy);
  WriteStat(StatText("0 0 0 0 0 0 0 0 0 0"));
  ASSERT_EQ(Collect(), ERROR_SUCCESS);

  QueryHandle other{};
  ASSERT_EQ(counters.OpenQuery(&other), ERROR_SUCCESS);
  const CounterHandle late = Add(kTotalBusy, other);
  WriteStat(StatText("50 0 0 50 0 0 0 0 0 0"));
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  ASSERT_EQ(Collect(other), ERROR_SUCCESS);
  WriteStat(StatText("50 0 0 150 0 0 0 0 0 0"));
  ASSERT_EQ(Collect(other), ERROR_SUCCESS);

  // The query of early went from nothing to 50 busy and 50 idle ticks, so 50%. The third text was
  // collected only by other, which saw 100 more idle ticks and no busy ones, so 0%. Samples shared
  // between the queries would mix the two up.
  EXPECT_DOUBLE_EQ(Value(early), 50.0);
  EXPECT_DOUBLE_EQ(Value(late), 0.0);
}

// --- paths ------------------------------------------------------------------------

TEST_F(CountersTest, UnknownOrMalformedPathsAreRefused) {
  WriteStat(StatText("0 0 0 0", {"cpu0 0 0 0 0", "cpu1 0 0 0 0"}));
  // A path reads \object(instance)\counter, with \\machine allowed in front, and the status tells
  // which part was refused. Text that does not have this shape is PDH_CSTATUS_BAD_COUNTERNAME,
  // whatever names it contains. A counter must belong to its own object, so processor time under
  // Memory is unknown. Processor needs an instance and Memory must not have one; the number has to
  // be written plainly, so 01 is not 1, and the wildcard is not expanded.
  const struct {
    const char* path;
    PDH_STATUS status;
  } cases[] = {
      {"\\Processr(_Total)\\% Processor Time", PDH_CSTATUS_NO_OBJECT},
      {"\\PhysicalDisk(_Total)\\% Disk Time", PDH_CSTATUS_NO_OBJECT},
      {"\\Processor(_Total)\\% Processer Time", PDH_CSTATUS_NO_COUNTER},
      {"\\Memory\\% Processor Time", PDH_CSTATUS_NO_COUNTER},
      {"\\Processor(_Total)\\% Processor Time\\x", PDH_CSTATUS_NO_COUNTER},
      {"\\Processor(2)\\% Processor Time", PDH_CSTATUS_NO_INSTANCE},
      {"\\Processor(01)\\% Processor Time", PDH_CSTATUS_NO_INSTANCE},
      {"\\Processor(-1)\\% Processor Time", PDH_CSTATUS_NO_INSTANCE},
      {"\\Processor(*)\\% Processor Time", PDH_CSTATUS_NO_INSTANCE},
      {"\\Processor\\% Processor Time", PDH_CSTATUS_NO_INSTANCE},
      {"\\Memory(0)\\Available Bytes", PDH_CSTATUS_NO_INSTANCE},
      {"\\\\no-such-machine.invalid\\Processor(_Total)\\% Processor Time", PDH_CSTATUS_NO_MACHINE},
      {"", PDH_CSTATUS_BAD_COUNTERNAME},
      {"Processor(_Total)\\% Processor Time", PDH_CSTATUS_BAD_COUNTERNAME},
      {"\\Processor(_Total)", PDH_CSTATUS_BAD_COUNTERNAME},
      {"\\Processor(_Total)\\", PDH_CSTATUS_BAD_COUNTERNAME},
      {"\\Processor(_Total\\% Processor Time", PDH_CSTATUS_BAD_COUNTERNAME},
      {"\\Processor()\\% Processor Time", PDH_CSTATUS_BAD_COUNTERNAME},
      {"\\(_Total)\\% Processor Time", PDH_CSTATUS_BAD_COUNTERNAME},
      {"\\\\", PDH_CSTATUS_BAD_COUNTERNAME},
      {"\\\\\\Processor(_Total)\\% Processor Time", PDH_CSTATUS_BAD_COUNTERNAME},
      {"\\\\localhost", PDH_CSTATUS_BAD_COUNTERNAME},
  };
  for (const auto& c : cases) {
    // Preset to a handle that is not empty, so the check below shows that a refused path clears
    // the caller's variable.
    CounterHandle counter{static_cast<CounterHandle>(77)};
    EXPECT_EQ(counters.AddCounter(query, c.path, &counter), c.status) << c.path;
    EXPECT_EQ(counter, CounterHandle{}) << c.path;
  }
  EXPECT_EQ(Collect(), PDH_NO_DATA) << "refused paths add nothing to the query";

  // Processor instances are those online when the counter is added.
  CounterHandle counter{};
  EXPECT_EQ(counters.AddCounter(query, "\\Processor(1)\\% Processor Time", &counter), ERROR_SUCCESS);
  WriteStat(StatText("0 0 0 0", {"cpu0 0 0 0 0"}));
  // The same path was accepted two lines up; with the line of cpu1 gone from stat it no longer is.
  EXPECT_EQ(counters.AddCounter(query, "\\Processor(1)\\% Processor Time", &counter), PDH_CSTATUS_NO_INSTANCE);
  std::filesystem::remove(root / "stat");
  // Without a stat file no processor can be confirmed as online, not even cpu0.
  EXPECT_EQ(counters.AddCounter(query, "\\Processor(0)\\% Processor Time", &counter), PDH_CSTATUS_NO_INSTANCE);
  EXPECT_EQ(counters.AddCounter(query, kTotalBusy, &counter), ERROR_SUCCESS) << "_Total needs no sample to be added";
}

TEST_F(CountersTest, PathsMatchWithoutRegardToCase) {
  WriteStat(StatText("0 0 0 0", {"cpu0 0 0 0 0"}));
  char host[256] = {};
  // The length passed leaves the last byte of the zeroed array untouched, so the name is
  // terminated even if gethostname has to cut it.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  std::string upperHost = host;
  std::transform(upperHost.begin(), upperHost.end(), upperHost.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  const std::string paths[] = {
      "\\processor(_total)\\% processor time",
      "\\PROCESSOR(_TOTAL)\\% PROCESSOR TIME",
      "\\Processor(0)\\% dpc time",
      "\\memory\\available bytes",
      "\\SYSTEM\\context switches/SEC",
      "\\\\localhost\\Processor(_Total)\\% Processor Time",
      "\\\\LocalHost\\Memory\\Commit Limit",
      "\\\\" + upperHost + "\\Processor(_Total)\\% Processor Time",
  };
  // Add itself expects success and prints the path, so nothing more is checked here.
  for (const std::string& path : paths) Add(path);
}

TEST(CounterEnumeration, ListsEveryPathItAcceptsWithTheOnlineProcessors) {
  ProcPerformanceCounters counters(FixtureRoot());
  const std::vector<CounterObject> objects = counters.EnumObjects();
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].name, "Processor");
  // The capture has no line for cpu2, so the list jumps from 1 to 3, and _Total comes after the
  // numbers.
  EXPECT_EQ(objects[0].instances, (std::vector<std::string>{"0", "1", "3", "_Total"}));
  EXPECT_TRUE(objects[1].instances.empty());

  const std::vector<std::string> paths = counters.ListCounterPaths();
  // Six processor counters for each of four instances, then six for memory and four for the
  // system: 34 paths.
  EXPECT_EQ(paths.size(), 6u * 4u + 6u + 4u);
  EXPECT_NE(std::find(paths.begin(), paths.end(), kTotalBusy), paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), "\\Memory\\Available Bytes"), paths.end());
  QueryHandle query{};
  ASSERT_EQ(counters.OpenQuery(&query), ERROR_SUCCESS);
  // Each listed path goes back through AddCounter, which keeps the list and the path matching from
  // drifting apart.
  for (const std::string& path : paths) {
    CounterHandle counter{};
    EXPECT_EQ(counters.AddCounter(query, path, &counter), ERROR_SUCCESS) << path;
  }
}

// --- handles and failures -------------------------------------------------------

TEST_F(CountersTest, EmptyHandlesFailQuietly) {
  CounterHandle counter{};
  PDH_FMT_COUNTERVALUE value{PDH_CSTATUS_VALID_DATA, 12.5};
  EXPECT_EQ(counters.AddCounter(QueryHandle{}, kTotalBusy, &counter), PDH_INVALID_HANDLE);
  EXPECT_EQ(counter, CounterHandle{});
  EXPECT_EQ(counters.CollectQueryData(QueryHandle{}), PDH_INVALID_HANDLE);
  EXPECT_EQ(counters.GetFormattedCounterValue(CounterHandle{}, PDH_FMT_DOUBLE, &value), PDH_INVALID_HANDLE);
  // An invalid handle leaves the caller's value alone, whereas PDH_INVALID_DATA rewrites its
  // status.
  EXPECT_EQ(value.doubleValue, 12.5);
  EXPECT_EQ(counters.CloseQuery(QueryHandle{}), PDH_INVALID_HANDLE);
  EXPECT_EQ(counters.OpenQuery(nullptr), PDH_INVALID_ARGUMENT);
  EXPECT_EQ(counters.AddCounter(query, kTotalBusy, nullptr), PDH_INVALID_ARGUMENT);
}

TEST_F(CountersTest, ClosedQueryAndItsCountersStayInvalid) {
  WriteStat(StatText("0 0 0 0"));
  const CounterHandle busy = Add(kTotalBusy);
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  // With two collections busy would have a value, so the refusals below come from the closed query
  // and not from a lack of samples.
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  ASSERT_EQ(counters.CloseQuery(query), ERROR_SUCCESS);

  CounterHandle counter{};
  PDH_FMT_COUNTERVALUE value;
  EXPECT_EQ(counters.CollectQueryData(query), PDH_INVALID_HANDLE);
  EXPECT_EQ(counters.AddCounter(query, kTotalBusy, &counter), PDH_INVALID_HANDLE);
  EXPECT_EQ(counters.GetFormattedCounterValue(busy, PDH_FMT_DOUBLE, &value), PDH_INVALID_HANDLE);
  EXPECT_EQ(counters.CloseQuery(query), PDH_INVALID_HANDLE);

  // New handles never take the place of the closed ones.
  QueryHandle reopened{};
  ASSERT_EQ(counters.OpenQuery(&reopened), ERROR_SUCCESS);
  const CounterHandle again = Add(kTotalBusy, reopened);
  // Because handles are not used again, one that a caller kept past CloseQuery cannot come to mean
  // another query or counter.
  EXPECT_NE(reopened, query);
  EXPECT_NE(again, busy);
  EXPECT_EQ(counters.GetFormattedCounterValue(busy, PDH_FMT_DOUBLE, &value), PDH_INVALID_HANDLE);
}

TEST_F(CountersTest, OnlyDoubleFormattingIsOffered) {
  const CounterHandle busy = Add(kTotalBusy);
  PDH_FMT_COUNTERVALUE value;
  // Nothing has been collected, yet the answer is PDH_INVALID_ARGUMENT and not PDH_INVALID_DATA:
  // the arguments are checked before the samples.
  EXPECT_EQ(counters.GetFormattedCounterValue(busy, PDH_FMT_DOUBLE, nullptr), PDH_INVALID_ARGUMENT);
  EXPECT_EQ(counters.GetFormattedCounterValue(busy, 0x00000100 /* long */, &value), PDH_INVALID_ARGUMENT);
  // Asking for a double is not enough if the format also carries a bit that is not supported.
  EXPECT_EQ(counters.GetFormattedCounterValue(busy, PDH_FMT_DOUBLE | 0x00000400, &value), PDH_INVALID_ARGUMENT);
}

TEST_F(CountersTest, QueryWithoutCountersHasNoData) { EXPECT_EQ(Collect(), PDH_NO_DATA); }

TEST_F(CountersTest, UnreadableStatFailsTheCollectionUntilTwoGoodSamples) {
  const CounterHandle busy = Add(kTotalBusy);
  EXPECT_EQ(Collect(), PDH_NO_DATA) << "no stat file";
  ExpectNoValue(busy);

  WriteStat(StatText("0 0 0 0"));
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  // The failed collection left no sample to compare with, so this good one counts as the first.
  // The next adds 1 busy tick and 3 idle ones, 25%.
  ExpectNoValue(busy);
  WriteStat(StatText("1 0 0 3"));
  ASSERT_EQ(Collect(), ERROR_SUCCESS);
  EXPECT_DOUBLE_EQ(Value(busy), 25.0);

  // An empty file, a letter in the aggregate line, and no aggregate line at all. The 25 worked out
  // above must not stay readable after any of them.
  const char* const broken[] = {"", "cpu  1 2 x 4\n", "intr 5\nctxt 4\n"};
  for (const char* text : broken) {
    WriteStat(text);
    EXPECT_EQ(Collect(), PDH_NO_DATA) << text;
    ExpectNoValue(busy);
  }
  std::filesystem::remove(root / "stat");
  // A directory exists under the name but cannot be read as a file, which is a different failure
  // from a missing one.
  std::filesystem::create_directory(root / "stat");
  EXPECT_EQ(Collect(), PDH_NO_DATA) << "a directory in its place";
  ExpectNoValue(busy);
}

TEST_F(CountersTest, ASourceThatFailsDoesNotTakeTheOthersDown) {
  WriteFile(root / "meminfo", "MemTotal: 100 kB\nMemAvailable: 25 kB\n");
  const CounterHandle busy = Add(kTotalBusy);
  const CounterHandle available = Add("\\Memory\\Available Bytes");
  // No stat file was written, so the collection as a whole reports PDH_NO_DATA. meminfo was read
  // all the same and its counter has a value, so this status does not mean that each counter is
  // without one.
  EXPECT_EQ(Collect(), PDH_NO_DATA);
  ExpectNoValue(busy);
  EXPECT_DOUBLE_EQ(Value(available), 25.0 * 1024);
}

// --- the real system ---------------------------------------------------------------

TEST(SystemCounters, ProcessorLoadOfThisMachineIsAShare) {
  PerformanceCounters& counters = Service<PerformanceCounters>::Get();
  QueryHandle query{};
  ASSERT_EQ(counters.OpenQuery(&query), ERROR_SUCCESS);
  CounterHandle total{};
  CounterHandle first{};
  ASSERT_EQ(counters.AddCounter(query, kTotalBusy, &total), ERROR_SUCCESS);
  ASSERT_EQ(counters.AddCounter(query, "\\Processor(0)\\% Processor Time", &first), ERROR_SUCCESS);
  ASSERT_EQ(counters.CollectQueryData(query), ERROR_SUCCESS);
  ::usleep(20000);
  ASSERT_EQ(counters.CollectQueryData(query), ERROR_SUCCESS);
  // The load of the machine is unknown, so only the range of a percentage can be checked.
  for (CounterHandle counter : {total, first}) {
    PDH_FMT_COUNTERVALUE value;
    ASSERT_EQ(counters.GetFormattedCounterValue(counter, PDH_FMT_DOUBLE, &value), ERROR_SUCCESS);
    EXPECT_GE(value.doubleValue, 0.0);
    EXPECT_LE(value.doubleValue, 100.0);
  }
  // The counters object comes from the service and outlives this test, unlike the fixture's, so
  // the query is closed by hand.
  EXPECT_EQ(counters.CloseQuery(query), ERROR_SUCCESS);
}

}  // namespace

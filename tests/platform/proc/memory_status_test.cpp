/*
 * Checks how memory figures in the text format of /proc/meminfo become a MEMORYSTATUSEX record.
 * The parser tests feed strings straight to ParseMemInfo and AvailablePhysical. The others run
 * ProcMemoryStatus over a captured tree, over a temporary directory whose meminfo they rewrite,
 * and finally over the running machine. Except in that last test, records start out filled with a
 * mark, which shows both a field that was never written and a failed call that wrote something.
 */
#include "platform/proc/MemoryStatus.h"
#include "platform/proc/ProcParsers.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <optional>

using namespace platform;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

constexpr std::uint64_t kKiB = 1024;

std::filesystem::path FixtureRoot() { return testsupport::SourceDir() / "platform" / "proc" / "fixtures" / "proc"; }

// The length is valid and the other fields hold the mark, so a query accepts the record, yet a
// figure it forgets to set cannot pass for a real zero.
MEMORYSTATUSEX Sentinel() {
  constexpr std::uint64_t kMark = 0xA5A5A5A5A5A5A5A5u;
  return {sizeof(MEMORYSTATUSEX), 0xA5A5A5A5u, kMark, kMark, kMark, kMark, kMark, kMark, kMark};
}

// Comparing raw bytes works because the record has no padding: two 32-bit fields and seven 64-bit
// ones make exactly 64 bytes.
bool SameBytes(const MEMORYSTATUSEX& a, const MEMORYSTATUSEX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(MemInfoParser, ReadsTheFieldsInBytesAndSkipsWhatDoesNotParse) {
  using Field = std::optional<std::uint64_t> proc::MemInfo::*;
  struct Case {
    const char* name;
    const char* text;
    // A pointer to member, so that one table can check a different field in each row; a row looks
    // at that field alone.
    Field field;
    std::optional<std::uint64_t> expected;
  };
  // The limit cases sit on either side of 2^64 bytes: 18014398509481983 is 2^54 - 1, and times
  // 1024 that gives 2^64 - 1024, or UINT64_MAX - 1023. One kB more would be 2^64 itself, so the
  // field must come out empty, not wrapped to 0.
  const Case cases[] = {
      {"plain", "MemTotal:        8041316 kB\n", &proc::MemInfo::memTotal, 8041316 * kKiB},
      {"last line without line feed", "MemFree: 5 kB\nCached:  7 kB", &proc::MemInfo::cached, 7 * kKiB},
      {"underscore name", "Committed_AS:    9481612 kB\n", &proc::MemInfo::committedAs, 9481612 * kKiB},
      {"zero", "Buffers:  0 kB\n", &proc::MemInfo::buffers, 0},
      {"largest that fits", "MemTotal: 18014398509481983 kB\n", &proc::MemInfo::memTotal, UINT64_MAX - 1023},
      {"bytes overflow 64 bits", "MemTotal: 18014398509481984 kB\n", &proc::MemInfo::memTotal, std::nullopt},
      {"number overflows 64 bits", "MemTotal: 99999999999999999999999 kB\n", &proc::MemInfo::memTotal, std::nullopt},
      {"letters", "MemAvailable: abc kB\n", &proc::MemInfo::memAvailable, std::nullopt},
      {"digits run into letters", "MemAvailable: 12ab kB\n", &proc::MemInfo::memAvailable, std::nullopt},
      {"unknown unit", "MemFree: 12 MB\n", &proc::MemInfo::memFree, std::nullopt},
      {"no value", "Cached:\n", &proc::MemInfo::cached, std::nullopt},
      {"no colon", "MemTotal 100 kB\n", &proc::MemInfo::memTotal, std::nullopt},
      {"name must match whole", "MemTotalX: 100 kB\nSwapCached: 3 kB\n", &proc::MemInfo::memTotal, std::nullopt},
      {"prefix of a longer name", "SwapCached: 3 kB\n", &proc::MemInfo::cached, std::nullopt},
      {"first of two wins", "MemTotal: 100 kB\nMemTotal: 200 kB\n", &proc::MemInfo::memTotal, 100 * kKiB},
      {"garbage around", "\n\x01\x02:::\nMemFree:   42 kB\nrandom words\n", &proc::MemInfo::memFree, 42 * kKiB},
  };
  for (const Case& c : cases) {
    const proc::MemInfo info = proc::ParseMemInfo(c.text);
    EXPECT_EQ(info.*c.field, c.expected) << c.name;
  }
}

TEST(MemInfoParser, AvailableFallsBackToFreeBuffersAndCached) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::uint64_t> available;
  };
  // The estimate is free plus buffers plus cached, here 100 + 50 + 300 = 450 kB. Missing Buffers
  // count as nothing, but a missing MemFree or MemTotal leaves no answer. The cap at the total
  // would not hide a wrapped sum in the last case: twice 2^64 - 1024 wraps to 2^64 - 2048, which
  // is below the total and so would be returned.
  const Case cases[] = {
      {"MemAvailable given", "MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: 600 kB\nCached: 300 kB\n", 600 * kKiB},
      {"kernel before 3.14", "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 300 kB\n", 450 * kKiB},
      {"estimate without Buffers", "MemTotal: 1000 kB\nMemFree: 100 kB\nCached: 300 kB\n", 400 * kKiB},
      {"estimate capped at total", "MemTotal: 1000 kB\nMemFree: 900 kB\nBuffers: 50 kB\nCached: 300 kB\n", 1000 * kKiB},
      {"MemAvailable above total", "MemTotal: 1000 kB\nMemAvailable: 1200 kB\n", 1000 * kKiB},
      {"nothing to estimate from", "MemTotal: 1000 kB\nCached: 300 kB\n", std::nullopt},
      {"no total", "MemAvailable: 600 kB\n", std::nullopt},
      {"huge terms do not wrap",
       "MemTotal: 18014398509481983 kB\nMemFree: 18014398509481983 kB\nCached: 18014398509481983 kB\n",
       UINT64_MAX - 1023},
  };
  for (const Case& c : cases) EXPECT_EQ(proc::AvailablePhysical(proc::ParseMemInfo(c.text)), c.available) << c.name;
}

TEST(MemoryStatusTest, FillsEveryFieldFromACapture) {
  ProcMemoryStatus memory(FixtureRoot());
  MEMORYSTATUSEX status = Sentinel();
  ASSERT_TRUE(memory.GlobalMemoryStatusEx(status));
  EXPECT_EQ(status.dwLength, 64u);
  EXPECT_EQ(status.ullTotalPhys, 8041316 * kKiB);
  EXPECT_EQ(status.ullAvailPhys, 4825788 * kKiB);
  // Used memory is 8041316 - 4825788 = 3215528 kB, just under 40 percent, so a rounded result
  // would fail here.
  EXPECT_EQ(status.dwMemoryLoad, 39u);  // 39.98 truncated
  EXPECT_EQ(status.ullTotalPageFile, 6117804 * kKiB);
  EXPECT_EQ(status.ullAvailPageFile, 0u) << "committed is above the limit in the capture";
  EXPECT_GT(status.ullTotalVirtual, 0u);
  // The space in use is 60122 pages. Multiplying by the page size of the running machine keeps the
  // test valid where pages are not 4096 bytes.
  EXPECT_EQ(status.ullTotalVirtual - status.ullAvailVirtual,
            60122u * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
  EXPECT_EQ(status.ullAvailExtendedVirtual, 0u);
}

// The tick's query: the same physical and commit figures, without the
// process's own address space.
TEST(MemoryStatusTest, PhysicalStatusHasTheSameFiguresButNoVirtualOnes) {
  ProcMemoryStatus memory(FixtureRoot());
  MEMORYSTATUSEX whole = Sentinel();
  // A separate marked record, so that figures filled in by the whole query cannot stand in for
  // ones this query leaves out.
  MEMORYSTATUSEX physical = Sentinel();
  ASSERT_TRUE(memory.GlobalMemoryStatusEx(whole));
  ASSERT_TRUE(memory.PhysicalMemoryStatus(physical));
  EXPECT_EQ(physical.dwLength, 64u);
  EXPECT_EQ(physical.ullTotalPhys, whole.ullTotalPhys);
  EXPECT_EQ(physical.ullAvailPhys, whole.ullAvailPhys);
  EXPECT_EQ(physical.dwMemoryLoad, whole.dwMemoryLoad);
  EXPECT_EQ(physical.ullTotalPageFile, whole.ullTotalPageFile);
  EXPECT_EQ(physical.ullAvailPageFile, whole.ullAvailPageFile);
  // The mark was here before the call, so these zeros prove that the fields are written and not
  // merely skipped.
  EXPECT_EQ(physical.ullTotalVirtual, 0u);
  EXPECT_EQ(physical.ullAvailVirtual, 0u);
  EXPECT_EQ(physical.ullAvailExtendedVirtual, 0u);

  MEMORYSTATUSEX wrong = Sentinel();
  wrong.dwLength = 32;
  const MEMORYSTATUSEX before = wrong;
  EXPECT_FALSE(memory.PhysicalMemoryStatus(wrong));
  EXPECT_TRUE(SameBytes(wrong, before));
}

class MemoryStatusOverText : public ::testing::Test {
 protected:
  // Replaces meminfo before asking, so a test that needs the file missing or swapped must call
  // memory directly. The same reader serves all queries of a test.
  bool Query(const std::string& meminfo, MEMORYSTATUSEX& status) {
    WriteFile(root / "meminfo", meminfo);
    return memory.GlobalMemoryStatusEx(status);
  }
  // Must stay declared before memory: members are built in this order, and memory takes its path
  // from root.
  TempDir root;
  ProcMemoryStatus memory{root.Path()};
};

TEST_F(MemoryStatusOverText, MemoryLoadIsTheTruncatedUsedShare) {
  struct Case {
    const char* meminfo;
    std::uint32_t load;
  };
  // The share is cut, not rounded: 999 of 1000 used is 99.9 and reads 99. In the sixth case 2^53 -
  // 1 of 2^54 - 1 kB are used, a hair under half, hence 49. With totals this large, used bytes
  // times 100 no longer fit in 64 bits, so a plain integer product would give a wrong load.
  const Case cases[] = {
      {"MemTotal: 1000 kB\nMemAvailable: 1 kB\n", 99},
      {"MemTotal: 1000 kB\nMemAvailable: 1000 kB\n", 0},
      {"MemTotal: 1000 kB\nMemAvailable: 0 kB\n", 100},
      {"MemTotal: 3 kB\nMemAvailable: 2 kB\n", 33},
      {"MemTotal: 18014398509481983 kB\nMemAvailable: 0 kB\n", 100},
      {"MemTotal: 18014398509481983 kB\nMemAvailable: 9007199254740992 kB\n", 49},
      {"MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 100 kB\n", 75},
  };
  for (const Case& c : cases) {
    MEMORYSTATUSEX status = Sentinel();
    ASSERT_TRUE(Query(c.meminfo, status)) << c.meminfo;
    EXPECT_EQ(status.dwMemoryLoad, c.load) << c.meminfo;
  }
}

TEST_F(MemoryStatusOverText, PageFileIsTheCommitLimitAndWhatIsLeftOfIt) {
  struct Case {
    const char* meminfo;
    std::uint64_t total;
    std::uint64_t available;
  };
  // What is left is 300 - 120 = 180 kB, and it stops at 0 once the commitment reaches the limit;
  // an unsigned 300 - 900 would wrap to a huge figure. Missing commit lines give zeros, but the
  // query still succeeds.
  const Case cases[] = {
      {"MemTotal: 100 kB\nMemAvailable: 50 kB\nCommitLimit: 300 kB\nCommitted_AS: 120 kB\n", 300 * kKiB, 180 * kKiB},
      {"MemTotal: 100 kB\nMemAvailable: 50 kB\nCommitLimit: 300 kB\nCommitted_AS: 300 kB\n", 300 * kKiB, 0},
      {"MemTotal: 100 kB\nMemAvailable: 50 kB\nCommitLimit: 300 kB\nCommitted_AS: 900 kB\n", 300 * kKiB, 0},
      {"MemTotal: 100 kB\nMemAvailable: 50 kB\n", 0, 0},
  };
  for (const Case& c : cases) {
    MEMORYSTATUSEX status = Sentinel();
    ASSERT_TRUE(Query(c.meminfo, status)) << c.meminfo;
    EXPECT_EQ(status.ullTotalPageFile, c.total) << c.meminfo;
    EXPECT_EQ(status.ullAvailPageFile, c.available) << c.meminfo;
  }
}

TEST_F(MemoryStatusOverText, WrongLengthFailsAndLeavesTheRecordAlone) {
  // Only the exact size is accepted, so 63 and 65 fail just as 0 does. The text queried below is
  // good, which leaves the length as the sole reason for failure.
  for (std::uint32_t length : {0u, 32u, 63u, 65u, 0xFFFFFFFFu}) {
    MEMORYSTATUSEX status = Sentinel();
    status.dwLength = length;
    const MEMORYSTATUSEX before = status;
    EXPECT_FALSE(Query("MemTotal: 1000 kB\nMemAvailable: 500 kB\n", status)) << length;
    EXPECT_TRUE(SameBytes(status, before)) << length;
  }
}

TEST_F(MemoryStatusOverText, UnreadableFiguresFailAndLeaveTheRecordAlone) {
  // Each text lacks a usable total or any way to tell what is available. A total of 0 counts as
  // unreadable too, since the load is a share of it.
  const char* const broken[] = {
      "",
      "MemFree: 100 kB\nMemAvailable: 500 kB\n",
      "MemTotal: 0 kB\nMemAvailable: 0 kB\n",
      "MemTotal: 1000 kB\n",
      "MemTotal: lots\nMemAvailable: 500 kB\n",
  };
  for (const char* meminfo : broken) {
    MEMORYSTATUSEX status = Sentinel();
    const MEMORYSTATUSEX before = status;
    EXPECT_FALSE(Query(meminfo, status)) << meminfo;
    EXPECT_TRUE(SameBytes(status, before)) << meminfo;
  }
  // The reader has already used this file, so the removal must be noticed even though earlier
  // queries succeeded in opening it.
  std::filesystem::remove(root / "meminfo");
  MEMORYSTATUSEX status = Sentinel();
  const MEMORYSTATUSEX before = status;
  EXPECT_FALSE(memory.GlobalMemoryStatusEx(status));
  EXPECT_TRUE(SameBytes(status, before));
}

// The file is kept open between queries: a new capture written over it,
// or put in its place, is what the next query reads.
TEST_F(MemoryStatusOverText, EachQueryReadsTheFileAsItIsNow) {
  MEMORYSTATUSEX status = Sentinel();
  ASSERT_TRUE(Query("MemTotal: 1000 kB\nMemAvailable: 500 kB\n", status));
  ASSERT_TRUE(Query("MemTotal: 1000 kB\nMemAvailable: 250 kB\n", status));
  EXPECT_EQ(status.ullAvailPhys, 250 * kKiB);
  // Renaming puts a different file under the same name. A descriptor still open on the old one
  // would go on giving 250 kB, so the reader has to notice that the path now leads elsewhere.
  WriteFile(root / "next", "MemTotal: 1000 kB\nMemAvailable: 100 kB\n");
  std::filesystem::rename(root / "next", root / "meminfo");
  ASSERT_TRUE(memory.PhysicalMemoryStatus(status));
  EXPECT_EQ(status.ullAvailPhys, 100 * kKiB);
  // An unlinked file stays readable through an open descriptor, so failure here shows that the
  // path itself is checked. The query after it shows that a failure is not final.
  std::filesystem::remove(root / "meminfo");
  EXPECT_FALSE(memory.PhysicalMemoryStatus(status));
  ASSERT_TRUE(Query("MemTotal: 1000 kB\nMemAvailable: 750 kB\n", status));
  EXPECT_EQ(status.ullAvailPhys, 750 * kKiB);
}

TEST_F(MemoryStatusOverText, WithoutItsOwnMappingsTheWholeAddressSpaceIsFree) {
  MEMORYSTATUSEX status = Sentinel();
  // The directory holds nothing but meminfo, so the process's own usage cannot be read; that
  // counts as zero and does not fail the query.
  ASSERT_TRUE(Query("MemTotal: 1000 kB\nMemAvailable: 500 kB\n", status));
  EXPECT_EQ(status.ullAvailVirtual, status.ullTotalVirtual);
}

TEST(SystemMemoryStatus, ThisMachineReportsPlausibleFigures) {
  MEMORYSTATUSEX status;
  // The caller has to set the length first, as any other value makes the query fail.
  status.dwLength = sizeof status;
  ASSERT_TRUE(Service<MemoryStatus>::Get().GlobalMemoryStatusEx(status));
  EXPECT_GT(status.ullTotalPhys, 0u);
  // Real figures vary by machine and moment, so only relations that hold on any of them are
  // checked.
  EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  EXPECT_LT(status.ullAvailVirtual, status.ullTotalVirtual) << "this process maps something";
}

}  // namespace

/*
 * Checks that a KeptFile, which may hold its descriptor open between reads, still delivers the
 * current content of its path on each call. The tests read through one object, change the file
 * underneath it and read again, covering procfs, rewritten, replaced, removed and unreadable
 * files. Read reports Read, Missing or Failed, and the tests also look at whether a descriptor is
 * still held.
 */
#include "platform/proc/KeptFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

using platform::KeptFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The bytes this process has read so far, from the first line of
// /proc/self/io ("rchar: N"); every read makes it larger.
std::uint64_t ReadCharacters(std::string_view io) {
  const std::size_t colon = io.find(':');
  std::uint64_t value = 0;
  // Without a colon the result is 0, as it is without digits after it. from_chars stops at the
  // first character that is no digit, so the lines that follow do no harm.
  if (colon == std::string_view::npos) return 0;
  std::string_view digits = io.substr(colon + 1);
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

TEST(KeptFile, AProcFileReadAgainFromItsStartIsMadeAnew) {
  if (!std::filesystem::exists("/proc/self/io")) GTEST_SKIP() << "no I/O accounting in this kernel";
  KeptFile io(AT_FDCWD, "/proc/self/io");
  std::string first, second;
  ASSERT_EQ(io.Read(first), KeptFile::Result::Read);
  ASSERT_TRUE(io.IsOpen());
  ASSERT_EQ(io.Read(second), KeptFile::Result::Read);
  // The first read is itself counted, so a second text made anew must show a larger number; a
  // stale copy would show the same one.
  EXPECT_GT(ReadCharacters(second), ReadCharacters(first)) << first << "\n" << second;
  EXPECT_EQ(second.back(), '\n') << "read whole";
}

TEST(KeptFile, ReadsAFileLargerThanItsFirstBuffer) {
  const TempDir dir;
  const std::string big(10000, 'x');
  WriteFile(dir.Path() / "big", big);
  KeptFile file(AT_FDCWD, (dir.Path() / "big").string());
  std::string text;
  ASSERT_EQ(file.Read(text), KeptFile::Result::Read);
  EXPECT_EQ(text, big);
  // Far shorter than before, so leftovers of the 10000 characters in text would show.
  WriteFile(dir.Path() / "big", "short\n");
  ASSERT_EQ(file.Read(text), KeptFile::Result::Read);
  EXPECT_EQ(text, "short\n");
}

TEST(KeptFile, AFileRewrittenInPlaceReadsItsNewContent) {
  const TempDir dir;
  WriteFile(dir.Path() / "value", "1\n");
  KeptFile file(AT_FDCWD, (dir.Path() / "value").string());
  std::string text;
  ASSERT_EQ(file.Read(text), KeptFile::Result::Read);
  WriteFile(dir.Path() / "value", "22\n");
  ASSERT_EQ(file.Read(text), KeptFile::Result::Read);
  EXPECT_EQ(text, "22\n");
}

// A fixture tree is not procfs: a file replaced or taken away under the
// kept descriptor is noticed by its link count.
TEST(KeptFile, AFileReplacedOrTakenAwayIsFollowedByItsPath) {
  const TempDir dir;
  const std::filesystem::path path = dir.Path() / "value";
  WriteFile(path, "old\n");
  KeptFile file(AT_FDCWD, path.string());
  std::string text;
  ASSERT_EQ(file.Read(text), KeptFile::Result::Read);

  WriteFile(dir.Path() / "next", "new\n");
  std::filesystem::rename(dir.Path() / "next", path);
  // The old file has lost its last name but would still be readable through an open descriptor,
  // giving the old text. Read has to open the path again.
  ASSERT_EQ(file.Read(text), KeptFile::Result::Read);
  EXPECT_EQ(text, "new\n");

  std::filesystem::remove(path);
  EXPECT_EQ(file.Read(text), KeptFile::Result::Missing);
  EXPECT_FALSE(file.IsOpen());

  WriteFile(path, "back\n");
  // The same object recovers by itself once the path exists again.
  ASSERT_EQ(file.Read(text), KeptFile::Result::Read);
  EXPECT_EQ(text, "back\n");
}

TEST(KeptFile, ADirectoryInPlaceOfTheFileFailsWithoutHanging) {
  const TempDir dir;
  std::filesystem::create_directory(dir.Path() / "value");
  KeptFile file(AT_FDCWD, (dir.Path() / "value").string());
  std::string text;
  // Something does exist at the path, so this is Failed and not Missing.
  EXPECT_EQ(file.Read(text), KeptFile::Result::Failed);
  EXPECT_FALSE(file.IsOpen());
}

TEST(KeptFile, AMissingFileIsMissing) {
  const TempDir dir;
  KeptFile file(AT_FDCWD, (dir.Path() / "none").string());
  std::string text;
  EXPECT_EQ(file.Read(text), KeptFile::Result::Missing);
}

}  // namespace

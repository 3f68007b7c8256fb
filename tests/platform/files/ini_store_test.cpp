/*
 * Exercises the INI store in two layers, first as functions on text and then against real files.
 * The text tests run tables of rows through the platform::ini functions, and edited text is read
 * back as well. The file tests use the IniFile fixture and check both the answers and what is left
 * on disk, such as bytes, inode, mode and stray files. Tests that depend on what a store keeps in
 * memory build their own with NewFileIniStore, while the others share Store(). The helper guards
 * change process-wide settings, so their scopes must stay as narrow as the step they serve.
 */
#include "platform/files/IniStore.h"

#include "platform/files/AtomicFile.h"

#include "support/Permissions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::string_literals;
using platform::IniStore;
using testsupport::Listing;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The one store shared by the tests that do not build their own. It outlives each test, so a test
// that needs a store which has read nothing yet must not use it.
IniStore& Store() { return platform::Service<IniStore>::Get(); }

// Writes beyond the given size fail with EFBIG, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write
    // returns EFBIG instead, and the code under test gets to handle it.
    m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    // Starting from the saved limits keeps the hard limit as it was. Only the soft one is lowered,
    // so the destructor can raise it again without privileges.
    rlimit limit = m_saved;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes back before the signal handler does. In the other order a write in between
  // could still hit the limit with the default action restored.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    ::signal(SIGXFSZ, m_oldHandler);
  }
  // A copy would put the saved limit and handler back a second time, possibly while another guard
  // is active.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_saved{};
  sighandler_t m_oldHandler = SIG_DFL;
};

// Permission bits of the file a path leads to, following links. The struct starts zeroed, so a
// path that cannot be examined gives 0.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
  return info.st_mode & 07777;
}

// Bytes this process has read through read(2) and its kind so far.
long long BytesRead() {
  // The kernel's rchar counter also counts reads served from the page cache, so a second read of a
  // cached file still shows. Reading this small file adds to the count too, so callers compare
  // with some slack.
  std::ifstream io("/proc/self/io");
  std::string field;
  long long value = 0;
  // The file holds pairs of a label with its colon and a number, so one extraction of each takes a
  // whole line.
  while (io >> field >> value) {
    if (field == "rchar:") return value;
  }
  // Reached when the file cannot be opened or has no such line. A test that relies on the counter
  // must first check that it is not negative.
  return -1;
}

// Waits until the file's last change is old enough for its times to tell
// any later change (a step of the file system's clock).
void LetTheChangeSettle(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  // A nanosecond part of exactly zero suggests a file system that keeps whole seconds, so the wait
  // passes two of them. Otherwise 40 ms outlasts a kernel clock tick. A fine-grained time that
  // happens to be zero only costs a longer wait.
  std::this_thread::sleep_for(info.st_ctim.tv_nsec == 0 ? std::chrono::milliseconds(2100)
                                                        : std::chrono::milliseconds(40));
}

// Sets the process's file creation mask for a scope, so that the mode of a new file does not
// depend on the environment the tests run in.
class ScopedUmask {
 public:
  // umask() returns the previous mask while setting the new one, so a single call both saves and
  // changes it.
  explicit ScopedUmask(mode_t mask) : m_saved(::umask(mask)) {}
  ~ScopedUmask() { ::umask(m_saved); }

 private:
  mode_t m_saved;
};

}  // namespace

// ---------------------------------------------------------------------------
// The text layer

TEST(IniText, FindsValuesByTheReadRules) {
  struct Case {
    const char* name;
    // A std::string rather than a C string because some rows hold NUL bytes. Those rows need the s
    // suffix, or the text would end at the first NUL.
    std::string text;
    const char* section;
    const char* key;
    // Tells a missing key (nullopt) from a key whose value is empty, which reads as an empty
    // string.
    std::optional<std::string> expected;
  };
  // Two rules are easily mistaken. A search ends with the first section of the name: in "first
  // section only", [A] holds just x, so k is absent although [a] further down has it. Blanks are
  // trimmed before one matching pair of quotes is dropped, so blanks inside the quotes stay, as in
  // " a ".
  const Case cases[] = {
      {"plain", "[A]\nk=v\n", "A", "k", "v"},
      {"names ignore ASCII case", "[Power_Plan]\nautochange=1\n", "POWER_PLAN", "AutoChange", "1"},
      {"blanks around names and values", " \t[ A ]\t\n \t k \t=  v w \t\n", "A", "k", "v w"},
      {"text after the bracket", "[A] ; about A\nk=v\n", "A", "k", "v"},
      {"last line without line end", "[A]\nk=v", "A", "k", "v"},
      {"CR LF", "[A]\r\nx=1\r\nk=v\r\n", "A", "k", "v"},
      {"lone CR", "[A]\rx=1\rk=v", "A", "k", "v"},
      {"mixed line ends", "[A]\r\nx=1\ry=2\nk=v\r\n", "A", "k", "v"},
      {"byte-order mark", "\xEF\xBB\xBF[A]\nk=v\n", "A", "k", "v"},
      {"empty value is present", "[A]\nk=\n", "A", "k", ""},
      {"value keeps later equals signs", "[A]\nk=a=b\n", "A", "k", "a=b"},
      {"no inline comments", "[A]\nk=1 ; one\n", "A", "k", "1 ; one"},
      {"comment line", "[A]\n;k=v\n", "A", "k", std::nullopt},
      {"indented comment line", "[A]\n  ;k=v\n", "A", "k", std::nullopt},
      {"line without equals sign", "[A]\nk\nk=v\n", "A", "k", "v"},
      {"first key wins", "[A]\nk=1\nk=2\n", "A", "k", "1"},
      {"first section only", "[A]\nx=1\n[B]\n[a]\nk=3\n", "A", "k", std::nullopt},
      {"first section still read", "[A]\nx=1\n[B]\n[a]\nk=3\n", "A", "x", "1"},
      {"keys before any section", "k=0\n[A]\nk=1\n", "A", "k", "1"},
      {"key of another section", "[A]\n[B]\nk=1\n", "A", "k", std::nullopt},
      {"bracket line without close opens nothing", "[A]\n[broken\nk=1\n", "A", "k", "1"},
      {"section name is not a prefix", "[AB]\nk=1\n", "A", "k", std::nullopt},
      {"key name is not a prefix", "[A]\nkk=1\n", "A", "k", std::nullopt},
      {"empty text", "", "A", "k", std::nullopt},
      {"NUL inside a value", "[A]\nk=v\0w\n"s, "A", "k", "v\0w"s},
      {"NUL after a section name", "[A]\0\nk=1\n"s, "A", "k", "1"},
      {"binary junk around", "\xff\xfe\0\x01\n[A]\n\x80\x81\nk=1\n\0\0"s, "A", "k", "1"},
      {"double quotes dropped", "[A]\nk=\"100\"\n", "A", "k", "100"},
      {"single quotes dropped", "[A]\nk='a b'\n", "A", "k", "a b"},
      {"quotes dropped after the blanks", "[A]\nk = \t\" a \" \n", "A", "k", " a "},
      {"one pair only", "[A]\nk=\"\"x\"\"\n", "A", "k", "\"x\""},
      {"empty quotes", "[A]\nk=''\n", "A", "k", ""},
      {"quotes that do not match", "[A]\nk=\"a'\n", "A", "k", "\"a'"},
      {"a lone quote", "[A]\nk=\"\n", "A", "k", "\""},
      {"quote inside", "[A]\nk=a\"b\n", "A", "k", "a\"b"},
      {"many sections, first of a name", "[B]\nk=2\n[C]\n[A]\nj=0\nK=1\n[b]\nk=3\n[A]\nk=4\n", "a", "k", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string_view> found = platform::ini::FindValue(c.text, c.section, c.key);
    // Must be an ASSERT: a value found where none is expected would otherwise lead to
    // dereferencing the empty expectation below. It also ends the whole test, so later rows do not
    // run after such a failure.
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
      EXPECT_EQ(std::string(*found), *c.expected);
    }
    // The parsed file a store keeps reads the same.
    const platform::ini::ParsedText parsed(c.text);
    const std::optional<std::string_view> kept = parsed.Find(c.section, c.key);
    ASSERT_EQ(kept.has_value(), c.expected.has_value());
    if (kept) {
      EXPECT_EQ(std::string(*kept), *c.expected);
    }
  }
}

// Leading blanks and one sign are accepted, then decimal digits up to the first other character. A
// digit has to follow the sign directly, so "- 5" gives 0, and "0x10" stops at the x after reading
// 0. Without any digits the result is 0, and numbers outside the range of int stop at its nearest
// end.
TEST(IniText, ParsesTheLeadingInteger) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"5", 5},
      {"-120", -120},
      {"+7", 7},
      {"007", 7},
      {"  42", 42},
      {"\t-3x", -3},
      {"12abc", 12},
      {"yes", 0},
      {"", 0},
      {"-", 0},
      {"- 5", 0},
      {"0x10", 0},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", INT_MAX},
      {"-2147483649", INT_MIN},
      {"4294967301", INT_MAX},  // would wrap to 5
      {"99999999999999999999999999", INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::ini::ParseLeadingInt(c.text), c.expected);
  }
}

// An existing key has only its value bytes replaced. A new key goes after the last key line of the
// first section of that name, or right after the section line when it has no keys. A missing
// section is appended at the end. The whole text is compared, so a change to any other byte fails
// the row.
TEST(IniText, SetsOneValueKeepingEveryOtherByte) {
  struct Case {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  };
  // Added lines take the commonest line end of the text. In "mostly LF" three LF outnumber one CR
  // LF, so the new line ends in LF although the line above it does not. In "lone CR before a blank
  // LF line" CR wins by three to two, but a bare CR before the blank line's LF would merge with it
  // into one CR LF and swallow that line, so the new line gets CR LF.
  const Case cases[] = {
      {"replaces only the value bytes", "; head\r\n[A]\r\n  k = old  \r\nz=1\r\n\r\n[B]\r\nk=b\r\n", "A", "k", "5",
       "; head\r\n[A]\r\n  k = 5  \r\nz=1\r\n\r\n[B]\r\nk=b\r\n"},
      {"keeps the stored spelling", "[a]\nAutoChange=0\n", "A", "autochange", "1", "[a]\nAutoChange=1\n"},
      {"fills an empty value", "[A]\nk=\nz=1\n", "A", "k", "7", "[A]\nk=7\nz=1\n"},
      {"first of duplicate keys", "[A]\nk=1\nk=2\n", "A", "k", "3", "[A]\nk=3\nk=2\n"},
      {"last line without line end", "[A]\nk=1", "A", "k", "22", "[A]\nk=22"},
      {"keeps the byte-order mark", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "2", "\xEF\xBB\xBF[A]\nk=2\n"},
      {"adds after the last key line", "[A]\nx=1\n\n; about B\n[B]\ny=2\n", "A", "k", "3",
       "[A]\nx=1\nk=3\n\n; about B\n[B]\ny=2\n"},
      {"adds after a keyless section line", "[A]\n; note\n[B]\n", "A", "k", "1", "[A]\nk=1\n; note\n[B]\n"},
      {"adds to the first of duplicate sections", "[A]\nx=1\n[B]\n[A]\nk=9\n", "A", "k", "2",
       "[A]\nx=1\nk=2\n[B]\n[A]\nk=9\n"},
      {"adds after a last line without line end", "[A]\nx=1", "A", "k", "2", "[A]\nx=1\nk=2\n"},
      {"adds after a lone section line", "[A]", "A", "k", "1", "[A]\nk=1\n"},
      {"ignores keys before any section", "k=1\n[A]\n", "A", "k", "2", "k=1\n[A]\nk=2\n"},
      {"skips a broken bracket line", "[A]\n[broken\nx=1\n", "A", "k", "2", "[A]\n[broken\nx=1\nk=2\n"},
      {"appends a section", "[A]\nx=1\n", "B", "k", "1", "[A]\nx=1\n[B]\nk=1\n"},
      {"appends a section after a last line without line end", "[A]\r\nx=1", "B", "k", "1",
       "[A]\r\nx=1\r\n[B]\r\nk=1\r\n"},
      {"empty text", "", "S", "K", "V", "[S]\nK=V\n"},
      {"only a byte-order mark", "\xEF\xBB\xBF", "S", "K", "V", "\xEF\xBB\xBF[S]\nK=V\n"},
      {"mostly CR LF", "[A]\r\nx=1\r\ny=2\nz=3\r\n", "A", "k", "1", "[A]\r\nx=1\r\ny=2\nz=3\r\nk=1\r\n"},
      {"mostly LF", "[A]\nx=1\ny=2\r\n[B]\n", "A", "k", "1", "[A]\nx=1\ny=2\r\nk=1\n[B]\n"},
      {"lone CR", "[A]\rx=1\r", "A", "k", "1", "[A]\rx=1\rk=1\r"},
      {"lone CR before a blank LF line", "[A]\rx=1\n\n[B]\ry=2\r", "A", "k", "1", "[A]\rx=1\nk=1\r\n\n[B]\ry=2\r"},
      {"binary bytes kept", "\0\xff\n[A]\nk=1\n\0"s, "A", "k", "2", "\0\xff\n[A]\nk=2\n\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string after = platform::ini::WithValue(c.before, c.section, c.key, c.value);
    EXPECT_EQ(after, c.after);
    // Reading the result back ties the writing rules to the reading rules: an edit placed where
    // the search does not look would fail here. FindValue returns a view, so the edited text is
    // kept in a named variable while it is used.
    const std::optional<std::string_view> readBack = platform::ini::FindValue(after, c.section, c.key);
    ASSERT_TRUE(readBack.has_value());
    EXPECT_EQ(*readBack, c.value);
  }
}

// The rule is that whatever is accepted must come back unchanged. A key may not start with "[" or
// ";", which would make its line a section or a comment, nor contain "=", where the name would
// end. A value in a matching pair of quotes would lose them, while a lone or mismatched quote is
// kept on reading and so may be written.
TEST(IniText, WritesOnlyWhatReadsBack) {
  struct Case {
    const char* section;
    // Key and value are std::string so that rows can carry a trailing NUL, which a C string could
    // not show.
    std::string key;
    std::string value;
    bool writable;
  };
  const Case cases[] = {
      {"POWER_PLAN", "AutoChange", "-12", true},
      {"A", "k", "", true},
      {"A", "k", "a=b;c[d]", true},
      {"", "k", "1", false},
      {"A", "", "1", false},
      {"A]", "k", "1", false},
      {"A\r", "k", "1", false},
      {" A", "k", "1", false},
      {"A", "k=", "1", false},
      {"A", "[k", "1", false},
      {"A", ";k", "1", false},
      {"A", "k\t", "1", false},
      {"A", "k\0"s, "1", false},
      {"A", "k", "1\n[B]", false},
      {"A", "k", "1\r", false},
      {"A", "k", "1\0"s, false},
      {"A", "k", " 5", false},
      {"A", "k", "5\t", false},
      {"A", "k", "a b", true},
      {"A", "k", "\"5\"", false},
      {"A", "k", "'x'", false},
      {"A", "k", "''", false},
      {"A", "k", "\"", true},
      {"A", "k", "\"a'", true},
      {"A", "k", "a\"b\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + "/" + c.value);
    EXPECT_EQ(platform::ini::IsWritable(c.section, c.key, c.value), c.writable);
  }
}

TEST(IniText, HandlesAVeryLongLine) {
  // Far longer than a typical line buffer. The value must come back whole, and the key after it
  // must still be found, so the line may not be split or cut on the way.
  const std::string longValue(100000, 'x');
  const std::string text = "[A]\nk=" + longValue + "\nz=1\n";
  EXPECT_EQ(platform::ini::FindValue(text, "A", "k"), std::string_view(longValue));
  EXPECT_EQ(platform::ini::FindValue(text, "A", "z"), "1");
  EXPECT_EQ(platform::ini::WithValue(text, "A", "k", "2"), "[A]\nk=2\nz=1\n");
}

// ---------------------------------------------------------------------------
// The file layer

class IniFile : public ::testing::Test {
 protected:
  // Declared before file, whose initializer uses it, since members are built in order of
  // declaration. GoogleTest constructs a new fixture for each test, so tests do not see each
  // other's files.
  TempDir dir;
  fs::path file = dir / "lumivex.ini";
};

TEST_F(IniFile, ReadsDefaultsWithoutCreatingTheFile) {
  EXPECT_EQ(Store().ReadInt(file, "A", "k", 17), 17);
  EXPECT_EQ(Store().ReadString(file, "A", "k", "dflt"), "dflt");
  // An empty folder shows that reading leaves neither the INI file nor a temporary one behind.
  EXPECT_TRUE(Listing(dir.Path()).empty());
}

// The default stands in only for a key or section that is absent. A key that is present but holds
// no number reads as 0, so "empty" and "word" give 0 and not 9.
TEST_F(IniFile, ReadsAbsentSectionsAndKeysAsDefaults) {
  WriteFile(file, "[A]\r\nempty=\r\nword=yes\r\nnum=-120\r\n");
  EXPECT_EQ(Store().ReadInt(file, "A", "num", 9), -120);
  EXPECT_EQ(Store().ReadInt(file, "A", "empty", 9), 0);
  EXPECT_EQ(Store().ReadInt(file, "A", "word", 9), 0);
  EXPECT_EQ(Store().ReadInt(file, "A", "missing", 9), 9);
  EXPECT_EQ(Store().ReadInt(file, "B", "num", 9), 9);
  EXPECT_EQ(Store().ReadString(file, "A", "empty", "d"), "");
  EXPECT_EQ(Store().ReadString(file, "B", "num", "d"), "d");
}

// The size argument counts a terminating NUL, as a C buffer would: 4 leaves room for three
// characters, 1 and 0 for none, and the default size for 1023. A default value is cut in the same
// way as a stored one.
TEST_F(IniFile, CutsTextToTheBuffer) {
  const std::string longValue(2000, 'v');
  const std::string longDefault(2000, 'd');
  WriteFile(file, "[A]\nk=" + longValue + "\n");
  EXPECT_EQ(Store().ReadString(file, "A", "k", ""), longValue.substr(0, 1023));
  EXPECT_EQ(Store().ReadString(file, "A", "absent", longDefault), longDefault.substr(0, 1023));
  EXPECT_EQ(Store().ReadString(file, "A", "k", "", 4), "vvv");
  EXPECT_EQ(Store().ReadString(file, "A", "k", "", 1), "");
  EXPECT_EQ(Store().ReadString(file, "A", "k", "", 0), "");
}

TEST_F(IniFile, CreatesTheFileOnTheFirstWrite) {
  // Fixes the mode checked below: 0666 without the bits of 022 is 0644.
  ScopedUmask mask(022);
  ASSERT_TRUE(Store().WriteString(file, "MAIN_WINDOW", "XPosition", "-120"));
  EXPECT_EQ(ReadFile(file), "[MAIN_WINDOW]\nXPosition=-120\n");
  EXPECT_EQ(ModeOf(file), 0644u);
  ASSERT_TRUE(Store().WriteString(file, "MAIN_WINDOW", "YPosition", "40"));
  ASSERT_TRUE(Store().WriteString(file, "ZONES", "ZoneShow00", "1"));
  EXPECT_EQ(ReadFile(file), "[MAIN_WINDOW]\nXPosition=-120\nYPosition=40\n[ZONES]\nZoneShow00=1\n");
  // Nothing but the INI file may remain after three writes, so temporary files have to be gone by
  // then.
  EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"lumivex.ini"});
}

TEST_F(IniFile, ReplacesOneKeyKeepingTheRestOfTheFile) {
  // Mixes a byte-order mark, three kinds of line end, blanks around a value and a last line
  // without a line end, so that any tidying of the text during the write would show.
  const std::string before =
      "\xEF\xBB\xBF; settings\r\n[POWER_PLAN]\r\n AutoChange = 0 \r\nPowerPlanOnAC=2\n\r\n[Z]\rq=1";
  WriteFile(file, before);
  ::chmod(file.c_str(), 0640);
  // The names are given in another case than in the file. They still match, and the file keeps its
  // own spelling.
  ASSERT_TRUE(Store().WriteString(file, "power_plan", "autochange", "1"));
  EXPECT_EQ(ReadFile(file),
            "\xEF\xBB\xBF; settings\r\n[POWER_PLAN]\r\n AutoChange = 1 \r\nPowerPlanOnAC=2\n\r\n[Z]\rq=1");
  // A file replaced by a new one would get the mode of the new one, so the old mode has to be
  // carried over.
  EXPECT_EQ(ModeOf(file), 0640u);
  EXPECT_EQ(Store().ReadInt(file, "POWER_PLAN", "AutoChange", 0), 1);
}

TEST_F(IniFile, LeavesAnUnchangedFileAlone) {
  WriteFile(file, "[A]\nk=1\n");
  struct stat before {};
  ::stat(file.c_str(), &before);
  EXPECT_TRUE(Store().WriteString(file, "A", "k", "1"));
  struct stat after {};
  ::stat(file.c_str(), &after);
  // A replacement file would have its own inode. The same inode, together with the true result,
  // shows that setting a value already there succeeds without replacing the file.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(IniFile, RefusesATextThatWouldNotReadBack) {
  // Written as it is, this text would read back as the value 1 followed by a new section B, so it
  // is refused before any file is made.
  EXPECT_FALSE(Store().WriteString(file, "A", "k", "1\n[B]\nk=2"));
  EXPECT_TRUE(Listing(dir.Path()).empty());
}

TEST_F(IniFile, WritesThroughASymbolicLink) {
  fs::create_directory(dir / "real");
  const fs::path target = dir / "real" / "settings.ini";
  WriteFile(target, "[A]\nk=1\n");
  // The relative target is resolved from the folder of the link, not from the working directory,
  // and the store has to follow it in the same way.
  fs::create_symlink("real/settings.ini", file);
  ASSERT_TRUE(Store().WriteString(file, "A", "k", "2"));
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(ReadFile(target), "[A]\nk=2\n");
  // The temporary file of the write must not stay in the target's folder either.
  EXPECT_EQ(Listing(dir.Path() / "real"), std::set<std::string>{"settings.ini"});

  // A link whose target does not exist yet: the first write creates the target and leaves the link
  // in place.
  const fs::path dangling = dir / "dangling.ini";
  fs::create_symlink("real/new.ini", dangling);
  ASSERT_TRUE(Store().WriteString(dangling, "A", "k", "3"));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(ReadFile(dir / "real" / "new.ini"), "[A]\nk=3\n");
}

TEST_F(IniFile, ChangesOnlyItsKeyInAFileNearTheLargestSize) {
  std::string before;
  // Stops just short of the limit less 200000 bytes. The [Target] section inserted below adds
  // about 100 KB, so the text still ends under the limit.
  for (int i = 0; before.size() < IniStore::kLargestFileBytes - 200000; ++i) {
    before +=
        "[S" + std::to_string(i) + "]\r\nFirst=" + std::to_string(i) + "\r\nSecond=some text of the section\r\n\r\n";
  }
  // The digits of the last section's name. For "[S42]" the closing bracket lies four bytes after
  // the opening one, and taking off the two bytes of "[S" leaves a length of 2.
  const std::string last = before.substr(before.rfind("[S") + 2, before.rfind("]\r\nFirst=") - before.rfind("[S") - 2);
  const std::string longLine = "Long=" + std::string(100000, 'L') + "\r\n";
  // Section S3000 has to exist, since inserting at npos throws. A section takes at most 56 bytes
  // up to there, so about 168 KB of sections come before it.
  const std::size_t middle = before.find("[S3000]\r\n");
  before.insert(middle, "[Target]\r\n" + longLine + "Key=old\r\n");
  ASSERT_GT(before.size(), IniStore::kLargestFileBytes * 3 / 4);
  ASSERT_LT(before.size(), IniStore::kLargestFileBytes);
  WriteFile(file, before);

  EXPECT_EQ(Store().ReadInt(file, "S" + last, "First", -1), std::stoi(last));
  EXPECT_EQ(Store().ReadString(file, "Target", "Long", ""), std::string(1023, 'L'));
  ASSERT_TRUE(Store().WriteString(file, "target", "key", "new"));

  std::string expected = before;
  expected.replace(expected.find("Key=old"), 7, "Key=new");
  // Compared with == inside EXPECT_TRUE so that a failure does not print two texts of this size.
  EXPECT_TRUE(ReadFile(file) == expected);
}

// What tells a file that was left alone: the same inode, size, blocks and
// modification time.
struct FileState {
  // Renaming a new file into place changes the inode. Rewriting in place keeps it, which is why
  // the other fields are compared too.
  ino_t inode = 0;
  off_t size = 0;
  blkcnt_t blocks = 0;
  timespec modified{};
  explicit FileState(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    inode = info.st_ino;
    size = info.st_size;
    // Shows whether a sparse file stayed sparse: filling its holes with written zeros would
    // allocate blocks while the size stayed the same.
    blocks = info.st_blocks;
    modified = info.st_mtim;
  }
  // timespec has no operator== of its own, so its two parts are compared one by one.
  bool operator==(const FileState& o) const {
    return inode == o.inode && size == o.size && blocks == o.blocks && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

// A file beyond the largest size is neither read nor written: told by its
// size, without reading it, so that a sparse file of a gigabyte costs
// nothing and stays sparse.
TEST_F(IniFile, AFileBeyondTheLargestSizeIsNeitherReadNorWritten) {
  struct Case {
    const char* name;
    off_t size;
    bool used;
  };
  const off_t largest = static_cast<off_t>(IniStore::kLargestFileBytes);
  const Case cases[] = {
      {"the largest size", largest, true},
      {"one byte more", largest + 1, false},
      {"a sparse gigabyte", off_t{1} << 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / (std::string(c.name) + ".ini");
    // The key first, then holes up to the size.
    WriteFile(path, "[A]\nk=7\n");
    // Extends the file with a hole that reads as NUL bytes. The key line before it ends in a line
    // feed, so the NULs do not become part of the value.
    ASSERT_EQ(::truncate(path.c_str(), c.size), 0);
    // Taken after the file has reached its final size, so any later difference comes from the
    // store.
    const FileState before(path);
    const long long readBefore = BytesRead();
    EXPECT_EQ(Store().ReadInt(path, "A", "k", 3), c.used ? 7 : 3);
    EXPECT_EQ(Store().FoundTooLarge(path), !c.used);
    EXPECT_EQ(Store().ReadString(path, "A", "k", "d"), c.used ? "7" : "d");
    // The file of exactly the largest size may be read, so the byte count below does not apply to
    // it.
    if (c.used) continue;
    // The allowance covers what BytesRead itself reads from /proc, while reading the file would
    // cost far more.
    EXPECT_LT(BytesRead() - readBefore, 4096) << "the file was read";
    // Both kinds of write are tried, changing a key that exists and adding a section, since
    // neither may touch the file.
    EXPECT_FALSE(Store().WriteString(path, "A", "k", "8"));
    EXPECT_FALSE(Store().WriteString(path, "B", "new", "1"));
    EXPECT_TRUE(Store().FoundTooLarge(path));
    EXPECT_TRUE(FileState(path) == before) << "the file was rewritten";
  }
  EXPECT_EQ(Listing(dir.Path()),
            (std::set<std::string>{"the largest size.ini", "one byte more.ini", "a sparse gigabyte.ini"}));
}

// No write makes a file the store would not read again.
TEST_F(IniFile, AWriteThatWouldPassTheLargestSizeIsRefused) {
  const std::string head = "[A]\nk=1\nfill=";
  // Fills the text to exactly the limit: 13 bytes of head, the filler, and one byte for the final
  // line feed.
  const std::string before = head + std::string(IniStore::kLargestFileBytes - head.size() - 1, 'f') + "\n";
  ASSERT_EQ(before.size(), IniStore::kLargestFileBytes);
  WriteFile(file, before);
  // Replacing one digit with another keeps the size, so this passes. "22" needs one byte more and
  // a new section eight, so both of the next writes are refused.
  EXPECT_TRUE(Store().WriteString(file, "A", "k", "2"));
  EXPECT_FALSE(Store().WriteString(file, "A", "k", "22"));
  EXPECT_FALSE(Store().WriteString(file, "B", "k", "1"));
  EXPECT_EQ(Store().ReadInt(file, "A", "k", 0), 2);
  // A refused write must not mark the file itself as too large, because the text on disk still
  // fits.
  EXPECT_FALSE(Store().FoundTooLarge(file));
  EXPECT_EQ(ReadFile(file).size(), IniStore::kLargestFileBytes);
}

TEST_F(IniFile, TreatsADirectoryAtThePathAsUnreadableAndUnwritable) {
  fs::create_directory(file);
  // Something inside the folder, to show that the failed write neither replaced nor emptied it.
  WriteFile(file / "inside", "keep");
  EXPECT_EQ(Store().ReadInt(file, "A", "k", 5), 5);
  EXPECT_EQ(Store().ReadString(file, "A", "k", "d"), "d");
  EXPECT_FALSE(Store().WriteString(file, "A", "k", "1"));
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_EQ(ReadFile(file / "inside"), "keep");
  EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"lumivex.ini"});
}

TEST_F(IniFile, LeavesTheFileAsItWasInAReadOnlyDirectory) {
  const std::string before = "[A]\nk=1\n";
  WriteFile(file, before);
  ::chmod(dir.Path().c_str(), 0555);
  testsupport::PermissionChecksEnforced enforced;
  // A process with root's privileges ignores permission bits, so the write would succeed there.
  // Trying to create a file tells this directly, and the test is skipped instead of failing.
  if (testsupport::CanCreateFileIn(dir.Path())) GTEST_SKIP() << "this process cannot be kept from writing";
  EXPECT_FALSE(Store().WriteString(file, "A", "k", "2"));
  EXPECT_FALSE(Store().WriteString(dir / "other.ini", "A", "k", "2"));
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"lumivex.ini"});
}

TEST_F(IniFile, LeavesTheFileAsItWasWhenTheDiskIsFull) {
  // More than 20000 bytes against a limit of 8192, so writing the new text has to fail partway.
  // The file is made before the limit applies.
  const std::string before = "[A]\nk=1\nfill=" + std::string(20000, 'f') + "\n";
  WriteFile(file, before);
  {
    // The inner block ends the limit before the checks, since it holds for every file the process
    // writes, including test output sent to a file.
    FileSizeLimit full(8192);
    EXPECT_FALSE(Store().WriteString(file, "A", "k", "2"));
  }
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"lumivex.ini"});
}

TEST_F(IniFile, ReadsFifosAndBinaryFilesWithoutHanging) {
  // Opening a FIFO for reading normally blocks until a writer appears. No writer ever comes here,
  // so a store that simply opened the path would hang the test.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(Store().ReadInt(file, "A", "k", 3), 3);
  EXPECT_FALSE(Store().WriteString(file, "A", "k", "1"));

  const fs::path binary = dir / "binary.ini";
  std::string junk;
  // 7919 is odd, so each run of 256 steps yields every byte value once, NUL and both line end
  // characters included. The largest product, about 554 million, still fits in an int.
  for (int i = 0; i < 70000; ++i) junk.push_back(static_cast<char>(i * 7919 % 256));
  // The line feed after the junk puts [A] at the start of a line, where a section has to begin.
  WriteFile(binary, junk + "\n[A]\nk=4\n");
  EXPECT_EQ(Store().ReadInt(binary, "A", "k", 3), 4);
}

// Renaming a new file over this one needs write permission on the folder only, so the file's own
// mode would not stop it. The store has to respect that mode itself.
TEST_F(IniFile, LeavesAReadOnlyFileUntouched) {
  const std::string before = "[A]\nk=1\n";
  WriteFile(file, before);
  ::chmod(file.c_str(), 0444);
  testsupport::PermissionChecksEnforced enforced;
  // AT_EACCESS asks with the effective user, the one that opening a file goes by, where plain
  // access() would ask with the real one.
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0)
    GTEST_SKIP() << "this process cannot be kept from writing";
  EXPECT_FALSE(Store().WriteString(file, "A", "k", "2"));
  EXPECT_FALSE(Store().WriteString(file, "B", "k", "2"));
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(ModeOf(file), 0444u);
  EXPECT_EQ(Store().ReadInt(file, "A", "k", 0), 1);
  EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"lumivex.ini"});
}

// What is written reads back: a value with surrounding blanks or quotes
// would not, and each rewrite used to pad the line further.
TEST_F(IniFile, RefusesValuesThatWouldReadBackOtherwise) {
  const std::string before = "[A]\nk=1\n";
  WriteFile(file, before);
  for (const char* value : {" 5 ", " 5 ", "5\t", "\"5\""}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(Store().WriteString(file, "A", "k", value));
  }
  EXPECT_EQ(ReadFile(file), before);
}

// Without its quotes YPosition is " -20 ", and the integer parser skips the blank in front and
// stops at the one behind. Writing XPosition replaces the quotes along with the value, while the
// other lines keep theirs.
TEST_F(IniFile, ReadsQuotedValuesWithoutTheirQuotes) {
  WriteFile(file, "[MAIN_WINDOW]\nXPosition=\"100\"\nYPosition = ' -20 ' \nName=\"a b\"\n");
  EXPECT_EQ(Store().ReadInt(file, "MAIN_WINDOW", "XPosition", 0), 100);
  EXPECT_EQ(Store().ReadInt(file, "MAIN_WINDOW", "YPosition", 0), -20);
  EXPECT_EQ(Store().ReadString(file, "MAIN_WINDOW", "Name", ""), "a b");
  ASSERT_TRUE(Store().WriteString(file, "MAIN_WINDOW", "XPosition", "7"));
  EXPECT_EQ(ReadFile(file), "[MAIN_WINDOW]\nXPosition=7\nYPosition = ' -20 ' \nName=\"a b\"\n");
}

// After a crash, the temporary file of the interrupted write goes at the
// next start (the first read) or at the next write, whichever comes first;
// one that a running writer holds stays.
TEST_F(IniFile, LeftoverTemporariesGoAtTheFirstReadAndAtTheNextWrite) {
  WriteFile(file, "[A]\nk=1\n");
  // A store of its own, because the shared one may already have done its first read in an earlier
  // test.
  const std::unique_ptr<IniStore> store = platform::NewFileIniStore();
  // The form of a leftover's name: a dot, the name of the INI file, another dot and eight
  // characters.
  WriteFile(dir / ".lumivex.ini.Ab3dE5gH", "[A]\nk=");
  EXPECT_EQ(store->ReadInt(file, "A", "k", 0), 1);
  EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"lumivex.ini"});

  WriteFile(dir / ".lumivex.ini.Zz9Zz9Zz", "[A]\nk=");
  // Plays a writer that is still at work and holds a lock on its temporary file. flock() locks
  // belong to the open file, not to the process, so the store meets this one as if another program
  // held it.
  const int held = ::open((dir / ".lumivex.ini.HeldOne1").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(held, 0);
  ::flock(held, LOCK_EX);
  ASSERT_TRUE(store->WriteString(file, "A", "k", "2"));
  EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"lumivex.ini", ".lumivex.ini.HeldOne1"}));
  ::close(held);

  // A fresh start in a read-only place cannot remove it, and carries on.
  WriteFile(dir / ".lumivex.ini.Zz9Zz9Zz", "[A]\nk=");
  ::chmod(dir.Path().c_str(), 0555);
  {
    testsupport::PermissionChecksEnforced enforced;
    // A new store stands for a restart, so its first read tries the cleanup again. That attempt
    // fails in the read-only folder, and the read must still return the value.
    const std::unique_ptr<IniStore> restarted = platform::NewFileIniStore();
    EXPECT_EQ(restarted->ReadInt(file, "A", "k", 0), 2);
  }
  ::chmod(dir.Path().c_str(), 0755);
}

// Start-up reads some thirty keys: the file is read and parsed once, and
// again only when it has changed.
TEST_F(IniFile, ReadsTheFileOnceUntilItChanges) {
  std::string text = "[ZONES]\nZoneShow00=1\n";
  // Large, and still within the largest size the store reads.
  for (int i = 0; text.size() < IniStore::kLargestFileBytes * 3 / 4; ++i)
    text += "[S" + std::to_string(i) + "]\nKey=" + std::string(100, 'v') + "\n";
  // One of the two keys read below lies at the very start and the other at the very end, so both
  // ends of the text are needed.
  text += "[MAIN_WINDOW]\nXPosition=5\n";
  WriteFile(file, text);
  // A file changed only a moment ago is read again on the next call, which would spoil the byte
  // counts below.
  LetTheChangeSettle(file);
  const long long size = static_cast<long long>(text.size());
  const std::unique_ptr<IniStore> store = platform::NewFileIniStore();
  // The counter gives -1 where it is unavailable, and the differences taken below would then mean
  // nothing.
  ASSERT_GE(BytesRead(), 0);

  // Alternates between two sections: the 15 odd rounds read 1 and the 15 even ones read 5, so the
  // sum is 90, and 105 once XPosition is 6.
  const auto readThirtyKeys = [&] {
    int sum = 0;
    for (int i = 0; i < 30; ++i)
      sum += store->ReadInt(file, i % 2 ? "ZONES" : "MAIN_WINDOW", i % 2 ? "ZoneShow00" : "XPosition", 0);
    return sum;
  };
  long long before = BytesRead();
  EXPECT_EQ(readThirtyKeys(), 15 * 1 + 15 * 5);
  // At least one full size shows that the counter really sees the store's reads, and less than two
  // sizes shows that 30 lookups cost a single read.
  EXPECT_GE(BytesRead() - before, size);
  EXPECT_LT(BytesRead() - before, 2 * size);

  // A write works from the kept text; the next read takes the new file.
  before = BytesRead();
  ASSERT_TRUE(store->WriteString(file, "MAIN_WINDOW", "XPosition", "6"));
  EXPECT_LT(BytesRead() - before, size / 10);
  LetTheChangeSettle(file);
  before = BytesRead();
  EXPECT_EQ(readThirtyKeys(), 15 * 1 + 15 * 6);
  EXPECT_LT(BytesRead() - before, 2 * size);

  // Changes by another program are seen: a replacement, an edit in place
  // of the same size, a longer file.
  std::string edited = ReadFile(file);
  // 11 is the length of "XPosition=6". The new text has the same length, so the size of the file
  // cannot give the change away.
  edited.replace(edited.find("XPosition=6"), 11, "XPosition=7");
  ASSERT_TRUE(platform::ReplaceFileAtomically(file, edited));
  EXPECT_EQ(store->ReadInt(file, "MAIN_WINDOW", "XPosition", 0), 7);

  edited.replace(edited.find("XPosition=7"), 11, "XPosition=8");
  {
    // Opening with both in and out does not truncate, so the file keeps its inode and its size and
    // only the one line is overwritten.
    std::fstream inPlace(file, std::ios::in | std::ios::out | std::ios::binary);
    inPlace.seekp(static_cast<std::streamoff>(edited.find("XPosition=8")));
    inPlace << "XPosition=8";
  }
  // Leaves the access time alone and sets a modification time far from the previous one. With
  // inode and size unchanged, only the times can tell the store about this edit.
  const timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  ::utimensat(AT_FDCWD, file.c_str(), later, 0);
  EXPECT_EQ(store->ReadInt(file, "MAIN_WINDOW", "XPosition", 0), 8);

  {
    std::ofstream append(file, std::ios::app | std::ios::binary);
    append << "[NEW]\nk=9\n";
  }
  EXPECT_EQ(store->ReadInt(file, "NEW", "k", 0), 9);
  fs::remove(file);
  // Once the file is gone the store must give the default, not an answer from the text it had
  // kept.
  EXPECT_EQ(store->ReadInt(file, "NEW", "k", -1), -1);
}

// Another program rewriting the file in place right after a read, to the
// same size: where file times advance in coarse steps the times may not
// show it, so a file changed that recently is read again.
TEST_F(IniFile, SeesAnEditInPlaceRightAfterARead) {
  const std::unique_ptr<IniStore> store = platform::NewFileIniStore();
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    // Each round writes the same eight bytes except for one digit, which differs from the round
    // before, with no wait in between. An answer from the previous round's text would therefore
    // always be wrong.
    WriteFile(file, "[A]\nk=" + std::to_string(i % 2) + "\n");
    EXPECT_EQ(store->ReadInt(file, "A", "k", -1), i % 2);
  }
}

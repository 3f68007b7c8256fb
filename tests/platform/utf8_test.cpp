// Text from outside made valid UTF-8: each ill-formed part one U+FFFD.

#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row pairs raw bytes with the repaired text. A sequence cut short gives one replacement for
// the bytes that began well: E2 82 before "z" becomes one. In E0 80 AF, 80 may not follow E0, so
// all three bytes are replaced singly.
TEST(Utf8, EachIllFormedPartBecomesOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string text;
    std::string valid;
  };
  const Case cases[] = {
      {"ASCII", "45N1001", "45N1001"},
      {"every length", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x8B", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x8B"},
      {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"a lone continuation byte", "a\x80z", "a" + r + "z"},
      {"a lead byte cut short", "a\xC3", "a" + r},
      {"a three-byte sequence cut short", "a\xE2\x82z", "a" + r + "z"},
      {"an overlong encoding", "\xC0\xAF", r + r},
      {"an overlong three-byte encoding", "\xE0\x80\xAF", r + r + r},
      {"a surrogate", "\xED\xA0\x80", r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"bytes that open nothing", "\xF8\xFF", r + r},
      {"Latin-1 as a driver may give it", "Caf\xE9 Bat", "Caf" + r + " Bat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::ValidUtf8(c.text), c.valid);
    // Text counts as valid exactly when the repair leaves it unchanged, which ties the two
    // functions together.
    EXPECT_EQ(platform::IsValidUtf8(c.text), c.text == c.valid);
    // The expected text must itself pass, so a replacement never needs repair.
    EXPECT_TRUE(platform::IsValidUtf8(c.valid));
  }
}

}  // namespace

#pragma once
// The text of private-profile (INI) files, free of any file access: the
// value of one key, and the text with one key set and every other byte kept.
//
// Format as read here:
// - section and key names match without regard to ASCII case; spaces and
//   tabs around names and values do not count;
// - "[name]" opens a section (text after the "]" is ignored); a line that
//   starts with "[" but has no "]" opens nothing and is skipped;
// - "Key=Value" splits at the first "="; lines without "=", lines starting
//   with ";" and lines before the first section are ignored;
// - only the first section of a name is searched, and in it the first line
//   of a key wins;
// - a UTF-8 byte-order mark is skipped; CR LF, LF and lone CR end lines;
//   bytes beyond ASCII (NUL included) are ordinary characters;
// - after the blanks, one pair of matching double or single quotes around a
//   value is dropped (k="100" reads 100; k=" a " reads a between two
//   blanks).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {
namespace ini {

// The value of the key (blanks trimmed, then one pair of quotes dropped),
// or nothing when the section or the key is absent.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section, std::string_view key);

// A text parsed once for many reads: Find gives what FindValue gives on the
// text. The sections are indexed at the first Find, the keys of a section
// when it is first looked up (so not safe for use by several threads at a
// time).
class ParsedText {
 public:
  explicit ParsedText(std::string text);

  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
  const std::string& Text() const { return m_text; }

 private:
  // A name in the text, by offsets (which stay valid when the object moves).
  struct Name {
    std::uint64_t hash;  // of the lower-case name
    std::size_t begin;
    std::size_t length;
    std::size_t after;       // section: where its body starts; key: the value's end
    std::size_t valueBegin;  // key only
  };
  static bool ByHashThenPosition(const Name& a, const Name& b);
  void IndexSections() const;
  const Name* First(const std::vector<Name>& names, std::string_view name) const;
  const std::vector<Name>& KeysOf(const Name& section) const;

  std::string m_text;
  mutable bool m_indexed = false;
  mutable std::vector<Name> m_sections;                               // every section line, by hash, then position
  mutable std::unordered_map<std::size_t, std::vector<Name>> m_keys;  // by section body; keys by hash, then position
};

// Optional blanks, optional sign, then the leading decimal digits; 0 when
// there are none. Values beyond 32 bits are clamped to INT_MIN / INT_MAX.
int ParseLeadingInt(std::string_view value);

// Whether the names and the value can be written so that they read back
// as given: names not empty, without surrounding blanks, CR, LF or NUL; a
// key without "=" that does not start with "[" or ";"; a section without
// "]"; a value without CR, LF or NUL, without surrounding blanks, and not
// enclosed in a pair of matching quotes.
bool IsWritable(std::string_view section, std::string_view key, std::string_view value);

// The text with the key set to value:
// - an existing key has only its value bytes replaced (the key's spelling,
//   its blanks and its line end stay);
// - a missing key is added after the last key line of the first section of
//   that name (after the section line when it has no keys);
// - a missing section is appended at the end of the text.
// New lines end with the text's most frequent line end (LF for a text with
// none; CR LF instead of a lone CR where an LF follows, which would
// otherwise join it). Every other byte is kept. Call only with IsWritable
// arguments.
std::string WithValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

}  // namespace ini
}  // namespace platform

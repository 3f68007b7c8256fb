/*
 * Reads and edits INI text held in memory, working with byte offsets so that an edit can splice in
 * new bytes and leave the rest alone. LineReader cuts the text into lines and Classify decides
 * what one line means; both ways of looking up a key build on this pair. FindValue and WithValue
 * go through Locate, which scans from the top on each call. ParsedText instead fills sorted hash
 * indexes on demand and answers later lookups from them. Both ways must pick the same section and
 * key line, so their matching rules have to change together.
 */
#include "platform/files/IniText.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace platform {
namespace ini {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Independent of the locale; the bytes of a multi-byte UTF-8 character pass through unchanged.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// FNV-1a of the lower-case name.
std::uint64_t NameHash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : name) {
    // Where char is signed, the cast keeps bytes above 0x7F from being sign-extended into the
    // upper bits of the hash.
    hash ^= static_cast<unsigned char>(AsciiLower(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// The size test keeps a lone quote character from serving as both ends of a pair.
bool IsQuotedPair(std::string_view s) { return s.size() >= 2 && IsQuote(s.front()) && s.front() == s.back(); }

std::string_view Unquote(std::string_view value) {
  return IsQuotedPair(value) ? value.substr(1, value.size() - 2) : value;
}

std::size_t BodyStart(std::string_view text) { return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0; }

// Offsets into the whole text.
struct Line {
  std::size_t begin = 0;  // first byte of the content
  std::size_t end = 0;    // one past the content, where the line end starts
  std::size_t next = 0;   // one past the line end
  bool HasLineEnd() const { return next != end; }
};

class LineReader {
 public:
  explicit LineReader(std::string_view text) : LineReader(text, BodyStart(text)) {}
  // Starts at the given offset without looking for a byte-order mark; KeysOf uses it to begin
  // right after a section line.
  LineReader(std::string_view text, std::size_t from)
      : m_text(text), m_pos(from), m_nextCr(Find('\r')), m_nextLf(Find('\n')) {}

  bool Next(Line& line) {
    // A text that ends with a line end yields no extra empty line: "a\n" is one line, "a\n\n" is
    // two.
    if (m_pos >= m_text.size()) return false;
    line.begin = m_pos;
    const std::size_t end = NextLineEnd();
    if (end == std::string_view::npos) {
      line.end = line.next = m_text.size();
    } else {
      // CR LF is taken as one line end, so the LF does not produce an empty line of its own.
      const bool crlf = m_text[end] == '\r' && end + 1 < m_text.size() && m_text[end + 1] == '\n';
      line.end = end;
      line.next = end + (crlf ? 2 : 1);
    }
    m_pos = line.next;
    return true;
  }

 private:
  // The next CR or LF; each is searched for on its own (memchr is fast) and
  // its position kept until the reader has passed it.
  std::size_t NextLineEnd() {
    // A position of npos is never below m_pos, so a character with no further occurrence is not
    // searched for again. Without that, a text using only LF would be scanned to its end for a CR
    // on every line.
    if (m_nextCr < m_pos) m_nextCr = Find('\r');
    if (m_nextLf < m_pos) m_nextLf = Find('\n');
    return std::min(m_nextCr, m_nextLf);
  }
  std::size_t Find(char c) const {
    if (m_pos >= m_text.size()) return std::string_view::npos;
    const void* found = std::memchr(m_text.data() + m_pos, c, m_text.size() - m_pos);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - m_text.data()) : std::string_view::npos;
  }

  // The order of these members matters: m_nextCr and m_nextLf are initialised through Find, which
  // already reads m_text and m_pos.
  std::string_view m_text;
  std::size_t m_pos;
  std::size_t m_nextCr;
  std::size_t m_nextLf;
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
  LineKind kind = LineKind::Other;
  // A view into the text given to Classify, which lets callers subtract the text's start to get an
  // offset.
  std::string_view name;       // section or key name, trimmed
  std::size_t valueBegin = 0;  // offsets of the trimmed value, for a key
  std::size_t valueEnd = 0;
};

// Decides by the first non-blank character, then by the first "]" or "=". Blank lines, comments
// and lines lacking the needed character come back as Other.
ParsedLine Classify(std::string_view text, const Line& line) {
  const std::string_view content = text.substr(line.begin, line.end - line.begin);
  std::size_t lead = 0;
  while (lead < content.size() && IsBlank(content[lead])) ++lead;
  ParsedLine parsed;
  if (lead == content.size() || content[lead] == ';') return parsed;
  if (content[lead] == '[') {
    const std::size_t close = content.find(']', lead + 1);
    if (close == std::string_view::npos) return parsed;
    parsed.kind = LineKind::Section;
    parsed.name = Trim(content.substr(lead + 1, close - lead - 1));
    return parsed;
  }
  const std::size_t equals = content.find('=', lead);
  if (equals == std::string_view::npos) return parsed;
  parsed.kind = LineKind::Key;
  parsed.name = Trim(content.substr(lead, equals - lead));
  // Trims by moving offsets, then shifts them to the whole text. For "k = 5 " starting at offset
  // 10, the value shrinks from 3..6 to 4..5 and is reported as 14..15. A value of blanks alone
  // becomes an empty range at the end of the content.
  std::size_t valueBegin = equals + 1;
  std::size_t valueEnd = content.size();
  while (valueBegin < valueEnd && IsBlank(content[valueBegin])) ++valueBegin;
  while (valueEnd > valueBegin && IsBlank(content[valueEnd - 1])) --valueEnd;
  parsed.valueBegin = line.begin + valueBegin;
  parsed.valueEnd = line.begin + valueEnd;
  return parsed;
}

struct Location {
  bool sectionFound = false;
  bool keyFound = false;
  std::size_t valueBegin = 0;  // when keyFound
  std::size_t valueEnd = 0;
  Line lastLine;  // section line or its last key line, when only the section was found
};

// Scans until the key turns up or the first matching section ends. When only the section is found,
// lastLine tells WithValue where a new key line goes.
Location Locate(std::string_view text, std::string_view section, std::string_view key) {
  Location location;
  LineReader reader(text);
  Line line;
  while (reader.Next(line)) {
    const ParsedLine parsed = Classify(text, line);
    if (parsed.kind == LineKind::Section) {
      if (location.sectionFound) break;  // later sections of the same name are not searched
      if (EqualsIgnoringCase(parsed.name, section)) {
        location.sectionFound = true;
        location.lastLine = line;
      }
    } else if (parsed.kind == LineKind::Key && location.sectionFound) {
      if (EqualsIgnoringCase(parsed.name, key)) {
        location.keyFound = true;
        location.valueBegin = parsed.valueBegin;
        location.valueEnd = parsed.valueEnd;
        return location;
      }
      // Only key lines move this forward, so blank lines and comments that close the section stay
      // below an inserted key.
      location.lastLine = line;
    }
  }
  return location;
}

std::string_view DominantLineEnd(std::string_view text) {
  std::size_t crlf = 0, lf = 0, cr = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++lf;
    } else if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++crlf;
        ++i;
      } else {
        ++cr;
      }
    }
  }
  // CR LF wins ties and LF wins a tie with lone CR: one CR LF and one LF give CR LF, one CR and
  // one LF give LF.
  if (crlf > 0 && crlf >= lf && crlf >= cr) return "\r\n";
  if (cr > lf) return "\r";
  return "\n";
}

bool HasLineBreakOrNul(std::string_view s) {
  // The explicit length is needed because a NUL would otherwise end the character set early.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsCleanName(std::string_view name) {
  return !name.empty() && !IsBlank(name.front()) && !IsBlank(name.back()) && !HasLineBreakOrNul(name);
}

}  // namespace

// The result is a view into text and is valid only as long as the caller keeps that text.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section, std::string_view key) {
  const Location location = Locate(text, section, key);
  if (!location.keyFound) return std::nullopt;
  return Unquote(text.substr(location.valueBegin, location.valueEnd - location.valueBegin));
}

ParsedText::ParsedText(std::string text) : m_text(std::move(text)) {}

void ParsedText::IndexSections() const {
  m_indexed = true;
  const std::string_view view(m_text);
  LineReader reader(view);
  Line line;
  while (reader.Next(line)) {
    std::size_t lead = line.begin;
    while (lead < line.end && IsBlank(view[lead])) ++lead;
    // A cheap test that spares key lines the full parse; it must stay in step with how Classify
    // recognises a section.
    if (lead == line.end || view[lead] != '[') continue;  // only section lines are indexed now
    const ParsedLine parsed = Classify(view, line);
    if (parsed.kind != LineKind::Section) continue;
    const auto nameBegin = static_cast<std::size_t>(parsed.name.data() - view.data());
    m_sections.push_back({NameHash(parsed.name), nameBegin, parsed.name.size(), line.next, 0});
  }
  // Ordering equal hashes by position is what lets First return the earliest of several sections
  // with one name.
  std::sort(m_sections.begin(), m_sections.end(), ByHashThenPosition);
}

bool ParsedText::ByHashThenPosition(const Name& a, const Name& b) {
  return a.hash != b.hash ? a.hash < b.hash : a.begin < b.begin;
}

// The first name in the text that matches, ignoring case.
const ParsedText::Name* ParsedText::First(const std::vector<Name>& names, std::string_view name) const {
  const std::uint64_t hash = NameHash(name);
  auto it =
      std::lower_bound(names.begin(), names.end(), hash, [](const Name& n, std::uint64_t h) { return n.hash < h; });
  // Different names can share a hash, so each candidate is compared with the text itself before it
  // counts as a match.
  for (; it != names.end() && it->hash == hash; ++it) {
    if (EqualsIgnoringCase(std::string_view(m_text).substr(it->begin, it->length), name)) return &*it;
  }
  return nullptr;
}

const std::vector<ParsedText::Name>& ParsedText::KeysOf(const Name& section) const {
  // The body offset identifies a section line, since no two lines end at the same place. An entry
  // is made even for a section without keys, so that one is not scanned again either. References
  // to map values survive later insertions, which keeps earlier results of KeysOf valid.
  const auto [found, added] = m_keys.try_emplace(section.after);
  std::vector<Name>& keys = found->second;
  if (!added) return keys;
  const std::string_view view(m_text);
  LineReader reader(view, section.after);
  Line line;
  while (reader.Next(line)) {
    const ParsedLine parsed = Classify(view, line);
    if (parsed.kind == LineKind::Section) break;
    if (parsed.kind != LineKind::Key) continue;
    const auto nameBegin = static_cast<std::size_t>(parsed.name.data() - view.data());
    keys.push_back({NameHash(parsed.name), nameBegin, parsed.name.size(), parsed.valueEnd, parsed.valueBegin});
  }
  std::sort(keys.begin(), keys.end(), ByHashThenPosition);
  return keys;
}

// The returned view points into m_text, so it must not be used after this object is destroyed or
// moved from.
std::optional<std::string_view> ParsedText::Find(std::string_view section, std::string_view key) const {
  if (!m_indexed) IndexSections();
  const Name* sectionName = First(m_sections, section);
  if (sectionName == nullptr) return std::nullopt;
  const Name* keyName = First(KeysOf(*sectionName), key);
  if (keyName == nullptr) return std::nullopt;
  return Unquote(std::string_view(m_text).substr(keyName->valueBegin, keyName->after - keyName->valueBegin));
}

int ParseLeadingInt(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
    negative = value[i] == '-';
    ++i;
  }
  constexpr std::int64_t kSaturated = std::int64_t{1} << 32;  // beyond either end of int
  std::int64_t magnitude = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    // Further digits are skipped once the limit is reached, so the multiplication cannot overflow
    // 64 bits. "99999999999" stops growing at 9999999999, which is then clamped to INT_MAX.
    if (magnitude < kSaturated) magnitude = magnitude * 10 + (value[i] - '0');
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > INT_MAX) return INT_MAX;
  if (signedValue < INT_MIN) return INT_MIN;
  return static_cast<int>(signedValue);
}

bool IsWritable(std::string_view section, std::string_view key, std::string_view value) {
  const bool sectionOk = IsCleanName(section) && section.find(']') == std::string_view::npos;
  const bool keyOk = IsCleanName(key) && key.find('=') == std::string_view::npos && key.front() != '[' &&
                     key.front() != ';';
  // Each test guards against something reading would alter: line ends split the value, outer
  // blanks are trimmed and a matching pair of quotes is dropped.
  const bool valueOk = !HasLineBreakOrNul(value) && Trim(value).size() == value.size() && !IsQuotedPair(value);
  return sectionOk && keyOk && valueOk;
}

std::string WithValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
  const Location location = Locate(text, section, key);
  std::string result;
  if (location.keyFound) {
    result.reserve(text.size() + value.size());
    // The replaced range includes any quotes around the old value, so k="1" set to 2 becomes k=2.
    result.append(text.substr(0, location.valueBegin)).append(value).append(text.substr(location.valueEnd));
    return result;
  }

  const std::string_view lineEnd = DominantLineEnd(text);
  result.reserve(text.size() + section.size() + key.size() + value.size() + 8);
  if (location.sectionFound) {
    const std::size_t insertAt = location.lastLine.next;
    result.append(text.substr(0, insertAt));
    // Only the last line of the text can lack a line end. "[a]\nk=1" with m set to 2 becomes
    // "[a]\nk=1\nm=2\n".
    if (!location.lastLine.HasLineEnd()) result.append(lineEnd);
    // A lone CR before an LF would make the two one line end.
    const bool lfFollows = insertAt < text.size() && text[insertAt] == '\n';
    result.append(key).append("=").append(value).append(lineEnd == "\r" && lfFollows ? "\r\n" : lineEnd);
    result.append(text.substr(insertAt));
    return result;
  }

  result.append(text);
  // An empty text, or one holding just the byte-order mark, gets no line end first, so the section
  // header does not follow a blank line.
  if (text.size() > BodyStart(text) && !IsLineEnd(text.back())) result.append(lineEnd);
  result.append("[").append(section).append("]").append(lineEnd);
  result.append(key).append("=").append(value).append(lineEnd);
  return result;
}

}  // namespace ini
}  // namespace platform

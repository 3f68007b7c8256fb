/*
 * Reads and changes single values in INI text and leaves the bytes around them alone. The ini
 * functions work on text in memory: Locate() walks the lines and yields offsets, from which
 * FindValue() cuts out a value and WithValue() builds an updated copy. FileIniStore adds the file
 * access and loads the file anew for each call, so nothing is cached. A write checks the names,
 * follows links, loads, edits and, if the text changed, replaces the file through a temporary one
 * beside it. A failed read ends in the default, a failed write in false.
 */
#include "platform/IniStore.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <exception>
#include <vector>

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

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds only A to Z, whatever the locale; the bytes of non-ASCII letters have to match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Parsing starts past a byte order mark. Left in, the mark would belong to the first line and hide
// a section header there.
std::size_t BodyStart(std::string_view text) { return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0; }

// Offsets into the whole text.
struct Line {
  std::size_t begin = 0;  // first byte of the content
  std::size_t end = 0;    // one past the content, where the line end starts
  std::size_t next = 0;   // one past the line end
  bool HasLineEnd() const { return next != end; }
};

// Hands out the lines one by one, ended by CR LF, LF or a lone CR. "a\r\nb" gives begin 0, end 1,
// next 3, then begin 3, end 4, next 4: the last line has no line end.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : m_text(text), m_pos(BodyStart(text)) {}

  bool Next(Line& line) {
    if (m_pos >= m_text.size()) return false;
    line.begin = m_pos;
    const std::size_t end = m_text.find_first_of("\r\n", m_pos);
    if (end == std::string_view::npos) {
      line.end = line.next = m_text.size();
    } else {
      // The pair counts as one line end; otherwise a line inserted at next would land between the
      // CR and the LF.
      const bool crlf = m_text[end] == '\r' && end + 1 < m_text.size() && m_text[end + 1] == '\n';
      line.end = end;
      line.next = end + (crlf ? 2 : 1);
    }
    m_pos = line.next;
    return true;
  }

 private:
  std::string_view m_text;
  std::size_t m_pos;
};

enum class LineKind { Other, Section, Key };

// The name is a view into the parsed text, so it lasts only as long as that text.
struct ParsedLine {
  LineKind kind = LineKind::Other;
  std::string_view name;       // section or key name, trimmed
  std::size_t valueBegin = 0;  // offsets of the trimmed value, for a key
  std::size_t valueEnd = 0;
};

// Blank lines, comments, a '[' without ']' and lines without '=' stay Other. Only ';' starts a
// comment, so "#a=1" is a key named "#a". For "  Key = v " beginning at offset 10, the name is
// "Key" and the value spans 18 to 19.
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
    // Text after the ']' is ignored.
    parsed.name = Trim(content.substr(lead + 1, close - lead - 1));
    return parsed;
  }
  // The first '=' splits the line, so a value may itself contain more of them.
  const std::size_t equals = content.find('=', lead);
  if (equals == std::string_view::npos) return parsed;
  parsed.kind = LineKind::Key;
  parsed.name = Trim(content.substr(lead, equals - lead));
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

// Finds the first section of that name and the first matching key in it. If the key is missing,
// lastLine tells WithValue() where to insert it.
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
      // Moves on for key lines only, so a new key goes right after the last one, ahead of blank
      // lines and comments that trail the section.
      location.lastLine = line;
    }
  }
  return location;
}

// The line end for added lines. CR LF wins a tie, so two CR LF and two LF give CR LF; text without
// line breaks gets LF.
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
  if (crlf > 0 && crlf >= lf && crlf >= cr) return "\r\n";
  if (cr > lf) return "\r";
  return "\n";
}

// The explicit length of 3 keeps the NUL in the search set; as a plain C string the literal would
// end before it.
bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// Blanks at either end are refused because Classify() trims names: a name written with them would
// not be found again.
bool IsCleanName(std::string_view name) {
  return !name.empty() && !IsBlank(name.front()) && !IsBlank(name.back()) && !HasLineBreakOrNul(name);
}

}  // namespace

// The result points into text and must not outlive it. A key with nothing after its '=' yields an
// empty view, not nullopt.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section, std::string_view key) {
  const Location location = Locate(text, section, key);
  if (!location.keyFound) return std::nullopt;
  return text.substr(location.valueBegin, location.valueEnd - location.valueBegin);
}

// Reads blanks, one sign and digits, and ignores what follows: " -12px" gives -12, "abc" gives 0.
// Numbers beyond int end at INT_MAX or INT_MIN.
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
    // Once past the limit, further digits are skipped, so the magnitude cannot overflow 64 bits
    // however long the number is. "99999999999" stops growing at 9999999999 and comes out as
    // INT_MAX.
    if (magnitude < kSaturated) magnitude = magnitude * 10 + (value[i] - '0');
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > INT_MAX) return INT_MAX;
  if (signedValue < INT_MIN) return INT_MIN;
  return static_cast<int>(signedValue);
}

// Refuses names that Classify() would read back differently: a ']' would close the section early,
// a '=' would cut the key short, and a leading '[' or ';' would turn the key line into a section
// or a comment. IsCleanName() has to come first, since front() needs a key that is not empty.
bool IsWritable(std::string_view section, std::string_view key, std::string_view value) {
  const bool sectionOk = IsCleanName(section) && section.find(']') == std::string_view::npos;
  const bool keyOk = IsCleanName(key) && key.find('=') == std::string_view::npos && key.front() != '[' &&
                     key.front() != ';';
  return sectionOk && keyOk && !HasLineBreakOrNul(value);
}

// Expects parts that passed IsWritable(), as it does not check them itself.
std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
  const Location location = Locate(text, section, key);
  std::string result;
  if (location.keyFound) {
    result.reserve(text.size() + value.size());
    // Swaps only the value's own bytes, so "K = old ; x" keeps the spacing before the value, while
    // everything after it up to the trailing blanks counts as value and goes.
    result.append(text.substr(0, location.valueBegin)).append(value).append(text.substr(location.valueEnd));
    return result;
  }

  const std::string_view lineEnd = DominantLineEnd(text);
  result.reserve(text.size() + section.size() + key.size() + value.size() + 8);
  if (location.sectionFound) {
    const std::size_t insertAt = location.lastLine.next;
    result.append(text.substr(0, insertAt));
    // A last line without a line end gets one first, or the new key would run on from it:
    // "[A]\nx=1" plus y=2 becomes "[A]\nx=1\ny=2\n".
    if (!location.lastLine.HasLineEnd()) result.append(lineEnd);
    result.append(key).append("=").append(value).append(lineEnd);
    result.append(text.substr(insertAt));
    return result;
  }

  result.append(text);
  // Text that is empty or holds just a byte order mark gets no line end first, so the new section
  // starts on the first line.
  if (text.size() > BodyStart(text) && !IsLineEnd(text.back())) result.append(lineEnd);
  result.append("[").append(section).append("]").append(lineEnd);
  result.append(key).append("=").append(value).append(lineEnd);
  return result;
}

}  // namespace ini

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return m_fd; }
  bool IsOpen() const { return m_fd >= 0; }
  void Reset(int fd) {
    Close();
    m_fd = fd;
  }
  // Tells whether close() succeeded, which ReplaceFile() checks before it renames. An object
  // already closed counts as success.
  bool Close() {
    if (m_fd < 0) return true;
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
  }

 private:
  int m_fd;
};

// Missing is kept apart from Failed because a write may create a file that is not there, but must
// not replace one it could not read.
enum class LoadResult { Loaded, Missing, Failed };

// Reads a whole regular file. Anything else at the path (a directory, a
// FIFO, a device) fails rather than blocking or reading without end.
LoadResult LoadFile(const std::string& path, std::string& text, struct stat& info) {
  // O_NONBLOCK lets the open of a FIFO return without a writer, so that the fstat() check can turn
  // it down.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.IsOpen()) return errno == ENOENT ? LoadResult::Missing : LoadResult::Failed;
  if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return LoadResult::Failed;
  text.clear();
  // Only a hint to save reallocations: the loop reads until the end of the file, whatever size
  // fstat() gave.
  text.reserve(static_cast<std::size_t>(info.st_size));
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(file.Get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LoadResult::Failed;
    if (n == 0) return LoadResult::Loaded;
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

// write() may take only part of the data, so the loop goes on with the rest. A result of 0 counts
// as failure, which keeps it from spinning.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Returns an empty string on failure. readlink() cuts a long target without saying so, hence a
// full buffer may mean a lost tail: it is doubled and read again, up to 1 MiB.
std::string ReadLink(const std::string& path) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    if (buffer.size() >= (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

// The file a write has to replace: symbolic links at the end of the path
// are followed, so that the link itself survives and keeps pointing at the
// new file. A dangling link yields its (missing) target.
bool ResolveFinalLinks(std::string path, std::string& target) {
  // The limit on hops ends the walk when links point at each other in a circle.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return false;
      target = path;
      return true;
    }
    if (!S_ISLNK(info.st_mode)) {
      target = path;
      return true;
    }
    std::string link = ReadLink(path);
    if (link.empty()) return false;
    // A relative target counts from the link's own directory: "real/a.ini" read from "/etc/a.ini"
    // becomes "/etc/real/a.ini".
    if (link.front() != '/') {
      const std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) link.insert(0, path, 0, slash + 1);
    }
    path = std::move(link);
  }
  return false;
}

struct SplitPath {
  std::string directory;
  std::string name;
};

// The directory is never empty, so it can be opened and prefixed: "a.ini" gives ".", "/a.ini"
// gives "/" and "/etc/a.ini" gives "/etc".
SplitPath Split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// Eight characters out of 62. They need not be unique, since O_EXCL in TemporaryFile catches a
// clash; they only make one unlikely.
std::string RandomSuffix() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t bits = 0;
  // GRND_NONBLOCK makes the call fail instead of waiting when the random pool is not ready; time
  // and process id then stand in.
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    bits = (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(now.tv_sec) ^
           (static_cast<std::uint64_t>(::getpid()) << 40);
  }
  // The counter varies the bits between calls in one process, even if the clock gives the same
  // reading twice.
  bits ^= counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
  std::string suffix;
  for (int i = 0; i < 8; ++i) {
    suffix.push_back(kAlphabet[bits % (sizeof kAlphabet - 1)]);
    bits /= sizeof kAlphabet - 1;
  }
  return suffix;
}

// A uniquely named file beside the target, removed again unless Commit()
// says it has been renamed into place.
class TemporaryFile {
 public:
  TemporaryFile(const SplitPath& target, mode_t mode) {
    // Leave room for the prefix and suffix within the name length limit.
    const std::string stem = target.directory + "/." + target.name.substr(0, 200) + ".";
    for (int attempt = 0; attempt < 100 && !m_file.IsOpen(); ++attempt) {
      std::string candidate = stem + RandomSuffix();
      // O_EXCL refuses a name that exists, even as a dangling link. That case tries another
      // suffix, while other errors give up at once and leave the object closed for IsOpen() to
      // show.
      m_file.Reset(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
      if (m_file.IsOpen()) {
        // Set only once the file has been created here, so the destructor cannot remove somebody
        // else's file.
        m_path = std::move(candidate);
      } else if (errno != EEXIST) {
        return;
      }
    }
  }
  ~TemporaryFile() {
    m_file.Close();
    if (!m_path.empty()) ::unlink(m_path.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool IsOpen() const { return m_file.IsOpen(); }
  int Fd() const { return m_file.Get(); }
  const std::string& Path() const { return m_path; }
  bool Close() { return m_file.Close(); }
  void Commit() { m_path.clear(); }

 private:
  FileDescriptor m_file;
  std::string m_path;
};

// Makes the rename itself last through a power loss. Failure is ignored because the new file is
// already in place by then.
void SyncDirectory(const std::string& directory) {
  FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.IsOpen()) ::fsync(dir.Get());
}

// Writes content to a temporary file and renames it over target, so that
// the target is always either the old or the new file. oldInfo is the
// replaced file's status, or nullptr for a new file (which then gets the
// usual creation mode: 0666 less the umask and default ACLs).
bool ReplaceFile(const std::string& target, std::string_view content, const struct stat* oldInfo) {
  const SplitPath parts = Split(target);
  // The copy of an existing file starts out private to its owner and gets the old mode before any
  // content is written.
  TemporaryFile temp(parts, oldInfo ? 0600 : 0666);
  if (!temp.IsOpen()) return false;
  if (oldInfo) {
    // Keeps the owner when the writer may (root); otherwise it stays ours.
    [[maybe_unused]] const int ignored = ::fchown(temp.Fd(), oldInfo->st_uid, oldInfo->st_gid);
    // Has to follow fchown(), which may clear the set-user-ID and set-group-ID bits.
    if (::fchmod(temp.Fd(), oldInfo->st_mode & 07777) != 0) return false;
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on an empty or partial file. Each early return lets temp delete its file.
  if (!WriteAll(temp.Fd(), content) || ::fsync(temp.Fd()) != 0 || !temp.Close()) return false;
  if (::rename(temp.Path().c_str(), target.c_str()) != 0) return false;
  temp.Commit();
  SyncDirectory(parts.directory);
  return true;
}

class FileIniStore final : public IniStore {
 public:
  int ReadInt(const std::string& path, std::string_view section, std::string_view key,
              int defaultValue) const override {
    const std::optional<std::string> value = ReadValue(path, section, key);
    return value ? ini::ParseLeadingInt(*value) : defaultValue;
  }

  std::string ReadString(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view defaultText, std::size_t bufferChars) const override {
    const std::optional<std::string> value = ReadValue(path, section, key);
    const std::string_view text = value ? std::string_view(*value) : defaultText;
    // One character is held back, as for a terminating NUL: a size of 5 cuts "abcdef" to "abcd",
    // and sizes 0 and 1 both give an empty string. The default text is cut in the same way.
    return std::string(text.substr(0, bufferChars == 0 ? 0 : bufferChars - 1));
  }

  bool WriteString(const std::string& path, std::string_view section, std::string_view key,
                   std::string_view value) override {
    if (!ini::IsWritable(section, key, value)) return false;
    try {
      std::string target;
      // The rename would put a plain file in place of a link, so the link's target is loaded and
      // replaced instead.
      if (!ResolveFinalLinks(path, target)) return false;
      std::string text;
      struct stat info {};
      const LoadResult loaded = LoadFile(target, text, info);
      if (loaded == LoadResult::Failed) return false;
      const std::string updated = ini::WithValue(text, section, key, value);
      // Saving a whole group writes many unchanged keys; leave those files alone.
      if (loaded == LoadResult::Loaded && updated == text) return true;
      return ReplaceFile(target, updated, loaded == LoadResult::Loaded ? &info : nullptr);
    } catch (const std::exception&) {
      return false;
    }
  }

 private:
  // Returns nullopt alike for a missing or unreadable file, a missing key and an exception, so the
  // callers fall back to their default. Links need no resolving here, as open() follows them.
  static std::optional<std::string> ReadValue(const std::string& path, std::string_view section,
                                              std::string_view key) {
    try {
      std::string text;
      struct stat info {};
      if (LoadFile(path, text, info) != LoadResult::Loaded) return std::nullopt;
      const std::optional<std::string_view> value = ini::FindValue(text, section, key);
      if (!value) return std::nullopt;
      // Copied, because the view points into the local text.
      return std::string(*value);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
};

}  // namespace

template <>
IniStore& DefaultService<IniStore>() {
  static FileIniStore store;
  return store;
}

}  // namespace platform

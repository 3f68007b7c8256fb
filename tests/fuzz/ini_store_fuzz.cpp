// The INI store through its public interface: reads of any file text, and
// a write of one key followed by reads of what was written.
// Input: section NUL key NUL value NUL file text.

#include "FuzzSupport.h"

#include "platform/files/IniStore.h"
#include "platform/files/IniText.h"

#include <fstream>
#include <sstream>

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr char kAbsent[] =
    "\x01"
    "absent";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  const std::string_view section = fuzzsupport::NextField(data, '\0');
  const std::string_view key = fuzzsupport::NextField(data, '\0');
  const std::string_view value = fuzzsupport::NextField(data, '\0');
  const std::string_view text = data;

  const std::string path = fuzzsupport::ScratchDirectory() + "/fuzz.ini";
  if (!fuzzsupport::WriteBytes(path, text)) return 0;
  platform::IniStore& store = platform::DefaultService<platform::IniStore>();

  // Absent exactly when two different defaults both come back.
  const std::string before = store.ReadString(path, section, key, kAbsent, 4);
  FUZZ_CHECK(before.size() <= 3);
  const bool absent = before == std::string_view(kAbsent).substr(0, 3) && store.ReadInt(path, section, key, -7) == -7 &&
                      store.ReadInt(path, section, key, -8) == -8;

  const bool written = store.WriteString(path, section, key, value);
  const std::string after = Slurp(path);
  if (!written) {
    FUZZ_CHECK(after == text);  // a refused write leaves the file alone
    return 0;
  }
  // What was written reads back as the value reads on a line of its own
  // (the reader trims blanks around it).
  // It starts from a std::string: with a literal first, GCC 12 at -O3
  // reports an overlap that is not there (-Wrestrict).
  const std::string line =
      std::string("[") + std::string(section) + "]\n" + std::string(key) + "=" + std::string(value) + "\n";
  const std::optional<std::string_view> expected = platform::ini::FindValue(line, section, key);
  FUZZ_CHECK(expected.has_value());
  const std::string read = store.ReadString(path, section, key, kAbsent, after.size() + value.size() + 2);
  FUZZ_CHECK(read == *expected);
  // Writing the same value again changes nothing. (A value that does not
  // read back as it stands, with blanks around it, gets them again at each
  // rewrite; the program writes numbers only.)
  FUZZ_CHECK(store.WriteString(path, section, key, value));
  if (*expected == value) FUZZ_CHECK(Slurp(path) == after);
  // Every byte of the old text is still there, in order.
  std::size_t at = 0;
  std::size_t kept = 0;
  for (const char c : text) {
    const std::size_t found = after.find(c, at);
    if (found == std::string::npos) break;
    at = found + 1;
    ++kept;
  }
  if (absent) FUZZ_CHECK(kept == text.size());
  return 0;
}

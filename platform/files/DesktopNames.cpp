#include "platform/files/DesktopNames.h"

#include "platform/Utf8.h"
#include "platform/proc/ProcParsers.h"

#include <cstdlib>

namespace platform {
namespace {

// A desktop entry is a few kilobytes; one larger than this is no entry.
constexpr std::size_t kLongestEntry = 256 * 1024;
constexpr std::size_t kLongestName = 128;
// Ids looked up at most in a session; the next are shown by their id.
constexpr std::size_t kMostIds = 512;

std::string ReadEntry(const std::string& path) {
  std::string text;
  if (!proc::ReadWholeFile(path, text) || text.size() > kLongestEntry) return {};
  return text;
}

std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// ll_CC.ENCODING@MODIFIER into the keys of the desktop entry format.
void AddKeys(const std::string& locale, std::vector<std::string>& keys) {
  if (locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return;
  std::string rest = locale;
  std::string modifier;
  if (const std::size_t at = rest.find('@'); at != std::string::npos) {
    modifier = rest.substr(at);
    rest.resize(at);
  }
  if (const std::size_t dot = rest.find('.'); dot != std::string::npos) rest.resize(dot);
  std::string language = rest;
  std::string country;
  if (const std::size_t underscore = rest.find('_'); underscore != std::string::npos) {
    language = rest.substr(0, underscore);
    country = rest.substr(underscore);
  }
  if (language.empty()) return;
  const auto add = [&keys](const std::string& key) {
    for (const std::string& known : keys) {
      if (known == key) return;
    }
    keys.push_back(key);
  };
  if (!country.empty() && !modifier.empty()) add(language + country + modifier);
  if (!country.empty()) add(language + country);
  if (!modifier.empty()) add(language + modifier);
  add(language);
}

// The format's escapes; a line break in a name becomes a space.
std::string Unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char c = value[++i];
    out += c == 's' || c == 'n' || c == 't' || c == 'r' ? ' ' : c;
  }
  return out;
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  if (text.size() > kLongestName) {
    std::size_t cut = kLongestName;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  return text;
}

bool SafeId(const std::string& id) {
  return !id.empty() && id.front() != '.' && id.find('/') == std::string::npos && id.find('\0') == std::string::npos;
}

}  // namespace

std::vector<std::string> LocaleKeys(const char* language, const char* lcAll, const char* lcMessages, const char* lang) {
  std::vector<std::string> keys;
  std::string single;
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value != nullptr && *value != '\0') {
      single = value;
      break;
    }
  }
  // LANGUAGE counts only beside a locale that is not C, as gettext has it.
  if (single.empty() || single == "C" || single == "POSIX") return keys;
  if (language != nullptr) {
    for (const std::string& part : Split(language, ':')) AddKeys(part, keys);
  }
  AddKeys(single, keys);
  return keys;
}

std::optional<std::string> EntryName(std::string_view text, const std::vector<std::string>& localeKeys) {
  bool inEntry = false;
  std::optional<std::string> plain;
  std::optional<std::string> best;
  std::size_t bestRank = localeKeys.size();
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = line.substr(0, equals);
    std::string_view value = line.substr(equals + 1);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (key == "Name") {
      if (!plain) plain = Unescape(value);
      continue;
    }
    if (key.substr(0, 5) != "Name[" || key.back() != ']') continue;
    const std::string_view locale = key.substr(5, key.size() - 6);
    for (std::size_t rank = 0; rank < bestRank; ++rank) {
      if (localeKeys[rank] == locale) {
        best = Unescape(value);
        bestRank = rank;
        break;
      }
    }
  }
  std::optional<std::string> name = best ? best : plain;
  if (!name) return std::nullopt;
  std::string shown = OneLine(ValidUtf8(*name));
  if (shown.find_first_not_of(' ') == std::string::npos) return std::nullopt;
  return shown;
}

DesktopNames::DesktopNames(std::vector<std::string> applicationDirs, std::vector<std::string> localeKeys)
    : m_dirs(std::move(applicationDirs)), m_localeKeys(std::move(localeKeys)) {}

DesktopNames::DesktopNames()
    : DesktopNames({}, LocaleKeys(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                  std::getenv("LANG"))) {
  const std::string home = Env("HOME", "");
  std::vector<std::string> data{Env("XDG_DATA_HOME", home.empty() ? "" : (home + "/.local/share").c_str())};
  for (const std::string& dir : Split(Env("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':')) data.push_back(dir);
  for (const std::string& dir : data) {
    if (!dir.empty() && dir.front() == '/') m_dirs.push_back(dir + "/applications");
  }
}

std::optional<DesktopName> DesktopNames::Find(const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    if (std::optional<DesktopName> found = Look(id)) return found;
  }
  return std::nullopt;
}

std::optional<DesktopName> DesktopNames::Look(const std::string& id) {
  if (!SafeId(id)) return std::nullopt;
  if (const auto known = m_found.find(id); known != m_found.end()) return known->second;
  if (m_found.size() >= kMostIds) return std::nullopt;
  std::optional<DesktopName> found;
  // An id of "vendor-name" may be the file vendor/name.desktop.
  std::vector<std::string> files{id + ".desktop"};
  if (const std::size_t dash = id.find('-'); dash != std::string::npos)
    files.push_back(id.substr(0, dash) + "/" + id.substr(dash + 1) + ".desktop");
  for (const std::string& dir : m_dirs) {
    for (const std::string& file : files) {
      const std::string text = ReadEntry(dir + "/" + file);
      if (text.empty()) continue;
      if (std::optional<std::string> name = EntryName(text, m_localeKeys)) {
        found = DesktopName{id + ".desktop", std::move(*name)};
        break;
      }
    }
    if (found) break;
  }
  m_found.emplace(id, found);
  return found;
}

}  // namespace platform

#pragma once
// The names applications are shown under: the Name of their desktop entry
// (<id>.desktop in the applications folders of the XDG data folders), in
// the user's language as the desktop entry format picks it (Name[ll_CC@m],
// Name[ll_CC], Name[ll@m], Name[ll], then Name). Each id is looked up once
// a session.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DesktopName {
  std::string desktopId;  // "org.mozilla.firefox.desktop"
  std::string name;       // valid UTF-8, one line
};

class DesktopNames {
 public:
  // applicationDirs: the folders searched, the first that holds an id
  // wins; localeKeys: as LocaleKeys gives them.
  DesktopNames(std::vector<std::string> applicationDirs, std::vector<std::string> localeKeys);
  // The environment's: $XDG_DATA_HOME (~/.local/share) then $XDG_DATA_DIRS
  // (/usr/local/share:/usr/share), and the user's language.
  DesktopNames();

  // The entry of the first id (without ".desktop") that has one.
  std::optional<DesktopName> Find(const std::vector<std::string>& ids);

 private:
  std::optional<DesktopName> Look(const std::string& id);

  std::vector<std::string> m_dirs;
  std::vector<std::string> m_localeKeys;
  std::map<std::string, std::optional<DesktopName>> m_found;
};

// The [ll_CC@m] keys to try, best first, for the language of the
// environment: LANGUAGE's list, then LC_ALL, LC_MESSAGES or LANG; none for
// C or POSIX.
std::vector<std::string> LocaleKeys(const char* language, const char* lcAll, const char* lcMessages, const char* lang);
// The Name of the [Desktop Entry] group of a desktop file's text; nothing
// without one.
std::optional<std::string> EntryName(std::string_view text, const std::vector<std::string>& localeKeys);

}  // namespace platform

/*
 * Works out from the running executable's path where the settings file and the state directory
 * lie, then reads and writes typed settings through the shared IniStore. The constructor registers
 * the settings path under the executable's base name, and the reads and writes look it up again
 * through ResolvePath. With no path registered they return false and a read leaves its destination
 * alone. If the executable's path or base name is empty, StateDirectory stays empty too, and the
 * battery report then does nothing.
 */
#include "monitor/SettingsFile.h"

#include "monitor/Settings.h"
#include "platform/FileLocations.h"
#include "platform/IniStore.h"
#include "platform/Process.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

struct ExecutableName {
  std::string directory;
  std::string baseName;
};

// "/opt/my.tool/run.bin" -> "/opt/my.tool/" and "run". Only the file name
// has an extension, and a leading dot (a hidden file) does not start one.
ExecutableName SplitExecutablePath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string name = path.substr(nameStart);
  // The last dot counts, so "run.tar.gz" becomes "run.tar". A path ending in a slash gives an
  // empty name, at which the constructor stops.
  const std::size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > 0;
  return {path.substr(0, nameStart), hasExtension ? name.substr(0, dot) : name};
}

platform::IniStore& Store() { return platform::Service<platform::IniStore>::Get(); }

// Shortest text that converts back to exactly the same double.
std::string RealText(double value) {
  // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
  // to_chars cannot run out of room. It writes no terminating zero, hence the string is built from
  // the end pointer.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

double ParseLeadingReal(const std::string& text) {
  // Made once and kept for the life of the process. The fixed "C" locale keeps the point as
  // decimal sign: under a locale with a decimal comma, plain strtod would read "12.5" as 12.
  static const locale_t cLocale = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  if (cLocale == static_cast<locale_t>(0)) return 0.0;
  return ::strtod_l(text.c_str(), nullptr, cLocale);
}

}  // namespace

SettingsFile::SettingsFile() {
  const std::string executable = platform::Service<platform::Process>::Get().ExecutablePath();
  if (executable.empty()) return;
  ExecutableName parts = SplitExecutablePath(executable);
  Directory = std::move(parts.directory);
  BaseName = std::move(parts.baseName);
  if (BaseName.empty()) return;
  platform::FileLocations places = platform::LocateFiles(Directory, BaseName);
  StateDirectory = std::move(places.stateDirectory);
  RegisterProfile(BaseName, places.settingsPath);
}

// A name already registered keeps its first path, and the result is then false.
bool SettingsFile::RegisterProfile(const std::string& name, const std::string& path) {
  return Profiles.emplace(name, path).second;
}

std::string SettingsFile::ResolvePath() const {
  const auto found = Profiles.find(BaseName);
  return found == Profiles.end() ? std::string() : found->second;
}

bool SettingsFile::ReadBool(const char* section, const char* key, bool defaultValue, bool& destination) const {
  const std::string path = ResolvePath();
  if (path.empty()) return false;
  destination = Store().ReadInt(path, section, key, defaultValue ? 1 : 0) != 0;
  return true;
}

bool SettingsFile::ReadInt(const char* section, const char* key, int defaultValue, int& destination) const {
  const std::string path = ResolvePath();
  if (path.empty()) return false;
  destination = Store().ReadInt(path, section, key, defaultValue);
  return true;
}

bool SettingsFile::ReadReal(const char* key, double defaultValue, double& destination) const {
  const std::string path = ResolvePath();
  if (path.empty()) return false;
  // The default travels as text and is parsed back like a stored value, which loses nothing
  // because RealText round-trips exactly. Text that does not begin with a number reads as 0, not
  // as the default.
  destination = ParseLeadingReal(Store().ReadString(path, SettingsKeys::kZones, key, RealText(defaultValue)));
  return true;
}

bool SettingsFile::WriteBool(const char* section, const char* key, bool value) const {
  const std::string path = ResolvePath();
  if (path.empty()) return false;
  Store().WriteString(path, section, key, value ? "1" : "0");
  return true;
}

bool SettingsFile::WriteInt(const char* section, const char* key, int value) const {
  const std::string path = ResolvePath();
  if (path.empty()) return false;
  // The longest int, -2147483648, needs 11 characters and the terminating zero.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  Store().WriteString(path, section, key, text);
  return true;
}

#include "settings/SettingsFile.h"

#include "platform/Process.h"
#include "platform/files/FileLocations.h"
#include "platform/files/IniStore.h"
#include "settings/Settings.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string_view>

namespace {

struct FileLocation {
  std::string directory;  // ending with '/'
  std::string baseName;
};

// "/opt/my.tool/run.bin" -> "/opt/my.tool/" and "run". Only the file name
// has an extension, and a leading dot (a hidden file) does not start one.
FileLocation SplitExecutablePath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string name = path.substr(nameStart);
  const std::size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > 0;
  return {path.substr(0, nameStart), hasExtension ? name.substr(0, dot) : name};
}

// The one place that says where the gadget's files live: the folder of the
// executable, and its name. Empty when the executable's path is unknown.
FileLocation SettingsLocation() {
  const std::string executable = platform::Service<platform::Process>::Get().ExecutablePath();
  if (executable.empty()) return {};
  return SplitExecutablePath(executable);
}

platform::IniStore& Store() { return platform::Service<platform::IniStore>::Get(); }

// Shortest text that converts back to exactly the same double.
std::string RealText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i;
}

// The length of the decimal number at the start of text: sign, digits with
// at most one point (at least one digit), then an exponent only when it has
// digits. 0 when there is none.
std::size_t DecimalNumberLength(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t integerEnd = SkipDigits(text, i);
  std::size_t end = integerEnd;
  bool digits = integerEnd > i;
  if (end < text.size() && text[end] == '.') {
    const std::size_t fractionEnd = SkipDigits(text, end + 1);
    digits = digits || fractionEnd > end + 1;
    end = fractionEnd;
  }
  if (!digits) return 0;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const std::size_t exponentEnd = SkipDigits(text, exponent);
    if (exponentEnd > exponent) end = exponentEnd;
  }
  return end;
}

// A decimal real only: hexadecimal, "inf" and "nan" are not numbers here.
// A magnitude beyond double keeps its sign as the largest finite value.
double ParseLeadingReal(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsSpace(text[start])) ++start;
  const std::string number(text.substr(start, DecimalNumberLength(text.substr(start))));
  if (number.empty()) return 0.0;
  static const locale_t cLocale = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  if (cLocale == static_cast<locale_t>(0)) return 0.0;
  const double value = ::strtod_l(number.c_str(), nullptr, cLocale);
  return std::isfinite(value) ? value : std::copysign(DBL_MAX, value);
}

// The XDG folder of an installed gadget is made by its first write.
void EnsureFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) platform::EnsureDirectory(path.substr(0, slash + 1));
}

}  // namespace

SettingsFile::SettingsFile() {
  FileLocation location = SettingsLocation();
  Directory = std::move(location.directory);
  BaseName = std::move(location.baseName);
  if (BaseName.empty()) return;
  platform::FileLocations places = platform::LocateFiles(Directory, BaseName);
  StateDirectory = std::move(places.stateDirectory);
  RegisterProfile(BaseName, places.settingsPath);
}

bool SettingsFile::RegisterProfile(const std::string& name, const std::string& path) {
  return Profiles.emplace(name, path).second;
}

std::string SettingsFile::ResolvePath() const {
  const auto found = Profiles.find(BaseName);
  return found == Profiles.end() ? std::string() : found->second;
}

void SettingsFile::TellIfTooLarge(const std::string& path) const {
  if (m_toldTooLarge || !Store().FoundTooLarge(path)) return;
  m_toldTooLarge = true;
  std::fprintf(stderr, "lumivex: %s is larger than %zu KiB; settings are neither read from it nor written to it\n",
               path.c_str(), platform::IniStore::kLargestFileBytes / 1024);
}

bool SettingsFile::ReadBool(const char* section, const char* key, bool defaultValue, bool& destination) const {
  const std::string path = ResolvePath();
  if (path.empty()) return false;
  destination = Store().ReadInt(path, section, key, defaultValue ? 1 : 0) != 0;
  TellIfTooLarge(path);
  return true;
}

bool SettingsFile::ReadInt(const char* section, const char* key, int defaultValue, int& destination) const {
  const std::string path = ResolvePath();
  if (path.empty()) return false;
  destination = Store().ReadInt(path, section, key, defaultValue);
  TellIfTooLarge(path);
  return true;
}

bool SettingsFile::ReadString(const char* section, const char* key, const std::string& defaultValue,
                              std::string& destination, std::size_t bufferChars) const {
  const std::string path = ResolvePath();
  if (path.empty()) return false;
  destination = Store().ReadString(path, section, key, defaultValue, bufferChars);
  TellIfTooLarge(path);
  return true;
}

bool SettingsFile::ReadReal(const char* key, double defaultValue, double& destination) const {
  const std::string path = ResolvePath();
  if (path.empty()) return false;
  destination = ParseLeadingReal(Store().ReadString(path, SettingsKeys::kZones, key, RealText(defaultValue)));
  TellIfTooLarge(path);
  return true;
}

std::optional<std::string> SettingsFile::ReadText(const char* section, const char* key) const {
  const std::string path = ResolvePath();
  if (path.empty()) return std::nullopt;
  // A value never holds a line break: the default that tells an absent key.
  constexpr std::string_view kAbsent = "\n";
  std::string text = Store().ReadString(path, section, key, kAbsent);
  TellIfTooLarge(path);
  if (text == kAbsent) return std::nullopt;
  return text;
}

bool SettingsFile::WriteBool(const char* section, const char* key, bool value) const {
  const std::string path = ResolvePath();
  if (path.empty()) return false;
  EnsureFolderOf(path);
  Store().WriteString(path, section, key, value ? "1" : "0");
  TellIfTooLarge(path);
  return true;
}

bool SettingsFile::WriteInt(const char* section, const char* key, int value) const {
  const std::string path = ResolvePath();
  if (path.empty()) return false;
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  EnsureFolderOf(path);
  Store().WriteString(path, section, key, text);
  TellIfTooLarge(path);
  return true;
}

/*
 * Decides where settings and state go in two stages. GatherLocationInputs asks the installed
 * LocationProbe for everything that depends on the environment or the disk, and
 * ChooseFileLocations then works from those inputs alone, with no system calls. Folders travel as
 * strings ending in a slash, so paths are built by plain concatenation. EnsureDirectory stands
 * apart: choosing a location creates nothing.
 */
#include "platform/files/FileLocations.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

constexpr char kFolder[] = "lumivex/";

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string WithTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

// The XDG folder named by the variable, or home + fallback; empty when
// neither is an absolute path.
std::string XdgFolder(const std::string& variable, const std::string& home, const char* fallback) {
  if (IsAbsolute(variable)) return WithTrailingSlash(variable);
  if (IsAbsolute(home)) return WithTrailingSlash(home) + fallback;
  return {};
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

class SystemLocationProbe final : public LocationProbe {
 public:
  std::optional<std::string> Variable(const char* name) const override {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  std::string HomeDirectory() const override {
    // An empty HOME counts as unset and falls through to the password database.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r returns 0 even when the user has no entry, so found has to be checked as well.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    return found->pw_dir != nullptr ? found->pw_dir : std::string();
  }

  bool CanCreateFilesIn(const std::string& directory) const override {
    // access() also answers EROFS for a read-only mount.
    return !directory.empty() && ::access(directory.c_str(), W_OK | X_OK) == 0;
  }

  bool Exists(const std::string& path) const override {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
  }
};

}  // namespace

bool IsSystemDirectory(const std::string& directory) {
  // The added slash makes "/usr" match "/usr/" while "/usrdata" does not.
  const std::string d = WithTrailingSlash(directory);
  return StartsWith(d, "/usr/") || StartsWith(d, "/bin/") || StartsWith(d, "/sbin/");
}

FileLocations ChooseFileLocations(const LocationInputs& in) {
  const std::string beside = WithTrailingSlash(in.executableDirectory);
  const FileLocations besideExecutable{beside + in.baseName + ".ini", beside};
  // Tested before writability, so an existing settings file keeps being used even in a read-only
  // or system folder.
  if (in.settingsFileBeside) return besideExecutable;
  if (in.directoryWritable && !IsSystemDirectory(beside)) return besideExecutable;
  const std::string config = XdgFolder(in.xdgConfigHome, in.home, ".config/");
  const std::string state = XdgFolder(in.xdgStateHome, in.home, ".local/state/");
  // Both folders or neither: settings and state are never split between XDG and the executable's
  // folder.
  if (config.empty() || state.empty()) return besideExecutable;
  return {config + kFolder + in.baseName + ".ini", state + kFolder};
}

template <>
LocationProbe& DefaultService<LocationProbe>() {
  static SystemLocationProbe probe;
  return probe;
}

LocationInputs GatherLocationInputs(const std::string& executableDirectory, const std::string& baseName) {
  const LocationProbe& probe = Service<LocationProbe>::Get();
  LocationInputs in;
  in.executableDirectory = executableDirectory;
  in.baseName = baseName;
  in.xdgConfigHome = probe.Variable("XDG_CONFIG_HOME").value_or("");
  in.xdgStateHome = probe.Variable("XDG_STATE_HOME").value_or("");
  in.home = probe.HomeDirectory();
  in.directoryWritable = probe.CanCreateFilesIn(executableDirectory);
  // Must build the same path as ChooseFileLocations does, or the file found would not be the one
  // used.
  in.settingsFileBeside = probe.Exists(WithTrailingSlash(executableDirectory) + baseName + ".ini");
  return in;
}

bool EnsureDirectory(const std::string& directory) {
  if (!IsAbsolute(directory)) return false;
  struct stat info {};
  if (::stat(directory.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  // Each component in turn, from the root down.
  std::size_t end = 1;
  // "/home/u/.config/" yields "/home", "/home/u" and "/home/u/.config", then stops at the trailing
  // slash; without that slash, npos makes the last part the whole path.
  for (;;) {
    end = directory.find('/', end);
    const std::string part = directory.substr(0, end);
    // EEXIST is the normal answer for parents already there, but a plain file of that name gives
    // it too, hence the final stat.
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (end == std::string::npos) break;
    ++end;
    if (end >= directory.size()) break;
  }
  return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform

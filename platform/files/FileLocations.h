#pragma once
// Where the settings file and the measurement record live. A portable copy
// keeps them beside its executable; an installed program, whose folder the
// user cannot write, keeps them in the user's XDG folders:
//   $XDG_CONFIG_HOME/lumivex/<base>.ini  (default ~/.config)
//   $XDG_STATE_HOME/lumivex/             (default ~/.local/state)

#include "platform/Service.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace platform {

// What the choice depends on, gathered once at start.
struct LocationInputs {
  std::string executableDirectory;  // ending with '/'
  std::string baseName;             // executable's file name without extension
  // Environment values as found; empty when unset.
  std::string xdgConfigHome;
  std::string xdgStateHome;
  std::string home;
  bool directoryWritable = false;   // files can be created in executableDirectory
  bool settingsFileBeside = false;  // <base>.ini already exists there
};

struct FileLocations {
  std::string settingsPath;    // full path of the INI file
  std::string stateDirectory;  // folder of the measurement record, ending with '/'
};

// Beside the executable when a settings file is already there, or when the
// folder is writable and not part of the system's read-only tree (/usr,
// /bin, /sbin: root can write there, but no program should). Otherwise the
// XDG folders; an XDG variable that is not an absolute path counts as unset.
// When not even a home directory is known, beside the executable.
FileLocations ChooseFileLocations(const LocationInputs& in);

bool IsSystemDirectory(const std::string& directory);

// The probes behind LocationInputs; tests install a fixed one.
class LocationProbe {
 public:
  virtual ~LocationProbe() = default;
  virtual std::optional<std::string> Variable(const char* name) const = 0;
  // $HOME, or the user's entry in the password database when it is unset.
  virtual std::string HomeDirectory() const = 0;
  virtual bool CanCreateFilesIn(const std::string& directory) const = 0;
  // Anything at the path, a dangling link included.
  virtual bool Exists(const std::string& path) const = 0;
};
template <>
LocationProbe& DefaultService<LocationProbe>();

class FixedLocationProbe final : public LocationProbe {
 public:
  std::optional<std::string> Variable(const char* name) const override {
    const auto found = variables.find(name);
    return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  std::string HomeDirectory() const override { return home; }
  bool CanCreateFilesIn(const std::string& directory) const override { return writable.count(directory) != 0; }
  bool Exists(const std::string& path) const override { return existing.count(path) != 0; }

  std::map<std::string, std::string> variables;
  std::string home;
  std::set<std::string> writable;  // folders, as passed (ending with '/')
  std::set<std::string> existing;
};

LocationInputs GatherLocationInputs(const std::string& executableDirectory, const std::string& baseName);
inline FileLocations LocateFiles(const std::string& executableDirectory, const std::string& baseName) {
  return ChooseFileLocations(GatherLocationInputs(executableDirectory, baseName));
}

// Creates the folder and any missing parents, new ones with mode 0700 (less
// the umask), so that a first write into the XDG folders can succeed. True
// when the folder exists afterwards. Writers call it with the folder of the
// file they are about to create.
bool EnsureDirectory(const std::string& directory);

}  // namespace platform

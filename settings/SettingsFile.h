#pragma once
// The settings file, named like the executable with the extension "ini",
// beside it or in the XDG folders (platform/FileLocations.h), and typed
// reads and writes of its keys.

#include <cstddef>
#include <map>
#include <optional>
#include <string>

class SettingsFile {
 public:
  // Locates the file from the executable's path; when that path cannot be
  // told, no profile is registered and every read and write returns false.
  SettingsFile();

  std::string Directory;  // directory of the executable, ending with '/'
  std::string BaseName;   // file name of the executable without its extension
  // Folder of the measurement record, ending with '/': Directory for a
  // portable copy, the XDG state folder for an installed program.
  std::string StateDirectory;
  std::map<std::string, std::string> Profiles;  // profile name -> settings file path

  // Adds the profile only when the name is absent; reports whether it added.
  bool RegisterProfile(const std::string& name, const std::string& path);
  // The file path registered under BaseName; empty when there is none.
  std::string ResolvePath() const;

  // Each read returns whether the path was resolved; only then is the
  // destination set, to the key's value or the default.
  bool ReadBool(const char* section, const char* key, bool defaultValue, bool& destination) const;
  bool ReadInt(const char* section, const char* key, int defaultValue, int& destination) const;
  // The text as it stands, cut to bufferChars - 1 bytes.
  bool ReadString(const char* section, const char* key, const std::string& defaultValue, std::string& destination,
                  std::size_t bufferChars) const;
  // Always from the section "ZONES"; the text's leading decimal number
  // (after white space; no hexadecimal, infinity or NaN), 0.0 when there
  // is none.
  bool ReadReal(const char* key, double defaultValue, double& destination) const;
  // The key's text as written; nothing when it is absent or the path was
  // not resolved.
  std::optional<std::string> ReadText(const char* section, const char* key) const;

  // Each write returns whether the path was resolved and the write issued;
  // whether the file could be written is not examined.
  bool WriteBool(const char* section, const char* key, bool value) const;
  bool WriteInt(const char* section, const char* key, int value) const;

 private:
  // A file too large to be read or written leaves every key at its default
  // and every change in memory only; the user is told once, on standard
  // error, why the settings do not stay.
  void TellIfTooLarge(const std::string& path) const;
  mutable bool m_toldTooLarge = false;
};

#pragma once
// Private-profile (INI) files: typed reads of one key and in-place writes of
// one key, every other byte of the file left as it was, in the format of
// IniText.h.
//
// The file store keeps the last file it read or wrote, parsed, for as long
// as the file's identity, size and times stay the same, so that reading
// many keys reads and parses the file once; a file changed too recently for
// its times to tell a further change is read again at the next look.

#include "platform/Service.h"
#include "platform/files/IniText.h"  // the format the store reads and writes

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class IniStore {
 public:
  static constexpr std::size_t kDefaultBufferChars = 1024;
  // A file larger than this is neither read (every key reads as absent)
  // nor written, and no write makes one: reading it whole would hold the
  // one UI thread and its memory.
  static constexpr std::size_t kLargestFileBytes = 1024 * 1024;

  virtual ~IniStore() = default;

  // The key's value as a leading decimal integer ("12abc" is 12, "yes" and
  // "" are 0); defaultValue only when the file, section or key is absent.
  virtual int ReadInt(const std::string& path, std::string_view section, std::string_view key,
                      int defaultValue) const = 0;
  // The key's value, or defaultText when absent; either cut to at most
  // bufferChars - 1 bytes.
  virtual std::string ReadString(const std::string& path, std::string_view section, std::string_view key,
                                 std::string_view defaultText, std::size_t bufferChars = kDefaultBufferChars) const = 0;
  // Sets the key, creating the file and the section when missing. The file
  // is replaced atomically; false (and the file untouched) when it could not
  // be written.
  virtual bool WriteString(const std::string& path, std::string_view section, std::string_view key,
                           std::string_view value) = 0;
  // Whether the latest read or write of path found the file larger than
  // kLargestFileBytes.
  virtual bool FoundTooLarge(const std::string& path) const = 0;
};
template <>
IniStore& DefaultService<IniStore>();

// A store of its own over the real files, with an empty cache (the default
// service is one of these).
std::unique_ptr<IniStore> NewFileIniStore();

}  // namespace platform

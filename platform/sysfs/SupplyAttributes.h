#pragma once
// The attributes of one power_supply directory, for the battery class and
// its unit conversions: the uevent read once and taken apart, the single
// files for what it does not carry, and an attribute's value as text, as a
// number or as there at all. Every read answers with a Windows system error
// code, as the battery queries do.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// The attributes of one supply directory as one query sees them: its
// uevent, read once, and the single attribute files for what the uevent
// does not carry.
class SupplyFiles {
 public:
  explicit SupplyFiles(int directory);
  // With the uevent already read (nothing: it could not be, and the single
  // files are read instead).
  SupplyFiles(int directory, std::optional<std::string> uevent);
  int Fd() const { return m_fd; }
  bool HasUevent() const { return !m_uevent.empty(); }
  // As the attribute file reads: without its trailing newline; no text and
  // no error when the attribute is absent.
  std::uint32_t Text(const char* name, std::optional<std::string>& text) const;
  // The same, pointing into the uevent where it holds the attribute, or
  // into storage, which the file is read into otherwise.
  std::uint32_t View(const char* name, std::optional<std::string_view>& view,
                     std::optional<std::string>& storage) const;
  bool Has(const char* name) const;

 private:
  void Parse();
  const std::string_view* Find(std::string_view name) const;

  static constexpr std::size_t kMaxValues = 64;
  int m_fd;
  std::string m_uevent;
  std::pair<std::string_view, std::string_view> m_values[kMaxValues];
  std::size_t m_count = 0;
};

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::uint32_t ReadText(const SupplyFiles& directory, const char* name, std::optional<std::string>& text);
// A decimal number; nothing when the attribute is absent, ERROR_INVALID_DATA
// when it is not one or does not fit 64 bits. ReadUnsigned refuses a
// negative one as well ("-0" passes); ReadMagnitude drops the sign.
std::uint32_t ReadUnsigned(const SupplyFiles& directory, const char* name, std::optional<std::uint64_t>& value);
std::uint32_t ReadMagnitude(const SupplyFiles& directory, const char* name, std::optional<std::uint64_t>& value);
bool Exists(const SupplyFiles& directory, const char* name);

}  // namespace platform

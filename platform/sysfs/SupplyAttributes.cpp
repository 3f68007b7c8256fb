#include "platform/sysfs/SupplyAttributes.h"

#include "platform/sysfs/BatteryClass.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

namespace platform {
namespace {

using namespace winerror;

// sysfs hands out at most one page per attribute.
constexpr std::size_t kMaxAttributeBytes = 4096;

// Reads a whole attribute file into text, without its trailing newline.
// A missing attribute, or one the driver has no value for at the moment
// (ENODATA), is absent: no text, no error.
std::uint32_t ReadFileText(int directory, const char* name, std::optional<std::string>& text) {
  text.reset();
  // O_NONBLOCK: a stray FIFO in the tree must not hang the read.
  const int fd = ::openat(directory, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    return err == ENOENT || err == ENODATA ? ERROR_SUCCESS : SysfsBatteryClass::ErrorFromErrno(err);
  }
  // One read is enough: sysfs produces the whole value at once and a
  // regular file reads short only at its end.
  char buffer[kMaxAttributeBytes + 1];
  ssize_t n = 0;
  do {
    n = ::read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  const int err = n < 0 ? errno : 0;
  const std::size_t size = n < 0 ? 0 : static_cast<std::size_t>(n);
  ::close(fd);
  if (err == ENODATA) return ERROR_SUCCESS;
  if (err != 0) return SysfsBatteryClass::ErrorFromErrno(err);
  if (size > kMaxAttributeBytes) return ERROR_INVALID_DATA;
  text.emplace(buffer, size > 0 && buffer[size - 1] == '\n' ? size - 1 : size);
  return ERROR_SUCCESS;
}

// Decimal integer as the kernel prints it: an optional '-', digits, nothing
// else. False when it is not one or does not fit 64 bits.
bool ParseInteger(std::string_view text, bool& negative, std::uint64_t& magnitude) {
  negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return false;
  magnitude = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
    if (__builtin_mul_overflow(magnitude, 10u, &magnitude) ||
        __builtin_add_overflow(magnitude, static_cast<unsigned>(c - '0'), &magnitude)) {
      return false;
    }
  }
  return true;
}

enum class Sign { MustBePositive, Ignored };

std::uint32_t ReadNumber(const SupplyFiles& directory, const char* name, Sign sign,
                         std::optional<std::uint64_t>& value) {
  value.reset();
  std::optional<std::string_view> text;
  std::optional<std::string> storage;
  if (const std::uint32_t error = directory.View(name, text, storage)) return error;
  if (!text) return ERROR_SUCCESS;
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (!ParseInteger(*text, negative, magnitude)) return ERROR_INVALID_DATA;
  if (negative && magnitude != 0 && sign == Sign::MustBePositive) return ERROR_INVALID_DATA;
  value = magnitude;
  return ERROR_SUCCESS;
}

}  // namespace

// uevent holds every property as POWER_SUPPLY_<NAME>=value, one a line; the
// kernel builds it from the same values the single files show, and leaves
// out a property the driver has no value for. One read of it stands for
// the reads of all the single files; a name it does not carry, or a uevent
// that cannot be read (a value whose read fails makes the kernel fail the
// whole uevent), is read from its own file.
SupplyFiles::SupplyFiles(int directory) : m_fd(directory) {
  std::optional<std::string> uevent;
  if (ReadFileText(directory, "uevent", uevent) != ERROR_SUCCESS || !uevent) return;
  m_uevent = std::move(*uevent);
  Parse();
}

SupplyFiles::SupplyFiles(int directory, std::optional<std::string> uevent) : m_fd(directory) {
  if (!uevent) return;
  m_uevent = std::move(*uevent);
  Parse();
}

void SupplyFiles::Parse() {
  constexpr std::string_view kPrefix = "POWER_SUPPLY_";
  std::string_view rest = m_uevent;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t equals = line.find('=');
    if (line.substr(0, kPrefix.size()) != kPrefix || equals == std::string_view::npos || m_count == kMaxValues)
      continue;
    m_values[m_count++] = {line.substr(kPrefix.size(), equals - kPrefix.size()), line.substr(equals + 1)};
  }
}

const std::string_view* SupplyFiles::Find(std::string_view name) const {
  for (std::size_t i = 0; i < m_count; ++i) {
    const std::string_view key = m_values[i].first;
    if (key.size() != name.size()) continue;
    bool same = true;
    for (std::size_t c = 0; c < key.size() && same; ++c) {
      const char lower = key[c] >= 'A' && key[c] <= 'Z' ? static_cast<char>(key[c] - 'A' + 'a') : key[c];
      same = lower == name[c];
    }
    if (same) return &m_values[i].second;
  }
  return nullptr;
}

std::uint32_t SupplyFiles::Text(const char* name, std::optional<std::string>& text) const {
  if (const std::string_view* value = Find(name)) {
    text.emplace(*value);
    return ERROR_SUCCESS;
  }
  return ReadFileText(m_fd, name, text);
}

std::uint32_t SupplyFiles::View(const char* name, std::optional<std::string_view>& view,
                                std::optional<std::string>& storage) const {
  view.reset();
  if (const std::string_view* value = Find(name)) {
    view = *value;
    return ERROR_SUCCESS;
  }
  const std::uint32_t error = ReadFileText(m_fd, name, storage);
  if (storage) view = *storage;
  return error;
}

bool SupplyFiles::Has(const char* name) const { return Find(name) != nullptr || ::faccessat(m_fd, name, F_OK, 0) == 0; }

std::uint32_t ReadText(const SupplyFiles& directory, const char* name, std::optional<std::string>& text) {
  return directory.Text(name, text);
}

std::uint32_t ReadUnsigned(const SupplyFiles& directory, const char* name, std::optional<std::uint64_t>& value) {
  return ReadNumber(directory, name, Sign::MustBePositive, value);
}

// Drivers disagree on the sign of power_now and current_now; the status
// tells the direction, so only the magnitude is kept.
std::uint32_t ReadMagnitude(const SupplyFiles& directory, const char* name, std::optional<std::uint64_t>& value) {
  return ReadNumber(directory, name, Sign::Ignored, value);
}

bool Exists(const SupplyFiles& directory, const char* name) { return directory.Has(name); }

}  // namespace platform

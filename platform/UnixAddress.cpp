#include "platform/UnixAddress.h"

#include <cstddef>
#include <cstring>

namespace platform {

std::optional<UnixAddress> MakeUnixAddress(std::string_view name, UnixNamespace where) {
  UnixAddress made{};
  made.address.sun_family = AF_UNIX;
  const bool abstract = where == UnixNamespace::Abstract;
  // An abstract name begins after a NUL; a path ends with one.
  const std::size_t room = sizeof made.address.sun_path - 1;
  if (name.empty() || name.size() > room) return std::nullopt;
  if (!abstract && name.find('\0') != std::string_view::npos) return std::nullopt;
  std::memcpy(made.address.sun_path + (abstract ? 1 : 0), name.data(), name.size());
  made.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return made;
}

}  // namespace platform

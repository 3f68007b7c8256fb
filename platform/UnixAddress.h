#pragma once
// The address of a local (AF_UNIX) stream socket, as bind and connect take
// it: at a path of the file system, or under a name of the abstract
// namespace, which leaves no file behind and is gone with its socket.

#include <sys/socket.h>
#include <sys/un.h>

#include <optional>
#include <string_view>

namespace platform {

struct UnixAddress {
  sockaddr_un address;
  socklen_t length;  // what bind and connect are told

  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

enum class UnixNamespace { Path, Abstract };

// None for an empty name, or one that does not fit sun_path: a path with
// its terminating NUL, an abstract name after its leading NUL. A path
// holding a NUL would name another file, and is refused too; an abstract
// name is its bytes, whatever they are.
std::optional<UnixAddress> MakeUnixAddress(std::string_view name, UnixNamespace where);

}  // namespace platform

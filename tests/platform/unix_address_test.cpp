/*
 * Checks how a socket name becomes a sockaddr_un and the length that goes with it. The first test
 * compares the built bytes with a table, including names that must be refused. The second hands
 * address and length to bind and connect, and asks the kernel which name it took. Both turn on the
 * length, since it alone tells where an abstract name ends.
 */
#include "platform/UnixAddress.h"

#include "platform/FileDescriptor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace {

using platform::MakeUnixAddress;
using platform::UnixNamespace;

constexpr std::size_t kSunPath = sizeof(sockaddr_un::sun_path);
constexpr std::size_t kHeader = offsetof(sockaddr_un, sun_path);

// The bytes of sun_path that the length covers.
std::string Covered(const platform::UnixAddress& made) {
  // Built from pointer and count, so NULs inside the name or at its end are kept. The length must
  // be at least kHeader, or the unsigned subtraction wraps.
  return std::string(made.address.sun_path, made.length - kHeader);
}

TEST(UnixAddress, HoldsWhatFitsAndRefusesTheRest) {
  using namespace std::string_literals;
  // One byte short of the array: a path needs it for the terminator, an abstract name for the
  // leading NUL.
  const std::string longest(kSunPath - 1, 'a');
  const struct {
    const char* name;
    std::string socket;
    UnixNamespace where;
    bool made;
    // The s suffix on the literals keeps their embedded NULs; refused cases leave this empty, as
    // it is not compared.
    std::string covered;  // sun_path as far as the length goes
  } cases[] = {
      {"a path ends with its terminator", "/run/bus", UnixNamespace::Path, true, "/run/bus\0"s},
      {"an abstract name begins after a NUL", "lumivex/1000/k", UnixNamespace::Abstract, true, "\0lumivex/1000/k"s},
      {"the longest path", longest, UnixNamespace::Path, true, longest + '\0'},
      {"the longest abstract name", longest, UnixNamespace::Abstract, true, '\0' + longest},
      {"a path one byte too long", longest + 'a', UnixNamespace::Path, false, ""},
      {"an abstract name one byte too long", longest + 'a', UnixNamespace::Abstract, false, ""},
      {"an empty path", "", UnixNamespace::Path, false, ""},
      {"an empty abstract name", "", UnixNamespace::Abstract, false, ""},
      {"a path that a NUL would cut short", "/run/a\0b"s, UnixNamespace::Path, false, ""},
      {"an abstract name is any bytes", "a\0b"s, UnixNamespace::Abstract, true, "\0a\0b"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto made = MakeUnixAddress(c.socket, c.where);
    // Ends the test on a mismatch; a refusal that was expected skips the checks that dereference
    // the result.
    ASSERT_EQ(made.has_value(), c.made);
    if (!made) continue;
    EXPECT_EQ(made->address.sun_family, AF_UNIX);
    // "/run/bus" has 8 characters and a terminator, so the length is kHeader + 9.
    EXPECT_EQ(made->length, kHeader + c.covered.size());
    EXPECT_EQ(Covered(*made), c.covered);
  }
}

// The kernel reads the address as meant: the path's socket file is where it
// was named, the abstract socket has exactly the name, no byte more, and a
// connect through the same kind of address reaches each.
TEST(UnixAddress, BindsAndConnectsWhereTheNameSays) {
  testsupport::TempDir dir;
  const std::string path = (dir / "socket").string();
  // Abstract names lie outside the temporary folder, so the PID keeps simultaneous runs apart.
  const std::string abstract = "lumivex-test-address/" + std::to_string(::getpid());
  const struct {
    const char* name;
    std::string socket;
    UnixNamespace where;
  } cases[] = {{"a path", path, UnixNamespace::Path}, {"an abstract name", abstract, UnixNamespace::Abstract}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto made = MakeUnixAddress(c.socket, c.where);
    ASSERT_TRUE(made);
    platform::FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::bind(listener.Get(), made->Get(), made->length), 0);
    ASSERT_EQ(::listen(listener.Get(), 1), 0);
    sockaddr_un bound{};
    // Goes in as the buffer's capacity and comes back as the size of the bound address.
    socklen_t length = sizeof bound;
    ASSERT_EQ(::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
    if (c.where == UnixNamespace::Path) {
      EXPECT_TRUE(std::filesystem::is_socket(path));
      EXPECT_EQ(std::string(bound.sun_path), path);
    } else {
      EXPECT_EQ(length, kHeader + 1 + abstract.size());
      EXPECT_EQ(std::string(bound.sun_path + 1, length - kHeader - 1), abstract);
    }
    // No accept is needed: the connection waits in the listener's backlog.
    platform::FileDescriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(::connect(peer.Get(), made->Get(), made->length), 0);
  }
}

}  // namespace

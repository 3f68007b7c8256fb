// Bus addresses and the handshake check made before QtDBus connects.

#include "platform/dbus/Bus.h"
#include "platform/UnixAddress.h"
#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using platform::BusEndpoint;
using Kind = platform::BusEndpoint::Kind;

// Entries are split at semicolons before escapes are undone: in the fourth row %3b becomes a
// semicolon inside one path and starts no second entry. An entry of another transport keeps its
// place as Unchecked with an empty socket, and an escape that cannot be read, %zz, stays as
// written. Empty entries give nothing, so ";;" yields an empty list.
TEST(ParseBusAddress, GivesEachEntryWithItsSocket) {
  const struct {
    const char* addresses;
    std::vector<std::pair<Kind, std::string>> expected;
  } cases[] = {
      {"unix:path=/run/dbus/system_bus_socket", {{Kind::Path, "/run/dbus/system_bus_socket"}}},
      {"unix:path=/tmp/a,guid=0123456789abcdef0123456789abcdef", {{Kind::Path, "/tmp/a"}}},
      {"unix:abstract=/tmp/dbus-XYZ", {{Kind::Abstract, "/tmp/dbus-XYZ"}}},
      {"unix:path=/tmp/with%20space%2cand%3bmore", {{Kind::Path, "/tmp/with space,and;more"}}},
      {"unix:path=/a;tcp:host=localhost,port=1;unix:abstract=b",
       {{Kind::Path, "/a"}, {Kind::Unchecked, ""}, {Kind::Abstract, "b"}}},
      {"autolaunch:", {{Kind::Unchecked, ""}}},
      {"unix:path=/bad%zz", {{Kind::Path, "/bad%zz"}}},
      {"", {}},
      {";;", {}},
  };
  for (const auto& c : cases) {
    const std::vector<BusEndpoint> endpoints = platform::ParseBusAddress(QString::fromLatin1(c.addresses));
    // A different count must end the test here, as the loop below reads both lists by the same
    // index.
    ASSERT_EQ(endpoints.size(), c.expected.size()) << c.addresses;
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
      EXPECT_EQ(endpoints[i].kind, c.expected[i].first) << c.addresses << " #" << i;
      EXPECT_EQ(endpoints[i].socket, c.expected[i].second) << c.addresses << " #" << i;
    }
  }
  // Each endpoint keeps its own part of the list as its address, not the whole string it was
  // parsed from.
  EXPECT_EQ(platform::ParseBusAddress(QStringLiteral("unix:path=/a;unix:path=/b"))[1].address,
            QStringLiteral("unix:path=/b"));
}

// The guid goes together with one comma, whichever side that is on:
// "unix:guid=0123,abstract=/tmp/b" becomes "unix:abstract=/tmp/b". It counts as a key only right
// after the colon or a comma, so the file name in "/tmp/guid=x" stays.
TEST(WithoutGuid, LeavesEverythingButTheGuidOfEachEntry) {
  const struct {
    const char* addresses;
    const char* expected;
  } cases[] = {
      {"unix:path=/tmp/a,guid=0123456789abcdef0123456789abcdef", "unix:path=/tmp/a"},
      {"unix:guid=0123,abstract=/tmp/b", "unix:abstract=/tmp/b"},
      {"unix:path=/a,guid=1;tcp:host=localhost,guid=2,port=1", "unix:path=/a;tcp:host=localhost,port=1"},
      {"unix:path=/tmp/guid=x", "unix:path=/tmp/guid=x"},
      {"unix:path=/run/dbus/system_bus_socket", "unix:path=/run/dbus/system_bus_socket"},
      {"autolaunch:", "autolaunch:"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::WithoutGuid(QString::fromLatin1(c.addresses)), QString::fromLatin1(c.expected)) << c.addresses;
  }
}

// A bus daemon started anew at the same address has another GUID than the
// one the program's address carries; the program connects to it all the
// same, without being told the new address.
TEST(Bus, ConnectsAgainToABusStartedAnewUnderAnotherGuid) {
  testsupport::DbusRig rig;
  testsupport::Application();
  struct Case {
    const char* name;
    const char* variable;
    platform::Bus& bus;
    // A pointer to the rig's method lets one loop run the same steps for both buses; it is called
    // on this test's rig.
    bool (testsupport::DbusRig::*restart)();
  };
  const Case cases[] = {
      {"system", "DBUS_SYSTEM_BUS_ADDRESS", platform::Bus::System(), &testsupport::DbusRig::RestartSystemBus},
      {"session", "DBUS_SESSION_BUS_ADDRESS", platform::Bus::Session(), &testsupport::DbusRig::RestartSessionBus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string address = std::getenv(c.variable);
    // Without a GUID in the address the restarted bus would contradict nothing, and the test would
    // pass without showing what it is for.
    ASSERT_NE(address.find(",guid="), std::string::npos) << address;
    int lost = 0, connected = 0;
    // Declared after the counters and so destroyed before them: the end of a pass drops both
    // handlers, which write to this pass's locals, while the bus objects live on into the next
    // pass.
    QObject context;
    QObject::connect(&c.bus, &platform::Bus::Disconnected, &context, [&] { ++lost; });
    QObject::connect(&c.bus, &platform::Bus::Connected, &context, [&] { ++connected; });
    c.bus.Connect();
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return c.bus.IsConnected(); }, 5000));
    const QString before = c.bus.Connection().name();
    ASSERT_TRUE((rig.*c.restart)());
    EXPECT_EQ(std::getenv(c.variable), address) << "the environment is left alone";
    // Being connected is not enough by itself, since the bus may still count as connected until
    // the loss is noticed. The loss counted once shows that the connection seen now came after the
    // restart.
    EXPECT_TRUE(testsupport::RunEventsUntil([&] { return lost == 1 && c.bus.IsConnected(); }, 10000))
        << "lost " << lost << ", connected " << connected;
    // QtDBus keeps connections by name, so another name shows that a new one was opened in place
    // of the dead one.
    EXPECT_NE(c.bus.Connection().name(), before);
  }
}

// The toolkit's own connections go by these names; asked for by name, a
// connection that is not there is not made.
bool ToolkitConnectionIsThere(const char* name) { return QDBusConnection(QString::fromLatin1(name)).isConnected(); }

TEST(Bus, TheToolkitsSessionConnectionIsMadeBesideOursOffTheUiThread) {
  testsupport::DbusRig rig;
  testsupport::Application();
  platform::Bus::System().Connect();
  ASSERT_TRUE(testsupport::RunEventsUntil([] { return platform::Bus::System().IsConnected(); }, 5000));
  // The system bus is connected first, while nothing else in the process has asked for the session
  // bus. That ties the toolkit's session connection, found further down, to Session().Connect().
  EXPECT_FALSE(ToolkitConnectionIsThere("qt_default_session_bus"));
  EXPECT_FALSE(ToolkitConnectionIsThere("qt_default_system_bus"));
  platform::Bus::Session().Connect();
  ASSERT_TRUE(testsupport::RunEventsUntil([] { return platform::Bus::Session().IsConnected(); }, 5000));
  EXPECT_TRUE(ToolkitConnectionIsThere("qt_default_session_bus"));
  EXPECT_FALSE(ToolkitConnectionIsThere("qt_default_system_bus"));
}

BusEndpoint SystemBusEndpoint() {
  // An unset variable ends as an empty list, for which at(0) throws instead of reading past the
  // end.
  return platform::ParseBusAddress(QString::fromLocal8Bit(std::getenv("DBUS_SYSTEM_BUS_ADDRESS"))).at(0);
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TEST(DaemonAnswers, TellsARunningBusFromAStoppedOneWithinTheLimit) {
  testsupport::DbusRig rig;
  const BusEndpoint endpoint = SystemBusEndpoint();
  EXPECT_TRUE(platform::DaemonAnswers(endpoint, 2000));

  ASSERT_TRUE(testsupport::DbusRig::PauseSystemBus());
  const auto start = std::chrono::steady_clock::now();
  // The paused daemon sends no line, so the check can end only by its own limit. The 2000 ms
  // allowed below leave room for a slow machine over the 300 asked for.
  const bool answered = platform::DaemonAnswers(endpoint, 300);
  const double took = MsSince(start);
  // Resumed before the results are judged, because the last check needs the daemon to answer
  // again.
  testsupport::DbusRig::ResumeSystemBus();
  EXPECT_FALSE(answered);
  EXPECT_LT(took, 2000) << "the check ends at its limit";
  EXPECT_TRUE(platform::DaemonAnswers(endpoint, 2000));
}

TEST(DaemonAnswers, NoDaemonOrOneThatHangsUpIsNoAnswer) {
  testsupport::TempDir dir;
  BusEndpoint missing{Kind::Path, (dir / "nothing").string(), {}};
  EXPECT_FALSE(platform::DaemonAnswers(missing, 300));
  EXPECT_FALSE(platform::DaemonAnswers(BusEndpoint{Kind::Unchecked, "", QStringLiteral("tcp:host=x")}, 300));
  // A Unix socket address on Linux has room for 108 bytes of path, so 200 characters cannot be
  // turned into one and must count as no answer.
  EXPECT_FALSE(platform::DaemonAnswers(BusEndpoint{Kind::Path, std::string(200, 'x'), {}}, 300));

  // A listener that accepts nothing back: the connection is made but no
  // line ever comes.
  const std::string path = (dir / "mute").string();
  // Nothing here calls accept(): the kernel completes the connection from the backlog given to
  // listen(), so connecting succeeds and the wait for a line is what has to run out.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto address = platform::MakeUnixAddress(path, platform::UnixNamespace::Path);
  ASSERT_TRUE(address);
  ASSERT_EQ(::bind(listener, address->Get(), address->length), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::DaemonAnswers(BusEndpoint{Kind::Path, path, {}}, 300));
  EXPECT_LT(MsSince(start), 2000);
  ::close(listener);
}

}  // namespace

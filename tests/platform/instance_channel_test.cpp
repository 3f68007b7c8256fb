#include "platform/InstanceChannel.h"

#include "platform/files/InstanceLock.h"
#include "support/ChannelSquatter.h"
#include "support/EventLoop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using testsupport::ChannelSquatter;

// The process id keeps test runs that overlap from meeting under one key.
std::string UniqueKey(const char* what) { return std::string(what) + "-" + std::to_string(::getpid()); }

bool AnyListener(pid_t) { return true; }

// The asker blocks, so it runs on a thread of its own while the server's
// thread keeps its event loop going.
bool AskWhileServing(const std::string& key, int timeoutMs, const platform::ListenerCheck& isGadget = &AnyListener) {
  std::atomic<bool> done = false;
  bool answered = false;
  std::thread asker([&] {
    answered = platform::AskToRaise(key, timeoutMs, isGadget);
    done = true;
  });
  testsupport::RunEventsUntil([&] { return done.load(); }, timeoutMs + testsupport::kEventsDeadlineMs);
  asker.join();
  return answered;
}

TEST(InstanceChannel, AConnectionAsksForThePanelAndIsAnswered) {
  testsupport::Application();
  const std::string key = UniqueKey("answered");
  platform::InstanceServer server;
  ASSERT_TRUE(server.Listen(key));
  int requests = 0;
  QObject::connect(&server, &platform::InstanceServer::RaiseRequested, [&] { ++requests; });
  EXPECT_TRUE(AskWhileServing(key, 5000));
  pid_t checked = 0;
  EXPECT_TRUE(AskWhileServing(key, 5000, [&](pid_t pid) { return (checked = pid) == ::getpid(); }));
  EXPECT_EQ(checked, ::getpid()) << "the check is given the listener's process";
  EXPECT_EQ(requests, 2);

  platform::InstanceServer second;
  EXPECT_FALSE(second.Listen(key)) << "one listener per key";
  EXPECT_EQ(second.ListenError(), EADDRINUSE);
}

// Anyone can bind an abstract name first. The gadget that comes after
// cannot listen, and a later start believes neither a squatter of another
// user nor one of its own user that does not hold the files' lock, though
// both answer "ok" to everybody.
TEST(InstanceChannel, ASquatterOfTheNameIsNeitherListenedOverNorBelieved) {
  struct Case {
    const char* what;
    const char* key;
    ChannelSquatter::User user;
    bool sameUser;  // believed by an asker that checks the user alone
  };
  const Case cases[] = {
      {"another user", "squatted-other", ChannelSquatter::User::Nobody, false},
      {"the same user", "squatted-same", ChannelSquatter::User::Same, true},
  };
  testsupport::Application();
  testsupport::TempDir dir;
  const std::vector<std::string> folders{dir.Path().string() + "/"};
  platform::FolderLocks locks;
  ASSERT_EQ(locks.Acquire(folders), platform::LockOutcome::Held);
  const auto isGadget = [&](pid_t pid) { return platform::HoldsFolderLock(pid, folders); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!ChannelSquatter::CanRunAs(c.user)) {
      ADD_FAILURE() << "needs root to run a process as another user";
      continue;
    }
    const std::string key = UniqueKey(c.key);
    ChannelSquatter squatter(platform::InstanceChannelName(key), c.user);
    ASSERT_TRUE(squatter.Ready()) << squatter.Log();
    platform::InstanceServer server;
    EXPECT_FALSE(server.Listen(key));
    EXPECT_EQ(server.ListenError(), EADDRINUSE);
    EXPECT_FALSE(platform::AskToRaise(key, 2000, isGadget));
    EXPECT_EQ(platform::AskToRaise(key, 2000, &AnyListener), c.sameUser) << "the user is checked in any case";
  }

  // The holder of the lock listening is believed.
  const std::string key = UniqueKey("lock-holder");
  platform::InstanceServer server;
  ASSERT_TRUE(server.Listen(key));
  EXPECT_TRUE(AskWhileServing(key, 5000, isGadget));
  locks.Release();
  EXPECT_FALSE(AskWhileServing(key, 5000, isGadget)) << "without the lock it is not the gadget on these files";
}

TEST(InstanceChannel, NobodyListeningIsAnsweredAtOnce) {
  testsupport::Application();
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(platform::AskToRaise(UniqueKey("nobody"), 5000, &AnyListener));
  EXPECT_LT(clock.elapsed(), 4000) << "it did not wait for the time limit";
}

TEST(InstanceChannel, AListenerThatNeverAcceptsIsNoAnswer) {
  testsupport::Application();
  const std::string key = UniqueKey("silent");
  platform::InstanceServer server;
  ASSERT_TRUE(server.Listen(key));
  // No event loop runs: the connection is queued and never accepted.
  EXPECT_FALSE(platform::AskToRaise(key, 300, &AnyListener));
}

TEST(InstanceChannel, TheNameBelongsToTheUser) {
  EXPECT_EQ(platform::InstanceChannelName("0123456789abcdef"),
            "lumivex/" + std::to_string(::getuid()) + "/0123456789abcdef");
}

}  // namespace

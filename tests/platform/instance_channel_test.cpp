#include "platform/InstanceChannel.h"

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

std::string UniqueKey(const char* what) { return std::string(what) + "-" + std::to_string(::getpid()); }

// The asker blocks, so it runs on a thread of its own while the server's
// thread keeps its event loop going.
bool AskWhileServing(const std::string& key, int timeoutMs) {
  std::atomic<bool> done = false;
  bool answered = false;
  std::thread asker([&] {
    answered = platform::AskToRaise(key, timeoutMs);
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
  EXPECT_TRUE(AskWhileServing(key, 5000));
  EXPECT_EQ(requests, 2);

  platform::InstanceServer second;
  EXPECT_FALSE(second.Listen(key)) << "one listener per key";
}

TEST(InstanceChannel, NobodyListeningIsAnsweredAtOnce) {
  testsupport::Application();
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(platform::AskToRaise(UniqueKey("nobody"), 5000));
  EXPECT_LT(clock.elapsed(), 4000) << "it did not wait for the time limit";
}

TEST(InstanceChannel, AListenerThatNeverAcceptsIsNoAnswer) {
  testsupport::Application();
  const std::string key = UniqueKey("silent");
  platform::InstanceServer server;
  ASSERT_TRUE(server.Listen(key));
  // No event loop runs: the connection is queued and never accepted.
  EXPECT_FALSE(platform::AskToRaise(key, 300));
}

TEST(InstanceChannel, TheNameBelongsToTheUser) {
  EXPECT_EQ(platform::InstanceChannelName("0123456789abcdef"),
            "lumivex/" + std::to_string(::getuid()) + "/0123456789abcdef");
}

}  // namespace

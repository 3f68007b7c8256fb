// Requests to show the panel from later starts, as many as any program of
// the user cares to make: a flood of connections to the local channel
// brings the panel to the front a handful of times, and leaves nothing
// behind once it is over.

#include "app/FrontRequests.h"

#include "monitor/NotifyIcon.h"
#include "platform/InstanceChannel.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr int kHoldOffMs = NotifyIcon::kFrontHoldOffMilliseconds;

std::int64_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  return static_cast<std::int64_t>(::mallinfo2().uordblks);
#endif
}

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

void RunEventsFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Connects and closes at once, as fast as it can, for a while or up to a
// number of connections: what a flood sends. A connection the full queue
// refuses counts as refused.
struct Flood {
  std::atomic<int> made = 0;
  std::atomic<int> refused = 0;

  void Run(const std::string& key, int threads, int mostEach, int forMs) {
    const std::string name = platform::InstanceChannelName(key);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(forMs);
    std::atomic<int> running = threads;
    std::vector<std::thread> flooders;
    for (int t = 0; t < threads; ++t) {
      flooders.emplace_back([&] {
        for (int i = 0; i < mostEach && std::chrono::steady_clock::now() < end; ++i) {
          const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
          const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
          ++(connected ? made : refused);
          ::close(fd);
        }
        --running;
      });
    }
    // The server runs on this thread's event loop meanwhile.
    while (running > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (std::thread& t : flooders) t.join();
  }
};

TEST(FrontRequests, AFloodOfConnectionsBringsThePanelToTheFrontAHandfulOfTimes) {
  struct Case {
    const char* what;
    bool inFrontOnceRaised;
  };
  const Case cases[] = {
      {"the panel comes to the front", true},
      {"the panel stays behind (a window manager that does not give it the focus)", false},
  };
  testsupport::Application();
  constexpr int kThreads = 4;
  constexpr int kMostEach = 100000;
  constexpr int kFloodMs = 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string key = "flood-" + std::to_string(::getpid()) + (c.inFrontOnceRaised ? "-front" : "-behind");
    platform::InstanceServer server;
    ASSERT_TRUE(server.Listen(key));
    bool inFront = false;
    int raises = 0;
    int asked = 0;
    FrontRequests front([&] { return inFront; },
                        [&] {
                          ++raises;
                          inFront = c.inFrontOnceRaised;
                        });
    QObject::connect(&server, &platform::InstanceServer::RaiseRequested, [&] {
      ++asked;
      front.Ask();
    });
    // What the first connections set up once is not what a flood leaves.
    Flood warmUp;
    warmUp.Run(key, 1, 50, kFloodMs);
    RunEventsFor(3 * kHoldOffMs);
    inFront = false;
    raises = 0;
    asked = 0;
    const int descriptors = OpenDescriptors();
    const std::int64_t heap = HeapInUse();

    QElapsedTimer took;
    took.start();
    Flood flood;
    flood.Run(key, kThreads, kMostEach, kFloodMs);
    const qint64 floodMs = took.elapsed();
    RunEventsFor(3 * kHoldOffMs);

    EXPECT_GT(flood.made + flood.refused, 10000) << "a flood of thousands";
    EXPECT_EQ(asked, flood.made) << "every connection made was taken and answered";
    if (c.inFrontOnceRaised) {
      EXPECT_EQ(raises, 1) << "nothing more while the panel is in front";
    } else {
      EXPECT_GE(raises, 1);
      EXPECT_LE(raises, 2 + floodMs / kHoldOffMs) << "at most one per hold-off; the flood took " << floodMs << " ms";
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << "no connection is kept";
    EXPECT_LT(HeapInUse() - heap, 64 * 1024) << "nothing stays per connection";
  }
}

}  // namespace

// Work off the UI thread: where its result is handed back, when it is not,
// and what the end of its handle, and of the process, does with a task
// that still runs.

#include "platform/Background.h"

#include "support/EventLoop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

namespace {

using platform::AtExit;
using platform::RunInBackground;
using platform::Task;
using namespace std::chrono_literals;

// Long enough for anything here to happen many times over; a gate opens by
// itself after it, so that a task waited for wrongly makes a test fail
// rather than hang.
constexpr auto kLimit = 5s;

// What a task waits behind until the test lets it on. Shared with the task,
// which may outlive the test's scope when it is abandoned.
struct Gate {
  std::promise<void> opened;
  std::shared_future<void> open = opened.get_future().share();
  std::atomic<bool> passed = false;

  void Open() { opened.set_value(); }
  void Pass() {
    open.wait_for(kLimit);
    passed = true;
  }
};

struct PolicyCase {
  const char* name;
  AtExit atExit;
  bool waits;  // the end of the handle sees the task end
};

struct Seen {
  std::atomic<QThread*> work = nullptr;
  std::atomic<QThread*> done = nullptr;
  std::atomic<int> result = 0;
};

TEST(Background, TheResultComesBackOnTheContextsThreadAndTheWorkRunsOnNeither) {
  testsupport::Application();
  QThread other;
  other.start();
  struct Case {
    const char* name;
    QThread* thread;
  } cases[] = {{"the UI thread", QThread::currentThread()}, {"a thread with an event loop of its own", &other}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QObject context;
    context.moveToThread(c.thread);
    Seen seen;
    Task task;  // used on the context's thread only
    const auto start = [&] {
      task = RunInBackground(
          AtExit::Wait(), &context,
          [&seen] {
            seen.work = QThread::currentThread();
            return 42;
          },
          [&seen, &task](int result) {
            task.Finish();
            seen.result = result;
            seen.done = QThread::currentThread();
          });
    };
    QMetaObject::invokeMethod(
        &context, start, c.thread == QThread::currentThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
    ASSERT_TRUE(testsupport::RunEventsUntil([&] { return seen.done != nullptr; }));
    EXPECT_EQ(seen.done, c.thread);
    EXPECT_EQ(seen.result, 42);
    EXPECT_NE(seen.work, c.thread);
    EXPECT_NE(seen.work, QThread::currentThread());
    if (c.thread != QThread::currentThread()) {
      QMetaObject::invokeMethod(
          &context, [&context] { context.moveToThread(QCoreApplication::instance()->thread()); },
          Qt::BlockingQueuedConnection);
    }
  }
  other.quit();
  other.wait();
}

// Whether the context goes while the work still runs or once the result is
// on its way, nothing runs on its behalf, and what the work returned goes
// too; a context that stays gets its result.
TEST(Background, NothingIsHandedBackOnceTheContextHasGone) {
  testsupport::Application();
  enum class Gone { WhileWorking, WithTheResultOnItsWay, Never };
  const struct {
    const char* name;
    Gone gone;
  } cases[] = {
      {"gone while the work runs", Gone::WhileWorking},
      {"gone with the result posted", Gone::WithTheResultOnItsWay},
      {"kept", Gone::Never},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto gate = std::make_shared<Gate>();
    auto* context = new QObject;
    bool ran = false;
    std::weak_ptr<int> result;
    Task task = RunInBackground(
        AtExit::Wait(), context,
        [gate, &result] {
          gate->Pass();
          auto made = std::make_shared<int>(7);
          result = made;
          return made;
        },
        [&ran](const std::shared_ptr<int>& made) { ran = made != nullptr && *made == 7; });
    if (c.gone == Gone::WhileWorking) delete context;
    gate->Open();
    task.Finish();  // waited for: the result has been posted, or dropped
    if (c.gone == Gone::WithTheResultOnItsWay) delete context;
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, c.gone == Gone::Never);
    EXPECT_TRUE(result.expired()) << "the result is kept by nobody";
    if (c.gone == Gone::Never) delete context;
  }
}

// The end of the handle while the work still waits behind its gate: a wait
// sees the gate opened a moment later; a task let go ends on its own later,
// with what it holds.
TEST(Background, TheEndOfTheHandleWaitsOrLetsGoAsTheTaskSaid) {
  const PolicyCase cases[] = {
      {"waited for", AtExit::Wait(), true},
      {"waited for long enough", AtExit::WaitAtMost(std::chrono::milliseconds(kLimit).count()), true},
      {"waited for too short a while", AtExit::WaitAtMost(20), false},
      {"abandoned", AtExit::Abandon(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto gate = std::make_shared<Gate>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    Task task = RunInBackground(c.atExit, [gate, ended] {
      gate->Pass();
      *ended = true;
    });
    ASSERT_TRUE(task.Started());
    std::thread opener;
    if (c.waits) {
      opener = std::thread([gate] {
        std::this_thread::sleep_for(100ms);
        gate->Open();
      });
    }
    task.Finish();
    EXPECT_FALSE(task.Started());
    EXPECT_EQ(ended->load(), c.waits);
    if (opener.joinable()) {
      opener.join();
    } else {
      gate->Open();
    }
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (!*ended && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(*ended);
  }
}

// The exit of a process whose task is held by a static handle, in a child
// process: a task waited for is done before the process ends; an abandoned
// one that waits for ever does not hold the exit.
TEST(Background, TheExitOfTheProcessWaitsOrLetsGoAsTheTaskSaid) {
  const PolicyCase cases[] = {
      {"waited for", AtExit::Wait(), true},
      {"abandoned", AtExit::Abandon(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int channel[2];  // the parent's end, the child's end
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(channel[0]);
      // Told to go on by the parent, then says it is done.
      static Task task = RunInBackground(c.atExit, [fd = channel[1]] {
        char go = 0;
        if (::recv(fd, &go, 1, 0) == 1) ::send(fd, "d", 1, MSG_NOSIGNAL);
      });
      std::exit(task.Started() ? 0 : 3);
    }
    ::close(channel[1]);
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    const auto letOnAt = std::chrono::steady_clock::now() + 100ms;
    bool letOn = false;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
      // A child still there at this point waits for its task.
      if (c.waits && !letOn && std::chrono::steady_clock::now() > letOnAt) {
        letOn = ::send(channel[0], "g", 1, MSG_NOSIGNAL) == 1;
      }
      std::this_thread::sleep_for(1ms);
    }
    if (ended == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    char said = 0;
    const bool done = ::recv(channel[0], &said, 1, MSG_DONTWAIT) == 1 && said == 'd';
    ::close(channel[0]);
    ASSERT_EQ(ended, child) << "the exit was held";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(letOn, c.waits) << "a child waiting for its task was still there to be let on";
    EXPECT_EQ(done, c.waits);
  }
}

}  // namespace

#include "platform/Background.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>

namespace platform {

struct Task::State {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
};

Task::Task(AtExit atExit, std::shared_ptr<State> state, std::thread thread)
    : m_atExit(atExit), m_state(std::move(state)), m_thread(std::move(thread)) {}

Task::Task(Task&& other) noexcept
    : m_atExit(other.m_atExit), m_state(std::move(other.m_state)), m_thread(std::move(other.m_thread)) {}

Task& Task::operator=(Task&& other) noexcept {
  if (this == &other) return *this;
  Finish();
  m_atExit = other.m_atExit;
  m_state = std::move(other.m_state);
  m_thread = std::move(other.m_thread);
  return *this;
}

void Task::Finish() {
  if (!m_thread.joinable()) return;
  bool done = false;
  if (m_atExit.Waits()) {
    std::unique_lock lock(m_state->mutex);
    const auto ended = [&] { return m_state->done; };
    if (m_atExit.WaitsForever()) {
      m_state->ended.wait(lock, ended);
    } else {
      m_state->ended.wait_for(lock, std::chrono::milliseconds(m_atExit.WaitMs()), ended);
    }
    done = m_state->done;
  }
  // A thread that has done its work only has its return left.
  if (done) {
    m_thread.join();
  } else {
    m_thread.detach();
  }
  m_state.reset();
}

Task RunInBackground(AtExit atExit, std::function<void()> work) {
  auto state = std::make_shared<Task::State>();
  try {
    std::thread thread([state, work = std::move(work)]() mutable {
      work();
      // What the work holds goes before its owner may go on.
      work = nullptr;
      {
        std::lock_guard lock(state->mutex);
        state->done = true;
      }
      state->ended.notify_all();
    });
    return Task(atExit, std::move(state), std::move(thread));
  } catch (const std::system_error&) {
    return Task();
  }
}

namespace {

// The application object that hand-backs may still reach. Never destroyed:
// an abandoned task may post after everything else has gone.
struct Applications {
  std::mutex mutex;  // also guards every link's context
  QCoreApplication* watched = nullptr;
  std::uint64_t generation = 0;  // of the application watched
  bool alive = false;
};
Applications& Shared() {
  static Applications* applications = new Applications;
  return *applications;
}

void OnApplicationGone() {
  std::lock_guard lock(Shared().mutex);
  Shared().alive = false;
  Shared().watched = nullptr;
}

// The generation of the current application object, watched from now on;
// 0 without one.
std::uint64_t WatchApplication() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return 0;
  std::lock_guard lock(Shared().mutex);
  if (Shared().watched != app) {
    Shared().watched = app;
    Shared().alive = true;
    ++Shared().generation;
    qAddPostRoutine(OnApplicationGone);
  }
  return Shared().generation;
}

}  // namespace

struct HandBack::Link {
  QObject* context = nullptr;  // under Shared().mutex; null once gone or posted to
  std::uint64_t generation = 0;
  QMetaObject::Connection watch;  // the context's destruction, until the post
  ~Link() { QObject::disconnect(watch); }
};

HandBack::HandBack(QObject* context) : m_link(std::make_shared<Link>()) {
  m_link->generation = WatchApplication();
  if (context == nullptr || m_link->generation == 0) return;
  m_link->context = context;
  // Emitted on the context's thread before any of it is torn down; a post
  // under way holds the lock, and so the context, until it is done.
  m_link->watch = QObject::connect(context, &QObject::destroyed, [weak = std::weak_ptr<Link>(m_link)] {
    if (const std::shared_ptr<Link> link = weak.lock()) {
      std::lock_guard lock(Shared().mutex);
      link->context = nullptr;
    }
  });
}

bool HandBack::Post(std::function<void()> call) const {
  bool posted = false;
  {
    std::lock_guard lock(Shared().mutex);
    if (m_link->context != nullptr && Shared().alive && Shared().generation == m_link->generation) {
      posted = QMetaObject::invokeMethod(m_link->context, std::move(call), Qt::QueuedConnection);
    }
    m_link->context = nullptr;
  }
  // Qt itself drops a queued call whose receiver goes before it is run.
  QObject::disconnect(std::exchange(m_link->watch, {}));
  return posted;
}

}  // namespace platform

#pragma once
// Work off the UI thread, one way for the whole program. A task runs on a
// thread of its own; what it returns is handed to a context object on that
// object's thread by a queued call, and dropped instead once the context is
// gone or the application object has ended. Each task says when it starts
// what the end of its owner (and so the exit) does with it while it still
// runs: waits for it, waits a bounded time, or abandons it, where a stuck
// peer (a bus daemon that accepts a connection and never answers) would
// otherwise hold the exit for ever.

#include <QObject>

#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace platform {

// What the end of a task's handle does with a task that still runs.
class AtExit {
 public:
  // Until it ends: it ends on its own, soon.
  static constexpr AtExit Wait() { return AtExit(kForever); }
  // That long at most, then it is left to itself.
  static constexpr AtExit WaitAtMost(int ms) { return AtExit(ms > 0 ? ms : 0); }
  // Not at all: it may wait on a peer that never answers.
  static constexpr AtExit Abandon() { return AtExit(0); }

  constexpr bool Waits() const { return m_waitMs != 0; }
  constexpr bool WaitsForever() const { return m_waitMs == kForever; }
  constexpr int WaitMs() const { return m_waitMs; }

 private:
  static constexpr int kForever = -1;
  explicit constexpr AtExit(int waitMs) : m_waitMs(waitMs) {}
  int m_waitMs;
};

class Task;
// Runs work on a thread of its own.
[[nodiscard]] Task RunInBackground(AtExit atExit, std::function<void()> work);

// The owner's handle of a task. Its end (destruction, Finish, or being
// given another task) applies the task's AtExit. Used on one thread.
class Task {
 public:
  Task() = default;
  Task(Task&& other) noexcept;
  Task& operator=(Task&& other) noexcept;
  ~Task() { Finish(); }

  // A thread was started and its owner has not finished with it. False too
  // when no thread could be had (the process or user limit reached): the
  // owner then does without, as for a peer that is not there.
  bool Started() const { return m_thread.joinable(); }
  // Does now what the end of the handle would do.
  void Finish();

  struct State;

 private:
  friend Task RunInBackground(AtExit atExit, std::function<void()> work);
  Task(AtExit atExit, std::shared_ptr<State> state, std::thread thread);

  AtExit m_atExit = AtExit::Abandon();
  std::shared_ptr<State> m_state;
  std::thread m_thread;
};

// The way back from a task to its context's thread. Made on that thread;
// posted to once, from any thread.
class HandBack {
 public:
  explicit HandBack(QObject* context);

  // Runs call on the context's thread by a queued call; false, and the
  // call dropped here, when the context has gone or the application object
  // has ended (or there was none). A call posted to a context that goes
  // before it is delivered is dropped there, unrun.
  bool Post(std::function<void()> call) const;

  struct Link;

 private:
  std::shared_ptr<Link> m_link;
};

// As RunInBackground(atExit, work), then done(what work returned) on context's thread by a queued
// call, never once context has gone. Called on context's thread.
template <class Work, class Done>
[[nodiscard]] Task RunInBackground(AtExit atExit, QObject* context, Work work, Done done) {
  return RunInBackground(atExit, [work = std::move(work), done = std::move(done), back = HandBack(context)]() mutable {
    if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
      work();
      back.Post(std::move(done));
    } else {
      back.Post([done = std::move(done), result = work()]() mutable { done(std::move(result)); });
    }
  });
}

}  // namespace platform

#pragma once
// Waiting on the event loop for what arrives from elsewhere: a bus peer, a
// thread of the program, a timer.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

inline constexpr int kEventsDeadlineMs = 5000;
// Long enough for answers and signals on their way to arrive, for checks
// that nothing changed.
inline constexpr int kSettleMs = 300;

// Runs the event loop until done() holds; false after ms milliseconds.
inline bool RunEventsUntil(const std::function<bool()>& done, int ms = kEventsDeadlineMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents returns at once with nothing to do: a short sleep keeps
    // the wait from spinning beside the program's own threads.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs the event loop for ms milliseconds.
inline void RunEventsFor(int ms) {
  RunEventsUntil([] { return false; }, ms);
}

}  // namespace testsupport

#pragma once
// Requests from later starts to show the panel, through the local channel
// or the session bus. Any program of the user can make them as often as it
// likes, and each would otherwise ask the window manager again: they are
// taken as the tray icon's clicks are (DecideFrontRequest,
// monitor/NotifyIcon.h), at once, then at most once per hold-off, and not
// at all while the panel is in front already.

#include <QTimer>

#include <functional>

class FrontRequests {
 public:
  FrontRequests(std::function<bool()> inFront, std::function<void()> bringToFront);
  FrontRequests(const FrontRequests&) = delete;
  FrontRequests& operator=(const FrontRequests&) = delete;

  void Ask();

 private:
  std::function<bool()> m_inFront;
  std::function<void()> m_bringToFront;
  QTimer m_holdOff;
  // Asked for during the hold-off: done once it has run out.
  bool m_wanted = false;
};

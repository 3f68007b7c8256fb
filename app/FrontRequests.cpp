/*
 * Runs the bring-to-front callback at once, puts the request off until a running hold-off ends, or
 * drops it.
 */
#include "app/FrontRequests.h"

#include "monitor/NotifyIcon.h"

#include <utility>

FrontRequests::FrontRequests(std::function<bool()> inFront, std::function<void()> bringToFront)
    : m_inFront(std::move(inFront)), m_bringToFront(std::move(bringToFront)) {
  m_holdOff.setSingleShot(true);
  QObject::connect(&m_holdOff, &QTimer::timeout, [this] {
    // Cleared before asking, since Ask decides afresh and may find the panel in front by now.
    if (std::exchange(m_wanted, false)) Ask();
  });
}

void FrontRequests::Ask() {
  switch (DecideFrontRequest(m_inFront(), m_holdOff.isActive())) {
    case FrontRequest::None: break;
    case FrontRequest::AfterHoldOff: m_wanted = true; break;
    case FrontRequest::Now:
      m_bringToFront();
      m_holdOff.start(NotifyIcon::kFrontHoldOffMilliseconds);
      break;
  }
}

#include "platform/dbus/Logind.h"

#include "platform/dbus/Bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <utility>

namespace platform {
namespace {

constexpr char kService[] = "org.freedesktop.login1";
constexpr char kPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";

const char* MethodOf(PowerRequest request) {
  switch (request) {
    case PowerRequest::Suspend: return "Suspend";
    case PowerRequest::Hibernate: return "Hibernate";
    case PowerRequest::PowerOff: return "PowerOff";
    case PowerRequest::Reboot: return "Reboot";
  }
  return "Suspend";
}

// Errors that say no rather than something went wrong.
bool IsRefusal(const QString& error) {
  static const QString kRefusals[] = {
      QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
      QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
      QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
      QStringLiteral("org.freedesktop.login1.SleepVerbNotSupported"),
      QStringLiteral("org.freedesktop.login1.OperationInProgress"),
  };
  return std::find(std::begin(kRefusals), std::end(kRefusals), error) != std::end(kRefusals);
}

}  // namespace

RequestOutcome OutcomeOf(const QDBusMessage& reply) {
  if (reply.type() == QDBusMessage::ReplyMessage) return RequestOutcome::Accepted;
  if (reply.type() == QDBusMessage::ErrorMessage && IsRefusal(reply.errorName())) return RequestOutcome::Refused;
  return RequestOutcome::Failed;
}

LogindPowerState::LogindPowerState(int timeoutMs) : m_timeoutMs(timeoutMs) {
  Bus& bus = Bus::System();
  connect(&bus, &Bus::Connected, this, &LogindPowerState::OnConnected);
  connect(&bus, &Bus::Disconnected, this, [this] { m_watching = false; });
}

void LogindPowerState::Deliver(const Pending& pending, RequestOutcome outcome) {
  if (pending.context) pending.answered(outcome);
}

void LogindPowerState::EnsureConnected() {
  Bus& bus = Bus::System();
  if (bus.IsConnected()) {
    if (!m_watching) OnConnected();
    return;
  }
  bus.Connect();
}

void LogindPowerState::OnConnected() {
  if (!m_watching) {
    // No sender named: naming logind would make QtDBus look up its owner,
    // a call that waits.
    m_watching = Bus::System().Connection().connect(QString(), kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                                                    SLOT(OnPrepareForSleep(bool)));
  }
  std::vector<Pending> waiting = std::exchange(m_waitingForBus, {});
  for (Pending& p : waiting) Send(std::move(p));
}

void LogindPowerState::Request(PowerRequest request, QObject* context, PowerState::Answer answered) {
  Pending pending{request, context, std::move(answered), ++m_nextId};
  if (Bus::System().IsConnected()) {
    EnsureConnected();
    Send(std::move(pending));
    return;
  }
  const int id = pending.id;
  m_waitingForBus.push_back(std::move(pending));
  QTimer::singleShot(m_timeoutMs, this, [this, id] { Expire(id); });
  EnsureConnected();
}

void LogindPowerState::Expire(int id) {
  const auto it =
      std::find_if(m_waitingForBus.begin(), m_waitingForBus.end(), [id](const Pending& p) { return p.id == id; });
  if (it == m_waitingForBus.end()) return;
  const Pending pending = std::move(*it);
  m_waitingForBus.erase(it);
  Deliver(pending, RequestOutcome::Failed);
}

void LogindPowerState::Send(Pending pending) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kManager, QString::fromLatin1(MethodOf(pending.request)));
  // Not interactive: no password prompt may hide behind the panel.
  call << false;
  const QDBusPendingCall reply = Bus::System().Connection().asyncCall(call, m_timeoutMs);
  auto* watcher = new QDBusPendingCallWatcher(reply, this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [pending = std::move(pending)](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            Deliver(pending, OutcomeOf(w->reply()));
          });
}

void LogindPowerState::AfterWake(QObject* context, std::function<void()> woke) {
  m_waiters.push_back({context, std::move(woke)});
  EnsureConnected();
}

void LogindPowerState::OnPrepareForSleep(bool starting) {
  if (starting) return;
  std::vector<Waiter> waiters = std::exchange(m_waiters, {});
  for (const Waiter& w : waiters) {
    if (w.context) w.woke();
  }
}

template <>
PowerState& DefaultService<PowerState>() {
  static LogindPowerState logind;
  return logind;
}

}  // namespace platform

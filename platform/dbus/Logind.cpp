#include "platform/dbus/Logind.h"

#include "platform/Log.h"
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
constexpr char kBusService[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";
constexpr int kOwnerLookUpTimeoutMs = 2000;
// Senders of sleeps and of wakes told before the owner is known; forged ones beyond these
// are dropped rather than kept without limit.
constexpr qsizetype kWakeSendersKept = 8;

const char* MethodOf(PowerRequest request) {
  switch (request) {
    case PowerRequest::Suspend: return "Suspend";
    case PowerRequest::Hibernate: return "Hibernate";
    case PowerRequest::PowerOff: return "PowerOff";
    case PowerRequest::Reboot: return "Reboot";
  }
  // The switch covers each enumerator, so only a value outside the enum gets here.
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

// A call that ran out of time comes back from QtDBus as an error message too; its name is not
// among the refusals, so it counts as Failed.
RequestOutcome OutcomeOf(const QDBusMessage& reply) {
  if (reply.type() == QDBusMessage::ReplyMessage) return RequestOutcome::Accepted;
  if (reply.type() == QDBusMessage::ErrorMessage && IsRefusal(reply.errorName())) return RequestOutcome::Refused;
  return RequestOutcome::Failed;
}

LogindPowerState::LogindPowerState(int timeoutMs) : m_timeoutMs(timeoutMs) {
  Bus& bus = Bus::System();
  connect(&bus, &Bus::Connected, this, &LogindPowerState::OnConnected);
  connect(&bus, &Bus::Disconnected, this, [this] {
    // Clearing this makes the next OnConnected subscribe and look up the owner again. m_delayWhy
    // is kept, so the delay is also asked for again then.
    m_watching = false;
    m_owner.clear();
    m_wakeFrom.clear();
    m_sleepFrom.clear();
    m_delay = QDBusUnixFileDescriptor();
  });
}

void LogindPowerState::Deliver(const Pending& pending, RequestOutcome outcome) {
  // A context that was destroyed, or was null from the start, drops the answer.
  if (pending.context) pending.answered(outcome);
}

void LogindPowerState::EnsureConnected() {
  Bus& bus = Bus::System();
  if (bus.IsConnected()) {
    // The bus may have connected before this object existed, in which case its Connected signal
    // was missed.
    if (!m_watching) OnConnected();
    return;
  }
  bus.Connect();
}

void LogindPowerState::OnConnected() {
  if (!m_watching) {
    // No sender named: naming logind would make QtDBus look up its owner,
    // a call that waits. Any local user may send this signal, so the sender
    // is checked against the owner here instead.
    QDBusConnection bus = Bus::System().Connection();
    m_watching = bus.connect(QString(), kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                             SLOT(OnPrepareForSleep(bool, QDBusMessage)));
    LUMIVEX_LOG("logind", m_watching ? "watching PrepareForSleep" : "cannot watch PrepareForSleep");
    bus.connect(QString(), QString::fromLatin1(kBusPath), QString::fromLatin1(kBusService),
                QStringLiteral("NameOwnerChanged"), {QString::fromLatin1(kService)}, QString(), this,
                SLOT(OnNameOwnerChanged(QString, QString, QString, QDBusMessage)));
    LookUpOwner();
  }
  TakeSleepDelay();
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
  // Limits only the wait for the bus; the call gets the same limit afresh. With 5000 ms and a bus
  // that connects after 4 s, the answer may take up to 9 s.
  QTimer::singleShot(m_timeoutMs, this, [this, id] { Expire(id); });
  EnsureConnected();
}

void LogindPowerState::Expire(int id) {
  const auto it =
      std::find_if(m_waitingForBus.begin(), m_waitingForBus.end(), [id](const Pending& p) { return p.id == id; });
  if (it == m_waitingForBus.end()) return;
  // Taken out of the list before the callback runs, since that may call Request and change the
  // vector.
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
            LUMIVEX_LOG("logind", "%s: %s", MethodOf(pending.request),
                        w->isError() ? qPrintable(w->error().name()) : "accepted");
            Deliver(pending, OutcomeOf(w->reply()));
          });
}

void LogindPowerState::AfterWake(QObject* context, std::function<void()> woke) {
  m_waiters.push_back({context, std::move(woke)});
  EnsureConnected();
}

void LogindPowerState::LookUpOwner() {
  if (m_lookingUp) return;
  m_lookingUp = true;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("GetNameOwner"));
  call << QString::fromLatin1(kService);
  auto* watcher = new QDBusPendingCallWatcher(Bus::System().Connection().asyncCall(call, kOwnerLookUpTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    m_lookingUp = false;
    const QDBusMessage reply = w->reply();
    if (reply.type() == QDBusMessage::ReplyMessage) m_owner = reply.arguments().value(0).toString();
    LUMIVEX_LOG("logind", "%s owned by %s", kService, m_owner.isEmpty() ? "nobody" : qPrintable(m_owner));
    const QStringList sleepFrom = std::exchange(m_sleepFrom, {});
    if (!m_owner.isEmpty() && sleepFrom.contains(m_owner)) Sleeping();
    const QStringList from = std::exchange(m_wakeFrom, {});
    if (!m_owner.isEmpty() && from.contains(m_owner)) Woke();
  });
}

// A logind started anew knows nothing of the locks taken with the one
// before: without a lock of its own the next sleep would not wait for us.
// The old descriptor names an inhibitor of a logind that is no longer the
// system's, and goes.
void LogindPowerState::OnNameOwnerChanged(const QString& name, const QString&, const QString& newOwner,
                                          const QDBusMessage& message) {
  if (name != QLatin1String(kService) || message.service() != QLatin1String(kBusService)) return;
  LUMIVEX_LOG("logind", "%s owned by %s", kService, newOwner.isEmpty() ? "nobody" : qPrintable(newOwner));
  m_owner = newOwner;
  ForgetSleepDelay();
  if (!newOwner.isEmpty()) TakeSleepDelay();
}

void LogindPowerState::ForgetSleepDelay() {
  // A release still due for a sleep of the old logind must not drop the
  // new lock, nor may an answer still on its way from the old one.
  ++m_sleeps;
  ++m_delayGeneration;
  m_delayAsked = false;
  m_delay = QDBusUnixFileDescriptor();
}

void LogindPowerState::OnPrepareForSleep(bool starting, const QDBusMessage& message) {
  LUMIVEX_LOG("logind", "PrepareForSleep(%s) from %s, logind being %s", starting ? "true" : "false",
              qPrintable(message.service()), m_owner.isEmpty() ? "not known yet" : qPrintable(m_owner));
  if (m_owner.isEmpty()) {
    QStringList& from = starting ? m_sleepFrom : m_wakeFrom;
    if (from.size() < kWakeSendersKept && !from.contains(message.service())) from.push_back(message.service());
    LookUpOwner();
    return;
  }
  if (message.service() != m_owner) return;
  if (starting) Sleeping();
  else Woke();
}

// Every moment the delay is held after the sleep is told keeps the machine
// awake, up to logind's limit: the watcher gets a bounded moment to record.
void LogindPowerState::Sleeping() {
  const int sleep = ++m_sleeps;
  if (!m_watchContext || !m_watch.sleeping) {
    ReleaseSleepDelay(sleep);
    return;
  }
  // Armed before the watcher is told, so the delay ends even if the watcher never calls its
  // release.
  QTimer::singleShot(kSleepReleaseMs, this, [this, sleep] { ReleaseSleepDelay(sleep); });
  // The watcher may keep the release function longer than this object lives.
  const QPointer<LogindPowerState> self(this);
  m_watch.sleeping([self, sleep] {
    if (self) self->ReleaseSleepDelay(sleep);
  });
}

void LogindPowerState::ReleaseSleepDelay(int sleep) {
  if (sleep == m_sleeps && m_delay.isValid()) LUMIVEX_LOG("logind", "sleep delay released");
  if (sleep == m_sleeps) m_delay = QDBusUnixFileDescriptor();
}

void LogindPowerState::WatchSleeps(QObject* context, SleepWatch watch) {
  // There is one watch at a time; a new one replaces the last.
  m_watchContext = context;
  m_watch = std::move(watch);
  EnsureConnected();
}

void LogindPowerState::HoldSleepDelay(const QString& why) {
  m_delayWhy = why;
  // Asked for again after a wake that was not told: a release still due for
  // the sleep before (its timer stood still while the machine slept) must
  // not drop the new delay.
  ++m_sleeps;
  EnsureConnected();
  // EnsureConnected may already have asked through OnConnected; m_delayAsked then makes this call
  // do nothing. Without a connection, OnConnected asks later.
  if (Bus::System().IsConnected()) TakeSleepDelay();
}

void LogindPowerState::TakeSleepDelay() {
  if (m_delayWhy.isEmpty() || m_delayAsked || m_delay.isValid()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep") << QStringLiteral("Lumivex") << m_delayWhy << QStringLiteral("delay");
  m_delayAsked = true;
  auto* watcher = new QDBusPendingCallWatcher(Bus::System().Connection().asyncCall(call, m_timeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, generation = m_delayGeneration](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            if (generation != m_delayGeneration) return;
            m_delayAsked = false;
            const QDBusMessage reply = w->reply();
            if (reply.type() == QDBusMessage::ReplyMessage)
              m_delay = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().value(0));
            LUMIVEX_LOG("logind", "sleep delay %s",
                        m_delay.isValid() ? "taken" : qPrintable("refused: " + reply.errorName()));
          });
}

void LogindPowerState::Woke() {
  // Outdates the releases handed out for the sleep that has just ended, before a new delay is
  // asked for.
  ++m_sleeps;
  TakeSleepDelay();
  if (m_watchContext && m_watch.woke) m_watch.woke();
  // Swapped out first: a callback that calls AfterWake again is put down for the next wake and
  // does not change the list being walked.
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

#pragma once
// Sleep, hibernation, shutdown and restart through systemd-logind on the
// system bus, without ever waiting on the UI thread: a request is answered
// later, by a callback, and the wake from sleep is reported the same way.

#include "platform/Service.h"

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QDBusMessage;

namespace platform {

enum class PowerRequest { Suspend, Hibernate, PowerOff, Reboot };

enum class RequestOutcome {
  Accepted,  // the system has taken the request
  Refused,   // not allowed (polkit, or the action is not available here)
  Failed,    // no bus, no logind, another error, or no answer in time
};

class PowerState {
 public:
  using Answer = std::function<void(RequestOutcome)>;
  virtual ~PowerState() = default;
  // Returns at once. `answered` runs exactly once on the UI thread, unless
  // `context` has gone by then.
  virtual void Request(PowerRequest request, QObject* context, Answer answered) = 0;
  // `woke` runs once on the UI thread, when the machine has next come back
  // from sleep or hibernation, unless `context` has gone by then.
  virtual void AfterWake(QObject* context, std::function<void()> woke) = 0;
  // From now on the machine waits, within logind's limit, for us to let go
  // before it sleeps: let go of as soon as the sleep is told, taken again
  // after the wake. Returns at once; without logind nothing is held.
  virtual void HoldSleepDelay(const QString& why) = 0;
  // `sleeping` runs on the UI thread each time logind tells of a sleep,
  // with the function that lets the delay go; it is let go of anyway
  // kSleepReleaseMs later. `woke` runs at each wake logind tells. Both stop
  // when `context` has gone.
  using Release = std::function<void()>;
  struct SleepWatch {
    std::function<void(Release)> sleeping;
    std::function<void()> woke;
  };
  virtual void WatchSleeps(QObject* context, SleepWatch watch) = 0;
  // Well below logind's own limit (InhibitDelayMaxSec, 5 s by default): the
  // machine never waits long for us.
  static constexpr int kSleepReleaseMs = 2000;
};
template <>
PowerState& DefaultService<PowerState>();

// logind's Can... questions are not asked first: the request's own answer
// tells the same (refused, not available here) in one round trip, and
// cannot be out of date by the time the request arrives.
class LogindPowerState final : public QObject, public PowerState {
  Q_OBJECT

 public:
  // Covers waiting for the bus connection and, again, the call itself.
  static constexpr int kTimeoutMs = 5000;

  explicit LogindPowerState(int timeoutMs = kTimeoutMs);
  void Request(PowerRequest request, QObject* context, Answer answered) override;
  void AfterWake(QObject* context, std::function<void()> woke) override;
  void HoldSleepDelay(const QString& why) override;
  void WatchSleeps(QObject* context, SleepWatch watch) override;
  bool HoldsSleepDelay() const { return m_delay.isValid(); }

 private slots:
  void OnPrepareForSleep(bool starting, const QDBusMessage& message);
  void OnNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner,
                          const QDBusMessage& message);

 private:
  struct Pending {
    PowerRequest request;
    QPointer<QObject> context;
    Answer answered;
    int id;
  };
  struct Waiter {
    QPointer<QObject> context;
    std::function<void()> woke;
  };

  void EnsureConnected();
  void OnConnected();
  void LookUpOwner();
  void Woke();
  void Sleeping();
  void TakeSleepDelay();
  void ForgetSleepDelay();
  void ReleaseSleepDelay(int sleep);
  void Send(Pending pending);
  void Expire(int id);
  static void Deliver(const Pending& pending, RequestOutcome outcome);

  int m_timeoutMs;
  bool m_watching = false;
  // The unique name that owns logind's name; empty while unknown. A wake
  // told before it is known waits for the look-up, which settles it.
  QString m_owner;
  bool m_lookingUp = false;
  QStringList m_wakeFrom;
  QStringList m_sleepFrom;
  QString m_delayWhy;  // empty while no delay is wanted
  bool m_delayAsked = false;
  // Counts the owners of logind's name: an answer to Inhibit from an
  // earlier one is not a lock with the present one.
  unsigned m_delayGeneration = 0;
  QDBusUnixFileDescriptor m_delay;  // closing it is what lets the sleep go on
  int m_sleeps = 0;                 // sleeps and wakes told so far: a late release is for an earlier sleep
  QPointer<QObject> m_watchContext;
  SleepWatch m_watch;
  int m_nextId = 0;
  std::vector<Pending> m_waitingForBus;
  std::vector<Waiter> m_waiters;
};

// The answer of logind to a request, as an outcome.
RequestOutcome OutcomeOf(const QDBusMessage& reply);

}  // namespace platform

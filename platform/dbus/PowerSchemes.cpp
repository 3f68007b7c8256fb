#include "platform/dbus/PowerSchemes.h"

#include "platform/Log.h"
#include "platform/dbus/Bus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTimer>
#include <QUuid>

#include <malloc.h>

#include <algorithm>
#include <iterator>

const GUID GUID_MAX_POWER_SAVINGS{0xA1841308, 0x3541, 0x4FAB, {0xBC, 0x81, 0xF7, 0x15, 0x56, 0xF2, 0x0B, 0x4A}};
const GUID GUID_TYPICAL_POWER_SAVINGS{0x381B4222, 0xF694, 0x41F0, {0x96, 0x85, 0xFF, 0x5B, 0xB2, 0x60, 0xDF, 0x2E}};
const GUID GUID_MIN_POWER_SAVINGS{0x8C5E7FDA, 0xE8BF, 0x4A96, {0x9A, 0x85, 0xA6, 0xE2, 0x3A, 0x8C, 0x63, 0x5C}};

namespace platform {
namespace {

struct ProfileScheme {
  const char* profile;
  const GUID* scheme;
};
const ProfileScheme kProfileSchemes[] = {
    {kProfileNames[0], &GUID_MAX_POWER_SAVINGS},
    {kProfileNames[1], &GUID_TYPICAL_POWER_SAVINGS},
    {kProfileNames[2], &GUID_MIN_POWER_SAVINGS},
};

// Namespace of the name-based GUIDs given to profiles other than the three.
const QUuid kOtherProfileNamespace{0x5B0E7C2A, 0x91D4, 0x4E63, 0xA8, 0x1F, 0x3C, 0x62, 0xD9, 0x07, 0xB4, 0x5E};

// The daemon's bus names, newest first. Releases up to 0.12 own only the
// second one.
struct Endpoint {
  const char* service;
  const char* path;
  const char* interface;
};
const Endpoint kEndpoints[2] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles",
     "org.freedesktop.UPower.PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"},
};

constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
constexpr char kBusService[] = "org.freedesktop.DBus";
// Refused signals that make a flood, and how long it must have been over
// before its memory is given back.
constexpr unsigned kFloodSignals = 10000;
constexpr int kFloodOverMs = 1000;
constexpr char kActiveProfile[] = "ActiveProfile";

QDBusMessage ReadActiveProfile(const Endpoint& e) {
  QDBusMessage call = QDBusMessage::createMethodCall(e.service, e.path, kPropertiesInterface, "Get");
  call << QString::fromLatin1(e.interface) << QString::fromLatin1(kActiveProfile);
  return call;
}

QDBusMessage WriteActiveProfile(const Endpoint& e, const QString& profile) {
  QDBusMessage call = QDBusMessage::createMethodCall(e.service, e.path, kPropertiesInterface, "Set");
  call << QString::fromLatin1(e.interface) << QString::fromLatin1(kActiveProfile)
       << QVariant::fromValue(QDBusVariant(profile));
  return call;
}

// Errors that say nobody serves this endpoint, as opposed to a daemon that
// answered (a refusal, an invalid profile) or did not answer in time.
bool EndpointIsAbsent(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ErrorMessage) return false;
  static const QString kAbsent[] = {
      QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
      QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
      QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
      QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
  };
  return std::find(std::begin(kAbsent), std::end(kAbsent), reply.errorName()) != std::end(kAbsent);
}

// QtDBus's own time limit, or the bus's.
bool RanOut(const QDBusMessage& reply) {
  return reply.type() == QDBusMessage::ErrorMessage &&
         (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
          reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"));
}

bool ProfileFromReply(const QDBusMessage& reply, QString& profile) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return false;
  const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().front()).variant();
  if (value.metaType().id() != QMetaType::QString) return false;
  profile = value.toString();
  return true;
}

int EndpointOfService(const QString& service) {
  for (int e = 0; e < 2; ++e) {
    if (service == QLatin1String(kEndpoints[e].service)) return e;
  }
  return -1;
}

int EndpointOfSignal(const QDBusMessage& message, const QString& interface) {
  for (int e = 0; e < 2; ++e) {
    if (message.path() == QLatin1String(kEndpoints[e].path) && interface == QLatin1String(kEndpoints[e].interface)) {
      return e;
    }
  }
  return -1;
}

GUID FromUuid(const QUuid& u) {
  GUID g{u.data1, u.data2, u.data3, {}};
  std::copy(u.data4, u.data4 + 8, g.Data4);
  return g;
}

}  // namespace

// What is known of the daemon, kept current from its signals and answers.
// All of it runs on the UI thread; nothing in it waits.
class DbusPowerSchemes::Watch : public QObject {
  Q_OBJECT

 public:
  explicit Watch(PowerSchemesTiming timing) : m_timing(timing) {}
  void Start();
  std::optional<QString> Active();
  bool Switch(const QString& profile, QObject* context = nullptr, std::function<void()> done = {});

 private slots:
  void OnPropertiesChanged(const QDBusMessage& message);
  void OnNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner,
                          const QDBusMessage& message);

 private:
  struct Name {
    ProfilesNameState state;
    QString owner;       // unique name of the daemon that answered or took the name
    unsigned reads = 0;  // advanced by every read sent and every change of owner
    bool reading = false;
    bool readWanted = false;  // asked for while one was on its way or too soon
    QElapsedTimer lastRead;
    int quietTimeouts = 0;  // reads in a row that ran out with nothing else arriving
    unsigned refusedAtRead = 0;
  };
  // Only a new owner, or a connection made anew, may read sooner than
  // readIntervalMs after the last read.
  enum class ReadCause { NewOwner, Other };

  void OnConnected();
  void OnDisconnected();
  void Read(int e, ReadCause cause = ReadCause::Other);
  void Send(int e);
  void OnRead(int e, unsigned read, const QDBusMessage& reply);
  void OnNoAnswer(int e);
  void Recheck();
  void Forget(int e, ProfilesNameState::Presence presence);

  // A switch asked before the daemon was known, and whoever waits for it.
  struct PendingSwitch {
    QString profile;
    QPointer<QObject> context;
    std::function<void()> done;
    bool waited = false;  // somebody waits, so `done` runs even if dropped
  };
  enum class SwitchRoute { Send, Wait, Drop };
  SwitchRoute RouteOfSwitch(int& endpoint);
  void Send(int e, const PendingSwitch& request);
  void SettlePending();
  static void Finish(const PendingSwitch& request);

  const PowerSchemesTiming m_timing;
  bool m_started = false;
  bool m_subscribed = false;
  std::optional<PendingSwitch> m_pending;
  QTimer m_pendingLimit;
  int m_inUse = 0;
  Name m_names[2];
  QTimer m_readLater[2];
  QElapsedTimer m_sinceCheck;
  // Signals refused since start: while they arrive, a read that runs out
  // may have waited behind them rather than for the daemon.
  unsigned m_refused = 0;
  unsigned m_refusedAtLook = 0;
  unsigned m_refusedAtTrim = 0;
  QElapsedTimer m_sinceLook;
  void GiveBackAfterFlood();
};

void DbusPowerSchemes::Watch::Start() {
  if (QCoreApplication::instance() == nullptr) return;
  Bus& bus = Bus::System();
  if (!m_started) {
    m_started = true;
    m_pendingLimit.setSingleShot(true);
    connect(&m_pendingLimit, &QTimer::timeout, this, [this] {
      if (!m_pending) return;
      const PendingSwitch dropped = *m_pending;
      LUMIVEX_LOG("power", "switch to %s dropped: the daemon was not known in time", qPrintable(dropped.profile));
      m_pending.reset();
      Finish(dropped);
    });
    connect(&bus, &Bus::Connected, this, &Watch::OnConnected);
    connect(&bus, &Bus::Disconnected, this, &Watch::OnDisconnected);
    connect(&bus, &Bus::Unreachable, this, &Watch::SettlePending);
    for (int e = 0; e < 2; ++e) {
      m_readLater[e].setSingleShot(true);
      connect(&m_readLater[e], &QTimer::timeout, this, [this, e] {
        if (m_names[e].readWanted) Read(e);
      });
    }
  }
  bus.Connect();
  if (bus.IsConnected() && !m_subscribed) OnConnected();
}

void DbusPowerSchemes::Watch::OnConnected() {
  if (m_subscribed) return;
  m_subscribed = true;
  QDBusConnection bus = Bus::System().Connection();
  // No sender in the match: QtDBus would look its owner up with a call that
  // waits. Signals are checked against the owner here instead.
  for (int e = 0; e < 2; ++e) {
    bus.connect(QString(), QString::fromLatin1(kEndpoints[e].path), QString::fromLatin1(kPropertiesInterface),
                QStringLiteral("PropertiesChanged"), this, SLOT(OnPropertiesChanged(QDBusMessage)));
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                QStringLiteral("NameOwnerChanged"), {QString::fromLatin1(kEndpoints[e].service)}, QString(), this,
                SLOT(OnNameOwnerChanged(QString, QString, QString, QDBusMessage)));
  }
  m_sinceCheck.start();
  for (int e = 0; e < 2; ++e) {
    Forget(e, ProfilesNameState::Presence::Unknown);
    Read(e, ReadCause::NewOwner);
  }
}

void DbusPowerSchemes::Watch::OnDisconnected() {
  // The subscriptions went with the connection.
  m_subscribed = false;
  for (int e = 0; e < 2; ++e) Forget(e, ProfilesNameState::Presence::Unknown);
}

void DbusPowerSchemes::Watch::Forget(int e, ProfilesNameState::Presence presence) {
  Name& name = m_names[e];
  name.state = {presence, std::nullopt};
  name.owner.clear();
  name.reading = false;
  name.readWanted = false;
  name.quietTimeouts = 0;
  m_readLater[e].stop();
  ++name.reads;  // an answer still on its way is out of date
}

// At most one read of a name on its way, and at most one every
// readIntervalMs unless the name has a new owner: what asks for reads
// (signals, rechecks) may come far more often than that.
void DbusPowerSchemes::Watch::Read(int e, ReadCause cause) {
  Name& name = m_names[e];
  if (!m_subscribed) return;
  if (name.reading) {
    name.readWanted = true;
    return;
  }
  const bool tooSoon = name.lastRead.isValid() && name.lastRead.elapsed() < m_timing.readIntervalMs;
  if (cause == ReadCause::Other && tooSoon) {
    name.readWanted = true;
    if (!m_readLater[e].isActive())
      m_readLater[e].start(m_timing.readIntervalMs - static_cast<int>(name.lastRead.elapsed()));
    return;
  }
  Send(e);
}

void DbusPowerSchemes::Watch::Send(int e) {
  Name& name = m_names[e];
  name.reading = true;
  name.readWanted = false;
  name.lastRead.start();
  name.refusedAtRead = m_refused;
  m_readLater[e].stop();
  const unsigned read = ++name.reads;
  QDBusPendingCall call =
      Bus::System().Connection().asyncCall(ReadActiveProfile(kEndpoints[e]), m_timing.readTimeoutMs);
  auto* watcher = new QDBusPendingCallWatcher(call, this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, e, read](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    OnRead(e, read, w->reply());
  });
}

void DbusPowerSchemes::Watch::OnRead(int e, unsigned read, const QDBusMessage& reply) {
  Name& name = m_names[e];
  if (read != name.reads) return;
  name.reading = false;
  QString profile;
  if (ProfileFromReply(reply, profile)) {
    if (name.state.profile != profile)
      LUMIVEX_LOG("power", "%s reads profile %s", kEndpoints[e].service, qPrintable(profile));
    name.state = {ProfilesNameState::Presence::Present, profile};
    name.owner = reply.service();
    name.quietTimeouts = 0;
  } else if (EndpointIsAbsent(reply)) {
    if (name.state.presence != ProfilesNameState::Presence::Absent)
      LUMIVEX_LOG("power", "%s: nobody serves it", kEndpoints[e].service);
    name.state = {ProfilesNameState::Presence::Absent, std::nullopt};
    name.owner.clear();
    name.quietTimeouts = 0;
  } else if (RanOut(reply)) {
    OnNoAnswer(e);
  } else {
    // Not a profile: somebody holds the name but the profile cannot be told.
    name.state = {ProfilesNameState::Presence::Present, std::nullopt};
  }
  if (name.readWanted) Read(e);
  SettlePending();
}

// A read that ran out while the owner still holds the name keeps what the
// owner last said, and is made again. Only reads that ran out in a row
// while nothing else arrived either make the profile unknown: a daemon that
// stopped answering. Behind a flood of signals the answer may just be late.
void DbusPowerSchemes::Watch::OnNoAnswer(int e) {
  Name& name = m_names[e];
  const bool quiet = m_refused == name.refusedAtRead;
  if (quiet) ++name.quietTimeouts;
  if (!name.owner.isEmpty() && name.state.profile && name.quietTimeouts < m_timing.quietTimeoutsForUnknown) {
    name.readWanted = true;
    return;
  }
  name.state = {ProfilesNameState::Presence::Present, std::nullopt};
}

// Takes the message alone, so that nothing of a signal is unpacked before
// its sender has been checked.
void DbusPowerSchemes::Watch::OnPropertiesChanged(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() != 3) return;
  const int e = EndpointOfSignal(message, arguments[0].toString());
  if (e < 0) return;
  Name& name = m_names[e];
  // Only the daemon that owns the name speaks for it; anybody else may send
  // this, as often as they like, so it costs nothing. Until the owner is
  // known, the read made when it became known settles the profile.
  if (name.owner.isEmpty() || message.service() != name.owner) {
    ++m_refused;
    return;
  }
  const QVariantMap changed = qdbus_cast<QVariantMap>(arguments[1]);
  const QStringList invalidated = qdbus_cast<QStringList>(arguments[2]);
  const auto value = changed.find(QString::fromLatin1(kActiveProfile));
  if (value != changed.end() && value->metaType().id() == QMetaType::QString) {
    LUMIVEX_LOG("power", "%s tells profile %s", kEndpoints[e].service, qPrintable(value->toString()));
    name.state = {ProfilesNameState::Presence::Present, value->toString()};
  } else if (value != changed.end() || invalidated.contains(QString::fromLatin1(kActiveProfile))) {
    Read(e);
  }
}

void DbusPowerSchemes::Watch::OnNameOwnerChanged(const QString& service, const QString&, const QString& newOwner,
                                                 const QDBusMessage& message) {
  const int e = EndpointOfService(service);
  if (e < 0) return;
  if (message.service() != QLatin1String(kBusService)) {
    ++m_refused;
    return;
  }
  LUMIVEX_LOG("power", "%s owned by %s", qPrintable(service), newOwner.isEmpty() ? "nobody" : qPrintable(newOwner));
  if (newOwner.isEmpty()) {
    Forget(e, ProfilesNameState::Presence::Absent);
    SettlePending();
    return;
  }
  Forget(e, ProfilesNameState::Presence::Unknown);
  m_names[e].owner = newOwner;
  Read(e, ReadCause::NewOwner);
}

// A daemon that stopped answering sends no signal; an occasional read finds
// it out even when nothing is switched.
// One that holds the name without telling its profile is asked more often.
void DbusPowerSchemes::Watch::Recheck() {
  const Name& inUse = m_names[m_inUse];
  const int interval = inUse.state.presence == ProfilesNameState::Presence::Present && !inUse.state.profile
                           ? m_timing.recheckUntoldMs
                           : m_timing.recheckMs;
  if (!m_subscribed || (m_sinceCheck.isValid() && m_sinceCheck.elapsed() < interval)) return;
  m_sinceCheck.start();
  Read(m_inUse);
}

// The messages of a flood of refused signals are made on QtDBus's thread
// and freed on this one, which leaves them as free memory in that thread's
// heap, kept by the process. Once a flood has been over for a while, that
// memory goes back to the system.
void DbusPowerSchemes::Watch::GiveBackAfterFlood() {
  if (m_sinceLook.isValid() && m_sinceLook.elapsed() < kFloodOverMs) return;
  m_sinceLook.start();
  const bool quiet = m_refused == m_refusedAtLook;
  m_refusedAtLook = m_refused;
  if (!quiet || m_refused - m_refusedAtTrim < kFloodSignals) return;
  m_refusedAtTrim = m_refused;
  ::malloc_trim(0);
}

std::optional<QString> DbusPowerSchemes::Watch::Active() {
  Start();
  Recheck();
  GiveBackAfterFlood();
  const ProfilesNameState states[2] = {m_names[0].state, m_names[1].state};
  const ProfilesChoice choice = ChooseProfilesName(m_inUse, states);
  m_inUse = choice.name;
  return choice.profile;
}

// Where a switch goes now: to the name that serves it, into the wait while
// the daemon is not known yet, or nowhere when nobody serves either name.
DbusPowerSchemes::Watch::SwitchRoute DbusPowerSchemes::Watch::RouteOfSwitch(int& endpoint) {
  using Presence = ProfilesNameState::Presence;
  if (QCoreApplication::instance() == nullptr || Bus::System().IsUnreachable()) return SwitchRoute::Drop;
  if (!m_subscribed) return SwitchRoute::Wait;  // still connecting
  const ProfilesNameState states[2] = {m_names[0].state, m_names[1].state};
  endpoint = ChooseProfilesName(m_inUse, states).name;
  if (m_names[endpoint].state.presence == Presence::Present) return SwitchRoute::Send;
  const int other = 1 - endpoint;
  if (m_names[endpoint].state.presence == Presence::Absent && m_names[other].state.presence == Presence::Present) {
    endpoint = other;
    return SwitchRoute::Send;
  }
  if (m_names[0].state.presence == Presence::Absent && m_names[1].state.presence == Presence::Absent) {
    return SwitchRoute::Drop;
  }
  return SwitchRoute::Wait;
}

void DbusPowerSchemes::Watch::Finish(const PendingSwitch& request) {
  if (!request.waited || !request.context) return;
  QMetaObject::invokeMethod(request.context.data(), request.done, Qt::QueuedConnection);
}

void DbusPowerSchemes::Watch::Send(int e, const PendingSwitch& request) {
  // The daemon's signal reports the switch; the answer tells a waiting
  // caller that the daemon is done with it, and one that never came that
  // the daemon may have stopped answering: the reads after it tell.
  QDBusPendingCall call = Bus::System().Connection().asyncCall(WriteActiveProfile(kEndpoints[e], request.profile),
                                                               m_timing.switchTimeoutMs);
  auto* watcher = new QDBusPendingCallWatcher(call, this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, e, request](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    LUMIVEX_LOG("power", "switch to %s: %s", qPrintable(request.profile),
                w->isError() ? qPrintable(w->error().name()) : "done");
    if (RanOut(w->reply())) Read(e);
    Finish(request);
  });
}

void DbusPowerSchemes::Watch::SettlePending() {
  if (!m_pending) return;
  int e = m_inUse;
  const SwitchRoute route = RouteOfSwitch(e);
  if (route == SwitchRoute::Wait) return;
  const PendingSwitch request = *m_pending;
  m_pending.reset();
  m_pendingLimit.stop();
  if (route == SwitchRoute::Send) {
    Send(e, request);
  } else {
    LUMIVEX_LOG("power", "switch to %s dropped: no daemon", qPrintable(request.profile));
    Finish(request);
  }
}

bool DbusPowerSchemes::Watch::Switch(const QString& profile, QObject* context, std::function<void()> done) {
  Start();
  const PendingSwitch request{profile, context, std::move(done), context != nullptr};
  int e = m_inUse;
  switch (RouteOfSwitch(e)) {
    case SwitchRoute::Send: Send(e, request); return true;
    case SwitchRoute::Drop:
      LUMIVEX_LOG("power", "switch to %s dropped: no daemon", qPrintable(profile));
      Finish(request);
      return false;
    case SwitchRoute::Wait: break;
  }
  if (m_pending) Finish(*m_pending);  // superseded: its caller waits no longer
  m_pending = request;
  m_pendingLimit.start(m_timing.pendingSwitchMs);
  return true;
}

ProfilesChoice ChooseProfilesName(int inUse, const ProfilesNameState (&names)[2]) {
  const int current = inUse == 1 ? 1 : 0;
  const int other = 1 - current;
  if (names[current].profile) return {current, names[current].profile};
  if (names[current].presence == ProfilesNameState::Presence::Absent && names[other].profile) {
    return {other, names[other].profile};
  }
  return {current, std::nullopt};
}

GUID SchemeOfProfile(const QString& profile) {
  for (const ProfileScheme& p : kProfileSchemes) {
    if (profile == QLatin1String(p.profile)) return *p.scheme;
  }
  return FromUuid(QUuid::createUuidV5(kOtherProfileNamespace, profile));
}

QString ProfileOfScheme(const GUID& scheme) {
  for (const ProfileScheme& p : kProfileSchemes) {
    if (scheme == *p.scheme) return QString::fromLatin1(p.profile);
  }
  return {};
}

DbusPowerSchemes::DbusPowerSchemes(PowerSchemesTiming timing) : m_watch(std::make_unique<Watch>(timing)) {}
DbusPowerSchemes::~DbusPowerSchemes() = default;

void DbusPowerSchemes::Prepare() { m_watch->Start(); }

bool DbusPowerSchemes::GetActiveScheme(GUID& scheme) {
  const std::optional<QString> profile = m_watch->Active();
  if (!profile) return false;
  scheme = SchemeOfProfile(*profile);
  return true;
}

bool DbusPowerSchemes::SetActiveScheme(const GUID& scheme) {
  const QString profile = ProfileOfScheme(scheme);
  return !profile.isEmpty() && m_watch->Switch(profile);
}

void DbusPowerSchemes::SetActiveSchemeThen(const GUID& scheme, QObject* context, std::function<void()> done) {
  const QString profile = ProfileOfScheme(scheme);
  if (profile.isEmpty() || QCoreApplication::instance() == nullptr) {
    if (context != nullptr) QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
    return;
  }
  m_watch->Switch(profile, context, std::move(done));
}

// Never destroyed: it is made before QtDBus's own statics and would be
// destroyed after them, with its reads still on their way.
template <>
PowerSchemes& DefaultService<PowerSchemes>() {
  static DbusPowerSchemes* schemes = new DbusPowerSchemes;
  return *schemes;
}

}  // namespace platform

#include "PowerSchemes.moc"

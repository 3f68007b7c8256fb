/*
 * Keeps a picture of UPower's devices that callers read without waiting on the bus. The first use
 * connects; once connected, the code subscribes to signals, enumerates the device paths and reads
 * each device's properties, and the answers fill the kept list. Later signals add, remove or
 * update entries, and a change of owner or connection empties the list and starts over. Everything
 * runs through the event loop, so the first calls find no devices until it has delivered the
 * answers. Switching the charge limit is also asynchronous and reports its outcome through a
 * callback.
 */
#include "platform/dbus/UPowerDevices.h"

#include "platform/Log.h"
#include "platform/dbus/Bus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <map>

namespace platform {
namespace {

constexpr char kService[] = "org.freedesktop.UPower";
constexpr char kPath[] = "/org/freedesktop/UPower";
constexpr char kInterface[] = "org.freedesktop.UPower";
constexpr char kDeviceInterface[] = "org.freedesktop.UPower.Device";
constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
// Serves twice: as the interface of NameOwnerChanged in the match, and as the sender name that
// OnNameOwnerChanged expects.
constexpr char kBusService[] = "org.freedesktop.DBus";

// The path a device signal or the enumeration names: an object path, or a
// string from releases that sent one.
QString PathOf(const QVariant& value) {
  if (value.canConvert<QDBusObjectPath>() && value.metaType() == QMetaType::fromType<QDBusObjectPath>())
    return value.value<QDBusObjectPath>().path();
  // Any other type gives an empty path, at which OnDeviceAdded stops.
  if (value.metaType().id() == QMetaType::QString) return value.toString();
  return {};
}

// An error reply, a wrong number of arguments or anything but an array gives an empty list, the
// same as a service without devices.
std::vector<QString> PathsOf(const QDBusMessage& reply) {
  std::vector<QString> paths;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return paths;
  const QVariant list = reply.arguments().front();
  if (!list.canConvert<QDBusArgument>()) return paths;
  // Kept const on purpose: QDBusArgument overloads endArray() on constness, and the const one is
  // for reading.
  const QDBusArgument argument = list.value<QDBusArgument>();
  if (argument.currentType() != QDBusArgument::ArrayType) return paths;
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusObjectPath path;
    argument >> path;
    paths.push_back(path.path());
  }
  argument.endArray();
  return paths;
}

// Sets what the map tells of the device; properties of another type than
// UPower's are left as they were.
void Update(UPowerDevice& device, const QVariantMap& properties) {
  // Applies a property when it is in the map with exactly the expected type. A changed map holding
  // just Percentage 80.0 therefore sets the percentage and leaves the other fields alone, which is
  // what lets one function serve both full reads and change signals.
  const auto take = [&properties](const char* name, QMetaType::Type type, auto&& set) {
    const auto it = properties.find(QLatin1String(name));
    if (it != properties.end() && it->metaType().id() == type) set(*it);
  };
  take("Type", QMetaType::UInt, [&](const QVariant& v) { device.type = v.toUInt(); });
  take("Model", QMetaType::QString, [&](const QVariant& v) { device.model = v.toString(); });
  take("Percentage", QMetaType::Double, [&](const QVariant& v) { device.percentage = v.toDouble(); });
  take("State", QMetaType::UInt, [&](const QVariant& v) { device.state = v.toUInt(); });
  take("IsPresent", QMetaType::Bool, [&](const QVariant& v) { device.isPresent = v.toBool(); });
  take("PowerSupply", QMetaType::Bool, [&](const QVariant& v) { device.powerSupply = v.toBool(); });
  // The charge limit's properties come all together from a service that has
  // them; a change brings only those that changed.
  const auto threshold = [&device]() -> ChargeThreshold& {
    // Created by the first well-typed threshold property, so a device that sends none of the four
    // keeps an empty chargeThreshold. If ChargeEndThreshold 80 comes alone, the struct is made,
    // end becomes 80 and the rest keep their initial values.
    if (!device.chargeThreshold) device.chargeThreshold.emplace();
    return *device.chargeThreshold;
  };
  take("ChargeThresholdSupported", QMetaType::Bool, [&](const QVariant& v) { threshold().supported = v.toBool(); });
  take("ChargeThresholdEnabled", QMetaType::Bool, [&](const QVariant& v) { threshold().enabled = v.toBool(); });
  take("ChargeStartThreshold", QMetaType::UInt, [&](const QVariant& v) { threshold().start = v.toUInt(); });
  take("ChargeEndThreshold", QMetaType::UInt, [&](const QVariant& v) { threshold().end = v.toUInt(); });
}

// polkit's no, in the names the service and the bus give it.
bool IsRefusal(const QDBusMessage& reply) {
  // Compared with the end of the error name, so the prefix does not matter:
  // org.freedesktop.DBus.Error.AccessDenied matches by its last part.
  static const char* const kRefusals[] = {"AccessDenied",     "NotAuthorized", "NotAuthorised",
                                          "PermissionDenied", "AuthFailed",    "InteractiveAuthorizationRequired"};
  const QString name = reply.errorName();
  for (const char* refusal : kRefusals) {
    if (name.endsWith(QLatin1String(refusal))) return true;
  }
  // UPower answers a polkit refusal with its general error.
  const QString message = reply.errorMessage();
  return message.contains(QLatin1String("not authorized"), Qt::CaseInsensitive) ||
         message.contains(QLatin1String("not allowed"), Qt::CaseInsensitive);
}

// A call that runs out of time comes back as an error message too and counts as Failed, so Failed
// does not prove that the service left the limit as it was.
SwitchOutcome SwitchOutcomeOf(const QDBusMessage& reply) {
  if (reply.type() == QDBusMessage::ReplyMessage) return SwitchOutcome::Done;
  return IsRefusal(reply) ? SwitchOutcome::Refused : SwitchOutcome::Failed;
}

// QtDBus may hand a map over still undecoded, as a QDBusArgument. Any other value gives an empty
// map, with which Update changes nothing.
QVariantMap MapOf(const QVariant& value) {
  if (value.metaType().id() == QMetaType::QVariantMap) return value.toMap();
  if (value.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
  return {};
}

}  // namespace

// What is known of the service, kept from its signals and answers on the UI
// thread. Reads carry the generation they were sent in; whatever changes the
// owner or the connection starts a new one, so late answers are dropped.
class DbusPowerDevices::Watch : public QObject {
  Q_OBJECT

 public:
  void Start();
  std::vector<UPowerDevice> Devices() const;
  void EnableChargeThreshold(const QString& path, bool on, QObject* context, SwitchAnswer answered);

 private slots:
  // These slots are connected through SLOT() strings in OnConnected, so a changed signature must
  // be changed there as well; the compiler does not compare them. The trailing QDBusMessage gives
  // access to the sender and the path.
  void OnNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner,
                          const QDBusMessage& message);
  void OnDeviceAdded(const QDBusMessage& message);
  void OnDeviceRemoved(const QDBusMessage& message);
  void OnPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated,
                           const QDBusMessage& message);

 private:
  void OnConnected();
  void OnDisconnected();
  void Forget();
  void Enumerate();
  void OnEnumerated(unsigned generation, const QDBusMessage& reply);
  void Read(const QString& path);
  void OnRead(unsigned generation, const QString& path, const QDBusMessage& reply);
  // A signal from somebody else than the owner is not the service's word;
  // while the owner is unknown, a fresh enumeration settles who it is.
  bool FromOwner(const QDBusMessage& message);
  bool Known(const QString& path) const;

  // Stays true across disconnections, so the Bus signals are connected once.
  bool m_started = false;
  // True while the matches are set on the present connection.
  bool m_subscribed = false;
  // An enumeration of the current generation is on its way.
  bool m_enumerating = false;
  // Compared for equality alone, so wrapping round to 0 does no harm.
  unsigned m_generation = 0;
  // The unique bus name that answered the enumeration; empty until then, and while it is empty no
  // device signal is accepted.
  QString m_owner;
  std::vector<QString> m_order;               // every device the service named
  std::map<QString, UPowerDevice> m_devices;  // those whose properties were read
};

// Runs at each use and may be repeated freely. Without an application object it does nothing and
// leaves m_started false, so a later call can still start.
void DbusPowerDevices::Watch::Start() {
  if (QCoreApplication::instance() == nullptr) return;
  Bus& bus = Bus::System();
  if (!m_started) {
    m_started = true;
    connect(&bus, &Bus::Connected, this, &Watch::OnConnected);
    connect(&bus, &Bus::Disconnected, this, &Watch::OnDisconnected);
  }
  bus.Connect();
  // The bus may have been connected before this object listened for Connected, and then that
  // signal would not come for it.
  if (bus.IsConnected() && !m_subscribed) OnConnected();
}

// Reached both from Start and from the Connected signal. The check keeps a second arrival from
// setting the matches again and throwing away what was read.
void DbusPowerDevices::Watch::OnConnected() {
  if (m_subscribed) return;
  m_subscribed = true;
  QDBusConnection bus = Bus::System().Connection();
  // No sender in the matches: QtDBus would look the owner up with a call
  // that waits. The owner is checked here instead.
  bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus"), QString::fromLatin1(kBusService),
              QStringLiteral("NameOwnerChanged"), {QString::fromLatin1(kService)}, QString(), this,
              SLOT(OnNameOwnerChanged(QString, QString, QString, QDBusMessage)));
  bus.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("DeviceAdded"),
              this, SLOT(OnDeviceAdded(QDBusMessage)));
  bus.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("DeviceRemoved"),
              this, SLOT(OnDeviceRemoved(QDBusMessage)));
  // Each device has its own object path, so the match leaves the path open and filters on the
  // first argument, the device interface. OnPropertiesChanged takes the path from the message.
  bus.connect(QString(), QString(), QString::fromLatin1(kPropertiesInterface), QStringLiteral("PropertiesChanged"),
              {QString::fromLatin1(kDeviceInterface)}, QString(), this,
              SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
  // The matches are set before the enumeration is sent, so that a device added after the service
  // answered is still signalled.
  Forget();
  Enumerate();
}

void DbusPowerDevices::Watch::OnDisconnected() {
  // The matches went with the connection.
  m_subscribed = false;
  Forget();
}

// Clearing m_enumerating belongs with the new generation: a reply to the old enumeration is
// dropped before it could reset the flag, and Enumerate would then refuse to run again. With
// generation 4 on its way, this makes it 5, and the reply carrying 4 is ignored.
void DbusPowerDevices::Watch::Forget() {
  ++m_generation;
  m_enumerating = false;
  m_owner.clear();
  m_order.clear();
  m_devices.clear();
}

void DbusPowerDevices::Watch::Enumerate() {
  if (!m_subscribed || m_enumerating) return;
  m_enumerating = true;
  const unsigned generation = m_generation;
  const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                           QString::fromLatin1(kInterface),
                                                           QStringLiteral("EnumerateDevices"));
  // The watcher is a child of this object, so it goes with it and its handler cannot run
  // afterwards.
  auto* watcher =
      new QDBusPendingCallWatcher(Bus::System().Connection().asyncCall(call, DbusPowerDevices::kReadTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    OnEnumerated(generation, w->reply());
  });
}

void DbusPowerDevices::Watch::OnEnumerated(unsigned generation, const QDBusMessage& reply) {
  if (generation != m_generation) return;
  m_enumerating = false;
  // A failed enumeration is not repeated on a timer. The owner stays empty, so the next device
  // signal makes FromOwner ask again.
  if (reply.type() != QDBusMessage::ReplyMessage) return;
  // Replies and signals both carry the sender's unique name, which makes the later comparisons
  // possible.
  m_owner = reply.service();
  m_order = PathsOf(reply);
  LUMIVEX_LOG("upower", "%zu devices from %s", m_order.size(), qPrintable(m_owner));
  m_devices.clear();
  // The reads go out together and are answered one by one, so Devices() may return part of the
  // list for a while.
  for (const QString& path : m_order) Read(path);
}

void DbusPowerDevices::Watch::Read(const QString& path) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kService), path, QString::fromLatin1(kPropertiesInterface), QStringLiteral("GetAll"));
  call << QString::fromLatin1(kDeviceInterface);
  const unsigned generation = m_generation;
  auto* watcher =
      new QDBusPendingCallWatcher(Bus::System().Connection().asyncCall(call, DbusPowerDevices::kReadTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation, path](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    OnRead(generation, path, w->reply());
  });
}

void DbusPowerDevices::Watch::OnRead(unsigned generation, const QString& path, const QDBusMessage& reply) {
  // A device removed while its read was on its way stays removed.
  if (generation != m_generation || !Known(path)) return;
  // A failed read leaves an entry from an earlier read in place.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return;
  if (!m_owner.isEmpty() && reply.service() != m_owner) return;
  // Built from scratch and stored whole, so a property absent from this answer returns to its
  // initial value. OnPropertiesChanged merges into the kept entry instead.
  UPowerDevice device;
  device.path = path;
  Update(device, MapOf(reply.arguments().front()));
  LUMIVEX_LOG("upower", "%s: \"%s\", type %u, %.0f %%", qPrintable(path), qPrintable(device.model), device.type,
              device.percentage);
  m_devices[path] = device;
}

// True from the moment the service names a device, even before its properties are read.
bool DbusPowerDevices::Watch::Known(const QString& path) const {
  return std::find(m_order.begin(), m_order.end(), path) != m_order.end();
}

// Not a plain test: with the owner unknown it also sends an enumeration. The signal at hand is
// dropped even so, since the answer will show its effect. A burst of signals sends one call,
// because Enumerate does nothing while one is on its way.
bool DbusPowerDevices::Watch::FromOwner(const QDBusMessage& message) {
  if (!m_owner.isEmpty() && message.service() == m_owner) return true;
  if (m_owner.isEmpty()) Enumerate();
  return false;
}

void DbusPowerDevices::Watch::OnNameOwnerChanged(const QString& name, const QString&, const QString& newOwner,
                                                 const QDBusMessage& message) {
  // The bus signs its own signals with its well-known name, so that name is compared here rather
  // than a unique one.
  if (name != QLatin1String(kService) || message.service() != QLatin1String(kBusService)) return;
  LUMIVEX_LOG("upower", "%s owned by %s", kService, newOwner.isEmpty() ? "nobody" : qPrintable(newOwner));
  Forget();
  if (newOwner.isEmpty()) return;
  // The new owner is asked at once; until it answers its signals wait.
  Enumerate();
}

void DbusPowerDevices::Watch::OnDeviceAdded(const QDBusMessage& message) {
  if (!FromOwner(message) || message.arguments().size() != 1) return;
  const QString path = PathOf(message.arguments().front());
  if (path.isEmpty()) return;
  LUMIVEX_LOG("upower", "device added: %s", qPrintable(path));
  // The enumeration may have named the path already; a second entry would make Devices() return
  // the device twice.
  if (!Known(path)) m_order.push_back(path);
  Read(path);
}

void DbusPowerDevices::Watch::OnDeviceRemoved(const QDBusMessage& message) {
  if (!FromOwner(message) || message.arguments().size() != 1) return;
  const QString path = PathOf(message.arguments().front());
  LUMIVEX_LOG("upower", "device removed: %s", qPrintable(path));
  // Taking the path out of m_order is also what makes OnRead drop an answer still on its way.
  m_order.erase(std::remove(m_order.begin(), m_order.end(), path), m_order.end());
  m_devices.erase(path);
}

void DbusPowerDevices::Watch::OnPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                  const QStringList& invalidated, const QDBusMessage& message) {
  // The interface is tested first because FromOwner may send a call.
  if (interface != QLatin1String(kDeviceInterface) || !FromOwner(message)) return;
  const auto it = m_devices.find(message.path());
  if (it == m_devices.end()) {
    // A device whose first read failed is read again when it next changes.
    if (Known(message.path())) Read(message.path());
    return;
  }
  Update(it->second, changed);
  // Invalidated properties come by name without their values, so the whole device is read again;
  // until the answer, the kept values stay.
  if (!invalidated.isEmpty()) Read(message.path());
}

void DbusPowerDevices::Watch::EnableChargeThreshold(const QString& path, bool on, QObject* context,
                                                    SwitchAnswer answered) {
  // Becomes null when the context is destroyed, and the answer is then dropped.
  const QPointer<QObject> guarded(context);
  const auto deliver = [guarded, answered](SwitchOutcome outcome) {
    if (guarded) answered(outcome);
  };
  // The owner is known only after the enumeration is answered, so a switch asked as the very first
  // use ends here as Failed.
  if (!m_subscribed || m_owner.isEmpty() || !Known(path)) {
    // Posted rather than called, so the callback does not run before this method returns, just as
    // with a real answer.
    QTimer::singleShot(0, this, [deliver] { deliver(SwitchOutcome::Failed); });
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), path,
                                                     QString::fromLatin1(kDeviceInterface),
                                                     QStringLiteral("EnableChargeThreshold"));
  call << on;
  LUMIVEX_LOG("upower", "%s: asking to turn the charge limit %s", qPrintable(path), on ? "on" : "off");
  auto* watcher =
      new QDBusPendingCallWatcher(Bus::System().Connection().asyncCall(call, DbusPowerDevices::kSwitchTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path, deliver](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusMessage reply = w->reply();
    const SwitchOutcome outcome = SwitchOutcomeOf(reply);
    LUMIVEX_LOG("upower", "%s: charge limit switch %s%s%s", qPrintable(path),
                outcome == SwitchOutcome::Done      ? "done"
                : outcome == SwitchOutcome::Refused ? "refused"
                                                    : "failed",
                reply.errorName().isEmpty() ? "" : ": ", qPrintable(reply.errorName()));
    // The state comes from the device, read again rather than waited for.
    if (outcome == SwitchOutcome::Done && Known(path)) Read(path);
    // The read sent above has not been answered yet, so Devices() called from the callback may
    // still show the earlier limit.
    deliver(outcome);
  });
}

// Follows the order in which the service named the devices, not the map's sorting, and skips those
// not read yet. With b, a, c named and b and c read, the result is b, c.
std::vector<UPowerDevice> DbusPowerDevices::Watch::Devices() const {
  std::vector<UPowerDevice> devices;
  for (const QString& path : m_order) {
    const auto it = m_devices.find(path);
    if (it != m_devices.end()) devices.push_back(it->second);
  }
  return devices;
}

DbusPowerDevices::DbusPowerDevices() : m_watch(std::make_unique<Watch>()) {}
DbusPowerDevices::~DbusPowerDevices() = default;

void DbusPowerDevices::Prepare() { m_watch->Start(); }

void DbusPowerDevices::EnableChargeThreshold(const QString& path, bool on, QObject* context, SwitchAnswer answered) {
  m_watch->Start();
  m_watch->EnableChargeThreshold(path, on, context, std::move(answered));
}

// The default for implementations without a charge limit: it reports Failed from the event loop,
// and not at all if the context is gone by then.
void PowerDevices::EnableChargeThreshold(const QString&, bool, QObject* context, SwitchAnswer answered) {
  QTimer::singleShot(0, context, [answered] { answered(SwitchOutcome::Failed); });
}

std::vector<UPowerDevice> DbusPowerDevices::Devices() {
  m_watch->Start();
  return m_watch->Devices();
}

// Never destroyed, as the power schemes are not: its reads may still be on
// their way when QtDBus's statics go.
template <>
PowerDevices& DefaultService<PowerDevices>() {
  static auto* devices = new DbusPowerDevices;
  return *devices;
}

}  // namespace platform

#include "UPowerDevices.moc"

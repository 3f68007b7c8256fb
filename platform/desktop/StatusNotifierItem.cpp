/*
 * Serves one tray icon on the session bus and keeps it registered with whichever watcher is
 * running. Show() or the bus's Connected signal leads to OnBusConnected(), which exports the
 * objects, watches the watcher's name and asks for a name of the item's own. The two replies may
 * come in either order, and RegisterWithWatcher() sends the registration only when both conditions
 * hold. A lost connection clears that state, so the next one runs the whole sequence again. The
 * adaptor holds no data: it reads the item's properties and turns host calls into the item's
 * signals.
 */
#include "platform/desktop/StatusNotifierItem.h"

#include "platform/dbus/Bus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace platform {

// The order of the fields fixes the D-Bus signature, here (iiay), so the reading operator must
// take them in the same order.
QDBusArgument& operator<<(QDBusArgument& out, const SniPixmap& pixmap) {
  out.beginStructure();
  out << pixmap.width << pixmap.height << pixmap.bytes;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, SniPixmap& pixmap) {
  in.beginStructure();
  in >> pixmap.width >> pixmap.height >> pixmap.bytes;
  in.endStructure();
  return in;
}

// Marshals as (sa(iiay)ss); the image list relies on the SniPixmap operator above.
QDBusArgument& operator<<(QDBusArgument& out, const SniToolTip& tip) {
  out.beginStructure();
  out << tip.iconName << tip.images << tip.title << tip.description;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, SniToolTip& tip) {
  in.beginStructure();
  in >> tip.iconName >> tip.images >> tip.title >> tip.description;
  in.endStructure();
  return in;
}

// An icon that reports no sizes gives an empty list. A 22x22 image takes 22 * 22 * 4 = 1936 bytes.
SniPixmaps ToSniPixmaps(const QIcon& icon) {
  SniPixmaps pixmaps;
  for (const QSize& size : icon.availableSizes()) {
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) continue;
    // The dimensions come from the rendered image, since it may differ from the size asked for,
    // and the byte count must match them.
    SniPixmap pixmap{image.width(), image.height(), QByteArray(image.width() * image.height() * 4, Qt::Uninitialized)};
    char* out = pixmap.bytes.data();
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      // Big-endian order puts alpha first on every host: opaque red, 0xFFFF0000, becomes the bytes
      // FF FF 00 00.
      for (int x = 0; x < image.width(); ++x, out += 4) qToBigEndian<quint32>(row[x], out);
    }
    pixmaps.push_back(std::move(pixmap));
  }
  return pixmaps;
}

namespace {

constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kWatcherInterface[] = "org.kde.StatusNotifierWatcher";
constexpr char kBusService[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";
constexpr char kBusInterface[] = "org.freedesktop.DBus";
constexpr int kCallTimeoutMs = 5000;
// With this flag a name that is already taken is refused at once, instead of the connection being
// queued for it.
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;

// Qt must know these types before the adaptor's properties can be marshalled. The static makes the
// registration run once, however many items are created.
void RegisterTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    return true;
  }();
  (void)registered;
}

QDBusMessage BusCall(const char* method) {
  return QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface, QString::fromLatin1(method));
}

// Runs `done` with the reply once it is there, on this thread.
template <class Done>
void CallAsync(QDBusConnection connection, const QDBusMessage& call, QObject* context, Done done) {
  // The context owns the watcher, so deleting the context drops the pending call and `done` never
  // runs on a dead object. An error or a timeout still runs `done`, with an error message as the
  // reply.
  auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, kCallTimeoutMs), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [done](QDBusPendingCallWatcher* finished) {
    finished->deleteLater();
    done(finished->reply());
  });
}

// Only counts up, so no two items of this process ask for the same name, even after one is
// destroyed.
int s_instances = 0;

// True when a connection to the endpoint is refused outright (no socket, or
// nobody listening at it); a daemon that accepts the socket but may never
// answer counts as listening.
bool NobodyListensAt(const BusEndpoint& endpoint) {
  const std::optional<UnixAddress> address = SocketAddress(endpoint);
  // An endpoint without a socket address cannot be probed, so it counts as possibly served; so
  // does a failure to create the probe socket.
  if (!address) return false;
  // Non-blocking, because connecting to a Unix socket whose backlog is full would otherwise wait.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // Other errors, such as EAGAIN from a full backlog or EACCES, do not prove that nobody is there.
  const bool refused = ::connect(fd, address->Get(), address->length) != 0 &&
                       (errno == ENOENT || errno == ECONNREFUSED);
  ::close(fd);
  return refused;
}

// The session bus's address names a bus that nobody serves, so that no
// watcher can ever be found there, and anyone who tries to connect is told
// so at once.
bool SessionBusIsGone() {
  const std::vector<BusEndpoint> endpoints =
      ParseBusAddress(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")));
  // No endpoints means nothing was probed, so nothing is proven.
  if (endpoints.empty()) return false;
  for (const BusEndpoint& endpoint : endpoints) {
    // One endpoint that may answer is enough: with a missing socket first and a listening one
    // second, the bus is not gone.
    if (!NobodyListensAt(endpoint)) return false;
  }
  return true;
}

}  // namespace

// The org.kde.StatusNotifierItem interface of the item.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ Category)
  Q_PROPERTY(QString Id READ Id)
  Q_PROPERTY(QString Title READ Title)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(int WindowId READ WindowId)
  Q_PROPERTY(QString IconName READ IconName)
  Q_PROPERTY(platform::SniPixmaps IconPixmap READ IconPixmap)
  Q_PROPERTY(QString OverlayIconName READ IconName)
  Q_PROPERTY(platform::SniPixmaps OverlayIconPixmap READ NoPixmaps)
  Q_PROPERTY(QString AttentionIconName READ IconName)
  Q_PROPERTY(platform::SniPixmaps AttentionIconPixmap READ NoPixmaps)
  Q_PROPERTY(platform::SniToolTip ToolTip READ ToolTip)
  Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
  Q_PROPERTY(QDBusObjectPath Menu READ Menu)

 public:
  explicit StatusNotifierItemAdaptor(StatusNotifierItem* item) : QDBusAbstractAdaptor(item), m_item(item) {
    // Connects the item's signals to the adaptor's signals of the same signature, which puts
    // NewIcon and NewToolTip on the bus when the item emits them.
    setAutoRelaySignals(true);
  }

  QString Category() const { return QStringLiteral("Hardware"); }
  QString Id() const { return QStringLiteral("lumivex"); }
  QString Title() const { return QStringLiteral("Lumivex"); }
  QString Status() const { return QStringLiteral("Active"); }
  int WindowId() const { return 0; }
  // Serves the overlay and attention names too; the picture itself travels in IconPixmap.
  QString IconName() const { return {}; }
  SniPixmaps IconPixmap() const { return m_item->Pixmaps(); }
  SniPixmaps NoPixmaps() const { return {}; }
  SniToolTip ToolTip() const { return {{}, {}, m_item->ToolTipText(), m_item->ToolTipDescription()}; }
  // Tells hosts that a left click is to activate the item rather than open its menu.
  bool ItemIsMenu() const { return false; }
  QDBusObjectPath Menu() const { return QDBusObjectPath(QString::fromLatin1(StatusNotifierItem::kMenuPath)); }

 public slots:
  void Activate(int x, int y) { emit m_item->Activated(x, y); }
  void SecondaryActivate(int x, int y) { emit m_item->SecondaryActivated(x, y); }
  void ContextMenu(int x, int y) { emit m_item->ContextMenuRequested(x, y); }
  // Accepted and ignored, so that a host that scrolls gets a normal reply instead of an
  // unknown-method error.
  void Scroll(int delta, const QString& orientation) {
    (void)delta;
    (void)orientation;
  }

 signals:
  // Apart from NewIcon and NewToolTip, these belong to properties whose values here are constant.
  void NewTitle();
  void NewIcon();
  void NewAttentionIcon();
  void NewOverlayIcon();
  void NewToolTip();
  void NewStatus(const QString& status);

 private:
  StatusNotifierItem* m_item;
};

StatusNotifierItem::StatusNotifierItem(QObject* parent) : QObject(parent) {
  RegisterTypes();
  // Being a child of the item is what lets ExportAdaptors find the adaptor, and what destroys it
  // with the item.
  new StatusNotifierItemAdaptor(this);
  connect(&m_menu, &DbusMenu::Command, this, &StatusNotifierItem::MenuCommand);
  // The first item of process 4321 asks for org.kde.StatusNotifierItem-4321-1.
  m_serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(++s_instances);
  // These signals may arrive before Show(); the handlers that act on a bus coming or failing check
  // m_shown first.
  connect(&Bus::Session(), &Bus::Connected, this, &StatusNotifierItem::OnBusConnected);
  connect(&Bus::Session(), &Bus::Disconnected, this, &StatusNotifierItem::OnBusDisconnected);
  connect(&Bus::Session(), &Bus::Unreachable, this, &StatusNotifierItem::OnBusUnreachable);
}

StatusNotifierItem::~StatusNotifierItem() {
  if (!m_exported) return;
  QDBusConnection connection(m_connectionName);
  connection.unregisterObject(QString::fromLatin1(kItemPath));
  connection.unregisterObject(QString::fromLatin1(kMenuPath));
  // Hosts drop an item whose name goes away.
  if (m_nameOwned) {
    QDBusMessage release = BusCall("ReleaseName");
    release << m_serviceName;
    connection.send(release);
  }
}

void StatusNotifierItem::Show() {
  m_shown = true;
  Bus& bus = Bus::Session();
  if (bus.IsConnected()) {
    OnBusConnected();
  } else {
    // The Unreachable signal may have passed before the item was shown, so its handler is run by
    // hand; connecting is tried all the same.
    if (bus.IsUnreachable()) OnBusUnreachable();
    bus.Connect();
  }
}

void StatusNotifierItem::SetIcon(const QIcon& icon) {
  // Converted once here, so that hosts reading IconPixmap get the stored list.
  m_pixmaps = ToSniPixmaps(icon);
  emit NewIcon();
}

void StatusNotifierItem::SetToolTip(const QString& text) {
  if (text == m_toolTip) return;
  m_toolTip = text;
  emit NewToolTip();
}

void StatusNotifierItem::SetToolTipDescription(const QString& text) {
  if (text == m_toolTipDescription) return;
  m_toolTipDescription = text;
  // Both parts of the tip live in the one ToolTip property, so they share its change signal.
  emit NewToolTip();
}

void StatusNotifierItem::SetMenu(const TrayMenu& menu) { m_menu.SetItems(menu); }

void StatusNotifierItem::OnBusConnected() {
  // Reached from Show() as well as from the bus signal, so a second call on the same connection
  // must not export twice.
  if (!m_shown || m_exported) return;
  QDBusConnection connection = Bus::Session().Connection();
  if (!connection.registerObject(QString::fromLatin1(kItemPath), this, QDBusConnection::ExportAdaptors)) return;
  // A host that cannot read the menu offers none, and asks for ContextMenu.
  connection.registerObject(QString::fromLatin1(kMenuPath), &m_menu, QDBusConnection::ExportAdaptors);
  m_exported = true;
  m_connectionName = connection.name();
  // The watch starts before the owner is asked for, so a watcher that appears in between is not
  // missed.
  m_watcher = new QDBusServiceWatcher(QString::fromLatin1(kWatcherService), connection,
                                      QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& newOwner) { OnWatcherOwnerChanged(newOwner); });
  QDBusMessage owner = BusCall("GetNameOwner");
  owner << QString::fromLatin1(kWatcherService);
  CallAsync(connection, owner, m_watcher, [this](const QDBusMessage& reply) {
    // An error reply, as for a name without an owner, counts as no watcher: known, but not
    // present.
    const bool present = reply.type() == QDBusMessage::ReplyMessage;
    OnWatcherOwnerChanged(present ? reply.arguments().value(0).toString() : QString());
  });
  RequestName();
}

void StatusNotifierItem::OnBusDisconnected() {
  m_exported = false;
  m_nameOwned = false;
  // Also cancels the replies still pending, as they have the watcher as their context; a late one
  // cannot touch the next connection's state.
  delete m_watcher;
  m_watcher = nullptr;
  SetWatcher(false, false);
}

// Without a session bus no watcher can come, and the tray of the X server
// is the only place left for the icon. Where a daemon may still hold the
// socket, nothing is concluded: whoever connected next would wait on it.
void StatusNotifierItem::OnBusUnreachable() {
  // Known but absent is the answer that lets the owner of the item turn to another tray.
  if (m_shown && !Bus::Session().IsConnected() && SessionBusIsGone()) SetWatcher(true, false);
}

void StatusNotifierItem::RequestName() {
  QDBusMessage request = BusCall("RequestName");
  request << m_serviceName << kDoNotQueue;
  CallAsync(QDBusConnection(m_connectionName), request, m_watcher, [this](const QDBusMessage& reply) {
    const uint result = reply.arguments().value(0).toUInt();
    // Without a name of its own the item is known by its unique name.
    if (reply.type() != QDBusMessage::ReplyMessage || (result != kPrimaryOwner && result != kAlreadyOwner))
      m_serviceName = QDBusConnection(m_connectionName).baseService();
    // Set in both outcomes: from here on there is a name to register under.
    m_nameOwned = true;
    RegisterWithWatcher();
  });
}

void StatusNotifierItem::OnWatcherOwnerChanged(const QString& newOwner) {
  // Must come first, since RegisterWithWatcher() reads the flag set here. When one watcher
  // replaces another the flags stay equal and no signal goes out, yet the item registers again.
  SetWatcher(true, !newOwner.isEmpty());
  // A watcher that has come up, or a new one that took over the name, knows
  // nothing of the item yet.
  if (!newOwner.isEmpty()) RegisterWithWatcher();
}

void StatusNotifierItem::SetWatcher(bool known, bool present) {
  // The pair is (false, false) while unknown, (true, false) without a watcher and (true, true)
  // with one; listeners hear only of changes.
  if (known == m_watcherKnown && present == m_watcherPresent) return;
  m_watcherKnown = known;
  m_watcherPresent = present;
  emit WatcherChanged();
}

void StatusNotifierItem::RegisterWithWatcher() {
  // Each event that may complete the conditions calls this. If the watcher's owner is known first,
  // that call returns here and the RequestName reply sends the registration.
  if (!m_exported || !m_nameOwned || !m_watcherPresent) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath), QString::fromLatin1(kWatcherInterface),
      QStringLiteral("RegisterStatusNotifierItem"));
  call << m_serviceName;
  // Sent without waiting for a reply, so a refusal by the watcher goes unnoticed here.
  QDBusConnection(m_connectionName).send(call);
}

}  // namespace platform

#include "StatusNotifierItem.moc"

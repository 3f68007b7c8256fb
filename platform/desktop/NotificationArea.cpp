#include "platform/desktop/NotificationArea.h"

#include "platform/Log.h"
#include "platform/dbus/DesktopNotifications.h"
#include "platform/desktop/StatusNotifierItem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include <map>
#include <memory>
#include <utility>

namespace platform {

QString FitToCapacity(const QString& text, int capacity) {
  const int units = capacity - 1;
  if (units <= 0) return {};
  if (text.size() <= units) return text;
  int end = units;
  // The text is longer than units here, so at(end) is in range. With capacity 64, a pair at units
  // 62 and 63 would be split by a cut at 63; the cut moves to 62 and the pair goes whole.
  if (text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate()) --end;
  return text.left(end);
}

namespace {

std::uint32_t MouseMessageOf(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger: return WM_LBUTTONDOWN;
    case QSystemTrayIcon::DoubleClick: return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::MiddleClick: return WM_MBUTTONDOWN;
    case QSystemTrayIcon::Context:  // the menu, with the pointer's place
    case QSystemTrayIcon::Unknown: break;
  }
  return 0;
}

// The desktop's tray: a StatusNotifierItem where a watcher is on the session
// bus, and, on X11 while no watcher is, the XEmbed tray through Qt (which
// docks the icon by itself whenever a tray manager comes up). Qt's own
// choice between the two is made once per process, so it is only ever asked
// for an icon while no watcher is known to exist. Balloons are desktop
// notifications either way.
class DesktopNotificationArea final : public NotificationArea {
 public:
  bool NotifyIcon(NotifyMessage message, const NotifyIconData& data) override {
    switch (message) {
      case NotifyMessage::Add: return Add(data);
      case NotifyMessage::Modify: return Modify(data);
      case NotifyMessage::Delete: return Delete(data);
    }
    // Reached only by a value outside the enumeration; LastError() then keeps its earlier value.
    return false;
  }
  std::uint32_t LastError() const override { return m_lastError; }
  void SetSink(NotifyIconSink* sink) override { m_sink = sink; }

 private:
  using Key = std::pair<QWidget*, std::uint32_t>;
  struct Icon {
    std::uint32_t id = 0;
    std::uint32_t callbackMessage = 0;
    QIcon image;
    QString tip;
    QString description;
    QString line;
    std::unique_ptr<StatusNotifierItem> item;
    std::unique_ptr<QSystemTrayIcon> xembed;
  };

  bool Add(const NotifyIconData& data) {
    const Key key{data.hWnd, data.uID};
    if (m_icons.count(key) != 0) return Fail(ERROR_ALREADY_EXISTS);
    auto icon = std::make_unique<Icon>();
    Icon& entry = *icon;
    entry.id = data.uID;
    entry.item = std::make_unique<StatusNotifierItem>();
    QObject::connect(entry.item.get(), &StatusNotifierItem::WatcherChanged, entry.item.get(),
                     [this, &entry] { UpdateXEmbed(entry); });
    QObject::connect(entry.item.get(), &StatusNotifierItem::Activated, entry.item.get(),
                     [this, &entry] { Click(entry, WM_LBUTTONDOWN); });
    QObject::connect(entry.item.get(), &StatusNotifierItem::SecondaryActivated, entry.item.get(),
                     [this, &entry] { Click(entry, WM_MBUTTONDOWN); });
    QObject::connect(entry.item.get(), &StatusNotifierItem::ContextMenuRequested, entry.item.get(),
                     [this, &entry](int x, int y) { ContextMenu(entry, x, y); });
    QObject::connect(entry.item.get(), &StatusNotifierItem::MenuCommand, entry.item.get(), [this, &entry](int id) {
      if (m_sink != nullptr) m_sink->OnNotifyIconCommand(entry.id, id);
    });
    m_icons.emplace(key, std::move(icon));
    Apply(entry, data);
    entry.item->Show();
    return Succeed();
  }

  bool Modify(const NotifyIconData& data) {
    Icon* entry = Find(data);
    if (entry == nullptr) return Fail(ERROR_NOT_FOUND);
    Apply(*entry, data);
    return Succeed();
  }

  bool Delete(const NotifyIconData& data) {
    const auto it = m_icons.find({data.hWnd, data.uID});
    if (it == m_icons.end()) return Fail(ERROR_NOT_FOUND);
    // The icon's balloon goes with it.
    if (m_balloons) m_balloons->Close();
    if (it->second->xembed) it->second->xembed->hide();
    m_icons.erase(it);
    return Succeed();
  }

  Icon* Find(const NotifyIconData& data) {
    const auto it = m_icons.find({data.hWnd, data.uID});
    return it == m_icons.end() ? nullptr : it->second.get();
  }

  void Apply(Icon& entry, const NotifyIconData& data) {
    if (data.uFlags & NIF_MESSAGE) entry.callbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) {
      entry.image = data.hIcon;
      entry.item->SetIcon(entry.image);
      if (entry.xembed) entry.xembed->setIcon(entry.image);
    }
    if (data.uFlags & NIF_TIP) entry.tip = FitToCapacity(data.szTip, kTipCapacity);
    if (data.uFlags & NIF_TIP_LINE) entry.line = FitToCapacity(data.szTipLine, kTipCapacity);
    // A host may show the title alone: it says what the tip and the time left
    // say. The XEmbed tooltip shows both lines, the tip first.
    if (data.uFlags & (NIF_TIP | NIF_TIP_LINE)) entry.item->SetToolTip(entry.line.isEmpty() ? entry.tip : entry.line);
    if (data.uFlags & NIF_TIP_DESCRIPTION) {
      entry.description = data.szTipDescription;
      entry.item->SetToolTipDescription(entry.description);
    }
    if ((data.uFlags & (NIF_TIP | NIF_TIP_DESCRIPTION)) && entry.xembed) entry.xembed->setToolTip(XEmbedTip(entry));
    if (data.uFlags & NIF_MENU) entry.item->SetMenu(data.menu);
    if (data.uFlags & NIF_INFO) ShowBalloon(data);
  }

  void ShowBalloon(const NotifyIconData& data) {
    const QString text = FitToCapacity(data.szInfo, kInfoCapacity);
    // An empty text takes the current balloon down, whatever the title says.
    if (text.isEmpty()) {
      Balloons().Close();
      return;
    }
    const int timeoutMs = data.uTimeout == 0 ? DesktopNotifications::kServerDefaultTimeout
                                             : static_cast<int>(data.uTimeout);
    const auto urgency = data.dwInfoFlags == NIIF_ERROR ? DesktopNotifications::Urgency::Critical
                                                        : DesktopNotifications::Urgency::Normal;
    Balloons().Show(FitToCapacity(data.szInfoTitle, kInfoTitleCapacity), text, timeoutMs, urgency);
  }

  void UpdateXEmbed(Icon& entry) {
    const StatusNotifierItem& item = *entry.item;
    if (item.WatcherPresent()) {
      if (entry.xembed) entry.xembed->hide();
      entry.xembed.reset();
      return;
    }
    if (!item.WatcherKnown() || entry.xembed || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    LUMIVEX_LOG("tray", "no StatusNotifierWatcher on the session bus: the icon goes to the XEmbed tray");
    entry.xembed = std::make_unique<QSystemTrayIcon>(entry.image);
    entry.xembed->setToolTip(XEmbedTip(entry));
    QObject::connect(entry.xembed.get(), &QSystemTrayIcon::activated, entry.xembed.get(),
                     [this, &entry](QSystemTrayIcon::ActivationReason reason) {
                       if (reason != QSystemTrayIcon::Context) return Click(entry, MouseMessageOf(reason));
                       const QPoint at = QCursor::pos();
                       ContextMenu(entry, at.x(), at.y());
                     });
    // Shown even while no tray manager runs: Qt docks it when one comes up.
    entry.xembed->show();
  }

  static QString XEmbedTip(const Icon& entry) {
    return entry.description.isEmpty() ? entry.tip : entry.tip + QLatin1Char('\n') + entry.description;
  }

  // The callback message is read at the time of the click, so one changed by Modify holds for the
  // next click.
  void Click(const Icon& entry, std::uint32_t mouseMessage) {
    if (m_sink != nullptr && mouseMessage != 0)
      m_sink->OnNotifyIconMessage(entry.callbackMessage, entry.id, mouseMessage);
  }

  // A host that knows no better asks at the corner of the screen.
  void ContextMenu(const Icon& entry, int x, int y) {
    if (m_sink == nullptr) return;
    if (x == 0 && y == 0) {
      const QPoint at = QCursor::pos();
      x = at.x();
      y = at.y();
    }
    m_sink->OnNotifyIconContextMenu(entry.id, x, y);
  }

  // Made at the first balloon request; Delete tests the pointer itself so as not to create the
  // object just to close nothing.
  DesktopNotifications& Balloons() {
    if (!m_balloons) m_balloons = std::make_unique<DesktopNotifications>();
    return *m_balloons;
  }

  bool Fail(std::uint32_t error) {
    m_lastError = error;
    return false;
  }
  bool Succeed() {
    m_lastError = 0;
    return true;
  }

  std::map<Key, std::unique_ptr<Icon>> m_icons;
  std::unique_ptr<DesktopNotifications> m_balloons;
  // Not owned. Clicks are dropped while it is null, and a sink that dies earlier than this object
  // has to be unset first.
  NotifyIconSink* m_sink = nullptr;
  std::uint32_t m_lastError = 0;
};

}  // namespace

std::unique_ptr<NotificationArea> MakeDesktopNotificationArea() { return std::make_unique<DesktopNotificationArea>(); }

template <>
NotificationArea& DefaultService<NotificationArea>() {
  // Never destroyed: what it holds belongs to the application, which may be
  // gone by the time statics are.
  static auto* area = new DesktopNotificationArea;
  return *area;
}

}  // namespace platform

/*
 * Carries out add, modify and delete requests for tray icons with QSystemTrayIcon, and turns
 * clicks back into callback messages. Icons are kept in a map under the caller's uID. A request
 * goes through NotifyIcon() to its handler, which notes the outcome for LastError(); a click goes
 * through Activated() to the sink, if one is set.
 */
#include "platform/NotificationArea.h"

#include <QSystemTrayIcon>

#include <map>
#include <memory>

namespace platform {
namespace {

constexpr std::uint32_t kErrorNoTray = 1168;  // ERROR_NOT_FOUND

// The tray through Qt: StatusNotifierItem where the desktop has a watcher,
// the XEmbed tray otherwise.
class QtNotificationArea final : public NotificationArea {
 public:
  bool NotifyIcon(NotifyMessage message, const NotifyIconData& data) override {
    switch (message) {
      case NotifyMessage::Add: return Add(data);
      case NotifyMessage::Modify: return Modify(data);
      case NotifyMessage::Delete: return Delete(data);
    }
    return false;
  }
  std::uint32_t LastError() const override { return m_lastError; }
  // Held as a bare pointer: a sink has to stay alive while it is set, and nullptr stops the
  // delivery of clicks.
  void SetSink(NotifyIconSink* sink) override { m_sink = sink; }

 private:
  struct Entry {
    std::unique_ptr<QSystemTrayIcon> icon;
    std::uint32_t callbackMessage = 0;
  };

  bool Add(const NotifyIconData& data) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return Fail(kErrorNoTray);
    // Creates an empty entry for a new uID. An entry that already has an icon makes the request
    // fail and stays unchanged.
    auto& entry = m_icons[data.uID];
    if (entry.icon) return Fail(kErrorNoTray);
    entry.icon = std::make_unique<QSystemTrayIcon>();
    const std::uint32_t id = data.uID;
    // The icon is also the connection's context, so erasing the entry ends the connection. The
    // lambda keeps the id, not the entry, and Activated() looks it up afresh.
    QObject::connect(entry.icon.get(), &QSystemTrayIcon::activated, entry.icon.get(),
                     [this, id](QSystemTrayIcon::ActivationReason reason) { Activated(id, reason); });
    Apply(entry, data);
    entry.icon->show();
    return Succeed();
  }

  bool Modify(const NotifyIconData& data) {
    auto it = m_icons.find(data.uID);
    if (it == m_icons.end() || !it->second.icon) return Fail(kErrorNoTray);
    Apply(it->second, data);
    return Succeed();
  }

  bool Delete(const NotifyIconData& data) {
    auto it = m_icons.find(data.uID);
    if (it == m_icons.end()) return Fail(kErrorNoTray);
    if (it->second.icon) it->second.icon->hide();
    m_icons.erase(it);
    return Succeed();
  }

  // Touches only the fields whose flag is set, so a Modify with NIF_TIP alone keeps the icon and
  // the callback message. An empty szInfo shows no balloon.
  static void Apply(Entry& entry, const NotifyIconData& data) {
    if (data.uFlags & NIF_MESSAGE) entry.callbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) entry.icon->setIcon(data.hIcon);
    if (data.uFlags & NIF_TIP) entry.icon->setToolTip(data.szTip);
    if ((data.uFlags & NIF_INFO) && !data.szInfo.isEmpty())
      entry.icon->showMessage(data.szInfoTitle, data.szInfo, QSystemTrayIcon::NoIcon);
  }

  // Passes on plain clicks only, as WM_LBUTTONDOWN; double, middle and context clicks are dropped.
  void Activated(std::uint32_t id, QSystemTrayIcon::ActivationReason reason) {
    auto it = m_icons.find(id);
    if (m_sink == nullptr || it == m_icons.end() || reason != QSystemTrayIcon::Trigger) return;
    m_sink->OnNotifyIconMessage(it->second.callbackMessage, id, WM_LBUTTONDOWN);
  }

  bool Fail(std::uint32_t error) {
    m_lastError = error;
    return false;
  }
  bool Succeed() {
    m_lastError = 0;
    return true;
  }

  std::map<std::uint32_t, Entry> m_icons;
  NotifyIconSink* m_sink = nullptr;
  std::uint32_t m_lastError = 0;
};

}  // namespace

template <>
NotificationArea& DefaultService<NotificationArea>() {
  static QtNotificationArea area;
  return area;
}

}  // namespace platform

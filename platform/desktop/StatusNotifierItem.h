#pragma once
// The icon as a StatusNotifierItem: an org.kde.StatusNotifierItem object at
// /StatusNotifierItem on the session bus, under a name of its own, registered
// with org.kde.StatusNotifierWatcher whenever a watcher owns that name (also
// one that comes up, or comes back, later), with its menu as a
// com.canonical.dbusmenu object at /MenuBar. Nothing here waits for the bus.

#include "platform/desktop/DbusMenu.h"

#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>

class QDBusArgument;
class QDBusServiceWatcher;

namespace platform {

// One image of IconPixmap: width, height and ARGB32 pixels in network byte
// order, row by row.
struct SniPixmap {
  int width = 0;
  int height = 0;
  QByteArray bytes;
};
using SniPixmaps = QList<SniPixmap>;

// ToolTip: icon name, icon images, title, description.
struct SniToolTip {
  QString iconName;
  SniPixmaps images;
  QString title;
  QString description;
};

QDBusArgument& operator<<(QDBusArgument& out, const SniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& in, SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& out, const SniToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& in, SniToolTip& tip);

// Every size the icon offers, as IconPixmap carries it.
SniPixmaps ToSniPixmaps(const QIcon& icon);

class StatusNotifierItem : public QObject {
  Q_OBJECT

 public:
  static constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";
  static constexpr char kItemPath[] = "/StatusNotifierItem";
  static constexpr char kMenuPath[] = "/MenuBar";

  explicit StatusNotifierItem(QObject* parent = nullptr);
  ~StatusNotifierItem() override;

  // Starts serving and registering; returns at once.
  void Show();
  void SetIcon(const QIcon& icon);
  void SetToolTip(const QString& text);
  // The tooltip's second part, under its title.
  void SetToolTipDescription(const QString& text);
  // The menu the panel shows for the icon.
  void SetMenu(const TrayMenu& menu);

  // Whether it is known whether a watcher owns its name (not before the bus
  // has answered, nor while the bus is away, unless nobody serves the bus's
  // address at all), and whether one does.
  bool WatcherKnown() const { return m_watcherKnown; }
  bool WatcherPresent() const { return m_watcherPresent; }

  // What the adaptor serves.
  const SniPixmaps& Pixmaps() const { return m_pixmaps; }
  const QString& ToolTipText() const { return m_toolTip; }
  const QString& ToolTipDescription() const { return m_toolTipDescription; }
  const TrayMenu& Menu() const { return m_menu.Items(); }

 signals:
  // A left click (Activate), a middle click (SecondaryActivate), a right
  // click (ContextMenu), at screen coordinates the host gives.
  void Activated(int x, int y);
  void SecondaryActivated(int x, int y);
  void ContextMenuRequested(int x, int y);
  // A command of the menu chosen in the panel's copy of it.
  void MenuCommand(int id);
  // WatcherKnown() or WatcherPresent() has changed.
  void WatcherChanged();

  // Relayed to the bus by the adaptor.
  void NewIcon();
  void NewToolTip();

 private:
  void OnBusConnected();
  void OnBusDisconnected();
  void OnBusUnreachable();
  void OnWatcherOwnerChanged(const QString& newOwner);
  void SetWatcher(bool known, bool present);
  void RequestName();
  void RegisterWithWatcher();

  QString m_toolTip;
  QString m_toolTipDescription;
  SniPixmaps m_pixmaps;
  DbusMenu m_menu;
  bool m_shown = false;
  bool m_exported = false;
  bool m_nameOwned = false;
  bool m_watcherKnown = false;
  bool m_watcherPresent = false;
  QString m_serviceName;
  QString m_connectionName;
  QDBusServiceWatcher* m_watcher = nullptr;
};

}  // namespace platform

Q_DECLARE_METATYPE(platform::SniPixmap)
Q_DECLARE_METATYPE(platform::SniToolTip)

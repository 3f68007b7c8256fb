#pragma once
// A menu exported on the session bus as a com.canonical.dbusmenu object, the
// way a StatusNotifierItem offers its menu to the panel that shows the icon:
// the panel reads the layout and sends the user's click back as an event.
//
// The items' dbusmenu ids are their commands, so a click that crosses a
// change of the menu still means the command the user saw; separators and
// submenus, which have none, take ids above every command. Any program of
// the user may call the object: only a click on a command the menu holds
// now is passed on.

#include <QDBusArgument>
#include <QDBusContext>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace platform {

// One item of the menu: a command (id not 0), a submenu (id 0 with items)
// or a separator (id 0, no label). '&' marks the mnemonic, "&&" is an '&'.
struct TrayMenuItem {
  int id = 0;
  QString label;
  std::optional<bool> checked;  // a check-mark item, and whether it is checked
  std::vector<TrayMenuItem> submenu;
  bool operator==(const TrayMenuItem&) const = default;
};
using TrayMenu = std::vector<TrayMenuItem>;

// The label as dbusmenu writes it: '_' marks the mnemonic, "__" is a '_'.
QString DbusMenuLabel(const QString& label);

// A node of GetLayout's answer, (ia{sv}av): its children are variants that
// each hold a node.
struct DbusMenuLayout {
  int id = 0;
  QVariantMap properties;
  QList<DbusMenuLayout> children;
};
// An item's properties, (ia{sv}), as GetGroupProperties answers.
struct DbusMenuItemProperties {
  int id = 0;
  QVariantMap properties;
};
using DbusMenuItemPropertiesList = QList<DbusMenuItemProperties>;
// Properties an item no longer has, (ias).
struct DbusMenuItemKeys {
  int id = 0;
  QStringList names;
};
using DbusMenuItemKeysList = QList<DbusMenuItemKeys>;
// One event of EventGroup, (isvu).
struct DbusMenuEvent {
  int id = 0;
  QString eventId;
  QDBusVariant data;
  uint timestamp = 0;
};
using DbusMenuEventList = QList<DbusMenuEvent>;

QDBusArgument& operator<<(QDBusArgument& out, const DbusMenuLayout& node);
const QDBusArgument& operator>>(const QDBusArgument& in, DbusMenuLayout& node);
QDBusArgument& operator<<(QDBusArgument& out, const DbusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& in, DbusMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& out, const DbusMenuItemKeys& item);
const QDBusArgument& operator>>(const QDBusArgument& in, DbusMenuItemKeys& item);
QDBusArgument& operator<<(QDBusArgument& out, const DbusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& in, DbusMenuEvent& event);

// Registers the types above with QtDBus; any number of times.
void RegisterDbusMenuTypes();

class DbusMenuAdaptor;

// The calls' context is the object's, not its adaptor's: it answers a call
// on an item there is not with an error.
class DbusMenu : public QObject, protected QDBusContext {
  Q_OBJECT
  friend class DbusMenuAdaptor;

 public:
  static constexpr char kInterface[] = "com.canonical.dbusmenu";
  static constexpr uint kVersion = 3;
  // The id of the first item that has no command.
  static constexpr int kFirstOwnId = 0x10000;

  explicit DbusMenu(QObject* parent = nullptr);

  // The menu anew; the panel is told of the new layout when it changed.
  void SetItems(const TrayMenu& items);
  const TrayMenu& Items() const { return m_items; }
  uint Revision() const { return m_revision; }

  // What the adaptor answers: the layout from an item (0, the menu itself)
  // down `depth` levels (-1: all), with the properties named (none: all);
  // false when there is no such item.
  bool Layout(int parentId, int depth, const QStringList& names, DbusMenuLayout& layout) const;
  // The properties of the items named that exist.
  DbusMenuItemPropertiesList Properties(const QList<int>& ids, const QStringList& names) const;
  bool Exists(int id) const;
  // An event from the panel: a click on a command of the menu is passed on
  // as Command; any other is dropped. False for an item there is not.
  bool OnEvent(int id, const QString& eventId);

 signals:
  // A command of the menu the user chose in the panel's copy of it.
  void Command(int id);
  // Relayed to the bus by the adaptor.
  void LayoutUpdated(uint revision, int parent);

 private:
  // An item with the id dbusmenu knows it by, as the layout lists them.
  struct Node {
    int id = 0;
    const TrayMenuItem* item = nullptr;  // null for the menu itself
    std::vector<int> children;           // indexes into m_nodes
  };
  void Index();
  std::size_t AddNode(const TrayMenuItem& item, int& ownIds);
  const Node* Find(int id) const;
  QVariantMap PropertiesOf(const Node& node, const QStringList& names) const;
  DbusMenuLayout LayoutOf(const Node& node, int depth, const QStringList& names) const;

  TrayMenu m_items;
  std::vector<Node> m_nodes;  // the menu itself first
  uint m_revision = 1;
};

}  // namespace platform

Q_DECLARE_METATYPE(platform::DbusMenuLayout)
Q_DECLARE_METATYPE(platform::DbusMenuItemProperties)
Q_DECLARE_METATYPE(platform::DbusMenuItemKeys)
Q_DECLARE_METATYPE(platform::DbusMenuEvent)

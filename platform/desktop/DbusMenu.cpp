/*
 * Turns the tray menu into an object a panel can read and click over D-Bus. SetItems keeps a copy
 * of the items and flattens it into m_nodes, a table headed by a root with id 0; layouts,
 * properties and events are all answered from it by id. Calls from the bus reach the adaptor,
 * which asks the menu; an unknown id gets an error reply from single-item calls, while group calls
 * skip or list it. A click on a command leaves as the Command signal.
 */
#include "platform/desktop/DbusMenu.h"

#include <QDBusAbstractAdaptor>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusVariant>

namespace platform {

// A trailing '&' has nothing to mark and stays as it is. "&Save_as" becomes "_Save__as", and "A &&
// B" becomes "A & B".
QString DbusMenuLabel(const QString& label) {
  QString out;
  out.reserve(label.size());
  for (qsizetype i = 0; i < label.size(); ++i) {
    const QChar c = label.at(i);
    if (c == QLatin1Char('_')) {
      out += QLatin1String("__");
    } else if (c == QLatin1Char('&') && i + 1 < label.size()) {
      ++i;
      out += label.at(i) == QLatin1Char('&') ? QStringLiteral("&") : QStringLiteral("_") + label.at(i);
    } else {
      out += c;
    }
  }
  return out;
}

QDBusArgument& operator<<(QDBusArgument& out, const DbusMenuLayout& node) {
  out.beginStructure();
  out << node.id << node.properties;
  // A D-Bus signature cannot contain itself, so each child travels inside a variant.
  out.beginArray(QMetaType::fromType<QDBusVariant>());
  for (const DbusMenuLayout& child : node.children) out << QDBusVariant(QVariant::fromValue(child));
  out.endArray();
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, DbusMenuLayout& node) {
  // Children are appended below, so a reused target must be emptied first.
  node = {};
  in.beginStructure();
  in >> node.id >> node.properties;
  in.beginArray();
  while (!in.atEnd()) {
    QDBusVariant child;
    in >> child;
    DbusMenuLayout childNode;
    // A structure inside a variant arrives still marshalled; this same operator unpacks it, level
    // by level.
    qvariant_cast<QDBusArgument>(child.variant()) >> childNode;
    node.children.push_back(childNode);
  }
  in.endArray();
  in.endStructure();
  return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const DbusMenuItemProperties& item) {
  out.beginStructure();
  out << item.id << item.properties;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, DbusMenuItemProperties& item) {
  in.beginStructure();
  in >> item.id >> item.properties;
  in.endStructure();
  return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const DbusMenuItemKeys& item) {
  out.beginStructure();
  out << item.id << item.names;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, DbusMenuItemKeys& item) {
  in.beginStructure();
  in >> item.id >> item.names;
  in.endStructure();
  return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const DbusMenuEvent& event) {
  out.beginStructure();
  // The field order is the wire signature, so the reading operator below must keep the same one.
  out << event.id << event.eventId << event.data << event.timestamp;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, DbusMenuEvent& event) {
  in.beginStructure();
  in >> event.id >> event.eventId >> event.data >> event.timestamp;
  in.endStructure();
  return in;
}

void RegisterDbusMenuTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<DbusMenuLayout>();
    qDBusRegisterMetaType<DbusMenuItemProperties>();
    qDBusRegisterMetaType<DbusMenuItemPropertiesList>();
    qDBusRegisterMetaType<DbusMenuItemKeys>();
    qDBusRegisterMetaType<DbusMenuItemKeysList>();
    qDBusRegisterMetaType<DbusMenuEvent>();
    qDBusRegisterMetaType<DbusMenuEventList>();
    return true;
  }();
  (void)registered;
}

namespace {

constexpr char kClicked[] = "clicked";

QDBusError::ErrorType NoSuchItem() { return QDBusError::InvalidArgs; }

}  // namespace

// The com.canonical.dbusmenu interface of the menu. QtDBus finds some of
// the types of the slots and signals by their names, which must therefore be
// the registered ones rather than the aliases.
class DbusMenuAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ Version)
  Q_PROPERTY(QString TextDirection READ TextDirection)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

 public:
  // Auto-relay forwards the menu's signals that match the adaptor's in name and parameters, so
  // both LayoutUpdated declarations must stay alike.
  explicit DbusMenuAdaptor(DbusMenu* menu) : QDBusAbstractAdaptor(menu), m_menu(menu) { setAutoRelaySignals(true); }

  uint Version() const { return DbusMenu::kVersion; }
  QString TextDirection() const { return QStringLiteral("ltr"); }
  QString Status() const { return QStringLiteral("normal"); }
  QStringList IconThemePath() const { return {}; }

 public slots:
  // QtDBus sends the return value first and then the reference parameter, so the reply is the
  // revision followed by the layout.
  uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, platform::DbusMenuLayout& layout) {
    if (!m_menu->Layout(parentId, recursionDepth, propertyNames, layout)) Refuse(parentId);
    return m_menu->Revision();
  }
  QList<platform::DbusMenuItemProperties> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames) {
    return m_menu->Properties(ids, propertyNames);
  }
  QDBusVariant GetProperty(int id, const QString& name) {
    const DbusMenuItemPropertiesList found = m_menu->Properties({id}, {name});
    // An unknown item and an item without this property are refused alike.
    if (found.isEmpty() || !found.front().properties.contains(name)) {
      Refuse(id);
      return QDBusVariant(QString());
    }
    return QDBusVariant(found.front().properties.value(name));
  }
  void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp) {
    (void)data;
    (void)timestamp;
    if (!m_menu->OnEvent(id, eventId)) Refuse(id);
  }
  // Unknown ids are collected instead of refused, so the other events of the group still take
  // effect.
  QList<int> EventGroup(const QList<platform::DbusMenuEvent>& events) {
    QList<int> unknown;
    for (const DbusMenuEvent& e : events) {
      if (!m_menu->OnEvent(e.id, e.eventId)) unknown.push_back(e.id);
    }
    return unknown;
  }
  // The layout is always current: nothing is built when the menu opens.
  bool AboutToShow(int id) {
    if (!m_menu->Exists(id)) Refuse(id);
    return false;
  }
  QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    for (const int id : ids) {
      if (!m_menu->Exists(id)) idErrors.push_back(id);
    }
    return {};
  }

 signals:
  void ItemsPropertiesUpdated(const QList<platform::DbusMenuItemProperties>& updatedProps,
                              const QList<platform::DbusMenuItemKeys>& removedProps);
  void LayoutUpdated(uint revision, int parent);
  void ItemActivationRequested(int id, uint timestamp);

 private:
  void Refuse(int id) {
    // A direct call from C++ has no message to reply to. The error takes the place of the slot's
    // normal reply, so whatever the slot returns afterwards is not sent.
    if (m_menu->calledFromDBus()) m_menu->sendErrorReply(NoSuchItem(), QStringLiteral("no menu item %1").arg(id));
  }

  DbusMenu* m_menu;
};

DbusMenu::DbusMenu(QObject* parent) : QObject(parent) {
  RegisterDbusMenuTypes();
  new DbusMenuAdaptor(this);
  // Puts the root in place, so that an empty menu already answers for id 0.
  Index();
}

void DbusMenu::SetItems(const TrayMenu& items) {
  if (items == m_items) return;
  m_items = items;
  // The nodes point into m_items, which the assignment has just changed, so they are rebuilt
  // before anyone is told.
  Index();
  ++m_revision;
  emit LayoutUpdated(m_revision, 0);
}

void DbusMenu::Index() {
  m_nodes.clear();
  m_nodes.push_back(Node{});
  int ownIds = 0;
  // Collected aside because AddNode grows m_nodes, which may move the root while its children are
  // being added.
  std::vector<int> top;
  for (const TrayMenuItem& item : m_items) top.push_back(static_cast<int>(AddNode(item, ownIds)));
  m_nodes.front().children = std::move(top);
}

std::size_t DbusMenu::AddNode(const TrayMenuItem& item, int& ownIds) {
  const std::size_t index = m_nodes.size();
  // Only items without a command use up an own id. Command 5, a separator and a submenu holding
  // command 7 get the ids 5, 65536, 65537 and 7, and the root's children are the indexes 1, 2 and
  // 3.
  m_nodes.push_back(Node{item.id != 0 ? item.id : kFirstOwnId + ownIds++, &item, {}});
  std::vector<int> children;
  for (const TrayMenuItem& child : item.submenu) children.push_back(static_cast<int>(AddNode(child, ownIds)));
  // Looked up by index again, since the recursion may have moved the node.
  m_nodes[index].children = std::move(children);
  return index;
}

// The first match wins if a command id occurs twice. The pointer holds only until the next Index.
const DbusMenu::Node* DbusMenu::Find(int id) const {
  for (const Node& node : m_nodes) {
    if (node.id == id) return &node;
  }
  return nullptr;
}

bool DbusMenu::Exists(int id) const { return Find(id) != nullptr; }

QVariantMap DbusMenu::PropertiesOf(const Node& node, const QStringList& names) const {
  QVariantMap all;
  const TrayMenuItem* item = node.item;
  if (item == nullptr) {
    all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
  } else if (item->id == 0 && item->label.isEmpty()) {
    all.insert(QStringLiteral("type"), QStringLiteral("separator"));
  } else {
    all.insert(QStringLiteral("label"), DbusMenuLabel(item->label));
    // An item with a label but no command counts as a submenu, even when it has no children.
    if (item->id == 0) all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    if (item->checked) {
      all.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
      all.insert(QStringLiteral("toggle-state"), *item->checked ? 1 : 0);
    }
  }
  if (names.isEmpty()) return all;
  QVariantMap named;
  for (const QString& name : names) {
    const auto it = all.constFind(name);
    // Names the item does not have are left out without an error.
    if (it != all.constEnd()) named.insert(name, *it);
  }
  return named;
}

DbusMenuLayout DbusMenu::LayoutOf(const Node& node, int depth, const QStringList& names) const {
  DbusMenuLayout layout{node.id, PropertiesOf(node, names), {}};
  // Depth 0 gives the node alone, 1 adds its direct children. A negative depth never reaches 0, so
  // the recursion ends at the leaves.
  if (depth == 0) return layout;
  for (const int child : node.children) layout.children.push_back(LayoutOf(m_nodes[child], depth - 1, names));
  return layout;
}

bool DbusMenu::Layout(int parentId, int depth, const QStringList& names, DbusMenuLayout& layout) const {
  const Node* node = Find(parentId);
  if (node == nullptr) return false;
  // Every negative depth becomes -1, so counting down from the lowest int a caller may send cannot
  // overflow.
  layout = LayoutOf(*node, depth < 0 ? -1 : depth, names);
  return true;
}

DbusMenuItemPropertiesList DbusMenu::Properties(const QList<int>& ids, const QStringList& names) const {
  DbusMenuItemPropertiesList found;
  for (const int id : ids) {
    // Unknown ids are skipped, so the answer may be shorter than the request; match entries by id,
    // not by position.
    if (const Node* node = Find(id)) found.push_back({id, PropertiesOf(*node, names)});
  }
  return found;
}

bool DbusMenu::OnEvent(int id, const QString& eventId) {
  const Node* node = Find(id);
  if (node == nullptr) return false;
  // A slot may call SetItems and so invalidate the node, which is why it is not touched after the
  // signal. Other events on a known item still return true.
  if (eventId == QLatin1String(kClicked) && node->item != nullptr && node->item->id != 0) emit Command(node->item->id);
  return true;
}

}  // namespace platform

#include "DbusMenu.moc"

// The tray icon's menu as a panel reads it over the session bus: the
// StatusNotifierItem names it, the com.canonical.dbusmenu object gives its
// layout and properties, and a click the panel sends back becomes the
// item's command; nothing else does.

#include "platform/dbus/Bus.h"
#include "platform/desktop/DbusMenu.h"
#include "platform/desktop/StatusNotifierItem.h"

#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/TestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::DbusMenu;
using platform::DbusMenuLayout;
using platform::TrayMenu;
using testsupport::RunEventsFor;
using testsupport::RunEventsUntil;

// A single ampersand marks the mnemonic and becomes an underscore, a doubled one is a literal
// ampersand, and an underscore is doubled so that it is not taken for a mnemonic. "&x_&&y" goes
// through all three: "_x", then "__", then "&y". An ampersand at the end has no letter to mark and
// stays.
TEST(DbusMenuLabel, TheMnemonicIsAnUnderscoreAndUnderscoresAreDoubled) {
  struct Case {
    const char* label;
    const char* expected;
  };
  const Case cases[] = {
      {"設定(&S)", "設定(_S)"}, {"a_b", "a__b"},      {"R&&D", "R&D"},
      {"plain", "plain"},       {"&x_&&y", "_x__&y"}, {"end&", "end&"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::DbusMenuLabel(QString::fromUtf8(c.label)), QString::fromUtf8(c.expected)) << c.label;
  }
}

constexpr int kExit = 1280;
// The gdbus call in the click test writes this number out as 1281, so the two have to change
// together.
constexpr int kCentre = 1281;
constexpr int kRight = 1282;
constexpr int kChecked = 1290;
constexpr int kUnchecked = 1291;
// Absent from Fixture(); it takes the place of kExit in the test that changes the menu.
constexpr int kOther = 1283;
constexpr int kNotInTheMenu = 1012;  // a command of the panel's own buttons

// A menu with every kind of item: commands, a separator, a submenu, and
// check-mark items in both states.
TrayMenu Fixture() {
  // Each entry gives command, label, check state and children. No check state means a plain item,
  // and command 0 an item without a command: the separator, or the submenu if it has children. The
  // tests reach entries by position, 2 for the separator, 3 for the submenu and 4 for the exit,
  // and count ids in this order, so a new entry in between shifts them.
  return {
      {kChecked, QStringLiteral("Checked"), true, {}},
      {kUnchecked, QStringLiteral("Un&checked"), false, {}},
      {0, {}, std::nullopt, {}},
      {0,
       QString::fromUtf8("定位置へ移動"),
       std::nullopt,
       {{kCentre, QString::fromUtf8("中上"), std::nullopt, {}}, {kRight, QString::fromUtf8("右上"), std::nullopt, {}}}},
      {kExit, QString::fromUtf8("終了(&X)"), std::nullopt, {}},
  };
}

// The item under test and the panel that asks it live in one process and one thread, on two
// connections to the rig's session bus. Waiting for an answer must therefore keep the event loop
// running, or the item could never give it.
class DbusMenuOnTheBus : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::Application();
    item.SetMenu(Fixture());
    connect =
        QObject::connect(&item, &platform::StatusNotifierItem::MenuCommand, [this](int id) { commands.push_back(id); });
    item.Show();
    ASSERT_TRUE(RunEventsUntil([] { return platform::Bus::Session().IsConnected(); })) << rig.Logs();
    // The unique name of the program's own connection reaches the item directly, without depending
    // on a name it might register.
    service = platform::Bus::Session().Connection().baseService();
    // A connected bus does not yet mean that the menu object is there, so GetLayout is repeated
    // until it gets a proper reply. The tests can then call without waiting first.
    ASSERT_TRUE(RunEventsUntil([&] {
      return Call("GetLayout", {0, -1, QStringList()}).type() == QDBusMessage::ReplyMessage;
    }));
  }
  // The handler writes to a vector that is destroyed before the item, members going in reverse
  // order of declaration; cutting it off here keeps a late signal from reaching it.
  void TearDown() override { QObject::disconnect(connect); }

  static QDBusConnection Host() {
    // A connection under a name of its own and not the program's, so that calls travel over the
    // bus as those of another program do. It is opened at the first call and kept.
    static const QDBusConnection host =
        QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("test-host"));
    return host;
  }
  QDBusMessage Call(const char* method, const QVariantList& args,
                    const char* interface = platform::DbusMenu::kInterface) const {
    QDBusMessage call = QDBusMessage::createMethodCall(service,
                                                       QString::fromLatin1(platform::StatusNotifierItem::kMenuPath),
                                                       QString::fromLatin1(interface), QString::fromLatin1(method));
    call.setArguments(args);
    // BlockWithGui runs an event loop during the wait. With plain Block this thread would stand
    // still, the item could not serve the call, and it would end in the 3000 ms timeout.
    return Host().call(call, QDBus::BlockWithGui, 3000);
  }
  QVariant Property(const char* path, const char* interface, const char* name) const {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(path), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call.setArguments({QString::fromLatin1(interface), QString::fromLatin1(name)});
    const QDBusMessage reply = Host().call(call, QDBus::BlockWithGui, 3000);
    // Get wraps the value in a variant, which is taken off here. An error reply ends as an invalid
    // QVariant, so the caller's comparison fails instead of crashing.
    return qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant();
  }
  // GetLayout's answer: the revision and the tree.
  uint Layout(int parent, int depth, const QStringList& names, DbusMenuLayout& layout) const {
    const QDBusMessage reply = Call("GetLayout", {parent, depth, names});
    // The signature pins the form a panel expects: the revision, then a structure of id, property
    // map and list of children packed as variants.
    EXPECT_EQ(reply.signature(), QStringLiteral("u(ia{sv}av)")) << reply.errorMessage().toStdString();
    qvariant_cast<QDBusArgument>(reply.arguments().value(1)) >> layout;
    return reply.arguments().value(0).toUInt();
  }
  // gdbus's answer to a call of the menu, read while the loop serves it.
  QString Gdbus(const QStringList& call) const {
    QProcess gdbus;
    gdbus.start(QStringLiteral("/usr/bin/gdbus"),
                QStringList{"call", "--session", "--dest", service, "--object-path", "/MenuBar"} + call);
    // Waiting for the process with a blocking call would stop the loop that has to answer it. Both
    // output streams are returned, so an error of gdbus shows up in the failure message.
    RunEventsUntil([&] { return gdbus.state() == QProcess::NotRunning; });
    return QString::fromUtf8(gdbus.readAllStandardOutput() + gdbus.readAllStandardError());
  }
  QDBusMessage Click(int id, const char* event = "clicked") const {
    // The types matter as much as the values, since they make up the call's signature: the data
    // has to go out as a variant and the timestamp as an unsigned number, hence the QDBusVariant
    // and the 0u.
    return Call("Event", {id, QString::fromLatin1(event), QVariant::fromValue(QDBusVariant(QString())), 0u});
  }

  // First among the members: the bus exists before the item is made and is still there when the
  // item is destroyed.
  testsupport::DbusRig rig;
  platform::StatusNotifierItem item;
  QString service;
  std::vector<int> commands;
  QMetaObject::Connection connect;
};

TEST_F(DbusMenuOnTheBus, TheItemNamesTheMenuAndTheLayoutHoldsEveryItemWithItsState) {
  EXPECT_EQ(
      qvariant_cast<QDBusObjectPath>(Property("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Menu")).path(),
      QStringLiteral("/MenuBar"));
  EXPECT_EQ(Property("/MenuBar", DbusMenu::kInterface, "Version").toUInt(), 3u);
  EXPECT_EQ(Property("/MenuBar", DbusMenu::kInterface, "Status").toString(), QStringLiteral("normal"));

  DbusMenuLayout root;
  // Parent 0 is the root of the menu, and depth -1 asks for all levels below it.
  Layout(0, -1, {}, root);
  EXPECT_EQ(root.id, 0);
  EXPECT_EQ(root.properties.value("children-display").toString(), QStringLiteral("submenu"));
  ASSERT_EQ(root.children.size(), 5);
  const DbusMenuLayout& checked = root.children[0];
  EXPECT_EQ(checked.id, kChecked) << "an item is known by its command";
  EXPECT_EQ(checked.properties.value("label").toString(), QStringLiteral("Checked"));
  EXPECT_EQ(checked.properties.value("toggle-type").toString(), QStringLiteral("checkmark"));
  EXPECT_EQ(checked.properties.value("toggle-state").toInt(), 1);
  const DbusMenuLayout& unchecked = root.children[1];
  EXPECT_EQ(unchecked.properties.value("label").toString(), QStringLiteral("Un_checked"));
  EXPECT_EQ(unchecked.properties.value("toggle-state").toInt(), 0);
  const DbusMenuLayout& separator = root.children[2];
  // Items without a command still need an id on the bus. They get numbers from kFirstOwnId on,
  // each its own, so that they can be told from commands and from one another.
  EXPECT_GE(separator.id, DbusMenu::kFirstOwnId);
  // The whole map is compared, so a separator that also carried a label or a check state would
  // fail.
  EXPECT_EQ(separator.properties, (QVariantMap{{"type", QStringLiteral("separator")}}));
  const DbusMenuLayout& submenu = root.children[3];
  EXPECT_GE(submenu.id, DbusMenu::kFirstOwnId);
  EXPECT_NE(submenu.id, separator.id);
  EXPECT_EQ(submenu.properties.value("children-display").toString(), QStringLiteral("submenu"));
  ASSERT_EQ(submenu.children.size(), 2);
  EXPECT_EQ(submenu.children[1].id, kRight);
  EXPECT_EQ(submenu.children[1].properties.value("label").toString(), QString::fromUtf8("右上"));
  const DbusMenuLayout& exit = root.children[4];
  EXPECT_EQ(exit.properties.value("label").toString(), QString::fromUtf8("終了(_X)"));
  EXPECT_FALSE(exit.properties.contains("toggle-type")) << "a command is no check-mark item";

  // One level, named properties only; a submenu on its own; an unknown item.
  DbusMenuLayout top;
  // Depth 1 gives the root's children without theirs, so the submenu comes back empty although it
  // has two items. Asked for by its own id below, it becomes the root of the answer and shows
  // both.
  Layout(0, 1, {"label"}, top);
  ASSERT_EQ(top.children.size(), 5);
  EXPECT_TRUE(top.children[3].children.isEmpty());
  EXPECT_EQ(top.children[0].properties, (QVariantMap{{"label", QStringLiteral("Checked")}}));
  DbusMenuLayout sub;
  Layout(submenu.id, -1, {}, sub);
  EXPECT_EQ(sub.children.size(), 2);
  EXPECT_EQ(Call("GetLayout", {4711, -1, QStringList()}).type(), QDBusMessage::ErrorMessage);

  const QDBusMessage group = Call("GetGroupProperties", {QVariant::fromValue(QList<int>{kCentre, 4711, kExit}),
                                                         QStringList{QStringLiteral("label")}});
  platform::DbusMenuItemPropertiesList properties;
  qvariant_cast<QDBusArgument>(group.arguments().value(0)) >> properties;
  ASSERT_EQ(properties.size(), 2) << "the unknown item left out";
  EXPECT_EQ(properties[0].id, kCentre);
  EXPECT_EQ(properties[0].properties.value("label").toString(), QString::fromUtf8("中上"));
  EXPECT_EQ(properties[1].id, kExit);

  // As a panel not written with Qt reads it.
  const QString gdbus = Gdbus({"--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "@as []"});
  EXPECT_TRUE(gdbus.contains(QString::fromUtf8("'label': <'終了(_X)'>"))) << gdbus.toStdString();
  EXPECT_TRUE(gdbus.contains(QStringLiteral("'toggle-state': <1>"))) << gdbus.toStdString();

  const QDBusMessage about = Call("AboutToShow", {0});
  EXPECT_EQ(about.arguments().value(0).toBool(), false) << "the layout is always current";
}

TEST_F(DbusMenuOnTheBus, OnlyAClickOnACommandOfTheMenuIsPassedOn) {
  struct Case {
    const char* what;
    int id;
    const char* event;
    // Being answered and passing on a command are separate matters: an event on an item the menu
    // holds gets a reply even if it leads to no command, while an unknown id gets an error.
    bool answered;
    std::vector<int> commands;
  };
  const Case cases[] = {
      {"a command in a submenu", kRight, "clicked", true, {kRight}},
      {"a check-mark item", kUnchecked, "clicked", true, {kUnchecked}},
      {"the pointer over a command", kExit, "hovered", true, {}},
      {"the menu opened", 0, "opened", true, {}},
      // After the separator, the first item without a command.
      {"the submenu's own item", DbusMenu::kFirstOwnId + 1, "clicked", true, {}},
      {"a command the menu does not hold", kNotInTheMenu, "clicked", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    commands.clear();
    const QDBusMessage reply = Click(c.id, c.event);
    EXPECT_EQ(reply.type() == QDBusMessage::ReplyMessage, c.answered) << reply.errorMessage().toStdString();
    // Runs the loop a little longer, so that a command passed on wrongly or twice would also be in
    // the list when it is compared.
    RunEventsFor(50);
    EXPECT_EQ(commands, c.commands);
  }
  commands.clear();
  Gdbus({"--method", "com.canonical.dbusmenu.Event", "1281", "clicked", "<0>", "0"});
  RunEventsFor(50);
  EXPECT_EQ(commands, std::vector<int>{kCentre}) << "from gdbus";
  commands.clear();
  platform::DbusMenuEventList events{{kCentre, QStringLiteral("clicked"), QDBusVariant(0), 0},
                                     {kNotInTheMenu, QStringLiteral("clicked"), QDBusVariant(0), 0}};
  const QDBusMessage group = Call("EventGroup", {QVariant::fromValue(events)});
  EXPECT_EQ(group.type(), QDBusMessage::ReplyMessage) << group.errorMessage().toStdString();
  // The reply lists the ids that were not found. One unknown id does not spoil the group: the
  // click on the known item is still carried out.
  EXPECT_EQ(qdbus_cast<QList<int>>(group.arguments().value(0)), QList<int>{kNotInTheMenu});
  EXPECT_EQ(commands, std::vector<int>{kCentre});
}

TEST_F(DbusMenuOnTheBus, AChangedMenuIsAnnouncedWithANewRevisionAndTheSameOneIsNot) {
  // The timer serves as a recorder of the signal. The D-Bus connection needs an object with a
  // slot, and start() is one that takes no arguments, so those of the signal are dropped. An
  // active timer means the signal came; the interval of a minute keeps it from running out during
  // the test.
  QTimer told;
  told.setSingleShot(true);
  told.setInterval(60000);
  ASSERT_TRUE(Host().connect(service, QStringLiteral("/MenuBar"), QString::fromLatin1(DbusMenu::kInterface),
                             QStringLiteral("LayoutUpdated"), &told, SLOT(start())));
  DbusMenuLayout layout;
  const uint first = Layout(0, -1, {}, layout);

  item.SetMenu(Fixture());
  // An equal menu set again must stay silent, so this wait is meant to run its full time. The
  // timer is then still idle and can record the real change that follows.
  EXPECT_FALSE(RunEventsUntil([&] { return told.isActive(); }, testsupport::kSettleMs));
  TrayMenu changed = Fixture();
  // Two kinds of change at once: a check mark taken off an item that stays, and the exit replaced
  // by another command.
  changed[0].checked = false;
  changed[4] = {kOther, QStringLiteral("Other"), std::nullopt, {}};
  item.SetMenu(changed);
  EXPECT_TRUE(RunEventsUntil([&] { return told.isActive(); }));
  EXPECT_GT(Layout(0, -1, {}, layout), first);
  EXPECT_EQ(layout.children[0].properties.value("toggle-state").toInt(), 0);
  EXPECT_EQ(layout.children[4].id, kOther);
  commands.clear();
  // A panel may still show the old layout when the user clicks; a command that has left the menu
  // must get an error and not be carried out.
  EXPECT_EQ(Click(kExit).type(), QDBusMessage::ErrorMessage) << "a command gone from the menu";
  RunEventsFor(50);
  EXPECT_TRUE(commands.empty());
}

}  // namespace

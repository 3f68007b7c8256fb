/*
 * Checks a tray icon at rising depth: pure click decisions, requests to a scripted tray, D-Bus
 * traffic with a mock watcher and notification daemon, and docking under an X server. The desktop
 * tests set up the bus before the icon, run the event loop until the mock peers have logged the
 * expected calls, then query the icon through a second connection that plays the tray's host. Host
 * and icon share one thread, so a wait that did not run the loop would block the very answer it
 * waits for. The tray is reached through a scoped service, which is declared before the icon so
 * that it outlives it.
 */
#include "dialogs/PropertySheet.h"
#include "monitor/LumivexDlg.h"
#include "monitor/NotifyIcon.h"
#include "platform/Clock.h"
#include "platform/UnixAddress.h"
#include "platform/dbus/Bus.h"
#include "platform/desktop/NotificationArea.h"
#include "platform/desktop/StatusNotifierItem.h"
#include "resources/ResourceIds.h"

#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/MonitorHarness.h"
#include "support/XServer.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include <functional>
#include <string>
#include <vector>

using platform::NotifyMessage;
using testsupport::DbusRig;
using testsupport::MockCall;
using testsupport::MockPeer;

namespace {

using testsupport::RunEventsFor;
using testsupport::RunEventsUntil;

// Needs the application object to exist, since it goes through a QPixmap. The three colour
// channels differ so that a swapped byte order shows, and the single 16 by 16 size is why the
// desktop test expects exactly one pixmap.
QIcon SolidIcon() {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(QColor(0x10, 0x80, 0x20));
  return QIcon(QPixmap::fromImage(image));
}

// ---- the callback --------------------------------------------------------------

TEST(NotifyIconCallback, OnlyALeftButtonDownOfTheIconsMessageActs) {
  using platform::WM_LBUTTONDBLCLK;
  using platform::WM_LBUTTONDOWN;
  using platform::WM_MBUTTONDOWN;
  using platform::WM_RBUTTONDOWN;
  struct Case {
    std::uint32_t message, mouse;
    bool minimised, visible;
    NotifyIconClick expected;
  };
  // With the icon's own message and a left button down, one of the four window states, visible and
  // not minimised, gives BringToFront; the other three need a restore. The double click must give
  // None because a button down has come before it already, and acting on both would answer one
  // gesture twice. The last row changes just the message, so a decision based on the mouse value
  // alone fails there.
  const Case cases[] = {
      {0x0600, WM_LBUTTONDOWN, false, true, NotifyIconClick::BringToFront},
      {0x0600, WM_LBUTTONDOWN, false, false, NotifyIconClick::PostRestore},
      {0x0600, WM_LBUTTONDOWN, true, true, NotifyIconClick::PostRestore},
      {0x0600, WM_LBUTTONDOWN, true, false, NotifyIconClick::PostRestore},
      {0x0600, WM_RBUTTONDOWN, false, false, NotifyIconClick::None},
      {0x0600, WM_LBUTTONDBLCLK, false, false, NotifyIconClick::None},
      {0x0600, WM_MBUTTONDOWN, true, false, NotifyIconClick::None},
      {0x0601, WM_LBUTTONDOWN, false, false, NotifyIconClick::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.message << " " << c.mouse << " min " << c.minimised << " vis "
                                    << c.visible);
    EXPECT_EQ(DecideNotifyIconClick(c.message, c.mouse, c.minimised, c.visible), c.expected);
  }
}

TEST(NotifyIconCallback, TheFrontIsAskedForAtMostOncePerHoldOffAndNotWhenThere) {
  struct Case {
    bool inFront, heldOff;
    FrontRequest expected;
  };
  // The full table of two flags. Being in front outranks the hold-off, and a request made during
  // the hold-off is put off rather than dropped, hence AfterHoldOff and not None.
  const Case cases[] = {
      {false, false, FrontRequest::Now},
      {false, true, FrontRequest::AfterHoldOff},
      {true, false, FrontRequest::None},
      {true, true, FrontRequest::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideFrontRequest(c.inFront, c.heldOff), c.expected) << c.inFront << " " << c.heldOff;
  }
}

// ---- adding, balloons: what the tray is asked --------------------------------

// Answers from a script: each add or modify takes the next (success, error);
// an exhausted script succeeds.
class ScriptedArea final : public platform::NotificationArea {
 public:
  // What one call returns, and what LastError() reports from then until the next call.
  struct Answer {
    bool ok;
    std::uint32_t error;
  };
  // Taken from the front, one answer a call. As an empty script means success, a test lists just
  // the failures it needs, up to the last one that matters.
  std::vector<Answer> script;
  // Grows in step with data, so calls[i] was made with data[i] until a test clears one of the two.
  std::vector<std::string> calls;
  std::vector<platform::NotifyIconData> data;
  // Borrowed: the icon sets it and must take it back before it dies, which the tests check by
  // looking for null here.
  platform::NotifyIconSink* sink = nullptr;

  // A delete takes an answer from the script as well, so an answer left over by an add goes to
  // whichever call comes next.
  bool NotifyIcon(NotifyMessage message, const platform::NotifyIconData& d) override {
    calls.push_back(message == NotifyMessage::Add ? "add" : message == NotifyMessage::Modify ? "modify" : "delete");
    data.push_back(d);
    Answer a{true, 0};
    if (!script.empty()) {
      a = script.front();
      script.erase(script.begin());
    }
    // Overwritten on success too, with 0 when the script is empty, so an old error does not linger
    // after a later call went through.
    m_error = a.error;
    return a.ok;
  }
  std::uint32_t LastError() const override { return m_error; }
  void SetSink(platform::NotifyIconSink* s) override { sink = s; }

 private:
  std::uint32_t m_error = 0;
};

TEST(NotifyIconAdd, ATimedOutTrayIsAskedAgainASecondLaterWithoutWaitingInAdd) {
  testsupport::Application();
  ScriptedArea area;
  platform::ScopedService<platform::NotificationArea> installed(area);
  // Add itself uses up two answers, one for its add and one for the modify that follows. The add
  // of the retry takes the third, and the modify after that finds the script empty and succeeds.
  area.script = {{false, platform::ERROR_TIMEOUT}, {false, platform::ERROR_TIMEOUT}, {false, platform::ERROR_TIMEOUT}};
  NotifyIcon icon;
  QWidget window;
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(icon.Add(&window, SolidIcon()));
  // Half the retry interval leaves room for a slow machine but is too short for an Add that sat
  // out the interval itself.
  EXPECT_LT(clock.elapsed(), NotifyIcon::kAddRetryMilliseconds / 2) << "Add must not wait for the tray";
  EXPECT_EQ(area.calls, (std::vector<std::string>{"add", "modify"}));
  // The icon is hooked up as sink although the add failed, because a later retry may succeed
  // without Add being called again.
  EXPECT_EQ(area.sink, &icon);
  ASSERT_TRUE(RunEventsUntil([&] { return area.calls.size() == 4; }, 3 * NotifyIcon::kAddRetryMilliseconds));
  // The second add times out too; the modify after it finds the icon added.
  EXPECT_EQ(area.calls, (std::vector<std::string>{"add", "modify", "add", "modify"}));
  // The modify carries the same message, icon, id and window as the add. Whichever of the two gets
  // through, the tray ends up with a complete icon.
  for (const platform::NotifyIconData& d : area.data) {
    EXPECT_EQ(d.uFlags, platform::NIF_MESSAGE | platform::NIF_ICON);
    EXPECT_EQ(d.uCallbackMessage, 0x0600u);
    EXPECT_EQ(d.uID, 1u);
    EXPECT_EQ(d.hWnd, &window);
  }
  // Longer than one interval, so a retry timer left running would have added a fifth call by now.
  RunEventsFor(NotifyIcon::kAddRetryMilliseconds + 200);
  EXPECT_EQ(area.calls.size(), 4u) << "the modify that succeeded ends the retries";
}

TEST(NotifyIconAdd, AnotherErrorEndsTheAttemptAndRemoveStopsARetry) {
  testsupport::Application();
  ScriptedArea area;
  platform::ScopedService<platform::NotificationArea> installed(area);
  {
    // An error other than the time-out: the add is not followed by a modify, as the list of one
    // call shows.
    area.script = {{false, 5}};
    NotifyIcon icon;
    QWidget window;
    EXPECT_FALSE(icon.Add(&window, SolidIcon()));
    EXPECT_EQ(area.calls, (std::vector<std::string>{"add"}));
  }
  // The icon's destructor has run at the end of the block above. A sink still set here would be a
  // pointer to a destroyed object.
  EXPECT_EQ(area.sink, nullptr) << "a gone icon is no sink";
  // Drops what the first icon logged, including anything its destruction asked for, so that the
  // next expected list starts at the second icon's add.
  area.calls.clear();
  area.script = {{false, platform::ERROR_TIMEOUT}, {false, platform::ERROR_TIMEOUT}};
  NotifyIcon icon;
  QWidget window;
  icon.Add(&window, SolidIcon());
  // Called while the retry is pending. The delete is sent even though neither request was
  // confirmed, since one that timed out may still have reached the tray.
  icon.Remove();
  // Waits past the moment the retry was due: a timer that survived Remove would show up as a
  // second add in the log.
  RunEventsFor(NotifyIcon::kAddRetryMilliseconds + 200);
  EXPECT_EQ(area.calls, (std::vector<std::string>{"add", "modify", "delete"}));
  EXPECT_EQ(area.sink, nullptr);
}

TEST(NotifyIconBalloon, StoresTextAndTimeBeforeTheCallEvenWhenItFails) {
  testsupport::Application();
  ScriptedArea area;
  platform::ScopedService<platform::NotificationArea> installed(area);
  // A clock set by hand lets the balloon's time be compared exactly: 1'800'000'000 at first, and
  // 1'800'000'009 after Advance(9).
  platform::SettableClock clock(1'800'000'000);
  platform::ScopedService<platform::Clock> clockService(clock);
  NotifyIcon icon;
  QWidget window;
  icon.Add(&window, SolidIcon());
  // Drops the request made by Add, so that data[0] below is the balloon's.
  area.data.clear();
  // The balloon's own request fails, yet text and time must be stored. Code that stored them after
  // a successful call would pass without this line and fail with it.
  area.script = {{false, platform::ERROR_NOT_FOUND}};
  icon.ShowBalloon(QString::fromUtf8("電源プラン"));
  EXPECT_EQ(icon.LastBalloonText, QString::fromUtf8("電源プラン"));
  EXPECT_EQ(icon.LastBalloonTime, 1'800'000'000);
  ASSERT_EQ(area.data.size(), 1u);
  const platform::NotifyIconData& d = area.data[0];
  // Just the balloon part is marked as valid, so the request leaves the icon and its callback
  // message as they are.
  EXPECT_EQ(d.uFlags, platform::NIF_INFO);
  EXPECT_EQ(d.szInfo, QString::fromUtf8("電源プラン"));
  EXPECT_EQ(d.szInfoTitle, QString());
  EXPECT_EQ(d.uTimeout, 0u);
  EXPECT_EQ(d.dwInfoFlags, 0u);

  clock.Advance(9);
  // An empty text is a request like another: it reaches the tray, clears the stored text and moves
  // the stored time on.
  icon.ShowBalloon(QString());
  EXPECT_EQ(icon.LastBalloonText, QString()) << "a removal leaves no text to remove again";
  EXPECT_EQ(icon.LastBalloonTime, 1'800'000'009);
  EXPECT_EQ(area.data.back().szInfo, QString());
}

// ---- on the desktop: the item, the watcher, the notification daemon ---------

constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";

// The host's side: another connection to the session bus. Calls into this
// process wait with the event loop running, since the item answers from it.
QDBusConnection Host() {
  // Opened once in the process, at the first call, with the address the environment holds at that
  // moment. The test's bus must be up by then, and a later change of the variable has no effect on
  // it.
  static const QDBusConnection host =
      QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("test-host"));
  return host;
}

// While this waits, timers, slots and other bus calls of the process run too, so state may have
// changed when it returns. After 3 seconds, or on a refusal, it returns an error message, which
// the callers tell apart by its type.
QDBusMessage CallItem(const QString& service, const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"), interface, method);
  call.setArguments(args);
  return Host().call(call, QDBus::BlockWithGui, 3000);
}

// The value comes wrapped twice, as a D-Bus variant inside the reply's QVariant, and both layers
// are taken off. An error reply gives an invalid QVariant, which reads as an empty string or as
// false.
QVariant ItemProperty(const QString& service, const QString& name) {
  const QDBusMessage reply = CallItem(service, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                      {QString::fromLatin1(kItemInterface), name});
  if (reply.type() != QDBusMessage::ReplyMessage) return {};
  return qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant();
}

// A structure arrives as a QDBusArgument still to be unpacked, so it takes the stream operator
// rather than a plain cast. If the property could not be read, the result is a default tooltip.
platform::SniToolTip ItemToolTip(const QString& service) {
  platform::SniToolTip tip;
  const QVariant value = ItemProperty(service, QStringLiteral("ToolTip"));
  if (value.canConvert<QDBusArgument>()) qvariant_cast<QDBusArgument>(value) >> tip;
  return tip;
}

// Service names the watcher was asked to register, in order.
std::vector<QString> Registered(const DbusRig& rig) {
  // Repeats are kept, so the size counts registrations and a name registered twice is seen as two.
  std::vector<QString> names;
  for (const MockCall& c : rig.Calls(MockPeer::StatusNotifierWatcher)) {
    if (c.method == QLatin1String("RegisterStatusNotifierItem")) names.push_back(c.args.value(0).toString());
  }
  return names;
}

// Questions about the daemon's capabilities are left out. The tests count balloons and closings,
// and such a question would shift both counts and indexes.
std::vector<MockCall> NotificationCalls(const DbusRig& rig) {
  std::vector<MockCall> calls;
  for (const MockCall& c : rig.Calls(MockPeer::Notifications)) {
    if (c.method != QLatin1String("GetCapabilities")) calls.push_back(c);
  }
  return calls;
}

// An icon added through the desktop's own tray, as the window adds it.
struct DesktopIcon {
  explicit DesktopIcon(QWidget* window) : area(platform::MakeDesktopNotificationArea()), installed(*area) {
    icon.Add(window, SolidIcon());
  }
  // The order of these members matters. The area must exist before it is installed and the service
  // before the icon is added; in reverse, the icon goes first, while the tray it has to leave is
  // still installed.
  std::unique_ptr<platform::NotificationArea> area;
  platform::ScopedService<platform::NotificationArea> installed;
  NotifyIcon icon;
};

TEST(NotifyIconDesktop, TheWatcherGetsTheItemAndReadsTheTooltipWhole) {
  DbusRig rig;
  ASSERT_TRUE(rig.StartStatusNotifierWatcher()) << rig.Logs();
  testsupport::Application();
  QWidget window;
  DesktopIcon desktop(&window);
  // Add's own result says nothing about the watcher, so the watcher's log is what is waited for.
  ASSERT_TRUE(RunEventsUntil([&] { return !Registered(rig).empty(); })) << rig.Logs();
  const QString service = Registered(rig).front();
  EXPECT_TRUE(service.startsWith(QLatin1String("org.kde.StatusNotifierItem-"))) << service.toStdString();
  EXPECT_TRUE(DbusRig::SessionNameHasOwner(service));

  EXPECT_EQ(ItemToolTip(service).title, QString()) << "no tooltip before the first tick";
  // A host reads the tooltip again when told it changed.
  QTimer toldOfNewToolTip;
  // The timer serves as a ready-made receiver: the signal starts it, and isActive() then tells
  // that the signal came. A minute is far longer than the steps below, so it does not run out and
  // turn inactive on its own.
  toldOfNewToolTip.setSingleShot(true);
  toldOfNewToolTip.setInterval(60000);
  QDBusConnection host = Host();
  ASSERT_TRUE(host.connect(service, QStringLiteral("/StatusNotifierItem"), QString::fromLatin1(kItemInterface),
                           QStringLiteral("NewToolTip"), &toldOfNewToolTip, SLOT(start())));
  // The text before the filling is 15 UTF-16 units long with its last space, so 63 - 15 = 48
  // letters bring it to exactly 63. In UTF-8 it is longer, so a cut counted in bytes would lose
  // part of it.
  const QString tip63 = QString::fromUtf8("放電中 80% , バランス ") + QString(63 - 15, QChar('x'));
  ASSERT_EQ(tip63.size(), 63);
  struct Case {
    QString tip, seen;
    bool told;
  };
  // The rows build on each other. The third tip has 65 units and is cut to 63, which makes it
  // equal to the second one already shown, so hosts are not told of a change.
  const Case cases[] = {
      {QString::fromUtf8(" 充電中 99% , 省電力"), QString::fromUtf8(" 充電中 99% , 省電力"), true},
      {tip63, tip63, true},
      {tip63 + "yz", tip63, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tip.toStdString());
    // Forgets the signal of the row before; without this the last row would find the timer still
    // running and report a change.
    toldOfNewToolTip.stop();
    desktop.icon.SetTip(c.tip);
    // When a signal is expected, 5000 ms is a limit that is rarely reached. When none is expected
    // the whole wait has to pass, so it is kept to 200 ms.
    EXPECT_EQ(RunEventsUntil([&] { return toldOfNewToolTip.isActive(); }, c.told ? 5000 : 200), c.told);
    const platform::SniToolTip seen = ItemToolTip(service);
    EXPECT_EQ(seen.title, c.seen);
    EXPECT_EQ(seen.description, QString());
  }
  // The estimate goes under the title, which stays as it was.
  toldOfNewToolTip.stop();
  desktop.icon.SetTipDescription(QString::fromUtf8("残り 3:25 · 8.5 W"));
  EXPECT_TRUE(RunEventsUntil([&] { return toldOfNewToolTip.isActive(); }));
  EXPECT_EQ(ItemToolTip(service).description, QString::fromUtf8("残り 3:25 · 8.5 W"));
  EXPECT_EQ(ItemToolTip(service).title, tip63);
  // Many hosts show the title alone: with the tip in one line it says the
  // time left too, cut to the tip's capacity as the tip is.
  const QString line = QString::fromUtf8("放 85% , バランス · 残り 3:25");
  toldOfNewToolTip.stop();
  desktop.icon.SetTipLine(line);
  EXPECT_TRUE(RunEventsUntil([&] { return toldOfNewToolTip.isActive(); }));
  EXPECT_EQ(ItemToolTip(service).title, line);
  EXPECT_EQ(ItemToolTip(service).description, QString::fromUtf8("残り 3:25 · 8.5 W"));
  // Here the cut removes the whole addition and leaves tip63, which differs from the line shown
  // just before. The wait reads the property itself instead of listening for the signal.
  desktop.icon.SetTipLine(tip63 + QString::fromUtf8(" · 残り 3:25"));
  EXPECT_TRUE(RunEventsUntil([&] { return ItemToolTip(service).title == tip63; }));

  EXPECT_EQ(ItemProperty(service, QStringLiteral("ItemIsMenu")).toBool(), false);
  EXPECT_EQ(ItemProperty(service, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
  platform::SniPixmaps pixmaps;
  qvariant_cast<QDBusArgument>(ItemProperty(service, QStringLiteral("IconPixmap"))) >> pixmaps;
  ASSERT_EQ(pixmaps.size(), 1);
  EXPECT_EQ(pixmaps[0].width, 16);
  // The first pixel in network byte order: alpha, red, green, blue. On a little-endian machine the
  // image holds the same pixel in memory as 20 80 10 FF, so bytes copied without swapping fail
  // here.
  EXPECT_EQ(pixmaps[0].bytes.left(4), QByteArray("\xFF\x10\x80\x20", 4));

  desktop.icon.Remove();
  EXPECT_TRUE(RunEventsUntil([&] { return !DbusRig::SessionNameHasOwner(service); }))
      << "hosts drop an item whose name goes";
}

TEST(NotifyIconDesktop, AWatcherThatComesUpLaterGetsTheIconAndSoDoesItsSuccessor) {
  DbusRig rig;
  testsupport::Application();
  QWidget window;
  DesktopIcon desktop(&window);
  // Lets the icon settle with no watcher on the bus, so that the registration below has to come
  // from noticing the watcher's arrival and not from the first attempt.
  RunEventsFor(200);
  ASSERT_TRUE(rig.StartStatusNotifierWatcher()) << rig.Logs();
  ASSERT_TRUE(RunEventsUntil([&] { return Registered(rig).size() == 1; })) << rig.Logs();
  const QString service = Registered(rig).front();

  rig.StopStatusNotifierWatcher();
  ASSERT_TRUE(rig.StartStatusNotifierWatcher()) << rig.Logs();
  // The count is 1 again and not 2, as the new watcher's log starts empty. The name is the same as
  // before: the icon kept its item on the bus while no watcher was there.
  ASSERT_TRUE(RunEventsUntil([&] { return Registered(rig).size() == 1; })) << rig.Logs();
  EXPECT_EQ(Registered(rig).front(), service);
  // Time for a surplus registration to arrive, which the wait above would not notice as it stops
  // at the first.
  RunEventsFor(200);
  EXPECT_EQ(Registered(rig).size(), 1u) << "registered once per watcher";
}

TEST(NotifyIconDesktop, BalloonsReplaceTheOneShownAndAnEmptyTextClosesIt) {
  DbusRig rig;
  ASSERT_TRUE(rig.StartNotificationDaemon()) << rig.Logs();
  testsupport::Application();
  QWidget window;
  DesktopIcon desktop(&window);
  desktop.icon.ShowBalloon(QString::fromUtf8("電源プランが変更されました"), QString::fromUtf8("省電力"));
  ASSERT_TRUE(RunEventsUntil([&] { return NotificationCalls(rig).size() == 1; })) << rig.Logs();
  // The daemon has logged the first Notify, but its reply with the id may still be on the way. The
  // closing has to carry that id all the same, so it may have to wait for it.
  desktop.icon.ShowBalloon(QString());
  ASSERT_TRUE(RunEventsUntil([&] { return NotificationCalls(rig).size() == 2; })) << rig.Logs();
  // In one go: the later ones must replace the first, whose id has not come
  // back yet when they are asked for; of those waiting, the newest wins.
  desktop.icon.ShowBalloon(QString::fromUtf8("残り 80%"));
  desktop.icon.ShowBalloon(QString::fromUtf8("残り 75%"));
  desktop.icon.ShowBalloon(QString::fromUtf8("残り 70%"));
  // Three balloons make two calls. The 80% goes out at once, the 75% waits for its id, and the 70%
  // takes the place of the waiting 75%; with the two calls from before that is four.
  ASSERT_TRUE(RunEventsUntil([&] { return NotificationCalls(rig).size() == 4; })) << rig.Logs();
  // The wait above ends at the fourth call, so a fifth, the 75% sent after all, is given time to
  // show itself.
  RunEventsFor(100);
  const std::vector<MockCall> calls = NotificationCalls(rig);
  ASSERT_EQ(calls.size(), 4u) << rig.Logs();

  const MockCall& first = calls[0];
  ASSERT_EQ(first.method, QStringLiteral("Notify"));
  // Later checks go by position: 1 is the id to replace, 3 the title, 4 the text, 6 the hints and
  // 7 the time-out.
  ASSERT_EQ(first.args.size(), 8);
  EXPECT_EQ(first.args[0].toString(), QStringLiteral("Lumivex"));
  EXPECT_EQ(first.args[1].toUInt(), 0u);
  EXPECT_EQ(first.args[2].toString(), QStringLiteral("lumivex")) << "the program's own icon";
  EXPECT_EQ(first.args[3].toString(), QString::fromUtf8("省電力"));
  EXPECT_EQ(first.args[4].toString(), QString::fromUtf8("電源プランが変更されました"));
  EXPECT_EQ(first.args[7].toInt(), -1) << "the server's own time-out";

  EXPECT_EQ(calls[1].method, QStringLiteral("CloseNotification"));
  EXPECT_EQ(calls[1].args.value(0).toUInt(), 1u) << "the id the first Notify returned";

  EXPECT_EQ(calls[2].method, QStringLiteral("Notify"));
  EXPECT_EQ(calls[2].args.value(1).toUInt(), 0u) << "a closed one is not replaced";
  EXPECT_EQ(calls[2].args.value(3).toString(), QString()) << "no title";
  EXPECT_EQ(calls[2].args.value(4).toString(), QString::fromUtf8("残り 80%"));
  EXPECT_EQ(calls[3].method, QStringLiteral("Notify"));
  // The mock gave id 1 to the first balloon and 2 to the 80%, so the 70% replaces 2. Replacing
  // keeps the id, which is why removing the icon closes 2 as well.
  EXPECT_EQ(calls[3].args.value(1).toUInt(), 2u);
  EXPECT_EQ(calls[3].args.value(4).toString(), QString::fromUtf8("残り 70%"));

  desktop.icon.Remove();
  ASSERT_TRUE(RunEventsUntil([&] { return NotificationCalls(rig).size() == 5; })) << "the balloon goes with the icon";
  EXPECT_EQ(NotificationCalls(rig)[4].method, QStringLiteral("CloseNotification"));
  EXPECT_EQ(NotificationCalls(rig)[4].args.value(0).toUInt(), 2u);
}

// The hints arrive as a packed D-Bus dictionary, so they need qdbus_cast to become a map.
QVariantMap HintsOf(const MockCall& notify) { return qdbus_cast<QVariantMap>(notify.args.value(6)); }

TEST(NotifyIconDesktop, BalloonsNameOurDesktopEntryAndAnErrorBalloonIsCritical) {
  DbusRig rig;
  ASSERT_TRUE(rig.StartNotificationDaemon()) << rig.Logs();
  testsupport::Application();
  QWidget window;
  DesktopIcon desktop(&window);
  struct Case {
    std::uint32_t infoFlags;
    int urgency;
  };
  // Plain and warning balloons share the normal urgency, 1; an error is raised to 2, critical.
  const Case cases[] = {{platform::NIIF_NONE, 1}, {platform::NIIF_WARNING, 1}, {platform::NIIF_ERROR, 2}};
  std::size_t shown = 0;
  for (const Case& c : cases) {
    desktop.icon.ShowBalloon(QString::fromUtf8("4% , すぐに電源に接続してください"), QString(), c.infoFlags);
    ++shown;
    // A balloon that replaces another is still a call of its own, so the log grows by one a row.
    // Waiting for it here keeps the next balloon from taking the place of one not yet sent.
    ASSERT_TRUE(RunEventsUntil([&] { return NotificationCalls(rig).size() == shown; })) << rig.Logs();
    const MockCall notify = NotificationCalls(rig).back();
    EXPECT_EQ(notify.args.value(2).toString(), QStringLiteral("lumivex"));
    const QVariantMap hints = HintsOf(notify);
    EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("lumivex"));
    const QVariant urgency = hints.value(QStringLiteral("urgency"));
    EXPECT_EQ(urgency.metaType().id(), QMetaType::UChar) << "a byte, as the protocol has it";
    EXPECT_EQ(urgency.toInt(), c.urgency) << c.infoFlags;
  }
}

TEST(NotifyIconDesktop, WithoutANotificationDaemonBalloonsAreSilentAndTheNextDaemonStartsAfresh) {
  DbusRig rig;
  testsupport::Application();
  QWidget window;
  DesktopIcon desktop(&window);
  desktop.icon.ShowBalloon(QString::fromUtf8("残り 50%"));
  // Gives the call to the absent daemon time to fail before the closing is asked for, so that the
  // closing finds no balloon with an id.
  RunEventsFor(200);
  desktop.icon.ShowBalloon(QString());
  EXPECT_EQ(desktop.icon.LastBalloonText, QString());

  ASSERT_TRUE(rig.StartNotificationDaemon()) << rig.Logs();
  desktop.icon.ShowBalloon(QString::fromUtf8("残り 40%"));
  ASSERT_TRUE(RunEventsUntil([&] { return NotificationCalls(rig).size() == 1; })) << rig.Logs();
  EXPECT_EQ(NotificationCalls(rig)[0].args.value(1).toUInt(), 0u) << "nothing of the failed balloon is replaced";
}

TEST(NotifyIconDesktop, ADaemonThatDoesNotAnswerHoldsNothingUpAndGetsTheNewestBalloonInTurn) {
  DbusRig rig;
  ASSERT_TRUE(rig.StartNotificationDaemon()) << rig.Logs();
  testsupport::Application();
  QWidget window;
  DesktopIcon desktop(&window);
  desktop.icon.ShowBalloon(QString::fromUtf8("残り 90%"));
  ASSERT_TRUE(RunEventsUntil([&] { return NotificationCalls(rig).size() == 1; })) << rig.Logs();
  // The log shows that the call arrived, not that its id came back. The icon must have the id
  // before the daemon is paused: otherwise the 80% would wait for it too and be dropped in favour
  // of the 70%.
  RunEventsFor(50);

  ASSERT_TRUE(rig.PauseNotificationDaemon());
  QElapsedTimer stalled;
  stalled.start();
  desktop.icon.ShowBalloon(QString::fromUtf8("残り 80%"));
  desktop.icon.ShowBalloon(QString::fromUtf8("残り 70%"));
  // The tooltip is included in the timing, since a stalled notification daemon must not hold up
  // the rest of the icon either.
  desktop.icon.SetTip(QString::fromUtf8("放電中 70% , バランス"));
  EXPECT_LT(stalled.elapsed(), 1000) << "a balloon must not wait for the daemon";
  RunEventsFor(300);
  ASSERT_TRUE(rig.ResumeNotificationDaemon());
  // The 80% had gone out into the paused daemon's queue, and the 70% waited for its answer. After
  // the resume both arrive in that order, which with the 90% makes three, and both go by the id of
  // the first balloon.
  ASSERT_TRUE(RunEventsUntil([&] { return NotificationCalls(rig).size() == 3; })) << rig.Logs();
  const std::vector<MockCall> calls = NotificationCalls(rig);
  EXPECT_EQ(calls[1].args.value(4).toString(), QString::fromUtf8("残り 80%"));
  EXPECT_EQ(calls[2].args.value(4).toString(), QString::fromUtf8("残り 70%"));
  EXPECT_EQ(calls[2].args.value(1).toUInt(), 1u);
}

// ---- clicks on the icon of the real window ----------------------------------

TEST(NotifyIconDesktop, ALeftClickShowsTheHiddenPanelAndLeavesAShownOneShown) {
  DbusRig rig;
  ASSERT_TRUE(rig.StartStatusNotifierWatcher()) << rig.Logs();
  testsupport::MonitorHarness harness;
  harness.UseDesktopTray();
  auto window = harness.Create();
  ASSERT_TRUE(RunEventsUntil([&] { return !Registered(rig).empty(); })) << rig.Logs();
  const QString service = Registered(rig).front();
  const QString item = QString::fromLatin1(kItemInterface);

  struct Case {
    const char* method;
    bool shownBefore, shownAfter, menu;
  };
  // Activate shows the panel and is no toggle: the fourth row starts with it shown and ends the
  // same. ContextMenu opens the menu without changing whether the panel is visible, and
  // SecondaryActivate changes nothing.
  const Case cases[] = {
      {"ContextMenu", false, false, true}, {"SecondaryActivate", false, false, false}, {"Activate", false, true, false},
      {"Activate", true, true, false},     {"ContextMenu", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << " shown before " << c.shownBefore);
    // Set afresh for each row, so a row does not depend on how the one before left the panel.
    window->setVisible(c.shownBefore);
    const QDBusMessage reply = CallItem(service, item, QString::fromLatin1(c.method), {10, 20});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // The answer may come before the effect, as a hidden panel is restored by a posted command
    // that needs another turn of the loop.
    RunEventsFor(50);
    EXPECT_EQ(window->isVisible(), c.shownAfter);
    QWidget* popup = QApplication::activePopupWidget();
    EXPECT_EQ(popup != nullptr, c.menu);
    // A menu left open would still be the active popup in the next row and be taken for that row's
    // own.
    if (popup != nullptr) popup->close();
  }
}

// Counts what a window is asked to do: raises (each sends it a z-order
// change) and commands posted to it.
class WindowRequests : public QObject {
 public:
  explicit WindowRequests(QWidget& window) { window.installEventFilter(this); }
  // Returns false for whatever it sees, so counting does not keep the window from handling its
  // events. MetaCall covers queued calls of other kinds too, so the count is an upper limit on the
  // restores posted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ZOrderChange) ++raises;
    if (event->type() == QEvent::MetaCall) ++posted;
    return false;
  }
  int raises = 0;
  int posted = 0;
};

// Any program of the user may call the item as often as it likes. Every
// call is answered, the panel is raised at most once per hold-off and not
// at all while it is in front, no restore piles up behind another, and the
// item still answers at once afterwards.
TEST(NotifyIconDesktop, AFloodOfClicksRaisesThePanelOncePerHoldOffAndQueuesNothing) {
  DbusRig rig;
  ASSERT_TRUE(rig.StartStatusNotifierWatcher()) << rig.Logs();
  testsupport::MonitorHarness harness;
  harness.UseDesktopTray();
  auto window = harness.Create();
  ASSERT_TRUE(RunEventsUntil([&] { return !Registered(rig).empty(); })) << rig.Logs();
  const QString service = Registered(rig).front();
  window->Notify.SetTip(QStringLiteral("放 80% , 省電力"));

  // 1500 calls in waves of 100 make 15 waves. The methods take turns within a wave, so Activate
  // gets 34 of its calls and the other two 33 each.
  constexpr int kCalls = 1500;
  constexpr int kWave = 100;
  const char* const methods[] = {"Activate", "SecondaryActivate", "ContextMenu"};
  const bool shownBefore[] = {false, true};
  for (const bool shown : shownBefore) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    window->setVisible(shown);
    RunEventsFor(50);
    // Installed after the panel has been shown or hidden and has settled, so that the events of
    // that change are not counted as answers to clicks.
    WindowRequests requests(*window);
    QElapsedTimer flood;
    flood.start();
    // In waves, as the bus lets one connection wait for only so many
    // replies at once.
    int answered = 0;
    for (int wave = 0; wave < kCalls / kWave; ++wave) {
      std::vector<QDBusPendingCall> calls;
      for (int i = 0; i < kWave; ++i) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                           QString::fromLatin1(kItemInterface),
                                                           QString::fromLatin1(methods[i % 3]));
        call.setArguments({10, 20});
        // Not a blocking call: the clicks have to pile up at the item for this to be a flood. The
        // 30 second limit keeps slow answers from being counted as errors.
        calls.push_back(Host().asyncCall(call, 30000));
      }
      // The result is not looked at, because a call that did not finish in time is missing from
      // the count made below.
      RunEventsUntil([&] {
        for (const QDBusPendingCall& c : calls) {
          if (!c.isFinished()) return false;
        }
        return true;
      });
      for (const QDBusPendingCall& c : calls) answered += c.isFinished() && !c.isError() ? 1 : 0;
    }
    EXPECT_EQ(answered, kCalls);
    const qint64 took = flood.elapsed();
    // Leaves time for a raise put off by the hold-off at the end of the flood, so that it is
    // counted too.
    RunEventsFor(NotifyIcon::kFrontHoldOffMilliseconds * 2);
    EXPECT_TRUE(window->isVisible());
    // One raise at the start, one for each hold-off that passed, and one put off beyond the end. A
    // flood that lasted five hold-offs may thus raise the panel 2 + 5 = 7 times, however many
    // clicks it held.
    EXPECT_LE(requests.raises, 2 + took / NotifyIcon::kFrontHoldOffMilliseconds) << "in " << took << " ms";
    EXPECT_LE(requests.posted, 2) << "restores posted";
    QElapsedTimer read;
    read.start();
    EXPECT_FALSE(ItemToolTip(service).title.isEmpty()) << "the tooltip is readable";
    EXPECT_LT(read.elapsed(), 2000);
  }
}

// ---- the icon's menu --------------------------------------------------------------

QDBusMessage CallMenu(const QString& service, const QString& method, const QVariantList& args = {}) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"),
                                                     QString::fromLatin1(platform::DbusMenu::kInterface), method);
  call.setArguments(args);
  return Host().call(call, QDBus::BlockWithGui, 3000);
}

// The arguments of a menu event. Their D-Bus types count as much as their values: the empty data
// must travel as a variant, hence the wrapping, and the time must be unsigned.
QVariantList Click(int id) { return {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u}; }

platform::DbusMenuLayout MenuLayout(const QString& service) {
  platform::DbusMenuLayout layout;
  // Asks from the root, 0, with no limit on depth, -1, and for no particular properties, which
  // means all of them. The reply holds a revision number first, so the layout is its second
  // argument.
  const QDBusMessage reply = CallMenu(service, QStringLiteral("GetLayout"), {0, -1, QStringList()});
  qvariant_cast<QDBusArgument>(reply.arguments().value(1)) >> layout;
  return layout;
}

// The title menu as the panel of the tray is to show it: each command by
// its id and text, "-" a separator, a submenu's items in brackets.
std::vector<std::string> Shown(const platform::DbusMenuLayout& menu) {
  // Ids from kFirstOwnId on belong to the menu and not to a command, so such an item is listed
  // without its number. A submenu is listed by calling this again on the item: its head, then its
  // entries, as in "定位置へ移動 [1281 中上] [1282 右上]".
  std::vector<std::string> items;
  for (const platform::DbusMenuLayout& item : menu.children) {
    if (item.properties.value("type").toString() == QLatin1String("separator")) {
      items.push_back("-");
      continue;
    }
    std::string line = item.properties.value("label").toString().toStdString();
    if (item.id < platform::DbusMenu::kFirstOwnId) line = std::to_string(item.id) + " " + line;
    for (const std::string& sub : Shown(item)) line += " [" + sub + "]";
    items.push_back(line);
  }
  return items;
}

// Writes a Qt menu in the same form as the one read over the bus, so that one expected list serves
// both. The label goes through the bus menu's own conversion, which gives both sides the same
// marking of shortcut letters.
std::vector<std::string> Shown(const QMenu& menu) {
  std::vector<std::string> items;
  for (const QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      items.push_back("-");
      continue;
    }
    std::string line = platform::DbusMenuLabel(action->text()).toStdString();
    if (action->menu() == nullptr) line = std::to_string(action->data().toInt()) + " " + line;
    if (action->menu() != nullptr) {
      for (const std::string& sub : Shown(*action->menu())) line += " [" + sub + "]";
    }
    items.push_back(line);
  }
  return items;
}

// The menu while the panel may be moved. Fixing the position changes the first line alone, so the
// test of the fixed state replaces that entry in a copy.
const std::vector<std::string> kTitleMenuCanMove = {
    "1286 位置を固定する",
    "定位置へ移動 [1281 中上] [1282 右上]",
    "-",
    "1288 設定(_S)",
    "-",
    "1284 テスト(_T)",
    "-",
    "1289 バッテリー レポート...",
    "-",
    "1280 終了(_X)",
};

struct TrayPanel {
  // Uses EXPECT because ASSERT returns from the function and cannot stand in a constructor. On
  // failure the service stays empty, and the tests check that before they go on.
  TrayPanel() {
    EXPECT_TRUE(rig.StartStatusNotifierWatcher()) << rig.Logs();
    harness.UseDesktopTray();
    window = harness.Create();
    EXPECT_TRUE(RunEventsUntil([&] { return !Registered(rig).empty(); })) << rig.Logs();
    if (!Registered(rig).empty()) service = Registered(rig).front();
  }
  // The bus is declared first and so goes last: the window and its icon still have it while they
  // are taken down.
  DbusRig rig;
  testsupport::MonitorHarness harness;
  std::unique_ptr<CLumivexDlg> window;
  QString service;
};

// The panel of the tray reads the title menu from the item and sends the
// user's choice back: the window carries the command out as its own title
// menu's, and the menu the panel shows follows the window's state.
TEST(NotifyIconMenu, ThePanelShowsTheTitleMenuAndItsClicksAreTheWindowsCommands) {
  TrayPanel tray;
  ASSERT_FALSE(tray.service.isEmpty());
  CLumivexDlg& window = *tray.window;
  window.show();
  EXPECT_EQ(Shown(MenuLayout(tray.service)), kTitleMenuCanMove);

  EXPECT_EQ(CallMenu(tray.service, QStringLiteral("Event"), Click(ID_MENU_TOP_RIGHT)).type(),
            QDBusMessage::ReplyMessage);
  // The left edge comes to 1280 - 484 - 4 = 792. The move is waited for, as the answer to the
  // event does not promise that the command has been carried out.
  EXPECT_TRUE(RunEventsUntil([&] { return window.pos() == QPoint(1280 - 484 - 4, 4); }))
      << window.pos().x() << "," << window.pos().y();

  QTimer told;
  told.setSingleShot(true);
  told.setInterval(60000);
  ASSERT_TRUE(Host().connect(tray.service, QStringLiteral("/MenuBar"),
                             QString::fromLatin1(platform::DbusMenu::kInterface), QStringLiteral("LayoutUpdated"),
                             &told, SLOT(start())));
  // Connected to LayoutUpdated beforehand, since a signal sent before the connection stands would
  // be missed.
  CallMenu(tray.service, QStringLiteral("Event"), Click(ID_MENU_FIX_POSITION));
  EXPECT_TRUE(RunEventsUntil([&] { return told.isActive(); }));
  EXPECT_FALSE(window.Model().Settings().CanMove);
  std::vector<std::string> fixed = kTitleMenuCanMove;
  fixed[0] = "1285 位置移動を可能にする";
  EXPECT_EQ(Shown(MenuLayout(tray.service)), fixed);

  // What the panel's buttons do is not the menu's to ask for.
  const QDBusMessage refused = CallMenu(tray.service, QStringLiteral("Event"), Click(IDC_POWEROFF));
  EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
  // A command could also be carried out a little after the call was refused, so a confirmation box
  // is given time to appear.
  RunEventsFor(testsupport::kSettleMs);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no confirmation of a power-off";
}

// A dialog the menu opened blocks the panel: neither a second click in the
// panel's copy of the menu nor the icon's own menu opens another inside it.
TEST(NotifyIconMenu, WhileADialogIsUpTheMenuOpensNothingMore) {
  TrayPanel tray;
  ASSERT_FALSE(tray.service.isEmpty());
  tray.window->show();
  // -1 means not counted yet and is also what tells the timer below which phase it is in. If no
  // sheet comes up, it stays -1 and the check for 1 fails.
  int sheets = -1;
  bool popup = true;
  bool asked = false;
  QElapsedTimer sinceAsked;
  QTimer inside;
  // Runs inside the sheet's own event loop, where the test's straight path cannot act. The first
  // tick that sees the sheet sends both requests, later ones wait for them to settle and count,
  // and from then on the ticks close what is open until nothing modal is left.
  QObject::connect(&inside, &QTimer::timeout, [&] {
    if (sheets >= 0) {
      // Counted: whatever is up goes, one loop after the other.
      if (QWidget* up = QApplication::activePopupWidget()) up->close();
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
      if (QApplication::activeModalWidget() == nullptr) inside.stop();
      return;
    }
    auto* sheet = dynamic_cast<CPropertySheet*>(QApplication::activeModalWidget());
    if (sheet == nullptr) return;
    if (!asked) {
      asked = true;
      sinceAsked.start();
      QDBusMessage click = QDBusMessage::createMethodCall(tray.service, QStringLiteral("/MenuBar"),
                                                          QString::fromLatin1(platform::DbusMenu::kInterface),
                                                          QStringLiteral("Event"));
      click.setArguments(Click(ID_MENU_SETTINGS));
      // Sent without waiting: a blocking call here would run one more loop inside the timer's
      // handler, and a sheet opened wrongly would hold that loop.
      Host().asyncCall(click);
      QDBusMessage context = QDBusMessage::createMethodCall(tray.service, QStringLiteral("/StatusNotifierItem"),
                                                            QString::fromLatin1(kItemInterface),
                                                            QStringLiteral("ContextMenu"));
      context.setArguments({10, 20});
      Host().asyncCall(context);
      return;
    }
    if (sinceAsked.elapsed() < testsupport::kSettleMs) return;
    sheets = 0;
    for (const QWidget* w : QApplication::topLevelWidgets())
      sheets += dynamic_cast<const CPropertySheet*>(w) && w->isVisible();
    popup = QApplication::activePopupWidget() != nullptr;
  });
  // Started before the click, because the sheet's loop may already be running while the call below
  // waits for its answer.
  inside.start(20);
  CallMenu(tray.service, QStringLiteral("Event"), Click(ID_MENU_SETTINGS));
  EXPECT_TRUE(RunEventsUntil([&] { return !inside.isActive(); }));
  EXPECT_EQ(sheets, 1);
  EXPECT_FALSE(popup);
  // A second click kept in a queue would open its sheet when the first one has closed, so there is
  // a wait before looking once more.
  RunEventsFor(testsupport::kSettleMs);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no sheet waited behind the first";
}

// A panel that shows no menu of its own asks the item for it at a point: the
// window pops the title menu up there, once however often it is asked, and
// carries out what is chosen in it.
TEST(NotifyIconMenu, ContextMenuPopsTheTitleMenuWhereTheHostAsks) {
  TrayPanel tray;
  ASSERT_FALSE(tray.service.isEmpty());
  CLumivexDlg& window = *tray.window;
  for (int i = 0; i < 3; ++i) {
    CallItem(tray.service, QString::fromLatin1(kItemInterface), QStringLiteral("ContextMenu"), {300, 200});
  }
  RunEventsFor(50);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->pos(), QPoint(300, 200));
  EXPECT_EQ(Shown(*menu), kTitleMenuCanMove);
  EXPECT_EQ(window.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1) << "one menu however often asked";
  EXPECT_FALSE(window.isVisible()) << "the hidden panel stays hidden";

  QAction* right = nullptr;
  // Searches the submenus too; menu->actions() would give the top level alone, and this command
  // sits one level down.
  for (QAction* a : menu->findChildren<QAction*>()) {
    if (a->data().toInt() == ID_MENU_TOP_RIGHT) right = a;
  }
  ASSERT_NE(right, nullptr);
  // Triggered while the menu is still open, since the menu is deleted after it closes and its
  // actions go with it.
  right->trigger();
  menu->close();
  EXPECT_TRUE(RunEventsUntil([&] { return window.pos() == QPoint(1280 - 484 - 4, 4); }))
      << window.pos().x() << "," << window.pos().y();
  // The menu is not gone at once when it closes, so its removal is waited for with the loop
  // running.
  EXPECT_TRUE(RunEventsUntil([&] { return window.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).empty(); }))
      << "the closed menu is gone";
}

// ---- the XEmbed tray, under a real X server -------------------------------------

// A tray manager as the XEmbed system tray protocol has it: it owns the
// _NET_SYSTEM_TRAY_S<screen> selection, says so to every client, and records
// the icon windows that ask to dock.
class XEmbedTrayManager {
 public:
  // Has an X connection of its own, apart from Qt's, so the icon meets it as a foreign client. If
  // the connection fails the constructor stops early and Running() says so, which a test must
  // check before using the rest.
  XEmbedTrayManager() {
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
    m_root = it.data->root;
    m_selection = Atom("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    m_opcode = Atom("_NET_SYSTEM_TRAY_OPCODE");
    m_window = xcb_generate_id(m_connection);
    // A window that is not mapped, there to own the selection and to be the address for dock
    // requests.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, it.data->root_visual, 0, nullptr);
    xcb_set_selection_owner(m_connection, m_window, m_selection, XCB_CURRENT_TIME);
    // The announcement for clients that looked before this tray existed: it names the selection
    // and its new owner. An icon that is already waiting learns from it that it can dock now.
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = m_root;
    manager.type = Atom("MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = m_selection;
    manager.data.data32[2] = m_window;
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&manager));
    // No reply is waited for here, so without the flush the requests could stay in the client's
    // buffer and the tray would not be seen.
    xcb_flush(m_connection);
  }
  ~XEmbedTrayManager() { xcb_disconnect(m_connection); }

  bool Running() const { return xcb_connection_has_error(m_connection) == 0; }

  // Icon windows that have asked to dock so far.
  const std::vector<xcb_window_t>& Docked() {
    // Empties the queue without blocking, so it can be called again and again from a waiting
    // condition. Requests are added and not taken out when an icon leaves: an icon that docks,
    // leaves and comes back counts as two.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
      // The top bit marks an event sent by another client, as dock requests are. Without masking
      // it off, the comparison would miss them.
      if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        constexpr std::uint32_t kRequestDock = 0;
        if (message->type == m_opcode && message->data.data32[1] == kRequestDock)
          m_docked.push_back(message->data.data32[2]);
      }
      // Events handed out by xcb belong to the caller.
      std::free(event);
    }
    return m_docked;
  }

  // Shows a docked icon at the corner of the screen, as a tray shows it in
  // the panel.
  void Show(xcb_window_t icon) {
    // The values must stand in the order of the mask's bits: x, y, width, height.
    const std::uint32_t place[] = {0, 0, 24, 24};
    xcb_configure_window(m_connection, icon,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         place);
    // An icon window that is not mapped gets no clicks, so this has to come before the pointer is
    // used on it.
    xcb_map_window(m_connection, icon);
    xcb_flush(m_connection);
  }

  // A question to the server and back, so it tells the state at this moment and does not depend on
  // events read by Docked().
  bool WindowExists(xcb_window_t window) {
    xcb_generic_error_t* error = nullptr;
    auto* reply =
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), &error);
    std::free(error);
    std::free(reply);
    return reply != nullptr;
  }

 private:
  xcb_atom_t Atom(const std::string& name) {
    // The 0 asks the server to create the name if it is not known yet, since the tray may be the
    // first client to use it. If no reply comes, the atom is XCB_ATOM_NONE.
    auto* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
  }

  xcb_connection_t* m_connection = nullptr;
  xcb_window_t m_root = 0;
  xcb_window_t m_window = 0;
  xcb_atom_t m_selection = XCB_ATOM_NONE;
  xcb_atom_t m_opcode = XCB_ATOM_NONE;
  std::vector<xcb_window_t> m_docked;
};

constexpr char kXEmbedChild[] = "LUMIVEX_TEST_ON_XVFB";

// True means that the test has had its run in a child process under Xvfb and the caller is to
// return at once. It has to come first in a test, before the application object connects to a
// display.
bool RanOnXvfb() { return testsupport::RanOnXvfb(kXEmbedChild); }

TEST(NotifyIconXEmbed, DocksInATrayThatComesUpLaterAndMakesWayForAWatcher) {
  if (RanOnXvfb()) return;
  DbusRig rig;
  testsupport::Application();
  // On another platform plugin there would be no X window to dock, and the waits below would fail
  // without saying why.
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  QWidget window;
  DesktopIcon desktop(&window);
  desktop.icon.SetTip(QString::fromUtf8("放電中 80% , バランス"));
  // Neither a watcher nor a tray is there during this time, so the docking below has to come from
  // noticing the tray's announcement.
  RunEventsFor(300);

  XEmbedTrayManager tray;
  ASSERT_TRUE(tray.Running());
  ASSERT_TRUE(RunEventsUntil([&] { return tray.Docked().size() == 1; }))
      << "the icon docks in a tray that came up later";
  // Kept, as it is this window that must vanish when the watcher takes over.
  const xcb_window_t docked = tray.Docked().front();

  ASSERT_TRUE(rig.StartStatusNotifierWatcher()) << rig.Logs();
  ASSERT_TRUE(RunEventsUntil([&] { return Registered(rig).size() == 1; })) << rig.Logs();
  EXPECT_TRUE(RunEventsUntil([&] { return !tray.WindowExists(docked); })) << "never in both at once";

  rig.StopStatusNotifierWatcher();
  // 2 because the first request stays in the list: this is a second dock request, not a second
  // icon.
  EXPECT_TRUE(RunEventsUntil([&] { return tray.Docked().size() == 2; })) << "back in the tray when the watcher goes";
}

// Without a StatusNotifierWatcher the icon is the X tray's, and a right
// click on it pops the title menu up at the pointer.
TEST(NotifyIconXEmbed, ARightClickOnTheIconPopsTheTitleMenu) {
  if (RanOnXvfb()) return;
  DbusRig rig;
  testsupport::MonitorHarness harness;
  harness.UseDesktopTray();
  auto window = harness.Create();
  XEmbedTrayManager tray;
  ASSERT_TRUE(tray.Running());
  ASSERT_TRUE(RunEventsUntil([&] { return tray.Docked().size() == 1; }));
  // Puts the icon at the corner, 24 by 24 in size, so that the pointer at 8, 8 is inside it.
  tray.Show(tray.Docked().front());
  RunEventsFor(200);
  // Button 3 is the right one. The program has ended before the event loop runs again; the click
  // waits in the X connection until then.
  ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/xdotool"), {"mousemove", "8", "8", "click", "3"}), 0);
  ASSERT_TRUE(RunEventsUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  EXPECT_EQ(Shown(*menu), kTitleMenuCanMove);
  EXPECT_LE((menu->pos() - QPoint(8, 8)).manhattanLength(), 2) << menu->pos().x() << "," << menu->pos().y();
  EXPECT_FALSE(window->isVisible());
  menu->close();
}

// A session bus address that nobody serves any more (the bus has gone, or
// the environment is stale): no watcher can come, so the icon is the tray's.
TEST(NotifyIconXEmbed, DocksInTheTrayWhenNobodyServesTheSessionBus) {
  if (RanOnXvfb()) return;
  testsupport::TempDir dir;
  // A path in a fresh folder where there is no socket, so connecting fails at once instead of
  // waiting. The variables are set before the application object is made, ahead of the first
  // connection to a bus.
  const std::string gone = "unix:path=" + (dir / "gone-bus").string();
  ::setenv("DBUS_SESSION_BUS_ADDRESS", gone.c_str(), 1);
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", gone.c_str(), 1);
  testsupport::Application();
  QWidget window;
  DesktopIcon desktop(&window);
  RunEventsFor(300);
  XEmbedTrayManager tray;
  ASSERT_TRUE(tray.Running());
  EXPECT_TRUE(RunEventsUntil([&] { return tray.Docked().size() == 1; }))
      << "the icon must not wait for a bus that is gone";
}

// A daemon that holds the session bus's socket without answering (stopped,
// overloaded) may yet come back, and whoever connected to it now would wait
// with it: the icon stays out of the tray rather than have Qt's tray check
// connect there.
TEST(NotifyIconXEmbed, LeavesASessionBusThatHoldsItsSocketWithoutAnsweringAlone) {
  if (RanOnXvfb()) return;
  // A connect that waits on the silent daemon would hold this child for
  // ever; it ends it instead.
  ::alarm(30);
  testsupport::TempDir dir;
  const std::string socket = (dir / "silent-bus").string();
  // The socket listens but its connections are not accepted. The kernel still completes a connect
  // as long as the queue has room, so a client gets through and then waits for a handshake that is
  // not answered.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto address = platform::MakeUnixAddress(socket, platform::UnixNamespace::Path);
  ASSERT_TRUE(address);
  ASSERT_EQ(::bind(listener, address->Get(), address->length), 0);
  ASSERT_EQ(::listen(listener, 16), 0);
  const std::string silent = "unix:path=" + socket;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", silent.c_str(), 1);
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumivex-test-bus", 1);
  testsupport::Application();
  QWidget window;
  DesktopIcon desktop(&window);
  RunEventsFor(300);
  // With a tray present and running, an empty list below means that the icon chose to stay out,
  // not that it had nowhere to go.
  XEmbedTrayManager tray;
  ASSERT_TRUE(tray.Running());
  // Lasts a second longer than the handshake's time limit, so it covers the moment when the icon
  // gives up on the bus, which is when it might turn to the tray.
  RunEventsFor(platform::Bus::kHandshakeTimeoutMs + 1000);
  EXPECT_TRUE(tray.Docked().empty());
  ::close(listener);
}

}  // namespace

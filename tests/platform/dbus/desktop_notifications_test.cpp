// Balloons against dbusmock's notification daemon on the rig's private
// session bus: the body as the server reads it, with and without markup.

#include "platform/dbus/DesktopNotifications.h"

#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::DbusRig;
using testsupport::MockCall;
using testsupport::MockPeer;
using testsupport::RunEventsFor;
using testsupport::RunEventsUntil;

std::vector<MockCall> Notifies(const DbusRig& rig) {
  std::vector<MockCall> calls;
  for (const MockCall& c : rig.Calls(MockPeer::Notifications)) {
    if (c.method == QLatin1String("Notify")) calls.push_back(c);
  }
  return calls;
}

// A peripheral's name is whatever the device reports. A server that reads
// the body as markup must get it escaped, or it would show "X" in bold (or
// nothing, for text that does not parse); one that does not must get it as
// it is, or it would show the entities. Each server is asked anew: the name
// changes hands between the cases.
TEST(DesktopNotifications, TheBodyIsEscapedForAServerThatReadsMarkupOnly) {
  struct Case {
    const char* capabilities;
    const char* body;
  };
  const Case cases[] = {
      {"body actions", "MICE 3% (Mouse <b>X</b> & \"Y\")"},
      {"", "MICE 3% (Mouse &lt;b&gt;X&lt;/b&gt; &amp; &quot;Y&quot;)"},  // dbusmock's list, with body-markup
      {"body body-markup", "MICE 3% (Mouse &lt;b&gt;X&lt;/b&gt; &amp; &quot;Y&quot;)"},
      {"body", "MICE 3% (Mouse <b>X</b> & \"Y\")"},
  };
  testsupport::Application();
  DbusRig rig;
  platform::DesktopNotifications balloons;
  const QString title = QString::fromUtf8("<周辺機器> & 電池");
  const QString text = QString::fromUtf8("MICE 3% (Mouse <b>X</b> & \"Y\")");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capabilities);
    ASSERT_TRUE(rig.StartNotificationDaemon(c.capabilities)) << rig.Logs();
    RunEventsFor(100);  // the bus tells of the new owner
    for (int shown = 1; shown <= 2; ++shown) {
      balloons.Show(title, text);
      ASSERT_TRUE(RunEventsUntil([&] { return Notifies(rig).size() == std::size_t(shown); })) << rig.Logs();
      const MockCall notify = Notifies(rig).back();
      EXPECT_EQ(notify.args.value(3).toString().toStdString(), title.toStdString())
          << "the title is plain text for every server";
      EXPECT_EQ(notify.args.value(4).toString().toStdString(), c.body);
    }
    RunEventsFor(50);
    EXPECT_EQ(rig.CountCalls(MockPeer::Notifications, "GetCapabilities"), 1) << "asked once per server";
    rig.StopNotificationDaemon();
  }
}

}  // namespace

// The diagnostic test dialog against the real power-profiles-daemon on the
// private bus and the real counters of this machine.

#include "dialogs/CounterBrowser.h"
#include "dialogs/DialogBuilder.h"
#include "dialogs/TestDlg.h"
#include "monitor/LumivexDlg.h"
#include "platform/dbus/PowerSchemes.h"
#include "power/PowerPlans.h"
#include "resources/DialogIds.h"
#include "resources/ResourceIds.h"
#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/MonitorHarness.h"
#include "support/TestSupport.h"

#include "DialogDriver.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace {

using dialogtest::ButtonWithText;
using dialogtest::Click;
using dialogtest::WhenModal;
using testsupport::DbusRig;
using testsupport::ProfilesName;
using testsupport::RunEventsUntil;

// The first three GUID groups are joined by hyphens, and the last eight bytes stand in braces,
// separated by commas. The daemon tests also poll for this text to learn that the dialog has
// received its first answer.
const char kBalancedText[] = "バランス ( 381B4222-F694-41F0-{96,85,FF,5B,B2,60,DF,2E} )";
const char kProcessorTotal[] = "\\Processor(_Total)\\% Processor Time";
// Anchored at both ends, so a failure text such as one ending in (0xC0000BC0) does not match.
// There is no place for a sign either, so a negative number fails too.
const QRegularExpression kSixDecimals(QStringLiteral("^[0-9]+\\.[0-9]{6}$"));

QLineEdit* Edit(const CTestDlg& dialog, int id) { return dialogs::FindControlAs<QLineEdit>(dialog, id); }
QPushButton* Button(const CTestDlg& dialog, int id) { return dialogs::FindControlAs<QPushButton>(dialog, id); }
// A missing control yields a marker text instead of a null dereference, so a comparison fails with
// the control's id in the message.
QString Text(const CTestDlg& dialog, int id) {
  const QLineEdit* edit = Edit(dialog, id);
  return edit != nullptr ? edit->text() : QStringLiteral("(no control %1)").arg(id);
}

// The private buses for the whole process, up before any test runs: QtDBus
// reads the bus addresses once, and the monitor window of the settings
// tests asks the system bus too.
class PrivateBuses final : public ::testing::Environment {
 public:
  void SetUp() override { m_rig = std::make_unique<DbusRig>(); }
  // Dropping the rig here ends the buses while the test run is still being wound up, instead of
  // leaving it to the destruction of static objects.
  void TearDown() override { m_rig.reset(); }

 private:
  std::unique_ptr<DbusRig> m_rig;
};
// The initializer runs before main, which registers the environment ahead of RUN_ALL_TESTS.
// GoogleTest takes ownership of the object, so it must not be deleted here; the variable exists
// just to make the call happen.
[[maybe_unused]] ::testing::Environment* const kPrivateBuses = ::testing::AddGlobalTestEnvironment(new PrivateBuses);

// Every test owns a rig: the dialog asks the system bus at once, and no test
// may reach the machine's own.
class TestDialog : public ::testing::Test {
 protected:
  // Members are constructed before this body runs, so the rig already exists when Application() is
  // called.
  TestDialog() { testsupport::Application(); }
  // Shows the dialog without a modal loop, so the call returns at once and the test drives the
  // events itself. The dialog has no parent and belongs to the caller; as a local of the test body
  // it is destroyed before the fixture's rig.
  std::unique_ptr<CTestDlg> Open() {
    auto dialog = std::make_unique<CTestDlg>(nullptr);
    dialog->show();
    return dialog;
  }
  DbusRig rig;
};

// The daemon's polkit checks for a profile switch since the calls were
// last cleared.
int SwitchChecks(const DbusRig& rig) {
  int checks = 0;
  for (const testsupport::MockCall& call : rig.Calls(testsupport::MockPeer::Polkit)) {
    // CheckAuthorization carries the action id as its second argument. The size check comes first
    // so that a call with fewer arguments is not indexed past its end.
    const bool switching = call.args.size() > 1 && call.args[1].toString() == "net.hadess.PowerProfiles.switch-profile";
    checks += call.method == "CheckAuthorization" && switching ? 1 : 0;
  }
  return checks;
}

// Starts each test from a running daemon with the balanced profile active, so a later change of
// text can be told from the starting state. A failed assertion in SetUp keeps the test body from
// running.
class TestDialogOnDaemon : public TestDialog {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.StartPowerProfiles()) << rig.Logs();
    ASSERT_TRUE(rig.SetActiveProfile("balanced")) << rig.Logs();
  }
};

TEST(TestDialogTexts, ActivePlanNamesAndGuidText) {
  struct Case {
    std::optional<GUID> active;
    const char* text;
  };
  // Chosen to show the padding: the third field 0x0123 is printed as 123 without its leading zero,
  // while the trailing bytes always take two digits, so 0 becomes 00 and 0xA becomes 0A.
  const GUID other{0x12345678, 0xABCD, 0x0123, {0, 1, 2, 3, 0xA, 0xB, 0xC, 0xFF}};
  // The constants are named by how much they save: maximum savings is the power saver plan and
  // minimum savings is high performance. A GUID outside the three keeps its digits under the
  // unknown name, and an empty optional has no digits to show.
  const Case cases[] = {
      {GUID_MAX_POWER_SAVINGS, "省電力 ( A1841308-3541-4FAB-{BC,81,F7,15,56,F2,0B,4A} )"},
      {GUID_TYPICAL_POWER_SAVINGS, kBalancedText},
      {GUID_MIN_POWER_SAVINGS, "高パフォーマンス ( 8C5E7FDA-E8BF-4A96-{9A,85,A6,E2,3A,8C,63,5C} )"},
      {other, "不明な電源プラン ( 12345678-ABCD-123-{00,01,02,03,0A,0B,0C,FF} )"},
      {std::nullopt, "不明な電源プラン ( 取得できません )"},
  };
  for (const Case& c : cases) EXPECT_EQ(ActivePlanText(c.active), QString::fromUtf8(c.text));
}

TEST(TestDialogTexts, CounterValueAndFailures) {
  EXPECT_EQ(CounterValueText(12.5), "12.500000");
  EXPECT_EQ(CounterValueText(0.0), "0.000000");
  // The count is one minus sign, 301 digits before the point, the point and six decimals: 1 + 301
  // + 1 + 6 = 309. A fixed buffer that cut the number short would fail here.
  EXPECT_EQ(CounterValueText(-1e300).size(), 309);  // long, but whole
  EXPECT_EQ(CounterAddFailureText(platform::PDH_CSTATUS_NO_INSTANCE), "インスタンスが見つかりません (0x800007D1)");
  // A status without a sentence of its own falls back to the general text for a failed add, with
  // the code still appended in hexadecimal.
  EXPECT_EQ(CounterAddFailureText(0xDEADBEEF), "カウンタを追加できません (0xDEADBEEF)");
  EXPECT_EQ(CounterValueFailureText(platform::PDH_INVALID_DATA), "値を取得できません (0xC0000BC6)");
}

TEST_F(TestDialogOnDaemon, ShowsTheBalancedPlanWithItsGuidText) {
  auto dialog = Open();
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Lumivex テスト")) << "named as the settings sheet is";
  // Without Q_OBJECT in the dialog class, the meta object would report QDialog as the class name.
  EXPECT_STREQ(dialog->metaObject()->className(), "CTestDlg");
  EXPECT_STREQ(dialog->metaObject()->superClass()->className(), "QDialog");
  // The plan comes from the daemon over the bus, so the text has to be polled for. The counter
  // fields are checked after it has arrived, which shows that filling in the plan leaves them
  // empty.
  ASSERT_TRUE(RunEventsUntil([&] { return Text(*dialog, IDC_ACTIVE_PLAN) == QString::fromUtf8(kBalancedText); }))
      << Text(*dialog, IDC_ACTIVE_PLAN).toStdString();
  EXPECT_TRUE(Text(*dialog, IDC_COUNTER_PATH).isEmpty());
  EXPECT_TRUE(Text(*dialog, IDC_COUNTER_VALUE).isEmpty());
}

TEST_F(TestDialogOnDaemon, LaidOutInDialogUnitsOfTheDesktopFontAtEightPoints) {
  auto dialog = Open();
  EXPECT_EQ(dialog->font().pointSize(), 8);
  EXPECT_EQ(dialog->font().family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  const QFontMetrics m(dialog->font());
  const int cx = m.averageCharWidth();
  const int cy = m.height();
  // A horizontal dialog unit is a quarter of the average character width, a vertical one an eighth
  // of the font height. With cx = 6 and cy = 13 the size is 316 * 6 / 4 = 474 by 100 * 13 / 8 =
  // 162. Multiplying before dividing matters, because the integer division drops the fraction.
  EXPECT_EQ(dialog->size(), QSize(316 * cx / 4, 100 * cy / 8));
  EXPECT_EQ(Button(*dialog, IDC_HIGH_PERFORMANCE)->geometry(),
            QRect(246 * cx / 4, 21 * cy / 8, 60 * cx / 4, 15 * cy / 8));
  EXPECT_EQ(Button(*dialog, IDC_HIGH_PERFORMANCE)->text(), "高パフォーマンス");
  EXPECT_TRUE(Button(*dialog, IDOK)->isDefault());
}

TEST_F(TestDialogOnDaemon, PlanButtonsSwitchTheProfileAndTheTextFollows) {
  struct Case {
    int button;
    const char* profile;
    const char* name;
  };
  // The fixture starts on balanced, so the rows form a chain in which each one but the repeat is a
  // real change. The repeat presses the button of the plan already active, which must leave
  // profile and text as they are. The last row returns to balanced.
  const Case cases[] = {
      {IDC_HIGH_PERFORMANCE, "performance", "高パフォーマンス ( 8C5E7FDA-E8BF-4A96-{9A,85,A6,E2,3A,8C,63,5C} )"},
      {IDC_HIGH_PERFORMANCE, "performance",
       "高パフォーマンス ( 8C5E7FDA-E8BF-4A96-{9A,85,A6,E2,3A,8C,63,5C} )"},  // again
      {IDC_POWER_SAVER, "power-saver", "省電力 ( A1841308-3541-4FAB-{BC,81,F7,15,56,F2,0B,4A} )"},
      {IDC_BALANCED, "balanced", kBalancedText},
  };
  auto dialog = Open();
  // A switch goes to the daemon once it is known to serve the profiles.
  ASSERT_TRUE(RunEventsUntil([&] { return Text(*dialog, IDC_ACTIVE_PLAN) == QString::fromUtf8(kBalancedText); }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    Click(Button(*dialog, c.button));
    // The daemon's own state is awaited before the dialog's text, so a failure tells whether the
    // switch did not arrive or the display did not follow.
    EXPECT_TRUE(RunEventsUntil([&] { return rig.ActiveProfile() == c.profile; })) << rig.ActiveProfile();
    EXPECT_TRUE(RunEventsUntil([&] { return Text(*dialog, IDC_ACTIVE_PLAN) == QString::fromUtf8(c.name); }))
        << Text(*dialog, IDC_ACTIVE_PLAN).toStdString();
  }
}

TEST_F(TestDialogOnDaemon, CheckPlanReadsAChangeMadeElsewhere) {
  auto dialog = Open();
  ASSERT_TRUE(RunEventsUntil([&] { return Text(*dialog, IDC_ACTIVE_PLAN) == QString::fromUtf8(kBalancedText); }));
  ASSERT_TRUE(rig.SetActiveProfile("power-saver"));
  // The click sits inside the condition, so the button is pressed again on each poll. The test
  // therefore does not depend on the first press already seeing the new profile.
  EXPECT_TRUE(RunEventsUntil([&] {
    Click(Button(*dialog, IDC_CHECK_PLAN));
    return Text(*dialog, IDC_ACTIVE_PLAN).startsWith("省電力 ( A1841308-");
  })) << Text(*dialog, IDC_ACTIVE_PLAN).toStdString();
}

TEST_F(TestDialogOnDaemon, ARefusedSwitchShowsThePlanStillActive) {
  ASSERT_TRUE(rig.SetPolkitAllowed(false));
  auto dialog = Open();
  ASSERT_TRUE(RunEventsUntil([&] { return Text(*dialog, IDC_ACTIVE_PLAN) == QString::fromUtf8(kBalancedText); }));
  // Cleared after the first plan text has arrived and just before the click, so that the count
  // below covers this one switch.
  ASSERT_TRUE(rig.ClearCalls(testsupport::MockPeer::Polkit));
  Click(Button(*dialog, IDC_POWER_SAVER));
  // The daemon was asked to switch: it asked polkit, which said no.
  EXPECT_TRUE(RunEventsUntil([&] { return SwitchChecks(rig) > 0; })) << rig.Logs();
  // Waits several follow-up intervals before looking again. A repeated switch attempt would raise
  // the count above 1 in that time, and a display that had moved to the refused plan would be
  // caught.
  QTest::qWait(CTestDlg::kPlanFollowUpMs * 5);
  EXPECT_EQ(SwitchChecks(rig), 1);
  EXPECT_EQ(rig.ActiveProfile(), "balanced");
  EXPECT_EQ(Text(*dialog, IDC_ACTIVE_PLAN), QString::fromUtf8(kBalancedText));
}

TEST_F(TestDialog, WithoutADaemonThePlanIsUnknownAndTheRestWorks) {
  auto dialog = Open();
  // Checked without running the event loop: the unknown text must already be there when Open()
  // returns, not after some timeout.
  EXPECT_EQ(Text(*dialog, IDC_ACTIVE_PLAN), "不明な電源プラン ( 取得できません )");
  Click(Button(*dialog, IDC_HIGH_PERFORMANCE));
  EXPECT_EQ(Text(*dialog, IDC_ACTIVE_PLAN), "不明な電源プラン ( 取得できません )");
  // Counters do not come from the bus, so a read must still succeed while the plan stays unknown.
  Edit(*dialog, IDC_COUNTER_PATH)->setText("\\Memory\\Available KBytes");
  Click(Button(*dialog, IDC_SHOW_COUNTER_VALUE));
  EXPECT_TRUE(RunEventsUntil([&] { return kSixDecimals.match(Text(*dialog, IDC_COUNTER_VALUE)).hasMatch(); }))
      << Text(*dialog, IDC_COUNTER_VALUE).toStdString();
}

TEST_F(TestDialog, AProfileOtherThanTheThreeIsAnUnknownPlanWithItsGuid) {
  ASSERT_TRUE(rig.StartProfilesMock(ProfilesName::Legacy, "custom")) << rig.Logs();
  auto dialog = Open();
  // The expected GUID is computed with the program's own mapping for the profile name, so the test
  // ties the dialog to that mapping and not to particular digits.
  const QString expected = QStringLiteral("不明な電源プラン ( %1 )")
                               .arg(QString::fromStdString(GuidToText(platform::SchemeOfProfile("custom"))));
  EXPECT_TRUE(RunEventsUntil([&] { return Text(*dialog, IDC_ACTIVE_PLAN) == expected; }))
      << Text(*dialog, IDC_ACTIVE_PLAN).toStdString();
}

TEST_F(TestDialog, ATypedPathReadsItsValueASecondLaterWithoutStoppingTheLoop) {
  auto dialog = Open();
  Edit(*dialog, IDC_COUNTER_PATH)->setText(QString::fromLatin1(kProcessorTotal));
  int beats = 0;
  QTimer beat;
  // The timer can tick only while the event loop runs. If the dialog slept through its wait, beats
  // would stay near zero; five ticks of 50 ms mean that the loop was served for about a quarter of
  // a second.
  QObject::connect(&beat, &QTimer::timeout, [&] { ++beats; });
  beat.start(50);
  QElapsedTimer clock;
  clock.start();
  Click(Button(*dialog, IDC_SHOW_COUNTER_VALUE));
  // Right after the click the read is under way and no value is shown yet. The value field must
  // stay empty here, because the wait below takes the first non-empty text as the result.
  EXPECT_TRUE(dialog->CounterReadPending());
  EXPECT_TRUE(Text(*dialog, IDC_COUNTER_VALUE).isEmpty());
  ASSERT_TRUE(RunEventsUntil([&] { return !Text(*dialog, IDC_COUNTER_VALUE).isEmpty(); }));
  // The 50 ms of slack let a timer that fires slightly early still pass.
  EXPECT_GE(clock.elapsed(), CTestDlg::kSampleIntervalMs - 50);
  EXPECT_GE(beats, 5);  // the event loop kept running during the wait
  EXPECT_TRUE(kSixDecimals.match(Text(*dialog, IDC_COUNTER_VALUE)).hasMatch())
      << Text(*dialog, IDC_COUNTER_VALUE).toStdString();
  EXPECT_LE(Text(*dialog, IDC_COUNTER_VALUE).toDouble(), 100.0);
  EXPECT_FALSE(dialog->CounterReadPending());
}

// These failures are found while the counter is being added, so the text is compared straight
// after the click with no events run in between, and no read may be left pending.
TEST_F(TestDialog, BadPathsGiveAClearTextAtOnce) {
  struct Case {
    QString path;
    const char* text;
  };
  // The text names the part that failed. The path of 19 characters plus 9980 percent signs is long
  // but well formed, so it gets as far as the counter name, while 10000 plain letters are rejected
  // as a path. A wildcard is treated as a name that is not found: \*\* already fails at the
  // object. Localized names and a foreign computer are not found either.
  const Case cases[] = {
      {"", "カウンタ パスが正しくありません (0xC0000BC0)"},
      {QString(10000, 'x'), "カウンタ パスが正しくありません (0xC0000BC0)"},
      {"\\" + QString(9999, 'P'), "カウンタ パスが正しくありません (0xC0000BC0)"},
      {"\\Processor(_Total)\\" + QString(9980, '%'), "カウンタが見つかりません (0xC0000BB9)"},
      {"\\\\", "カウンタ パスが正しくありません (0xC0000BC0)"},
      {"\\Processor(", "カウンタ パスが正しくありません (0xC0000BC0)"},
      {"\\Processor(99)\\% Processor Time", "インスタンスが見つかりません (0x800007D1)"},
      {"\\Processor(*)\\% Processor Time", "インスタンスが見つかりません (0x800007D1)"},
      {"\\Processor(_Total)\\*", "カウンタが見つかりません (0xC0000BB9)"},
      {"\\*\\*", "オブジェクトが見つかりません (0xC0000BB8)"},
      {"\\プロセッサ(_Total)\\% プロセッサ時間", "オブジェクトが見つかりません (0xC0000BB8)"},
      {"\\Processor(_Tötal)\\% Processor Time", "インスタンスが見つかりません (0x800007D1)"},
      {"\\\\elsewhere\\Processor(_Total)\\% Processor Time", "コンピュータが見つかりません (0x800007D0)"},
  };
  auto dialog = Open();
  for (const Case& c : cases) {
    // Cut to 40 characters, since some of the paths have about ten thousand.
    SCOPED_TRACE(c.path.left(40).toStdString());
    Edit(*dialog, IDC_COUNTER_PATH)->setText(c.path);
    // A leftover text from the previous row could equal the expected one; this value makes sure
    // that the click itself wrote the result.
    Edit(*dialog, IDC_COUNTER_VALUE)->setText("before");
    Click(Button(*dialog, IDC_SHOW_COUNTER_VALUE));
    EXPECT_EQ(Text(*dialog, IDC_COUNTER_VALUE), QString::fromUtf8(c.text));
    EXPECT_FALSE(dialog->CounterReadPending());
  }
}

TEST_F(TestDialog, PickedInTheBrowserTheCounterIsReadASecondLater) {
  auto dialog = Open();
  bool browsed = false;
  // The handler has to be set up before the click on the browse button, because that click does
  // not return until the modal browser has closed.
  WhenModal<dialogs::CCounterBrowser>([&](dialogs::CCounterBrowser& browser) {
    EXPECT_EQ(browser.windowTitle(), "Select Counter");
    // Goes through a real mouse click on the viewport, which is where item views receive mouse
    // events, so the browser reacts as it would to a user. The assertion inside leaves just this
    // lambda, not the whole test.
    auto pick = [](QListWidget* list, const QString& text) {
      const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1) << text.toStdString();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
    };
    pick(browser.Objects(), "Memory");
    // Memory has no instances, so the list is disabled. Picking Processor next also shows that the
    // list becomes usable again, as _Total is then clicked in it.
    EXPECT_FALSE(browser.Instances()->isEnabled());
    pick(browser.Objects(), "Processor");
    pick(browser.Counters(), "% Processor Time");
    pick(browser.Instances(), "_Total");
    browsed = true;
    Click(ButtonWithText(browser, "OK"));
  });
  Click(Button(*dialog, IDC_BROWSE_COUNTER));
  // Shows that the handler ran to its end; otherwise the checks below would say little about the
  // choice made.
  ASSERT_TRUE(browsed);
  EXPECT_EQ(Text(*dialog, IDC_COUNTER_PATH), QString::fromLatin1(kProcessorTotal));
  // Accepting the browser starts the read by itself, without a click on the show button.
  EXPECT_TRUE(dialog->CounterReadPending());
  ASSERT_TRUE(RunEventsUntil([&] { return !Text(*dialog, IDC_COUNTER_VALUE).isEmpty(); }));
  EXPECT_TRUE(kSixDecimals.match(Text(*dialog, IDC_COUNTER_VALUE)).hasMatch())
      << Text(*dialog, IDC_COUNTER_VALUE).toStdString();
}

TEST_F(TestDialog, CancellingTheBrowserChangesNothing) {
  // The three ways out are the cancel button, the Escape key and closing the window; each must
  // count as a cancellation.
  const std::function<void(dialogs::CCounterBrowser&)> ways[] = {
      [](dialogs::CCounterBrowser& b) { Click(ButtonWithText(b, "キャンセル")); },
      [](dialogs::CCounterBrowser& b) { QTest::keyClick(&b, Qt::Key_Escape); },
      [](dialogs::CCounterBrowser& b) { b.close(); },
  };
  auto dialog = Open();
  for (const auto& cancel : ways) {
    Edit(*dialog, IDC_COUNTER_PATH)->setText("typed");
    Edit(*dialog, IDC_COUNTER_VALUE)->setText("value");
    WhenModal<dialogs::CCounterBrowser>([&](dialogs::CCounterBrowser& browser) {
      // Moves the selection first, so that there is a choice that cancelling has to discard.
      browser.Counters()->setCurrentRow(1);
      cancel(browser);
    });
    Click(Button(*dialog, IDC_BROWSE_COUNTER));
    EXPECT_EQ(Text(*dialog, IDC_COUNTER_PATH), "typed");
    EXPECT_EQ(Text(*dialog, IDC_COUNTER_VALUE), "value");
    EXPECT_FALSE(dialog->CounterReadPending());
  }
}

// Counters whose queries cannot be opened.
class NoQueries final : public platform::PerformanceCounters {
 public:
  // With no query ever opened there is no valid handle, which is why the calls below that take one
  // answer PDH_INVALID_HANDLE.
  platform::PDH_STATUS OpenQuery(platform::QueryHandle*) override { return platform::PDH_INVALID_ARGUMENT; }
  platform::PDH_STATUS AddCounter(platform::QueryHandle, std::string_view, platform::CounterHandle*) override {
    return platform::PDH_INVALID_HANDLE;
  }
  platform::PDH_STATUS CollectQueryData(platform::QueryHandle) override { return platform::PDH_INVALID_HANDLE; }
  platform::PDH_STATUS GetFormattedCounterValue(platform::CounterHandle, std::uint32_t,
                                                platform::PDH_FMT_COUNTERVALUE*) override {
    return platform::PDH_INVALID_HANDLE;
  }
  platform::PDH_STATUS CloseQuery(platform::QueryHandle) override { return platform::PDH_INVALID_HANDLE; }
  std::vector<platform::CounterObject> EnumObjects() override { return {}; }
};

TEST_F(TestDialog, AQueryThatCannotBeOpenedSaysSoAndLeavesTheValue) {
  NoQueries counters;
  // Installed before the dialog is opened and declared ahead of it, so the dialog is destroyed
  // first and the substitute counters outlive it.
  platform::ScopedService<platform::PerformanceCounters> installed(counters);
  auto dialog = Open();
  Edit(*dialog, IDC_COUNTER_PATH)->setText(QString::fromLatin1(kProcessorTotal));
  Edit(*dialog, IDC_COUNTER_VALUE)->setText("value");
  QString message;
  WhenModal<QMessageBox>([&](QMessageBox& box) {
    message = box.text();
    Click(box.button(QMessageBox::Ok));
  });
  Click(Button(*dialog, IDC_SHOW_COUNTER_VALUE));
  EXPECT_EQ(message, "Something is wrong...\n");
  // A query that cannot be opened is reported in a message box, unlike a bad path, whose text
  // replaces the value.
  EXPECT_EQ(Text(*dialog, IDC_COUNTER_VALUE), "value");
}

TEST_F(TestDialog, AnOwnerGoingWhileTheQueryMessageIsOpenTakesBothDown) {
  NoQueries counters;
  platform::ScopedService<platform::PerformanceCounters> installed(counters);
  // Allocated on the heap and held by a plain pointer, because the handler deletes it while modal
  // loops are still running. The test must not touch it after RunTestDialog.
  auto* owner = new QWidget;
  owner->show();
  bool messageShown = false;
  WhenModal<CTestDlg>([&](CTestDlg& dialog) {
    // Registered from inside the dialog's handler, so the message box opens on top of the dialog.
    // Deleting the owner there happens with both modal loops on the stack, and each must unwind
    // without using its destroyed window.
    WhenModal<QMessageBox>([&](QMessageBox&) {
      messageShown = true;
      delete owner;
    });
    Edit(dialog, IDC_COUNTER_PATH)->setText(QString::fromLatin1(kProcessorTotal));
    // Must stay the last use of dialog in this handler: when the click returns, the dialog is gone
    // together with its owner.
    Click(Button(dialog, IDC_SHOW_COUNTER_VALUE));
  });
  RunTestDialog(owner);
  EXPECT_TRUE(messageShown);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(TestDialog, ClosingDuringTheWaitClosesTheQueryAndNothingFiresLater) {
  std::vector<std::string> log;
  // The counters append to log, so the test can see when a query is closed. The log is declared
  // first because the counters hold on to it.
  testsupport::LoggingCounters counters("/proc", log);
  platform::ScopedService<platform::PerformanceCounters> installed(counters);
  bool closed = false;
  WhenModal<CTestDlg>([&](CTestDlg& dialog) {
    Edit(dialog, IDC_COUNTER_PATH)->setText(QString::fromLatin1(kProcessorTotal));
    Click(Button(dialog, IDC_SHOW_COUNTER_VALUE));
    EXPECT_TRUE(dialog.CounterReadPending());
    Click(Button(dialog, IDOK));
    // Read inside the handler, while the dialog still exists; after RunTestDialog there is no
    // dialog left to ask.
    closed = !dialog.isVisible();
  });
  RunTestDialog(nullptr);
  EXPECT_TRUE(closed);
  EXPECT_EQ(log, std::vector<std::string>{"close-query"});
  // Waits past the moment when the sample would have been due. A timer that survived the dialog
  // would fire in this span and could add a second entry to the log.
  QTest::qWait(CTestDlg::kSampleIntervalMs + 300);
  EXPECT_EQ(log, std::vector<std::string>{"close-query"});
}

TEST_F(TestDialog, AnOwnerGoingDuringTheWaitTakesTheDialogAndItsQueryDown) {
  std::vector<std::string> log;
  testsupport::LoggingCounters counters("/proc", log);
  platform::ScopedService<platform::PerformanceCounters> installed(counters);
  auto* owner = new QWidget;
  owner->show();
  WhenModal<CTestDlg>([&](CTestDlg& dialog) {
    Edit(dialog, IDC_COUNTER_PATH)->setText(QString::fromLatin1(kProcessorTotal));
    Click(Button(dialog, IDC_SHOW_COUNTER_VALUE));
    // Destroys the dialog from within its own modal loop while a read is pending, so nothing in
    // the handler may follow this line. The query has to be closed by the destruction, as no
    // button was pressed.
    delete owner;
  });
  RunTestDialog(owner);
  EXPECT_EQ(log, std::vector<std::string>{"close-query"});
  QTest::qWait(CTestDlg::kSampleIntervalMs + 300);
  EXPECT_EQ(log, std::vector<std::string>{"close-query"});
}

TEST_F(TestDialog, ASecondReadDropsTheOneStillWaiting) {
  std::vector<std::string> log;
  testsupport::LoggingCounters counters("/proc", log);
  platform::ScopedService<platform::PerformanceCounters> installed(counters);
  auto dialog = Open();
  Edit(*dialog, IDC_COUNTER_PATH)->setText(QString::fromLatin1(kProcessorTotal));
  Click(Button(*dialog, IDC_SHOW_COUNTER_VALUE));
  // Shorter than the sample interval, so the first read is still waiting when the second one
  // starts.
  QTest::qWait(300);
  Edit(*dialog, IDC_COUNTER_PATH)->setText("\\Memory\\Available Bytes");
  Click(Button(*dialog, IDC_SHOW_COUNTER_VALUE));
  // One entry straight after the second click: the first query is closed at once, while the second
  // remains open for its own wait.
  EXPECT_EQ(log, std::vector<std::string>{"close-query"});
  ASSERT_TRUE(RunEventsUntil([&] { return !Text(*dialog, IDC_COUNTER_VALUE).isEmpty(); }));
  EXPECT_TRUE(kSixDecimals.match(Text(*dialog, IDC_COUNTER_VALUE)).hasMatch());
  EXPECT_GT(Text(*dialog, IDC_COUNTER_VALUE).toDouble(), 100.0);  // bytes, not the processor share
  // The second close belongs to the read that finished, so both queries opened here have been
  // closed once each.
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(TestDialogOnDaemon, OpensFromTheMonitorMenuAndEscapeCloses) {
  testsupport::MonitorHarness harness;
  std::unique_ptr<CLumivexDlg> monitor = harness.Create();
  QString shown;
  bool closed = false;
  WhenModal<CTestDlg>([&](CTestDlg& dialog) {
    RunEventsUntil([&] { return Text(dialog, IDC_ACTIVE_PLAN) == QString::fromUtf8(kBalancedText); });
    // The result of the wait is not checked here; the text is kept and compared after the dialog
    // has closed, so a timeout shows up as a wrong text there.
    shown = Text(dialog, IDC_ACTIVE_PLAN);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    closed = !dialog.isVisible();
  });
  const SettingsGroup before = monitor->Model().Settings().Group;
  // Returns only after the modal dialog has closed, which is why the handler must press Escape
  // itself.
  monitor->OnCommand(ID_MENU_TEST);
  EXPECT_EQ(shown, QString::fromUtf8(kBalancedText));
  EXPECT_TRUE(closed);
  // Opening and closing the test dialog must neither change the settings in memory nor cause the
  // settings file to be written.
  EXPECT_EQ(monitor->Model().Settings().Group, before);
  EXPECT_FALSE(std::filesystem::exists(harness.IniPath()));
}

TEST(CounterBrowserPaths, PathsAndInstanceIndexes) {
  EXPECT_EQ(dialogs::CounterPath("Processor", std::string("_Total"), "% Processor Time"), kProcessorTotal);
  // An object without instances gets no parentheses at all, not an empty pair.
  EXPECT_EQ(dialogs::CounterPath("Memory", std::nullopt, "Available Bytes"), "\\Memory\\Available Bytes");
  const std::vector<std::string> names{"a", "b", "a", "a", "_Total"};
  // The first of several equal names stays bare and later ones are numbered from 1: the three a
  // entries become a, a#1 and a#2 in their old places. With false the list comes back unchanged,
  // duplicates included.
  EXPECT_EQ(dialogs::ListedInstances(names, true), (std::vector<std::string>{"a", "b", "a#1", "a#2", "_Total"}));
  EXPECT_EQ(dialogs::ListedInstances(names, false), names);
}

}  // namespace

// What a screen reader is told of the panel's controls: the whole text a
// gauge shows, a button's meaning, whether a toggle is lit; and that it is
// told of a change once, only while one listens.

#include "gauges/ButtonBar.h"

#include "support/TestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Qt makes the interface on first request and keeps it in its own cache, so callers must not
// delete it or use it once the control is gone.
QAccessibleInterface* Accessible(CButtonEx& control) { return QAccessible::queryAccessibleInterface(&control); }

std::string Name(CButtonEx& control) { return Accessible(control)->text(QAccessible::Name).toStdString(); }

TEST(ControlsForAScreenReader, TheNameIsTheWholeTextShownWithTheMeaning) {
  testsupport::Application();
  QWidget parent;
  struct Case {
    const char* what;
    int textMode;
    const char* caption;
    double value;
    double max;
    bool known;
    const char* meaning;
    std::string name;
  };
  // The rows fix how the parts join: 8 of 10 gives "80.00%", an unknown value gives "-", and ": "
  // appears only before a meaning that is not empty. Without a caption there is no leading blank.
  // In a caption a single & is dropped and a doubled one becomes one.
  const Case cases[] = {
      {"a percentage with its padding dropped", kTextPercent, "REST", 66.666, 100, true, "", "REST 66.67%"},
      {"a gauge that opens something", kTextPercent, "REST", 8, 10, true, "open", "REST 80.00%: open"},
      {"a value that cannot be told", kTextPercent, "REST", 0, 100, false, "", "REST -"},
      {"a value with its unit", kTextValueAndUnit, "MEM", 4000, 8000, true, "", "MEM 4000MB"},
      {"a caption alone", kTextCaptionOnly, "ECO", 1, 1, true, "switch to power saver", "ECO: switch to power saver"},
      {"a figure without a caption", kTextPercent, "", 50, 100, true, "", "50.00%"},
      {"a mnemonic mark", kTextCaptionOnly, "&Go && see", 0, 1, true, "", "Go & see"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new gauge for each row, so no setting is left over from the row before.
    CButtonBar gauge(&parent);
    gauge.m_textMode = c.textMode;
    gauge.m_unit = QStringLiteral("MB");
    // Set for all rows but seen only in the one with a unit, where 4000 becomes "4000MB";
    // percentages keep their two decimals.
    gauge.m_valueFormat = "%.0f";
    gauge.SetWindowText(QString::fromUtf8(c.caption));
    gauge.m_value = c.value;
    gauge.m_max = c.max;
    gauge.m_known = c.known;
    gauge.m_meaning = QString::fromUtf8(c.meaning);
    EXPECT_EQ(Name(gauge), c.name);
  }
  CButtonEx button(&parent);
  button.SetWindowText(QStringLiteral("SLEEP"));
  button.m_meaning = QStringLiteral("sleep now");
  EXPECT_EQ(Name(button), "SLEEP: sleep now");
  button.setAccessibleName(QStringLiteral("set by hand"));
  EXPECT_EQ(Name(button), "set by hand") << "a name given outright wins";
}

// One class takes three roles here, by its flags: m_toggle makes a check box, m_passive makes
// static text, and neither makes a button.
TEST(ControlsForAScreenReader, AButtonCanBePressedADisplayIsTextAndAToggleSaysWhetherItIsLit) {
  testsupport::Application();
  QWidget parent;
  CButtonBar toggle(&parent);
  toggle.m_textMode = kTextCaptionOnly;
  toggle.m_max = 1;
  toggle.m_toggle = true;
  toggle.m_id = 7;
  // Shared by the toggle and the passive gauge below, so the last check also shows that id 8 was
  // not sent.
  std::vector<int> commands;
  QObject::connect(&toggle, &CButtonEx::Command, [&](int id) { commands.push_back(id); });
  QAccessibleInterface* a = Accessible(toggle);
  EXPECT_EQ(a->role(), QAccessible::CheckBox);
  EXPECT_TRUE(a->state().checkable);
  EXPECT_FALSE(a->state().checked);
  // The interface fetched earlier must show the new value without being queried again: 1 of a
  // maximum of 1 counts as checked.
  toggle.m_value = 1;
  EXPECT_TRUE(a->state().checked);
  ASSERT_NE(a->actionInterface(), nullptr);
  ASSERT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(commands, std::vector<int>{7});

  CButtonBar command(&parent);
  command.m_textMode = kTextCaptionOnly;
  command.m_max = 1;
  // The same full value that made the toggle checked; without m_toggle it must not show as a
  // state.
  command.m_value = 1;
  EXPECT_EQ(Accessible(command)->role(), QAccessible::Button) << "lit or not, a command is a button";
  EXPECT_FALSE(Accessible(command)->state().checked);

  CButtonBar gauge(&parent);
  gauge.m_passive = true;
  // Set on purpose although the gauge is passive, to show that the name then leaves it out.
  gauge.m_meaning = QStringLiteral("open");
  gauge.SetWindowText(QStringLiteral("DEVICE"));
  gauge.m_textMode = kTextCaptionOnly;
  gauge.m_id = 8;
  QObject::connect(&gauge, &CButtonEx::Command, [&](int id) { commands.push_back(id); });
  QAccessibleInterface* display = Accessible(gauge);
  EXPECT_EQ(display->role(), QAccessible::StaticText);
  EXPECT_EQ(Name(gauge), "DEVICE") << "no meaning while a click does nothing";
  EXPECT_FALSE(display->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  // Called although the action is not offered, since a client could still ask for it by name.
  display->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(commands, std::vector<int>{7}) << "a display does nothing when pressed";
}

// The events the controls send, recorded in place of the platform's bridge.
struct Told {
  // Kept for the record only; the checks below read the type and do not follow this pointer.
  QObject* object;
  QAccessible::Event type;
};
// Global because Qt's update handler is a plain function pointer, with no place for a test's own
// data.
std::vector<Told> s_told;
void Record(QAccessibleEvent* event) { s_told.push_back({event->object(), event->type()}); }

// Without a screen reader (here: no accessibility bridge at all) a changing
// gauge costs nothing more than before: no name is made, nothing is told.
// What one hears as the figures change is checked over AT-SPI
// (tests/monitor/screen_reader_test.cpp).
TEST(Announcements, WithoutAScreenReaderAChangingGaugeTellsNothing) {
  testsupport::Application();
  // The test means something only while accessibility is off, so it stops here if a bridge is
  // active.
  ASSERT_FALSE(QAccessible::isActive());
  QWidget parent;
  CButtonBar gauge(&parent);
  gauge.SetWindowText(QStringLiteral("CPU"));
  CButtonBar toggle(&parent);
  toggle.m_textMode = kTextCaptionOnly;
  toggle.m_toggle = true;
  toggle.m_max = 1;
  parent.show();
  // Installed after show(), so events from showing the window are not recorded. The handler it
  // replaces is kept to be put back.
  const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(&Record);
  for (double value : {10.0, 20.0, 30.0}) {
    gauge.m_value = value;
    gauge.Invalidate();
    // Values 10, 20 and 30 give 0, 1 and 1, so the toggle's state really changes once, in the
    // second round, while the gauge's figure differs in each.
    toggle.m_value = value > 15 ? 1 : 0;
    toggle.Invalidate();
  }
  // Put back before the checks, so nothing that runs later is recorded here.
  QAccessible::installUpdateHandler(previous);
  for (const Told& t : s_told) {
    // Only these two types are refused; the list need not be empty, as Qt's own widget code may
    // send other events.
    EXPECT_FALSE(t.type == QAccessible::NameChanged || t.type == QAccessible::StateChanged)
        << std::hex << static_cast<int>(t.type);
  }
}

}  // namespace

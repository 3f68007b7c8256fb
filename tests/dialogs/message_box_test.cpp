// The confirmation box: its template, its answers and where it shows.

#include "dialogs/MessageBox.h"

#include "platform/desktop/Screen.h"
#include "resources/ConfirmTemplate.h"
#include "support/TestSupport.h"
#include "support/XServer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>

namespace {

TEST(ConfirmBoxUnits, DialogUnitsFollowTheFontsBaseUnitsSideBySide) {
  struct Case {
    int x, y, width, height, baseX, baseY;
    gdi::Rect expected;
  };
  const Case cases[] = {
      {7, 7, 109, 26, 6, 12, {10, 10, 174, 49}},  // each side truncated on its own
      {7, 35, 109, 17, 6, 12, {10, 52, 174, 78}},
      {0, 0, 123, 59, 6, 12, {0, 0, 184, 88}},
      {7, 7, 109, 26, 4, 8, {7, 7, 116, 33}},  // base units of 4 x 8: one pixel per unit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DluToPixels(c.x, c.y, c.width, c.height, c.baseX, c.baseY), c.expected) << c.x << "," << c.y;
  }
}

TEST(ConfirmBoxPlace, CentredOverTheOwnerAndKeptOnItsScreen) {
  const std::vector<gdi::Rect> one{{0, 0, 1280, 800}};
  const std::vector<gdi::Rect> two{{0, 0, 1280, 800}, {1280, 0, 3200, 1080}};
  const gdi::Rect centre{398, 338, 882, 462};
  const gdi::Rect partlyRight{1200, 10, 1684, 134};
  const gdi::Rect partlyLeft{-50, 10, 434, 134};
  const gdi::Rect onSecond{2000, 500, 2484, 624};
  const gdi::Rect cornerOfSecond{3000, 1000, 3484, 1124};
  struct Case {
    const char* what;
    const gdi::Rect* owner;
    const std::vector<gdi::Rect>& screens;
    gdi::Rect expected;
  };
  const Case cases[] = {
      {"centred over the panel", &centre, one, {540, 350, 740, 450}},
      {"panel partly off the right edge", &partlyRight, one, {1080, 22, 1280, 122}},
      {"panel partly off the left edge", &partlyLeft, one, {92, 22, 292, 122}},
      {"panel on the second screen", &onSecond, two, {2142, 512, 2342, 612}},
      {"panel's centre off every screen", &cornerOfSecond, two, {1080, 700, 1280, 800}},
      {"no owner", nullptr, one, {540, 350, 740, 450}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceOverOwner(c.owner, 200, 100, c.screens), c.expected) << c.what;
  const std::vector<gdi::Rect> tiny{{0, 0, 100, 100}};
  EXPECT_EQ(PlaceOverOwner(nullptr, 200, 150, tiny), (gdi::Rect{0, 0, 200, 150})) << "too big: top-left on the screen";
}

// The shaded face is its colour in its middle row (left of the caption);
// within a few steps of it where the face has no row exactly in the middle.
bool FaceNear(QWidget& button, gdi::COLORREF face) {
  const QImage image = button.grab().toImage();
  const gdi::COLORREF seen = gdi::FromQColor(QColor(image.pixel(3, (image.height() - 2) / 2)));
  const auto near = [](int a, int b) { return a - b <= 8 && b - a <= 8; };
  return near(gdi::GetRValue(seen), gdi::GetRValue(face)) && near(gdi::GetGValue(seen), gdi::GetGValue(face)) &&
         near(gdi::GetBValue(seen), gdi::GetBValue(face));
}

enum class Reply { Ok, CancelButton, Escape, CloseBox, Enter, KeypadEnter, EnterOnCancel };

struct Key {
  int key;
  Qt::KeyboardModifiers modifiers;
};

// The key a reply sends to the focused control.
Key KeyOf(Reply reply) {
  switch (reply) {
    case Reply::KeypadEnter: return {Qt::Key_Enter, Qt::KeypadModifier};
    case Reply::Escape: return {Qt::Key_Escape, Qt::NoModifier};
    default: return {Qt::Key_Return, Qt::NoModifier};
  }
}

// Runs the box over `owner`, calling `look` once it is up and then giving
// `reply`; returns DoModal's code. A key that does not end the box leaves
// it to the cancel button a moment later.
int RunBox(QWidget& owner, Reply reply, const std::function<void(CMessageBox&)>& look = {}) {
  CMessageBox box(QStringLiteral("シャットダウンしますよ？"), &owner);
  box.m_ok.SetColors(0x00000000, 0x00A0A0FF);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget() != &box || !box.isVisible()) return;
    poll.stop();
    if (look) look(box);
    if (reply == Reply::EnterOnCancel) box.m_cancel.setFocus();
    QWidget* focus = box.focusWidget() != nullptr ? box.focusWidget() : &box;
    switch (reply) {
      case Reply::Ok: box.m_ok.click(); break;
      case Reply::CancelButton: box.m_cancel.click(); break;
      case Reply::CloseBox: box.close(); break;
      default: {
        const Key key = KeyOf(reply);
        QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers);
        QCoreApplication::sendEvent(focus, &press);
        QTimer::singleShot(50, &box, [&box] { box.m_cancel.click(); });
        break;
      }
    }
  });
  poll.start(5);
  return box.DoModal();
}

class ConfirmBox : public ::testing::Test {
 protected:
  void SetUp() override {
    owner.setGeometry(398, 338, 484, 124);
    owner.show();
  }
  platform::FixedScreen screen{1280, 800};
  platform::ScopedService<platform::Screen> installed{screen};
  QApplication& app = testsupport::Application();
  QWidget owner;
};

TEST_F(ConfirmBox, OnlyTheOkButtonMeansYes) {
  struct Case {
    Reply reply;
    int code;
  };
  const Case cases[] = {
      {Reply::Ok, CMessageBox::IDOK},
      {Reply::CancelButton, CMessageBox::IDCANCEL},
      {Reply::Escape, 0},
      {Reply::CloseBox, 0},
      // Enter chooses the default button, the question, wherever the focus is.
      {Reply::Enter, CMessageBox::IDOK},
      {Reply::KeypadEnter, CMessageBox::IDOK},
      {Reply::EnterOnCancel, CMessageBox::IDOK},
  };
  for (const Case& c : cases) EXPECT_EQ(RunBox(owner, c.reply), c.code) << static_cast<int>(c.reply);
}

TEST_F(ConfirmBox, BuiltFromItsTemplateWithTheQuestionOnTheBigButton) {
  bool looked = false;
  RunBox(owner, Reply::CancelButton, [&](CMessageBox& box) {
    looked = true;
    const QFontMetrics metrics(box.font());
    const int bx = metrics.averageCharWidth();
    const int by = metrics.height();
    const gdi::Rect client = DluToPixels(0, 0, kConfirmTemplate.widthDlu, kConfirmTemplate.heightDlu, bx, by);
    EXPECT_EQ(box.size(), QSize(client.Width(), client.Height()));
    EXPECT_EQ(gdi::Rect::FromQRect(box.m_ok.geometry()), DluToPixels(7, 7, 109, 26, bx, by));
    EXPECT_EQ(gdi::Rect::FromQRect(box.m_cancel.geometry()), DluToPixels(7, 35, 109, 17, bx, by));
    EXPECT_EQ(box.m_ok.GetWindowText(), QStringLiteral("シャットダウンしますよ？"));
    EXPECT_EQ(box.m_cancel.GetWindowText(), QStringLiteral("やっぱりやめる"));
    EXPECT_EQ(box.m_ok.m_id, CMessageBox::IDOK);
    EXPECT_EQ(box.m_cancel.m_id, CMessageBox::IDCANCEL);
    EXPECT_TRUE(box.windowTitle().isEmpty());
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(box.isModal());
    EXPECT_EQ(box.parentWidget(), &owner);
    EXPECT_EQ(box.focusWidget(), &box.m_ok);
    const gdi::Rect ownerFrame = gdi::Rect::FromQRect(owner.frameGeometry());
    EXPECT_EQ(box.frameGeometry().topLeft(),
              PlaceOverOwner(&ownerFrame, box.width(), box.height(), gdi::FromQRects(screen.Geometries()))
                  .ToQRect()
                  .topLeft());
    // The face of the question in the pressed button's colour, the cancel
    // button in the system's.
    EXPECT_TRUE(FaceNear(box.m_ok, 0x00A0A0FF));
    EXPECT_TRUE(FaceNear(box.m_cancel, gdi::GetSysColor(gdi::COLOR_BTNFACE)));
  });
  EXPECT_TRUE(looked);
}

}  // namespace

namespace {

// The first line of a file that starts with prefix; empty while there is
// none.
std::string LineStarting(const std::filesystem::path& path, const std::string& prefix) {
  std::istringstream text(testsupport::ReadFile(path));
  for (std::string line; std::getline(text, line);) {
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return {};
}

// What xprop prints after "NAME(TYPE) = " up to the end of the line; "?"
// when the property is not set.
std::string PropertyText(const std::string& xprop, const std::string& property) {
  const std::string head = property + " = ";
  const std::size_t at = xprop.find(head);
  if (at == std::string::npos) return "?";
  return xprop.substr(at + head.size(), xprop.find('\n', at) - at - head.size());
}

// Qt gives an empty title the application's name; the box's window must
// carry the empty caption itself, and the window manager show nothing.
TEST(ConfirmBoxOnX11, TheWindowSystemSeesTheEmptyCaption) {
  for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xprop"}) {
    if (::access(tool, X_OK) != 0) GTEST_SKIP() << "no " << tool;
  }
  testsupport::XServer server(1280, 800, true);
  ASSERT_TRUE(server.Ready()) << server.Logs();
  testsupport::TempDir dir;
  const std::filesystem::path output = dir / "box.log";
  server.Start({LUMIVEX_CONFIRM_BOX_WINDOW},
               {"QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lumivex-test-session"},
               output.string());
  std::string id;
  ASSERT_TRUE(
      testsupport::WaitFor([&] { return !(id = LineStarting(output, "0x")).empty(); }, std::chrono::seconds(10)))
      << testsupport::ReadFile(output);
  // Once openbox manages the window it has set its WM_STATE and, from the
  // title, the name it shows.
  std::string properties;
  const bool managed = testsupport::WaitFor(
      [&] {
        properties = server.Run({"/usr/bin/xprop", "-id", id, "WM_STATE", "_NET_WM_NAME", "WM_NAME",
                                 "_NET_WM_VISIBLE_NAME", "WM_TRANSIENT_FOR"});
        return properties.find("WM_STATE(WM_STATE)") != std::string::npos;
      },
      std::chrono::seconds(10));
  ASSERT_TRUE(managed) << properties << server.Logs();
  EXPECT_EQ(PropertyText(properties, "_NET_WM_NAME(UTF8_STRING)"), "") << properties;
  EXPECT_EQ(PropertyText(properties, "WM_NAME(STRING)"), "") << properties;
  // What openbox shows in the title bar.
  EXPECT_EQ(PropertyText(properties, "_NET_WM_VISIBLE_NAME(UTF8_STRING)"), "") << properties;
  EXPECT_EQ(properties.find("lumivex"), std::string::npos) << properties;
}

}  // namespace

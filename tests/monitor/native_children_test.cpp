// The panel's controls are drawn by Qt inside the panel's one native window.
// A box, a dialog or the menu opened over it must leave them so: Qt answers
// a window over the panel that is marked native by making every child of the
// panel a native window of its own, for the rest of the panel's life.

#include "PanelOpenings.h"
#include "support/MonitorHarness.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using panelopenings::kOpenings;

TEST(PanelControls, StayAlienAfterEveryBoxDialogAndMenu) {
  testsupport::MonitorHarness harness;
  auto window = harness.Create();
  window->show();
  ASSERT_EQ(panelopenings::NativeDescendants(*window), 0);
  for (const panelopenings::Opening& opening : kOpenings) {
    SCOPED_TRACE(opening.name);
    EXPECT_TRUE(panelopenings::OpenAndAnswer(*window, opening)) << "nothing of the kind opened";
    EXPECT_EQ(panelopenings::NativeDescendants(*window), 0);
  }
}

struct Line {
  std::string name;
  int answered = -1;
  int native = -1;
  int serverChildren = -1;
};

std::vector<Line> Lines(const std::string& text) {
  std::vector<Line> lines;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) {
    Line line;
    const std::size_t tab = row.find('\t');
    if (tab == std::string::npos) continue;
    line.name = row.substr(0, tab);
    if (std::sscanf(row.c_str() + tab + 1, "%d\t%d\t%d", &line.answered, &line.native, &line.serverChildren) != 3)
      continue;
    lines.push_back(line);
  }
  return lines;
}

// On a real X server the window system sees it too: the panel's window has
// no more child windows after each opening than it had when first shown.
TEST(PanelControlsOnX11, TheServerListsNoWindowsOfThemAfterEveryBoxDialogAndMenu) {
  if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
  testsupport::XServer server(1280, 800, false);
  ASSERT_TRUE(server.Ready()) << server.Logs();
  testsupport::TempDir dir;
  const std::filesystem::path output = dir / "window.log";
  const pid_t pid = server.Start(
      {LUMIVEX_NATIVE_CHILDREN_WINDOW},
      {"QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lumivex-test-session"}, output.string());
  ASSERT_GT(pid, 0);
  const bool ended = testsupport::WaitFor(
      [&] { return testsupport::ReadFile(output).find("\nend\n") != std::string::npos; }, std::chrono::seconds(8));
  // Its own end removes its fixture folder.
  int status = 0;
  if (ended) ::waitpid(pid, &status, 0);
  const std::string text = testsupport::ReadFile(output);
  ASSERT_TRUE(ended) << text << server.Logs();
  const std::vector<Line> lines = Lines(text);
  ASSERT_EQ(lines.size(), std::size(kOpenings) + 1) << text;
  const Line& shown = lines.front();
  EXPECT_EQ(shown.native, 0) << text;
  ASSERT_GE(shown.serverChildren, 0) << text;
  for (std::size_t i = 0; i < std::size(kOpenings); ++i) {
    const Line& line = lines[i + 1];
    SCOPED_TRACE(kOpenings[i].name);
    EXPECT_EQ(line.name, kOpenings[i].name);
    EXPECT_EQ(line.answered, 1) << "nothing of the kind opened";
    EXPECT_EQ(line.native, 0);
    EXPECT_EQ(line.serverChildren, shown.serverChildren);
  }
}

}  // namespace

// The panel as a screen reader hears it, over AT-SPI as on a desktop: the
// window on a private Xvfb with the toolkit's accessibility on, the
// accessibility bus and its registry beside a private session bus, and
// pyatspi (what Orca is written with) reading the panel and listening to
// what it tells as its figures change.

#include "monitor/LumivexDlg.h"

#include "battery/fixtures/SupplyTree.h"
#include "resources/ResourceIds.h"
#include "support/DbusRig.h"
#include "support/EventLoop.h"
#include "support/InLanguage.h"
#include "support/MonitorHarness.h"
#include "support/XServer.h"

#include <QAccessible>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::RunEventsFor;
using testsupport::RunEventsUntil;

constexpr char kChild[] = "LUMIVEX_TEST_SCREEN_READER";
const std::filesystem::path kScript =
    std::filesystem::path(LUMIVEX_TEST_SOURCE_DIR) / "support" / "atspi" / "screen_reader.py";

// at-spi2-core and python3-pyatspi (scripts/deps.sh test) are there.
bool ScreenReaderRig() {
  return ::access("/usr/libexec/at-spi-bus-launcher", X_OK) == 0 &&
         ::access("/usr/libexec/at-spi2-registryd", X_OK) == 0 &&
         QProcess::execute(QStringLiteral("/usr/bin/python3"), {"-c", "import pyatspi"}) == 0;
}

std::vector<std::string> Lines(const QByteArray& output) {
  std::vector<std::string> lines;
  std::istringstream in(output.toStdString());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The script run to its end while the event loop answers its questions.
std::vector<std::string> Tree() {
  QProcess script;
  script.start(QStringLiteral("/usr/bin/python3"),
               {QString::fromStdString(kScript.string()), "tree", QString::number(::getpid())});
  RunEventsUntil([&] { return script.state() == QProcess::NotRunning; }, 8000);
  return Lines(script.readAllStandardOutput());
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Show(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

class ScreenReader : public testing::Test {
 protected:
  // In the child on Xvfb: the accessibility bus up, and the panel shown in
  // English over a battery holding that energy. Skips where the rig has no
  // AT-SPI.
  void ShowPanel(long long energyNow) {
    if (!ScreenReaderRig()) GTEST_SKIP() << "at-spi2-core or python3-pyatspi missing (scripts/deps.sh test)";
    rig.emplace();
    ASSERT_TRUE(rig->StartAccessibilityBus()) << rig->Logs();
    harness.emplace();
    english.emplace(language::Language::English);
    WriteBattery(energyNow);
    window = harness->Create();
    window->show();
    ASSERT_TRUE(RunEventsUntil([] { return QAccessible::isActive(); })) << "the toolkit never found the bus";
    window->OnCommand(IDC_ZONE_BATTERY);
  }
  bool Stopped() const { return IsSkipped() || HasFatalFailure(); }
  void WriteBattery(long long energyNow) const {
    const std::filesystem::path supply = harness->dir / "power_supply" / "BAT0";
    std::filesystem::create_directories(supply);
    for (const batterytest::Attribute& a : batterytest::With(
             batterytest::EnergyBattery(),
             {{"status", "Discharging"}, {"energy_full", "100000000"}, {"energy_now", std::to_string(energyNow)}}))
      testsupport::WriteFile(supply / a.name, a.value + "\n");
  }
  void Tick() { window->OnTimer(CLumivexDlg::kTimerId); }

  std::optional<testsupport::DbusRig> rig;
  std::optional<testsupport::MonitorHarness> harness;
  std::optional<testsupport::InLanguage> english;
  std::unique_ptr<CLumivexDlg> window;
};

constexpr const char* kAccessibilityOn = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1";

// Each gauge is heard with its figure, each button with what it does, each
// toggle as a check box that says whether it is lit.
TEST_F(ScreenReader, HearsEveryFigureAndWhatEachButtonDoes) {
  if (testsupport::RanOnXvfb(kChild, {kAccessibilityOn})) return;
  ShowPanel(66666667);
  if (Stopped()) return;
  Tick();
  const std::vector<std::string> heard = Tree();
  EXPECT_TRUE(Has(heard, "push button\tREST 66.67%: open the battery list and the measurement\t0\t1")) << Show(heard);
  EXPECT_TRUE(Has(heard, "label\tMEM 50%\t0\t0")) << "a display is text; the COUNTER zone is closed\n" << Show(heard);
  EXPECT_TRUE(Has(heard, "push button\tSLEEP: sleep now\t0\t0")) << Show(heard);
  EXPECT_TRUE(Has(heard, "check box\tBATTERY: open or close the battery column\t1\t1")) << Show(heard);
  EXPECT_TRUE(Has(heard, "check box\tPLAN: open or close the power plan column\t0\t1")) << Show(heard);
  for (const std::string& line : heard) {
    EXPECT_NE(line.rfind("push button\tREST\t", 0), 0u) << "the caption alone";
  }
}

// A changed figure is told once, as the new name; a figure that stays as it
// was tells nothing, however often the tick runs; a toggle lit is told.
TEST_F(ScreenReader, IsToldOfEachChangedFigureOnce) {
  if (testsupport::RanOnXvfb(kChild, {kAccessibilityOn})) return;
  ShowPanel(80000000);
  if (Stopped()) return;
  window->OnCommand(IDC_ZONE_COUNTER);
  Tick();
  // As a reader does, it looks at the panel before it listens.
  ASSERT_FALSE(Tree().empty());

  QProcess listener;
  listener.start(QStringLiteral("/usr/bin/python3"),
                 {QString::fromStdString(kScript.string()), "listen", QString::number(::getpid()), "3"});
  QByteArray output;
  ASSERT_TRUE(RunEventsUntil(
      [&] {
        output += listener.readAllStandardOutput();
        return output.contains("ready") || listener.state() == QProcess::NotRunning;
      },
      8000));
  RunEventsFor(300);
  for (int i = 0; i < 3; ++i) Tick();  // nothing changes
  WriteBattery(79000000);
  for (int i = 0; i < 3; ++i) Tick();
  window->OnCommand(IDC_ZONE_PLAN);  // a toggle lit
  RunEventsUntil([&] { return listener.state() == QProcess::NotRunning; }, 8000);
  output += listener.readAllStandardOutput();
  const std::vector<std::string> told = Lines(output);
  std::vector<std::string> rest;
  for (const std::string& line : told) {
    if (line.find("REST") != std::string::npos) rest.push_back(line);
  }
  EXPECT_EQ(rest, (std::vector<std::string>{"name\tREST 79.00%: open the battery list and the measurement"}))
      << Show(told);
  EXPECT_TRUE(Has(told, "checked\tPLAN: open or close the power plan column\t1")) << Show(told);
  for (const std::string& line : told) {
    EXPECT_EQ(line.find("MEM"), std::string::npos) << "memory did not change: " << line;
  }
}

}  // namespace

#include "MonitorHarness.h"

#include "monitor/LumivexDlg.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>

namespace testsupport {
namespace {

// The power_supply folder stays empty, so there is no battery until a test adds one.
std::filesystem::path MakeFixtureTree(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "proc");
  std::filesystem::create_directories(dir / "power_supply");
  WriteFile(dir / "proc" / "stat", "cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 100 0 100 800 0 0 0 0 0 0\n");
  WriteFile(dir / "proc" / "meminfo",
            "MemTotal:        8000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\n");
  return dir;
}

// Hands the folder back so that the constructor can call this inside its first adapter's
// initialiser, before the other adapters are given their paths.
const std::filesystem::path& Prepared(const std::filesystem::path& dir) {
  MakeFixtureTree(dir);
  // No system bus unless a rig has set one up: the power profiles then read
  // as unknown, quickly.
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumivex-test-bus", 0);
  return dir;
}

}  // namespace

// Only adding and deleting reach the shared log; changes go into the fields. The flags tell which
// parts of the data count, so a text not flagged keeps its earlier value.
bool RecordingNotificationArea::NotifyIcon(platform::NotifyMessage message, const platform::NotifyIconData& data) {
  switch (message) {
    case platform::NotifyMessage::Add: m_log.push_back("tray-add"); break;
    case platform::NotifyMessage::Modify:
      if (data.uFlags & platform::NIF_TIP) tip = data.szTip;
      if (data.uFlags & platform::NIF_ICON) ++iconChanges;
      if (data.uFlags & platform::NIF_TIP_DESCRIPTION) tipDescription = data.szTipDescription;
      if (data.uFlags & platform::NIF_TIP_LINE) {
        tipLine = data.szTipLine;
        ++tipLineChanges;
      }
      if (data.uFlags & platform::NIF_INFO) balloons.emplace_back(data.szInfo, data.szInfoTitle);
      break;
    case platform::NotifyMessage::Delete: m_log.push_back("tray-delete"); break;
  }
  return true;
}

// The list keeps each call, but a slot holds only its latest action, the one Choose can run.
void RecordingNotificationSlots::Show(int slot, const QString& title, const QString& text,
                                      platform::DesktopNotifications::Urgency urgency,
                                      const platform::NotificationAction& action) {
  calls.push_back({false, slot, title, text, urgency, action.label});
  m_actions[slot] = action;
}

void RecordingNotificationSlots::Close(int slot) {
  calls.push_back({true, slot, {}, {}, {}, {}});
  m_actions.erase(slot);
}

std::vector<QString> RecordingNotificationSlots::Titles() const {
  std::vector<QString> titles;
  for (const Call& call : calls) {
    if (!call.close) titles.push_back(call.title);
  }
  return titles;
}

std::vector<QString> RecordingNotificationSlots::Texts() const {
  std::vector<QString> texts;
  for (const Call& call : calls) {
    if (!call.close) texts.push_back(call.text);
  }
  return texts;
}

// Refuses when the slot was closed or never shown, or when its action lacks a label, a context or
// a callback.
bool RecordingNotificationSlots::Choose(int slot) {
  const auto found = m_actions.find(slot);
  if (found == m_actions.end() || found->second.label.isEmpty() || !found->second.context || !found->second.chosen)
    return false;
  // Runs a copy, because the callback may show or close the same slot and so replace or erase the
  // stored action.
  const platform::NotificationAction action = found->second;
  action.chosen();
  return true;
}

MonitorHarness::MonitorHarness(int screenWidth, int screenHeight)
    : m_process((Prepared(dir.Path()) / "lumivex").string()),
      m_screen(screenWidth, screenHeight),
      m_battery((dir.Path() / "power_supply").string()),
      m_counters(dir.Path() / "proc", log),
      m_memory(dir.Path() / "proc"),
      m_tray(log),
      m_processService(m_process),
      m_screenService(m_screen),
      m_batteryService(m_battery),
      m_counterService(m_counters),
      m_memoryService(m_memory),
      m_trayService(m_tray) {
  // Held in an optional, unlike the services above, so that UseDesktopTray can take it down and
  // put another in its place.
  m_alertsService.emplace(m_alerts);
  Application();
}

MonitorHarness::~MonitorHarness() = default;

std::unique_ptr<CLumivexDlg> MonitorHarness::Create() { return std::make_unique<CLumivexDlg>(); }

// Each service is dropped before the object it refers to is replaced, which keeps the order right
// on a second call too. The recording tray's own service stays registered underneath.
void MonitorHarness::UseDesktopTray() {
  m_alertsService.reset();
  m_desktopAlerts = platform::MakeBusNotificationSlots();
  m_alertsService.emplace(*m_desktopAlerts);
  m_desktopTrayService.reset();
  m_desktopTray = platform::MakeDesktopNotificationArea();
  m_desktopTrayService.emplace(*m_desktopTray);
}

// Red goes in the lowest byte and alpha is dropped: red 0x11, green 0x22, blue 0x33 gives
// 0x00332211.
std::uint32_t PixelAt(const QImage& image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  return static_cast<std::uint32_t>(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16));
}

}  // namespace testsupport

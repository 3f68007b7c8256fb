#pragma once
// Builds the monitor window in a test process with every adapter pointed at
// fixtures: the executable in a temporary directory (so the settings file is
// there), a fixed primary screen, fixture /proc and power_supply trees, a
// tray that records what is asked of it, and no reachable system bus.

#include "TestSupport.h"

#include "platform/Process.h"
#include "platform/dbus/NotificationSlots.h"
#include "platform/desktop/NotificationArea.h"
#include "platform/desktop/Screen.h"
#include "platform/proc/MemoryStatus.h"
#include "platform/proc/PerformanceCounters.h"
#include "platform/sysfs/BatteryClass.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CLumivexDlg;

namespace testsupport {

// Remembers the calls made of the tray, in order, as "add", "modify",
// "delete"; succeeds like a tray that is there.
class RecordingNotificationArea final : public platform::NotificationArea {
 public:
  explicit RecordingNotificationArea(std::vector<std::string>& log) : m_log(log) {}
  bool NotifyIcon(platform::NotifyMessage message, const platform::NotifyIconData& data) override;
  std::uint32_t LastError() const override { return 0; }
  void SetSink(platform::NotifyIconSink*) override {}
  QString tip;
  QString tipDescription;
  QString tipLine;
  int tipLineChanges = 0;
  // Text and title of every balloon asked for, in order.
  std::vector<std::pair<QString, QString>> balloons;
  // Pictures sent after the icon was added.
  int iconChanges = 0;

 private:
  std::vector<std::string>& m_log;
};

// Remembers the alerts' notifications asked for, in order, with the label
// of each one's action; the action of a slot's last notification can be
// chosen as a user would.
class RecordingNotificationSlots final : public platform::NotificationSlots {
 public:
  struct Call {
    bool close = false;
    int slot = 0;
    QString title;
    QString text;
    platform::DesktopNotifications::Urgency urgency = platform::DesktopNotifications::Urgency::Normal;
    QString action;
  };
  void Show(int slot, const QString& title, const QString& text, platform::DesktopNotifications::Urgency urgency,
            const platform::NotificationAction& action) override;
  void Close(int slot) override;
  // The titles of the notifications shown, in order.
  std::vector<QString> Titles() const;
  // The texts of the notifications shown, in order.
  std::vector<QString> Texts() const;
  // Chooses the action of the slot's notification shown last, as its server
  // would tell; false when it offers none.
  bool Choose(int slot);
  std::vector<Call> calls;

 private:
  std::map<int, platform::NotificationAction> m_actions;
};

// The real /proc counters over a fixture tree that also logs the closing
// of queries.
class LoggingCounters final : public platform::PerformanceCounters {
 public:
  LoggingCounters(const std::filesystem::path& procRoot, std::vector<std::string>& log)
      : m_real(procRoot), m_log(log) {}
  platform::PDH_STATUS OpenQuery(platform::QueryHandle* q) override { return m_real.OpenQuery(q); }
  platform::PDH_STATUS AddCounter(platform::QueryHandle q, std::string_view path, platform::CounterHandle* c) override {
    return m_real.AddCounter(q, path, c);
  }
  platform::PDH_STATUS CollectQueryData(platform::QueryHandle q) override { return m_real.CollectQueryData(q); }
  platform::PDH_STATUS GetFormattedCounterValue(platform::CounterHandle c, std::uint32_t f,
                                                platform::PDH_FMT_COUNTERVALUE* v) override {
    return m_real.GetFormattedCounterValue(c, f, v);
  }
  platform::PDH_STATUS CloseQuery(platform::QueryHandle q) override {
    m_log.push_back("close-query");
    return m_real.CloseQuery(q);
  }
  std::vector<platform::CounterObject> EnumObjects() override { return m_real.EnumObjects(); }

 private:
  platform::ProcPerformanceCounters m_real;
  std::vector<std::string>& m_log;
};

class MonitorHarness {
 public:
  explicit MonitorHarness(int screenWidth = 1280, int screenHeight = 800);
  ~MonitorHarness();

  std::filesystem::path IniPath() const { return dir / "lumivex.ini"; }
  void WriteIni(const std::string& text) const { WriteFile(IniPath(), text); }
  std::string ReadIni() const { return ReadFile(IniPath()); }

  // A new monitor window, as the application constructs it (hidden).
  std::unique_ptr<CLumivexDlg> Create();

  // The desktop's tray (StatusNotifierItem, XEmbed, desktop notifications)
  // and the alerts' own desktop notifications in place of the recording
  // ones, for windows created after this call.
  void UseDesktopTray();
  RecordingNotificationArea& Tray() { return m_tray; }
  RecordingNotificationSlots& Alerts() { return m_alerts; }

  TempDir dir;
  std::vector<std::string> log;

 private:
  platform::FixedProcess m_process;
  platform::FixedScreen m_screen;
  platform::SysfsBatteryClass m_battery;
  LoggingCounters m_counters;
  platform::ProcMemoryStatus m_memory;
  RecordingNotificationArea m_tray;
  RecordingNotificationSlots m_alerts;
  platform::ScopedService<platform::Process> m_processService;
  platform::ScopedService<platform::Screen> m_screenService;
  platform::ScopedService<platform::BatteryClass> m_batteryService;
  platform::ScopedService<platform::PerformanceCounters> m_counterService;
  platform::ScopedService<platform::MemoryStatus> m_memoryService;
  platform::ScopedService<platform::NotificationArea> m_trayService;
  std::optional<platform::ScopedService<platform::NotificationSlots>> m_alertsService;
  std::unique_ptr<platform::NotificationArea> m_desktopTray;
  std::unique_ptr<platform::NotificationSlots> m_desktopAlerts;
  std::optional<platform::ScopedService<platform::NotificationArea>> m_desktopTrayService;
};

// Pixel of an image as 0x00BBGGRR.
std::uint32_t PixelAt(const QImage& image, int x, int y);

}  // namespace testsupport

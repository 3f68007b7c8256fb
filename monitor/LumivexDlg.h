#pragma once
// The monitor window: a borderless, colour-keyed panel that owns every other
// object of the program for the life of the process.

#include "battery/BatteryDevice.h"
#include "battery/BatteryMesure.h"
#include "battery/BatteryReading.h"
#include "gauges/ButtonBar.h"
#include "gauges/ButtonEx.h"
#include "gauges/Gdi.h"
#include "monitor/CounterQuery.h"
#include "monitor/DeviceColumn.h"
#include "monitor/HistoryTrack.h"
#include "monitor/NotifyIcon.h"
#include "monitor/PanelLayout.h"
#include "monitor/Placement.h"
#include "monitor/SleepTrack.h"
#include "monitor/TrayPicture.h"
#include "platform/Background.h"
#include "platform/proc/MemoryStatus.h"
#include "power/PowerDown.h"
#include "power/PowerPlans.h"
#include "rules/Alerts.h"
#include "settings/AlertSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"

#include <QBasicTimer>
#include <QIcon>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QPainter;
class QTreeWidget;
struct RuleActions;
namespace monitor {
struct Samples;
struct PanelValues;
}  // namespace monitor

class CLumivexDlg : public QWidget {
  Q_OBJECT

 public:
  static constexpr gdi::COLORREF kColorKey = 0x00FF0302;  // RGB(2,3,255)
  static constexpr int kTimerId = 0;
  static constexpr int kTimerMilliseconds = 1000;
  // The processor counter's key in the counter map, added at start-up and
  // read by the tick.
  static constexpr char kProcessorCounterKey[] = "CPU_A";

  CLumivexDlg();
  ~CLumivexDlg() override;

  // Commands of every control and menu, routed in one place.
  void OnCommand(int id);
  // The once-a-second tick (monitor/Tick.cpp).
  void OnTimer(int timerId);
  // Carries out what the rules decided (monitor/Tick.cpp).
  void ApplyRules(const RuleActions& actions);
  // The tick's readings, and the gauges set from what they show
  // (monitor/Tick.cpp).
  monitor::Samples SampleTick();
  void ApplyPanelValues(const monitor::PanelValues& values);
  // Beyond the rules: the battery and peripheral alerts, the tray icon's
  // picture and the DEVICE column (monitor/DeviceTick.cpp).
  void ApplyAlerts(const std::vector<DeviceCharge>& peripherals);
  void ApplyTrayIcon();
  void ApplyDeviceColumn(const monitor::DeviceColumn& column);
  void OnCancel();
  void OnOK() {}

  // Plan buttons (monitor/PlanCommands.cpp).
  void OnBnClickedAutoPlan();
  void OnBnClickedPlan(PlanIndex plan);
  // Sets and stores the automatic plan mode and lights AUTO.P by it.
  void SetAutoChange(bool on);

  // The battery panel and the measurement (monitor/BatteryPanel.cpp).
  void OnBnClickedRest();
  void OnBnClickedPanelClose();
  void OnBnClickedStart();
  void OnBnClickedStop();
  void OnBnClickedReset();
  void OnBnClickedAuto();
  void OnBnClickedCopy();
  void BuildBatteryList();
  void RefreshBatteryList(bool force);
  // Restarts the measurement from Reading, as before a power-down.
  void RestartMesure();

  // The battery history and the estimate (monitor/HistoryCommands.cpp).
  void TickHistory();
  // A plan asked for by a rule or a button, so that the history knows who.
  void NotePlanRequest(PlanIndex plan, const char* by);

  // Power-down actions (monitor/PowerDownCommands.cpp).
  void OnBnClickedSleep();
  void OnBnClickedSuspend();
  void OnBnClickedPowerOff();
  void OnBnClickedReboot();
  // Resumes the tick when the machine has plainly slept and woken without
  // the wake reaching us; called by every tick, suspended or not.
  void CatchMissedWake();

  // The sleep sessions (monitor/SleepCommands.cpp): watched from the start,
  // and ended by the tick once a fresh reading follows the wake.
  void WatchSleeps();
  void TickSleep();

  // Placement, hiding and the title menu (monitor/Placement.cpp).
  void OnTitleMenu();
  void OnMinimise();
  void OnRestore();
  void OnMenuExit();
  void OnMenuTopCentre();
  void OnMenuTopRight();
  void OnMenuAllowMove();
  void OnMenuFixPosition();
  void OnMenuTest();
  void OnMenuBatteryReport();
  void OnBatteryReportWritten(int outcome, const QString& path);
  // Waits for a report still being written, at the window's end.
  void FinishBatteryReport();
  void OnMenuSettings();
  // Dragging by the grip and remembering the position.
  void OnLButtonDown(const QPoint& client, const QPoint& global);
  void OnMove(int x, int y);

  // Panel layout and zones.
  void LayoutPanel();
  void ApplyZones();
  void ToggleZone(monitor::Zone zone);

  // Keeps the window shape equal to what is painted: every pixel in the
  // colour key lies outside it.
  void UpdateShape();
  QImage RenderPanel();

  // Members, in their order.
  QIcon WindowIcon;
  gdi::COLORREF BackgroundColor = kColorKey;
  gdi::Rect GripRect{1, 1, 15, 23};
  gdi::Rect TitleRect{15, 0, 103, 24};
  gdi::Rect MinimiseRect{102, 0, 120, 24};
  bool WindowActive = false;

  CButtonEx TitleButton;
  CButtonEx MinimiseButton;
  std::array<CButtonBar, 5> ZoneTabs;
  std::array<CButtonBar, 2> BatteryGauges;
  std::array<CButtonBar, 7> CounterGauges;
  std::array<bool, 7> CounterInUse{};
  std::array<CButtonBar, 7> PlanButtons;
  std::array<bool, 7> PlanInUse{};
  std::array<CButtonEx, 4> PowerButtons;
  CButtonEx PanelToggle;
  std::array<CButtonBar, 5> MesureButtons;

  std::unique_ptr<BatteryDevice> Battery;
  BatteryMesure Mesure;
  BatteryReading Reading{};
  BatteryReading PreviousReading{};
  double CapacityPercent = -1.0;
  double PreviousCapacityPercent = -1.0;
  CounterQuery Counters;
  PowerPlans Plans;
  PlanIndex CurrentPlan = kPlanNone;
  PlanIndex PreviousPlan = kPlanNone;
  // A plan of the three has been read since start.
  bool PlanKnown = false;
  // The plan the platform last told, kept while it cannot tell.
  PlanIndex PlanTold = kPlanNone;
  platform::MEMORYSTATUSEX MemoryStatus{};
  QTreeWidget* BatteryList = nullptr;
  NotifyIcon Notify;
  bool PanelExpanded = false;
  int PanelOpen = 0;
  int CollapsedHeight = 0;
  int ExpandedHeight = 0;
  int LastRefreshSecond = -1;
  int PanelWidth = 0;
  SettingsFile Ini;
  ::Settings Settings;
  bool TickSuspended = false;
  // Both clocks when the tick was suspended, and whether a sleep is awaited.
  ClockReading SuspendedAt{};
  bool AwaitingWake = false;
  std::unique_ptr<monitor::HistoryTrack> History;
  monitor::SleepTrack Sleeps;
  platform::Task ReportThread;  // writing the battery report

  // Beyond the original members: the peripherals' gauges, the settings of
  // the alerts and the tray icon, what the alerts have announced, and what
  // the tray icon and the DEVICE column show.
  std::array<CButtonBar, monitor::kDeviceRows> DeviceGauges;
  AlertSettings Alerts;
  TraySettings Tray;
  AlertState AlertsShown;
  monitor::TrayPicture TrayShown;
  std::size_t DeviceRowsInUse = 0;

  // The gauges by their role.
  CButtonBar& RestGauge() { return BatteryGauges[monitor::kRestRow]; }
  CButtonBar& RateGauge() { return BatteryGauges[monitor::kRateRow]; }
  CButtonBar& ProcessorGauge() { return CounterGauges[monitor::kProcessorRow]; }
  CButtonBar& MemoryGauge() { return CounterGauges[monitor::kMemoryRow]; }
  CButtonBar& AutoPlanButton() { return PlanButtons[monitor::kAutoPlanRow]; }
  // The lamp of plan 0, 1 or 2.
  CButtonBar& PlanLamp(PlanIndex plan) { return PlanButtons[monitor::kFirstLampRow + static_cast<std::size_t>(plan)]; }
  CButtonBar& MesureAutoButton() { return MesureButtons[monitor::kMesureAutoButton]; }
  CButtonBar& ZoneTab(monitor::Zone zone) { return ZoneTabs[monitor::IndexOf(zone)]; }
  bool ZoneOpen(monitor::Zone zone) const { return ZoneTabs[monitor::IndexOf(zone)].m_value != 0.0; }

  // The zone tabs' rectangles, remembered by the layout.
  std::array<gdi::Rect, 5> TabRect{};
  // A drag of the grip that the window manager does not run.
  PanelDrag Drag;
  // A compositing manager draws the panel: an ARGB window with transparent
  // gaps and an input shape, instead of a bounding shape (Compositor.h).
  bool Translucent = false;
  // The grip was pressed since the panel was last shown or placed: moves
  // the window system reports are the user's drag.
  bool UserMoving = false;

 signals:
  // The window is being destroyed: the application ends its event loop
  // when this is its main window.
  void WindowDestroyed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Create();
  void DoDataExchange();
  bool OnInitDialog();
  void DestroyWindow();
  void OnNcDestroy();
  bool PreTranslateMessage(QEvent* event);
  void OnEraseBkgnd(gdi::Dc& dc);
  void EraseBackground(QPainter& painter, gdi::Dc& dc);
  void DrawGrip(gdi::Dc& dc);
  void MoveWindow(int x, int y, int width, int height);
  // Resizes to the height keeping the window's place and width.
  void SetWindowHeight(int height);
  std::array<CButtonEx*, 33> Controls();

  QBasicTimer m_timer;
  bool m_destroyed = false;
};

#pragma once
// The monitor window: a borderless, colour-keyed panel that owns every other
// object of the program for the life of the process. It is the view of the
// monitor's model (monitor/model/Monitor.h): the tick and the commands
// change the model, and the window shows what the model says changed.

#include "gauges/ButtonBar.h"
#include "gauges/ButtonEx.h"
#include "gauges/Gdi.h"
#include "monitor/DeviceColumn.h"
#include "monitor/NotifyIcon.h"
#include "monitor/PanelLayout.h"
#include "monitor/Placement.h"
#include "monitor/TrayPicture.h"
#include "monitor/model/Monitor.h"
#include "platform/Background.h"
#include "power/PowerPlans.h"

#include <QBasicTimer>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QPainter;
class QTreeWidget;
namespace monitor {
struct PanelValues;
}  // namespace monitor

class CLumivexDlg : public QWidget {
  Q_OBJECT

 public:
  static constexpr gdi::COLORREF kColorKey = 0x00FF0302;  // RGB(2,3,255)
  static constexpr int kTimerId = 0;
  static constexpr int kTimerMilliseconds = 1000;

  CLumivexDlg();
  ~CLumivexDlg() override;

  // Commands of every control and menu, routed in one place.
  void OnCommand(int id);
  // The once-a-second tick (monitor/Tick.cpp): the model's tick, then what
  // it says shown.
  void OnTimer(int timerId);
  void OnCancel();
  void OnOK() {}

  // Plan buttons (monitor/PlanCommands.cpp).
  void OnBnClickedAutoPlan();
  void OnBnClickedPlan(PlanIndex plan);
  // Sets and stores the automatic plan mode and lights AUTO.P by it.
  void SetAutoChange(bool on);
  // Lights AUTO.P by the automatic plan mode.
  void ShowAutoChange();

  // The battery panel and the measurement (monitor/BatteryPanel.cpp).
  void OnBnClickedRest();
  void OnBnClickedPanelClose();
  void OnBnClickedStart();
  void OnBnClickedStop();
  void OnBnClickedReset();
  void OnBnClickedAuto();
  void OnBnClickedCopy();
  void BuildBatteryList();
  // The list with the model's figures now: forced, or at seconds 0, 10,
  // ..., 50, once each.
  void RefreshBatteryList(bool force);

  // Power-down actions, once confirmed (monitor/PowerDownCommands.cpp).
  void OnBnClickedSleep();
  void OnBnClickedSuspend();
  void OnBnClickedPowerOff();
  void OnBnClickedReboot();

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
  // The title menu from the tray icon: exported for a panel that shows it
  // itself, popped up at a point of the screen for one that asks, its
  // commands routed as the title menu's.
  void OfferTrayMenu();
  void OnTrayMenu(const QPoint& at);
  bool TrayMenuUp() const { return m_trayMenu != nullptr && m_trayMenu->isVisible(); }
  void OnTrayCommand(int id);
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

  QTreeWidget* BatteryList = nullptr;
  NotifyIcon Notify;
  bool PanelExpanded = false;
  int PanelOpen = 0;
  int CollapsedHeight = 0;
  int ExpandedHeight = 0;
  int LastRefreshSecond = -1;
  int PanelWidth = 0;

  // The model the window shows: the settings, the readings and every other
  // figure of the tick.
  monitor::Monitor& Model() { return m_model; }
  const monitor::Monitor& Model() const { return m_model; }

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
  // Beyond the original controls: the peripherals' gauges of the DEVICE
  // zone, and how many of them are in use.
  std::array<CButtonBar, monitor::kDeviceRows>& DeviceGauges() { return m_deviceGauges; }
  std::size_t DeviceRowsInUse() const { return m_deviceRowsInUse; }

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
  // What the model's tick said, shown (monitor/Tick.cpp).
  void ApplyPanelValues(const monitor::PanelValues& values);
  void ApplyTick(const monitor::TickResult& tick);
  void ApplyNotices(const std::vector<monitor::Notice>& notices);
  void ApplyAlerts(const std::vector<monitor::AlertNotice>& alerts);
  void ApplyTrayIcon();
  void ApplyDeviceColumn(const monitor::DeviceColumn& column);
  void ShowBatteryList(const monitor::ListFigures& figures);
  // The second of the minute when the list's timed refresh is due, else -1.
  int TimedRefreshSecond() const;

  monitor::Monitor m_model;
  QBasicTimer m_timer;
  bool m_destroyed = false;
  std::array<CButtonBar, monitor::kDeviceRows> m_deviceGauges;
  std::size_t m_deviceRowsInUse = 0;
  // What the tray icon shows.
  monitor::TrayPicture m_trayShown;
  platform::Task m_reportTask;  // writing the battery report
  // The zone tabs' rectangles, remembered by the layout.
  std::array<gdi::Rect, 5> m_tabRect{};
  // A drag of the grip that the window manager does not run.
  PanelDrag m_drag;
  // A compositing manager draws the panel: an ARGB window with transparent
  // gaps, shaped and with an input shape as well (Compositor.h).
  bool m_translucent = false;
  // The grip was pressed since the panel was last shown or placed: moves
  // the window system reports are the user's drag.
  bool m_userMoving = false;
  // The title menu popped up from the tray icon, while it is up; a command
  // of the tray's on its way to OnCommand.
  QPointer<QMenu> m_trayMenu;
  bool m_trayCommandPosted = false;
};

#include "monitor/LumivexDlg.h"

#include "battery/MesureFile.h"
#include "platform/Clock.h"
#include "platform/dbus/Logind.h"
#include "platform/dbus/UPowerDevices.h"
#include "platform/desktop/Compositor.h"
#include "platform/desktop/Screen.h"
#include "platform/desktop/TaskbarHints.h"
#include "resources/DialogTemplates.h"
#include "resources/Icons.h"
#include "resources/ResourceIds.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QTreeWidget>

namespace {

constexpr char kProcessorCounterPath[] = "\\Processor(_Total)\\% Processor Time";

}  // namespace

CLumivexDlg::CLumivexDlg() : QWidget(nullptr) {
  // The controls, the model (with the measurement record, the counter
  // query, the plans and the settings file) and the icon record are
  // members and exist by now; the model has read the settings.
  if (!m_model.Settings().CanMove) TitleRect.left = 0;
  connect(&m_model, &monitor::Monitor::ListChanged, this, [this] { RefreshBatteryList(true); });

  Create();

  const int width = PanelWidth;
  const int height = CollapsedHeight;
  const platform::Screen& screens = platform::Service<platform::Screen>::Get();
  const platform::ScreenSize screen = screens.PrimarySize();
  // The primary screen need not be at the desktop's origin on this desktop.
  const std::vector<gdi::Rect> geometries = gdi::FromQRects(screens.Geometries());
  const gdi::Rect primary = geometries.empty() ? gdi::Rect{} : geometries.front();
  const int x0 = primary.left + (screen.width - width) / 2;
  const int y0 = primary.top + (screen.height - height) / 2;
  int x = x0;
  int y = y0;
  m_model.Ini().ReadInt(SettingsKeys::kMainWindow, SettingsKeys::kXPosition, x0, x);
  m_model.Ini().ReadInt(SettingsKeys::kMainWindow, SettingsKeys::kYPosition, y0, y);
  const PanelOrigin at = PlaceAtStart({x, y}, width, height, geometries);
  MoveWindow(at.x, at.y, width, height);
}

CLumivexDlg::~CLumivexDlg() {
  FinishBatteryReport();
  qApp->removeEventFilter(this);
  Notify.LastBalloonText.clear();
  delete BatteryList;
  BatteryList = nullptr;
  // The model (closing the counter query) and the controls go with the
  // members, in the reverse of their order.
}

std::array<CButtonEx*, 33> CLumivexDlg::Controls() {
  std::array<CButtonEx*, 33> all{};
  std::size_t n = 0;
  all[n++] = &TitleButton;
  all[n++] = &MinimiseButton;
  for (auto& c : ZoneTabs) all[n++] = &c;
  for (auto& c : BatteryGauges) all[n++] = &c;
  for (auto& c : CounterGauges) all[n++] = &c;
  for (auto& c : PlanButtons) all[n++] = &c;
  for (auto& c : PowerButtons) all[n++] = &c;
  all[n++] = &PanelToggle;
  for (auto& c : MesureButtons) all[n++] = &c;
  return all;
}

void CLumivexDlg::Create() {
  // A popup without caption or border that has no taskbar entry and is not
  // shown until the application shows it.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::Tool);
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Decided before the native window exists: its visual depends on it.
  m_translucent = platform::UseTranslucentPanel(platform::ProbeCompositor());
  if (m_translucent) setAttribute(Qt::WA_TranslucentBackground);
  platform::KeepOffTaskbar(*this);
  setFont(PanelFont());
  const QFontMetrics metrics(font());
  resize(kMonitorTemplate.widthDlu * metrics.averageCharWidth() / 4, kMonitorTemplate.heightDlu * metrics.height() / 8);
  qApp->installEventFilter(this);
  DoDataExchange();
  OnInitDialog();
}

void CLumivexDlg::DoDataExchange() {
  const std::array<CButtonEx*, 33> controls = Controls();
  std::size_t next = 0;
  for (const ControlTemplate& t : kMonitorControls) {
    if (t.kind == ControlKind::List) {
      BatteryList = new QTreeWidget(this);
      BatteryList->setHeaderHidden(true);
      BatteryList->setRootIsDecorated(false);
      BatteryList->setSelectionMode(QAbstractItemView::SingleSelection);
      BatteryList->show();
      continue;
    }
    CButtonEx* control = controls[next++];
    control->setParent(this);
    control->m_id = t.id;
    control->SetWindowText(QCoreApplication::translate("Lumivex", t.caption));
    if (const char* meaning = monitor::ControlMeaning(t.id))
      control->m_meaning = QCoreApplication::translate("Lumivex", meaning);
    connect(control, &CButtonEx::Command, this, &CLumivexDlg::OnCommand);
    control->show();
  }
}

bool CLumivexDlg::OnInitDialog() {
  // The icon's nine pictures are drawn once the window shows; it has no
  // caption or taskbar entry to show them before.
  QTimer::singleShot(0, this, [this] {
    WindowIcon = LoadWindowIcon();
    setWindowIcon(WindowIcon);
  });
  Notify.Add(this, LoadNotifyIcon());
  OfferTrayMenu();
  m_model.LoadMesure();
  m_model.ReadMemoryStatus();

  for (CButtonBar& gauge : m_deviceGauges) gauge.setParent(this);
  LayoutPanel();
  for (monitor::Zone zone : monitor::kZones) {
    double shown = 0.0;
    m_model.Ini().ReadReal(monitor::ZoneKey(zone).c_str(), 0.0, shown);
    CButtonBar& tab = ZoneTab(zone);
    tab.m_value = shown;
    tab.Invalidate();
  }
  ApplyZones();

  ShowAutoChange();
  // The battery found, the processor counter added and sampled once, the
  // plan and the battery read, the sleeps watched.
  m_model.StartSampling();

  m_timer.start(kTimerMilliseconds, this);
  return true;
}

void CLumivexDlg::MoveWindow(int x, int y, int width, int height) {
  m_userMoving = false;
  setGeometry(x, y, width, height);
  // A hidden window gets its resize event only when shown.
  if (!isVisible()) UpdateShape();
  update();
}

void CLumivexDlg::OnCommand(int id) {
  switch (id) {
    case IDC_TITLE: OnTitleMenu(); break;
    case IDC_MINIMISE: OnMinimise(); break;
    case IDC_ZONE_BATTERY: ToggleZone(monitor::Zone::Battery); break;
    case IDC_ZONE_COUNTER: ToggleZone(monitor::Zone::Counter); break;
    case IDC_ZONE_DEVICE: ToggleZone(monitor::Zone::Device); break;
    case IDC_ZONE_PLAN: ToggleZone(monitor::Zone::Plan); break;
    case IDC_ZONE_POWER: ToggleZone(monitor::Zone::Power); break;
    case IDC_PLAN_BLANK_4:
    case IDC_PLAN_BLANK_5:
    case IDC_PLAN_BLANK_6: OnOK(); break;
    case IDC_PLAN_AUTO: OnBnClickedAutoPlan(); break;
    case IDC_PLAN_ECO: OnBnClickedPlan(0); break;
    case IDC_PLAN_BAL: OnBnClickedPlan(1); break;
    case IDC_PLAN_HIGH: OnBnClickedPlan(2); break;
    case IDC_REST: OnBnClickedRest(); break;
    case IDC_PANEL_TOGGLE: OnBnClickedPanelClose(); break;
    case IDC_MESURE_START: OnBnClickedStart(); break;
    case IDC_MESURE_STOP: OnBnClickedStop(); break;
    case IDC_MESURE_RESET: OnBnClickedReset(); break;
    case IDC_MESURE_AUTO: OnBnClickedAuto(); break;
    case IDC_MESURE_COPY: OnBnClickedCopy(); break;
    case IDC_SLEEP: OnBnClickedSleep(); break;
    case IDC_SUSPEND: OnBnClickedSuspend(); break;
    case IDC_POWEROFF: OnBnClickedPowerOff(); break;
    case IDC_REBOOT: OnBnClickedReboot(); break;
    case ID_MENU_EXIT: OnMenuExit(); break;
    case ID_MENU_TOP_CENTRE: OnMenuTopCentre(); break;
    case ID_MENU_TOP_RIGHT: OnMenuTopRight(); break;
    case ID_MENU_TEST: OnMenuTest(); break;
    case ID_MENU_ALLOW_MOVE: OnMenuAllowMove(); break;
    case ID_MENU_FIX_POSITION: OnMenuFixPosition(); break;
    case ID_RESTORE: OnRestore(); break;
    case ID_MENU_SETTINGS: OnMenuSettings(); break;
    case ID_MENU_BATTERY_REPORT: OnMenuBatteryReport(); break;
    case ID_CANCEL_CRITICAL_ACTION: m_model.CancelCriticalAction(); break;
    default: break;
  }
}

void CLumivexDlg::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_timer.timerId()) {
    OnTimer(kTimerId);
    return;
  }
  QWidget::timerEvent(event);
}

void CLumivexDlg::OnEraseBkgnd(gdi::Dc& dc) { dc.FillSolidRect(gdi::Rect::FromQRect(rect()), kColorKey); }

// The colour key is see-through only through the shape; a composited panel
// says so with its alpha instead.
void CLumivexDlg::EraseBackground(QPainter& painter, gdi::Dc& dc) {
  if (!m_translucent) {
    OnEraseBkgnd(dc);
    return;
  }
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), Qt::transparent);
  painter.restore();
}

void CLumivexDlg::DrawGrip(gdi::Dc& dc) {
  const gdi::COLORREF caption = gdi::GetSysColor(WindowActive ? gdi::COLOR_ACTIVECAPTION : gdi::COLOR_INACTIVECAPTION);
  FillShadedRect(dc, GripRect, caption, 128);
  dc.DrawEdge(GripRect, gdi::EDGE_BUMP, gdi::BF_RECT);
}

void CLumivexDlg::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  gdi::PainterDc dc(painter);
  if (isMinimized()) {
    EraseBackground(painter, dc);
    const int iconSize = 32;  // the system's icon metric
    const int x = (width() - iconSize + 1) / 2;
    const int y = (height() - iconSize + 1) / 2;
    WindowIcon.paint(&painter, x, y, iconSize, iconSize);
    return;
  }
  EraseBackground(painter, dc);
  // The shading reaches one column right of the grip.
  const gdi::Rect grip{GripRect.left, GripRect.top, GripRect.right + 1, GripRect.bottom};
  if (isVisible() && m_model.Settings().CanMove && event->region().intersects(grip.ToQRect())) DrawGrip(dc);
}

QImage CLumivexDlg::RenderPanel() {
  QImage image(size(), QImage::Format_RGB32);
  {
    QPainter painter(&image);
    gdi::PainterDc dc(painter);
    OnEraseBkgnd(dc);
    // The shape is what the visible panel shows, so it is taken as if shown.
    if (m_model.Settings().CanMove) DrawGrip(dc);
  }
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isVisibleTo(this)) continue;
    child->render(&image, child->pos(), QRegion(), QWidget::DrawChildren);
  }
  return image;
}

void CLumivexDlg::UpdateShape() {
  // The shape is where the panel paints anything but the colour key: the
  // grip with the column right of it, every control but a gauge button's
  // outermost ring, and the list. Nothing there paints the key, so the shape
  // follows from the layout alone, without rendering the panel first.
  QRegion shape;
  if (m_model.Settings().CanMove) shape += QRect(GripRect.left, GripRect.top, GripRect.Width() + 1, GripRect.Height());
  for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow() || !child->isVisibleTo(this)) continue;
    const QRect r = child->geometry();
    shape += qobject_cast<const CButtonEx*>(child) != nullptr ? r.adjusted(1, 1, -1, -1) : r;
  }
  shape &= rect();
  // The window manager's frame round the panel takes the bounding shape
  // over, not the input shape: without it the frame would catch the clicks
  // in the gaps. A compositor that draws the whole rectangle all the same
  // shows the transparent pixels there, and the input shape keeps the gaps
  // click-through where the server's own view of the shape is not the one
  // that counts (XWayland).
  setMask(shape);
  if (m_translucent) platform::SetInputShape(*this, shape);
}

void CLumivexDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateShape();
}

void CLumivexDlg::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    WindowActive = isActiveWindow();
    update();
  }
}

bool CLumivexDlg::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the application passes here: keys first, then whose.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget != nullptr && (widget == this || isAncestorOf(widget)) && PreTranslateMessage(event)) return true;
  return QWidget::eventFilter(watched, event);
}

bool CLumivexDlg::PreTranslateMessage(QEvent* event) {
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key == Qt::Key_Escape) return true;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (event->type() == QEvent::KeyPress) OnOK();
    return true;
  }
  return false;
}

void CLumivexDlg::closeEvent(QCloseEvent* event) {
  // A close request becomes the Cancel command, the one way the panel closes.
  event->ignore();
  OnCancel();
}

void CLumivexDlg::OnCancel() { DestroyWindow(); }

void CLumivexDlg::DestroyWindow() {
  if (m_destroyed) return;
  m_destroyed = true;
  m_timer.stop();
  m_model.Stop(platform::Now());
  hide();
  OnNcDestroy();
}

void CLumivexDlg::OnNcDestroy() {
  emit WindowDestroyed();
  Notify.Remove();
  deleteLater();
}

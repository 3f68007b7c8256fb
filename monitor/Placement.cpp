#include "monitor/Placement.h"

#include "monitor/LumivexDlg.h"

#include "dialogs/BatteryPage.h"
#include "dialogs/SettingsSheet.h"
#include "dialogs/TestDlg.h"
#include "platform/desktop/Screen.h"
#include "resources/ResourceIds.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

#include <climits>
#include <cstdint>
#include <utility>

namespace {

constexpr int kSetPositionMargin = 4;

bool Representable(PanelOrigin at, int width, int height) {
  return static_cast<std::int64_t>(at.x) + width <= INT_MAX && static_cast<std::int64_t>(at.y) + height <= INT_MAX;
}

bool OnSomeScreen(PanelOrigin at, int width, int height, const std::vector<gdi::Rect>& screens) {
  const std::int64_t right = static_cast<std::int64_t>(at.x) + width;
  const std::int64_t bottom = static_cast<std::int64_t>(at.y) + height;
  for (const gdi::Rect& s : screens) {
    if (at.x < s.right && right > s.left && at.y < s.bottom && bottom > s.top) return true;
  }
  return false;
}

// The set positions are measured from the primary screen's corner, which
// on this desktop need not be the desktop's origin.
PanelOrigin OnPrimaryScreen(PanelOrigin at) {
  const std::vector<gdi::Rect> screens = gdi::FromQRects(platform::Service<platform::Screen>::Get().Geometries());
  if (screens.empty()) return at;
  return {screens.front().left + at.x, screens.front().top + at.y};
}

void AddItems(QMenu& menu, const std::vector<MenuItem>& items, QWidget& owner) {
  for (const MenuItem& item : items) {
    if (item.text == nullptr) {
      menu.addSeparator();
    } else if (item.id == 0) {
      QMenu* sub = menu.addMenu(QCoreApplication::translate("Lumivex", item.text));
      AddItems(*sub, item.submenu, owner);
    } else {
      menu.addAction(QCoreApplication::translate("Lumivex", item.text))->setData(item.id);
    }
  }
}

// The menu as the tray exports it, in the user's language.
platform::TrayMenu TrayMenuOf(const std::vector<MenuItem>& items) {
  platform::TrayMenu menu;
  for (const MenuItem& item : items) {
    platform::TrayMenuItem entry;
    entry.id = item.id;
    if (item.text != nullptr) entry.label = QCoreApplication::translate("Lumivex", item.text);
    entry.submenu = TrayMenuOf(item.submenu);
    menu.push_back(std::move(entry));
  }
  return menu;
}

// While a dialog or a box is up the panel takes no command: its own
// buttons are blocked, and the tray's would open a second one inside it.
bool BusyWithADialog() { return QApplication::activeModalWidget() != nullptr; }

}  // namespace

PanelOrigin PlaceAtStart(PanelOrigin stored, int width, int height, const std::vector<gdi::Rect>& screens) {
  if (screens.empty()) return Representable(stored, width, height) ? stored : PanelOrigin{};
  if (Representable(stored, width, height) && OnSomeScreen(stored, width, height, screens)) return stored;
  const gdi::Rect& primary = screens.front();
  return {primary.left + (primary.Width() - width) / 2, primary.top + (primary.Height() - height) / 2};
}

PanelOrigin TopCentre(int screenWidth, int windowWidth) {
  return {(screenWidth - windowWidth) / 2, kSetPositionMargin};
}

PanelOrigin TopRight(int screenWidth, int windowWidth) {
  return {screenWidth - windowWidth - kSetPositionMargin, kSetPositionMargin};
}

bool StoresPosition(bool visible, bool byWindowSystem, bool userMoving) {
  return visible && (!byWindowSystem || userMoving);
}

std::vector<MenuItem> TitleMenu(bool canMove) {
  MenuItem first = canMove ? MenuItem{ID_MENU_FIX_POSITION, QT_TRANSLATE_NOOP("Lumivex", "位置を固定する"), {}}
                           : MenuItem{ID_MENU_ALLOW_MOVE, QT_TRANSLATE_NOOP("Lumivex", "位置移動を可能にする"), {}};
  return {
      first,
      {0,
       QT_TRANSLATE_NOOP("Lumivex", "定位置へ移動"),
       {{ID_MENU_TOP_CENTRE, QT_TRANSLATE_NOOP("Lumivex", "中上"), {}},
        {ID_MENU_TOP_RIGHT, QT_TRANSLATE_NOOP("Lumivex", "右上"), {}}}},
      {},
      {ID_MENU_SETTINGS, QT_TRANSLATE_NOOP("Lumivex", "設定(&S)"), {}},
      {},
      {ID_MENU_TEST, QT_TRANSLATE_NOOP("Lumivex", "テスト(&T)"), {}},
      {},
      {ID_MENU_BATTERY_REPORT, QT_TRANSLATE_NOOP("Lumivex", "バッテリー レポート..."), {}},
      {},
      {ID_MENU_EXIT, QT_TRANSLATE_NOOP("Lumivex", "終了(&X)"), {}},
  };
}

void CLumivexDlg::OnTitleMenu() {
  int chosen = 0;
  {
    QMenu menu(this);
    AddItems(menu, TitleMenu(m_model.Settings().CanMove), *this);
    // Items of the submenu are reported by the top menu as well.
    connect(&menu, &QMenu::triggered, this, [&chosen](const QAction* action) { chosen = action->data().toInt(); });
    // The menu's own loop runs here; the tick goes on meanwhile.
    menu.exec(QCursor::pos());
  }
  // The menu is gone before the command runs: a dialog it opens may outlive
  // the window (a termination request closes the window from the dialog's
  // loop), and the window would then delete a menu that lives on this stack.
  if (chosen != 0) OnCommand(chosen);
}

void CLumivexDlg::OfferTrayMenu() { Notify.SetMenu(TrayMenuOf(TitleMenu(m_model.Settings().CanMove))); }

// The same menu as the title button's, from the icon: popped up without a
// loop of its own, so that the tray's call is answered at once, and its
// command run once it has gone, as the title menu's is.
void CLumivexDlg::OnTrayMenu(const QPoint& at) {
  if (TrayMenuUp() || BusyWithADialog()) return;
  auto* menu = new QMenu(this);
  AddItems(*menu, TitleMenu(m_model.Settings().CanMove), *this);
  connect(menu, &QMenu::triggered, this, [this](const QAction* action) { OnTrayCommand(action->data().toInt()); });
  connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
  m_trayMenu = menu;
  menu->popup(at);
}

void CLumivexDlg::OnTrayCommand(int id) {
  if (std::exchange(m_trayCommandPosted, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this, id] {
        m_trayCommandPosted = false;
        if (!BusyWithADialog()) OnCommand(id);
      },
      Qt::QueuedConnection);
}

// The "_" button hides the panel; the tick and the icon go on.
void CLumivexDlg::OnMinimise() { hide(); }

void CLumivexDlg::OnRestore() {
  if (isMinimized()) showNormal();
  if (!isVisible()) show();
}

// Closed from the event loop, as a posted close request would be, after the
// menu has gone.
void CLumivexDlg::OnMenuExit() {
  QMetaObject::invokeMethod(
      this, [this] { close(); }, Qt::QueuedConnection);
}

void CLumivexDlg::OnMenuTopCentre() {
  const PanelOrigin at =
      OnPrimaryScreen(TopCentre(platform::Service<platform::Screen>::Get().PrimarySize().width, width()));
  MoveWindow(at.x, at.y, width(), height());
}

void CLumivexDlg::OnMenuTopRight() {
  const PanelOrigin at =
      OnPrimaryScreen(TopRight(platform::Service<platform::Screen>::Get().PrimarySize().width, width()));
  MoveWindow(at.x, at.y, width(), height());
}

void CLumivexDlg::OnMenuAllowMove() {
  TitleRect.left = GripRect.right;
  TitleButton.MoveWindow(TitleRect);
  m_model.Settings().CanMove = true;
  m_model.Ini().WriteBool(SettingsKeys::kMainWindow, SettingsKeys::kCanMove, true);
  OfferTrayMenu();
  UpdateShape();
  update();
}

void CLumivexDlg::OnMenuFixPosition() {
  TitleRect.left = 0;
  TitleButton.MoveWindow(TitleRect);
  m_model.Settings().CanMove = false;
  m_model.Ini().WriteBool(SettingsKeys::kMainWindow, SettingsKeys::kCanMove, false);
  OfferTrayMenu();
  UpdateShape();
  update();
}

void CLumivexDlg::OnMenuTest() { RunTestDialog(this); }
void CLumivexDlg::OnMenuSettings() {
  // The battery page's values are in force once written; the tray icon
  // shows the charge, or stops showing it, at once.
  const BatteryCare care{&m_model.Ini(), [this](const BatteryPageSettings& written) {
                           m_model.ApplyBatteryCare(written.Alerts, written.Tray, written.Critical);
                           ApplyTrayIcon();
                         }};
  RunSettingsSheet(this, m_model.Settings().Group, &care);
}

// A press on the panel's own surface can only be on the grip: the rest of
// it is outside the window's shape.
void CLumivexDlg::OnLButtonDown(const QPoint& client, const QPoint& global) {
  if (!m_model.Settings().CanMove || !GripRect.Contains(client.x(), client.y())) return;
  m_userMoving = true;
  QWindow* window = windowHandle();
  // The window manager's reparenting can leave the native window's record
  // of its position at the origin; the system move maps the press through
  // that record.
  if (window != nullptr && window->position() != pos()) window->setPosition(pos());
  if (window != nullptr && window->startSystemMove()) return;
  m_drag.Begin(global.x(), global.y(), {x(), y()});
}

void CLumivexDlg::OnMove(int x, int y) {
  if (!isVisible()) return;
  m_model.Ini().WriteInt(SettingsKeys::kMainWindow, SettingsKeys::kXPosition, x);
  m_model.Ini().WriteInt(SettingsKeys::kMainWindow, SettingsKeys::kYPosition, y);
}

void CLumivexDlg::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A spontaneous move comes from the window system, not from a request of
  // the program's own.
  if (!StoresPosition(isVisible(), event->spontaneous(), m_userMoving)) return;
  OnMove(event->pos().x(), event->pos().y());
}

void CLumivexDlg::showEvent(QShowEvent* event) {
  m_userMoving = false;
  QWidget::showEvent(event);
}

void CLumivexDlg::hideEvent(QHideEvent* event) {
  m_userMoving = false;
  QWidget::hideEvent(event);
}

void CLumivexDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonDown(event->position().toPoint(), event->globalPosition().toPoint());
  QWidget::mousePressEvent(event);
}

void CLumivexDlg::mouseMoveEvent(QMouseEvent* event) {
  if (m_drag.Active()) {
    const QPoint global = event->globalPosition().toPoint();
    const PanelOrigin at = m_drag.Follow(global.x(), global.y());
    move(at.x, at.y);
  }
  QWidget::mouseMoveEvent(event);
}

void CLumivexDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_drag.End();
  QWidget::mouseReleaseEvent(event);
}

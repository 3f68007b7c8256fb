#include "dialogs/MessageBox.h"

#include "platform/desktop/Screen.h"
#include "platform/desktop/TaskbarHints.h"
#include "resources/ConfirmTemplate.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

namespace {

// Shifts the span [low, low + size) into [min, max) where it fits; a span
// too big keeps its start on min.
int Clamped(int low, int size, int min, int max) { return std::max(min, std::min(low, max - size)); }

}  // namespace

// Both edges are converted, not the width, so neighbours that touch in dialog units touch in
// pixels too. With baseX 7, x 1 and width 1 give left 1 and right 3, and a control starting at 2
// also starts at 3.
gdi::Rect DluToPixels(int x, int y, int width, int height, int baseX, int baseY) {
  return {x * baseX / 4, y * baseY / 8, (x + width) * baseX / 4, (y + height) * baseY / 8};
}

gdi::Rect PlaceOverOwner(const gdi::Rect* owner, int width, int height, const std::vector<gdi::Rect>& screens) {
  const gdi::Rect primary = screens.empty() ? gdi::Rect{} : screens.front();
  const gdi::Rect over = owner != nullptr ? *owner : primary;
  const int cx = over.left + over.Width() / 2;
  const int cy = over.top + over.Height() / 2;
  gdi::Rect screen = primary;
  for (const gdi::Rect& s : screens) {
    if (s.Contains(cx, cy)) {
      screen = s;
      break;
    }
  }
  // On a screen from 0 to 1920, a box 300 wide around centre 1900 would start at 1750; Clamped
  // moves it to 1620. A box wider than the screen starts at the screen's left edge.
  int left = cx - width / 2;
  int top = cy - height / 2;
  // With no screen known, the rectangle is empty and clamping would force the box to its corner,
  // so the centred position is kept.
  if (!screen.IsEmpty()) {
    left = Clamped(left, width, screen.left, screen.right);
    top = Clamped(top, height, screen.top, screen.bottom);
  }
  return {left, top, left + width, top + height};
}

CMessageBox::CMessageBox(const QString& question, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      m_ok(nullptr),
      m_cancel(nullptr),
      m_question(question),
      m_cancelText(QCoreApplication::translate("Lumivex", "やっぱりやめる")) {
  setWindowTitle(QString());
  setFont(TemplateFont(kConfirmTemplate));
}

void CMessageBox::DoDataExchange() {
  // The order must match kConfirmControls, and the table may not have more entries than this
  // array, because the loop index is used for both.
  CButtonEx* const buttons[] = {&m_ok, &m_cancel};
  const QFontMetrics metrics(font());
  const int baseX = metrics.averageCharWidth();
  const int baseY = metrics.height();
  for (std::size_t i = 0; i < kConfirmControls.size(); ++i) {
    const PlacedControl& c = kConfirmControls[i];
    CButtonEx& button = *buttons[i];
    // The buttons are members as well as Qt children. They are destroyed before the QDialog base
    // and leave the parent's child list then, so Qt doesn't delete them a second time.
    button.setParent(this);
    button.m_id = c.control.id;
    button.SetWindowText(QCoreApplication::translate("Lumivex", c.control.caption));
    button.MoveWindow(DluToPixels(c.rect.x, c.rect.y, c.rect.width, c.rect.height, baseX, baseY));
    button.setFocusPolicy(Qt::StrongFocus);
    // done closes the dialog with the button's id as the result of exec, so callers compare with
    // IDOK and not with QDialog::Accepted.
    connect(&button, &CButtonEx::Command, this, [this](int id) { done(id); });
  }
  const gdi::Rect client = DluToPixels(0, 0, kConfirmTemplate.widthDlu, kConfirmTemplate.heightDlu, baseX, baseY);
  setFixedSize(client.Width(), client.Height());
}

bool CMessageBox::OnInitDialog() {
  // Replaces the template captions set by DoDataExchange, so it must run after it.
  m_ok.SetWindowText(m_question);
  m_cancel.SetWindowText(m_cancelText);
  m_ok.setFocus();
  return true;
}

void CMessageBox::keyPressEvent(QKeyEvent* event) {
  // The keypad's Enter arrives with KeypadModifier set and has to be let through. Enter with Ctrl,
  // Shift or Alt goes to QDialog.
  const bool plain = event->modifiers() == Qt::NoModifier ||
                     (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    m_ok.click();
    return;
  }
  QDialog::keyPressEvent(event);
}

int CMessageBox::DoModal() {
  DoDataExchange();
  OnInitDialog();
  const platform::Screen& screens = platform::Service<platform::Screen>::Get();
  const QWidget* owner = parentWidget();
  const gdi::Rect ownerRect = owner != nullptr ? gdi::Rect::FromQRect(owner->frameGeometry()) : gdi::Rect{};
  const gdi::Rect at = PlaceOverOwner(owner != nullptr && owner->isVisible() ? &ownerRect : nullptr, width(), height(),
                                      gdi::FromQRects(screens.Geometries()));
  move(at.left, at.top);
  setWindowModality(Qt::ApplicationModal);
  // The template's caption is empty; the window system is told so, on the
  // native window made here. winId() would make it too, but marks the box
  // native on the way, and Qt answers that on a window with a parent by
  // making every child of the parent native: the panel's controls would be
  // X windows of their own from then on.
  create();
  platform::ClearWindowTitle(*this);
  // Brought to the front as soon as it is shown.
  QTimer::singleShot(0, this, [this] {
    raise();
    activateWindow();
  });
  // The buttons end it with their ids; Escape and the close box reject (0).
  return exec();
}

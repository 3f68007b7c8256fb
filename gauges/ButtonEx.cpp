#include "gauges/ButtonEx.h"

#include "gauges/ColorRamps.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Beyond a whole channel's range a shift only saturates; the clamp keeps the
// conversion to int defined for any row and amplitude.
int ShadeAmount(double share, int amplitude) {
  const double amount = std::clamp(share * amplitude, -1024.0, 1024.0);
  return static_cast<int>(amount);  // toward zero
}

// A caption's text without its mnemonic marks, as a screen reader reads it.
QString WithoutMnemonic(const QString& caption) {
  QString text;
  text.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size()) ++i;
    text += caption.at(i);
  }
  return text;
}

}  // namespace

// The control as a screen reader sees it: a button, a check box where it
// is a toggle, or a text where it only shows; its name is the whole text
// shown and its meaning.
class CButtonExAccessible final : public QAccessibleWidget {
 public:
  // Made the first time the toolkit needs the control's interface (a
  // screen reader's question, or an event of the toolkit's own): from then
  // on a change to what it would read is told.
  explicit CButtonExAccessible(CButtonEx* control) : QAccessibleWidget(control, QAccessible::Button) {
    control->NoteAccessibleState();
  }

  QAccessible::Role role() const override {
    if (Control().m_passive) return QAccessible::StaticText;
    return Control().Lit() ? QAccessible::CheckBox : QAccessible::Button;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return Control().AccessibleName();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.pressed = Control().isDown();
    if (const std::optional<bool> lit = Control().Lit()) {
      state.checkable = true;
      state.checked = *lit;
    }
    return state;
  }
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (!Control().m_passive) names.prepend(pressAction());
    return names;
  }
  void doAction(const QString& name) override {
    if (name == pressAction() && !Control().m_passive) {
      Control().click();
      return;
    }
    QAccessibleWidget::doAction(name);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  CButtonEx& Control() const { return *static_cast<CButtonEx*>(widget()); }
};

namespace {

QAccessibleInterface* ControlAccessibleFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("CButtonEx") && className != QLatin1String("CButtonBar")) return nullptr;
  auto* control = qobject_cast<CButtonEx*>(object);
  return control == nullptr ? nullptr : new CButtonExAccessible(control);
}

// Whether a screen reader listens, kept from the toolkit's word, so that a
// control's repaint asks no more than a flag.
bool s_screenReader = false;

class ScreenReaderWatch final : public QAccessible::ActivationObserver {
 public:
  void accessibilityActiveChanged(bool active) override { s_screenReader = active; }
};

void InstallAccessibleFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(&ControlAccessibleFactory);
    static ScreenReaderWatch watch;
    QAccessible::installActivationObserver(&watch);
    s_screenReader = QAccessible::isActive();
    return true;
  }();
  (void)installed;
}

}  // namespace

void FillShadedRect(gdi::Dc& dc, const gdi::Rect& rect, gdi::COLORREF colour, int amplitude) {
  const int height = rect.bottom - rect.top;
  const double middle = height / 2.0;
  // y is the row of the drawing surface, not its distance from rect.top.
  for (int y = rect.top; y < rect.bottom; ++y) {
    // With rows 1 to 20 (middle 10) and amplitude 128, row 1 shifts by 115, row 10 by 0 and row 20
    // by -128. An empty rectangle never gets here, so middle is not zero.
    double share = std::fabs(middle - y) / middle;
    if (y > middle) share = -share;
    // Line leaves out its end point, so right + 1 also paints column rect.right.
    dc.Line(rect.left, y, rect.right + 1, y, ShiftColor(colour, ShadeAmount(share, amplitude)));
  }
}

CButtonEx::CButtonEx(QWidget* parent)
    : QAbstractButton(parent),
      m_faceColor(gdi::GetSysColor(gdi::COLOR_BTNFACE)),
      m_textColor(gdi::GetSysColor(gdi::COLOR_BTNTEXT)) {
  InstallAccessibleFactory();
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!m_passive) emit Command(m_id);
  });
}

void CButtonEx::DrawItem(const DrawItemStruct& item) {
  if (item.screen == nullptr) return;
  const gdi::Rect r = item.rcItem;
  // Drawing uses item coordinates unshifted, so this picture fits only an rcItem that starts at
  // 0,0, as paintEvent passes.
  gdi::MemoryDc memory(r.Width(), r.Height());
  const gdi::Rect inner = r.Inflated(-1, -1);
  const bool pressed = IsPushed();

  DrawFace(memory, inner, m_faceColor, pressed);
  const gdi::Rect textRect = pressed ? inner.Offset(1, 1) : inner;
  // The qualified name bypasses virtual dispatch, so a subclass's DrawLabel is not used here.
  CButtonEx::DrawLabel(memory, textRect, nullptr, m_textColor, nullptr,
                       gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
  DrawBorder(memory, inner);

  item.screen->BitBlt(inner.left, inner.top, inner.Width(), inner.Height(), memory, inner.left, inner.top);
}

void CButtonEx::DrawFace(gdi::Dc& dc, const gdi::Rect& inner, gdi::COLORREF colour, bool pressed) {
  if (pressed) {
    FillFlat(dc, inner.Inflated(-1, -1), colour, true, kShadeAmplitude);
  } else {
    FillShaded(dc, inner, colour, kShadeAmplitude);
  }
}

void CButtonEx::FillShaded(gdi::Dc& dc, const gdi::Rect& rect, gdi::COLORREF colour, int amplitude) {
  FillShadedRect(dc, rect, colour, amplitude);
}

void CButtonEx::DrawLabel(gdi::Dc& dc, const gdi::Rect& rect, const QString* text, gdi::COLORREF textColour,
                          const QFont* font, unsigned format) {
  const gdi::COLORREF previousColour = dc.SetTextColor(textColour);
  const gdi::BkMode previousMode = dc.SetBkMode(gdi::TRANSPARENT);
  // A control without a parent falls back to its own font.
  const QWidget* fontOwner = parentWidget() != nullptr ? parentWidget() : this;
  const QFont previousFont = dc.SelectFont(font != nullptr ? *font : fontOwner->font());

  dc.DrawText(text != nullptr ? *text : GetWindowText(), rect, format);

  // The context is handed back as it came, since callers go on drawing with it.
  dc.SelectFont(previousFont);
  dc.SetBkMode(previousMode);
  dc.SetTextColor(previousColour);
}

void CButtonEx::FillFlat(gdi::Dc& dc, const gdi::Rect& rect, gdi::COLORREF colour, bool shadow, int depth) {
  dc.FillSolidRect(rect, colour);
  if (!shadow) return;
  const gdi::COLORREF dark = ShiftColor(colour, -depth);
  dc.Line(rect.left, rect.top, rect.right + 1, rect.top, dark);
  dc.Line(rect.left, rect.top, rect.left, rect.bottom + 1, dark);
}

void CButtonEx::DrawFrame(gdi::Dc& dc, const gdi::Rect& rect, int kind, unsigned value) {
  if (kind == kFrameLine) {
    dc.FrameRect(rect, value);
  } else if (kind == kFrameEdge) {
    dc.DrawEdge(rect, value, gdi::BF_RECT);
  }
}

void CButtonEx::DrawBorder(gdi::Dc& dc, const gdi::Rect& rect) {
  if (m_borderStyle == kBorderBump) {
    DrawFrame(dc, rect, kFrameEdge, gdi::EDGE_BUMP);
  } else if (m_borderStyle == kBorderThinFrame) {
    // Channels stop at 0: a face of 0x00C0FFC0 gets a frame of 0x00407F40.
    DrawFrame(dc, rect, kFrameLine, ShiftColor(m_faceColor, -128));
  }
}

void CButtonEx::SetColors(gdi::COLORREF textColour, gdi::COLORREF faceColour) {
  m_textColor = textColour;
  m_faceColor = faceColour;
  Invalidate();
}

void CButtonEx::SetWindowText(const QString& text) {
  if (text != this->text()) setText(text);
  Invalidate();
}

QString CButtonEx::GetWindowText() const { return text(); }

// Invalidate sees only what is listed here; a new input to the drawing must be added or its
// changes may not be repainted.
GaugePicture CButtonEx::CurrentPicture() const {
  GaugePicture picture;
  picture.face = m_faceColor;
  picture.text = m_textColor;
  picture.caption = text();
  picture.borderStyle = m_borderStyle;
  picture.size = size();
  picture.pressed = IsPushed();
  return picture;
}

QString CButtonEx::ShownText() const { return WithoutMnemonic(text()).trimmed(); }

QString CButtonEx::AccessibleName() const {
  const QString shown = ShownText();
  if (m_meaning.isEmpty() || m_passive) return shown;
  return shown.isEmpty() ? m_meaning : shown + QStringLiteral(": ") + m_meaning;
}

void CButtonEx::NoteAccessibleState() {
  m_accessibleMade = true;
  m_announcedName = AccessibleName();
  m_announcedLit = Lit();
}

void CButtonEx::AnnounceChanges() {
  QString name = AccessibleName();
  const std::optional<bool> lit = Lit();
  if (name != m_announcedName) {
    m_announcedName = std::move(name);
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
  }
  if (lit != m_announcedLit) {
    m_announcedLit = lit;
    QAccessible::State what;
    what.checked = true;
    QAccessibleStateChangeEvent changed(this, what);
    QAccessible::updateAccessibility(&changed);
  }
}

void CButtonEx::Invalidate() {
  // A hidden control is painted whole when it is shown again, and read
  // afresh by a screen reader.
  if (!isVisible()) return;
  // A control without an interface has nothing to tell a screen reader;
  // without one listening, nothing is made: a flag is all a tick asks.
  if (m_accessibleMade && s_screenReader) AnnounceChanges();
  if (m_painted && *m_painted == CurrentPicture()) return;
  update();
}

bool CButtonEx::IsPushed() const { return isDown(); }

void CButtonEx::MoveWindow(const gdi::Rect& r) {
  setGeometry(r.ToQRect());
  Invalidate();
}

void CButtonEx::paintEvent(QPaintEvent* event) {
  // The outermost ring is never drawn (and lies outside the panel's shape),
  // so a paint of everything inside it paints the whole picture.
  if (QRegion(rect().adjusted(1, 1, -1, -1)).subtracted(event->region()).isEmpty()) {
    m_painted = CurrentPicture();
  } else {
    // After a partial paint the rest may still show an older picture, so the next Invalidate must
    // not be skipped.
    m_painted.reset();
  }
  QPainter painter(this);
  gdi::PainterDc screen(painter);
  DrawItem(DrawItemStruct{gdi::Rect{0, 0, width(), height()}, &screen});
}

void CButtonEx::mousePressEvent(QMouseEvent* event) {
  if (m_passive) {
    // Accepting keeps the press from passing on to the parent.
    event->accept();
    return;
  }
  QAbstractButton::mousePressEvent(event);
}

void CButtonEx::keyPressEvent(QKeyEvent* event) {
  if (m_passive) {
    // Unlike a mouse press, an ignored key travels on to the parent widget.
    event->ignore();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void CButtonEx::keyReleaseEvent(QKeyEvent* event) {
  if (m_passive) {
    event->ignore();
    return;
  }
  QAbstractButton::keyReleaseEvent(event);
}

bool CButtonEx::event(QEvent* event) {
  // A caption with '&' gives the button a mnemonic; it must not click a
  // passive control either.
  if (m_passive && event->type() == QEvent::Shortcut) {
    event->accept();
    return true;
  }
  return QAbstractButton::event(event);
}

#include "gauges/Gdi.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <cstdlib>
#include <optional>

namespace gdi {

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

namespace {

int ColourDistance(COLORREF a, COLORREF b) {
  return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
         std::abs(GetBValue(a) - GetBValue(b));
}

// Many palettes give the inactive highlight the active one's colour; the
// grip must still show whether the panel is active, so the inactive caption
// falls back to the first palette colour that differs visibly.
COLORREF InactiveCaption(const QPalette& palette, COLORREF active) {
  constexpr int kVisibleDistance = 48;
  const QColor candidates[] = {
      palette.color(QPalette::Inactive, QPalette::Highlight),
      palette.color(QPalette::Inactive, QPalette::Mid),
      palette.color(QPalette::Inactive, QPalette::Window),
  };
  for (const QColor& candidate : candidates) {
    const COLORREF c = FromQColor(candidate);
    if (ColourDistance(c, active) >= kVisibleDistance) return c;
  }
  const bool activeIsBright = GetRValue(active) + GetGValue(active) + GetBValue(active) > 3 * 128;
  return activeIsBright ? RGB(64, 64, 64) : RGB(192, 192, 192);
}

QColor ActiveRole(const QPalette& palette, QPalette::ColorRole role) { return palette.color(QPalette::Active, role); }

}  // namespace

COLORREF GetSysColor(SysColor which) {
  const QPalette palette = QApplication::palette();
  switch (which) {
    case COLOR_ACTIVECAPTION: return FromQColor(ActiveRole(palette, QPalette::Highlight));
    case COLOR_INACTIVECAPTION: return InactiveCaption(palette, FromQColor(ActiveRole(palette, QPalette::Highlight)));
    case COLOR_BTNFACE: return FromQColor(ActiveRole(palette, QPalette::Button));
    case COLOR_BTNTEXT: return FromQColor(ActiveRole(palette, QPalette::ButtonText));
    case COLOR_3DHILIGHT: return FromQColor(ActiveRole(palette, QPalette::Light));
    case COLOR_3DLIGHT: return FromQColor(ActiveRole(palette, QPalette::Midlight));
    case COLOR_3DSHADOW: return FromQColor(ActiveRole(palette, QPalette::Dark));
    case COLOR_3DDKSHADOW: return FromQColor(ActiveRole(palette, QPalette::Shadow));
  }
  return 0;
}

namespace {

void TurnAntialiasingOff(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

QFont WithoutAntialiasing(QFont font) {
  const int strategy = (font.styleStrategy() & ~QFont::PreferAntialias) | QFont::NoAntialias;
  font.setStyleStrategy(static_cast<QFont::StyleStrategy>(strategy));
  return font;
}

int ToQtTextFlags(unsigned format) {
  int flags = 0;
  if (format & DT_CENTER) {
    flags |= Qt::AlignHCenter;
  } else if (format & DT_RIGHT) {
    flags |= Qt::AlignRight;
  } else {
    flags |= Qt::AlignLeft;
  }
  // The classic call centres vertically only single lines.
  const bool singleLine = (format & DT_SINGLELINE) != 0;
  flags |= (singleLine && (format & DT_VCENTER)) ? Qt::AlignVCenter : Qt::AlignTop;
  if (singleLine) flags |= Qt::TextSingleLine;
  if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
  return flags;
}

// The side colours of one ring of a 3-D edge.
struct RingColours {
  SysColor topLeft;
  SysColor bottomRight;
};

// Each ring's colours depend on its own type only: an outer ring takes the
// light and dark-shadow pair when raised, the shadow and highlight pair when
// sunken; an inner ring the reverse pairs, so that a raised or sunken edge
// reads as one thick edge and a bump or etched edge as a ridge or a groove.
RingColours OuterRing(bool raised) {
  return raised ? RingColours{COLOR_3DLIGHT, COLOR_3DDKSHADOW} : RingColours{COLOR_3DSHADOW, COLOR_3DHILIGHT};
}
RingColours InnerRing(bool raised) {
  return raised ? RingColours{COLOR_3DHILIGHT, COLOR_3DSHADOW} : RingColours{COLOR_3DDKSHADOW, COLOR_3DLIGHT};
}

}  // namespace

Dc::Dc() = default;
Dc::~Dc() = default;

COLORREF Dc::SetTextColor(COLORREF colour) {
  const COLORREF previous = m_textColor;
  m_textColor = colour;
  return previous;
}

BkMode Dc::SetBkMode(BkMode mode) {
  const BkMode previous = m_bkMode;
  m_bkMode = mode;
  return previous;
}

COLORREF Dc::SetBkColor(COLORREF colour) {
  const COLORREF previous = m_bkColor;
  m_bkColor = colour;
  return previous;
}

QFont Dc::SelectFont(const QFont& font) {
  QFont previous = m_font;
  // A font without antialiasing already is shared, not copied.
  const int antialiasing = font.styleStrategy() & (QFont::NoAntialias | QFont::PreferAntialias);
  m_font = antialiasing == QFont::NoAntialias ? font : WithoutAntialiasing(font);
  return previous;
}

void Dc::FillSolidRect(const Rect& r, COLORREF colour) {
  if (r.IsEmpty() || !CanDraw()) return;
  Painter().fillRect(r.ToQRect(), ToQColor(colour));
}

void Dc::Line(int x0, int y0, int x1, int y1, COLORREF colour) {
  if (!CanDraw()) return;
  QPainter& painter = Painter();
  const QColor c = ToQColor(colour);
  if (y0 == y1) {
    const int first = x1 > x0 ? x0 : x1 + 1;
    const int last = x1 > x0 ? x1 - 1 : x0;
    if (last >= first) painter.fillRect(QRect(first, y0, last - first + 1, 1), c);
    return;
  }
  if (x0 == x1) {
    const int first = y1 > y0 ? y0 : y1 + 1;
    const int last = y1 > y0 ? y1 - 1 : y0;
    painter.fillRect(QRect(x0, first, 1, last - first + 1), c);
    return;
  }
  // Any other slope, one pixel at a time (Bresenham), stopping before the end.
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (int x = x0, y = y0; x != x1 || y != y1;) {
    painter.fillRect(QRect(x, y, 1, 1), c);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
}

void Dc::FrameRect(const Rect& r, COLORREF colour) {
  if (r.IsEmpty()) return;
  FillSolidRect({r.left, r.top, r.right, r.top + 1}, colour);
  FillSolidRect({r.left, r.bottom - 1, r.right, r.bottom}, colour);
  FillSolidRect({r.left, r.top, r.left + 1, r.bottom}, colour);
  FillSolidRect({r.right - 1, r.top, r.right, r.bottom}, colour);
}

void Dc::DrawEdge(const Rect& r, unsigned edge, unsigned flags) {
  const bool hasOuter = (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) != 0;
  const bool hasInner = (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) != 0;
  const bool outerRaised = (edge & BDR_RAISEDOUTER) != 0;
  const bool innerRaised = (edge & BDR_RAISEDINNER) != 0;

  auto drawRing = [&](const Rect& ring, RingColours colours) {
    if (ring.IsEmpty()) return;
    const COLORREF topLeft = GetSysColor(colours.topLeft);
    const COLORREF bottomRight = GetSysColor(colours.bottomRight);
    // Top and left stop one pixel short of the far corner; bottom and right
    // run the full length and so own the top-right and bottom-left corners.
    if (flags & BF_TOP) Line(ring.left, ring.top, ring.right - 1, ring.top, topLeft);
    if (flags & BF_LEFT) Line(ring.left, ring.top, ring.left, ring.bottom - 1, topLeft);
    if (flags & BF_BOTTOM) Line(ring.left, ring.bottom - 1, ring.right, ring.bottom - 1, bottomRight);
    if (flags & BF_RIGHT) Line(ring.right - 1, ring.top, ring.right - 1, ring.bottom, bottomRight);
  };

  Rect ring = r;
  if (hasOuter) {
    drawRing(ring, OuterRing(outerRaised));
    ring = ring.Inflated(-1, -1);
  }
  if (hasInner) drawRing(ring, InnerRing(innerRaised));
}

void Dc::DrawText(const QString& text, const Rect& r, unsigned format) {
  if (r.IsEmpty() || text.isEmpty() || !CanDraw()) return;
  QPainter& painter = Painter();
  const QRect target = r.ToQRect();
  const int flags = ToQtTextFlags(format);
  // SelectFont has taken antialiasing off already, unless none was selected.
  painter.setFont((m_font.styleStrategy() & QFont::NoAntialias) ? m_font : WithoutAntialiasing(m_font));
  if (m_bkMode == OPAQUE) {
    const QRect behind = painter.boundingRect(target, flags, text).intersected(target);
    painter.fillRect(behind, ToQColor(m_bkColor));
  }
  painter.setPen(ToQColor(m_textColor));
  painter.drawText(target, flags, text);  // clips to target
}

void Dc::BitBlt(int x, int y, int w, int h, const MemoryDc& src, int sx, int sy) {
  if (w <= 0 || h <= 0 || !CanDraw()) return;
  const QImage& image = src.Image();
  // Only the part of the block that exists in the source is copied.
  const QRect wanted(sx, sy, w, h);
  const QRect available = wanted.intersected(image.rect());
  if (available.isEmpty()) return;
  const QPoint destination(x + available.x() - sx, y + available.y() - sy);
  QPainter& painter = Painter();
  const QPainter::CompositionMode previous = painter.compositionMode();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  if (&src == this) {
    painter.drawImage(destination, image.copy(available));
  } else {
    painter.drawImage(destination, image, available);
  }
  painter.setCompositionMode(previous);
}

struct MemoryDc::Impl {
  QImage image;
  std::optional<QPainter> painter;  // destroyed before the image
};

MemoryDc::MemoryDc(int width, int height) : m_impl(std::make_unique<Impl>()) {
  if (width <= 0 || height <= 0) return;
  m_impl->image = QImage(width, height, QImage::Format_RGB32);
  if (!m_impl->image.isNull()) m_impl->image.fill(Qt::black);
}

MemoryDc::~MemoryDc() = default;

const QImage& MemoryDc::Image() const {
  m_impl->painter.reset();
  return m_impl->image;
}

bool MemoryDc::CanDraw() const { return !m_impl->image.isNull(); }

QPainter& MemoryDc::Painter() {
  if (!m_impl->painter) {
    m_impl->painter.emplace(&m_impl->image);
    TurnAntialiasingOff(*m_impl->painter);
  }
  return *m_impl->painter;
}

PainterDc::PainterDc(QPainter& painter) : m_painter(painter), m_savedHints(static_cast<int>(painter.renderHints())) {
  if (m_painter.isActive()) TurnAntialiasingOff(m_painter);
}

PainterDc::~PainterDc() {
  if (m_painter.isActive()) {
    m_painter.setRenderHints(QPainter::RenderHints(m_savedHints), true);
  }
}

bool PainterDc::CanDraw() const { return m_painter.isActive(); }

}  // namespace gdi

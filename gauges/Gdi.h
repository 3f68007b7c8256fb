#pragma once
// A small drawing layer with the semantics of the classic Windows graphics
// calls the gauges are written against, implemented on QPainter without any
// antialiasing. Rectangles have exclusive right and bottom edges; they turn
// into QRect only inside this layer.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace gdi {

using COLORREF = std::uint32_t;  // 0x00BBGGRR

constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

QColor ToQColor(COLORREF c);
COLORREF FromQColor(const QColor& c);

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;

  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  // Grows (positive) or shrinks (negative) every side.
  constexpr Rect Inflated(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
  constexpr Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  constexpr bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;

  QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
  static Rect FromQRect(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
};

inline std::vector<Rect> FromQRects(const std::vector<QRect>& rects) {
  std::vector<Rect> out;
  out.reserve(rects.size());
  for (const QRect& r : rects) out.push_back(Rect::FromQRect(r));
  return out;
}

// System colours the gauges name; all come from the application palette here.
enum SysColor {
  COLOR_ACTIVECAPTION,
  COLOR_INACTIVECAPTION,
  COLOR_BTNFACE,
  COLOR_BTNTEXT,
  COLOR_3DHILIGHT,   // highlight, bottom-right of a sunken inner edge
  COLOR_3DLIGHT,     // light, top-left of a raised outer edge
  COLOR_3DSHADOW,    // shadow, top-left of a sunken inner edge
  COLOR_3DDKSHADOW,  // dark shadow, bottom-right of a raised outer edge
};
COLORREF GetSysColor(SysColor which);

// DrawText format flags (values as the classic API).
enum : unsigned {
  DT_LEFT = 0x0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,
  DT_SINGLELINE = 0x20,
  DT_NOPREFIX = 0x800,  // '&' is shown as it is instead of underlining the next character
};

// DrawEdge edge types and side flags.
enum : unsigned {
  BDR_RAISEDOUTER = 0x1,
  BDR_SUNKENOUTER = 0x2,
  BDR_RAISEDINNER = 0x4,
  BDR_SUNKENINNER = 0x8,
  EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
  EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
  EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER,
  EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER,
};
enum : unsigned { BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8, BF_RECT = 0xF };

enum BkMode { TRANSPARENT = 1, OPAQUE = 2 };

// A device context: a drawing target with the current text colour,
// background mode and font. Either a memory context owning its bitmap, or a
// context over a painter that is already painting a widget (the screen).
class Dc {
 public:
  virtual ~Dc();
  Dc(const Dc&) = delete;
  Dc& operator=(const Dc&) = delete;

  COLORREF SetTextColor(COLORREF colour);  // returns the previous one
  BkMode SetBkMode(BkMode mode);           // returns the previous one
  COLORREF SetBkColor(COLORREF colour);    // returns the previous one (white at first)
  QFont SelectFont(const QFont& font);     // returns the previous one
  COLORREF TextColor() const { return m_textColor; }
  const QFont& Font() const { return m_font; }

  void FillSolidRect(const Rect& r, COLORREF colour);
  // Draws with a solid one-pixel pen from (x0,y0) towards (x1,y1); the end
  // point itself is not drawn. Horizontal, vertical and diagonal lines.
  void Line(int x0, int y0, int x1, int y1, COLORREF colour);
  // One-pixel border just inside r.
  void FrameRect(const Rect& r, COLORREF colour);
  void DrawEdge(const Rect& r, unsigned edge, unsigned flags);
  // The text clipped to r, aligned by the DT_ flags, in the current text
  // colour and font; an opaque background mode fills behind the glyphs.
  void DrawText(const QString& text, const Rect& r, unsigned format);
  // Copies the w×h block at (sx,sy) of src to (x,y) here.
  void BitBlt(int x, int y, int w, int h, const class MemoryDc& src, int sx, int sy);

 protected:
  Dc();
  virtual QPainter& Painter() = 0;
  // False when there is nothing to draw on (a bitmap of no pixels, a
  // painter that is not painting); every drawing call then does nothing.
  virtual bool CanDraw() const = 0;

 private:
  COLORREF m_textColor = 0;
  COLORREF m_bkColor = 0x00FFFFFF;
  BkMode m_bkMode = OPAQUE;
  QFont m_font;
};

class MemoryDc final : public Dc {
 public:
  // A compatible bitmap of that size, black as a new bitmap is; no pixels
  // when a side is not positive.
  MemoryDc(int width, int height);
  ~MemoryDc() override;
  const QImage& Image() const;  // ends pending drawing first

 protected:
  QPainter& Painter() override;
  bool CanDraw() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Turns the painter's antialiasing off for its life and restores the
// painter's render hints afterwards.
class PainterDc final : public Dc {
 public:
  explicit PainterDc(QPainter& painter);
  ~PainterDc() override;

 protected:
  QPainter& Painter() override { return m_painter; }
  bool CanDraw() const override;

 private:
  QPainter& m_painter;
  int m_savedHints;
};

}  // namespace gdi

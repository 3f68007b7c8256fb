#pragma once
// Pixel helpers of the gauge tests: a parent window painted in the panel's
// colour key with a pinned font, the rendered picture of a control in it,
// and searches for pixels of one colour.

#include "gauges/Gdi.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <optional>
#include <vector>

namespace pixeltest {

constexpr gdi::COLORREF kKey = 0x00FF0302;  // RGB(2,3,255)
constexpr int kMargin = 2;                  // key-coloured pixels around the control

inline QFont PinnedFont(int points = 9) {
  QFont font(QStringLiteral("IPAPGothic"));
  font.setPointSize(points);
  return font;
}

inline gdi::COLORREF At(const QImage& image, int x, int y) { return gdi::FromQColor(QColor(image.pixel(x, y))); }

// Makes sure the application exists before any widget base is built.
struct WithApplication {
  WithApplication() { testsupport::Application(); }
};

// The monitor window's stand-in: every pixel in the colour key, the dialog
// font pinned, one control placed kMargin pixels inside.
class KeyedParent : private WithApplication, public QWidget {
 public:
  KeyedParent() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, gdi::ToQColor(kKey));
    setPalette(palette);
    setAutoFillBackground(true);
    setFont(PinnedFont());
  }

  // Places the control (already a child) at (kMargin, kMargin) and sizes the
  // window around it.
  void Hold(QWidget& control, int width, int height) {
    resize(width + 2 * kMargin, height + 2 * kMargin);
    control.setGeometry(kMargin, kMargin, width, height);
    show();
  }

  QImage Picture() { return grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// The control's own pixels (its client rectangle) out of the parent's picture.
inline QImage ControlPicture(KeyedParent& parent, const QWidget& control) {
  return parent.Picture().copy(control.geometry());
}

// Bounding box (exclusive right/bottom) of the pixels of colour within area;
// nullopt when there are none.
inline std::optional<gdi::Rect> BoxOf(const QImage& image, gdi::COLORREF colour, const gdi::Rect& area) {
  std::optional<gdi::Rect> box;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (At(image, x, y) != colour) continue;
      if (!box) {
        box = gdi::Rect{x, y, x + 1, y + 1};
      } else {
        box->left = std::min(box->left, x);
        box->top = std::min(box->top, y);
        box->right = std::max(box->right, x + 1);
        box->bottom = std::max(box->bottom, y + 1);
      }
    }
  }
  return box;
}

inline std::optional<gdi::Rect> BoxOf(const QImage& image, gdi::COLORREF colour) {
  return BoxOf(image, colour, gdi::Rect{0, 0, image.width(), image.height()});
}

inline int CountOf(const QImage& image, gdi::COLORREF colour, const gdi::Rect& area) {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) count += At(image, x, y) == colour ? 1 : 0;
  }
  return count;
}

// The outermost one-pixel ring of a picture.
inline std::vector<QPoint> RingOf(const QImage& image) {
  std::vector<QPoint> ring;
  const int w = image.width(), h = image.height();
  for (int x = 0; x < w; ++x) {
    ring.emplace_back(x, 0);
    ring.emplace_back(x, h - 1);
  }
  for (int y = 1; y < h - 1; ++y) {
    ring.emplace_back(0, y);
    ring.emplace_back(w - 1, y);
  }
  return ring;
}

// The shading amounts of a 24-pixel-high control's face, rows 1 to 22.
inline constexpr int kShadeOf24[22] = {116, 104, 93,  81,  69,  58,  46,  34,  23,   11,   0,
                                       -11, -23, -34, -46, -58, -69, -81, -93, -104, -116, -128};

// Installs a palette with a distinct colour for every role the drawing layer
// reads, for the life of the object.
class DistinctPalette {
 public:
  static constexpr gdi::COLORREF kLight = 0x00F0F0F0;     // 3DHILIGHT
  static constexpr gdi::COLORREF kMidlight = 0x00D0D0D0;  // 3DLIGHT
  static constexpr gdi::COLORREF kDark = 0x00505050;      // 3DSHADOW
  static constexpr gdi::COLORREF kShadow = 0x00101010;    // 3DDKSHADOW
  static constexpr gdi::COLORREF kButton = 0x00C8D0D4;
  static constexpr gdi::COLORREF kButtonText = 0x00102030;

  DistinctPalette() : m_saved((testsupport::Application(), QApplication::palette())) {
    QPalette p = m_saved;
    p.setColor(QPalette::Light, gdi::ToQColor(kLight));
    p.setColor(QPalette::Midlight, gdi::ToQColor(kMidlight));
    p.setColor(QPalette::Dark, gdi::ToQColor(kDark));
    p.setColor(QPalette::Shadow, gdi::ToQColor(kShadow));
    p.setColor(QPalette::Button, gdi::ToQColor(kButton));
    p.setColor(QPalette::ButtonText, gdi::ToQColor(kButtonText));
    QApplication::setPalette(p);
  }
  ~DistinctPalette() { QApplication::setPalette(m_saved); }
  DistinctPalette(const DistinctPalette&) = delete;
  DistinctPalette& operator=(const DistinctPalette&) = delete;

 private:
  QPalette m_saved;
};

}  // namespace pixeltest

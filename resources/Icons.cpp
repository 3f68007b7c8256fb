/*
 * Paints the window, notification and charge icons with QPainter in proportion to the requested
 * size, apart from the notification cell's fixed 16 x 16. Each Draw function returns a QImage on a
 * transparent ground, and the Load functions wrap these pictures in a QIcon. The window icon goes
 * through an engine that draws on request, while the others hold finished pixmaps. Pixmaps need a
 * running QGuiApplication. For the charge icon, a percentage first becomes a step, and the step
 * then chooses both the colour and the filled share.
 */
#include "resources/Icons.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The fill is needed because a new QImage has uninitialised pixels, which would show around the
// shapes.
QImage TransparentImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

void DrawEye(QPainter& p, const QRectF& box) {
  const QPointF centre = box.center();
  const qreal w = box.width();
  const qreal h = box.height();
  QPainterPath lids;
  lids.moveTo(box.left(), centre.y());
  // A quadratic curve gets only half way to its control point. The points lie 0.85 h from the
  // centre line, so the lids peak at 0.425 h and stay inside the box.
  lids.quadTo(centre.x(), box.top() - h * 0.35, box.right(), centre.y());
  lids.quadTo(centre.x(), box.bottom() + h * 0.35, box.left(), centre.y());
  p.setPen(QPen(QColor(70, 70, 70), qMax<qreal>(1.0, w / 24.0)));
  p.setBrush(QColor(235, 235, 235));
  p.drawPath(lids);
  const qreal iris = h * 0.48;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(128, 128, 128));
  p.drawEllipse(centre, iris, iris);
  p.setBrush(QColor(40, 40, 40));
  p.drawEllipse(centre, iris * 0.5, iris * 0.5);
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(centre + QPointF(-iris * 0.3, -iris * 0.3), iris * 0.18, iris * 0.18);
}

void DrawBattery(QPainter& p, const QRectF& body) {
  const qreal nub = body.height() * 0.3;
  p.setPen(QPen(QColor(20, 40, 110), qMax<qreal>(1.0, body.height() / 8.0)));
  p.setBrush(QColor(60, 110, 220));
  p.drawRoundedRect(body, body.height() * 0.15, body.height() * 0.15);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(20, 40, 110));
  p.drawRect(QRectF(body.right(), body.center().y() - nub, body.width() * 0.08, nub * 2));
  p.setBrush(QColor(150, 200, 255));
  const qreal inset = body.height() * 0.22;
  p.drawRect(body.adjusted(inset, inset, -body.width() * 0.35, -inset));
}

}  // namespace

QImage DrawWindowIconImage(int size) {
  QImage image = TransparentImage(size);
  QPainter p(&image);
  // The 16 and 20 pixel pictures keep hard edges; smoothing starts at 24.
  p.setRenderHint(QPainter::Antialiasing, size >= 24);
  const qreal s = size;
  DrawEye(p, QRectF(s * 0.08, s * 0.10, s * 0.84, s * 0.46));
  DrawBattery(p, QRectF(s * 0.24, s * 0.66, s * 0.48, s * 0.24));
  return image;
}

namespace {

QIcon WindowIconPictures() {
  QIcon icon;
  for (int size : kWindowIconSizes) icon.addPixmap(QPixmap::fromImage(DrawWindowIconImage(size)));
  return icon;
}

// The window's pictures are drawn when asked for and not kept: the window
// system takes them once, when the icon is set, and the window draws one
// only while minimised. A size or mode other than the nine drawn is the
// toolkit's own choice among the nine, made as it would be for the icon
// holding them.
class WindowIconEngine final : public QIconEngine {
 public:
  // The engine has no fields, so a new one serves as a copy.
  QIconEngine* clone() const override { return new WindowIconEngine; }

  // The usual mode is answered from the size table without drawing; other modes need the temporary
  // icon.
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    if (mode != QIcon::Normal || state != QIcon::Off) return WindowIconPictures().availableSizes(mode, state);
    QList<QSize> sizes;
    for (int size : kWindowIconSizes) sizes.append(QSize(size, size));
    return sizes;
  }

  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return WindowIconPictures().actualSize(size, mode, state);
  }

  // An exact square size in the normal mode costs one drawing. Any other request draws all nine,
  // lets a temporary QIcon choose or adapt one, and drops them again.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    if (mode == QIcon::Normal && state == QIcon::Off && size.width() == size.height() &&
        std::ranges::find(kWindowIconSizes, size.width()) != std::end(kWindowIconSizes))
      return QPixmap::fromImage(DrawWindowIconImage(size.width()));
    return WindowIconPictures().pixmap(size, mode, state);
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const QPaintDevice* device = painter->device();
    // The pixmap is asked for in device pixels: a 16 x 16 rectangle at ratio 2 requests 32 x 32,
    // which drawPixmap fits back into the logical rectangle. The application's ratio stands in
    // where the painter has no device.
    const qreal ratio = device != nullptr ? device->devicePixelRatio() : qApp->devicePixelRatio();
    painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
  }
};

}  // namespace

// The QIcon takes ownership of the engine and deletes it.
QIcon LoadWindowIcon() { return QIcon(new WindowIconEngine); }

QImage DrawNotifyIconImage() {
  QImage image = TransparentImage(16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  // An upright cylindrical cell: a rounded body, an orange cap on top and
  // the positive terminal above it.
  p.setPen(QPen(QColor(40, 40, 40), 1.0));
  p.setBrush(QColor(90, 90, 100));
  p.drawRoundedRect(QRectF(4.5, 4.5, 7, 11), 3.0, 2.0);
  p.setBrush(QColor(255, 140, 0));
  p.drawRoundedRect(QRectF(4.5, 3.0, 7, 4), 3.0, 1.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 200, 200));
  p.drawRect(QRectF(6.5, 1.0, 3, 2));
  p.setBrush(QColor(255, 255, 255, 90));
  p.drawRect(QRectF(5.5, 8.0, 1.5, 6));
  return image;
}

QIcon LoadNotifyIcon() { return QIcon(QPixmap::fromImage(DrawNotifyIconImage())); }

namespace {

// Five steps have four gaps between them, so a step is 25 points.
constexpr double kPercentPerStep = 100.0 / (kChargeIconSteps - 1);

// Red while empty, orange at a quarter, green above.
QColor FillColour(int step) {
  if (step <= 0) return QColor(220, 40, 30);
  if (step == 1) return QColor(240, 150, 20);
  return QColor(60, 180, 60);
}

void DrawLightning(QPainter& p, const QRectF& box) {
  const qreal w = box.width();
  const qreal h = box.height();
  QPainterPath bolt;
  bolt.moveTo(box.left() + w * 0.62, box.top());
  bolt.lineTo(box.left() + w * 0.18, box.top() + h * 0.56);
  bolt.lineTo(box.left() + w * 0.48, box.top() + h * 0.56);
  bolt.lineTo(box.left() + w * 0.36, box.bottom());
  bolt.lineTo(box.left() + w * 0.84, box.top() + h * 0.40);
  bolt.lineTo(box.left() + w * 0.54, box.top() + h * 0.40);
  bolt.closeSubpath();
  p.setPen(QPen(QColor(40, 40, 40), qMax<qreal>(1.0, w / 10.0)));
  p.setBrush(QColor(255, 220, 0));
  p.drawPath(bolt);
}

}  // namespace

int ChargeIconStep(double percent) {
  // Written as a negated comparison so that not-a-number, for which every ordered comparison is
  // false, also gives -1.
  if (!(percent >= 0.0)) return -1;
  // Adding a half before the floor rounds to the nearest step, edges upwards: 30 gives floor(1.7)
  // = 1 and 37.5 gives floor(2.0) = 2.
  const int step = static_cast<int>(std::floor(percent / kPercentPerStep + 0.5));
  return std::clamp(step, 0, kChargeIconSteps - 1);
}

QImage DrawChargeIconImage(int step, bool charging, int size) {
  QImage image = TransparentImage(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  const qreal s = size;
  // A battery lying on its side, its terminal to the right.
  const QRectF body(s * 0.06 + 0.5, s * 0.25 + 0.5, s * 0.80 - 1.0, s * 0.50 - 1.0);
  const qreal line = qMax<qreal>(1.0, s / 16.0);
  p.setPen(QPen(QColor(30, 30, 30), line));
  p.setBrush(QColor(250, 250, 250, 220));
  p.drawRoundedRect(body, s * 0.06, s * 0.06);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 30, 30));
  p.drawRect(QRectF(body.right(), s * 0.38, s * 0.10, s * 0.24));
  // The pen straddles the outline, so an inset of its full width and half a pixel leaves a gap
  // around the fill. At size 16 the inner width is 11.8 - 3 = 8.8; step 1 fills 2.2 of it and the
  // empty sliver about 1.06.
  const QRectF inner = body.adjusted(line + 0.5, line + 0.5, -line - 0.5, -line - 0.5);
  // Step -1 becomes 0 and looks like an empty battery, so a caller that must tell unknown from
  // empty has to test ChargeIconStep's result beforehand.
  const int shown = std::clamp(step, 0, kChargeIconSteps - 1);
  // An empty battery still shows a red sliver, so that it reads as empty
  // rather than as a blank picture.
  const qreal share = shown == 0 ? 0.12 : static_cast<qreal>(shown) / (kChargeIconSteps - 1);
  p.setBrush(FillColour(shown));
  p.drawRect(QRectF(inner.left(), inner.top(), inner.width() * share, inner.height()));
  // Drawn last, so that the bolt lies over both the outline and the fill.
  if (charging) DrawLightning(p, QRectF(s * 0.22, s * 0.06, s * 0.50, s * 0.88));
  return image;
}

QIcon LoadChargeIcon(int step, bool charging) {
  QIcon icon;
  for (int size : kChargeIconSizes) icon.addPixmap(QPixmap::fromImage(DrawChargeIconImage(step, charging, size)));
  return icon;
}

/*
 * Checks the window, notification and charge icons by drawing them and reading single pixels back.
 * Pixel checks look for a colour's tendency, such as more blue than red, and not for exact values,
 * so small changes of shade pass. The window icon is also compared as a whole with an icon that
 * holds its pictures ready made. Tests that make icons or pictures call testsupport::Application()
 * first, because Qt needs its application object before it can handle pixmaps.
 */
#include "resources/Icons.h"
#include "support/TestSupport.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Icons, WindowIconHasNineSizesFrom16To128) {
  testsupport::Application();
  const QIcon icon = LoadWindowIcon();
  const QList<QSize> sizes = icon.availableSizes();
  ASSERT_EQ(sizes.size(), 9);
  EXPECT_EQ(sizes.front(), QSize(16, 16));
  EXPECT_EQ(sizes.back(), QSize(128, 128));
  for (int size : kWindowIconSizes) {
    const QImage image = DrawWindowIconImage(size);
    // Grey eye in the upper half, blue battery in the lower part.
    const QColor eye = image.pixelColor(size / 2, size * 33 / 100);
    // Equal red and blue stand for grey here.
    EXPECT_EQ(eye.red(), eye.blue()) << size;
    const QColor battery = image.pixelColor(size * 40 / 100, size * 78 / 100);
    EXPECT_GT(battery.blue(), battery.red() + 60) << size;
    EXPECT_EQ(image.pixelColor(0, size - 1).alpha(), 0) << "corners stay transparent";
  }
}

// The window icon draws its pictures when asked; it must give what an icon
// holding the nine pictures gives, at every size, in every mode and painted.
TEST(Icons, WindowIconDrawnOnDemandGivesWhatTheNinePicturesGive) {
  testsupport::Application();
  const QIcon icon = LoadWindowIcon();
  QIcon held;
  for (int size : kWindowIconSizes) held.addPixmap(QPixmap::fromImage(DrawWindowIconImage(size)));
  // Both sides are brought to one format first, because QImage takes pictures of different formats
  // as unequal even when they look the same.
  const auto same = [](const QPixmap& a, const QPixmap& b) {
    return a.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
           b.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  // 16 and 128 are the ends of the range, and 200 asks for more than the largest picture holds.
  for (int size : {16, 30, 32, 128, 200}) {
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Selected}) {
      EXPECT_TRUE(same(icon.pixmap(QSize(size, size), mode), held.pixmap(QSize(size, size), mode)))
          << size << " mode " << mode;
      EXPECT_EQ(icon.actualSize(QSize(size, size), mode), held.actualSize(QSize(size, size), mode)) << size;
    }
  }
  const auto painted = [](const QIcon& i) {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before painting. The free border of 4
    // pixels shows up any drawing outside the 32 pixel cell.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    i.paint(&painter, 4, 4, 32, 32);
    return image;
  };
  EXPECT_EQ(painted(icon), painted(held));
}

TEST(Icons, NotifyIconIsOneSixteenPixelCellWithAnOrangeTop) {
  testsupport::Application();
  const QIcon icon = LoadNotifyIcon();
  ASSERT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
  const QImage image = DrawNotifyIconImage();
  const QColor top = image.pixelColor(8, 5);
  EXPECT_GT(top.red(), 200);
  EXPECT_LT(top.blue(), 60);
  const QColor body = image.pixelColor(8, 12);
  EXPECT_LT(body.red(), 150);
}

TEST(Icons, TheChargeIconsStepIsTheNearestQuarter) {
  struct Case {
    double percent;
    int step;
  };
  // Steps change halfway between quarters: 12.49 is still 0 and 12.5 is already 1. Above 100 the
  // step stays at 4, while a negative or undefined charge gives -1, for unknown.
  const Case cases[] = {{0.0, 0},   {8.0, 0},   {12.49, 0}, {12.5, 1},         {37.4, 1}, {37.5, 2},
                        {62.4, 2},  {62.5, 3},  {79.0, 3},  {80.0, 3},         {87.4, 3}, {87.5, 4},
                        {100.0, 4}, {130.0, 4}, {-1.0, -1}, {std::nan(""), -1}};
  for (const Case& c : cases) EXPECT_EQ(ChargeIconStep(c.percent), c.step) << c.percent;
}

TEST(Icons, EveryStepAndTheChargingMarkDrawADifferentPicture) {
  testsupport::Application();
  std::vector<QImage> pictures;
  for (int step = 0; step < kChargeIconSteps; ++step) {
    for (bool charging : {false, true}) pictures.push_back(DrawChargeIconImage(step, charging, 16));
  }
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // Starting at i + 1 compares each pair once and no picture with itself.
    for (std::size_t j = i + 1; j < pictures.size(); ++j) EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;
  }
  // Empty reads red, full reads green, at the fill's left end.
  const QColor empty = DrawChargeIconImage(0, false, 16).pixelColor(3, 8);
  EXPECT_GT(empty.red(), empty.green() + 100);
  const QColor full = DrawChargeIconImage(4, false, 16).pixelColor(10, 8);
  EXPECT_GT(full.green(), full.red() + 60);
  EXPECT_EQ(DrawChargeIconImage(4, false, 16).pixelColor(0, 0).alpha(), 0) << "corners stay transparent";
  const QIcon icon = LoadChargeIcon(2, true);
  EXPECT_EQ(icon.availableSizes().size(), static_cast<qsizetype>(std::size(kChargeIconSizes)));
}

}  // namespace

#include "resources/Icons.h"
#include "support/TestSupport.h"

#include <QPixmap>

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
    EXPECT_EQ(eye.red(), eye.blue()) << size;
    const QColor battery = image.pixelColor(size * 40 / 100, size * 78 / 100);
    EXPECT_GT(battery.blue(), battery.red() + 60) << size;
    EXPECT_EQ(image.pixelColor(0, size - 1).alpha(), 0) << "corners stay transparent";
  }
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

}  // namespace

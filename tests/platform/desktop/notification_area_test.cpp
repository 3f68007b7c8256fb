/*
 * Checks how text and icons are prepared for the notification area. Text is cut to a capacity
 * counted in UTF-16 units without leaving half a character at the end. An icon becomes a list of
 * pixmaps, one for each size it holds, with the bytes laid out as the tray protocol expects them.
 */
#include "platform/desktop/NotificationArea.h"
#include "platform/desktop/StatusNotifierItem.h"

#include "support/TestSupport.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

TEST(NotificationAreaText, KeepsWhatTheRecordHoldsWithoutSplittingASurrogatePair) {
  const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // one character, two UTF-16 units
  struct Case {
    const char* name;
    QString text;
    int capacity;
    QString expected;
  };
  // The cut is at 63 units for a tip. 62 letters and a pair make 64, and cutting at 63 would leave
  // half the pair, so 62 remain. 61 letters and the pair make exactly 63, so only the b is lost.
  const Case cases[] = {
      {"63 units shown whole", QString(63, 'a'), platform::kTipCapacity, QString(63, 'a')},
      {"64 units cut to 63", QString(64, 'a'), platform::kTipCapacity, QString(63, 'a')},
      {"pair across the end dropped whole", QString(62, 'a') + clef, platform::kTipCapacity, QString(62, 'a')},
      {"pair just inside kept", QString(61, 'a') + clef + "b", platform::kTipCapacity, QString(61, 'a') + clef},
      {"balloon text of 255 whole", QString(255, 'x'), platform::kInfoCapacity, QString(255, 'x')},
      {"balloon text of 300 cut", QString(300, 'x'), platform::kInfoCapacity, QString(255, 'x')},
      {"empty", QString(), platform::kInfoTitleCapacity, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::FitToCapacity(c.text, c.capacity), c.expected);
  }
}

TEST(StatusNotifierPixmap, IsArgbInNetworkByteOrderForEverySize) {
  testsupport::Application();
  QIcon icon;
  for (int size : {16, 32}) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(QColor(0x11, 0x22, 0x33));
    // One differing pixel in the top right corner tells rows from columns and left from right,
    // which a plain fill could not.
    image.setPixel(size - 1, 0, qRgb(0xAA, 0xBB, 0xCC));
    icon.addPixmap(QPixmap::fromImage(image));
  }
  const platform::SniPixmaps pixmaps = platform::ToSniPixmaps(icon);
  ASSERT_EQ(pixmaps.size(), 2);
  for (const platform::SniPixmap& p : pixmaps) {
    SCOPED_TRACE(p.width);
    EXPECT_EQ(p.height, p.width);
    ASSERT_EQ(p.bytes.size(), p.width * p.height * 4);
    // Alpha comes first whatever the byte order of the machine. A raw copy of the ARGB32 pixels on
    // a little-endian one would begin with 33 22 11 FF.
    EXPECT_EQ(p.bytes.left(4), QByteArray("\xFF\x11\x22\x33", 4));
    // The last pixel of the first row starts at byte 60 for size 16 and at byte 124 for size 32.
    EXPECT_EQ(p.bytes.mid((p.width - 1) * 4, 4), QByteArray("\xFF\xAA\xBB\xCC", 4)) << "row by row, left to right";
  }
}

}  // namespace

/*
 * Checks the pixels, texts and repaints of CButtonBar, a gauge that shows a bar picture on its
 * left columns and a face picture on the rest. The fixture holds one gauge inside a parent painted
 * in the colour key; a test sets the gauge's fields, calls Render and searches the returned
 * picture for exact colours. At the usual 70 x 24 a ring one pixel wide stays in the key colour,
 * which leaves an inner rectangle of 68 x 22 whose columns measure the bar. The format tests at
 * the end look at the texts alone, on gauges that are not shown.
 */
#include "gauges/ButtonBar.h"

#include "PixelHelpers.h"
#include "gauges/ColorRamps.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>

namespace {

using gdi::COLORREF;
using gdi::Rect;
using pixeltest::At;
using pixeltest::BoxOf;
using pixeltest::kKey;
using pixeltest::kShadeOf24;

// A COLORREF keeps red in its lowest byte, so 0x000000FF is red and 0x00FF0000 is blue.
constexpr COLORREF kBlack = 0x00000000;
constexpr COLORREF kFace = 0x00808080;
constexpr COLORREF kGreen = 0x00A0FFA0;
constexpr COLORREF kRed = 0x000000FF;
constexpr COLORREF kBlue = 0x00FF0000;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using Ink = std::set<std::pair<int, int>>;

// Collects the coordinates that hold exactly this colour, so that two pictures can be compared by
// their text while their backgrounds differ.
Ink InkOf(const QImage& image, COLORREF colour) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (At(image, x, y) == colour) ink.emplace(x, y);
    }
  }
  return ink;
}

// A processor gauge as the panel sets it up: 70 x 24, percentage "%3.0f" of
// 100, value 37, grey face, green bar, black texts, no border.
class ButtonBarTest : public ::testing::Test {
 protected:
  ButtonBarTest() {
    bar->SetWindowText(QStringLiteral("CPU"));
    bar->m_percentFormat = "%3.0f";
    bar->m_value = 37;
    bar->m_borderStyle = 0;
    bar->m_passive = true;
    bar->SetColors(kBlack, kFace);
    bar->SetBarColors(kBlack, kGreen);
  }

  // Shows the gauge at this width and returns its own pixels, with (0,0) at the gauge's corner.
  // The height stays 24 because kShadeOf24 holds the shading for that height only.
  QImage Render(int width = 70) {
    parent.Hold(*bar, width, 24);
    return pixeltest::ControlPicture(parent, *bar);
  }

  // Columns of the inner rectangle, from its left edge, that show the bar
  // picture's shading (bar) and the face picture's (face) in a text-free row.
  int BarColumns(const QImage& picture, COLORREF barColour, COLORREF faceColour, int row = 20) {
    // Row 1 is the first shaded row and has index 0, so row must lie between 1 and 22. The default
    // row 20 uses -104.
    const int shade = kShadeOf24[row - 1];
    int columns = 0;
    for (int x = 1; x < picture.width() - 1; ++x) {
      const COLORREF c = At(picture, x, row);
      // Counts only an unbroken run from the left edge. A bar pixel after a gap falls to the other
      // branch and fails there, so the result is the bar's length and not just a number of
      // matching pixels.
      if (c == ShiftColor(barColour, shade) && columns == x - 1) {
        ++columns;
      } else {
        EXPECT_EQ(c, ShiftColor(faceColour, shade)) << "column " << x;
      }
    }
    return columns;
  }

  // Must stay declared before bar, whose initialiser takes its address. The gauge is a child
  // widget, so the parent deletes it and the tests do not.
  pixeltest::KeyedParent parent;
  CButtonBar* bar = new CButtonBar(&parent);
};

TEST_F(ButtonBarTest, Defaults) {
  // A gauge of its own, since the constructor of the fixture has already replaced several defaults
  // on bar, such as the percent format and the border style.
  const CButtonBar fresh;
  EXPECT_EQ(fresh.m_valueFormat, "%f");
  EXPECT_TRUE(fresh.m_unit.isEmpty());
  EXPECT_EQ(fresh.m_percentFormat, "%6.2f");
  EXPECT_EQ(fresh.m_barColor, 0x00C0FFC0u);
  EXPECT_EQ(fresh.m_barTextColor, 0u);
  EXPECT_EQ(fresh.m_negBarColor, 0x00C0C0FFu);
  EXPECT_EQ(fresh.m_negBarTextColor, 0u);
  EXPECT_EQ(fresh.m_textMode, 0);
  EXPECT_EQ(fresh.m_max, 100.0);
  EXPECT_EQ(fresh.m_value, 0.0);
  EXPECT_EQ(fresh.m_borderStyle, 1);
}

TEST_F(ButtonBarTest, ProcessorGaugeTakes25ColumnsFromTheBarPicture) {
  const QImage picture = Render();
  // The ring shows the parent's key colour, so the gauge must leave its outermost pixels
  // unpainted.
  for (const QPoint& p : pixeltest::RingOf(picture)) ASSERT_EQ(At(picture, p.x(), p.y()), kKey);
  for (int y = 1; y <= 22; ++y) {
    for (int x = 1; x <= 68; ++x) {
      // The inner width is 70 - 2 = 68 and 37 % of it is 25.16, cut to 25: x from 1 to 25 is bar
      // and from 26 to 68 is face. Black is accepted at any place here because the texts lie over
      // both.
      const COLORREF shaded = ShiftColor(x - 1 < 25 ? kGreen : kFace, kShadeOf24[y - 1]);
      const COLORREF c = At(picture, x, y);
      ASSERT_TRUE(c == shaded || c == kBlack) << x << "," << y;
    }
  }
  EXPECT_EQ(BarColumns(picture, kGreen, kFace, 1), 25);
  EXPECT_EQ(BarColumns(picture, kGreen, kFace, 20), 25);
  // Caption at the left, number at the right, in the text rows only.
  EXPECT_TRUE(BoxOf(picture, kBlack, {1, 3, 20, 21}));
  EXPECT_TRUE(BoxOf(picture, kBlack, {45, 3, 69, 21}));
}

TEST_F(ButtonBarTest, BarLengthFromValueAndMaximum) {
  struct Case {
    double value, max;
    int columns;
    COLORREF barColour;
  };
  // The class default for negative bars, which the fixture leaves as it is.
  const COLORREF negative = 0x00C0C0FF;
  // The sign of the value picks the colour and the size of the ratio the length, held to the 68
  // inner columns: 150 of 100 fills them, 0.5 of 1 takes 34, and -37 of 100 takes 25 in the
  // negative colour. A negative maximum gives the same length as a positive one. NaN, an infinite
  // maximum and a zero maximum give no bar.
  const Case cases[] = {
      {0, 100, 0, kGreen},     {37, 100, 25, kGreen},    {100, 100, 68, kGreen},    {150, 100, 68, kGreen},
      {kInf, 100, 68, kGreen}, {-37, 100, 25, negative}, {-150, 100, 68, negative}, {0.5, 1, 34, kGreen},
      {kNaN, 100, 0, kGreen},  {37, kInf, 0, kGreen},    {37, 0, 0, kGreen},        {0, 0, 0, kGreen},
      {-5, 0, 0, negative},    {kNaN, 0, 0, kGreen},     {37, -100, 25, kGreen},
  };
  for (const Case& c : cases) {
    bar->m_value = c.value;
    bar->m_max = c.max;
    bar->Invalidate();
    EXPECT_EQ(BarColumns(Render(), c.barColour, kFace), c.columns) << c.value << " of " << c.max;
  }
}

TEST_F(ButtonBarTest, UnknownValueShowsADashAndNoBar) {
  for (int mode : {0, 1}) {
    bar->m_textMode = mode;
    bar->m_known = false;
    // The value stays at 37 throughout, so the missing bar comes from m_known alone, and setting
    // that back must bring the 25 columns back.
    bar->m_value = 37;
    EXPECT_EQ(BarColumns(Render(), kGreen, kFace), 0) << mode;
    EXPECT_EQ(bar->FormatPercent(), QStringLiteral("-"));
    EXPECT_EQ(bar->FormatValue(), QStringLiteral("-"));
    bar->m_known = true;
    bar->Invalidate();
    EXPECT_EQ(BarColumns(Render(), kGreen, kFace), 25) << mode;
  }
}

// With one text colour for both pictures the gauge composes its faces and
// draws the texts once; the pixels are those of the two pictures put side
// by side, taken here from a gauge showing each picture whole.
TEST_F(ButtonBarTest, OneTextColourGivesThePixelsOfTheTwoPictures) {
  // Mode 2 draws the centred caption and no number, so the text is the same at all three values.
  // With a number, the whole face and the whole bar would show different digits and could not
  // serve as the expected pixels.
  bar->m_textMode = 2;
  // With a maximum of 1, value 0 shows the face whole, 1 shows the bar whole, and 0.37 mixes them
  // at 0.37 * 68 = 25 columns.
  bar->m_max = 1.0;
  for (int style : {0, 1, 2}) {
    for (bool pressed : {false, true}) {
      bar->m_borderStyle = style;
      bar->setDown(pressed);
      bar->m_value = 0.0;
      bar->Invalidate();
      const QImage face = Render();
      bar->m_value = 1.0;
      bar->Invalidate();
      const QImage full = Render();
      bar->m_value = 0.37;
      bar->Invalidate();
      const QImage mixed = Render();
      for (int y = 1; y <= 22; ++y) {
        for (int x = 1; x <= 68; ++x) {
          const COLORREF expected = At(x - 1 < 25 ? full : face, x, y);
          ASSERT_EQ(At(mixed, x, y), expected)
              << "style " << style << " pressed " << pressed << " at " << x << "," << y;
        }
      }
    }
  }
  bar->setDown(false);
}

// Gauges are put together in one picture kept between paints, grown for the
// largest: what a larger gauge left there never shows in a smaller one,
// whichever way its face and bar are drawn.
TEST_F(ButtonBarTest, PaintAfterALargerGaugeGivesTheSamePixels) {
  struct Case {
    const char* name;
    double value;
    COLORREF barText;
  };
  // One case for each way of drawing: 0 needs no bar, 100 leaves no face, and the text colour of
  // the bar decides whether the texts of a mixed gauge can be drawn in one go.
  const Case cases[] = {
      {"face and bar in one text colour", 37, kBlack},
      {"the face alone", 0, kBlack},
      {"the bar alone", 100, kBlack},
      {"face and bar in their own text colours", 37, kRed},
  };
  pixeltest::KeyedParent otherParent;
  auto* larger = new CButtonBar(&otherParent);
  larger->SetWindowText(QStringLiteral("MEMORY"));
  larger->SetColors(kRed, kBlue);
  larger->SetBarColors(kBlue, kRed);
  larger->m_passive = true;
  for (const Case& c : cases) {
    bar->m_value = c.value;
    bar->SetBarColors(c.barText, kGreen);
    const QImage before = Render();
    // The larger gauge gets the opposite share of bar, so that at 0 its bar fills the whole width,
    // and at 100 its face does.
    larger->m_value = 100 - c.value;
    larger->Invalidate();
    otherParent.Hold(*larger, 160, 40);
    // The picture is thrown away; the call is here because taking it makes the larger gauge paint
    // between the two renders of the small one.
    pixeltest::ControlPicture(otherParent, *larger);
    bar->Invalidate();
    EXPECT_EQ(Render(), before) << c.name;
  }
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // Returning false passes the event on, so the widget still paints as it would without the
    // counter.
    return false;
  }
  int paints = 0;
};

// A shown gauge asked to repaint paints again only when what it shows
// differs from its last paint.
TEST_F(ButtonBarTest, RepaintsOnlyAChangedPicture) {
  parent.Hold(*bar, 70, 24);
  // As in the panel, the control's outer ring lies outside the shape.
  parent.setMask(QRegion(bar->geometry().adjusted(1, 1, -1, -1)));
  parent.show();
  PaintCounter counter(*bar);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  // Proves that the gauge paints and the counter sees it. Otherwise the steps that expect no
  // repaint would pass for a gauge that is never drawn.
  ASSERT_GT(counter.paints, 0) << "shown";
  struct Step {
    const char* what;
    std::function<void()> change;
    bool repaint;
  };
  // The steps build on each other and their order matters: each starts from the state the one
  // before left. At 37.2 the bar is still 25 columns and the number still 37. At 38 the bar is
  // 25.84, again 25 columns, so the changed number alone must cause the repaint.
  const Step steps[] = {
      {"nothing", [] {}, false},
      {"same value again", [this] { bar->m_value = 37; }, false},
      {"value within the same column and number", [this] { bar->m_value = 37.2; }, false},
      {"value to a new number", [this] { bar->m_value = 38; }, true},
      {"bar colour", [this] { bar->m_barColor = kRed; }, true},
      {"same colours through SetColors", [this] { bar->SetColors(kBlack, kFace); }, false},
      {"face colour", [this] { bar->SetColors(kBlack, kBlue); }, true},
      {"caption", [this] { bar->SetWindowText(QStringLiteral("MEM")); }, true},
      {"same caption", [this] { bar->SetWindowText(QStringLiteral("MEM")); }, false},
      {"value unknown", [this] { bar->m_known = false; }, true},
  };
  for (const Step& step : steps) {
    counter.paints = 0;
    step.change();
    // Called after unchanged steps as well: the gauge itself has to find out that its picture
    // would be the same.
    bar->Invalidate();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints > 0, step.repaint) << step.what;
  }
  parent.hide();
  parent.clearMask();
}

TEST_F(ButtonBarTest, NegativeValueUsesTheNegativeColours) {
  bar->SetNegativeBarColors(kRed, 0x00A0A0FF);
  // 60 % of 68 is 40.8 and the test expects 40, so a part of a column is cut off and not rounded.
  // The bar then covers x from 1 to 40, which is why the exclusive right edge of the red text may
  // be 41 at most.
  bar->m_value = -60;
  const QImage picture = Render();
  EXPECT_EQ(BarColumns(picture, 0x00A0A0FF, kFace), 40);
  EXPECT_EQ(bar->m_negBarTextColor, kRed);
  // The caption lies within the bar: drawn in the negative text colour.
  const std::optional<Rect> red = BoxOf(picture, kRed);
  ASSERT_TRUE(red);
  EXPECT_LE(red->right, 41);
  EXPECT_EQ(pixeltest::CountOf(picture, ShiftColor(kGreen, kShadeOf24[19]), {1, 20, 69, 21}), 0);
}

TEST_F(ButtonBarTest, TextChangesColourWhereTheBarEnds) {
  // The face text is blue and the bar text red, so the colour of a text pixel tells which picture
  // it came from.
  bar->SetColors(kBlue, kFace);
  bar->SetBarColors(kRed, kGreen);
  // With no bar the whole caption is drawn in the face colour, which gives its full extent before
  // it is split.
  bar->m_value = 0;
  const std::optional<Rect> caption = BoxOf(Render(90), kBlue, {1, 1, 45, 23});
  ASSERT_TRUE(caption);
  const int split = (caption->left + caption->right) / 2;  // first face column
  // Aims at the middle of a column: with split at 20 the bar would be 19.5 of the 88 inner
  // columns, cut to 19. The half keeps floating-point rounding from moving the edge by a column.
  bar->m_value = (split - 1 + 0.5) / 88.0 * 100.0;
  const QImage picture = Render(90);
  ASSERT_EQ(BarColumns(picture, kGreen, kFace), split - 1);
  const std::optional<Rect> left = BoxOf(picture, kRed);
  const std::optional<Rect> right = BoxOf(picture, kBlue, {1, 1, 45, 23});
  ASSERT_TRUE(left && right);
  EXPECT_LE(left->right, split);
  EXPECT_GE(right->left, split);
  // Both outer edges match the unsplit caption, so the two parts are one text cut at the bar's end
  // and neither has moved.
  EXPECT_EQ(left->left, caption->left);
  EXPECT_EQ(right->right, caption->right);
  // The number at the right lies beyond the bar: face text colour only.
  EXPECT_EQ(pixeltest::CountOf(picture, kRed, {45, 0, 90, 24}), 0);
  EXPECT_TRUE(BoxOf(picture, kBlue, {45, 1, 89, 23}));
}

// Each mode's texts, pixel for pixel, against the same texts drawn by hand
// into the inner rectangle inset by a tenth of its width.
TEST_F(ButtonBarTest, TextsInsetByATenthOfTheInnerWidth) {
  struct Case {
    int width, inset, mode;
  };
  // The inset is a tenth of the inner width, cut to whole pixels: 90 gives 8.8 and so 8, 65 gives
  // 6.3 and so 6, 60 gives 5.8 and so 5.
  const Case cases[] = {{90, 8, 0}, {70, 6, 0}, {65, 6, 0}, {60, 5, 0}, {90, 8, 1}, {60, 5, 1}, {70, 6, 2}};
  bar->SetColors(kBlack, 0x00A0A0A0);
  bar->m_value = 0;
  bar->m_unit = QStringLiteral("mWh");
  bar->m_valueFormat = "%0.0f";
  for (const Case& c : cases) {
    bar->m_textMode = c.mode;
    const QImage picture = Render(c.width);

    gdi::MemoryDc expected(c.width, 24);
    expected.FillSolidRect({0, 0, c.width, 24}, 0x00FFFFFF);
    const Rect r{1 + c.inset, 1, c.width - 1 - c.inset, 23};
    // The pinned face, condensed where caption and number would overlap.
    expected.SelectFont(bar->LabelFont(r.Width()));
    expected.SetBkMode(gdi::TRANSPARENT);
    const unsigned format = gdi::DT_VCENTER | gdi::DT_SINGLELINE;
    if (c.mode == 2) {
      expected.DrawText(QStringLiteral("CPU"), r, format | gdi::DT_CENTER);
    } else {
      expected.DrawText(QStringLiteral("CPU"), r, format);
      // The percent text keeps the padding of "%3.0f", so 0 becomes two blanks and a digit before
      // the sign. The value text is the bare number followed by the unit.
      expected.DrawText(c.mode == 0 ? QStringLiteral("  0%") : QStringLiteral("0mWh"), r, format | gdi::DT_RIGHT);
    }
    // Only the positions of black pixels are compared, so the white ground of the expected picture
    // does not matter against the shaded face.
    EXPECT_EQ(InkOf(picture, kBlack), InkOf(expected.Image(), kBlack)) << "width " << c.width << " mode " << c.mode;
  }
}

// A face wider than the gauge was drawn for is condensed just enough for
// caption and number to stand apart; where they fit, it stays as it is.
TEST_F(ButtonBarTest, CaptionAndNumberNeverOverlap) {
  struct Case {
    const char* name;
    int width;
    int mode;
    const char* caption;
    bool condensed;
  };
  const Case cases[] = {
      {"room enough", 90, kTextPercent, "CPU", false},
      {"the number's padding overlaps nothing", 60, kTextPercent, "CPU", false},
      {"a wide rate beside its caption", 90, kTextValueAndUnit, "RATE", true},
      {"a caption alone, too long for the gauge", 40, kTextCaptionOnly, "COUNTER", true},
  };
  bar->m_value = -88888;
  bar->m_unit = QStringLiteral("mWh");
  bar->m_valueFormat = "%0.0f";
  for (const Case& c : cases) {
    bar->m_textMode = c.mode;
    bar->m_value = c.mode == kTextPercent ? 0 : -88888;
    bar->SetWindowText(QString::fromLatin1(c.caption));
    const int inner = c.width - 2;
    // The text width left after an inset on both sides, with the tenth cut to whole pixels: a
    // gauge of 90 has 88 - 2 * 8 = 72 and one of 40 has 38 - 2 * 3 = 32.
    const int room = inner - 2 * static_cast<int>(0.1 * inner);
    const QFont font = bar->LabelFont(room);
    EXPECT_EQ(font.stretch() != pixeltest::PinnedFont().stretch(), c.condensed) << c.name;
    const QString number = c.mode == kTextPercent ? bar->FormatPercent() : bar->FormatValue();
    // At least a pixel apart; the gauge keeps two.
    const auto needed = [&](const QFont& f, int gap) {
      const QFontMetrics metrics(f);
      // The number is trimmed because its leading blanks may lie over the caption without harm; a
      // lone caption needs no gap.
      return metrics.horizontalAdvance(QString::fromLatin1(c.caption)) +
             (c.mode == kTextCaptionOnly ? 0 : gap + metrics.horizontalAdvance(number.trimmed()));
    };
    EXPECT_LE(needed(font, 1), room) << c.name;
    if (!c.condensed) continue;
    // Condensed from the width in proportion only as far as the texts need.
    const int proportional = 100 * room / needed(pixeltest::PinnedFont(), 2);
    QFont wider = font;
    wider.setStretch(font.stretch() + 1);
    EXPECT_TRUE(font.stretch() >= proportional || needed(wider, 2) > room) << c.name << ": condensed too far";
  }
}

TEST_F(ButtonBarTest, ZeroMaximumShowsADash) {
  bar->m_max = 0;
  bar->m_value = 5;
  EXPECT_EQ(bar->FormatPercent(), QStringLiteral("-"));
  const QImage picture = Render(90);
  const std::optional<Rect> number = BoxOf(picture, kBlack, {45, 3, 89, 21});
  ASSERT_TRUE(number);
  // The height tells the dash from a digit, which would be taller.
  EXPECT_LE(number->Height(), 2);  // a short horizontal stroke
  // 89 is the inner right edge of a gauge 90 wide and 8 its inset, so the dash keeps to the same
  // margin as a number.
  EXPECT_LE(number->right, 89 - 8);
}

TEST_F(ButtonBarTest, ToggleSwitchesTheWholeFaceAndKeepsTheCaptionCentred) {
  bar->SetWindowText(QStringLiteral("COUNTER"));
  bar->SetColors(kBlack, 0x00A0A0A0);
  bar->SetBarColors(kBlack, 0x00FFFFFF);
  bar->m_max = 1.0;
  bar->m_textMode = 2;
  std::optional<Rect> captions[2];
  for (int on = 0; on <= 1; ++on) {
    // With a maximum of 1 the value works as a switch: 0 shows only the face colour, 1 only the
    // bar colour.
    bar->m_value = on;
    const QImage picture = Render(70);
    const COLORREF face = on ? 0x00FFFFFF : 0x00A0A0A0;
    for (int y = 1; y <= 22; ++y) {
      for (int x = 1; x <= 68; ++x) {
        const COLORREF c = At(picture, x, y);
        ASSERT_TRUE(c == ShiftColor(face, kShadeOf24[y - 1]) || c == kBlack) << on << " at " << x << "," << y;
      }
    }
    captions[on] = BoxOf(picture, kBlack);
  }
  ASSERT_TRUE(captions[0] && captions[1]);
  // The boxes must be equal to the pixel, or the caption would jump when the gauge is switched.
  EXPECT_EQ(*captions[0], *captions[1]);
  EXPECT_NEAR((captions[0]->left + captions[0]->right) / 2.0, 35.0, 1.5);
}

TEST_F(ButtonBarTest, PressedBothPicturesAreFlatAndTheBarKeepsItsWidth) {
  bar->m_passive = false;
  // Without a caption the number at the right is the only text left, so the black pixels accepted
  // below can only belong to it.
  bar->SetWindowText(QString());
  bar->setDown(true);
  const QImage picture = Render();
  EXPECT_TRUE(BoxOf(picture, kBlack, {40, 3, 69, 21}));
  for (const QPoint& p : pixeltest::RingOf(picture)) ASSERT_EQ(At(picture, p.x(), p.y()), kKey);
  for (int x = 3; x <= 67; ++x) {
    const COLORREF colour = x - 1 < 25 ? kGreen : kFace;
    // Pressed, row 2 is a line shifted by -128 and rows 3 to 21 carry the plain colour without the
    // usual shading. The change from bar to face stays after column 25, as in the released gauge.
    EXPECT_EQ(At(picture, x, 2), ShiftColor(colour, -128)) << x;
    for (int y = 3; y <= 21; ++y) {
      const COLORREF c = At(picture, x, y);
      ASSERT_TRUE(c == colour || c == kBlack) << x << "," << y;  // or the number
    }
  }
}

TEST_F(ButtonBarTest, PressedCaptionAndNumberMoveInBothPictures) {
  bar->m_passive = false;
  bar->SetBarColors(kRed, kGreen);
  // Half of the 88 inner columns is 44, so the caption lies over the bar and is red, while the
  // number lies over the face and is black. The loop below thus checks one text in each picture.
  bar->m_value = 50;
  const QImage released = Render(90);
  bar->setDown(true);
  const QImage pressed = Render(90);
  for (COLORREF text : {kRed, kBlack}) {
    // Inside the flat face and its shadow lines.
    const std::optional<Rect> before = BoxOf(released, text, {3, 3, 88, 22});
    const std::optional<Rect> after = BoxOf(pressed, text, {3, 3, 88, 22});
    ASSERT_TRUE(before && after);
    // The whole box must move by one pixel right and down. An equal size also shows that pressing
    // does not cut or condense the text.
    EXPECT_EQ(*after, before->Offset(1, 1));
  }
}

TEST(ButtonBarFormat, PercentAndValueTexts) {
  // There is no fixture parent here to bring up the application, and a widget cannot be built
  // before it exists.
  testsupport::Application();
  struct Case {
    const char* percentFormat;
    const char* valueFormat;
    const char* unit;
    double value, max;
    const char* percent;
    const char* valueText;
  };
  // The percent text is the ratio times 100: 48200.4 of 52000 is 92.69 and prints as 93. A zero
  // maximum turns it into a dash, while the value text still prints. A refused format loses only
  // the number, so the percent sign or the unit remains; "%%" reads no argument and yields a sign
  // of its own before the added one.
  const Case cases[] = {
      {"%6.2f", "%f", "", 37, 100, " 37.00%", "37.000000"},
      {"%3.0f", "%0.0f", "mWh", -1234, 10000, "-12%", "-1234mWh"},
      {"%3.0f", "%0.0f", "mWh", 48200.4, 52000, " 93%", "48200mWh"},
      {"%3.0f", "%0.0f", "mWh", 0, 0, "-", "0mWh"},
      {"%3.0f", "%+.1f", " mW", -12.5, 50, "-25%", "-12.5 mW"},
      {"%3.0f", "%.3e", "", 1.5e9, 3e9, " 50%", "1.500e+09"},
      {"%3.0f", "%f", "", kNaN, 100, "nan%", "nan"},
      {"%3.0f", "%.0f", "", 1.0, 0.0, "-", "1"},
      // Formats that would read anything but one double print nothing.
      {"%s", "%d", "mWh", 1, 2, "%", "mWh"},
      {"%f%f", "%n", "", 1, 2, "%", ""},
      {"%*f", "%Lf", "", 1, 2, "%", ""},
      {"%%", "100%%", "", 1, 2, "%%", "100%"},
  };
  for (const Case& c : cases) {
    CButtonBar bar;
    bar.m_percentFormat = c.percentFormat;
    bar.m_valueFormat = c.valueFormat;
    bar.m_unit = QString::fromUtf8(c.unit);
    bar.m_value = c.value;
    bar.m_max = c.max;
    EXPECT_EQ(bar.FormatPercent().toStdString(), c.percent) << c.percentFormat << " " << c.value << "/" << c.max;
    EXPECT_EQ(bar.FormatValue().toStdString(), c.valueText) << c.valueFormat << " " << c.value;
  }
}

TEST(ButtonBarFormat, LongNumbersAreNotCut) {
  testsupport::Application();
  CButtonBar bar;
  bar.m_value = 1e300;
  const QString text = bar.FormatValue();
  // In the default "%f", 1e300 has 301 digits before the point, then the point and six decimals
  // make 7 more. The middle digits are left unchecked, since the nearest double is not exactly a
  // one followed by zeros.
  EXPECT_EQ(text.size(), 301 + 7);
  EXPECT_TRUE(text.startsWith(QStringLiteral("1000000")));
  EXPECT_TRUE(text.endsWith(QStringLiteral(".000000")));
}

}  // namespace

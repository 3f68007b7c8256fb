/*
 * Paints the shaded button into images and reads single pixels back. The fixture keeps one button
 * inside a key-coloured parent: a test sets its fields, calls Render to size and picture it, then
 * compares pixels with ShiftColor applied to the kShadeOf24 table, or finds the caption as the
 * bounding box of its colour. Mouse and Key deliver Qt events straight to the button, and the ids
 * it emits collect in commands. The FillShadedRect tests at the end leave the button out and paint
 * directly into a MemoryDc.
 */
#include "gauges/ButtonEx.h"

#include "PixelHelpers.h"
#include "gauges/ColorRamps.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using gdi::COLORREF;
using gdi::Rect;
using pixeltest::At;
using pixeltest::BoxOf;
using pixeltest::kKey;
using pixeltest::kShadeOf24;

// With 0xA0 in all three channels, a shift of -128 lands on 0x20 without clamping, while any shift
// of +95 or more saturates to white.
constexpr COLORREF kGrey = 0x00A0A0A0;
// Red is the low byte. A shaded grey keeps its three channels equal and so cannot match this
// value, which lets a search for it find the caption.
constexpr COLORREF kRed = 0x000000FF;

// A 90 x 24 panel button over a key-coloured parent.
class ButtonExTest : public ::testing::Test {
 protected:
  // The member initialisers have already run, so button exists here. Fixed colours replace the
  // palette defaults, which keeps the expected pixels independent of the system's colours.
  ButtonExTest() {
    button->m_faceColor = kGrey;
    button->m_textColor = kRed;
    QObject::connect(button, &CButtonEx::Command, [this](int id) { commands.push_back(id); });
  }

  // Hold sizes the button before the picture is taken, so each call shows the fields as they are
  // now. Tests that send mouse events call it first to make the default point fall inside the
  // button.
  QImage Render(int width = 90, int height = 24) {
    parent.Hold(*button, width, height);
    return pixeltest::ControlPicture(parent, *button);
  }

  // The default point is the middle of a 90 x 24 button. Qt reports the buttons still held after
  // the event, hence NoButton on a release.
  void Mouse(QEvent::Type type, QPoint at = {45, 12}) {
    QMouseEvent event(type, at, button->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns only after the event is handled, so a test can check IsPushed or commands
    // straight afterwards, and the event can live on the stack.
    QCoreApplication::sendEvent(button, &event);
  }
  void Key(QEvent::Type type) {
    QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &event);
  }

  // Has to stay declared above button, whose initialiser takes its address. As the Qt parent it
  // also deletes the button, so the raw pointer is not deleted here.
  pixeltest::KeyedParent parent;
  CButtonEx* button = new CButtonEx(&parent);
  std::vector<int> commands;
};

TEST_F(ButtonExTest, DefaultsFollowTheSystemColours) {
  pixeltest::DistinctPalette palette;
  // Built after the palette is in place, because the colours are taken at construction. The
  // fixture's button is older and has had its colours overwritten, so it cannot serve here.
  const CButtonEx fresh;
  EXPECT_EQ(fresh.m_faceColor, pixeltest::DistinctPalette::kButton);
  EXPECT_EQ(fresh.m_textColor, pixeltest::DistinctPalette::kButtonText);
  EXPECT_EQ(fresh.m_borderStyle, 1);
  EXPECT_FALSE(fresh.m_passive);
  EXPECT_EQ(fresh.m_id, 0);
}

TEST_F(ButtonExTest, FaceIsShadedRowByRowAroundItsColour) {
  button->m_borderStyle = 0;
  // The second face has one channel already at 0xFF, so the lighter rows also exercise clamping of
  // a single channel while the other two still rise.
  for (COLORREF face : {kGrey, COLORREF{0x00FFA0A0}}) {
    button->m_faceColor = face;
    const QImage picture = Render();
    for (int y = 1; y <= 22; ++y) {
      // Row 0 belongs to the outer ring, so painted row y uses entry y - 1: rows 1 to 22 read
      // entries 0 to 21.
      const COLORREF expected = ShiftColor(face, kShadeOf24[y - 1]);
      for (int x = 1; x <= 88; ++x)
        ASSERT_EQ(At(picture, x, y), expected) << std::hex << face << " at " << std::dec << x << "," << y;
    }
  }
  // Grey runs from white at the top to 0x00202020.
  button->m_faceColor = kGrey;
  const QImage picture = Render();
  EXPECT_EQ(At(picture, 40, 1), 0x00FFFFFFu);
  EXPECT_EQ(At(picture, 40, 11), kGrey);
  EXPECT_EQ(At(picture, 40, 22), 0x00202020u);
}

TEST_F(ButtonExTest, OuterRingShowsTheParentInEveryState) {
  struct Case {
    int borderStyle;
    bool pressed;
    const char* caption;
  };
  const Case cases[] = {{0, false, ""}, {1, false, "SLEEP"}, {2, false, "SLEEP"}, {0, true, "SLEEP"}, {1, true, ""}};
  parent.Hold(*button, 90, 24);
  for (const Case& c : cases) {
    button->m_borderStyle = c.borderStyle;
    button->SetWindowText(QString::fromLatin1(c.caption));
    button->setDown(c.pressed);
    // One picture serves both checks: the crop shows the ring inside the button's bounds, and the
    // whole shows that nothing was painted elsewhere on the parent.
    const QImage whole = parent.Picture();
    const QImage picture = whole.copy(button->geometry());
    for (const QPoint& p : pixeltest::RingOf(picture)) {
      ASSERT_EQ(At(picture, p.x(), p.y()), kKey) << "style " << c.borderStyle << " pressed " << c.pressed;
    }
    EXPECT_EQ(pixeltest::CountOf(picture, kKey, {1, 1, 89, 23}), 0) << "style " << c.borderStyle;
    // The button may cover only its inner 88 x 22 = 1936 pixels. Of its 90 x 24 = 2160, the other
    // 224 form the ring and stay key-coloured.
    EXPECT_EQ(pixeltest::CountOf(whole, kKey, {0, 0, whole.width(), whole.height()}),
              whole.width() * whole.height() - 88 * 22);
  }
}

TEST_F(ButtonExTest, PressedFaceIsFlatWithADarkLineTopAndLeft) {
  button->m_borderStyle = 0;
  button->setDown(true);
  ASSERT_TRUE(button->IsPushed());
  const QImage picture = Render();
  // 0xA0 - 128 = 0x20 in each channel, so the line is 0x00202020.
  const COLORREF dark = ShiftColor(kGrey, -128);
  for (int y = 2; y <= 21; ++y) {
    for (int x = 2; x <= 87; ++x) {
      ASSERT_EQ(At(picture, x, y), (x == 2 || y == 2) ? dark : kGrey) << x << "," << y;
    }
  }
  // The lines run one pixel past the flat rectangle.
  EXPECT_EQ(At(picture, 88, 2), dark);
  EXPECT_EQ(At(picture, 2, 22), dark);
}

TEST_F(ButtonExTest, PressedBumpBorderCoversTheDarkLine) {
  pixeltest::DistinctPalette palette;
  using P = pixeltest::DistinctPalette;
  // The border style stays at its default of 1, whose two-pixel edge takes up rows and columns 1
  // and 2. The dark line lies at 2, so the border must be drawn after it to hide it.
  button->setDown(true);
  const QImage picture = Render();
  EXPECT_EQ(pixeltest::CountOf(picture, ShiftColor(kGrey, -128), {1, 1, 89, 23}), 0);
  EXPECT_EQ(At(picture, 40, 1), P::kMidlight);
  EXPECT_EQ(At(picture, 40, 2), P::kShadow);
  EXPECT_EQ(At(picture, 2, 12), P::kShadow);
  for (int y = 3; y <= 20; ++y) {
    for (int x = 3; x <= 86; ++x) ASSERT_EQ(At(picture, x, y), kGrey) << x << "," << y;
  }
}

TEST_F(ButtonExTest, PressedCaptionMovesOnePixelRightAndDown) {
  button->SetWindowText(QStringLiteral("SLEEP"));
  const std::optional<Rect> released = BoxOf(Render(), kRed);
  button->setDown(true);
  const std::optional<Rect> pressed = BoxOf(Render(), kRed);
  ASSERT_TRUE(released && pressed);
  // Comparing whole boxes also proves that the caption keeps its size: every edge moves by exactly
  // one pixel.
  EXPECT_EQ(*pressed, released->Offset(1, 1));
  // Centred in the inner rectangle.
  EXPECT_NEAR((released->left + released->right) / 2.0, 45.0, 1.5);
  // The inner rectangle runs from 1 to 89 and from 1 to 23, giving the midpoints 45 and 12. Glyphs
  // seldom fill their line evenly, so the vertical tolerance is the wider one.
  EXPECT_NEAR((released->top + released->bottom) / 2.0, 12.0, 2.5);
}

TEST_F(ButtonExTest, BorderStyles) {
  pixeltest::DistinctPalette palette;
  using P = pixeltest::DistinctPalette;
  struct Probe {
    int x, y;
    COLORREF expected;
  };
  struct Case {
    int style;
    std::vector<Probe> probes;
  };
  const COLORREF frame = ShiftColor(kGrey, -128);
  // Style 1 is two nested rings with opposite lighting: the outer is light at the top and left,
  // the inner light at the bottom and right. At the corners (88,1) and (1,22) the shadow side
  // wins. Style 2 is a single dark ring, so shading resumes at row 2. Style 7 stands for an
  // unknown value and draws no border, like 0.
  const Case cases[] = {
      {1,
       {{40, 1, P::kMidlight},
        {40, 2, P::kShadow},
        {40, 21, P::kMidlight},
        {40, 22, P::kShadow},
        {1, 12, P::kMidlight},
        {2, 12, P::kShadow},
        {87, 12, P::kMidlight},
        {88, 12, P::kShadow},
        {88, 1, P::kShadow},
        {1, 22, P::kShadow},
        {40, 3, ShiftColor(kGrey, kShadeOf24[2])}}},
      {2,
       {{40, 1, frame},
        {40, 22, frame},
        {1, 12, frame},
        {88, 12, frame},
        {40, 2, ShiftColor(kGrey, kShadeOf24[1])},
        {2, 12, ShiftColor(kGrey, kShadeOf24[11])}}},
      {0,
       {{40, 1, ShiftColor(kGrey, kShadeOf24[0])},
        {1, 12, ShiftColor(kGrey, kShadeOf24[11])},
        {88, 22, ShiftColor(kGrey, kShadeOf24[21])}}},
      {7, {{40, 1, ShiftColor(kGrey, kShadeOf24[0])}, {88, 12, ShiftColor(kGrey, kShadeOf24[11])}}},
  };
  for (const Case& c : cases) {
    button->m_borderStyle = c.style;
    const QImage picture = Render();
    for (const Probe& p : c.probes) {
      EXPECT_EQ(At(picture, p.x, p.y), p.expected) << "style " << c.style << " at " << p.x << "," << p.y;
    }
  }
}

TEST_F(ButtonExTest, ClickSendsItsIdAsACommand) {
  button->m_id = 1012;
  Render();
  Mouse(QEvent::MouseButtonPress);
  EXPECT_TRUE(button->IsPushed());
  // The press alone sends nothing; the command comes with the release.
  EXPECT_TRUE(commands.empty());
  Mouse(QEvent::MouseButtonRelease);
  EXPECT_FALSE(button->IsPushed());
  EXPECT_EQ(commands, std::vector<int>{1012});

  Mouse(QEvent::MouseButtonPress);
  Mouse(QEvent::MouseButtonRelease, {200, 12});  // released outside: no click
  EXPECT_EQ(commands, std::vector<int>{1012});

  // A space press and release counts as one more click, so the same id is appended a second time.
  Key(QEvent::KeyPress);
  Key(QEvent::KeyRelease);
  EXPECT_EQ(commands, (std::vector<int>{1012, 1012}));
}

TEST_F(ButtonExTest, PassiveControlIgnoresPressesAndKeys) {
  button->m_id = 1031;
  button->m_passive = true;
  button->SetWindowText(QStringLiteral("CPU"));
  // Taken before the press, so that comparing whole images catches any visible change and not just
  // the pushed flag.
  const QImage idle = Render();
  Mouse(QEvent::MouseButtonPress);
  EXPECT_FALSE(button->IsPushed());
  EXPECT_EQ(Render(), idle);
  Mouse(QEvent::MouseButtonRelease);
  // Qt's default double-click handler forwards to the press handler, so this is a second way in
  // that a passive button must also refuse.
  Mouse(QEvent::MouseButtonDblClick);
  Mouse(QEvent::MouseButtonRelease);
  Key(QEvent::KeyPress);
  EXPECT_FALSE(button->IsPushed());
  Key(QEvent::KeyRelease);
  EXPECT_TRUE(commands.empty());
}

TEST_F(ButtonExTest, CaptionUsesTheParentsFontAndTheCurrentText) {
  button->SetWindowText(QStringLiteral("MEM"));
  const std::optional<Rect> small = BoxOf(Render(), kRed);
  // The font is set on the parent, not the button, so a larger caption shows that the parent's
  // font is looked up when drawing.
  parent.setFont(pixeltest::PinnedFont(14));
  const std::optional<Rect> large = BoxOf(Render(), kRed);
  ASSERT_TRUE(small && large);
  EXPECT_GT(large->Height(), small->Height());
  EXPECT_GT(large->Width(), small->Width());

  button->SetWindowText(QStringLiteral("MEMORY"));
  EXPECT_EQ(button->GetWindowText(), QStringLiteral("MEMORY"));
  const std::optional<Rect> longer = BoxOf(Render(), kRed);
  ASSERT_TRUE(longer);
  EXPECT_GT(longer->Width(), large->Width());

  button->SetWindowText(QString());
  EXPECT_FALSE(BoxOf(Render(), kRed));  // face and border only
}

TEST_F(ButtonExTest, WithoutParentItUsesItsOwnFontOnAGivenScreen) {
  CButtonEx lone;
  lone.m_textColor = kRed;
  lone.SetWindowText(QStringLiteral("MEM"));
  // Calls DrawItem directly with a rectangle and a surface, with no parent to supply a font or
  // background. The key fill stands in for the parent, so an untouched outer ring can still be
  // recognised.
  auto draw = [&lone](int points) {
    lone.setFont(pixeltest::PinnedFont(points));
    gdi::MemoryDc screen(90, 24);
    screen.FillSolidRect({0, 0, 90, 24}, kKey);
    lone.DrawItem(DrawItemStruct{{0, 0, 90, 24}, &screen});
    return screen.Image();
  };
  const QImage small = draw(9);
  const QImage large = draw(14);
  for (const QPoint& p : pixeltest::RingOf(small)) ASSERT_EQ(At(small, p.x(), p.y()), kKey);
  ASSERT_TRUE(BoxOf(small, kRed) && BoxOf(large, kRed));
  EXPECT_GT(BoxOf(large, kRed)->Height(), BoxOf(small, kRed)->Height());
}

TEST_F(ButtonExTest, SetColorsPaintsBothNewColours) {
  button->SetWindowText(QStringLiteral("ECO"));
  button->SetColors(0x00FF0000, 0x0030C060);
  EXPECT_EQ(button->m_textColor, 0x00FF0000u);
  EXPECT_EQ(button->m_faceColor, 0x0030C060u);
  const QImage picture = Render();
  // Row 11 has a shade of zero, so the face colour appears unchanged there. Column 4 is inside the
  // border and left of the centred caption.
  EXPECT_EQ(At(picture, 4, 11), 0x0030C060u);
  EXPECT_TRUE(BoxOf(picture, 0x00FF0000));
  EXPECT_FALSE(BoxOf(picture, kRed));
}

// A class that replaces only DrawLabel still gets the plain centred caption
// from the button's own drawing.
class LabelOverride : public CButtonEx {
 public:
  using CButtonEx::CButtonEx;
  // Draws nothing, so if the button's drawing went through the virtual call, the red caption would
  // be missing and calls would rise above zero.
  void DrawLabel(gdi::Dc&, const gdi::Rect&, const QString*, gdi::COLORREF, const QFont*, unsigned) override {
    ++calls;
  }
  int calls = 0;
};

TEST_F(ButtonExTest, OwnDrawingUsesItsOwnLabelNotAnOverride) {
  auto* derived = new LabelOverride(&parent);
  derived->m_textColor = kRed;
  derived->SetWindowText(QStringLiteral("SLEEP"));
  parent.Hold(*derived, 90, 24);
  // Both buttons are children of the same parent, so hiding the fixture's one keeps it out of this
  // picture.
  button->hide();
  EXPECT_TRUE(BoxOf(pixeltest::ControlPicture(parent, *derived), kRed));
  EXPECT_EQ(derived->calls, 0);
}

TEST_F(ButtonExTest, MoveWindowTakesAnExclusiveRectangle) {
  button->MoveWindow({124, 28, 214, 52});
  // The right and bottom edges are not included: 214 - 124 = 90 wide and 52 - 28 = 24 high, which
  // QRect takes as sizes.
  EXPECT_EQ(button->geometry(), QRect(124, 28, 90, 24));
}

TEST(FillShadedRect, GripRowsAndTheColumnRightOfIt) {
  testsupport::Application();
  gdi::MemoryDc dc(20, 26);
  dc.FillSolidRect({0, 0, 20, 26}, kKey);
  // Top 1 and bottom 23 match the inner rows of a 24-high button, so the same shade table applies
  // although the surface is 26 high.
  FillShadedRect(dc, {1, 1, 15, 23}, 0x00808080, 128);
  const QImage& image = dc.Image();
  for (int y = 0; y < 26; ++y) {
    for (int x = 0; x < 20; ++x) {
      // The bottom edge is exclusive but the right one is not: rows stop at 22, while column 15 is
      // still painted.
      const bool shaded = y >= 1 && y <= 22 && x >= 1 && x <= 15;
      const COLORREF expected = shaded ? ShiftColor(0x00808080, kShadeOf24[y - 1]) : kKey;
      ASSERT_EQ(At(image, x, y), expected) << x << "," << y;
    }
  }
}

TEST(FillShadedRect, RowsCountFromTheSurfaceNotFromTheRectangle) {
  testsupport::Application();
  struct Case {
    Rect rect;
    int amplitude;
    COLORREF expectedEveryRow;
  };
  // A positive amplitude darkens rows below the middle and a negative one lightens them, so
  // INT_MIN ends in white. With extreme amplitudes the scaled shift exceeds the int range and has
  // to saturate, not wrap.
  const Case cases[] = {
      {{0, 10, 8, 20}, 128, 0x00000000},      // every row lies below the middle height
      {{0, 40, 8, 48}, INT_MAX, 0x00000000},  // far below, any amplitude: no overflow
      {{0, 40, 8, 48}, INT_MIN, 0x00FFFFFF},
  };
  for (const Case& c : cases) {
    // Fifty rows leave room for the lowest rectangle, which ends at row 47.
    gdi::MemoryDc dc(10, 50);
    FillShadedRect(dc, c.rect, 0x00808080, c.amplitude);
    const QImage& image = dc.Image();
    for (int y = c.rect.top; y < c.rect.bottom; ++y) {
      ASSERT_EQ(At(image, 3, y), c.expectedEveryRow) << "row " << y << " amplitude " << c.amplitude;
    }
  }
}

}  // namespace

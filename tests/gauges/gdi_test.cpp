/*
 * Paints small off-screen bitmaps through the gdi device contexts and checks the pixels that
 * result, as text pictures, as bounding boxes of one colour or as the set of colours present.
 * Canvas supplies a white bitmap and turns it into text; the GdiText fixture makes a fresh Canvas
 * for each Draw and returns the box of the ink. Rectangles are half-open throughout: right and
 * bottom are the first column and row outside. The later tests cover block copies, targets with no
 * pixels, and a borrowed QPainter that must come back with its render hints as they were.
 */
#include "gauges/Gdi.h"

#include "PixelHelpers.h"

#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using gdi::COLORREF;
using gdi::MemoryDc;
using gdi::Rect;
using pixeltest::At;
using pixeltest::BoxOf;

constexpr COLORREF kPaper = 0x00FFFFFF;
// Ink is compared for exact equality, so a pixel blended by antialiasing would count neither as
// ink nor as paper.
constexpr COLORREF kInk = 0x000000FF;

// A white memory bitmap of the given size.
struct Canvas {
  Canvas(int w, int h) : dc(w, h) {
    testsupport::Application();
    // A new MemoryDc is black, so the whole bitmap has to be painted white before a test can tell
    // untouched pixels from drawn ones.
    dc.FillSolidRect({0, 0, w, h}, kPaper);
  }
  const QImage& Image() { return dc.Image(); }
  // The picture as rows of '#' (ink) and '.' (anything else).
  std::string Map() {
    std::string map;
    const QImage& image = dc.Image();
    for (int y = 0; y < image.height(); ++y) {
      // Each row ends in a newline, the last one too, so expected pictures must end with one.
      // Other colours than ink all become '.', so a stray colour has to be looked for with
      // ColoursOf instead.
      for (int x = 0; x < image.width(); ++x) map += At(image, x, y) == kInk ? '#' : '.';
      map += '\n';
    }
    return map;
  }
  MemoryDc dc;
};

// Comparing the whole set with the expected one also catches colours nobody asked for, such as
// blended edge pixels. An image without pixels gives an empty set.
std::set<COLORREF> ColoursOf(const QImage& image) {
  std::set<COLORREF> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) colours.insert(At(image, x, y));
  }
  return colours;
}

// Collects Qt's warnings while it lives.
class WarningCatcher {
 public:
  // Qt's handler is a plain function pointer without room for an object, hence the static counter.
  // It starts again at zero here, so two catchers alive at once would share and reset one count.
  WarningCatcher() { s_count = 0, m_previous = qInstallMessageHandler(&Count); }
  // Qt must get its former handler back, or messages of later tests would go on being counted and
  // swallowed.
  ~WarningCatcher() { qInstallMessageHandler(m_previous); }
  static int Warnings() { return s_count; }

 private:
  // Warnings and anything graver are counted. Nothing is passed on to the previous handler, so
  // messages are not printed while a catcher lives.
  static void Count(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type != QtDebugMsg && type != QtInfoMsg) ++s_count;
  }
  static inline int s_count = 0;
  QtMessageHandler m_previous;
};

TEST(GdiMemoryDc, NewBitmapIsBlackAndFillsStopBeforeRightAndBottom) {
  testsupport::Application();
  MemoryDc dc(8, 6);
  EXPECT_EQ(dc.Image().size(), QSize(8, 6));
  EXPECT_EQ(ColoursOf(dc.Image()), std::set<COLORREF>{0});

  Canvas canvas(8, 6);
  // Columns 2 to 4 and rows 1 to 3 turn to ink, three by three pixels.
  canvas.dc.FillSolidRect({2, 1, 5, 4}, kInk);
  canvas.dc.FillSolidRect({6, 1, 6, 4}, kInk);  // empty: no width
  canvas.dc.FillSolidRect({7, 5, 6, 4}, kInk);  // inverted: nothing
  EXPECT_EQ(canvas.Map(),
            "........\n"
            "..###...\n"
            "..###...\n"
            "..###...\n"
            "........\n"
            "........\n");
}

TEST(GdiLine, EndPointIsNotDrawnInAnyDirection) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    const char* map;
  };
  // The start point is drawn and the end point is not, whichever way the line runs. From x 1 to 4
  // the pixels are 1, 2 and 3; from 4 to 1 they are 4, 3 and 2. A line that ends where it starts
  // therefore has no pixels.
  const Case cases[] = {
      {"rightwards", 1, 1, 4, 1, ".....\n.###.\n.....\n.....\n"},
      {"leftwards", 4, 2, 1, 2, ".....\n.....\n..###\n.....\n"},
      {"downwards", 0, 0, 0, 3, "#....\n#....\n#....\n.....\n"},
      {"upwards", 4, 3, 4, 0, ".....\n....#\n....#\n....#\n"},
      {"diagonal", 0, 0, 3, 3, "#....\n.#...\n..#..\n.....\n"},
      {"single point is empty", 2, 2, 2, 2, ".....\n.....\n.....\n.....\n"},
  };
  for (const Case& c : cases) {
    Canvas canvas(5, 4);
    canvas.dc.Line(c.x0, c.y0, c.x1, c.y1, kInk);
    EXPECT_EQ(canvas.Map(), c.map) << c.name;
  }
}

TEST(GdiFrameRect, OnePixelBorderJustInside) {
  Canvas canvas(6, 5);
  // The border runs along columns 1 and 4 and rows 1 and 4, which leaves a hollow of two by two
  // pixels.
  canvas.dc.FrameRect({1, 1, 5, 5}, kInk);
  EXPECT_EQ(canvas.Map(),
            "......\n"
            ".####.\n"
            ".#..#.\n"
            ".#..#.\n"
            ".####.\n");

  // A frame without width must not collapse into a vertical line. BoxOf gives no value when the
  // colour is nowhere in the picture.
  Canvas empty(4, 4);
  empty.dc.FrameRect({1, 1, 1, 3}, kInk);
  EXPECT_FALSE(BoxOf(empty.Image(), kInk));
}

TEST(GdiDrawEdge, BumpOnAllSides) {
  // The edge colours come from the application palette, so the palette has to be in place before
  // DrawEdge runs. Its colours differ from each other, which lets every pixel be traced to one
  // role.
  pixeltest::DistinctPalette palette;
  using P = pixeltest::DistinctPalette;
  MemoryDc dc(8, 7);
  dc.FillSolidRect({0, 0, 8, 7}, kPaper);
  // The rectangle is 6 by 5 and keeps a margin of one pixel, where a stray line would show. Two
  // rings take two pixels from each side, so 2 by 1 pixels of paper stay unfilled in the middle.
  dc.DrawEdge({1, 1, 7, 6}, gdi::EDGE_BUMP, gdi::BF_RECT);
  // L: 3-D light, D: 3-D dark shadow. The raised outer ring is light on top
  // and left, dark below and right; the sunken inner ring the other way
  // round. S (3-D shadow) and H (3-D highlight) belong to no ring of a bump.
  // Top and left lines stop one short of the far corner.
  const char* expected =
      "........\n"
      ".LLLLLD.\n"
      ".LDDDLD.\n"
      ".LD..LD.\n"
      ".LLLLLD.\n"
      ".DDDDDD.\n"
      "........\n";
  std::string map;
  const QImage& image = dc.Image();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const COLORREF c = At(image, x, y);
      // The two colours that must not occur get letters of their own, so a failure prints which
      // wrong colour was used and not just a gap.
      map += c == P::kMidlight ? 'L' : c == P::kShadow ? 'D' : c == P::kDark ? 'S' : c == P::kLight ? 'H' : '.';
    }
    map += '\n';
  }
  EXPECT_EQ(map, expected);
}

TEST(GdiSysColor, FromTheApplicationPalette) {
  pixeltest::DistinctPalette palette;
  using P = pixeltest::DistinctPalette;
  EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_BTNFACE), P::kButton);
  EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_BTNTEXT), P::kButtonText);
  EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_3DHILIGHT), P::kLight);
  EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_3DLIGHT), P::kMidlight);
  // The names cross over here: the palette's Dark serves as the 3-D shadow, while its Shadow
  // serves as the dark shadow.
  EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_3DSHADOW), P::kDark);
  EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_3DDKSHADOW), P::kShadow);
}

TEST(GdiSysColor, InactiveCaptionAlwaysDiffersVisiblyFromActive) {
  pixeltest::DistinctPalette restore;
  struct Case {
    const char* name;
    QColor activeHighlight, inactiveHighlight, inactiveMid, inactiveWindow;
    COLORREF expectedInactive;
  };
  const QColor blue(0x30, 0x8C, 0xC6);
  // The candidates are tried in the order inactive highlight, mid, window, and the first that
  // differs visibly from the active caption wins. Red 0x30 against 0x32 is too close to count as
  // different. When all candidates fail, a fixed grey is used: light 192 against a dark caption,
  // dark 64 against a bright one.
  const Case cases[] = {
      {"distinct inactive highlight", blue, QColor(0x90, 0x90, 0x90), QColor(0xB8, 0xB8, 0xB8), Qt::white,
       gdi::RGB(0x90, 0x90, 0x90)},
      {"equal highlights: mid", blue, blue, QColor(0xB8, 0xB8, 0xB8), Qt::white, gdi::RGB(0xB8, 0xB8, 0xB8)},
      {"nearly equal highlights: mid", blue, QColor(0x32, 0x8C, 0xC6), QColor(0xB8, 0xB8, 0xB8), Qt::white,
       gdi::RGB(0xB8, 0xB8, 0xB8)},
      {"mid equal too: window", blue, blue, blue, Qt::white, gdi::RGB(255, 255, 255)},
      {"all equal, dark", QColor(0x20, 0x30, 0x60), QColor(0x20, 0x30, 0x60), QColor(0x20, 0x30, 0x60),
       QColor(0x20, 0x30, 0x60), gdi::RGB(192, 192, 192)},
      {"all equal, bright", Qt::white, Qt::white, Qt::white, Qt::white, gdi::RGB(64, 64, 64)},
  };
  for (const Case& c : cases) {
    // Each case starts from the palette the previous one left, so it must set all four roles that
    // the caption colours depend on.
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Active, QPalette::Highlight, c.activeHighlight);
    p.setColor(QPalette::Inactive, QPalette::Highlight, c.inactiveHighlight);
    p.setColor(QPalette::Inactive, QPalette::Mid, c.inactiveMid);
    p.setColor(QPalette::Inactive, QPalette::Window, c.inactiveWindow);
    QApplication::setPalette(p);
    EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_ACTIVECAPTION), gdi::FromQColor(c.activeHighlight)) << c.name;
    EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_INACTIVECAPTION), c.expectedInactive) << c.name;
  }
}

class GdiText : public ::testing::Test {
 protected:
  // Qt needs an application object before fonts and font metrics can be used.
  void SetUp() override { testsupport::Application(); }

  // Ink pixels of text drawn into area of a white 120 x 40 bitmap.
  std::optional<Rect> Draw(const QString& text, const Rect& area, unsigned format,
                           gdi::BkMode mode = gdi::TRANSPARENT) {
    // Replacing the canvas destroys the previous one, so a reference taken from Image() does not
    // survive the next Draw. The returned boxes are values and can be compared across draws.
    m_canvas.emplace(120, 40);
    m_canvas->dc.SelectFont(pixeltest::PinnedFont());
    m_canvas->dc.SetTextColor(kInk);
    m_canvas->dc.SetBkMode(mode);
    // Green shows up only if the background is filled, which tells opaque from transparent mode.
    m_canvas->dc.SetBkColor(0x0000FF00);
    m_canvas->dc.DrawText(text, area, format);
    return BoxOf(m_canvas->Image(), kInk);
  }
  // There is no canvas until Draw has run once in the test.
  const QImage& Image() { return m_canvas->Image(); }

  std::optional<Canvas> m_canvas;
};

TEST_F(GdiText, AlignedByFlagsWithinItsRectangle) {
  const QString text = QStringLiteral("CPU 37%");
  const Rect area{10, 5, 110, 35};
  const std::optional<Rect> left = Draw(text, area, gdi::DT_SINGLELINE);
  ASSERT_TRUE(left);
  const int advance = QFontMetrics(pixeltest::PinnedFont()).horizontalAdvance(text);
  // The room left over beside the text sets the expected shifts: with an advance of 60 in a width
  // of 100 the slack is 40, so right alignment moves the text by 40 and centring by 20.
  const int slack = area.Width() - advance;

  struct Case {
    const char* name;
    unsigned format;
    int shiftRight;  // against the left-aligned, top-aligned text
    bool vcenter;
  };
  // Vertical centring takes effect only together with the single-line flag; without it the text
  // stays at the top.
  const Case cases[] = {
      {"right", gdi::DT_RIGHT | gdi::DT_SINGLELINE, slack, false},
      {"centre", gdi::DT_CENTER | gdi::DT_SINGLELINE, slack / 2, false},
      {"centre and vcentre", gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE, slack / 2, true},
      {"vcentre needs single line", gdi::DT_VCENTER, 0, false},
  };
  // Glyph ink does not begin exactly at the corner of the text's line box, so a few pixels of
  // bearing are allowed.
  EXPECT_LE(left->left - area.left, 2);
  EXPECT_LE(left->top - area.top, 4);
  for (const Case& c : cases) {
    const std::optional<Rect> box = Draw(text, area, c.format);
    ASSERT_TRUE(box) << c.name;
    // One pixel of tolerance covers rounding when the slack is odd; the width must not change at
    // all, since the same glyphs are drawn.
    EXPECT_NEAR(box->left - left->left, c.shiftRight, 1) << c.name;
    EXPECT_EQ(box->Width(), left->Width()) << c.name;
    if (c.vcenter) {
      // Glyph boxes are not symmetric about the line box; ascent and descent are.
      const QFontMetrics metrics(pixeltest::PinnedFont());
      const int lineTop = area.top + (area.Height() - metrics.height()) / 2;
      EXPECT_NEAR(box->top - left->top, lineTop - area.top, 1) << c.name;
    } else {
      EXPECT_EQ(box->top, left->top) << c.name;
    }
  }
}

TEST_F(GdiText, ClippedToItsRectangleAndWithoutAntialiasing) {
  const Rect area{20, 10, 40, 30};
  const std::optional<Rect> box = Draw(QStringLiteral("ABCDEFGHIJ"), area, gdi::DT_VCENTER | gdi::DT_SINGLELINE);
  ASSERT_TRUE(box);
  EXPECT_GE(box->left, area.left);
  EXPECT_LE(box->right, area.right);
  EXPECT_GE(box->top, area.top);
  EXPECT_LE(box->bottom, area.bottom);
  // Exactly two colours means that no glyph edge was blended and that the transparent mode left no
  // background behind.
  EXPECT_EQ(ColoursOf(Image()), (std::set<COLORREF>{kPaper, kInk}));
}

TEST_F(GdiText, OpaqueModeFillsBehindTheTextOnly) {
  const Rect area{10, 5, 110, 35};
  const std::optional<Rect> box = Draw(QStringLiteral("MEM"), area, gdi::DT_SINGLELINE, gdi::OPAQUE);
  ASSERT_TRUE(box);
  // The box is taken from the green pixels that the glyphs leave visible, and it must still reach
  // at least as far as the ink on both sides.
  const std::optional<Rect> filled = BoxOf(Image(), 0x0000FF00);
  ASSERT_TRUE(filled);
  EXPECT_LE(filled->left, box->left);
  EXPECT_GE(filled->right, box->right);
  EXPECT_LT(filled->right, area.right - 20);  // not the whole rectangle
  EXPECT_EQ(ColoursOf(Image()), (std::set<COLORREF>{kPaper, kInk, 0x0000FF00}));
}

TEST_F(GdiText, AmpersandUnderlinesUnlessNoPrefix) {
  const Rect area{0, 0, 120, 40};
  // The underline has the text's colour and so belongs to the ink box, which is why a lower bottom
  // edge gives it away.
  const std::optional<Rect> prefixed = Draw(QStringLiteral("&X"), area, gdi::DT_SINGLELINE);
  const std::optional<Rect> plainX = Draw(QStringLiteral("X"), area, gdi::DT_SINGLELINE);
  const std::optional<Rect> literal = Draw(QStringLiteral("&X"), area, gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
  ASSERT_TRUE(prefixed && plainX && literal);
  EXPECT_LE(prefixed->Width(), plainX->Width() + 2);  // no '&' glyph in front
  EXPECT_GT(prefixed->bottom, plainX->bottom);        // the underline
  EXPECT_GT(literal->Width(), plainX->Width() + 2);
}

TEST(GdiBitBlt, CopiesExactlyTheBlock) {
  testsupport::Application();
  MemoryDc source(6, 6);
  source.FillSolidRect({0, 0, 6, 6}, kInk);
  source.FillSolidRect({2, 2, 4, 4}, 0x0000FF00);

  Canvas target(8, 8);
  target.dc.BitBlt(3, 1, 3, 2, source, 1, 1);  // ink row, then ink + two green
  const QImage& image = target.Image();
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      COLORREF expected = kPaper;
      // The block starts at (1,1) in the source, whose green square covers columns and rows 2 and
      // 3. Target row 1 reads source row 1, all ink; target row 2 reads source row 2, where column
      // 3 gets ink and columns 4 and 5 get green.
      if (y >= 1 && y < 3 && x >= 3 && x < 6) expected = (y == 2 && x >= 4) ? 0x0000FF00 : kInk;
      EXPECT_EQ(At(image, x, y), expected) << x << "," << y;
    }
  }
}

TEST(GdiBitBlt, SourceOutsideItsBitmapAndSelfCopyAreSafe) {
  testsupport::Application();
  MemoryDc source(4, 4);
  source.FillSolidRect({0, 0, 4, 4}, kInk);
  Canvas target(8, 8);
  // Target pixel (x,y) reads source pixel (x-2,y-2), which exists for x and y from 2 to 5.
  target.dc.BitBlt(0, 0, 8, 8, source, -2, -2);  // only the 4 x 4 that exists lands, at (2,2)
  EXPECT_EQ(BoxOf(target.Image(), kInk), (Rect{2, 2, 6, 6}));

  // Source and target squares of this copy overlap in the pixels from (4,4) to (5,5). The two
  // squares together span (2,2) to (8,8), but (6,3) lies in neither and must stay paper.
  target.dc.BitBlt(4, 4, 4, 4, target.dc, 2, 2);
  EXPECT_EQ(BoxOf(target.Image(), kInk), (Rect{2, 2, 8, 8}));
  EXPECT_EQ(At(target.Image(), 6, 3), kPaper);
}

TEST(GdiDegenerate, EmptyTargetsDrawNothingAndStaySilent) {
  testsupport::Application();
  WarningCatcher warnings;
  MemoryDc source(3, 3);
  // Zero in both directions, zero in one and a negative height all have to give a null image. Such
  // a context is then used as a target and, at the end of the loop, also as the source of a copy.
  for (auto [w, h] : {std::pair{0, 0}, {0, 5}, {5, -1}}) {
    MemoryDc dc(w, h);
    EXPECT_TRUE(dc.Image().isNull());
    dc.FillSolidRect({0, 0, 5, 5}, kInk);
    dc.Line(0, 0, 4, 0, kInk);
    dc.DrawEdge({0, 0, 5, 5}, gdi::EDGE_BUMP, gdi::BF_RECT);
    dc.DrawText(QStringLiteral("x"), {0, 0, 5, 5}, gdi::DT_SINGLELINE);
    dc.BitBlt(0, 0, 3, 3, source, 0, 0);
    source.BitBlt(0, 0, 3, 3, dc, 0, 0);
  }
  // A QPainter that was never begun on a device makes Qt warn when it is drawn with, so the
  // context has to notice this and skip the call.
  QPainter idle;
  gdi::PainterDc notPainting(idle);
  notPainting.FillSolidRect({0, 0, 5, 5}, kInk);
  notPainting.DrawText(QStringLiteral("x"), {0, 0, 5, 5}, gdi::DT_SINGLELINE);
  EXPECT_EQ(WarningCatcher::Warnings(), 0);
}

TEST(GdiPainterDc, DrawsWithoutAntialiasingAndGivesThePainterBack) {
  testsupport::Application();
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  {
    // The inner block ends the context's life, so the checks after it see what its destructor put
    // back.
    gdi::PainterDc screen(painter);
    EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
    EXPECT_FALSE(painter.testRenderHint(QPainter::TextAntialiasing));
    screen.FillSolidRect({2, 2, 5, 5}, kInk);
  }
  EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
  EXPECT_TRUE(painter.testRenderHint(QPainter::TextAntialiasing));
  painter.end();
  EXPECT_EQ(BoxOf(image, kInk), (Rect{2, 2, 5, 5}));
}

}  // namespace

#include "gauges/ButtonBar.h"

#include "gauges/PictureCache.h"

#include <QFontMetrics>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <vector>

namespace {

// True when format takes at most one double (%f, %e, %g, %a with flags,
// width and precision given as digits, optionally l) besides any "%%".
bool TakesOneDouble(const std::string& format) {
  int conversions = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr) ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    if (i < format.size() && format[i] == '.') {
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    }
    if (i < format.size() && format[i] == 'l') ++i;
    if (i >= format.size() || std::strchr("fFeEgGaA", format[i]) == nullptr) return false;
    ++conversions;
  }
  return conversions <= 1;
}

// printf of one double in the "C" numeric locale, whatever the process's
// locale is; a format that would read anything else prints nothing.
QString FormatDouble(const std::string& format, double value) {
  if (!TakesOneDouble(format)) return {};
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
  const locale_t previous = cLocale != locale_t{} ? uselocale(cLocale) : locale_t{};
  char small[64];
  const int length = std::snprintf(small, sizeof small, format.c_str(), value);
  std::string text;
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else if (length > 0) {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), value);
    text.resize(static_cast<std::size_t>(length));
  }
  if (previous != locale_t{}) uselocale(previous);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Pixels kept between the caption and the number.
constexpr int kFigureGap = 2;
// Condensed no further than this, in per cent of the face's width.
constexpr int kNarrowestStretch = 50;

// The picture a gauge is put together in before it goes on the screen, one
// for all of them (they paint one after the other on the UI thread), as
// large as the largest gauge; each uses its top left corner.
gdi::MemoryDc& Frame(int width, int height) {
  static std::optional<gdi::MemoryDc> frame;
  static int frameWidth = 0, frameHeight = 0;
  if (!frame || width > frameWidth || height > frameHeight) {
    frameWidth = std::max(width, frameWidth);
    frameHeight = std::max(height, frameHeight);
    frame.emplace(frameWidth, frameHeight);
  }
  return *frame;
}

// The widths of the texts measured last, for all gauges: a number that
// changes every second comes back to values it had, and measuring a text
// means shaping it.
struct MeasuredText {
  QFont font;
  QString text;
  int width;
};
constexpr std::size_t kMeasuredTexts = 64;

int AdvanceOf(const QFont& font, const QString& text) {
  static std::vector<MeasuredText> measured;  // most recently used first
  const auto found = std::find_if(measured.begin(), measured.end(),
                                  [&](const MeasuredText& m) { return m.text == text && m.font == font; });
  if (found != measured.end()) {
    std::rotate(measured.begin(), found, found + 1);
    return measured.front().width;
  }
  const int width = QFontMetrics(font).horizontalAdvance(text);
  if (measured.size() == kMeasuredTexts) measured.pop_back();
  measured.insert(measured.begin(), MeasuredText{font, text, width});
  return width;
}

}  // namespace

CButtonBar::CButtonBar(QWidget* parent) : CButtonEx(parent) {}

void CButtonBar::DrawItem(const DrawItemStruct& item) {
  if (item.screen == nullptr) return;
  const gdi::Rect r = item.rcItem;
  const gdi::Rect inner = r.Inflated(-1, -1);
  const bool pressed = IsPushed();
  const int barWidth = BarWidth(inner.Width());
  const bool negative = m_value < 0;
  const gdi::COLORREF barColour = negative ? m_negBarColor : m_barColor;
  const gdi::COLORREF barTextColour = negative ? m_negBarTextColor : m_barTextColor;

  if (barWidth > 0 && barWidth < inner.Width() && barTextColour == m_textColor) {
    // Both pictures carry the same texts and border: the two bases side by
    // side, then number and border once over both give the same pixels.
    gdi::MemoryDc& mix = Frame(r.Width(), r.Height());
    std::optional<gdi::MemoryDc> scratch;
    mix.BitBlt(0, 0, r.Width(), r.Height(), BasePicture(r, m_faceColor, m_textColor, pressed, scratch), 0, 0);
    mix.BitBlt(inner.left, inner.top, barWidth, inner.Height(),
               BasePicture(r, barColour, m_textColor, pressed, scratch), inner.left, inner.top);
    DrawOverlay(mix, inner, m_textColor, pressed);
    item.screen->BitBlt(inner.left, inner.top, inner.Width(), inner.Height(), mix, inner.left, inner.top);
    return;
  }
  // The face picture shows right of the bar, the bar picture left of it;
  // each is drawn only when some of it shows.
  if (barWidth < inner.Width()) {
    gdi::MemoryDc& face = Frame(r.Width(), r.Height());
    DrawPicture(face, r, m_faceColor, m_textColor, pressed);
    item.screen->BitBlt(inner.left + barWidth, inner.top, inner.Width() - barWidth, inner.Height(), face,
                        inner.left + barWidth, inner.top);
  }
  if (barWidth > 0) {
    gdi::MemoryDc& bar = Frame(r.Width(), r.Height());
    DrawPicture(bar, r, barColour, barTextColour, pressed);
    item.screen->BitBlt(inner.left, inner.top, barWidth, inner.Height(), bar, inner.left, inner.top);
  }
}

void CButtonBar::DrawPicture(gdi::Dc& dc, const gdi::Rect& r, gdi::COLORREF faceColour, gdi::COLORREF textColour,
                             bool pressed) {
  std::optional<gdi::MemoryDc> scratch;
  dc.BitBlt(0, 0, r.Width(), r.Height(), BasePicture(r, faceColour, textColour, pressed, scratch), 0, 0);
  DrawOverlay(dc, r.Inflated(-1, -1), textColour, pressed);
}

const gdi::MemoryDc& CButtonBar::BasePicture(const gdi::Rect& r, gdi::COLORREF faceColour, gdi::COLORREF textColour,
                                             bool pressed, std::optional<gdi::MemoryDc>& scratch) {
  const auto draw = [&](gdi::MemoryDc& dc) {
    const gdi::Rect inner = r.Inflated(-1, -1);
    DrawFace(dc, inner, faceColour, pressed);
    DrawCaption(dc, LabelRect(pressed ? inner.Offset(1, 1) : inner), textColour, kLabelFormat);
  };
  // Only gauges showing a number repaint every second; a caption alone
  // changes seldom and is drawn afresh.
  if (m_textMode == kTextCaptionOnly) {
    draw(scratch.emplace(r.Width(), r.Height()));
    return *scratch;
  }
  const BasePictureKey key{
      &typeid(*this), faceColour, textColour, GetWindowText(), LabelFont(LabelRect(r.Inflated(-1, -1)).Width()),
      r.Width(),      r.Height(), m_textMode, pressed};
  return BasePictures().Get(key, draw);
}

void CButtonBar::DrawOverlay(gdi::Dc& dc, const gdi::Rect& inner, gdi::COLORREF textColour, bool pressed) {
  DrawNumber(dc, LabelRect(pressed ? inner.Offset(1, 1) : inner), textColour, kLabelFormat);
  DrawBorder(dc, inner);
}

int CButtonBar::BarWidth(int width) const {
  // With no maximum the ratio is undefined (0/0 or x/0): no bar, matching
  // the "-" the percentage shows.
  if (!m_known || m_max == 0.0 || width <= 0) return 0;
  const double ratio = std::fabs(m_value / m_max);
  if (std::isnan(ratio)) return 0;
  return static_cast<int>(std::min(ratio, 1.0) * width);
}

gdi::Rect CButtonBar::LabelRect(const gdi::Rect& rect) {
  const int inset = static_cast<int>(0.1 * rect.Width());
  return {rect.left + inset, rect.top, rect.right - inset, rect.bottom};
}

void CButtonBar::DrawLabel(gdi::Dc& dc, const gdi::Rect& rect, const QString*, gdi::COLORREF textColour, const QFont*,
                           unsigned format) {
  const gdi::Rect r = LabelRect(rect);
  DrawCaption(dc, r, textColour, format);
  DrawNumber(dc, r, textColour, format);
}

void CButtonBar::DrawCaption(gdi::Dc& dc, const gdi::Rect& r, gdi::COLORREF textColour, unsigned format) {
  const QFont font = LabelFont(r.Width());
  CButtonEx::DrawLabel(dc, r, nullptr, textColour, &font,
                       m_textMode == kTextCaptionOnly ? format | gdi::DT_CENTER : format);
}

void CButtonBar::DrawNumber(gdi::Dc& dc, const gdi::Rect& r, gdi::COLORREF textColour, unsigned format) {
  if (m_textMode == kTextCaptionOnly) return;
  const QString number = Number();
  const QFont font = LabelFont(r.Width());
  CButtonEx::DrawLabel(dc, r, &number, textColour, &font, format | gdi::DT_RIGHT);
}

QFont CButtonBar::LabelFont(int labelWidth) const {
  const QWidget* fontOwner = parentWidget() != nullptr ? parentWidget() : this;
  QFont font = fontOwner->font();
  // Blanks at the outer ends (the number's padding) overlap nothing.
  const QString caption = GetWindowText().trimmed();
  const QString number = m_textMode == kTextCaptionOnly ? QString() : Number().trimmed();
  LabelFontInputs inputs{font, caption, number, labelWidth};
  if (m_labelFont && m_labelFont->first == inputs) return m_labelFont->second;
  const auto needed = [&caption, &number](const QFont& f) {
    const int captionWidth = caption.isEmpty() ? 0 : AdvanceOf(f, caption);
    const int numberWidth = number.isEmpty() ? 0 : AdvanceOf(f, number);
    return captionWidth + numberWidth + (captionWidth > 0 && numberWidth > 0 ? kFigureGap : 0);
  };
  // The face as it is wherever the texts fit; condensed only where they do not.
  const int full = needed(font);
  if (full > labelWidth && full != 0) {
    for (int stretch = std::max(kNarrowestStretch, 100 * labelWidth / full); stretch >= kNarrowestStretch; --stretch) {
      font.setStretch(stretch);
      if (needed(font) <= labelWidth) break;
    }
  }
  m_labelFont.emplace(std::move(inputs), font);
  return font;
}

void CButtonBar::SetBarColors(gdi::COLORREF textColour, gdi::COLORREF barColour) {
  m_barTextColor = textColour;
  m_barColor = barColour;
  Invalidate();
}

void CButtonBar::SetNegativeBarColors(gdi::COLORREF textColour, gdi::COLORREF barColour) {
  m_negBarTextColor = textColour;
  m_negBarColor = barColour;
  Invalidate();
}

QString CButtonBar::FormatPercent() const {
  if (!m_known || m_max == 0.0) return QStringLiteral("-");
  return FormatDouble(m_percentFormat, m_value / m_max * 100.0) + QLatin1Char('%');
}

QString CButtonBar::FormatValue() const {
  if (!m_known) return QStringLiteral("-");
  return FormatDouble(m_valueFormat, m_value) + m_unit;
}

QString CButtonBar::Number() const {
  // Asked for at every Invalidate and paint; printf runs only when what it
  // shows changes. Values compare by their bits: -0 prints differently.
  const NumberInputs inputs{m_textMode,
                            m_known,
                            std::bit_cast<std::uint64_t>(m_value),
                            std::bit_cast<std::uint64_t>(m_max),
                            m_valueFormat,
                            m_percentFormat,
                            m_unit};
  if (m_number && m_number->first == inputs) return m_number->second;
  QString number = m_textMode == kTextPercent        ? FormatPercent()
                   : m_textMode == kTextValueAndUnit ? FormatValue()
                                                     : QString();
  m_number.emplace(inputs, number);
  return number;
}

std::optional<bool> CButtonBar::Lit() const {
  if (!m_toggle) return std::nullopt;
  return m_value != 0.0;
}

QString CButtonBar::ShownText() const {
  const QString caption = CButtonEx::ShownText();
  if (m_textMode == kTextCaptionOnly) return caption;
  const QString number = Number().trimmed();
  if (caption.isEmpty() || number.isEmpty()) return caption + number;
  return caption + QLatin1Char(' ') + number;
}

GaugePicture CButtonBar::CurrentPicture() const {
  GaugePicture picture = CButtonEx::CurrentPicture();
  const bool negative = m_value < 0;
  picture.bar = negative ? m_negBarColor : m_barColor;
  picture.barText = negative ? m_negBarTextColor : m_barTextColor;
  picture.textMode = m_textMode;
  picture.number = Number();
  picture.barWidth = BarWidth(width() - 2);
  return picture;
}

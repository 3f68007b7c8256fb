#pragma once
// The bar gauge: a gauge button holding a value and a full-scale maximum,
// drawn as a horizontal bar from the left edge with the caption at the left
// and a number at the right. The control is painted twice off screen, in
// the face colours and in the bar colours, and the left part in proportion
// to value / maximum is taken from the bar picture. With a maximum of 1 and
// a value of 0 or 1 it serves as a toggle whose whole face changes colour.

#include "gauges/ButtonEx.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// m_textMode: what a bar gauge writes beside its caption.
enum TextMode : int {
  kTextPercent = 0,       // caption and percentage
  kTextValueAndUnit = 1,  // caption and value with unit
  kTextCaptionOnly = 2,   // the caption centred
};

class CButtonBar : public CButtonEx {
  Q_OBJECT

 public:
  explicit CButtonBar(QWidget* parent = nullptr);

  std::string m_valueFormat = "%f";  // printf format of one double
  QString m_unit;
  std::string m_percentFormat = "%6.2f";  // printf format of one double
  gdi::COLORREF m_barColor = 0x00C0FFC0;
  gdi::COLORREF m_barTextColor = 0;
  gdi::COLORREF m_negBarColor = 0x00C0C0FF;
  gdi::COLORREF m_negBarTextColor = 0;
  int m_textMode = kTextPercent;  // a TextMode
  double m_max = 100.0;
  double m_value = 0.0;
  // False while the value cannot be told: the number reads "-" and no bar
  // is drawn.
  bool m_known = true;
  // An on-off toggle, lit by a value other than 0: a screen reader hears a
  // check box, checked while lit.
  bool m_toggle = false;

  void DrawItem(const DrawItemStruct& item) override;
  // Caption and number, inset from both sides by a tenth of the width; the
  // text and font arguments are not used.
  void DrawLabel(gdi::Dc& dc, const gdi::Rect& rect, const QString* text, gdi::COLORREF textColour, const QFont* font,
                 unsigned format) override;
  virtual void SetBarColors(gdi::COLORREF textColour, gdi::COLORREF barColour);
  virtual void SetNegativeBarColors(gdi::COLORREF textColour, gdi::COLORREF barColour);

  // "-" for a maximum of 0 or an unknown value, else value / maximum * 100
  // in m_percentFormat and "%".
  QString FormatPercent() const;
  // "-" for an unknown value, else the value in m_valueFormat followed by
  // m_unit.
  QString FormatValue() const;
  // The parent's font for texts `labelWidth` pixels wide, condensed as far
  // as the caption needs to stand whole beside the number: a face wider
  // than the panel was drawn for shows both, neither over the other.
  QFont LabelFont(int labelWidth) const;
  std::optional<bool> Lit() const override;

 protected:
  GaugePicture CurrentPicture() const override;
  // The caption with the number beside it ("REST 66.67%").
  QString ShownText() const override;

 private:
  static constexpr unsigned kLabelFormat = gdi::DT_VCENTER | gdi::DT_SINGLELINE;

  // The whole control r in one pair of colours: face, texts, border.
  void DrawPicture(gdi::Dc& dc, const gdi::Rect& r, gdi::COLORREF faceColour, gdi::COLORREF textColour, bool pressed);
  // The face with the caption over it: as kept for the control's size, or
  // drawn into scratch.
  const gdi::MemoryDc& BasePicture(const gdi::Rect& r, gdi::COLORREF faceColour, gdi::COLORREF textColour, bool pressed,
                                   std::optional<gdi::MemoryDc>& scratch);
  // Number and border of a picture, over its base.
  void DrawOverlay(gdi::Dc& dc, const gdi::Rect& inner, gdi::COLORREF textColour, bool pressed);
  // The texts' rectangle: inset from both sides by a tenth of the width.
  static gdi::Rect LabelRect(const gdi::Rect& rect);
  void DrawCaption(gdi::Dc& dc, const gdi::Rect& r, gdi::COLORREF textColour, unsigned format);
  void DrawNumber(gdi::Dc& dc, const gdi::Rect& r, gdi::COLORREF textColour, unsigned format);
  // Columns of a width that the bar covers; none when the ratio is undefined.
  int BarWidth(int width) const;
  // The number drawn at the right in the present text mode.
  QString Number() const;

  struct NumberInputs {
    int textMode;
    bool known;
    std::uint64_t value;
    std::uint64_t max;
    std::string valueFormat;
    std::string percentFormat;
    QString unit;
    bool operator==(const NumberInputs&) const = default;
  };
  mutable std::optional<std::pair<NumberInputs, QString>> m_number;  // the last number formatted

  // A paint asks for the label font several times; measuring the texts is
  // most of what painting costs.
  struct LabelFontInputs {
    QFont font;
    QString caption;
    QString number;
    int width;
    bool operator==(const LabelFontInputs&) const = default;
  };
  mutable std::optional<std::pair<LabelFontInputs, QFont>> m_labelFont;  // the last font measured
};

#pragma once
// The owner-drawn push button the whole panel is built from: a vertically
// shaded face, a bump border and a centred caption, composed off screen and
// copied to the screen without its outermost one-pixel ring, so that the
// parent's background shows between neighbouring controls.

#include "gauges/Gdi.h"

#include <QAbstractButton>
#include <QSize>
#include <QString>

#include <optional>

struct DrawItemStruct {
  gdi::Rect rcItem;
  gdi::Dc* screen;  // the control's own window DC during paint
};

// Everything a paint of a gauge depends on; two equal pictures paint the
// same pixels.
struct GaugePicture {
  gdi::COLORREF face = 0;
  gdi::COLORREF text = 0;
  gdi::COLORREF bar = 0;
  gdi::COLORREF barText = 0;
  QString caption;
  QString number;
  int barWidth = 0;
  int borderStyle = 0;
  int textMode = 0;
  QSize size;
  bool pressed = false;

  bool operator==(const GaugePicture&) const = default;
};

// m_borderStyle: what DrawBorder puts round the face.
enum BorderStyle : int {
  kBorderNone = 0,
  kBorderBump = 1,       // bump edge
  kBorderThinFrame = 2,  // one-pixel frame in the darkened face colour
};

// DrawFrame's kind, which says what its value is.
enum FrameKind : int {
  kFrameLine = 0,  // a one-pixel frame; the value is its colour
  kFrameEdge = 1,  // a 3-D edge; the value is the edge type
};

class CButtonEx : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CButtonEx(QWidget* parent = nullptr);

  gdi::COLORREF m_faceColor;
  gdi::COLORREF m_textColor;
  int m_borderStyle = kBorderBump;  // a BorderStyle; any other value draws none
  bool m_passive = false;           // only displays: no pressed look, no click
  int m_id = 0;                     // the id its clicks carry as a command
  // What a click does, for a screen reader, which hears it after the text
  // shown ("SLEEP: ..."), unless the control only shows for now.
  QString m_meaning;

  virtual void DrawItem(const DrawItemStruct& item);
  virtual void FillShaded(gdi::Dc& dc, const gdi::Rect& rect, gdi::COLORREF colour, int amplitude);
  // A null text is the caption; a null font is the parent's font.
  virtual void DrawLabel(gdi::Dc& dc, const gdi::Rect& rect, const QString* text, gdi::COLORREF textColour,
                         const QFont* font, unsigned format);
  virtual void FillFlat(gdi::Dc& dc, const gdi::Rect& rect, gdi::COLORREF colour, bool shadow, int depth);
  // kind is a FrameKind.
  virtual void DrawFrame(gdi::Dc& dc, const gdi::Rect& rect, int kind, unsigned value);
  virtual void DrawBorder(gdi::Dc& dc, const gdi::Rect& rect);
  virtual void SetColors(gdi::COLORREF textColour, gdi::COLORREF faceColour);

  void SetWindowText(const QString& text);
  QString GetWindowText() const;
  // Repaints without erasing, unless the control shows that picture already.
  void Invalidate();
  bool IsPushed() const;
  void MoveWindow(const gdi::Rect& r);  // client rectangle in the parent

  // The control's name for a screen reader: the text it shows, a gauge's
  // figure with it, and what a click does. Made when asked for, so that
  // without a screen reader nothing is spent on it.
  QString AccessibleName() const;
  // Whether a toggle is lit; nothing for a control that is none.
  virtual std::optional<bool> Lit() const { return std::nullopt; }

 signals:
  void Command(int id);

 protected:
  static constexpr int kShadeAmplitude = 128;

  // The face of the inner rectangle: shaded, or flat with the shadow line
  // two pixels inside the control while pressed.
  void DrawFace(gdi::Dc& dc, const gdi::Rect& inner, gdi::COLORREF colour, bool pressed);
  virtual GaugePicture CurrentPicture() const;
  // The text the control shows, as a screen reader reads it.
  virtual QString ShownText() const;

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend class CButtonExAccessible;
  // What the control's accessible interface held when it was made.
  void NoteAccessibleState();
  // Tells a listening screen reader that the name or the lit state changed
  // since it last knew them.
  void AnnounceChanges();

  std::optional<GaugePicture> m_painted;  // of the last paint of the whole control
  bool m_accessibleMade = false;
  QString m_announcedName;
  std::optional<bool> m_announcedLit;
};

// The shading by itself, for the monitor window's drag grip: every row of
// rect, and the column just right of it, in colour shifted from +amplitude
// at the top to -amplitude at the bottom.
void FillShadedRect(gdi::Dc& dc, const gdi::Rect& rect, gdi::COLORREF colour, int amplitude);

#pragma once
// The owner-drawn push button the whole panel is built from: a vertically
// shaded face, a bump border and a centred caption, composed off screen and
// copied to the screen without its outermost one-pixel ring, so that the
// parent's background shows between neighbouring controls.

#include "platform/Gdi.h"

#include <QAbstractButton>
#include <QString>

struct DrawItemStruct {
  gdi::Rect rcItem;
  gdi::Dc* screen;  // the control's own window DC during paint
};

class CButtonEx : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CButtonEx(QWidget* parent = nullptr);

  gdi::COLORREF m_faceColor;
  gdi::COLORREF m_textColor;
  int m_borderStyle = 1;  // 1: bump edge; 2: thin frame in the darkened face colour; else none
  bool m_passive = false;  // only displays: no pressed look, no click
  int m_id = 0;            // the id its clicks carry as a command

  virtual void DrawItem(const DrawItemStruct& item);
  virtual void FillShaded(gdi::Dc& dc, const gdi::Rect& rect, gdi::COLORREF colour, int amplitude);
  // A null text is the caption; a null font is the parent's font.
  virtual void DrawLabel(gdi::Dc& dc, const gdi::Rect& rect, const QString* text, gdi::COLORREF textColour,
                         const QFont* font, unsigned format);
  virtual void FillFlat(gdi::Dc& dc, const gdi::Rect& rect, gdi::COLORREF colour, bool shadow, int depth);
  // kind 0: one-pixel frame of colour value; kind 1: 3-D edge of type value.
  virtual void DrawFrame(gdi::Dc& dc, const gdi::Rect& rect, int kind, unsigned value);
  virtual void DrawBorder(gdi::Dc& dc, const gdi::Rect& rect);
  virtual void SetColors(gdi::COLORREF textColour, gdi::COLORREF faceColour);

  void SetWindowText(const QString& text);
  QString GetWindowText() const;
  void Invalidate();  // repaints without erasing
  bool IsPushed() const;
  void MoveWindow(const gdi::Rect& r);  // client rectangle in the parent

 signals:
  void Command(int id);

 protected:
  static constexpr int kShadeAmplitude = 128;

  // The face of the inner rectangle: shaded, or flat with the shadow line
  // two pixels inside the control while pressed.
  void DrawFace(gdi::Dc& dc, const gdi::Rect& inner, gdi::COLORREF colour, bool pressed);

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
};

// The shading by itself, for the monitor window's drag grip: every row of
// rect, and the column just right of it, in colour shifted from +amplitude
// at the top to -amplitude at the bottom.
void FillShadedRect(gdi::Dc& dc, const gdi::Rect& rect, gdi::COLORREF colour, int amplitude);

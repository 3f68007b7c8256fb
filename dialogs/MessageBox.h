#pragma once
// The confirmation box: the question is the caption of the big OK button,
// so the user confirms by clicking the question itself; the button below
// backs out.

#include "gauges/ButtonEx.h"
#include "gauges/Gdi.h"
#include "resources/DialogIds.h"

#include <QDialog>
#include <QString>

#include <vector>

class CMessageBox : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDOK = ::IDOK;
  static constexpr int IDCANCEL = ::IDCANCEL;

  // `owner`: the window the box is modal over and shown on.
  explicit CMessageBox(const QString& question, QWidget* owner = nullptr);

  // IDOK only when the OK button was clicked.
  int DoModal();

  CButtonEx m_ok;
  CButtonEx m_cancel;
  QString m_question;
  QString m_cancelText;

 protected:
  void DoDataExchange();
  bool OnInitDialog();
  // Enter chooses the default button, the question, wherever the focus is,
  // as the platform's dialogs do with owner-drawn buttons.
  void keyPressEvent(QKeyEvent* event) override;
};

// Dialog units to pixels with the font's base units, side by side.
gdi::Rect DluToPixels(int x, int y, int width, int height, int baseX, int baseY);

// Where a box of that size goes: centred over the owner's rectangle, then
// moved into the screen that holds the owner's centre (the primary, the
// first, when none does). Without an owner, centred on the primary screen.
gdi::Rect PlaceOverOwner(const gdi::Rect* owner, int width, int height, const std::vector<gdi::Rect>& screens);

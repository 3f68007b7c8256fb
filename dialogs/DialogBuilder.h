#pragma once
// Builds a dialog's window from its template: the template's font, dialog
// units turned into pixels by that font's base units, and one Qt widget per
// control, found again by its id.

#include "resources/DialogTemplates.h"

#include <QFont>
#include <QRect>
#include <QSize>

#include <functional>
#include <span>

class QFontMetrics;
class QWidget;

namespace dialogs {

// x * average character width / 4, y * character height / 8, as the
// platform converts dialog units.
QRect DialogUnitsToPixels(const QFontMetrics& metrics, int x, int y, int width, int height);
QSize DialogUnitsToPixels(const QFontMetrics& metrics, const DialogTemplate& dialog);

// Creates the controls as children of `parent`, which already has the
// template's font. Push buttons send their id to `command` when clicked.
void CreateControls(QWidget& parent, std::span<const ControlTemplate> controls,
                    const std::function<void(int)>& command = {});

// The child created for control `id`; nullptr when there is none.
QWidget* FindControl(const QWidget& parent, int id);

template <class Widget>
Widget* FindControlAs(const QWidget& parent, int id) {
  return dynamic_cast<Widget*>(FindControl(parent, id));
}

}  // namespace dialogs

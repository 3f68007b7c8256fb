#pragma once
// Template 136: the confirmation box, its question on the big OK button
// and the way out below it. Rectangles in dialog units.

#include "resources/DialogIds.h"
#include "resources/DialogTemplates.h"

#include <array>

struct DluRect {
  int x, y, width, height;
};

struct PlacedControl {
  ControlTemplate control;
  DluRect rect;
};

inline constexpr DialogTemplate kConfirmTemplate{IDD_CONFIRM, 123, 59, "MS UI Gothic", 9};

inline constexpr std::array<PlacedControl, 2> kConfirmControls{{
    {{IDOK, ControlKind::Button, "OK"}, {7, 7, 109, 26}},
    {{IDCANCEL, ControlKind::Button, QT_TRANSLATE_NOOP("Lumivex", "キャンセル")}, {7, 35, 109, 17}},
}};

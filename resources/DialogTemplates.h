#pragma once
// The dialog templates: window size in dialog units, font, and the controls
// in the order they are bound to the window's members.

#include <array>

enum class ControlKind {
  Button,
  BarButton,
  List,
  // Standard controls of the settings and test dialogs.
  CheckBox,       // auto check box
  DropList,       // drop-down list, not sorted, with a vertical scroll bar
  GroupBox,
  Label,          // left-aligned static text
  RightLabel,     // right-aligned static text
  CentredLabel,   // left-aligned, vertically centred static text
  Edit,           // bordered, scrolls horizontally
  PushButton,
  DefaultButton,
};

// Id of a control that no code addresses.
inline constexpr int kNoControlId = -1;

struct ControlTemplate {
  int id;
  ControlKind kind;
  const char* caption;  // UTF-8
  // Rectangle in dialog units; a drop-down list's height includes its list.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct DialogTemplate {
  int id;
  int widthDlu;
  int heightDlu;
  const char* fontFamily;
  int fontPoints;
  const char* caption = "";  // UTF-8: window caption, or a page's tab text
};

inline constexpr DialogTemplate kMonitorTemplate{102, 351, 278, "MS UI Gothic", 9};

// Template 102, in binding order.
inline constexpr std::array<ControlTemplate, 34> kMonitorControls{{
    {1007, ControlKind::Button, "- Lumivex -"},
    {1008, ControlKind::Button, "_"},
    {1019, ControlKind::BarButton, "BATTERY"},
    {1025, ControlKind::BarButton, "COUNTER"},
    {1026, ControlKind::BarButton, "DEVICE"},
    {1027, ControlKind::BarButton, "PLAN"},
    {1028, ControlKind::BarButton, "POWER"},
    {1029, ControlKind::BarButton, "REST"},
    {1030, ControlKind::BarButton, "電池消費"},
    {1031, ControlKind::BarButton, "CPU"},
    {1032, ControlKind::BarButton, "MEM"},
    {1006, ControlKind::BarButton, ""},
    {1033, ControlKind::BarButton, ""},
    {1034, ControlKind::BarButton, ""},
    {1035, ControlKind::BarButton, ""},
    {1036, ControlKind::BarButton, ""},
    {1017, ControlKind::BarButton, "AUTO.P"},
    {1009, ControlKind::BarButton, "ECO"},
    {1010, ControlKind::BarButton, "BAL"},
    {1011, ControlKind::BarButton, "HIGH"},
    {1037, ControlKind::BarButton, ""},
    {1038, ControlKind::BarButton, ""},
    {1039, ControlKind::BarButton, ""},
    {1012, ControlKind::Button, "SLEEP"},
    {1013, ControlKind::Button, "SUSPEND"},
    {1014, ControlKind::Button, "POW-OFF"},
    {1018, ControlKind::Button, "REBOOT"},
    {1015, ControlKind::List, ""},
    {1016, ControlKind::Button, "▲"},
    {1020, ControlKind::BarButton, "CMD1"},
    {1021, ControlKind::BarButton, "CMD2"},
    {1022, ControlKind::BarButton, "CMD3"},
    {1023, ControlKind::BarButton, "CMD4"},
    {1024, ControlKind::BarButton, "CMD5"},
}};

// The dialog font: the template's face where installed, else the nearest
// Japanese faces this desktop has.
inline constexpr std::array<const char*, 3> kDialogFontFamilies{"MS UI Gothic", "IPAPGothic", "Noto Sans CJK JP"};

class QFont;

// A template's font at its point size: "MS Shell Dlg" is the desktop's
// user-interface font; any other face is matched against the candidates
// above, by Qt's font matching rather than by listing every installed family.
QFont TemplateFont(const DialogTemplate& dialog);

#pragma once
// The dialog templates: window size in dialog units, font, and the controls
// in the order they are bound to the window's members.

#include "resources/ResourceIds.h"

#include <QtGlobal>

#include <array>

enum class ControlKind {
  Button,
  BarButton,
  List,
  // Standard controls of the settings and test dialogs.
  CheckBox,  // auto check box
  DropList,  // drop-down list, not sorted, with a vertical scroll bar
  GroupBox,
  Label,         // left-aligned static text
  RightLabel,    // right-aligned static text
  CentredLabel,  // left-aligned, vertically centred static text
  Edit,          // bordered, scrolls horizontally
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
  // Tells the caption's translation from another of the same text.
  const char* captionDisambiguation = nullptr;
};

// A text marked with QT_TRANSLATE_NOOP3: its source and disambiguation.
struct TranslatableText {
  const char* source;
  const char* comment;
};

inline constexpr DialogTemplate kMonitorTemplate{IDD_LUMIVEX_DIALOG, 351, 278, "MS UI Gothic", 9};

// Template 102, in binding order.
inline constexpr std::array<ControlTemplate, 34> kMonitorControls{{
    {IDC_TITLE, ControlKind::Button, "- Lumivex -"},
    {IDC_MINIMISE, ControlKind::Button, "_"},
    {IDC_ZONE_BATTERY, ControlKind::BarButton, "BATTERY"},
    {IDC_ZONE_COUNTER, ControlKind::BarButton, "COUNTER"},
    {IDC_ZONE_DEVICE, ControlKind::BarButton, "DEVICE"},
    {IDC_ZONE_PLAN, ControlKind::BarButton, "PLAN"},
    {IDC_ZONE_POWER, ControlKind::BarButton, "POWER"},
    {IDC_REST, ControlKind::BarButton, "REST"},
    {IDC_RATE, ControlKind::BarButton, QT_TRANSLATE_NOOP("Lumivex", "電池消費")},
    {IDC_CPU, ControlKind::BarButton, "CPU"},
    {IDC_MEM, ControlKind::BarButton, "MEM"},
    {IDC_COUNTER_2, ControlKind::BarButton, ""},
    {IDC_COUNTER_3, ControlKind::BarButton, ""},
    {IDC_COUNTER_4, ControlKind::BarButton, ""},
    {IDC_COUNTER_5, ControlKind::BarButton, ""},
    {IDC_COUNTER_6, ControlKind::BarButton, ""},
    {IDC_PLAN_AUTO, ControlKind::BarButton, "AUTO.P"},
    {IDC_PLAN_ECO, ControlKind::BarButton, "ECO"},
    {IDC_PLAN_BAL, ControlKind::BarButton, "BAL"},
    {IDC_PLAN_HIGH, ControlKind::BarButton, "HIGH"},
    {IDC_PLAN_BLANK_4, ControlKind::BarButton, ""},
    {IDC_PLAN_BLANK_5, ControlKind::BarButton, ""},
    {IDC_PLAN_BLANK_6, ControlKind::BarButton, ""},
    {IDC_SLEEP, ControlKind::Button, "SLEEP"},
    {IDC_SUSPEND, ControlKind::Button, "SUSPEND"},
    {IDC_POWEROFF, ControlKind::Button, "POW-OFF"},
    {IDC_REBOOT, ControlKind::Button, "REBOOT"},
    {IDC_BATTERY_LIST, ControlKind::List, ""},
    {IDC_PANEL_TOGGLE, ControlKind::Button, "▲"},
    {IDC_MESURE_START, ControlKind::BarButton, "CMD1"},
    {IDC_MESURE_STOP, ControlKind::BarButton, "CMD2"},
    {IDC_MESURE_RESET, ControlKind::BarButton, "CMD3"},
    {IDC_MESURE_AUTO, ControlKind::BarButton, "CMD4"},
    {IDC_MESURE_COPY, ControlKind::BarButton, "CMD5"},
}};

// The dialog font: the template's face where installed, else the Japanese
// faces in the order their texts fit the templates: Noto Sans CJK JP
// (fonts-noto-cjk, which the package recommends) fits every control in both
// languages, IPAPGothic cuts several Japanese labels. Without either, the
// desktop's sans-serif face rather than whatever face the desktop takes for
// an unknown name, which may be a serif.
inline constexpr std::array<const char*, 4> kDialogFontFamilies{"MS UI Gothic", "Noto Sans CJK JP", "IPAPGothic",
                                                                "sans-serif"};

class QFont;

// A template's font at its point size: "MS Shell Dlg" is the desktop's
// user-interface font, its Japanese from the faces above; any other face is
// matched against the candidates above, by Qt's font matching rather than
// by listing every installed family.
QFont TemplateFont(const DialogTemplate& dialog);

// The font with the first installed face of its order alone; unchanged
// where none is installed. The toolkit looks for a missing face's fallbacks,
// and when a font names more than one face it asks the font configuration
// for the whole list of fallbacks of each script as it first draws, though
// the faces after the first serve only a character the first lacks. For
// the panel's order every face is a complete Japanese one that draws all
// its texts (checked by the tests), so the pixels are the same.
QFont WithFirstInstalledFace(QFont font);

// The monitor panel's font: its template's, with the first installed face
// alone, drawn without antialiasing as the gauges' pixels are.
QFont PanelFont();

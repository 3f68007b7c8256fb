#pragma once
// Templates 106, 137, 138 and 139: the four pages of the settings sheet.

#include "resources/DialogTemplates.h"

#include <array>

inline constexpr char kSettingsSheetCaption[] = "Lumivex 設定";

inline constexpr DialogTemplate kAutoPlanTemplate{106, 210, 154, "MS UI Gothic", 9, "自動電源プラン１"};
inline constexpr DialogTemplate kAutoPlan2Template{137, 210, 154, "MS UI Gothic", 9, "自動電源プラン２"};
inline constexpr DialogTemplate kQueryTemplate{138, 210, 154, "MS UI Gothic", 9, "確認"};
inline constexpr DialogTemplate kNotifyTemplate{139, 210, 154, "MS UI Gothic", 9, "通知"};

// Template 106, in the order of its controls.
inline constexpr std::array<ControlTemplate, 14> kAutoPlanControls{{
    {kNoControlId, ControlKind::GroupBox, "ＡＣ（外部）電源接続時", 6, 6, 198, 36},
    {1016, ControlKind::CheckBox, "電源プランを切り換える", 12, 18, 78, 12},
    {1017, ControlKind::DropList, "", 96, 18, 66, 90},
    {kNoControlId, ControlKind::GroupBox, "バッテリー駆動時", 6, 48, 198, 102},
    {1018, ControlKind::CheckBox, "バッテリー駆動になった時に自動電源プランを有効にする", 12, 60, 168, 10},
    {1019, ControlKind::CheckBox, "バッテリー残量によって電源プランを切り換える", 12, 72, 162, 12},
    {1020, ControlKind::DropList, "", 24, 90, 36, 90},
    {kNoControlId, ControlKind::RightLabel, "％ 未満の時", 66, 92, 36, 8},
    {1021, ControlKind::DropList, "", 108, 90, 66, 90},
    {1022, ControlKind::DropList, "", 24, 108, 36, 90},
    {kNoControlId, ControlKind::RightLabel, "％ 未満の時", 66, 110, 36, 8},
    {1023, ControlKind::DropList, "", 108, 108, 66, 90},
    {kNoControlId, ControlKind::Label, "上記以外の時", 61, 128, 41, 8},
    {1025, ControlKind::DropList, "", 108, 126, 66, 90},
}};

// Template 137.
inline constexpr std::array<ControlTemplate, 3> kAutoPlan2Controls{{
    {1016, ControlKind::CheckBox, "電源を切る前に電源プランを変更する", 6, 7, 117, 10},
    {1017, ControlKind::DropList, "", 126, 6, 66, 90},
    {kNoControlId, ControlKind::Label, "（ スリープ・休止・シャットダウン ）", 18, 21, 87, 8},
}};

// Template 138.
inline constexpr std::array<ControlTemplate, 4> kQueryControls{{
    {1016, ControlKind::CheckBox, "スリープ前に確認する", 6, 6, 138, 12},
    {1017, ControlKind::CheckBox, "休止前に確認する", 6, 24, 138, 12},
    {1018, ControlKind::CheckBox, "シャットダウン前に確認する", 6, 42, 138, 12},
    {1019, ControlKind::CheckBox, "再起動前に確認する", 6, 60, 138, 12},
}};

// Template 139.
inline constexpr std::array<ControlTemplate, 8> kNotifyControls{{
    {1019, ControlKind::CheckBox, "電源プランが変更されたら通知する", 6, 6, 109, 10},
    {1016, ControlKind::CheckBox, "放電中は定期的に残量を通知する", 6, 24, 107, 12},
    {1020, ControlKind::DropList, "", 120, 24, 36, 90},
    {kNoControlId, ControlKind::Label, "％ 毎", 162, 26, 17, 8},
    {1017, ControlKind::CheckBox, "充電中も通知する", 18, 42, 66, 12},
    {1021, ControlKind::CheckBox, "指定時間後に通知を消す", 6, 139, 87, 10},
    {1022, ControlKind::DropList, "", 96, 138, 36, 90},
    {kNoControlId, ControlKind::Label, "秒後", 138, 140, 15, 8},
}};

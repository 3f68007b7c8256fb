#pragma once
// Template 140: the battery page after the four of the settings sheet, in
// their style (the same size, font and kinds of control): the history, the
// alerts and the action at the critical level, the tray icon's charge and
// the charge limit. The charge limit's check box gets its thresholds and
// the two lines under it their texts at run time.

#include "resources/DialogIds.h"
#include "resources/DialogTemplates.h"

#include <array>

// "Battery" in English, where the report's table of batteries says "Batteries".
inline constexpr TranslatableText kBatteryTab = QT_TRANSLATE_NOOP3("Lumivex", "バッテリー", "settings page");
inline constexpr DialogTemplate kBatteryTemplate{IDD_BATTERY,        210, 154, "MS UI Gothic", 9, kBatteryTab.source,
                                                 kBatteryTab.comment};

inline constexpr std::array<ControlTemplate, 28> kBatteryControls{{
    {kNoControlId, ControlKind::GroupBox, QT_TRANSLATE_NOOP("Lumivex", "バッテリーの記録（次回の起動から）"), 6, 2, 198,
     36},
    {IDC_HISTORY_RECORDING, ControlKind::CheckBox, QT_TRANSLATE_NOOP("Lumivex", "記録する"), 12, 12, 90, 10},
    {kNoControlId, ControlKind::RightLabel, QT_TRANSLATE_NOOP("Lumivex", "1分毎"), 12, 26, 44, 8},
    {IDC_MINUTE_DAYS, ControlKind::Edit, "", 58, 24, 22, 12},
    {kNoControlId, ControlKind::Label, QT_TRANSLATE_NOOP("Lumivex", "日"), 82, 26, 20, 8},
    {kNoControlId, ControlKind::RightLabel, QT_TRANSLATE_NOOP("Lumivex", "1時間毎"), 102, 26, 44, 8},
    {IDC_HOUR_DAYS, ControlKind::Edit, "", 148, 24, 26, 12},
    {kNoControlId, ControlKind::Label, QT_TRANSLATE_NOOP("Lumivex", "日"), 176, 26, 20, 8},
    {kNoControlId, ControlKind::GroupBox, QT_TRANSLATE_NOOP("Lumivex", "警告"), 6, 40, 198, 52},
    {kNoControlId, ControlKind::RightLabel, QT_TRANSLATE_NOOP("Lumivex", "少ない"), 12, 53, 28, 8},
    {IDC_LOW_PERCENT, ControlKind::Edit, "", 42, 51, 20, 12},
    {kNoControlId, ControlKind::Label, QT_TRANSLATE_NOOP("Lumivex", "％"), 64, 53, 8, 8},
    {kNoControlId, ControlKind::RightLabel, QT_TRANSLATE_NOOP("Lumivex", "わずか"), 72, 53, 30, 8},
    {IDC_CRITICAL_PERCENT, ControlKind::Edit, "", 104, 51, 20, 12},
    {kNoControlId, ControlKind::Label, QT_TRANSLATE_NOOP("Lumivex", "％"), 126, 53, 8, 8},
    {kNoControlId, ControlKind::RightLabel, QT_TRANSLATE_NOOP("Lumivex", "周辺機器"), 134, 53, 34, 8},
    {IDC_DEVICE_LOW_PERCENT, ControlKind::Edit, "", 170, 51, 20, 12},
    {kNoControlId, ControlKind::Label, QT_TRANSLATE_NOOP("Lumivex", "％"), 192, 53, 8, 8},
    {kNoControlId, ControlKind::RightLabel, QT_TRANSLATE_NOOP("Lumivex", "わずかな時"), 12, 68, 44, 8},
    {IDC_CRITICAL_ACTION, ControlKind::DropList, "", 58, 66, 70, 60},
    {IDC_CRITICAL_ACTION_SECONDS, ControlKind::Edit, "", 132, 66, 22, 12},
    {kNoControlId, ControlKind::Label, QT_TRANSLATE_NOOP("Lumivex", "秒後"), 156, 68, 40, 8},
    {IDC_CHARGE_LIMIT_NOTIFY, ControlKind::CheckBox, QT_TRANSLATE_NOOP("Lumivex", "充電の上限に達したら通知する"), 12,
     80, 186, 10},
    {IDC_TRAY_CHARGE_ICON, ControlKind::CheckBox, QT_TRANSLATE_NOOP("Lumivex", "通知領域のアイコンで残量を示す"), 6, 96,
     198, 10},
    {IDC_CHARGE_LIMIT, ControlKind::CheckBox, QT_TRANSLATE_NOOP("Lumivex", "充電を上限で止める"), 6, 109, 198, 10},
    {IDC_CHARGE_LIMIT_STATE, ControlKind::Label, "", 18, 120, 186, 8},
    {IDC_BATTERY_MESSAGE, ControlKind::Label, "", 6, 131, 150, 16},
    {IDC_BATTERY_APPLY, ControlKind::PushButton, QT_TRANSLATE_NOOP("Lumivex", "適用"), 160, 136, 44, 14},
}};

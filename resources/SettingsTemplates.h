/*
 * Holds the settings pages as constant data: each page has a DialogTemplate with its size, font
 * and tab text, and an array of controls with their rectangles in dialog units. Control ids repeat
 * between pages, so a control can be identified only together with its page. The array lengths are
 * written out: one entry too many does not compile, but one too few leaves a zeroed entry with a
 * null caption. Change the length together with the entries.
 */
#pragma once
// Templates 106, 137, 138 and 139: the four pages of the settings sheet.

#include "resources/DialogIds.h"
#include "resources/DialogTemplates.h"

#include <array>

// QT_TRANSLATE_NOOP only marks the text for extraction; the constant stays Japanese, and code
// showing it must translate it in the "Lumivex" context. An edited text no longer matches its
// existing translation.
inline constexpr char kSettingsSheetCaption[] = QT_TRANSLATE_NOOP("Lumivex", "Lumivex 設定");

// The lower group box ends at 48 + 102 = 150 of the page's 154 units. The last drop-down list
// nominally ends at 126 + 90 = 216, beyond the page, because its height counts the opened list.
inline constexpr DialogTemplate kAutoPlanTemplate{
    IDD_AUTO_PLAN, 210, 154, "MS UI Gothic", 9, QT_TRANSLATE_NOOP("Lumivex", "自動電源プラン１")};
// The check box ends at 6 + 117 = 123 and the list beside it starts at 126, so a longer caption
// has only 3 units to grow before the list must move.
inline constexpr DialogTemplate kAutoPlan2Template{
    IDD_AUTO_PLAN2, 210, 154, "MS UI Gothic", 9, QT_TRANSLATE_NOOP("Lumivex", "自動電源プラン２")};
// Its rows are 18 units apart, at 6, 24, 42 and 60.
inline constexpr DialogTemplate kQueryTemplate{IDD_QUERY,      210, 154,
                                               "MS UI Gothic", 9,   QT_TRANSLATE_NOOP("Lumivex", "確認")};
// Its controls stand in layout order, not id order. The charging check box is indented to 18,
// beneath the discharging one at 6.
inline constexpr DialogTemplate kNotifyTemplate{IDD_NOTIFY,     210, 154,
                                                "MS UI Gothic", 9,   QT_TRANSLATE_NOOP("Lumivex", "通知")};

// Template 106, in the order of its controls.
inline constexpr std::array<ControlTemplate, 14> kAutoPlanControls{{
    {kNoControlId, ControlKind::GroupBox, QT_TRANSLATE_NOOP("Lumivex", "ＡＣ（外部）電源接続時"), 6, 6, 198, 36},
    {IDC_CHANGE_PLAN_ON_AC, ControlKind::CheckBox, QT_TRANSLATE_NOOP("Lumivex", "電源プランを切り換える"), 12, 18, 78,
     12},
    {IDC_POWER_PLAN_ON_AC, ControlKind::DropList, "", 96, 18, 66, 90},
    {kNoControlId, ControlKind::GroupBox, QT_TRANSLATE_NOOP("Lumivex", "バッテリー駆動時"), 6, 48, 198, 102},
    {IDC_AUTO_PLAN_ENABLED_ON_BT, ControlKind::CheckBox,
     QT_TRANSLATE_NOOP("Lumivex", "バッテリー駆動になった時に自動電源プランを有効にする"), 12, 60, 168, 10},
    {IDC_CHANGE_PLAN_ON_BT_CAPACITY, ControlKind::CheckBox,
     QT_TRANSLATE_NOOP("Lumivex", "バッテリー残量によって電源プランを切り換える"), 12, 72, 162, 12},
    {IDC_LIMIT_CAPACITY_ON_BT0, ControlKind::DropList, "", 24, 90, 36, 90},
    {kNoControlId, ControlKind::RightLabel, QT_TRANSLATE_NOOP("Lumivex", "％ 未満の時"), 66, 92, 36, 8},
    {IDC_LIMIT_PLAN_ON_BT0, ControlKind::DropList, "", 108, 90, 66, 90},
    {IDC_LIMIT_CAPACITY_ON_BT1, ControlKind::DropList, "", 24, 108, 36, 90},
    {kNoControlId, ControlKind::RightLabel, QT_TRANSLATE_NOOP("Lumivex", "％ 未満の時"), 66, 110, 36, 8},
    {IDC_LIMIT_PLAN_ON_BT1, ControlKind::DropList, "", 108, 108, 66, 90},
    {kNoControlId, ControlKind::Label, QT_TRANSLATE_NOOP("Lumivex", "上記以外の時"), 61, 128, 41, 8},
    {IDC_DEFAULT_PLAN_ON_BT, ControlKind::DropList, "", 108, 126, 66, 90},
}};

// Template 137. The label under the check box is 120 units wide, not 87:
// its English does not fit 87 in the desktop's sans-serif face.
inline constexpr std::array<ControlTemplate, 3> kAutoPlan2Controls{{
    {IDC_CHANGE_POWER_PLAN_ON_POWER_DOWN, ControlKind::CheckBox,
     QT_TRANSLATE_NOOP("Lumivex", "電源を切る前に電源プランを変更する"), 6, 7, 117, 10},
    {IDC_POWER_PLAN_ON_POWER_DOWN, ControlKind::DropList, "", 126, 6, 66, 90},
    {kNoControlId, ControlKind::Label, QT_TRANSLATE_NOOP("Lumivex", "（ スリープ・休止・シャットダウン ）"), 18, 21,
     120, 8},
}};

// Template 138.
inline constexpr std::array<ControlTemplate, 4> kQueryControls{{
    {IDC_BEFORE_SLEEP, ControlKind::CheckBox, QT_TRANSLATE_NOOP("Lumivex", "スリープ前に確認する"), 6, 6, 138, 12},
    {IDC_BEFORE_SUSPEND, ControlKind::CheckBox, QT_TRANSLATE_NOOP("Lumivex", "休止前に確認する"), 6, 24, 138, 12},
    {IDC_BEFORE_SHUTDOWN, ControlKind::CheckBox, QT_TRANSLATE_NOOP("Lumivex", "シャットダウン前に確認する"), 6, 42, 138,
     12},
    {IDC_BEFORE_REBOOT, ControlKind::CheckBox, QT_TRANSLATE_NOOP("Lumivex", "再起動前に確認する"), 6, 60, 138, 12},
}};

// Template 139.
inline constexpr std::array<ControlTemplate, 8> kNotifyControls{{
    {IDC_ON_CHANGE_POWER_PLAN, ControlKind::CheckBox, QT_TRANSLATE_NOOP("Lumivex", "電源プランが変更されたら通知する"),
     6, 6, 109, 10},
    {IDC_ON_DISCHARGE, ControlKind::CheckBox, QT_TRANSLATE_NOOP("Lumivex", "放電中は定期的に残量を通知する"), 6, 24,
     107, 12},
    {IDC_BATTERY_CAPACITY, ControlKind::DropList, "", 120, 24, 36, 90},
    {kNoControlId, ControlKind::Label, QT_TRANSLATE_NOOP("Lumivex", "％ 毎"), 162, 26, 17, 8},
    {IDC_ON_CHARGE, ControlKind::CheckBox, QT_TRANSLATE_NOOP("Lumivex", "充電中も通知する"), 18, 42, 66, 12},
    {IDC_AUTO_REMOVE_NOTIFY, ControlKind::CheckBox, QT_TRANSLATE_NOOP("Lumivex", "指定時間後に通知を消す"), 6, 139, 87,
     10},
    {IDC_AUTO_REMOVE_SECONDS, ControlKind::DropList, "", 96, 138, 36, 90},
    {kNoControlId, ControlKind::Label, QT_TRANSLATE_NOOP("Lumivex", "秒後"), 138, 140, 15, 8},
}};

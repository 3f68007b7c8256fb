/*
 * Describes the test dialog as constant data: a template with size, font and caption, and a table
 * of its controls. Controls that code addresses carry an id, the static texts kNoControlId.
 */
#pragma once
// Template 129: the diagnostic test dialog.

#include "resources/DialogIds.h"
#include "resources/DialogTemplates.h"

#include <array>

// "MS Shell Dlg" stands for the desktop's user-interface font.
inline constexpr DialogTemplate kTestTemplate{IDD_TEST,       316, 100,
                                              "MS Shell Dlg", 8,   QT_TRANSLATE_NOOP("Lumivex", "Lumivex テスト")};

// The four numbers are x, y, width and height, so the OK button ends at 259 + 50 = 309 and 79 + 14
// = 93, 7 units inside the 316 x 100 dialog. A row removed without lowering the 12 still compiles
// and leaves a last entry with id 0 and a null caption.
inline constexpr std::array<ControlTemplate, 12> kTestControls{{
    {kNoControlId, ControlKind::CentredLabel, QT_TRANSLATE_NOOP("Lumivex", "電源プラン"), 6, 6, 34, 12},
    {IDC_ACTIVE_PLAN, ControlKind::Edit, "", 42, 7, 264, 12},
    {IDC_CHECK_PLAN, ControlKind::PushButton, QT_TRANSLATE_NOOP("Lumivex", "プラン確認"), 42, 21, 54, 15},
    {IDC_POWER_SAVER, ControlKind::PushButton, QT_TRANSLATE_NOOP("Lumivex", "省電力"), 114, 21, 60, 15},
    {IDC_BALANCED, ControlKind::PushButton, QT_TRANSLATE_NOOP("Lumivex", "バランス"), 180, 21, 60, 15},
    {IDC_HIGH_PERFORMANCE, ControlKind::PushButton, QT_TRANSLATE_NOOP("Lumivex", "高パフォーマンス"), 246, 21, 60, 15},
    {kNoControlId, ControlKind::CentredLabel, QT_TRANSLATE_NOOP("Lumivex", "システムカウンタ"), 6, 42, 50, 12},
    {IDC_BROWSE_COUNTER, ControlKind::PushButton, QT_TRANSLATE_NOOP("Lumivex", "識別文字"), 60, 42, 48, 15},
    {IDC_COUNTER_PATH, ControlKind::Edit, "", 114, 42, 192, 12},
    {IDC_SHOW_COUNTER_VALUE, ControlKind::PushButton, QT_TRANSLATE_NOOP("Lumivex", "カウンタ値"), 60, 60, 48, 15},
    {IDC_COUNTER_VALUE, ControlKind::Edit, "", 114, 60, 192, 12},
    {IDOK, ControlKind::DefaultButton, "OK", 259, 79, 50, 14},
}};

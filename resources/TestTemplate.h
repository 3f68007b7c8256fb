#pragma once
// Template 129: the diagnostic test dialog.

#include "resources/DialogTemplates.h"

#include <array>

// "MS Shell Dlg" stands for the desktop's user-interface font.
inline constexpr DialogTemplate kTestTemplate{129, 316, 100, "MS Shell Dlg", 8, "Dialog"};

inline constexpr std::array<ControlTemplate, 12> kTestControls{{
    {kNoControlId, ControlKind::CentredLabel, "電源プラン", 6, 6, 34, 12},
    {1000, ControlKind::Edit, "", 42, 7, 264, 12},
    {1004, ControlKind::PushButton, "プラン確認", 42, 21, 54, 15},
    {1001, ControlKind::PushButton, "省電力", 114, 21, 60, 15},
    {1002, ControlKind::PushButton, "バランス", 180, 21, 60, 15},
    {1003, ControlKind::PushButton, "高パフォーマンス", 246, 21, 60, 15},
    {kNoControlId, ControlKind::CentredLabel, "システムカウンタ", 6, 42, 50, 12},
    {1005, ControlKind::PushButton, "識別文字", 60, 42, 48, 15},
    {1006, ControlKind::Edit, "", 114, 42, 192, 12},
    {1007, ControlKind::PushButton, "カウンタ値", 60, 60, 48, 15},
    {1008, ControlKind::Edit, "", 114, 60, 192, 12},
    {1, ControlKind::DefaultButton, "OK", 259, 79, 50, 14},
}};

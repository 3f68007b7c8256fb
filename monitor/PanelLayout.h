#pragma once
// The fixed pixel grid of the monitor panel.

#include "gauges/Gdi.h"

#include <cstddef>

namespace panel {

// The five zones, in the order of their tabs.
enum class Zone : int { Battery, Counter, Device, Plan, Power };
inline constexpr int kZoneCount = 5;
constexpr std::size_t IndexOf(Zone zone) { return static_cast<std::size_t>(zone); }

inline constexpr int kRowHeight = 24;
inline constexpr int kZoneGap = 4;
inline constexpr int kTabWidths[5] = {90, 70, 70, 60, 70};

inline constexpr gdi::COLORREF kTitleTextColor = 0x007F2020;  // 0x00FFA0A0 darkened by 128
inline constexpr gdi::COLORREF kTabFaceColor = 0x00A0A0A0;
inline constexpr gdi::COLORREF kTabBarColor = 0x00FFFFFF;
inline constexpr gdi::COLORREF kGaugeFaceColor = 0x00808080;

inline constexpr int kListWidth = 335;
inline constexpr int kListHeight = 160;
inline constexpr int kPanelButtonsX = 340;
inline constexpr int kPanelButtonWidth = 65;

}  // namespace panel

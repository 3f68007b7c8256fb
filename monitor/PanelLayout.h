#pragma once
// The fixed pixel grid of the monitor panel, its zones and the rows of its
// columns that have a role.

#include "gauges/Gdi.h"

#include <cstddef>
#include <string>

namespace panel {

// The five zones, in the order of their tabs.
enum class Zone : int { Battery, Counter, Device, Plan, Power };
inline constexpr int kZoneCount = 5;
constexpr std::size_t IndexOf(Zone zone) { return static_cast<std::size_t>(zone); }
inline constexpr Zone kZones[kZoneCount] = {Zone::Battery, Zone::Counter, Zone::Device, Zone::Plan, Zone::Power};
// Whether the zone is shown, in the ZONES section of the settings file.
std::string ZoneKey(Zone zone);

inline constexpr int kRowHeight = 24;
inline constexpr int kZoneGap = 4;
inline constexpr int kTabWidths[kZoneCount] = {90, 70, 70, 60, 70};

inline constexpr gdi::COLORREF kTitleTextColor = 0x007F2020;  // 0x00FFA0A0 darkened by 128
inline constexpr gdi::COLORREF kTabFaceColor = 0x00A0A0A0;
inline constexpr gdi::COLORREF kTabBarColor = 0x00FFFFFF;
inline constexpr gdi::COLORREF kGaugeFaceColor = 0x00808080;

inline constexpr int kListWidth = 335;
inline constexpr int kListHeight = 160;
inline constexpr int kPanelButtonsX = 340;
inline constexpr int kPanelButtonWidth = 65;

// The rows of the zone columns and of the measurement buttons.
inline constexpr std::size_t kBatteryRows = 2;
inline constexpr std::size_t kCounterRows = 7;
inline constexpr std::size_t kPlanRows = 7;
inline constexpr std::size_t kPowerRows = 4;
inline constexpr std::size_t kMesureButtons = 5;

// The rows that have a role.
inline constexpr std::size_t kRestRow = 0;       // battery column
inline constexpr std::size_t kRateRow = 1;       // battery column
inline constexpr std::size_t kProcessorRow = 0;  // counter column
inline constexpr std::size_t kMemoryRow = 1;     // counter column
inline constexpr std::size_t kAutoPlanRow = 0;   // plan column
inline constexpr std::size_t kFirstLampRow = 1;  // plan column: plan p's lamp is row kFirstLampRow + p
inline constexpr std::size_t kMesureAutoButton = 3;

}  // namespace panel

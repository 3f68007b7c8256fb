#pragma once
// The fixed pixel grid of the monitor panel, and the layout of its controls
// on it: where each control goes and how it is set up, worked out from the
// grid, the title's place and the memory total without a window, so that it
// can be checked as a table.

#include "gauges/Gdi.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class CButtonEx;
class CButtonBar;

namespace monitor {

// The five zones, in the order of their tabs.
enum class Zone : int { Battery, Counter, Device, Plan, Power };
inline constexpr int kZoneCount = 5;
constexpr std::size_t IndexOf(Zone zone) { return static_cast<std::size_t>(zone); }
inline constexpr Zone kZones[kZoneCount] = {Zone::Battery, Zone::Counter, Zone::Device, Zone::Plan, Zone::Power};
// Whether the zone is shown, in the ZONES section of the settings file.
std::string ZoneKey(Zone zone);

// What a click on the control of that id does, in words for a screen
// reader (UTF-8, to be translated); null for a control that only shows.
const char* ControlMeaning(int id);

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
// The peripherals' gauges under the DEVICE tab (monitor/DeviceColumn.h).
inline constexpr std::size_t kDeviceGaugeRows = 4;

// The rows that have a role.
inline constexpr std::size_t kRestRow = 0;       // battery column
inline constexpr std::size_t kRateRow = 1;       // battery column
inline constexpr std::size_t kProcessorRow = 0;  // counter column
inline constexpr std::size_t kMemoryRow = 1;     // counter column
inline constexpr std::size_t kAutoPlanRow = 0;   // plan column
inline constexpr std::size_t kFirstLampRow = 1;  // plan column: plan p's lamp is row kFirstLampRow + p
inline constexpr std::size_t kMesureAutoButton = 3;

// A text colour with the face or bar colour it goes with.
struct ColorPair {
  gdi::COLORREF text;
  gdi::COLORREF fill;
  bool operator==(const ColorPair&) const = default;
};

// What the layout sets on a push button. Whatever is left empty, the
// control keeps as it has it.
struct ButtonSetup {
  gdi::Rect rect;
  std::optional<ColorPair> colors;
  std::optional<gdi::COLORREF> textColor;  // the text colour alone, keeping the face
  std::optional<int> borderStyle;          // a BorderStyle
  std::optional<bool> passive;
  const char* caption = nullptr;
  // A zone row without a use is hidden and does not count in the panel's height.
  bool inUse = true;
  // Repainted once set up, for what is set without a repaint of its own.
  bool repaint = false;
};

// What the layout sets on a bar gauge, beyond what it sets on a button.
struct BarSetup : ButtonSetup {
  std::optional<ColorPair> barColors;
  std::optional<ColorPair> negativeBarColors;
  std::optional<int> textMode;  // a TextMode
  std::optional<double> max;
  std::optional<double> value;
  const char* valueFormat = nullptr;
  const char* percentFormat = nullptr;
  const char* unit = nullptr;
  std::optional<bool> toggle;
};

// Every control of the panel, by the window's member it sets up.
struct Layout {
  ButtonSetup title;
  ButtonSetup minimise;
  std::array<BarSetup, kZoneCount> tabs;
  std::array<BarSetup, kBatteryRows> battery;
  std::array<BarSetup, kCounterRows> counters;
  std::array<BarSetup, kPlanRows> plans;
  std::array<ButtonSetup, kPowerRows> power;
  // Hidden until a peripheral fills them; they end within the collapsed
  // height.
  std::array<BarSetup, kDeviceGaugeRows> devices;
  gdi::Rect list;
  ButtonSetup panelToggle;
  std::array<BarSetup, kMesureButtons> mesure;
  int width = 0;
  // Down to the lowest zone row in use; the battery panel opens below it.
  int collapsedHeight = 0;
  int expandedHeight = 0;
};

struct LayoutInputs {
  gdi::Rect title;
  gdi::Rect minimise;             // the tabs follow it
  std::uint64_t memoryTotal = 0;  // bytes: the memory gauge's full scale
};

Layout LayoutFor(const LayoutInputs& inputs);

// Sets a control up as the layout says: moved, coloured, captioned, hidden
// when not in use.
void Apply(CButtonEx& button, const ButtonSetup& setup);
void Apply(CButtonBar& gauge, const BarSetup& setup);

}  // namespace monitor

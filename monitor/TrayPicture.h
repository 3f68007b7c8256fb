#pragma once
// Which picture the tray icon shows: the fixed cell, or the charge in five
// steps with a mark while charging. The icon is sent anew only when this
// changes, never on a tick that changes neither the step nor the mark.

#include <cstdint>

namespace monitor {

struct TrayPicture {
  int step = -1;  // -1: the fixed icon
  bool charging = false;
  bool operator==(const TrayPicture&) const = default;
};

// The fixed icon when the charge icon is off or the charge cannot be told.
TrayPicture TrayPictureOf(bool chargeIcon, double capacityPercent, std::uint32_t powerState);

}  // namespace monitor

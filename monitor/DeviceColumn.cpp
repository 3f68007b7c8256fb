#include "monitor/DeviceColumn.h"

#include "gauges/ColorRamps.h"
#include "monitor/TickValues.h"

#include <algorithm>
#include <cmath>

namespace monitor {
namespace {

using namespace platform;

struct KindCaption {
  std::uint32_t type;
  const char* caption;
};
// Five letters at most: the caption shares a 70-pixel gauge with the per cent.
constexpr KindCaption kCaptions[] = {
    {kUPowerUps, "UPS"},           {kUPowerMonitor, "MONI"},
    {kUPowerMouse, "MOUSE"},       {kUPowerKeyboard, "KBD"},
    {kUPowerPda, "PDA"},           {kUPowerPhone, "PHONE"},
    {kUPowerMediaPlayer, "MEDIA"}, {kUPowerTablet, "TAB"},
    {kUPowerComputer, "PC"},       {kUPowerGamingInput, "GAME"},
    {kUPowerPen, "PEN"},           {kUPowerTouchpad, "TPAD"},
    {kUPowerModem, "MODEM"},       {kUPowerNetwork, "NET"},
    {kUPowerHeadset, "HEAD"},      {kUPowerSpeakers, "SPKR"},
    {kUPowerHeadphones, "HEAD"},   {kUPowerVideo, "VIDEO"},
    {kUPowerOtherAudio, "AUDIO"},  {kUPowerRemoteControl, "REMO"},
    {kUPowerPrinter, "PRINT"},     {kUPowerScanner, "SCAN"},
    {kUPowerCamera, "CAM"},        {kUPowerWearable, "WEAR"},
    {kUPowerToy, "TOY"},           {kUPowerBluetoothGeneric, "BT"},
};
constexpr char kOtherCaption[] = "DEV";

constexpr double kFullPercent = 100.0;

bool IsPeripheral(const UPowerDevice& d) {
  // Mains and the notebook's own cells power the machine; a battery of
  // unknown kind is a peripheral's only when it does not.
  if (d.powerSupply || d.type == kUPowerLinePower || !d.isPresent) return false;
  return std::isfinite(d.percentage) && d.percentage >= 0.0;
}

bool IsCharging(std::uint32_t state) { return state == kUPowerCharging || state == kUPowerPendingCharge; }

DeviceGauge GaugeOf(const DeviceCharge& device) {
  const double percent = std::clamp(device.percent, 0.0, kFullPercent);
  const gdi::COLORREF face = percent < kDeviceLowFaceBelow ? ChargeStateOf(BATTERY_DISCHARGING).face : kGaugeFaceColor;
  return {device.caption, percent, face, RestColoursOf(percent).bar};
}

}  // namespace

QString DeviceCaption(std::uint32_t upowerType) {
  for (const KindCaption& k : kCaptions) {
    if (k.type == upowerType) return QString::fromLatin1(k.caption);
  }
  return QString::fromLatin1(kOtherCaption);
}

std::vector<DeviceCharge> PeripheralsOf(const std::vector<UPowerDevice>& devices) {
  std::vector<DeviceCharge> peripherals;
  for (const UPowerDevice& d : devices) {
    if (!IsPeripheral(d)) continue;
    peripherals.push_back({d.path, DeviceCaption(d.type), d.model, d.percentage, IsCharging(d.state)});
  }
  return peripherals;
}

DeviceColumn DeviceColumnOf(const std::vector<DeviceCharge>& peripherals) {
  DeviceColumn column;
  column.active = !peripherals.empty();
  for (const DeviceCharge& device : peripherals) {
    if (column.rows.size() == kDeviceRows) break;
    column.rows.push_back(GaugeOf(device));
  }
  return column;
}

}  // namespace monitor

// The peripherals' batteries among the power service's devices.

#include "monitor/model/Peripherals.h"

#include <cmath>

namespace monitor {
namespace {

using namespace platform;

struct KindCaption {
  std::uint32_t type;
  const char* caption;
};
// Short words: the caption shares the narrow gauge with a number of up to
// three digits (about 56 pixels of text in the panel's font).
constexpr KindCaption kCaptions[] = {
    {kUPowerUps, "UPS"},         {kUPowerMonitor, "MON"},
    {kUPowerMouse, "MICE"},      {kUPowerKeyboard, "KBD"},
    {kUPowerPda, "PDA"},         {kUPowerPhone, "TEL"},
    {kUPowerMediaPlayer, "MED"}, {kUPowerTablet, "TAB"},
    {kUPowerComputer, "PC"},     {kUPowerGamingInput, "PAD"},
    {kUPowerPen, "PEN"},         {kUPowerTouchpad, "TPAD"},
    {kUPowerModem, "MDM"},       {kUPowerNetwork, "NET"},
    {kUPowerHeadset, "HEAD"},    {kUPowerSpeakers, "SPKR"},
    {kUPowerHeadphones, "HEAD"}, {kUPowerVideo, "VID"},
    {kUPowerOtherAudio, "AUD"},  {kUPowerRemoteControl, "RMT"},
    {kUPowerPrinter, "PRN"},     {kUPowerScanner, "SCAN"},
    {kUPowerCamera, "CAM"},      {kUPowerWearable, "FIT"},
    {kUPowerToy, "TOY"},         {kUPowerBluetoothGeneric, "BT"},
};
constexpr char kOtherCaption[] = "DEV";

bool IsPeripheral(const UPowerDevice& d) {
  // Mains and the notebook's own cells power the machine; a battery of
  // unknown kind is a peripheral's only when it does not.
  if (d.powerSupply || d.type == kUPowerLinePower || !d.isPresent) return false;
  return std::isfinite(d.percentage) && d.percentage >= 0.0;
}

bool IsCharging(std::uint32_t state) { return state == kUPowerCharging || state == kUPowerPendingCharge; }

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

}  // namespace monitor

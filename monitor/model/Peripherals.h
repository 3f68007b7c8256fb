#pragma once
// The peripherals' batteries the power service knows (mouse, keyboard,
// headset, phone, ...): the notebook's own batteries and mains are left
// out. Pure functions of the service's device list.

#include "platform/dbus/UPowerDevices.h"
#include "rules/Alerts.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace monitor {

// The peripherals among the service's devices, in its order: present, not
// powering the machine, with a battery to tell of.
std::vector<DeviceCharge> PeripheralsOf(const std::vector<platform::UPowerDevice>& devices);
// A short upper-case word for the kind, as the panel's captions are.
QString DeviceCaption(std::uint32_t upowerType);

}  // namespace monitor

#pragma once
// The power devices the desktop's power service knows (UPower on the system
// bus): the batteries of wireless mice, keyboards, headsets and phones
// beside the machine's own supplies. Kept from the service's signals and
// asynchronous reads; asking for them never waits and never calls the bus.
//
// The list is read whole (EnumerateDevices, then each device's properties)
// when the bus connects and whenever the service's name gets an owner;
// DeviceAdded, DeviceRemoved and each device's PropertiesChanged keep it
// current, each accepted only from the name's owner. The service going
// away empties it.

#include "platform/Service.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace platform {

// UPower's device kinds (the Type property).
enum UPowerKind : std::uint32_t {
  kUPowerUnknown = 0,
  kUPowerLinePower = 1,
  kUPowerBattery = 2,
  kUPowerUps = 3,
  kUPowerMonitor = 4,
  kUPowerMouse = 5,
  kUPowerKeyboard = 6,
  kUPowerPda = 7,
  kUPowerPhone = 8,
  kUPowerMediaPlayer = 9,
  kUPowerTablet = 10,
  kUPowerComputer = 11,
  kUPowerGamingInput = 12,
  kUPowerPen = 13,
  kUPowerTouchpad = 14,
  kUPowerModem = 15,
  kUPowerNetwork = 16,
  kUPowerHeadset = 17,
  kUPowerSpeakers = 18,
  kUPowerHeadphones = 19,
  kUPowerVideo = 20,
  kUPowerOtherAudio = 21,
  kUPowerRemoteControl = 22,
  kUPowerPrinter = 23,
  kUPowerScanner = 24,
  kUPowerCamera = 25,
  kUPowerWearable = 26,
  kUPowerToy = 27,
  kUPowerBluetoothGeneric = 28,
};

// UPower's device states (the State property).
enum UPowerState : std::uint32_t {
  kUPowerStateUnknown = 0,
  kUPowerCharging = 1,
  kUPowerDischarging = 2,
  kUPowerEmpty = 3,
  kUPowerFullyCharged = 4,
  kUPowerPendingCharge = 5,
  kUPowerPendingDischarge = 6,
};

// UPower's charge limit (1.90 and later): the thresholds come from its
// configuration, the user only turns them on or off.
struct ChargeThreshold {
  bool supported = false;              // ChargeThresholdSupported
  bool enabled = false;                // ChargeThresholdEnabled
  std::optional<std::uint32_t> start;  // ChargeStartThreshold, per cent
  std::optional<std::uint32_t> end;    // ChargeEndThreshold, per cent

  bool operator==(const ChargeThreshold&) const = default;
};

struct UPowerDevice {
  QString path;  // the device's object path
  std::uint32_t type = kUPowerUnknown;
  QString model;
  double percentage = 0.0;
  std::uint32_t state = kUPowerStateUnknown;
  bool isPresent = false;
  // The device powers the machine (its own batteries and mains).
  bool powerSupply = false;
  // Nothing where the service has no charge limit interface.
  std::optional<ChargeThreshold> chargeThreshold = std::nullopt;

  bool operator==(const UPowerDevice&) const = default;
};

// How a switch of the charge limit ended. A refusal or a failure leaves
// the limit as it was.
enum class SwitchOutcome {
  Done,     // the service took it; the device's properties tell the state
  Refused,  // not allowed (polkit said no)
  Failed,   // no service, no such device or method, another error, no answer
};

class PowerDevices {
 public:
  using SwitchAnswer = std::function<void(SwitchOutcome)>;
  virtual ~PowerDevices() = default;
  // What is known now, in the order the service listed the devices; empty
  // while there is no service. Never waits.
  virtual std::vector<UPowerDevice> Devices() = 0;
  // Starts connecting and reading; the first Devices() does it as well.
  virtual void Prepare() {}
  // Asks the service to turn the charge limit of the device at `path` on or
  // off (EnableChargeThreshold). Returns at once; `answered` runs once on
  // the UI thread, unless `context` has gone by then. The service asks
  // polkit about the caller; nothing here asks the user for anything. Here:
  // failed, told from the event loop.
  virtual void EnableChargeThreshold(const QString& path, bool on, QObject* context, SwitchAnswer answered);
};
template <>
PowerDevices& DefaultService<PowerDevices>();

class DbusPowerDevices final : public PowerDevices {
 public:
  // A service that does not answer in this time reads as having no devices
  // until it next tells of one.
  static constexpr int kReadTimeoutMs = 2000;
  // The service asks polkit before it answers a switch.
  static constexpr int kSwitchTimeoutMs = 10000;

  DbusPowerDevices();
  ~DbusPowerDevices() override;
  DbusPowerDevices(const DbusPowerDevices&) = delete;
  DbusPowerDevices& operator=(const DbusPowerDevices&) = delete;

  std::vector<UPowerDevice> Devices() override;
  void Prepare() override;
  void EnableChargeThreshold(const QString& path, bool on, QObject* context, SwitchAnswer answered) override;

  class Watch;

 private:
  std::unique_ptr<Watch> m_watch;
};

}  // namespace platform

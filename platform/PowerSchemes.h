#pragma once
// The active power scheme of the machine, read and set through
// power-profiles-daemon on the system bus. Its three profiles stand for the
// three published schemes; any other profile is a scheme of its own.

#include "platform/Guid.h"
#include "platform/Service.h"

#include <QString>

extern const GUID GUID_MAX_POWER_SAVINGS;      // "power-saver"
extern const GUID GUID_TYPICAL_POWER_SAVINGS;  // "balanced"
extern const GUID GUID_MIN_POWER_SAVINGS;      // "performance"

namespace platform {

class PowerSchemes {
 public:
  virtual ~PowerSchemes() = default;
  // False when the active scheme cannot be told (no daemon, no bus, no
  // answer in time); `scheme` is then left as it was.
  virtual bool GetActiveScheme(GUID& scheme) = 0;
  // False when the switch did not happen or its outcome is unknown. A GUID
  // that is none of the three published schemes is refused without a call.
  virtual bool SetActiveScheme(const GUID& scheme) = 0;
};
template <> PowerSchemes& DefaultService<PowerSchemes>();

// The GUID a profile name stands for. A profile other than the three gets a
// name-based GUID of its own, stable across calls and processes.
GUID SchemeOfProfile(const QString& profile);
// The profile of one of the three published schemes; empty for any other.
QString ProfileOfScheme(const GUID& scheme);

// The real implementation. It prefers the current bus name of the daemon,
// falls back to the older one, and keeps asking the one that answered last
// so that a tick costs one round trip.
class DbusPowerSchemes final : public PowerSchemes {
 public:
  static constexpr int kReadTimeoutMs = 250;
  // A switch waits for the daemon's authorisation check as well.
  static constexpr int kSwitchTimeoutMs = 500;

  bool GetActiveScheme(GUID& scheme) override;
  bool SetActiveScheme(const GUID& scheme) override;

 private:
  int m_endpoint = 0;  // index of the bus name that answered last
};

}  // namespace platform

#pragma once
// The active power scheme of the machine, read and set through
// power-profiles-daemon on the system bus. Its three profiles stand for the
// three published schemes; any other profile is a scheme of its own.

#include "platform/Guid.h"
#include "platform/Service.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include <memory>
#include <optional>

extern const GUID GUID_MAX_POWER_SAVINGS;      // "power-saver"
extern const GUID GUID_TYPICAL_POWER_SAVINGS;  // "balanced"
extern const GUID GUID_MIN_POWER_SAVINGS;      // "performance"

namespace platform {

// The daemon's names of the three published schemes, from the most power
// saving to the least. Inside the program a profile is one of these names;
// the schemes' GUIDs are met only where the daemon's answers are turned
// into schemes and back (SchemeOfProfile, ProfileOfScheme).
inline constexpr const char* kProfileNames[] = {"power-saver", "balanced", "performance"};

class PowerSchemes {
 public:
  virtual ~PowerSchemes() = default;
  // False when the active scheme cannot be told (no daemon, no bus, no
  // answer in time); `scheme` is then left as it was.
  virtual bool GetActiveScheme(GUID& scheme) = 0;
  // False when the switch did not happen or its outcome is unknown. A GUID
  // that is none of the three published schemes is refused without a call.
  virtual bool SetActiveScheme(const GUID& scheme) = 0;
  // As SetActiveScheme, then `done` runs on the UI thread once the switch
  // has been answered, has run out of time or was not sent; never before
  // this call returns, and not at all once `context` is gone.
  virtual void SetActiveSchemeThen(const GUID& scheme, QObject* context, std::function<void()> done) {
    SetActiveScheme(scheme);
    QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
  }
  // Starts whatever makes the first answer come sooner (connecting, a first
  // read); never waits. Calling it at start-up lets the first reads know the
  // scheme.
  virtual void Prepare() {}
};
template <>
PowerSchemes& DefaultService<PowerSchemes>();

// The GUID a profile name stands for. A profile other than the three gets a
// name-based GUID of its own, stable across calls and processes.
GUID SchemeOfProfile(const QString& profile);
// The profile of one of the three published schemes; empty for any other.
QString ProfileOfScheme(const GUID& scheme);

// How long the real implementation waits on the daemon, and how often it
// asks. Tests set shorter ones; the defaults are the program's.
struct PowerSchemesTiming {
  // Time limit of a read. A read that runs out keeps the profile last told
  // and is made again; quietTimeoutsForUnknown of them in a row, with no
  // other traffic meanwhile, leave the scheme unknown.
  int readTimeoutMs = 250;
  int quietTimeoutsForUnknown = 2;
  // Reads of one name are at least this far apart, unless its owner changed.
  int readIntervalMs = 1000;
  // A switch waits for the daemon's authorisation check as well.
  int switchTimeoutMs = 500;
  int recheckMs = 60000;
  int recheckUntoldMs = 1000;
  int pendingSwitchMs = 3000;
};

// The real implementation. Nothing waits on the daemon: the active profile
// is kept from its PropertiesChanged signal and read again (asynchronously)
// whenever the bus name changes owner or the bus connection is made anew. A
// daemon that ended is told by the bus; one that still holds its name but
// stopped answering sends nothing, and is found out by a switch that runs
// out (the reads after it) or by a check every recheckMs, seldom enough
// that the idle daemon and bus are not woken for it. The first use starts
// connecting and reading; until the first answer arrives the scheme reads
// as unknown. A daemon that holds its name but does not tell its profile is
// asked every recheckUntoldMs.
//
// It prefers the current bus name of the daemon, falls back to the older
// one when nobody serves the current one, and keeps to the one that
// answered last for as long as it is served.
class DbusPowerSchemes final : public PowerSchemes {
 public:
  explicit DbusPowerSchemes(PowerSchemesTiming timing = {});
  ~DbusPowerSchemes() override;
  DbusPowerSchemes(const DbusPowerSchemes&) = delete;
  DbusPowerSchemes& operator=(const DbusPowerSchemes&) = delete;

  // From the kept value; never waits.
  bool GetActiveScheme(GUID& scheme) override;
  // Sends the switch and returns without waiting for its outcome: true when
  // it was sent or will be, false when no daemon serves a name (nothing is
  // sent then). A switch asked while connecting or before the first answer
  // waits, at most pendingSwitchMs, for the daemon to be known; only the
  // newest one waits. The kept value changes only when the daemon reports
  // the new profile.
  bool SetActiveScheme(const GUID& scheme) override;
  void SetActiveSchemeThen(const GUID& scheme, QObject* context, std::function<void()> done) override;
  // Starts connecting and reading; the first use does it as well.
  void Prepare() override;

  class Watch;

 private:
  std::unique_ptr<Watch> m_watch;
};

// Which of the daemon's two bus names to answer from. What is known of one
// name: whether anybody serves it, and its profile once read.
struct ProfilesNameState {
  enum class Presence { Unknown, Absent, Present };
  Presence presence = Presence::Unknown;
  std::optional<QString> profile;
};
struct ProfilesChoice {
  int name;                        // 0 the current name, 1 the legacy one
  std::optional<QString> profile;  // empty: unknown
};
// Keeps to `inUse` while it may still answer; moves to the other name only
// when nobody serves `inUse` and the other one's profile is known.
ProfilesChoice ChooseProfilesName(int inUse, const ProfilesNameState (&names)[2]);

}  // namespace platform

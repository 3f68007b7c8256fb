#pragma once
// Private D-Bus buses for the tests, with the real power-profiles-daemon and
// python-dbusmock peers on them.
//
// The first rig of a process starts a private system bus and a private
// session bus and points DBUS_SYSTEM_BUS_ADDRESS and DBUS_SESSION_BUS_ADDRESS
// at them. QtDBus reads those once per process, so create the rig before
// anything connects to a bus (at the start of the test or in
// SetUpTestSuite). The buses then serve every later rig of the process and
// end at exit. The services a rig starts end with the rig.
//
// Every child is ended by its PID; children also get SIGKILL from the kernel
// when the thread that started them dies, so a crashed test leaves nothing
// behind. Start rigs from the main thread.

#include "TestSupport.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Bus names of power-profiles-daemon: the one of releases since 0.20 and the
// one Debian 12's 0.12 owns.
enum class ProfilesName { Current, Legacy };

// python-dbusmock peers whose calls can be read back.
enum class MockPeer { Polkit, Logind, Notifications, StatusNotifierWatcher };

struct MockCall {
  QString method;
  QVariantList args;
};

class DbusRig {
 public:
  DbusRig();
  ~DbusRig();
  DbusRig(const DbusRig&) = delete;
  DbusRig& operator=(const DbusRig&) = delete;

  // polkitd stand-in on the system bus; `allowed` answers every check.
  bool StartPolkit(bool allowed = true);
  bool SetPolkitAllowed(bool allowed);

  // The real daemon with its fake driver, on the legacy name. Starts polkit
  // (allowing) first when it is not running yet. Restartable; the daemon
  // keeps its last profile across restarts of the same rig.
  bool StartPowerProfiles();
  void StopPowerProfiles();
  // SIGSTOP / SIGCONT: a daemon that holds the name but does not answer.
  bool PausePowerProfiles();
  bool ResumePowerProfiles();
  pid_t PowerProfilesPid() const;

  // A dbusmock peer serving only the ActiveProfile property, for what the
  // real daemon here cannot show: the current bus name, or a profile other
  // than the three.
  bool StartProfilesMock(ProfilesName name, const std::string& activeProfile);
  void StopProfilesMock(ProfilesName name);

  // The ActiveProfile property as seen from another connection; empty when
  // it cannot be read. Setting goes through the daemon's polkit check.
  std::string ActiveProfile(ProfilesName name = ProfilesName::Legacy) const;
  bool SetActiveProfile(const std::string& profile, ProfilesName name = ProfilesName::Legacy);

  // dbusmock's logind (system bus) and notification daemon (session bus).
  bool StartLogind();
  void StopLogind();
  // A second logind that takes the name over while the first one runs on
  // (under its unique name), as a restarted logind replaces the old one.
  bool StartReplacementLogind();
  // The unique name that owns logind's name now; empty when none does.
  static QString LogindOwner();
  // The notification daemon announces `capabilities` (space-separated), or
  // dbusmock's own list (with body-markup) when empty.
  bool StartNotificationDaemon(const std::string& capabilities = {});
  void StopNotificationDaemon();
  // SIGSTOP / SIGCONT: a notification daemon that holds its name but does
  // not answer.
  bool PauseNotificationDaemon();
  bool ResumeNotificationDaemon();

  // dbusmock's upower (system bus), with no devices at start. A peripheral
  // is announced with DeviceAdded, as the daemon announces one plugged in;
  // each returns the device's object path, empty on failure.
  bool StartUPower();
  void StopUPower();
  // Debian's real upowerd (as nobody when root) on the private bus, with
  // the machine's own devices; false when it is not installed or cannot
  // take its name here (Logs() tells why).
  bool StartRealUPower();
  static bool RealUPowerInstalled();
  QString AddUPowerPeripheral(const QString& name, unsigned type, const QString& model, double percentage,
                              unsigned state = 2);
  bool SetUPowerProperties(const QString& path, const QVariantMap& properties);
  // One of the notebook's batteries (a power supply), discharging.
  QString AddUPowerBattery(const QString& name, double percentage);
  // UPower 1.90's charge limit on a device: its four properties and the
  // method, which turns ChargeThresholdEnabled as asked (and tells so).
  bool AddUPowerChargeThreshold(const QString& path, bool supported, bool enabled, unsigned start, unsigned end);
  // How the method answers from now on: as asked, refused as UPower answers
  // polkit's no, or not for seconds.
  enum class ThresholdAnswer { Allow, Refuse, Hang };
  bool SetUPowerChargeThresholdAnswer(const QString& path, ThresholdAnswer answer);
  // The EnableChargeThreshold calls the device received, each with its
  // argument.
  std::vector<bool> UPowerThresholdCalls(const QString& path) const;
  bool RemoveUPowerDevice(const QString& path);
  // A DeviceRemoved sent by another connection than the service's: a
  // forgery the program must not believe.
  static bool ForgeUPowerDeviceRemoved(const QString& path);
  // A device object the service answers for but never announced and does
  // not list: only a forged DeviceAdded would bring it to anyone's notice.
  bool AddUnlistedUPowerDevice(const QString& path, const QString& model, double percentage);
  static bool ForgeUPowerDeviceAdded(const QString& path);
  // The same signal sent by the service itself.
  bool EmitUPowerDeviceAdded(const QString& path);

  // The notification daemon's ActionInvoked for notification `id`, from the
  // daemon itself or, forged, from the rig's own connection.
  bool EmitNotificationAction(unsigned id, const QString& key);
  static bool ForgeNotificationAction(unsigned id, const QString& key);

  // A StatusNotifierWatcher with a host registered (session bus), whose
  // calls record the items that register.
  bool StartStatusNotifierWatcher();
  void StopStatusNotifierWatcher();

  // The accessibility bus of AT-SPI beside the session bus, with its
  // registry, as a desktop with a screen reader has them (at-spi2-core):
  // a program with accessibility on shows its widgets there. False when
  // at-spi2-core is missing or did not come up.
  bool StartAccessibilityBus();

  // Whether a name has an owner on the session bus.
  static bool SessionNameHasOwner(const QString& name);
  // Makes a method of logind's manager (Suspend, PowerOff, ...) answer
  // after `delayMs` with the D-Bus error `errorName`, or with nothing when
  // the name is empty. Its calls are still recorded.
  bool SetLogindAnswer(const QString& method, const QString& errorName, int delayMs = 0);
  // logind's signal around sleep: true before, false after the wake.
  bool EmitPrepareForSleep(bool starting);
  // A signal on the system bus from the rig's own connection, which owns
  // none of the names the program listens to: what any local user can send.
  static bool ForgeSystemSignal(const QString& path, const QString& interface, const QString& name,
                                const QVariantList& args);
  static bool ForgePrepareForSleep(bool starting);
  // logind's ListInhibitors as "what who why mode", one an inhibitor; of
  // the logind with that unique name, when one is given.
  std::vector<std::string> Inhibitors(const QString& logind = QString()) const;
  // The unique name the forged signals come from.
  static QString ForgerName();
  // Reads of ActiveProfile a profiles mock has answered since its start.
  int ProfileReads(ProfilesName name) const;

  // Calls recorded by a peer since its start or the last ClearCalls.
  std::vector<MockCall> Calls(MockPeer peer) const;
  int CountCalls(MockPeer peer, const QString& method) const;
  bool ClearCalls(MockPeer peer);

  // A private bus going away and coming back on the same socket, under a
  // new GUID: this rig's services on it end first (as they would with the
  // bus) and the rig's own connection is made anew. The environment is left
  // alone, as a running program's is, so its address still carries the old
  // GUID. Start the services again afterwards.
  bool RestartSystemBus();
  bool RestartSessionBus();
  // SIGSTOP / SIGCONT of the system bus daemon: a bus that accepts
  // connections but answers nothing.
  static bool PauseSystemBus();
  static bool ResumeSystemBus();

  // PIDs of the services this rig runs now, and of the process's buses.
  std::vector<pid_t> Pids() const;
  static std::vector<pid_t> BusPids();
  // Output of this rig's services and how any of them ended by itself, for
  // failure messages.
  std::string Logs() const;

 private:
  struct Child {
    std::string name;
    pid_t pid = 0;
  };
  bool StartMock(const std::string& name, const std::vector<std::string>& args, bool systemBus, const QString& busName);
  Child* Find(const std::string& name);
  const Child* Find(const std::string& name) const;
  void Stop(const std::string& name);
  void EndChildren();

  TempDir m_dir;
  std::vector<Child> m_children;
  // How children that ended by themselves ended.
  mutable std::vector<std::string> m_endings;
};

}  // namespace testsupport

#pragma once
// The system's batteries as a battery class driver offers them: a list of
// battery interface paths, and per opened interface a tag query, an
// information query and a status query, each answering with a Windows
// system error code (0 for success). On Linux the interfaces are the
// supplies of type "Battery" under /sys/class/power_supply.

#include "platform/Service.h"
#include "platform/sysfs/BatteryDetails.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Names the battery class shares with its users, outside the namespace as
// the battery class driver's are.
// Power-state bits of BATTERY_STATUS::PowerState.
inline constexpr std::uint32_t BATTERY_POWER_ON_LINE = 0x00000001;
inline constexpr std::uint32_t BATTERY_DISCHARGING = 0x00000002;
inline constexpr std::uint32_t BATTERY_CHARGING = 0x00000004;
inline constexpr std::uint32_t BATTERY_CRITICAL = 0x00000008;

// Markers for a value the battery cannot report.
inline constexpr std::uint32_t BATTERY_UNKNOWN_CAPACITY = 0xFFFFFFFF;
inline constexpr std::uint32_t BATTERY_UNKNOWN_VOLTAGE = 0xFFFFFFFF;
inline constexpr std::int32_t BATTERY_UNKNOWN_RATE = INT32_MIN;  // 0x80000000

// The handle of a failed open.
inline constexpr std::uint32_t INVALID_HANDLE_VALUE32 = 0xFFFFFFFF;

namespace platform {

// The system error codes the battery queries answer with.
namespace winerror {
inline constexpr std::uint32_t ERROR_SUCCESS = 0;
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr std::uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr std::uint32_t ERROR_INVALID_DATA = 13;
inline constexpr std::uint32_t ERROR_GEN_FAILURE = 31;
inline constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
inline constexpr std::uint32_t ERROR_DEV_NOT_EXIST = 55;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_SEM_TIMEOUT = 121;
inline constexpr std::uint32_t ERROR_BUSY = 170;
inline constexpr std::uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr std::uint32_t ERROR_CANT_RESOLVE_FILENAME = 1921;
}  // namespace winerror

// BATTERY_INFORMATION::Capabilities bits.
inline constexpr std::uint32_t BATTERY_SYSTEM_BATTERY = 0x80000000;
inline constexpr std::uint32_t BATTERY_CAPACITY_RELATIVE = 0x40000000;

struct BATTERY_INFORMATION {
  std::uint32_t Capabilities;
  std::uint8_t Technology;  // 0 primary, 1 rechargeable
  std::uint8_t Reserved[3];
  std::uint8_t Chemistry[4];
  std::uint32_t DesignedCapacity;     // mWh
  std::uint32_t FullChargedCapacity;  // mWh
  std::uint32_t DefaultAlert1;
  std::uint32_t DefaultAlert2;
  std::uint32_t CriticalBias;
  std::uint32_t CycleCount;
};
static_assert(sizeof(BATTERY_INFORMATION) == 36);

struct BATTERY_STATUS {
  std::uint32_t PowerState;  // BATTERY_POWER_ON_LINE | BATTERY_DISCHARGING | ...
  std::uint32_t Capacity;    // mWh
  std::uint32_t Voltage;     // mV
  std::int32_t Rate;         // mW, negative while discharging
};
static_assert(sizeof(BATTERY_STATUS) == 16);

// The charge now and when full in the battery's own units: µWh, µAh (the
// voltage that turns them into energy cancels out of their ratio), or a bare
// per cent of 100. The mWh of the status and the information are each cut
// down from these, which can put their ratio below the battery's own: the
// per cent the program shows is worked out from these where they are known.
struct ChargeUnits {
  std::uint64_t now = 0;
  std::uint64_t full = 0;
  bool operator==(const ChargeUnits&) const = default;
};

using BatteryHandle = std::uint32_t;

class SupplyFiles;  // SupplyAttributes.h: one supply's attributes as a query reads them

class BatteryClass {
 public:
  virtual ~BatteryClass() = default;

  // Interface paths of the batteries that power the machine, in natural
  // order of their names (BAT2 before BAT10).
  virtual std::vector<std::string> EnumerateInterfaces() = 0;
  // INVALID_HANDLE_VALUE32 on failure, with the reason in error.
  virtual BatteryHandle Open(const std::string& path, std::uint32_t& error) = 0;
  // The tag of the battery in the slot; fails with ERROR_FILE_NOT_FOUND
  // (tag 0) while there is none. Never waits for a battery.
  virtual std::uint32_t QueryTag(BatteryHandle handle, std::uint32_t& tag) = 0;
  // Both fail with ERROR_FILE_NOT_FOUND when tag is not the battery's
  // current tag.
  virtual std::uint32_t QueryInformation(BatteryHandle handle, std::uint32_t tag, BATTERY_INFORMATION& information) = 0;
  virtual std::uint32_t QueryStatus(BatteryHandle handle, std::uint32_t tag, BATTERY_STATUS& status) = 0;
  // The charge of the same reading in the battery's own units; fails as the
  // status does, and with ERROR_NOT_SUPPORTED where a class cannot tell them.
  virtual std::uint32_t QueryCharge(BatteryHandle handle, std::uint32_t tag, ChargeUnits& charge) {
    (void)handle;
    (void)tag;
    (void)charge;
    return winerror::ERROR_NOT_SUPPORTED;
  }
  virtual void Close(BatteryHandle handle) = 0;

  // Brackets the queries of one reading. In between, a class may answer
  // every query from what it read of a supply the first time; each reading
  // starts afresh.
  virtual void BeginRead() {}
  virtual void EndRead() {}

  // The batteries present now at the interface paths (EnumerateInterfaces,
  // asked anew now and then, so that one added since the start is counted
  // too), for the history and the estimate.
  virtual std::vector<BatteryDetails> ReadDetails(const std::vector<std::string>& interfaces) {
    (void)interfaces;
    return {};
  }
};
template <>
BatteryClass& DefaultService<BatteryClass>();

// BeginRead on construction, EndRead on destruction.
class BatteryReadScope {
 public:
  explicit BatteryReadScope(BatteryClass& batteries) : m_batteries(batteries) { m_batteries.BeginRead(); }
  ~BatteryReadScope() { m_batteries.EndRead(); }
  BatteryReadScope(const BatteryReadScope&) = delete;
  BatteryReadScope& operator=(const BatteryReadScope&) = delete;

 private:
  BatteryClass& m_batteries;
};

// The power_supply class of sysfs below root (fixture trees in tests).
// Every query reads the battery anew, except that the identity behind the
// tag is read by the tag query only and stands for the rest of that open
// while the battery stays present, and that between BeginRead and EndRead
// the uevent of an open battery is read once and serves all its queries.
// The details of every battery are read from the same kept supplies; a
// details read within a reading takes what the reading's queries read of a
// battery instead of reading it again, so that one reading reads each
// supply once.
//
// A supply's directory and uevent stay open from one reading to the next
// (a reading is then one pread of each uevent): a battery's from its first
// open, the other supplies' (which tell whether the machine runs on mains)
// from a listing of the class. A kept supply that was taken away is seen
// at the next reading, and opened again by its path; a supply added to the
// class is seen by the next listing, at most kRelistInterval later.
class SysfsBatteryClass final : public BatteryClass {
 public:
  using MonotonicNanoseconds = std::function<std::int64_t()>;
  static constexpr std::int64_t kRelistInterval = 10'000'000'000;  // ns

  explicit SysfsBatteryClass(std::string root = "/sys/class/power_supply", MonotonicNanoseconds clock = {});
  ~SysfsBatteryClass() override;
  SysfsBatteryClass(const SysfsBatteryClass&) = delete;
  SysfsBatteryClass& operator=(const SysfsBatteryClass&) = delete;

  std::vector<std::string> EnumerateInterfaces() override;
  BatteryHandle Open(const std::string& path, std::uint32_t& error) override;
  std::uint32_t QueryTag(BatteryHandle handle, std::uint32_t& tag) override;
  std::uint32_t QueryInformation(BatteryHandle handle, std::uint32_t tag, BATTERY_INFORMATION& information) override;
  std::uint32_t QueryStatus(BatteryHandle handle, std::uint32_t tag, BATTERY_STATUS& status) override;
  std::uint32_t QueryCharge(BatteryHandle handle, std::uint32_t tag, ChargeUnits& charge) override;
  void Close(BatteryHandle handle) override;
  void BeginRead() override;
  void EndRead() override;
  // A battery whose directory cannot be opened is left out.
  std::vector<BatteryDetails> ReadDetails(const std::vector<std::string>& interfaces) override;

  // The system error code that stands for an errno value.
  static std::uint32_t ErrorFromErrno(int errnum);

  struct KeptSupply;  // a supply's directory and uevent, kept open

 private:
  struct OpenBattery {
    std::string path;
    std::shared_ptr<KeptSupply> supply;
    std::uint32_t tag = 0;                        // from the last tag query on this handle; 0 before one succeeded
    std::unique_ptr<const SupplyFiles> snapshot;  // only between BeginRead and EndRead
    bool ueventPending = false;                   // uevent holds what the open read, for the first query
    std::optional<std::string> uevent;
  };
  struct ListedSupply {
    std::string name;
    std::unique_ptr<KeptSupply> supply;  // none for a battery: only its type was needed
    bool gone = false;
  };

  // The supply at path as it is kept, opened anew when it was not kept yet,
  // was taken away, or has no uevent to tell that it is still the one at
  // the path; uevent: what the check read. Null when it cannot be opened,
  // with the errno value in err.
  const std::shared_ptr<KeptSupply>* Keep(const std::string& path, std::optional<std::string>& uevent, int& err);
  OpenBattery* Find(BatteryHandle handle);
  // Within a reading: the battery's snapshot stays with its supply for the
  // details read that may follow in the same reading.
  void LeaveForDetails(OpenBattery& battery);
  // What this reading's queries read of the supply at path, if anything.
  std::unique_ptr<const SupplyFiles> TakeLeft(const std::string& path);
  BatteryHandle NewHandle();
  // The files of the open battery behind handle: read now, or within a
  // reading the snapshot its first query took (fresh stays empty then).
  const SupplyFiles& Files(OpenBattery& battery, std::optional<SupplyFiles>& fresh);
  std::uint32_t CheckPresent(const SupplyFiles& directory, const std::string& path);
  std::uint32_t CurrentTag(const SupplyFiles& directory, const OpenBattery& battery, std::uint32_t& tag);
  std::uint32_t CheckTag(const SupplyFiles& directory, OpenBattery& battery, std::uint32_t tag);
  bool AnyExternalSupplyOnline();
  bool ListedSupplyOnline(bool& online);
  void Relist();
  void NoteAbsent(const std::string& path) { ++m_generation[path]; }

  std::string m_root;
  MonotonicNanoseconds m_clock;
  std::unordered_map<BatteryHandle, OpenBattery> m_open;
  BatteryHandle m_lastHandle = 0;
  // The batteries opened so far, by path, kept for the next open.
  std::map<std::string, std::shared_ptr<KeptSupply>> m_kept;
  std::vector<ListedSupply> m_listing;
  std::optional<std::int64_t> m_listedAt;
  // Advanced whenever a battery is seen missing from its slot, so that a
  // battery put back gets a new tag.
  std::map<std::string, std::uint32_t> m_generation;
  bool m_reading = false;
  std::uint64_t m_readings = 0;  // readings begun and opens outside one
};

}  // namespace platform

/*
 * Answers battery queries in the Windows battery-class style from the power supply directories
 * below a sysfs root. EnumerateInterfaces gives paths, Open turns one into a handle, QueryTag
 * yields a tag, and the other queries take that tag and fail once it no longer matches. Directory
 * and uevent descriptors stay open in m_kept and are shared with open handles, so a repeated open
 * costs little more than one uevent read. Between BeginRead and EndRead a handle works from one
 * snapshot, which Close leaves behind for ReadDetails. A separate listing of the other supplies
 * tells whether external power is online.
 */
#include "platform/sysfs/BatteryClass.h"

#include "platform/FileDescriptor.h"
#include "platform/proc/KeptFile.h"
#include "platform/sysfs/BatteryUnits.h"
#include "platform/sysfs/SupplyAttributes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {
namespace {

using namespace winerror;

// True only with a value in type, so callers may dereference it straight after; a read error and a
// missing attribute look the same to them.
bool ReadType(const SupplyFiles& directory, std::optional<std::string>& type) {
  return ReadText(directory, "type", type) == ERROR_SUCCESS && type.has_value();
}

// Peripherals (a mouse's battery, its charger) have scope "Device".
bool IsPeripheral(const SupplyFiles& directory) {
  std::optional<std::string> scope;
  // A scope that cannot be read counts as peripheral, which leaves the supply out; one that is
  // merely absent does not, so system supplies without the attribute pass.
  return ReadText(directory, "scope", scope) != ERROR_SUCCESS || (scope && *scope == "Device");
}

bool IsSystemBattery(const SupplyFiles& directory) {
  std::optional<std::string> type;
  return ReadType(directory, type) && *type == "Battery" && !IsPeripheral(directory);
}

bool IsOnlineExternalSupply(const SupplyFiles& directory) {
  std::optional<std::string> type;
  // Batteries are ruled out by type before online is looked at, and scope is read last, so an
  // offline supply costs no scope read.
  if (!ReadType(directory, type) || *type == "Battery") return false;
  // 1 is "online, fixed", 2 "online, programmable" (USB PD).
  std::optional<std::uint64_t> online;
  if (ReadUnsigned(directory, "online", online) != ERROR_SUCCESS || !online || *online == 0) return false;
  return !IsPeripheral(directory);
}

// Calls visit(files, name) for every supply below root; symlinked entries
// are followed.
template <class Visitor>
void ForEachSupply(const std::string& root, Visitor&& visit) {
  DIR* listing = ::opendir(root.c_str());
  // A root that cannot be opened gives no visits, which callers see as no supplies at all.
  if (listing == nullptr) return;
  // Owned by listing: closedir closes it, so it must not be closed separately.
  const int rootFd = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    // O_DIRECTORY turns away plain files, and opening relative to rootFd keeps to the directory
    // being listed even if its path changes meanwhile.
    const int fd = ::openat(rootFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    // The descriptor is closed as soon as visit returns and the name lives in the readdir entry,
    // so a visitor must copy what it wants to keep.
    const bool stop = visit(SupplyFiles(fd), entry->d_name);
    ::close(fd);
    if (stop) break;
  }
  ::closedir(listing);
}

// Names compared with their digit runs as numbers: BAT2 before BAT10.
bool NaturalLess(std::string_view a, std::string_view b) {
  // For BAT2 and BAT10 the letters match one by one, then the runs "2" and "10" are compared by
  // length, 1 < 2, so BAT2 comes first.
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const std::size_t startA = i, startB = j;
      while (i < a.size() && IsDigit(a[i])) ++i;
      while (j < b.size() && IsDigit(b[j])) ++j;
      std::string_view numberA = a.substr(startA, i - startA), numberB = b.substr(startB, j - startB);
      while (numberA.size() > 1 && numberA.front() == '0') numberA.remove_prefix(1);
      while (numberB.size() > 1 && numberB.front() == '0') numberB.remove_prefix(1);
      // With leading zeros gone, the longer run is the larger number. Nothing is converted to an
      // integer, so a run of any length cannot overflow.
      if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
      if (numberA != numberB) return numberA < numberB;
    } else {
      // Compared as unsigned so that bytes above 0x7F sort the same whether char is signed or not.
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i;
      ++j;
    }
  }
  // One name is used up and the other is not: the used-up one sorts first, as BAT before BAT1.
  if (i < a.size() || j < b.size()) return i == a.size();
  // BAT01 and BAT1 get here; the plain comparison puts BAT01 first, so two different names never
  // count as equal in the sort.
  return a < b;  // equal but for leading zeros
}

// FNV-1a, folded to 32 bits.
class TagHash {
 public:
  void Add(std::string_view bytes) {
    for (const char c : bytes) Mix(static_cast<unsigned char>(c));
    Mix(0);  // keeps ("ab","c") apart from ("a","bc")
  }
  // Always eight bytes, lowest first, so numbers need no separator and hash alike on any byte
  // order.
  void Add(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) Mix(static_cast<unsigned char>(value >> shift));
  }
  std::uint32_t Value() const {
    const auto folded = static_cast<std::uint32_t>(m_hash ^ (m_hash >> 32));
    // 0 is kept free because OpenBattery::tag uses it for "no tag yet"; a hash that folds to 0
    // becomes 1.
    return folded != 0 ? folded : 1;
  }

 private:
  void Mix(unsigned char byte) {
    m_hash ^= byte;
    m_hash *= 0x100000001B3ull;
  }
  std::uint64_t m_hash = 0xCBF29CE484222325ull;
};

// Stands in when the constructor is given no clock. Relist intervals are differences of two
// readings, so a clock that cannot be set back is needed.
std::int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// sysfs hands out at most one page per attribute; a longer uevent is not
// one, and the single files are read instead.
constexpr std::size_t kMaxUeventBytes = 4096;

}  // namespace

// A supply directory held open with its uevent. m_kept and open handles share it, so a handle goes
// on using the directory it was opened on even after Keep has put a newer one in the map. The
// uevent is opened relative to the directory's descriptor, so that descriptor has to stay open as
// long as the uevent is in use.
struct SysfsBatteryClass::KeptSupply {
  KeptSupply(int fd, const struct stat& info)
      : directory(fd), uevent(fd, "uevent"), device(info.st_dev), inode(info.st_ino) {}

  // The uevent as it is now; nothing when it cannot be read. gone: it was
  // read before and now is not there, so the supply was taken away (and
  // perhaps put back under a new directory).
  std::optional<std::string> ReadUevent(bool& gone) {
    std::string text;
    const KeptFile::Result result = uevent.Read(text);
    // Missing counts as gone only after an earlier successful read; a supply that never had a
    // uevent is not reported as taken away.
    gone = result == KeptFile::Result::Missing && hadUevent;
    // An oversized uevent returns before hadUevent is set, so it is treated like one that could
    // not be read.
    if (result != KeptFile::Result::Read || text.size() > kMaxUeventBytes) return std::nullopt;
    hadUevent = true;
    return text;
  }

  FileDescriptor directory;
  KeptFile uevent;
  // Device and inode identify this directory and go into the tag, so a directory made anew under
  // the same name can be told apart.
  std::uint64_t device;
  std::uint64_t inode;
  // Without a uevent there is no cheap way to tell that the directory is
  // still the one at the path: such a supply is not kept across opens.
  bool hadUevent = false;
  // What the reading numbered leftBy read of it.
  std::unique_ptr<const SupplyFiles> left;
  // Compared with m_readings in TakeLeft, so that files from an earlier reading are not handed
  // out.
  std::uint64_t leftBy = 0;
};

namespace {

// On success the KeptSupply owns the descriptor and err is 0; on failure the result is null, err
// holds the errno and nothing stays open.
std::unique_ptr<SysfsBatteryClass::KeptSupply> OpenSupply(int at, const char* path, int& err) {
  const int fd = ::openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved before close, which may overwrite errno.
    err = errno;
    ::close(fd);
    return nullptr;
  }
  err = 0;
  return std::make_unique<SysfsBatteryClass::KeptSupply>(fd, info);
}

}  // namespace

template <>
BatteryClass& DefaultService<BatteryClass>() {
  static SysfsBatteryClass batteries;
  return batteries;
}

// An empty clock is replaced here, so m_clock can be called later without a check.
SysfsBatteryClass::SysfsBatteryClass(std::string root, MonotonicNanoseconds clock)
    : m_root(std::move(root)), m_clock(clock ? std::move(clock) : MonotonicNanoseconds(SteadyNanoseconds)) {}

// Defined where KeptSupply is a complete type, which an owning pointer such as unique_ptr needs to
// destroy one.
SysfsBatteryClass::~SysfsBatteryClass() = default;

// Several errnos share one code, and those not listed become ERROR_GEN_FAILURE. ENOENT gives the
// same code that CheckPresent returns for an absent battery.
std::uint32_t SysfsBatteryClass::ErrorFromErrno(int errnum) {
  switch (errnum) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EIO: return ERROR_GEN_FAILURE;
    case ENOTSUP:
    case ENOSYS: return ERROR_NOT_SUPPORTED;
    case ENODEV:
    case ENXIO: return ERROR_DEV_NOT_EXIST;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
    case EAGAIN:
    case EBUSY: return ERROR_BUSY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    default: return ERROR_GEN_FAILURE;
  }
}

std::vector<std::string> SysfsBatteryClass::EnumerateInterfaces() {
  std::vector<std::string> names;
  ForEachSupply(m_root, [&names](const SupplyFiles& directory, const char* name) {
    if (IsSystemBattery(directory)) names.emplace_back(name);
    // Not a stop: the walk goes on through all the entries.
    return false;
  });
  // readdir gives no useful order; sorting keeps the battery order the same from call to call.
  std::sort(names.begin(), names.end(), NaturalLess);
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back((std::filesystem::path(m_root) / name).string());
  return paths;
}

BatteryHandle SysfsBatteryClass::NewHandle() {
  // Matters once the counter wraps: 0, the invalid value and handles still open are skipped. Until
  // then a closed handle's number is not given out again.
  do {
    ++m_lastHandle;
  } while (m_lastHandle == 0 || m_lastHandle == INVALID_HANDLE_VALUE32 || m_open.contains(m_lastHandle));
  return m_lastHandle;
}

// Finds or opens the supply at path and returns its uevent along with it. The result points into
// m_kept, so a caller that holds on to the supply copies the shared_ptr. Null means the open
// failed, with the errno in err.
const std::shared_ptr<SysfsBatteryClass::KeptSupply>* SysfsBatteryClass::Keep(const std::string& path,
                                                                              std::optional<std::string>& uevent,
                                                                              int& err) {
  // Creates an empty entry for a new path, which is why a failed open has to erase it again.
  std::shared_ptr<KeptSupply>& kept = m_kept[path];
  uevent.reset();
  err = 0;
  if (kept) {
    bool gone = false;
    uevent = kept->ReadUevent(gone);
    // Reading the uevent is also the test that the kept directory is still current. A read that
    // fails for another reason keeps the supply and just leaves uevent empty.
    if (gone || !kept->hadUevent) kept.reset();
  }
  if (!kept) {
    kept = OpenSupply(AT_FDCWD, path.c_str(), err);
    if (!kept) {
      m_kept.erase(path);
      return nullptr;
    }
    bool gone = false;
    uevent = kept->ReadUevent(gone);
  }
  return &kept;
}

BatteryHandle SysfsBatteryClass::Open(const std::string& path, std::uint32_t& error) {
  // Outside BeginRead and EndRead each open counts as a reading of its own, even one that fails.
  if (!m_reading) ++m_readings;
  std::optional<std::string> uevent;
  int err = 0;
  const std::shared_ptr<KeptSupply>* kept = Keep(path, uevent, err);
  if (kept == nullptr) {
    // Only ENOENT says that the battery is away; a refusal such as EACCES tells nothing about its
    // presence.
    if (err == ENOENT) NoteAbsent(path);
    error = ErrorFromErrno(err);
    return INVALID_HANDLE_VALUE32;
  }
  const BatteryHandle handle = NewHandle();
  OpenBattery& battery = m_open[handle];
  battery.path = path;
  battery.supply = *kept;
  // Keep has just read the uevent; it waits here for the first call of Files, which saves a second
  // read.
  battery.ueventPending = true;
  battery.uevent = std::move(uevent);
  error = ERROR_SUCCESS;
  return handle;
}

// Hands the files over by moving them, so a second request for the same path in one reading gets
// null and reads afresh.
std::unique_ptr<const SupplyFiles> SysfsBatteryClass::TakeLeft(const std::string& path) {
  if (!m_reading) return nullptr;
  const auto kept = m_kept.find(path);
  if (kept == m_kept.end() || !kept->second || !kept->second->left || kept->second->leftBy != m_readings) {
    return nullptr;
  }
  return std::move(kept->second->left);
}

std::vector<BatteryDetails> SysfsBatteryClass::ReadDetails(const std::vector<std::string>& interfaces) {
  std::vector<BatteryDetails> batteries;
  batteries.reserve(interfaces.size());
  for (const std::string& path : interfaces) {
    std::optional<BatteryDetails> details;
    if (const std::unique_ptr<const SupplyFiles> left = TakeLeft(path)) {
      details = DetailsOf(*left, path);
    } else {
      std::optional<std::string> uevent;
      int err = 0;
      const std::shared_ptr<KeptSupply>* supply = Keep(path, uevent, err);
      // Skipped, so the result can be shorter than interfaces; match entries by their content, not
      // by index.
      if (supply == nullptr) continue;
      details = DetailsOf(SupplyFiles((*supply)->directory.Get(), std::move(uevent)), path);
    }
    if (details) batteries.push_back(std::move(*details));
  }
  return batteries;
}

void SysfsBatteryClass::BeginRead() {
  m_reading = true;
  // A new number makes anything left under an earlier one stale for TakeLeft.
  ++m_readings;
}

// Without a uevent the details read the files themselves either way.
void SysfsBatteryClass::LeaveForDetails(OpenBattery& battery) {
  if (!m_reading || !battery.snapshot || !battery.snapshot->HasUevent()) return;
  // The move empties battery.snapshot: if the handle is used again in this reading, Files takes a
  // new one.
  battery.supply->left = std::move(battery.snapshot);
  battery.supply->leftBy = m_readings;
}

// Nothing a reading read outlives it.
void SysfsBatteryClass::EndRead() {
  // Snapshots with a uevent move from handles still open into their supplies, where the next loop
  // drops them. This has to run while m_reading is still true, or LeaveForDetails does nothing.
  for (auto& entry : m_open) LeaveForDetails(entry.second);
  for (auto& entry : m_kept) {
    if (entry.second) entry.second->left.reset();
  }
  m_reading = false;
}

// The kept descriptors stay for the next open.
void SysfsBatteryClass::Close(BatteryHandle handle) {
  const auto found = m_open.find(handle);
  // An unknown or already closed handle is ignored.
  if (found == m_open.end()) return;
  // Before the erase, which would destroy the snapshot together with the entry.
  LeaveForDetails(found->second);
  m_open.erase(found);
}

SysfsBatteryClass::OpenBattery* SysfsBatteryClass::Find(BatteryHandle handle) {
  const auto found = m_open.find(handle);
  return found == m_open.end() ? nullptr : &found->second;
}

// The reference points either into battery.snapshot or into the caller's fresh, so fresh must live
// as long as the result is used. Within a reading, queries on a handle share one snapshot;
// outside, each call gets new files.
const SupplyFiles& SysfsBatteryClass::Files(OpenBattery& battery, std::optional<SupplyFiles>& fresh) {
  if (m_reading && battery.snapshot) return *battery.snapshot;
  std::optional<std::string> uevent;
  if (battery.ueventPending) {
    uevent = std::move(battery.uevent);
    // The uevent from Open serves once, even if it was empty; later calls read the current one.
    battery.ueventPending = false;
  } else {
    bool gone = false;
    uevent = battery.supply->ReadUevent(gone);
  }
  const int directory = battery.supply->directory.Get();
  if (!m_reading) return fresh.emplace(directory, std::move(uevent));
  battery.snapshot = std::make_unique<const SupplyFiles>(directory, std::move(uevent));
  return *battery.snapshot;
}

std::uint32_t SysfsBatteryClass::CheckPresent(const SupplyFiles& directory, const std::string& path) {
  std::optional<std::string> type;
  std::optional<std::uint64_t> present;
  // type is there as long as the supply exists: missing, the directory is gone.
  if (const std::uint32_t error = ReadText(directory, "type", type)) return error;
  if (type && *type == "Battery") {
    // No present attribute means the battery cannot be taken out.
    if (const std::uint32_t error = ReadUnsigned(directory, "present", present)) return error;
  }
  // A missing present attribute passes; only an explicit 0 means absent. Read errors have returned
  // above without being noted as an absence.
  if (!type || *type != "Battery" || (present && *present == 0)) {
    NoteAbsent(path);
    return ERROR_FILE_NOT_FOUND;
  }
  return ERROR_SUCCESS;
}

std::uint32_t SysfsBatteryClass::CurrentTag(const SupplyFiles& directory, const OpenBattery& battery,
                                            std::uint32_t& tag) {
  // Stays 0 on each error return below, which CheckTag relies on when it passes battery.tag
  // itself.
  tag = 0;
  const std::string& path = battery.path;
  if (const std::uint32_t error = CheckPresent(directory, path)) return error;
  std::optional<std::string> manufacturer, model, serial;
  if (const std::uint32_t error = ReadText(directory, "manufacturer", manufacturer)) return error;
  if (const std::uint32_t error = ReadText(directory, "model_name", model)) return error;
  if (const std::uint32_t error = ReadText(directory, "serial_number", serial)) return error;

  // A battery re-registered by the kernel gets a new directory inode; one
  // that only went absent and came back has advanced the generation.
  const auto generation = m_generation.find(path);
  TagHash hash;
  hash.Add(battery.supply->device);
  hash.Add(battery.supply->inode);
  hash.Add(static_cast<std::uint64_t>(generation == m_generation.end() ? 0 : generation->second));
  // A missing attribute hashes like an empty one, so batteries that lack a serial number still get
  // a tag.
  hash.Add(manufacturer.value_or(""));
  hash.Add(model.value_or(""));
  hash.Add(serial.value_or(""));
  tag = hash.Value();
  return ERROR_SUCCESS;
}

// Within one open the battery keeps the tag its tag query found for as
// long as it stays present; the identity is not read again.
std::uint32_t SysfsBatteryClass::CheckTag(const SupplyFiles& directory, OpenBattery& battery, std::uint32_t tag) {
  // No tag query succeeded on this handle yet: the tag is worked out now, so one obtained through
  // an earlier open still matches if the battery is the same.
  if (battery.tag == 0) {
    if (const std::uint32_t error = CurrentTag(directory, battery, battery.tag)) return error;
  } else if (const std::uint32_t error = CheckPresent(directory, battery.path)) {
    // Forgotten on failure, so the next query works the identity out again and a swapped battery
    // does not pass under the old tag.
    battery.tag = 0;
    return error;
  }
  return battery.tag == tag ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

std::uint32_t SysfsBatteryClass::QueryTag(BatteryHandle handle, std::uint32_t& tag) {
  tag = 0;
  OpenBattery* battery = Find(handle);
  if (battery == nullptr) return ERROR_INVALID_HANDLE;
  std::optional<SupplyFiles> fresh;
  const std::uint32_t error = CurrentTag(Files(*battery, fresh), *battery, tag);
  // Stored on failure too, where it is 0 and makes the next query start over.
  battery->tag = tag;
  return error;
}

std::uint32_t SysfsBatteryClass::QueryInformation(BatteryHandle handle, std::uint32_t tag,
                                                  BATTERY_INFORMATION& information) {
  OpenBattery* battery = Find(handle);
  if (battery == nullptr) return ERROR_INVALID_HANDLE;
  std::optional<SupplyFiles> fresh;
  const SupplyFiles& directory = Files(*battery, fresh);
  if (const std::uint32_t error = CheckTag(directory, *battery, tag)) return error;

  // Filled apart and copied at the end, so the caller's record is unchanged on an error.
  BATTERY_INFORMATION result{};
  result.Capabilities = BATTERY_SYSTEM_BATTERY;
  result.Technology = 1;
  std::uint32_t error = ERROR_SUCCESS;
  // The basis decides which attributes supply the capacities; with none of them there is nothing
  // to report.
  switch (DetectBasis(directory)) {
    case CapacityBasis::Energy: error = ReadEnergyCapacities(directory, result); break;
    case CapacityBasis::Charge: error = ReadChargeCapacities(directory, result); break;
    case CapacityBasis::Percent: error = ReadRelativeCapacities(directory, result); break;
    case CapacityBasis::None: error = ERROR_FILE_NOT_FOUND; break;
  }
  if (error == ERROR_SUCCESS) information = result;
  return error;
}

std::uint32_t SysfsBatteryClass::QueryStatus(BatteryHandle handle, std::uint32_t tag, BATTERY_STATUS& status) {
  OpenBattery* battery = Find(handle);
  if (battery == nullptr) return ERROR_INVALID_HANDLE;
  std::optional<SupplyFiles> fresh;
  const SupplyFiles& directory = Files(*battery, fresh);
  if (const std::uint32_t error = CheckTag(directory, *battery, tag)) return error;

  std::optional<std::string> state, level;
  if (const std::uint32_t error = ReadText(directory, "status", state)) return error;
  if (!state) return ERROR_FILE_NOT_FOUND;
  // A status that exists but is empty is bad data, unlike a missing one, which is reported as not
  // found.
  if (state->empty()) return ERROR_INVALID_DATA;
  if (const std::uint32_t error = ReadText(directory, "capacity_level", level)) return error;

  BATTERY_STATUS result{};
  result.PowerState = PowerStateOf(*state, level);
  // Mains power is judged from the other supplies, not from this battery's status text, so the
  // flag can be set while the battery is not charging.
  if (AnyExternalSupplyOnline()) result.PowerState |= BATTERY_POWER_ON_LINE;
  if (const std::uint32_t error = ReadRemainingCapacity(directory, DetectBasis(directory), result.Capacity)) {
    return error;
  }
  std::optional<std::uint64_t> microvolts;
  if (const std::uint32_t error = ReadUnsigned(directory, "voltage_now", microvolts)) return error;
  // voltage_now is in microvolts: 12600000 stands for 12600 millivolts.
  if (const std::uint32_t error = MicroToMilli(microvolts, BATTERY_UNKNOWN_VOLTAGE, result.Voltage)) return error;
  std::optional<std::uint32_t> rate;
  if (const std::uint32_t error = ReadRateMagnitude(directory, rate)) return error;
  // The magnitude carries no direction; the sign is taken from the status text.
  result.Rate = rate ? SignedRate(*rate, *state) : BATTERY_UNKNOWN_RATE;
  status = result;
  return ERROR_SUCCESS;
}

std::uint32_t SysfsBatteryClass::QueryCharge(BatteryHandle handle, std::uint32_t tag, ChargeUnits& charge) {
  OpenBattery* battery = Find(handle);
  if (battery == nullptr) return ERROR_INVALID_HANDLE;
  std::optional<SupplyFiles> fresh;
  const SupplyFiles& directory = Files(*battery, fresh);
  if (const std::uint32_t error = CheckTag(directory, *battery, tag)) return error;
  // charge goes straight to the reader, without the local copy that the other two queries use.
  return ReadChargeUnits(directory, DetectBasis(directory), charge);
}

// Rebuilds m_listing but carries over supplies still present, with their open descriptors. Those
// no longer listed are closed when previous goes out of scope.
void SysfsBatteryClass::Relist() {
  std::vector<ListedSupply> previous = std::move(m_listing);
  m_listing.clear();
  // Set before the directory is opened, so a missing root is tried again only after the interval
  // and not on each query.
  m_listedAt = m_clock();
  DIR* listing = ::opendir(m_root.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    const auto kept = std::find_if(previous.begin(), previous.end(), [entry](const ListedSupply& listed) {
      // An entry marked gone by ListedSupplyOnline is not carried over: the same name may now be a
      // new directory, so it is opened again.
      return listed.name == entry->d_name && !listed.gone;
    });
    if (kept != previous.end()) {
      m_listing.push_back(std::move(*kept));
      continue;
    }
    int err = 0;
    std::unique_ptr<KeptSupply> supply = OpenSupply(::dirfd(listing), entry->d_name, err);
    if (!supply) continue;
    bool gone = false;
    const SupplyFiles files(supply->directory.Get(), supply->ReadUevent(gone));
    std::optional<std::string> type;
    // A type that cannot be read counts as not a battery, so the supply stays listed and is
    // checked again on each query.
    const bool battery = ReadType(files, type) && *type == "Battery";
    // A battery never powers the machine from outside; its type is all
    // that is needed of it.
    m_listing.push_back(ListedSupply{entry->d_name, battery ? nullptr : std::move(supply)});
  }
  ::closedir(listing);
}

// False when a listed supply was found gone: the listing is out of date.
bool SysfsBatteryClass::ListedSupplyOnline(bool& online) {
  online = false;
  for (ListedSupply& listed : m_listing) {
    // Null marks a battery; the entry remains so that the next listing need not read its type
    // again.
    if (!listed.supply) continue;
    // Writes the gone mark into the listing itself, where Relist looks for it.
    std::optional<std::string> uevent = listed.supply->ReadUevent(listed.gone);
    if (listed.gone) return false;
    const SupplyFiles files(listed.supply->directory.Get(), std::move(uevent));
    online = IsOnlineExternalSupply(files);
    // The first online supply settles the answer, and those after it are not read.
    if (online) return true;
  }
  return true;
}

bool SysfsBatteryClass::AnyExternalSupplyOnline() {
  // The interval bounds how long a newly added supply can go unnoticed; the online state of listed
  // ones is read on each call.
  if (!m_listedAt || m_clock() - *m_listedAt >= kRelistInterval) Relist();
  bool online = false;
  if (ListedSupplyOnline(online)) return online;
  Relist();
  // One retry only, and its result is not checked: if another supply vanishes just now, online
  // stays false.
  ListedSupplyOnline(online);
  return online;
}

}  // namespace platform

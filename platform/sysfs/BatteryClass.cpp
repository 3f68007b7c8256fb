#include "platform/sysfs/BatteryClass.h"

#include "platform/sysfs/BatteryUnits.h"
#include "platform/sysfs/SupplyAttributes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {
namespace {

using namespace winerror;

bool ReadType(const SupplyFiles& directory, std::optional<std::string>& type) {
  return ReadText(directory, "type", type) == ERROR_SUCCESS && type.has_value();
}

// Peripherals (a mouse's battery, its charger) have scope "Device".
bool IsPeripheral(const SupplyFiles& directory) {
  std::optional<std::string> scope;
  return ReadText(directory, "scope", scope) != ERROR_SUCCESS || (scope && *scope == "Device");
}

bool IsSystemBattery(const SupplyFiles& directory) {
  std::optional<std::string> type;
  return ReadType(directory, type) && *type == "Battery" && !IsPeripheral(directory);
}

bool IsOnlineExternalSupply(const SupplyFiles& directory) {
  std::optional<std::string> type;
  if (!ReadType(directory, type) || *type == "Battery") return false;
  // 1 is "online, fixed", 2 "online, programmable" (USB PD).
  std::optional<std::uint64_t> online;
  if (ReadUnsigned(directory, "online", online) != ERROR_SUCCESS || !online || *online == 0) return false;
  return !IsPeripheral(directory);
}

// Calls visit(files, name) for every supply below root; symlinked entries
// are followed. held(name) gives files already read for a supply, or null
// for one to open and read now.
template <class Held, class Visitor>
void ForEachSupply(const std::string& root, Held&& held, Visitor&& visit) {
  DIR* listing = ::opendir(root.c_str());
  if (listing == nullptr) return;
  const int rootFd = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    if (const SupplyFiles* files = held(entry->d_name)) {
      if (visit(*files, entry->d_name)) break;
      continue;
    }
    const int fd = ::openat(rootFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    const bool stop = visit(SupplyFiles(fd), entry->d_name);
    ::close(fd);
    if (stop) break;
  }
  ::closedir(listing);
}

const SupplyFiles* NoneHeld(const char*) { return nullptr; }

// Names compared with their digit runs as numbers: BAT2 before BAT10.
bool NaturalLess(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const std::size_t startA = i, startB = j;
      while (i < a.size() && IsDigit(a[i])) ++i;
      while (j < b.size() && IsDigit(b[j])) ++j;
      std::string_view numberA = a.substr(startA, i - startA), numberB = b.substr(startB, j - startB);
      while (numberA.size() > 1 && numberA.front() == '0') numberA.remove_prefix(1);
      while (numberB.size() > 1 && numberB.front() == '0') numberB.remove_prefix(1);
      if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
      if (numberA != numberB) return numberA < numberB;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i;
      ++j;
    }
  }
  if (i < a.size() || j < b.size()) return i == a.size();
  return a < b;  // equal but for leading zeros
}

// FNV-1a, folded to 32 bits.
class TagHash {
 public:
  void Add(std::string_view bytes) {
    for (const char c : bytes) Mix(static_cast<unsigned char>(c));
    Mix(0);  // keeps ("ab","c") apart from ("a","bc")
  }
  void Add(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) Mix(static_cast<unsigned char>(value >> shift));
  }
  std::uint32_t Value() const {
    const auto folded = static_cast<std::uint32_t>(m_hash ^ (m_hash >> 32));
    return folded != 0 ? folded : 1;
  }

 private:
  void Mix(unsigned char byte) {
    m_hash ^= byte;
    m_hash *= 0x100000001B3ull;
  }
  std::uint64_t m_hash = 0xCBF29CE484222325ull;
};

}  // namespace

template <>
BatteryClass& DefaultService<BatteryClass>() {
  static SysfsBatteryClass batteries;
  return batteries;
}

SysfsBatteryClass::SysfsBatteryClass(std::string root) : m_root(std::move(root)) {}

SysfsBatteryClass::~SysfsBatteryClass() {
  for (const auto& entry : m_open) ::close(entry.first);
}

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
  ForEachSupply(m_root, NoneHeld, [&names](const SupplyFiles& directory, const char* name) {
    if (IsSystemBattery(directory)) names.emplace_back(name);
    return false;
  });
  std::sort(names.begin(), names.end(), NaturalLess);
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back((std::filesystem::path(m_root) / name).string());
  return paths;
}

BatteryHandle SysfsBatteryClass::Open(const std::string& path, std::uint32_t& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) NoteAbsent(path);
    error = ErrorFromErrno(err);
    return INVALID_HANDLE_VALUE32;
  }
  m_open[fd] = OpenBattery{path, 0, nullptr};
  error = ERROR_SUCCESS;
  return static_cast<BatteryHandle>(fd);
}

void SysfsBatteryClass::EndRead() {
  m_reading = false;
  for (auto& entry : m_open) entry.second.snapshot.reset();
}

void SysfsBatteryClass::Close(BatteryHandle handle) {
  if (Find(handle) == nullptr) return;  // never close a descriptor that is not ours
  ::close(static_cast<int>(handle));
  m_open.erase(static_cast<int>(handle));
}

SysfsBatteryClass::OpenBattery* SysfsBatteryClass::Find(BatteryHandle handle) {
  if (handle > static_cast<BatteryHandle>(INT_MAX)) return nullptr;
  const auto found = m_open.find(static_cast<int>(handle));
  return found == m_open.end() ? nullptr : &found->second;
}

const SupplyFiles& SysfsBatteryClass::Files(BatteryHandle handle, OpenBattery& battery,
                                            std::optional<SupplyFiles>& fresh) {
  if (!m_reading) return fresh.emplace(static_cast<int>(handle));
  if (!battery.snapshot) battery.snapshot = std::make_unique<const SupplyFiles>(static_cast<int>(handle));
  return *battery.snapshot;
}

const SupplyFiles* SysfsBatteryClass::SnapshotOf(const std::string& path) const {
  for (const auto& entry : m_open) {
    if (entry.second.snapshot && entry.second.path == path) return entry.second.snapshot.get();
  }
  return nullptr;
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
  if (!type || *type != "Battery" || (present && *present == 0)) {
    NoteAbsent(path);
    return ERROR_FILE_NOT_FOUND;
  }
  return ERROR_SUCCESS;
}

std::uint32_t SysfsBatteryClass::CurrentTag(const SupplyFiles& directory, const std::string& path, std::uint32_t& tag) {
  tag = 0;
  if (const std::uint32_t error = CheckPresent(directory, path)) return error;
  std::optional<std::string> manufacturer, model, serial;
  if (const std::uint32_t error = ReadText(directory, "manufacturer", manufacturer)) return error;
  if (const std::uint32_t error = ReadText(directory, "model_name", model)) return error;
  if (const std::uint32_t error = ReadText(directory, "serial_number", serial)) return error;
  struct stat info {};
  if (::fstat(directory.Fd(), &info) != 0) return ErrorFromErrno(errno);

  // A battery re-registered by the kernel gets a new directory inode; one
  // that only went absent and came back has advanced the generation.
  const auto generation = m_generation.find(path);
  TagHash hash;
  hash.Add(static_cast<std::uint64_t>(info.st_dev));
  hash.Add(static_cast<std::uint64_t>(info.st_ino));
  hash.Add(static_cast<std::uint64_t>(generation == m_generation.end() ? 0 : generation->second));
  hash.Add(manufacturer.value_or(""));
  hash.Add(model.value_or(""));
  hash.Add(serial.value_or(""));
  tag = hash.Value();
  return ERROR_SUCCESS;
}

// Within one open the battery keeps the tag its tag query found for as
// long as it stays present; the identity is not read again.
std::uint32_t SysfsBatteryClass::CheckTag(const SupplyFiles& directory, OpenBattery& battery, std::uint32_t tag) {
  if (battery.tag == 0) {
    if (const std::uint32_t error = CurrentTag(directory, battery.path, battery.tag)) return error;
  } else if (const std::uint32_t error = CheckPresent(directory, battery.path)) {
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
  const std::uint32_t error = CurrentTag(Files(handle, *battery, fresh), battery->path, tag);
  battery->tag = tag;
  return error;
}

std::uint32_t SysfsBatteryClass::QueryInformation(BatteryHandle handle, std::uint32_t tag,
                                                  BATTERY_INFORMATION& information) {
  OpenBattery* battery = Find(handle);
  if (battery == nullptr) return ERROR_INVALID_HANDLE;
  std::optional<SupplyFiles> fresh;
  const SupplyFiles& directory = Files(handle, *battery, fresh);
  if (const std::uint32_t error = CheckTag(directory, *battery, tag)) return error;

  BATTERY_INFORMATION result{};
  result.Capabilities = BATTERY_SYSTEM_BATTERY;
  result.Technology = 1;
  std::uint32_t error = ERROR_SUCCESS;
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
  const SupplyFiles& directory = Files(handle, *battery, fresh);
  if (const std::uint32_t error = CheckTag(directory, *battery, tag)) return error;

  std::optional<std::string> state, level;
  if (const std::uint32_t error = ReadText(directory, "status", state)) return error;
  if (!state) return ERROR_FILE_NOT_FOUND;
  if (state->empty()) return ERROR_INVALID_DATA;
  if (const std::uint32_t error = ReadText(directory, "capacity_level", level)) return error;

  BATTERY_STATUS result{};
  result.PowerState = PowerStateOf(*state, level);
  if (AnyExternalSupplyOnline()) result.PowerState |= BATTERY_POWER_ON_LINE;
  if (const std::uint32_t error = ReadRemainingCapacity(directory, DetectBasis(directory), result.Capacity)) {
    return error;
  }
  std::optional<std::uint64_t> microvolts;
  if (const std::uint32_t error = ReadUnsigned(directory, "voltage_now", microvolts)) return error;
  if (const std::uint32_t error = MicroToMilli(microvolts, BATTERY_UNKNOWN_VOLTAGE, result.Voltage)) return error;
  std::optional<std::uint32_t> rate;
  if (const std::uint32_t error = ReadRateMagnitude(directory, rate)) return error;
  result.Rate = rate ? SignedRate(*rate, *state) : BATTERY_UNKNOWN_RATE;
  status = result;
  return ERROR_SUCCESS;
}

bool SysfsBatteryClass::AnyExternalSupplyOnline() const {
  bool online = false;
  // Within a reading, the battery being read is not read a second time.
  const auto held = [this](const char* name) -> const SupplyFiles* {
    return m_reading ? SnapshotOf((std::filesystem::path(m_root) / name).string()) : nullptr;
  };
  ForEachSupply(m_root, held, [&online](const SupplyFiles& directory, const char*) {
    online = IsOnlineExternalSupply(directory);
    return online;
  });
  return online;
}

}  // namespace platform

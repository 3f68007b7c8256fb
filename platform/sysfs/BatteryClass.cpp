#include "platform/sysfs/BatteryClass.h"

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

// sysfs hands out at most one page per attribute.
constexpr std::size_t kMaxAttributeBytes = 4096;
constexpr std::uint64_t kMaxUnsigned32 = 0xFFFFFFFE;  // 0xFFFFFFFF is the unknown marker
constexpr std::uint64_t kMaxRate = INT32_MAX;         // so that -rate never meets the unknown marker

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a whole attribute file into text, without its trailing newline.
// A missing attribute, or one the driver has no value for at the moment
// (ENODATA), is absent: no text, no error.
std::uint32_t ReadFileText(int directory, const char* name, std::optional<std::string>& text) {
  text.reset();
  // O_NONBLOCK: a stray FIFO in the tree must not hang the read.
  const int fd = ::openat(directory, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    return err == ENOENT || err == ENODATA ? ERROR_SUCCESS : SysfsBatteryClass::ErrorFromErrno(err);
  }
  // One read is enough: sysfs produces the whole value at once and a
  // regular file reads short only at its end.
  char buffer[kMaxAttributeBytes + 1];
  ssize_t n = 0;
  do {
    n = ::read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  const int err = n < 0 ? errno : 0;
  const std::size_t size = n < 0 ? 0 : static_cast<std::size_t>(n);
  ::close(fd);
  if (err == ENODATA) return ERROR_SUCCESS;
  if (err != 0) return SysfsBatteryClass::ErrorFromErrno(err);
  if (size > kMaxAttributeBytes) return ERROR_INVALID_DATA;
  text.emplace(buffer, size > 0 && buffer[size - 1] == '\n' ? size - 1 : size);
  return ERROR_SUCCESS;
}

}  // namespace

// uevent holds every property as POWER_SUPPLY_<NAME>=value, one a line; the
// kernel builds it from the same values the single files show, and leaves
// out a property the driver has no value for. One read of it stands for
// the reads of all the single files; a name it does not carry, or a uevent
// that cannot be read (a value whose read fails makes the kernel fail the
// whole uevent), is read from its own file.
SupplyFiles::SupplyFiles(int directory) : m_fd(directory) {
  std::optional<std::string> uevent;
  if (ReadFileText(directory, "uevent", uevent) != ERROR_SUCCESS || !uevent) return;
  m_uevent = std::move(*uevent);
  constexpr std::string_view kPrefix = "POWER_SUPPLY_";
  std::string_view rest = m_uevent;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t equals = line.find('=');
    if (line.substr(0, kPrefix.size()) != kPrefix || equals == std::string_view::npos || m_count == kMaxValues) continue;
    m_values[m_count++] = {line.substr(kPrefix.size(), equals - kPrefix.size()), line.substr(equals + 1)};
  }
}

const std::string_view* SupplyFiles::Find(std::string_view name) const {
  for (std::size_t i = 0; i < m_count; ++i) {
    const std::string_view key = m_values[i].first;
    if (key.size() != name.size()) continue;
    bool same = true;
    for (std::size_t c = 0; c < key.size() && same; ++c) {
      const char lower = key[c] >= 'A' && key[c] <= 'Z' ? static_cast<char>(key[c] - 'A' + 'a') : key[c];
      same = lower == name[c];
    }
    if (same) return &m_values[i].second;
  }
  return nullptr;
}

std::uint32_t SupplyFiles::Text(const char* name, std::optional<std::string>& text) const {
  if (const std::string_view* value = Find(name)) {
    text.emplace(*value);
    return ERROR_SUCCESS;
  }
  return ReadFileText(m_fd, name, text);
}

bool SupplyFiles::Has(const char* name) const {
  return Find(name) != nullptr || ::faccessat(m_fd, name, F_OK, 0) == 0;
}

namespace {

std::uint32_t ReadText(const SupplyFiles& directory, const char* name, std::optional<std::string>& text) {
  return directory.Text(name, text);
}

// Decimal integer as the kernel prints it: an optional '-', digits, nothing
// else. False when it is not one or does not fit 64 bits.
bool ParseInteger(std::string_view text, bool& negative, std::uint64_t& magnitude) {
  negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return false;
  magnitude = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
    if (__builtin_mul_overflow(magnitude, 10u, &magnitude) ||
        __builtin_add_overflow(magnitude, static_cast<unsigned>(c - '0'), &magnitude)) {
      return false;
    }
  }
  return true;
}

enum class Sign { MustBePositive, Ignored };

std::uint32_t ReadNumber(const SupplyFiles& directory, const char* name, Sign sign, std::optional<std::uint64_t>& value) {
  value.reset();
  std::optional<std::string> text;
  if (const std::uint32_t error = ReadText(directory, name, text)) return error;
  if (!text) return ERROR_SUCCESS;
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (!ParseInteger(*text, negative, magnitude)) return ERROR_INVALID_DATA;
  if (negative && magnitude != 0 && sign == Sign::MustBePositive) return ERROR_INVALID_DATA;
  value = magnitude;
  return ERROR_SUCCESS;
}

std::uint32_t ReadUnsigned(const SupplyFiles& directory, const char* name, std::optional<std::uint64_t>& value) {
  return ReadNumber(directory, name, Sign::MustBePositive, value);
}

// Drivers disagree on the sign of power_now and current_now; the status
// tells the direction, so only the magnitude is kept.
std::uint32_t ReadMagnitude(const SupplyFiles& directory, const char* name, std::optional<std::uint64_t>& value) {
  return ReadNumber(directory, name, Sign::Ignored, value);
}

// value / divisor, failing as invalid data beyond limit.
std::uint32_t ScaleDown(std::uint64_t value, std::uint64_t divisor, std::uint64_t limit, std::uint32_t& out) {
  const std::uint64_t scaled = value / divisor;
  if (scaled > limit) return ERROR_INVALID_DATA;
  out = static_cast<std::uint32_t>(scaled);
  return ERROR_SUCCESS;
}

// (a * b) / divisor; a product beyond 64 bits is beyond 32 bits after the
// division by 10^9 as well.
std::uint32_t ScaleDownProduct(std::uint64_t a, std::uint64_t b, std::uint64_t divisor, std::uint64_t limit,
                               std::uint32_t& out) {
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return ERROR_INVALID_DATA;
  return ScaleDown(product, divisor, limit, out);
}

// µWh or µV to mWh or mV; the unknown marker when the driver gives none.
std::uint32_t MicroToMilli(const std::optional<std::uint64_t>& micro, std::uint32_t unknown, std::uint32_t& milli) {
  milli = unknown;
  return micro ? ScaleDown(*micro, 1000, kMaxUnsigned32, milli) : ERROR_SUCCESS;
}

// µAh at µV to mWh; the unknown marker when either is missing.
std::uint32_t ChargeToEnergy(const std::optional<std::uint64_t>& microampHours,
                             const std::optional<std::uint64_t>& microvolts, std::uint32_t& milliwattHours) {
  milliwattHours = BATTERY_UNKNOWN_CAPACITY;
  if (!microampHours || !microvolts) return ERROR_SUCCESS;
  return ScaleDownProduct(*microampHours, *microvolts, 1000000000, kMaxUnsigned32, milliwattHours);
}

// The first of the attributes that gives a non-zero value (drivers without a
// design voltage sometimes print 0).
std::uint32_t ReadFirstNonZero(const SupplyFiles& directory, std::initializer_list<const char*> names,
                               std::optional<std::uint64_t>& value) {
  for (const char* name : names) {
    if (const std::uint32_t error = ReadUnsigned(directory, name, value)) return error;
    if (value && *value != 0) return ERROR_SUCCESS;
  }
  value.reset();
  return ERROR_SUCCESS;
}

// Voltage to turn a charge into energy: the nominal one where known.
std::uint32_t ReadDesignVoltage(const SupplyFiles& directory, std::optional<std::uint64_t>& microvolts) {
  return ReadFirstNonZero(directory, {"voltage_min_design", "voltage_max_design", "voltage_now"}, microvolts);
}

// Voltage to turn a current into power: the present one where known.
std::uint32_t ReadPresentVoltage(const SupplyFiles& directory, std::optional<std::uint64_t>& microvolts) {
  return ReadFirstNonZero(directory, {"voltage_now", "voltage_min_design", "voltage_max_design"}, microvolts);
}

bool Exists(const SupplyFiles& directory, const char* name) { return directory.Has(name); }

// Which family of attributes the driver reports capacities in.
enum class CapacityBasis { Energy, Charge, Percent, None };

CapacityBasis DetectBasis(const SupplyFiles& directory) {
  if (Exists(directory, "energy_full") || Exists(directory, "energy_now")) return CapacityBasis::Energy;
  if (Exists(directory, "charge_full") || Exists(directory, "charge_now")) return CapacityBasis::Charge;
  if (Exists(directory, "capacity")) return CapacityBasis::Percent;
  return CapacityBasis::None;
}

std::uint32_t ReadEnergyCapacities(const SupplyFiles& directory, BATTERY_INFORMATION& information) {
  std::optional<std::uint64_t> full, design;
  if (const std::uint32_t error = ReadUnsigned(directory, "energy_full", full)) return error;
  if (!full) return ERROR_FILE_NOT_FOUND;
  if (const std::uint32_t error = ReadUnsigned(directory, "energy_full_design", design)) return error;
  if (const std::uint32_t error = MicroToMilli(full, BATTERY_UNKNOWN_CAPACITY, information.FullChargedCapacity)) return error;
  return MicroToMilli(design, BATTERY_UNKNOWN_CAPACITY, information.DesignedCapacity);
}

std::uint32_t ReadChargeCapacities(const SupplyFiles& directory, BATTERY_INFORMATION& information) {
  std::optional<std::uint64_t> full, design, microvolts;
  if (const std::uint32_t error = ReadUnsigned(directory, "charge_full", full)) return error;
  if (!full) return ERROR_FILE_NOT_FOUND;
  if (const std::uint32_t error = ReadUnsigned(directory, "charge_full_design", design)) return error;
  if (const std::uint32_t error = ReadDesignVoltage(directory, microvolts)) return error;
  if (const std::uint32_t error = ChargeToEnergy(full, microvolts, information.FullChargedCapacity)) return error;
  return ChargeToEnergy(design, microvolts, information.DesignedCapacity);
}

// A battery that tells only its per cent is reported in relative units
// out of 100, which keeps Capacity / FullChargedCapacity right.
std::uint32_t ReadRelativeCapacities(const SupplyFiles& directory, BATTERY_INFORMATION& information) {
  std::optional<std::uint64_t> percent;
  if (const std::uint32_t error = ReadUnsigned(directory, "capacity", percent)) return error;
  if (!percent) return ERROR_FILE_NOT_FOUND;
  information.Capabilities |= BATTERY_CAPACITY_RELATIVE;
  information.DesignedCapacity = 100;
  information.FullChargedCapacity = 100;
  return ERROR_SUCCESS;
}

std::uint32_t ReadRemainingCapacity(const SupplyFiles& directory, CapacityBasis basis, std::uint32_t& capacity) {
  capacity = BATTERY_UNKNOWN_CAPACITY;
  std::optional<std::uint64_t> now, microvolts;
  switch (basis) {
    case CapacityBasis::Energy:
      if (const std::uint32_t error = ReadUnsigned(directory, "energy_now", now)) return error;
      return MicroToMilli(now, BATTERY_UNKNOWN_CAPACITY, capacity);
    case CapacityBasis::Charge:
      if (const std::uint32_t error = ReadUnsigned(directory, "charge_now", now)) return error;
      if (const std::uint32_t error = ReadDesignVoltage(directory, microvolts)) return error;
      return ChargeToEnergy(now, microvolts, capacity);
    case CapacityBasis::Percent:
      if (const std::uint32_t error = ReadUnsigned(directory, "capacity", now)) return error;
      return now ? ScaleDown(*now, 1, kMaxUnsigned32, capacity) : ERROR_SUCCESS;
    case CapacityBasis::None:
      break;
  }
  return ERROR_SUCCESS;
}

// Magnitude of the rate in mW, from power_now or else current_now times
// the voltage; nullopt when the driver gives neither.
std::uint32_t ReadRateMagnitude(const SupplyFiles& directory, std::optional<std::uint32_t>& milliwatts) {
  milliwatts.reset();
  std::optional<std::uint64_t> power, current, microvolts;
  std::uint32_t scaled = 0;
  if (const std::uint32_t error = ReadMagnitude(directory, "power_now", power)) return error;
  if (power) {
    if (const std::uint32_t error = ScaleDown(*power, 1000, kMaxRate, scaled)) return error;
    milliwatts = scaled;
    return ERROR_SUCCESS;
  }
  if (const std::uint32_t error = ReadMagnitude(directory, "current_now", current)) return error;
  if (!current) return ERROR_SUCCESS;
  if (const std::uint32_t error = ReadPresentVoltage(directory, microvolts)) return error;
  if (!microvolts) return ERROR_SUCCESS;
  if (const std::uint32_t error = ScaleDownProduct(*current, *microvolts, 1000000000, kMaxRate, scaled)) return error;
  milliwatts = scaled;
  return ERROR_SUCCESS;
}

// Charging counts up, discharging down; a battery that is full, not
// charging or in an unknown state has no rate to speak of.
std::int32_t SignedRate(std::uint32_t magnitude, std::string_view state) {
  if (state == "Charging") return static_cast<std::int32_t>(magnitude);
  if (state == "Discharging") return -static_cast<std::int32_t>(magnitude);
  return 0;
}

std::uint32_t PowerStateOf(std::string_view state, const std::optional<std::string>& level) {
  std::uint32_t bits = 0;
  if (state == "Discharging") bits |= BATTERY_DISCHARGING;
  if (state == "Charging") bits |= BATTERY_CHARGING;
  if (level && *level == "Critical") bits |= BATTERY_CRITICAL;
  return bits;
}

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

/*
 * Keeps a running measurement on disk so that it survives a restart. Saving goes from the
 * measurement to a record of calendar fields, then to stored bytes, which replace the file in one
 * step. Loading goes the other way, and each stage may answer with nothing: a bounded read, the
 * undoing of the byte pairs, a check of the fields. The measurement is changed only after the last
 * stage, so a damaged file can't leave it half loaded. Encoder and decoder share one field order
 * and must change together.
 */
#include "battery/MesureFile.h"

#include "platform/Clock.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileLocations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace {

constexpr char kLineFeed = 0x0A;
constexpr char kCarriageReturn = 0x0D;
// Every byte of a record stored as two, and one more to tell a longer file.
constexpr std::size_t kMostStoredBytes = 2 * kMesureRecordSize + 1;

// Copies the four bytes as they lie in memory, so the file has the machine's own byte order, and
// Take must run on one with the same order.
void Put(std::string& bytes, std::int32_t value) {
  char raw[4];
  std::memcpy(raw, &value, sizeof raw);
  bytes.append(raw, sizeof raw);
}

// Does no bounds check: offset + 4 must lie within bytes. DecodeMesureRecord makes sure of the
// length before its first call.
std::int32_t Take(std::string_view bytes, std::size_t offset) {
  std::int32_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

bool InRange(std::int32_t value, std::int32_t low, std::int32_t high) { return value >= low && value <= high; }

// At most `limit` bytes of a regular file; nothing when it cannot be read
// (missing, a directory, a device, unreadable).
std::optional<std::string> ReadHead(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe, and
  // O_NOCTTY keeps a terminal from becoming the controlling one. Both matter because the type is
  // known only after opening.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> bytes;
  // Asking the open descriptor rather than the path makes the check and the reads concern the same
  // file.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::string text(limit, '\0');
    std::size_t filled = 0;
    bool failed = false;
    while (filled < limit) {
      const ssize_t n = ::read(fd, text.data() + filled, limit - filled);
      // A read broken off by a signal is tried again. A result of 0 is the end of the file and
      // keeps what was read, while any other error drops it all.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed = true;
      if (n <= 0) break;
      filled += static_cast<std::size_t>(n);
    }
    if (!failed) {
      text.resize(filled);
      bytes = std::move(text);
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::filesystem::path MesureFilePath(const std::string& directory) {
  if (directory.empty()) return {};
  return std::filesystem::path(directory) / kMesureFileName;
}

MesureRecord MakeMesureRecord(const BatteryMesure& mesure) {
  MesureRecord record;
  record.State = mesure.State;
  record.StartReading = mesure.StartReading;
  std::tm local{};
  // The year test keeps the addition of 1900 from overflowing an int. When the time can't be
  // converted, the record keeps Year 0 and Hour -1, which StartTimeOf refuses on loading.
  if (platform::ToLocalTime(mesure.StartTime, local) && local.tm_year <= INT_MAX - 1900) {
    // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is stored as
    // 2024 and 1.
    record.Year = local.tm_year + 1900;
    record.Month = local.tm_mon + 1;
    record.Day = local.tm_mday;
    record.Hour = local.tm_hour;
    record.Minute = local.tm_min;
    record.Second = local.tm_sec;
  }
  return record;
}

std::string EncodeMesureRecord(const MesureRecord& record) {
  std::string raw;
  raw.reserve(kMesureRecordSize);
  // Seven fields of four bytes fill offsets 0 to 27, and the start reading must fill the other 48
  // of the 76.
  for (std::int32_t field :
       {record.State, record.Year, record.Month, record.Day, record.Hour, record.Minute, record.Second}) {
    Put(raw, field);
  }
  raw.append(reinterpret_cast<const char*>(&record.StartReading), sizeof record.StartReading);
  std::string stored;
  stored.reserve(kMostStoredBytes);
  for (char byte : raw) {
    // On a little-endian machine a field of 10 is 0A 00 00 00 and is stored as 0D 0A 00 00 00, so
    // the file's length varies with its values.
    if (byte == kLineFeed) stored.push_back(kCarriageReturn);
    stored.push_back(byte);
  }
  return stored;
}

std::optional<MesureRecord> DecodeMesureRecord(std::string_view stored) {
  std::string raw;
  raw.reserve(kMesureRecordSize);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // Only a carriage return right before a line feed is dropped. Stored 0D 0D 0A gives back 0D
    // 0A: the first 0D has no line feed after it and stays.
    if (stored[i] == kCarriageReturn && i + 1 < stored.size() && stored[i + 1] == kLineFeed) ++i;
    raw.push_back(stored[i]);
  }
  // This also catches files that are too long: the 153 bytes LoadMesureFile reads at most undo to
  // at least 77. After this test the fixed offsets below are within raw.
  if (raw.size() != kMesureRecordSize) return std::nullopt;
  MesureRecord record;
  record.State = Take(raw, 0);
  record.Year = Take(raw, 4);
  record.Month = Take(raw, 8);
  record.Day = Take(raw, 12);
  record.Hour = Take(raw, 16);
  record.Minute = Take(raw, 20);
  record.Second = Take(raw, 24);
  std::memcpy(&record.StartReading, raw.data() + 28, sizeof record.StartReading);
  return record;
}

std::optional<std::int64_t> StartTimeOf(const MesureRecord& record) {
  if (record.Year < 1900 || !InRange(record.Month, 1, 12) || !InRange(record.Day, 1, 31) ||
      !InRange(record.Hour, 0, 23) || !InRange(record.Minute, 0, 59) || !InRange(record.Second, 0, 59)) {
    return std::nullopt;
  }
  std::tm local{};
  local.tm_year = record.Year - 1900;
  local.tm_mon = record.Month - 1;
  local.tm_mday = record.Day;
  local.tm_hour = record.Hour;
  local.tm_min = record.Minute;
  local.tm_sec = record.Second;
  const std::int64_t time = platform::FromLocalTime(local);
  // mktime moves a day past the month's end into the next month, and
  // answers -1 both for a failure and for the second before 1970.
  std::tm back{};
  if (!platform::ToLocalTime(time, back)) return std::nullopt;
  // For the 31st of April, tm_mon goes in as 3 and comes back as 4 with day 1, so the date is
  // refused.
  if (back.tm_year != local.tm_year || back.tm_mon != local.tm_mon || back.tm_mday != local.tm_mday) {
    return std::nullopt;
  }
  return time;
}

bool SaveMesureFile(const BatteryMesure& mesure, const std::string& directory) {
  const std::filesystem::path path = MesureFilePath(directory);
  if (path.empty()) return false;
  platform::EnsureDirectory(directory);  // the XDG state folder of an installed gadget
  return platform::ReplaceFileAtomically(path, EncodeMesureRecord(MakeMesureRecord(mesure)));
}

void LoadMesureFile(BatteryMesure& mesure, const std::string& directory) {
  const std::filesystem::path path = MesureFilePath(directory);
  std::optional<MesureRecord> record;
  std::optional<std::int64_t> start;
  if (!path.empty()) {
    platform::RemoveStaleTemporaries(path);
    if (const std::optional<std::string> stored = ReadHead(path, kMostStoredBytes))
      record = DecodeMesureRecord(*stored);
    if (record) start = StartTimeOf(*record);
  }
  // The state is a raw number from the file and could be anything, so it must lie between Idle and
  // Stopped before it is taken over.
  const bool known = record && InRange(record->State, Idle, Stopped);
  // Even a stored Idle needs a valid start to be taken over; without one, the start values in
  // memory stay as they are.
  if (!known || !start) {
    mesure.State = Idle;
    return;
  }
  mesure.State = record->State;
  mesure.StartTime = *start;
  mesure.StartReading = record->StartReading;
}

void DeleteMesureFile(const std::string& directory) {
  const std::filesystem::path path = MesureFilePath(directory);
  if (!path.empty()) ::unlink(path.c_str());
}

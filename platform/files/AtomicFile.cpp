#include "platform/files/AtomicFile.h"

#include "platform/FileDescriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr std::size_t kSuffixLength = 8;
constexpr char kSuffixAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

DurabilityCalls& Calls() { return Service<DurabilityCalls>::Get(); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string ReadLink(const std::string& path) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    if (buffer.size() >= (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

// The file a write has to replace: symbolic links at the end of the path
// are followed, so that the link itself survives and keeps pointing at the
// new file. A dangling link yields its (missing) target.
bool ResolveFinalLinks(std::string path, std::string& target) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return false;
      target = path;
      return true;
    }
    if (!S_ISLNK(info.st_mode)) {
      target = path;
      return true;
    }
    std::string link = ReadLink(path);
    if (link.empty()) return false;
    if (link.front() != '/') {
      const std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) link.insert(0, path, 0, slash + 1);
    }
    path = std::move(link);
  }
  return false;
}

struct SplitPath {
  std::string directory;
  std::string name;
};

SplitPath Split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// ".NAME." for the temporary files of NAME; long names are cut so that the
// whole temporary name stays within the file name limit.
std::string TemporaryPrefix(const std::string& name) {
  std::string prefix = ".";
  prefix.append(name, 0, 200);
  prefix += '.';
  return prefix;
}

bool IsSuffixChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool IsTemporaryName(std::string_view entry, std::string_view prefix) {
  if (entry.size() != prefix.size() + kSuffixLength || !entry.starts_with(prefix)) return false;
  for (char c : entry.substr(prefix.size())) {
    if (!IsSuffixChar(c)) return false;
  }
  return true;
}

std::string RandomSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    bits = (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(now.tv_sec) ^
           (static_cast<std::uint64_t>(::getpid()) << 40);
  }
  bits ^= counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
  std::string suffix;
  for (std::size_t i = 0; i < kSuffixLength; ++i) {
    suffix.push_back(kSuffixAlphabet[bits % (sizeof kSuffixAlphabet - 1)]);
    bits /= sizeof kSuffixAlphabet - 1;
  }
  return suffix;
}

// Removes one leftover temporary file, unless its writer still holds it.
// The lock is taken before the name is checked again, so a writer that is
// creating the file at this moment either sees the lock fail or finds its
// name gone; in both cases it picks another name.
void RemoveIfAbandoned(int directoryFd, const char* entry) {
  FileDescriptor file(::openat(directoryFd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.IsOpen() && errno == EACCES) {
    file.Reset(::openat(directoryFd, entry, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  }
  if (!file.IsOpen()) return;
  struct stat opened {};
  if (::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return;
  if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return;
  struct stat named {};
  if (::fstatat(directoryFd, entry, &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(opened, named)) return;
  ::unlinkat(directoryFd, entry, 0);
}

void RemoveStaleTemporariesOf(const SplitPath& target) {
  const std::string prefix = TemporaryPrefix(target.name);
  DIR* directory = ::opendir(target.directory.c_str());
  if (directory == nullptr) return;
  std::vector<std::string> abandoned;
  while (const dirent* entry = ::readdir(directory)) {
    if (IsTemporaryName(entry->d_name, prefix)) abandoned.emplace_back(entry->d_name);
  }
  for (const std::string& entry : abandoned) RemoveIfAbandoned(::dirfd(directory), entry.c_str());
  ::closedir(directory);
}

// A uniquely named file beside the target, locked for as long as it has
// that name, and removed again unless Commit() says it has been renamed
// into place.
class TemporaryFile {
 public:
  TemporaryFile(const SplitPath& target, mode_t mode) {
    const std::string stem = target.directory + "/" + TemporaryPrefix(target.name);
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
      std::string candidate = stem + RandomSuffix();
      FileDescriptor file(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
      if (!file.IsOpen()) {
        if (errno == EEXIST) continue;
        return;
      }
      // Between creating and locking, a cleaner may have taken the file for
      // a leftover; it then holds the lock (and removes the file) or has
      // removed the name. Where the file system has no locks, nobody can
      // tell a leftover, and the file goes on unlocked.
      if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
      struct stat opened {
      }, named{};
      if (::fstat(file.Get(), &opened) != 0 || ::lstat(candidate.c_str(), &named) != 0 || !SameFile(opened, named)) {
        continue;
      }
      m_file.Reset(file.Release());
      m_path = std::move(candidate);
    }
  }
  ~TemporaryFile() {
    // The name goes before the lock does.
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_file.Close();
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool IsOpen() const { return m_file.IsOpen(); }
  int Fd() const { return m_file.Get(); }
  const std::string& Path() const { return m_path; }
  void Commit() { m_path.clear(); }

 private:
  FileDescriptor m_file;
  std::string m_path;
};

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void SyncDirectory(const std::string& directory) {
  FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.IsOpen()) Calls().Fsync(dir.Get());
}

enum class Existing { None, Writable, Refused };

// Only a regular file is replaced, and only one this process could open
// for writing: the rename would otherwise replace a file whose mode (or a
// read-only mount, or an immutable flag) forbids writing it.
Existing CheckExisting(const std::string& target, struct stat& info) {
  if (::stat(target.c_str(), &info) != 0) return errno == ENOENT ? Existing::None : Existing::Refused;
  if (!S_ISREG(info.st_mode)) return Existing::Refused;
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return Existing::Refused;
  return Existing::Writable;
}

bool IsLink(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool Replace(const std::string& path, std::string_view bytes, FinalLink link) {
  // A link made after this look is replaced itself by the rename, never
  // written through.
  std::string target = path;
  if (link == FinalLink::Refuse && IsLink(path)) return false;
  if (link == FinalLink::Follow && !ResolveFinalLinks(path, target)) return false;
  struct stat oldInfo {};
  const Existing existing = CheckExisting(target, oldInfo);
  if (existing == Existing::Refused) return false;
  const SplitPath parts = Split(target);
  if (parts.name.empty()) return false;
  RemoveStaleTemporariesOf(parts);

  TemporaryFile temp(parts, existing == Existing::Writable ? 0600 : 0666);
  if (!temp.IsOpen()) return false;
  if (existing == Existing::Writable) {
    // Keeps the owner when the writer may (root); otherwise it stays ours.
    [[maybe_unused]] const int ignored = ::fchown(temp.Fd(), oldInfo.st_uid, oldInfo.st_gid);
    if (::fchmod(temp.Fd(), oldInfo.st_mode & 07777) != 0) return false;
  }
  // The bytes are on the disk before the name points at them, and the name
  // is on the disk before the write counts as done.
  if (!WriteAll(temp.Fd(), bytes) || Calls().Fsync(temp.Fd()) != 0) return false;
  if (Calls().Rename(temp.Path().c_str(), target.c_str()) != 0) return false;
  temp.Commit();
  SyncDirectory(parts.directory);
  return true;
}

class SystemDurabilityCalls final : public DurabilityCalls {
 public:
  int Fsync(int fd) override { return ::fsync(fd); }
  int Rename(const char* from, const char* to) override { return ::rename(from, to); }
};

}  // namespace

template <>
DurabilityCalls& DefaultService<DurabilityCalls>() {
  static SystemDurabilityCalls calls;
  return calls;
}

bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes, FinalLink link) {
  try {
    return Replace(path.string(), bytes, link);
  } catch (const std::exception&) {
    return false;
  }
}

void RemoveStaleTemporaries(const std::filesystem::path& path) {
  try {
    std::string target;
    if (!ResolveFinalLinks(path.string(), target)) target = path.string();
    const SplitPath parts = Split(target);
    if (!parts.name.empty()) RemoveStaleTemporariesOf(parts);
  } catch (const std::exception&) {
  }
}

}  // namespace platform

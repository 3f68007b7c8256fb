/*
 * Takes exclusive advisory locks on folders and tells which process has them. FoldersToLock turns
 * two paths into a list without repeats, and that list feeds the rest: Acquire locks the folders,
 * InstanceKey hashes their resolved paths into a name, and HoldsFolderLock looks for their inodes
 * in the kernel's table. A FolderLocks object keeps one open descriptor for each folder it locked,
 * and the locks last until Release or the destructor closes them.
 */
#include "platform/files/InstanceLock.h"

#include "platform/files/FileLocations.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace platform {
namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string WithTrailingSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path;
}

// realpath leaves off a trailing slash, so it is put back; a folder that cannot be resolved is
// used as given.
std::string RealFolder(const std::string& folder) {
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return folder;
  return WithTrailingSlash(resolved);
}

}  // namespace

std::vector<std::string> FoldersToLock(const std::string& settingsPath, const std::string& stateDirectory) {
  std::vector<std::string> folders;
  for (const std::string& folder : {FolderOf(settingsPath), WithTrailingSlash(stateDirectory)}) {
    if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  return folders;
}

std::string InstanceKey(const std::vector<std::string>& folders) {
  std::uint64_t hash = kFnvOffset;
  for (const std::string& folder : folders) {
    // The newline marks where a folder ends: without it "/a/" and "/b/" would feed the hash the
    // same bytes as a single "/a//b/".
    for (const char c : RealFolder(folder) + '\n') {
      hash ^= static_cast<unsigned char>(c);
      hash *= kFnvPrime;
    }
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// A line of the table: "1: FLOCK  ADVISORY  WRITE 1234 08:02:56789 0 EOF";
// a process waiting for the lock has "->" after the number.
bool HoldsFlock(std::string_view locksTable, pid_t pid, const std::vector<std::uint64_t>& inodes) {
  std::istringstream table{std::string(locksTable)};
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, holder, file;
    if (!(fields >> number >> kind) || kind != "FLOCK") continue;
    if (!(fields >> advisory >> access >> holder >> file) || holder != std::to_string(pid)) continue;
    const std::size_t colon = file.rfind(':');
    // The first and the last colon must differ: "08:02:56789" has them at 2 and 5, and the inode
    // is what follows the last.
    if (colon == std::string::npos || file.find(':') == colon) continue;
    std::uint64_t inode = 0;
    const char* end = file.data() + file.size();
    const auto [at, error] = std::from_chars(file.data() + colon + 1, end, inode);
    if (error != std::errc() || at != end) continue;
    if (std::find(inodes.begin(), inodes.end(), inode) != inodes.end()) return true;
  }
  return false;
}

bool HoldsFolderLock(pid_t pid, const std::vector<std::string>& folders) {
  if (pid <= 0) return false;
  std::vector<std::uint64_t> inodes;
  for (const std::string& folder : folders) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) inodes.push_back(info.st_ino);
  }
  std::ifstream table("/proc/locks");
  const std::string text{std::istreambuf_iterator<char>(table), std::istreambuf_iterator<char>()};
  return !inodes.empty() && HoldsFlock(text, pid, inodes);
}

FolderLocks::~FolderLocks() { Release(); }

void FolderLocks::Release() {
  for (const int fd : m_fds) ::close(fd);
  m_fds.clear();
}

LockOutcome FolderLocks::Acquire(const std::vector<std::string>& folders) {
  // flock ties a lock to the open description, so a folder still locked from an earlier call would
  // refuse the new descriptor even within this process.
  Release();
  for (const std::string& folder : folders) {
    EnsureDirectory(folder);
    // Without O_CLOEXEC a program started from here would inherit the descriptor and keep the
    // folder locked after this process ended.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      m_fds.push_back(fd);
      continue;
    }
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      Release();
      return LockOutcome::TakenElsewhere;
    }
  }
  return LockOutcome::Held;
}

}  // namespace platform

/*
 * Takes advisory locks on folders and derives a key from the same folder list. FoldersToLock
 * builds the list that both FolderLocks::Acquire and InstanceKey accept. The locks live in the
 * open descriptors kept in m_fds, so closing those gives them up.
 */
#include "platform/files/InstanceLock.h"

#include "platform/files/FileLocations.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

// Falls back to the spelling given when the path cannot be resolved, for example because the
// folder does not exist.
std::string RealFolder(const std::string& folder) {
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return folder;
  return WithTrailingSlash(resolved);
}

}  // namespace

std::vector<std::string> FoldersToLock(const std::string& settingsPath, const std::string& stateDirectory) {
  std::vector<std::string> folders;
  for (const std::string& folder : {FolderOf(settingsPath), WithTrailingSlash(stateDirectory)}) {
    // A flock lock belongs to one opening of the folder, so a repeated entry would be refused by
    // our own first lock and look like another process.
    if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  return folders;
}

std::string InstanceKey(const std::vector<std::string>& folders) {
  std::uint64_t hash = kFnvOffset;
  for (const std::string& folder : folders) {
    // The newline marks where one folder ends, and the order of the folders affects the hash.
    for (const char c : RealFolder(folder) + '\n') {
      hash ^= static_cast<unsigned char>(c);
      hash *= kFnvPrime;
    }
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

FolderLocks::~FolderLocks() { Release(); }

void FolderLocks::Release() {
  for (const int fd : m_fds) ::close(fd);
  m_fds.clear();
}

LockOutcome FolderLocks::Acquire(const std::vector<std::string>& folders) {
  // Locks from an earlier call would otherwise refuse the new ones.
  Release();
  for (const std::string& folder : folders) {
    EnsureDirectory(folder);
    // O_CLOEXEC keeps a program started from this process from inheriting the descriptor and
    // holding the lock after we exit.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      m_fds.push_back(fd);
      continue;
    }
    // Saved first, because close may overwrite errno.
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

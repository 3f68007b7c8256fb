#pragma once
// One gadget per set of files. A running gadget holds a lock on the folder
// of its settings file and on the folder of its measurement record for as
// long as it runs; the kernel lets go of both when the process ends, however
// it ends, so nothing stale is ever left to clean up. A second gadget that
// would write the same files finds a folder taken and does not start.
//
// The folders are locked rather than the files: both files are replaced by
// renames (AtomicFile.h), which would leave a lock on the old inode.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The folders to lock for these files, each once, ending with '/'. Empty
// arguments add nothing.
std::vector<std::string> FoldersToLock(const std::string& settingsPath, const std::string& stateDirectory);

// A name for this set of files, the same in every process that would use
// them: 16 hex digits of a hash over the folders' real paths (a folder
// reached through a link counts as the folder itself).
std::string InstanceKey(const std::vector<std::string>& folders);

enum class LockOutcome {
  Held,           // every folder that can be locked is ours
  TakenElsewhere  // another process holds one of them; none is kept
};

// Whether the process `pid` holds the lock of one of these folders: what
// tells the running gadget on these files from any other process, since
// only it can hold them. From the kernel's table of locks (/proc/locks).
bool HoldsFolderLock(pid_t pid, const std::vector<std::string>& folders);
// The same decision over a text of that table and the folders' inode
// numbers. The device is not compared: the table names the file system's
// own, where stat() may give another (a btrfs subvolume).
bool HoldsFlock(std::string_view locksTable, pid_t pid, const std::vector<std::uint64_t>& inodes);

class FolderLocks {
 public:
  FolderLocks() = default;
  ~FolderLocks();
  FolderLocks(const FolderLocks&) = delete;
  FolderLocks& operator=(const FolderLocks&) = delete;

  // Creates missing folders (private, as a first write would) and locks
  // each without waiting. A folder that cannot be opened or locked at all
  // (a file system without locks) does not stop the gadget.
  LockOutcome Acquire(const std::vector<std::string>& folders);
  void Release();

 private:
  std::vector<int> m_fds;
};

}  // namespace platform

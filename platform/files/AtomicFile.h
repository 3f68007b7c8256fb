#pragma once
// Whole-file replacement that never leaves a torn file: the new bytes go to
// a temporary file beside the target (".NAME.XXXXXXXX"), which is synced and
// renamed over it. A writer holds an flock on its temporary file for as long
// as the file exists under that name, so that a temporary file nobody holds
// is known to be left over from a crash.

#include "platform/Service.h"

#include <filesystem>
#include <string_view>

namespace platform {

// The calls that make a replacement durable, in their order: fsync of the
// temporary file, its rename over the target, fsync of the folder. The
// default makes the system calls; a test may watch them or make them fail.
class DurabilityCalls {
 public:
  virtual ~DurabilityCalls() = default;
  virtual int Fsync(int fd) = 0;
  virtual int Rename(const char* from, const char* to) = 0;
};
template <>
DurabilityCalls& DefaultService<DurabilityCalls>();

enum class FinalLink {
  Follow,  // a symbolic link at the path is written through, and stays
  Refuse,  // a symbolic link at the path is not written at all
};

// Replaces `path` with `bytes` so that a crash or a full disk leaves either the old or the new file, never a torn one.
// False (and the file untouched) on any failure. Follows a symlink at `path` (writes through it) unless told to
// refuse it.
//
// An existing file keeps its mode (and its owner when the writer may set
// it); a file this process may not open for writing is refused, as is
// anything other than a regular file at the path. A new file gets the
// usual creation mode (0666 less the umask). Temporary files of the same
// target left behind by a crash are removed first.
bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                           FinalLink link = FinalLink::Follow);

// Removes temporary files this writer left beside `path` after a crash.
// Temporary files that a running writer holds are kept; failures are
// silent.
void RemoveStaleTemporaries(const std::filesystem::path& path);

}  // namespace platform

/*
 * Replaces a file as a whole by writing a temporary file in the same directory and renaming it
 * over the target, and clears away temporaries left by an interrupted run. Both public functions
 * first resolve symbolic links with FinalTarget and build names with TemporaryPrefix, so the
 * cleanup looks for the very names that the replacement creates.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace platform {
namespace {

constexpr char kTemporaryMarker[] = "XXXXXX";

// The file a chain of symbolic links ends at (the path itself when it is
// none, or when the last link dangles).
std::filesystem::path FinalTarget(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  // The limit ends a loop of links. The empty path returned then makes both callers stop.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec))) return current;
    std::filesystem::path link = std::filesystem::read_symlink(current, ec);
    if (ec) return {};
    // A relative link counts from the directory that holds it: /a/b linking to c/d leads to
    // /a/c/d.
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  return {};
}

std::string TemporaryPrefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".";
}

// A write may take only part of the bytes, so the rest is offered again; a call interrupted by a
// signal is repeated.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void SyncDirectory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path target = FinalTarget(path);
  if (target.empty() || !target.has_filename()) return false;
  const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
  std::string temporary = (directory / (TemporaryPrefix(target) + kTemporaryMarker)).string();
  // Fills in the marker within the string itself, so temporary now holds the real name for the
  // rename and unlink.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // Synced before the rename, so that the new name cannot reach the disk ahead of its contents.
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename is an entry in the directory, which needs a sync of its own to last through a power
  // cut.
  SyncDirectory(directory);
  return true;
}

void RemoveStaleTemporaries(const std::filesystem::path& path) {
  const std::filesystem::path target = FinalTarget(path);
  if (target.empty() || !target.has_filename()) return;
  const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
  const std::string prefix = TemporaryPrefix(target);
  // For settings.ini the prefix ".settings.ini." has 14 characters and the marker 6, so only names
  // of 20 characters match.
  const std::size_t length = prefix.size() + sizeof kTemporaryMarker - 1;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != length || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace platform

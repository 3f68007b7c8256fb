#include "platform/proc/KeptFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Larger than any /proc file the gadget reads; a sysfs attribute is one page.
constexpr std::size_t kMaxFileSize = 4u << 20;
constexpr std::size_t kFirstBufferSize = 4096;

bool OnKernelFilesystem(int fd) {
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) return false;
  return info.f_type == PROC_SUPER_MAGIC || info.f_type == SYSFS_MAGIC;
}

// The object behind a kept descriptor went away.
bool IsGone(int err) { return err == ENODEV || err == ENOENT || err == ESTALE; }

}  // namespace

KeptFile::KeptFile(int directory, std::string path) : m_directory(directory), m_path(std::move(path)) {}

bool KeptFile::Open() {
  // Non-blocking, so that a FIFO put in the place of a file cannot hang us.
  const int fd = ::openat(m_directory, m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    m_error = errno;
    return false;
  }
  m_fd.Reset(fd);
  m_mayBeReplaced = !OnKernelFilesystem(fd);
  return true;
}

bool KeptFile::StillThere() {
  if (!m_mayBeReplaced) return true;
  struct stat info {};
  return ::fstat(m_fd.Get(), &info) == 0 && info.st_nlink > 0;
}

// A read that comes back short has reached the end: the kernel hands out
// the whole of a /proc or sysfs file at once when the buffer holds it.
bool KeptFile::ReadFromStart(std::string& buffer) {
  if (buffer.capacity() < kFirstBufferSize) buffer.reserve(kFirstBufferSize);
  buffer.resize(buffer.capacity());
  std::size_t size = 0;
  for (;;) {
    const std::size_t room = buffer.size() - size;
    const ssize_t n = ::pread(m_fd.Get(), buffer.data() + size, room, static_cast<off_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      m_error = errno;
      return false;
    }
    size += static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(n) < room) break;
    if (buffer.size() >= kMaxFileSize) {
      m_error = EFBIG;
      return false;
    }
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(size);
  return true;
}

KeptFile::Result KeptFile::Read(std::string& buffer) {
  if (m_fd.IsOpen() && !StillThere()) m_fd.Close();
  const bool wasOpen = m_fd.IsOpen();
  if (!wasOpen && !Open()) return m_error == ENOENT ? Result::Missing : Result::Failed;
  if (ReadFromStart(buffer)) return Result::Read;
  m_fd.Close();
  // A kept descriptor whose file was taken away and perhaps put back: one
  // more try, through the path.
  if (!wasOpen || !IsGone(m_error)) return Result::Failed;
  if (!Open()) return m_error == ENOENT ? Result::Missing : Result::Failed;
  if (ReadFromStart(buffer)) return Result::Read;
  m_fd.Close();
  return Result::Failed;
}

}  // namespace platform

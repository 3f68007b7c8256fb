/*
 * Keeps one owner per descriptor: a move takes it through Release, which leaves -1 behind, so the
 * emptied object closes nothing.
 */
#pragma once
// An owned file descriptor, closed when the object goes.

#include <unistd.h>

namespace platform {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  int Get() const { return m_fd; }
  bool IsOpen() const { return m_fd >= 0; }
  // fd must not be the one already held, which is closed first.
  void Reset(int fd) {
    Close();
    m_fd = fd;
  }
  int Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  bool Close() {
    if (m_fd < 0) return true;
    const int fd = m_fd;
    // Forgotten before the close, so a failed one is never retried on a number since reused.
    m_fd = -1;
    return ::close(fd) == 0;
  }

 private:
  int m_fd;
};

}  // namespace platform

#pragma once
// A file of /proc or sysfs kept open and read again from its start with one
// pread: the kernel makes such a file anew for every read at offset 0, so
// the open, the read of its end and the close of each sample are saved.
//
// A kept descriptor of procfs or sysfs fails (ENODEV) once its object is
// gone. A file of any other filesystem (a fixture tree) may be deleted or
// replaced underneath it and still read as it was; there, a link count of
// 0 says so, and the file is opened again by its path.

#include "platform/FileDescriptor.h"

#include <string>

namespace platform {

class KeptFile {
 public:
  // directory: a descriptor that path is relative to, or AT_FDCWD.
  KeptFile(int directory, std::string path);

  enum class Result {
    Read,     // buffer holds the whole file
    Missing,  // no such file (now)
    Failed,   // it is there but could not be read; buffer unspecified
  };
  // Reads the whole file into buffer, reusing its storage; opens it first
  // when it is not open or no longer the file at its path.
  Result Read(std::string& buffer);
  // The errno of the last failure.
  int Error() const { return m_error; }
  bool IsOpen() const { return m_fd.IsOpen(); }
  void Close() { m_fd.Close(); }

 private:
  bool Open();
  bool StillThere();
  bool ReadFromStart(std::string& buffer);

  int m_directory;
  std::string m_path;
  FileDescriptor m_fd;
  bool m_mayBeReplaced = false;  // not procfs or sysfs: check the link count
  int m_error = 0;
};

}  // namespace platform

/*
 * Lowers the calling thread's effective capabilities for the life of a scope and puts the saved
 * set back afterwards.
 */
#include "Permissions.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

PermissionChecksEnforced::PermissionChecksEnforced() {
  m_header.version = _LINUX_CAPABILITY_VERSION_3;
  m_header.pid = 0;
  if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
  // Version 3 of the interface passes 64 capability bits as two 32-bit elements; the three cleared
  // here lie in the first.
  __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
  const unsigned overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
  // The permitted set stays untouched, which is what lets the destructor raise them again.
  lowered[0].effective &= ~overrides;
  m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
}

PermissionChecksEnforced::~PermissionChecksEnforced() {
  if (m_lowered) ::syscall(SYS_capset, &m_header, m_saved);
}

bool CanCreateFileIn(const std::filesystem::path& directory) {
  const std::filesystem::path probe = directory / "probe";
  // With O_EXCL an existing file named probe also gives false, and is never deleted.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace testsupport

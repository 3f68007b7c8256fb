#pragma once
// Making permission bits count for a test that runs as root.

#include <linux/capability.h>

#include <filesystem>

namespace testsupport {

// Root passes every permission check. For the life of the scope this thread
// drops the capabilities that let it, so that a read-only directory is
// read-only to it as well.
class PermissionChecksEnforced {
 public:
  PermissionChecksEnforced();
  ~PermissionChecksEnforced();
  PermissionChecksEnforced(const PermissionChecksEnforced&) = delete;
  PermissionChecksEnforced& operator=(const PermissionChecksEnforced&) = delete;

 private:
  __user_cap_header_struct m_header{};
  __user_cap_data_struct m_saved[2]{};
  bool m_lowered = false;
};

bool CanCreateFileIn(const std::filesystem::path& directory);

}  // namespace testsupport

#pragma once
// Running part of a test in a child process with a mount namespace of its
// own, where it may mount over its temporary directories (a read-only
// folder, a tiny file system) without touching the machine's mounts.

#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

struct ChildOutcome {
  bool ran = false;      // false: no mount namespace to be had (not root); skip
  std::string failures;  // what the body reported, or how the child died; empty when all held
};

// Runs body in a forked child after unshare(CLONE_NEWNS) with private
// propagation. body returns its failures as text ("" for none).
ChildOutcome RunInOwnMountNamespace(const std::function<std::string()>& body);

// For use inside such a body; false when the mount failed.
bool MountReadOnly(const std::filesystem::path& directory);
bool MountTmpfs(const std::filesystem::path& directory, const char* size);

}  // namespace testsupport

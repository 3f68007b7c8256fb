#pragma once
// The real gadget as a child process: a copy of the executable in a folder
// of the test's (its settings land beside it), offscreen, its debug log off
// unless the changes turn it on, its stderr kept in that folder's "stderr".

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// NAME=value set, or NAME alone unset, in the child before it starts.
using EnvironmentChanges = std::vector<std::string>;

// The child's PID, or 0 when it could not be started.
pid_t StartGadget(const std::filesystem::path& binary, const std::filesystem::path& dir,
                  const EnvironmentChanges& changes = {});

}  // namespace testsupport

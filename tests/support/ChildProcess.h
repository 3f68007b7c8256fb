#pragma once
// Programs a test starts in the background (servers, daemons) and ends
// itself. Each child gets SIGKILL from the kernel when the thread that
// started it dies, so a crashed test leaves none behind.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// The process's environment with `overrides` (NAME=value) put over it.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides);
// Pointers to the strings, ended with a null pointer, for execve.
std::vector<char*> Pointers(std::vector<std::string>& strings);

// argv[0] is the program's path; its output goes to `log` (nowhere when
// empty), its input is /dev/null. The PID, or 0 when it could not start.
pid_t SpawnChild(std::vector<std::string> argv, std::vector<std::string> env, const std::string& log);
// SIGTERM, then SIGKILL after two seconds; reaped either way.
void EndChild(pid_t pid);

}  // namespace testsupport

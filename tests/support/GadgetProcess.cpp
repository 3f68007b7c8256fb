/*
 * Copies the executable into the test's folder, forks, and lets the child set up its own
 * environment and stderr before it becomes that copy.
 */
#include "GadgetProcess.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace testsupport {

pid_t StartGadget(const std::filesystem::path& binary, const std::filesystem::path& dir,
                  const EnvironmentChanges& changes) {
  const std::filesystem::path exe = dir / "lumivex";
  std::error_code error;
  std::filesystem::copy_file(binary, exe, std::filesystem::copy_options::overwrite_existing, error);
  if (error) return 0;
  const std::string stderrPath = (dir / "stderr").string();
  const pid_t pid = ::fork();
  // The parent leaves here, with a failed fork's -1 turned into 0. A failed exec shows only later,
  // as the child's exit status 127.
  if (pid != 0) return pid > 0 ? pid : 0;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::unsetenv("XDG_RUNTIME_DIR");
  ::unsetenv("LUMIVEX_DEBUG");  // a log on in the developer's shell would fill the stderr the tests read
  // Applied after the defaults, so a change can override them. The first equals sign splits: A=b=c
  // sets A to b=c.
  for (const std::string& change : changes) {
    const std::size_t equals = change.find('=');
    if (equals == std::string::npos) {
      ::unsetenv(change.c_str());
    } else {
      ::setenv(change.substr(0, equals).c_str(), change.substr(equals + 1).c_str(), 1);
    }
  }
  const int err = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(err, 2);
  ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
  ::_exit(127);
}

}  // namespace testsupport

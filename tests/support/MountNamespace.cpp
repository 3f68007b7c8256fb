/*
 * Forks a child that detaches its mounts, runs the test body and sends the failure text back
 * through a pipe. The parent reads until the pipe closes, then reaps the child and turns its exit
 * status into the outcome. A reserved exit code tells a missing namespace from a body that ran.
 */
#include "MountNamespace.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace testsupport {
namespace {

constexpr int kNoNamespace = 77;

void WriteAllTo(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // A pipe may take only part of a long text, so writing resumes at the first unsent byte; an
    // interrupted call is repeated.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void RunChild(int reportFd, const std::function<std::string()>& body) {
  // A new namespace can still share propagation with the old one. Without the recursive private
  // remount, mounts made by the body could spread back to the machine.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    ::_exit(kNoNamespace);
  }
  std::string failures;
  try {
    failures = body();
  } catch (const std::exception& e) {
    failures = std::string("exception: ") + e.what();
  }
  // The text goes out before _exit, which skips the exit handlers and static destructors inherited
  // from the parent; those could remove folders the parent still uses.
  WriteAllTo(reportFd, failures);
  ::_exit(0);
}

}  // namespace

ChildOutcome RunInOwnMountNamespace(const std::function<std::string()>& body) {
  ChildOutcome outcome;
  int report[2];
  if (::pipe(report) != 0) {
    outcome.ran = true;
    outcome.failures = "pipe failed";
    return outcome;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    RunChild(report[1], body);
  }
  ::close(report[1]);
  char buffer[4096];
  // Read to the end before waiting: a child with more text than the pipe holds would block in
  // write and never exit.
  for (;;) {
    const ssize_t n = ::read(report[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    outcome.failures.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) {
    outcome.ran = true;
    outcome.failures = "fork or wait failed";
    return outcome;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) return outcome;
  outcome.ran = true;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    outcome.failures += WIFSIGNALED(status) ? " [child killed by signal " + std::to_string(WTERMSIG(status)) + "]"
                                            : " [child exited with " + std::to_string(WEXITSTATUS(status)) + "]";
  }
  return outcome;
}

bool MountReadOnly(const std::filesystem::path& directory) {
  // A first bind mount ignores the read-only flag, so it takes a second, remounting call to apply
  // it.
  return ::mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(nullptr, directory.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

bool MountTmpfs(const std::filesystem::path& directory, const char* size) {
  const std::string options = std::string("size=") + size;
  return ::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace testsupport

/*
 * Runs a small Python server as a child that holds an abstract socket name, and follows it through
 * the one log file its output goes to. The constructor spawns it and polls the log for
 * "listening", the count of answers is taken from the same log, and the destructor kills and reaps
 * the child. m_pid is above zero just while there is a child left to reap.
 */
#include "ChannelSquatter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {
namespace {

using namespace std::chrono_literals;

constexpr auto kReadyTimeout = 10s;

// Ends by itself when the test process has gone (the parent it was given
// is no longer its parent), so a crashed test leaves nothing behind.
constexpr char kSquatter[] = R"(
import os, socket, sys
name, parent = sys.argv[1], int(sys.argv[2])
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(b'\0' + name.encode())
s.listen(64)
print('listening', flush=True)
s.settimeout(0.2)
while os.getppid() == parent:
    try:
        c, _ = s.accept()
    except socket.timeout:
        continue
    print('answered', flush=True)
    try:
        c.sendall(b'ok\n')
    except OSError:
        pass
    c.close()
)";

}  // namespace

bool ChannelSquatter::CanRunAs(User user) { return user == User::Same || ::geteuid() == 0; }

ChannelSquatter::ChannelSquatter(const std::string& name, User user) {
  std::vector<std::string> args;
  if (user == User::Nobody) {
    args = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
  }
  // setpriv replaces itself with python3 and so keeps its PID and its parent: the PID passed here
  // is what os.getppid() returns in the script while the test lives.
  args.insert(args.end(), {"/usr/bin/python3", "-c", kSquatter, name, std::to_string(::getpid())});
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay unchanged until posix_spawn has
  // returned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string log = (m_dir / "squatter.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  if (m_pid <= 0) return;
  // The log is opened as root before the user changes; nobody still writes
  // to the descriptor it was given.
  const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
  while (!(m_ready = Log().find("listening\n") != std::string::npos) && std::chrono::steady_clock::now() < deadline) {
    // The child has been reaped here, so m_pid goes back to 0: the destructor must not signal a
    // PID that the system may have given to another process.
    if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
      m_pid = 0;
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
}

ChannelSquatter::~ChannelSquatter() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
}

std::string ChannelSquatter::Log() const { return ReadFile(m_dir / "squatter.log"); }

// The script logs "answered" before it sends its reply, so a client that has read "ok" is already
// counted.
int ChannelSquatter::Answered() const {
  std::istringstream log(Log());
  int answered = 0;
  for (std::string line; std::getline(log, line);) answered += line == "answered" ? 1 : 0;
  return answered;
}

}  // namespace testsupport

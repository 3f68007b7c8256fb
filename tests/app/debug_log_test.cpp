// The real gadget with its debug log on, on private buses: what it writes
// on standard error tells of the bus connection and the history file, line
// by line with its time; with the log off standard error stays empty.

#include "history/HistoryStore.h"
#include "support/DbusRig.h"
#include "support/GadgetProcess.h"
#include "support/TestSupport.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::regex kLogLine(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} lumivex\[\d+\] [a-z]+: .*$)");

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs the gadget until `ready` holds of its folder and standard error, then
// ends it as the desktop does; its exit status, -1 when it did not exit.
int RunUntil(const testsupport::TempDir& dir, const testsupport::EnvironmentChanges& environment,
             const std::function<bool(const std::string& err)>& ready) {
  const pid_t pid = testsupport::StartGadget(LUMIVEX_BINARY, dir.Path(), environment);
  if (pid <= 0) return -1;
  const std::filesystem::path err = dir / "stderr";
  const bool reached = testsupport::WaitFor([&] { return ready(testsupport::ReadFile(err)); }, 8s);
  ::kill(pid, SIGTERM);
  int status = 0;
  if (!testsupport::WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10s)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  EXPECT_TRUE(reached) << testsupport::ReadFile(err);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GadgetDebugLog, OnItTellsOfTheBusAndTheHistoryAndOffStandardErrorStaysEmpty) {
  testsupport::DbusRig rig;
  {
    SCOPED_TRACE("LUMIVEX_DEBUG=1");
    testsupport::TempDir dir;
    const std::string history = (dir / history::kHistoryFileName).string();
    const int status = RunUntil(dir, {"LUMIVEX_DEBUG=1"}, [&](const std::string& err) {
      return Has(err, "] bus: lumivex-system-1 connected as :") && Has(err, "] history: " + history + " open\n");
    });
    EXPECT_EQ(status, 0);
    const std::string err = testsupport::ReadFile(dir / "stderr");
    for (const std::string& line : LinesOf(err)) EXPECT_TRUE(std::regex_match(line, kLogLine)) << line;
    EXPECT_TRUE(Has(err, "] bus: lumivex-system-1: connecting to unix:path=")) << err;
    EXPECT_TRUE(Has(err, "] history: " + history + " closed\n")) << "at the end\n" << err;
  }
  {
    SCOPED_TRACE("no log");
    testsupport::TempDir dir;
    const std::filesystem::path history = dir / history::kHistoryFileName;
    const int status = RunUntil(dir, {}, [&](const std::string&) { return std::filesystem::exists(history); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::ReadFile(dir / "stderr"), "");
  }
}

}  // namespace

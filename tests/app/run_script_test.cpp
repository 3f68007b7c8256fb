// The run command starts the gadget from a copy in a temporary folder: a
// copy in a folder it can write keeps its settings, record and history
// beside itself, and those go with the folder when the gadget ends, not
// into the build.

#include "app/fixtures/ProgramRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

TEST(RunScript, LeavesNoFilesBesideTheBuildAndRemovesItsFolder) {
  if (::access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "no xvfb-run (scripts/deps.sh run)";
  testsupport::TempDir build;
  testsupport::TempDir work;
  testsupport::TempDir temporary;
  std::filesystem::copy_file(LUMIVEX_BINARY, build / "lumivex");
  const std::filesystem::path script = testsupport::SourceDir().parent_path() / "scripts" / "run-gadget.sh";
  const apptest::Outcome run = apptest::RunToEnd(
      script, work.Path(), {(build / "lumivex").string(), LUMIVEX_SCREENSHOT_TOOL, (work / "shot.png").string()},
      {"TMPDIR=" + temporary.Path().string(), "XDG_RUNTIME_DIR=" + work.Path().string(), "HOME=" + work.Path().string(),
       "LUMIVEX_RUN_SECONDS=1", "QT_QPA_PLATFORM=xcb",
       "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/lumivex-test-bus",
       "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lumivex-test-bus"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(std::filesystem::exists(work / "shot.png")) << run.out << run.err;
  EXPECT_EQ(testsupport::Listing(build.Path()), std::set<std::string>{"lumivex"}) << "the gadget's files beside it";
  EXPECT_EQ(testsupport::Listing(temporary.Path()), std::set<std::string>{}) << "the run's folder is left";
}

}  // namespace

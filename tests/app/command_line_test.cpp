#include "app/CommandLine.h"
#include "app/DisplayPlatform.h"

#include "app/fixtures/ProgramRun.h"
#include "report/Metrics.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

StartRequest Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "lumivex");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, Actions) {
  struct Case {
    std::vector<const char*> args;
    StartAction action;
    bool platformChosen;
    const char* error;
  };
  const Case cases[] = {
      {{}, StartAction::Run, false, ""},
      {{"--help"}, StartAction::PrintHelp, false, ""},
      {{"--version"}, StartAction::PrintVersion, false, ""},
      {{"--version", "--help"}, StartAction::PrintVersion, false, ""},
      {{"-platform", "xcb"}, StartAction::Run, true, ""},
      {{"--platform", "wayland", "--help"}, StartAction::PrintHelp, true, ""},
      {{"-platform"}, StartAction::Refuse, false, "-platform needs a platform name (try --help)"},
      {{"-h"}, StartAction::Refuse, false, "unknown argument '-h' (try --help)"},
      {{"--help", "extra"}, StartAction::Refuse, false, "unknown argument 'extra' (try --help)"},
      {{""}, StartAction::Refuse, false, "unknown argument '' (try --help)"},
      {{"-display", ":1"}, StartAction::Refuse, false, "unknown argument '-display' (try --help)"},
      {{"--battery-report"}, StartAction::BatteryReport, false, ""},
      {{"--battery-report", "out.html"}, StartAction::BatteryReport, false, ""},
      {{"--battery-report", "--json"}, StartAction::BatteryReport, false, ""},
      {{"--json"}, StartAction::Refuse, false, "--json goes only after --battery-report (try --help)"},
      {{"--battery-report", "--json", "out.html"},
       StartAction::Refuse,
       false,
       "unknown argument 'out.html' (try --help)"},
      {{"--battery-report", "a.html", "b.html"}, StartAction::Refuse, false, "unknown argument 'b.html' (try --help)"},
      {{"--metrics"}, StartAction::Metrics, false, ""},
      {{"--metrics", "/var/lib/node/lumivex.prom"}, StartAction::Metrics, false, ""},
      {{"--metrics", "--json"}, StartAction::Refuse, false, "--json goes only after --battery-report (try --help)"},
      {{"--metrics", "a.prom", "b.prom"}, StartAction::Refuse, false, "unknown argument 'b.prom' (try --help)"},
      {{"--metrics", "--help"}, StartAction::Metrics, false, ""},
  };
  for (const Case& c : cases) {
    const StartRequest r = Parse(c.args);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    EXPECT_EQ(r.action, c.action);
    EXPECT_EQ(r.platformChosen, c.platformChosen);
    EXPECT_EQ(r.error, c.error);
  }
  EXPECT_EQ(Parse({"--battery-report", "out.html"}).reportFile, "out.html");
  EXPECT_FALSE(Parse({"--battery-report", "out.html"}).reportJson);
  EXPECT_TRUE(Parse({"--battery-report", "--json"}).reportJson);
  EXPECT_EQ(Parse({"--battery-report"}).reportFile, "");
  EXPECT_EQ(Parse({"--metrics", "/var/lib/node/lumivex.prom"}).metricsFile, "/var/lib/node/lumivex.prom");
  EXPECT_EQ(Parse({"--metrics"}).metricsFile, "");
}

TEST(DisplayPlatform, XcbOnlyOnAWaylandSessionWithXWaylandAndNoChoice) {
  struct Case {
    DisplayEnvironment env;
    bool xcb;
  };
  const Case cases[] = {
      {{"wayland-0", ":0", "", false}, true},
      {{"wayland-0", "", "", false}, false},  // no XWayland: leave Qt to fail or choose
      {{"", ":0", "", false}, false},         // plain X11: xcb is the default anyway
      {{"wayland-0", ":0", "wayland", false}, false},
      {{"wayland-0", ":0", "offscreen", false}, false},
      {{"wayland-0", ":0", "", true}, false},
      {{"", "", "", false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.env.waylandDisplay) + "|" + std::string(c.env.display) + "|" +
                 std::string(c.env.qpaPlatform) + "|" + (c.env.platformArgument ? "arg" : ""));
    EXPECT_EQ(ShouldUseXcb(c.env), c.xcb);
  }
}

using apptest::Outcome;

// Runs a copy of the real executable with the arguments, no display needed.
Outcome RunProgram(const std::vector<std::string>& args) {
  testsupport::TempDir dir;
  const std::filesystem::path exe = dir / "lumivex";
  std::filesystem::copy_file(LUMIVEX_BINARY, exe);
  const Outcome outcome = apptest::RunToEnd(exe, dir.Path(), args);
  EXPECT_FALSE(std::filesystem::exists(dir / "lumivex.ini")) << "nothing is written";
  return outcome;
}

// The platform named in QT_QPA_PLATFORM does not exist: reaching the
// toolkit would abort, so a clean exit shows the arguments were handled first.
TEST(CommandLineProcess, HelpAndVersionPrintAndExitZeroBeforeTheToolkit) {
  const Outcome help = RunProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, HelpText());
  EXPECT_EQ(help.err, "");
  const Outcome version = RunProgram({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, VersionText());
  EXPECT_EQ(version.out.rfind("lumivex ", 0), 0u);
  EXPECT_EQ(version.out.find("unknown"), std::string::npos) << "the build gives the version";
  EXPECT_EQ(version.err, "");
}

TEST(CommandLineProcess, AnyOtherArgumentIsOneLineOnStderrAndStatusTwo) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus"}, {"-platform"}, {"file.ini"}}) {
    SCOPED_TRACE(args.front());
    const Outcome o = RunProgram(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    ASSERT_FALSE(o.err.empty());
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    EXPECT_EQ(o.err.rfind("lumivex: ", 0), 0u) << o.err;
  }
}

// Whitespace runs as one space, so that line breaks do not matter.
std::string Flowed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

TEST(CommandLine, HelpManualAndReadmeSayTheSameAboutTheFiles) {
  const std::filesystem::path source = std::filesystem::path(LUMIVEX_TEST_SOURCE_DIR).parent_path();
  const struct {
    const char* name;
    std::string text;
  } documents[] = {
      {"--help", Flowed(HelpText())},
      {"lumivex.1", Flowed(testsupport::ReadFile(source / "packaging/lumivex.1"))},
      {"README.md", Flowed(testsupport::ReadFile(source / "README.md"))},
  };
  const char* const statements[] = {
      "a folder you can write, not under /usr, /bin or /sbin,",
      "with its settings file already there",
      "beside the executable",
      "$XDG_CONFIG_HOME/lumivex/<name>.ini",
      "~/.config/lumivex/",
      "$XDG_STATE_HOME/lumivex/BatteryMesure.dat",
      "~/.local/state/lumivex/",
      "the executable's name, lumivex when installed",
  };
  for (const auto& document : documents) {
    ASSERT_FALSE(document.text.empty()) << document.name;
    for (const char* statement : statements) {
      EXPECT_NE(document.text.find(statement), std::string::npos) << document.name << " lacks: " << statement;
    }
  }
}

// The manual's "\-" as the "-" it prints.
std::string Unescaped(std::string text) {
  for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) text.erase(at, 1);
  return text;
}

TEST(CommandLine, HelpManualAndReadmeNameEveryKeyOfTheJsonReport) {
  const std::filesystem::path source = std::filesystem::path(LUMIVEX_TEST_SOURCE_DIR).parent_path();
  const struct {
    const char* name;
    std::string text;
  } documents[] = {
      {"--help", HelpText()},
      {"lumivex.1", Unescaped(testsupport::ReadFile(source / "packaging/lumivex.1"))},
      {"README.md", testsupport::ReadFile(source / "README.md")},
  };
  const char* const keys[] = {
      "--battery-report",
      "--json",
      "generated",
      "batteries",
      "id",
      "model",
      "design_mWh",
      "full_mWh",
      "wear_percent",
      "cycle_count",
      "estimate",
      "state",
      "time_to_empty_s",
      "time_to_full_s",
      "rate_mW",
      "sleeps",
      "start",
      "end",
      "duration_s",
      "energy_before_mWh",
      "energy_after_mWh",
      "drain_mW",
      "drain_percent_per_hour",
      "on_mains",
      "requested_by_gadget",
      "health",
      "date",
      "health_trend",
      "percent_per_year",
      "reaches_80_percent",
      "profiles",
      "profile",
      "hours_on_battery",
      "mean_mW",
      "runtime_full_h",
      "estimate_accuracy",
      "runs",
      "median_error_percent",
      "worst_error_percent",
  };
  for (const auto& document : documents) {
    ASSERT_FALSE(document.text.empty()) << document.name;
    for (const char* statement : keys) {
      EXPECT_NE(document.text.find(statement), std::string::npos) << document.name << " lacks: " << statement;
    }
  }
}

TEST(CommandLine, ManualAndReadmeNameEveryMetricAndHelpTheCommandAndSetting) {
  const std::filesystem::path source = std::filesystem::path(LUMIVEX_TEST_SOURCE_DIR).parent_path();
  const struct {
    const char* name;
    std::string text;
    bool metrics;  // names every metric
  } documents[] = {
      {"--help", HelpText(), false},
      {"lumivex.1", Unescaped(testsupport::ReadFile(source / "packaging/lumivex.1")), true},
      {"README.md", testsupport::ReadFile(source / "README.md"), true},
  };
  std::vector<std::string> names = {"--metrics", "TextfileDir", "[EXPORT]", "lumivex.prom"};
  const std::size_t always = names.size();
  for (const auto& family : report::MetricFamilies({})) names.push_back(family.name);
  for (const auto& document : documents) {
    for (std::size_t i = 0; i < (document.metrics ? names.size() : always); ++i)
      EXPECT_NE(document.text.find(names[i]), std::string::npos) << document.name << " lacks: " << names[i];
  }
}

}  // namespace

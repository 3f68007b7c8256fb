/*
 * Checks how the program reads its arguments, on three levels: the parser called directly with
 * tables of argument lists, a copy of the real executable run to its end, and the texts that
 * explain the options to the user. Table rows go through Parse, and the request that comes back is
 * compared field by field or handed on to the debug log's rule. Process tests judge exit status
 * and both output streams, with LogLines picking the log's lines out of standard error. Document
 * tests normalise the help, manual page and README, then search them for the same phrases.
 */
#include "app/CommandLine.h"
#include "app/DisplayPlatform.h"

#include "app/fixtures/ProgramRun.h"
#include "report/Metrics.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes the list by value, since the program name is put in front as argv[0] and the caller's
// table must stay as it is. No null pointer closes the array, unlike main's argv, so the parser
// has to go by the count: {"--json"} arrives as a count of 2.
StartRequest Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "lumivex");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// Order matters in these rows. The first of --version and --help decides, yet --help after
// --metrics leaves the action at Metrics. A word after --battery-report or --metrics is taken as
// the file, a second one is refused, and --json takes the file's place instead of joining it.
TEST(CommandLine, Actions) {
  struct Case {
    std::vector<const char*> args;
    StartAction action;
    // True only once a name has followed the option: "-platform" alone is refused with this still
    // false.
    bool platformChosen;
    // The whole message, compared exactly, without the "lumivex: " that the process test expects
    // in front on standard error; empty when the arguments are accepted.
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
      {{"--verbose"}, StartAction::Run, false, ""},
      {{"--verbose", "-platform", "xcb"}, StartAction::Run, true, ""},
      {{"--battery-report", "--verbose"}, StartAction::BatteryReport, false, ""},
      {{"-verbose"}, StartAction::Refuse, false, "unknown argument '-verbose' (try --help)"},
      {{"--metrics"}, StartAction::Metrics, false, ""},
      {{"--metrics", "/var/lib/node/lumivex.prom"}, StartAction::Metrics, false, ""},
      {{"--metrics", "--json"}, StartAction::Refuse, false, "--json goes only after --battery-report (try --help)"},
      {{"--metrics", "a.prom", "b.prom"}, StartAction::Refuse, false, "unknown argument 'b.prom' (try --help)"},
      {{"--metrics", "--help"}, StartAction::Metrics, false, ""},
      {{"--metrics", "--verbose"}, StartAction::Metrics, false, ""},
  };
  for (const Case& c : cases) {
    const StartRequest r = Parse(c.args);
    // front() on an empty vector is undefined, so the row without arguments needs a label of its
    // own.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    EXPECT_EQ(r.action, c.action);
    EXPECT_EQ(r.platformChosen, c.platformChosen);
    EXPECT_EQ(r.error, c.error);
  }
  // The table has no column for the file names and the JSON flag, so they are checked here,
  // including that --json is not mistaken for a file name and that a missing name gives an empty
  // one.
  EXPECT_EQ(Parse({"--battery-report", "out.html"}).reportFile, "out.html");
  EXPECT_FALSE(Parse({"--battery-report", "out.html"}).reportJson);
  EXPECT_TRUE(Parse({"--battery-report", "--json"}).reportJson);
  EXPECT_EQ(Parse({"--battery-report"}).reportFile, "");
  EXPECT_EQ(Parse({"--metrics", "/var/lib/node/lumivex.prom"}).metricsFile, "/var/lib/node/lumivex.prom");
  EXPECT_EQ(Parse({"--metrics"}).metricsFile, "");
}

// The debug log: --verbose anywhere among the arguments, or LUMIVEX_DEBUG
// saying yes; an unset variable is given as empty.
TEST(CommandLine, DebugLogFromTheOptionOrTheEnvironment) {
  struct Case {
    std::vector<const char*> args;
    const char* variable;
    bool on;
  };
  // A value that is a number as a whole turns the log on unless it is zero, so "-1" does and "00"
  // does not, while "1x" is no number and stays off. The words yes, true and on count in any of
  // the letter cases tried; the single letter "y" does not. The option wins over a variable of
  // "0".
  const Case cases[] = {
      {{}, "", false},
      {{}, "1", true},
      {{}, "2", true},
      {{}, "-1", true},
      {{}, "0", false},
      {{}, "00", false},
      {{}, "yes", true},
      {{}, "TRUE", true},
      {{}, "On", true},
      {{}, "no", false},
      {{}, "false", false},
      {{}, "off", false},
      {{}, "1x", false},
      {{}, "y", false},
      {{"--verbose"}, "", true},
      {{"--verbose"}, "0", true},
      {{"-platform", "xcb", "--verbose"}, "", true},
      {{"--battery-report", "--verbose"}, "", true},
      {{"--battery-report", "out.html"}, "1", true},
      // Not the option: the report's file.
      {{"--battery-report", "verbose"}, "", false},
  };
  for (const Case& c : cases) {
    // Many rows share the same arguments or have none, so the trace joins all of them with the
    // variable's value to tell the rows apart.
    std::string args;
    for (const char* a : c.args) args += std::string(a) + " ";
    SCOPED_TRACE(args + "LUMIVEX_DEBUG=" + c.variable);
    EXPECT_EQ(DebugLogWanted(Parse(c.args), c.variable), c.on);
  }
  EXPECT_EQ(Parse({"--battery-report", "--verbose"}).reportFile, "") << "the option is not taken for the file";
  EXPECT_EQ(Parse({"--metrics", "--verbose"}).metricsFile, "") << "the option is not taken for the file";
  EXPECT_TRUE(DebugLogWanted(Parse({"--metrics", "--verbose"}), ""));
}

// Four conditions must hold together: a Wayland display, an X display, no platform in the
// environment and none among the arguments. Beside the one row that meets them all, the others
// break at least one each.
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
  // Each run gets its own folder because the settings file takes its name from the executable and
  // can lie beside it; a lumivex.ini found there afterwards can only come from this run.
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
  // rfind with position 0 looks at the very start only, so a result of 0 means "begins with"; the
  // same idiom serves in the tests below.
  EXPECT_EQ(version.out.rfind("lumivex ", 0), 0u);
  EXPECT_EQ(version.out.find("unknown"), std::string::npos) << "the build gives the version";
  EXPECT_EQ(version.err, "");
}

TEST(CommandLineProcess, AnyOtherArgumentIsOneLineOnStderrAndStatusTwo) {
  // The first element spells out its type because the list's element type is deduced from it; the
  // bare braces after it give nothing to deduce from. The three lists are an unknown option, an
  // option lacking its value and a stray file name.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus"}, {"-platform"}, {"file.ini"}}) {
    SCOPED_TRACE(args.front());
    const Outcome o = RunProgram(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    // Needed before the next check: for an empty text find gives npos and size() - 1 wraps round
    // to the same value, so the comparison would hold with nothing printed.
    ASSERT_FALSE(o.err.empty());
    // The first line break must be the last character, which means exactly one line. "lumivex:
    // x\n" has 11 characters and its break at 10; a second line would put the first break earlier.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    EXPECT_EQ(o.err.rfind("lumivex: ", 0), 0u) << o.err;
  }
}

// Lines of the debug log in a program's standard error.
std::vector<std::string> LogLines(const std::string& err) {
  // Static, so that the pattern is compiled once and not at each call.
  static const std::regex line(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} lumivex\[\d+\] [a-z]+: .*$)");
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string l; std::getline(in, l);) {
    // The match guarantees a "] ", and the first one closes the process number, as only digits and
    // punctuation of the time come before it. "2000-01-02 03:04:05.678 lumivex[42] qt: warning x"
    // is kept as "qt: warning x".
    if (std::regex_match(l, line)) lines.push_back(l.substr(l.find("] ") + 2));
  }
  return lines;
}

// No platform to run on: the toolkit warns, then gives up with a fatal
// message. Without the log the user sees that one as always, and nothing
// else; with it (the option or the variable) every message is a line of
// the log first, and the fatal one still ends the program.
TEST(CommandLineProcess, TheDebugLogShowsTheToolkitsMessagesAndAFatalOneStillEnds) {
  const char kFatal[] = "lumivex: This application failed to start because no Qt platform plugin";
  const Outcome quiet = RunProgram({});
  EXPECT_EQ(quiet.status, -1) << "aborted";
  EXPECT_EQ(quiet.err.rfind(kFatal, 0), 0u) << quiet.err;
  // The plain fatal message has no time in front and so does not count as a log line.
  EXPECT_TRUE(LogLines(quiet.err).empty()) << quiet.err;

  // RunProgram has no way to pass an environment, so the run with the variable needs its own copy
  // of the executable.
  testsupport::TempDir dir;
  std::filesystem::copy_file(LUMIVEX_BINARY, dir / "lumivex");
  const Outcome byOption = RunProgram({"--verbose"});
  const Outcome byVariable = apptest::RunToEnd(dir / "lumivex", dir.Path(), {}, {"LUMIVEX_DEBUG=1"});
  for (const Outcome* o : {&byOption, &byVariable}) {
    SCOPED_TRACE(o == &byOption ? "--verbose" : "LUMIVEX_DEBUG=1");
    EXPECT_EQ(o->status, -1) << "aborted";
    const std::vector<std::string> lines = LogLines(o->err);
    // Ends the test on any other count, as the checks below index all three lines.
    ASSERT_EQ(lines.size(), 3u) << o->err;
    EXPECT_EQ(lines[0].rfind("app: lumivex " + std::string(VersionNumber()) + " starting", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("qt: warning qt.qpa.plugin: Could not find the Qt platform plugin \"none-such\"", 0), 0u)
        << lines[1];
    EXPECT_EQ(lines[2].rfind("qt: fatal: This application failed to start", 0), 0u) << lines[2];
    // With the log on, the fatal message comes twice: as the third log line and in its plain form.
    // The line break in front of the searched text makes sure that the plain one starts a line of
    // its own after other output.
    EXPECT_NE(o->err.find(std::string("\n") + kFatal), std::string::npos) << o->err;
  }
}

// Whitespace runs as one space, so that line breaks do not matter.
std::string Flowed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t';
    // Each kind of white space is stored as ' ', so looking at the last character is enough to
    // spot a run. White space at the start is dropped, at the end one space stays: "\n a\n  b\n"
    // becomes "a b ".
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

// The manual's "\-" as the "-" it prints.
std::string Unescaped(std::string text) {
  // Only the backslash goes, and the search resumes at the "-" that moved into its place:
  // "\-\-json" turns into "-\-json", then "--json".
  for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) text.erase(at, 1);
  return text;
}

struct Document {
  const char* name;
  std::string text;
};

// --help, the manual page (as it prints) and the README, each flowed or not.
std::vector<Document> Documents(bool flowed) {
  const std::filesystem::path source = std::filesystem::path(LUMIVEX_TEST_SOURCE_DIR).parent_path();
  const auto as = [flowed](const std::string& text) { return flowed ? Flowed(text) : text; };
  // The help text has to stay first: the metrics test takes front() for it and the rest for the
  // manual and README.
  return {
      {"--help", as(HelpText())},
      {"lumivex.1", as(Unescaped(testsupport::ReadFile(source / "packaging/lumivex.1")))},
      {"README.md", as(testsupport::ReadFile(source / "README.md"))},
  };
}

void ExpectEachSays(const std::vector<Document>& documents, const std::vector<const char*>& statements) {
  for (const Document& document : documents) {
    // Reports an empty text once instead of once per statement. It leaves this helper, skipping
    // the documents after it, but the calling test goes on.
    ASSERT_FALSE(document.text.empty()) << document.name;
    for (const char* statement : statements) {
      EXPECT_NE(document.text.find(statement), std::string::npos) << document.name << " lacks: " << statement;
    }
  }
}

// The texts break their lines at different places, so they are compared flowed; a statement listed
// here must therefore use single spaces and no line breaks. Rewording one means changing all three
// documents together with this list.
TEST(CommandLine, HelpManualAndReadmeSayTheSameAboutTheFiles) {
  const std::vector<const char*> statements = {
      "a folder you can write, not under /usr, /bin or /sbin,",
      "with its settings file already there",
      "beside the executable",
      "$XDG_CONFIG_HOME/lumivex/<name>.ini",
      "~/.config/lumivex/",
      "$XDG_STATE_HOME/lumivex/BatteryMesure.dat",
      "~/.local/state/lumivex/",
      "the executable's name, lumivex when installed",
  };
  ExpectEachSays(Documents(true), statements);
}

// The list is kept by hand: a key added to the report is only demanded of the documents once it is
// added here. Single words cannot be split by a line break, so the texts are searched unflowed.
TEST(CommandLine, HelpManualAndReadmeNameEveryKeyOfTheJsonReport) {
  const std::vector<const char*> keys = {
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
      "charge_limit",
      "source",
      "start_percent",
      "end_percent",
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
  ExpectEachSays(Documents(false), keys);
}

TEST(CommandLine, HelpManualAndReadmeTellOfTheDebugLog) {
  ExpectEachSays(Documents(true), {"--verbose", "LUMIVEX_DEBUG=1", "standard error", "nothing goes to disk"});
}

TEST(CommandLine, ManualAndReadmeNameEveryMetricAndHelpTheCommandAndSetting) {
  const std::vector<const char*> always = {"--metrics", "TextfileDir", "[EXPORT]", "lumivex.prom"};
  std::vector<const char*> names = always;
  // Must outlive names, which holds bare pointers into the strings of these families. Since the
  // metric names come from the program itself, a new family has to be documented before this test
  // passes again.
  const std::vector<report::exposition::Family> families = report::MetricFamilies({});
  for (const auto& family : families) names.push_back(family.name.c_str());
  const std::vector<Document> documents = Documents(false);
  // --help names the command and the setting; the others every metric too.
  ExpectEachSays({documents.front()}, always);
  // The two iterators build a new vector of the documents after the first.
  ExpectEachSays({documents.begin() + 1, documents.end()}, names);
}

}  // namespace

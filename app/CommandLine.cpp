/*
 * Turns the argument list into one StartRequest and holds the fixed texts the program prints about
 * itself. ParseCommandLine walks the arguments once, left to right, and only records what was
 * asked: the caller acts on the returned action. The first option that names an action decides it,
 * while a refusal replaces that choice and ends the walk. DebugLogWanted then joins the parsed
 * --verbose with a variable's value that the caller hands in.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#ifndef LUMIVEX_VERSION
// Has to be a string literal, because VersionText joins it to its neighbours at compile time.
#define LUMIVEX_VERSION "unknown"
#endif

namespace {

// The argument after i when it is a file name, not an option.
std::string_view FileAfter(int argc, const char* const* argv, int i) {
  const std::string_view next = i + 1 < argc && argv[i + 1] != nullptr ? argv[i + 1] : "";
  // A lone "-" counts as an option too; a file whose name starts with a dash has to be given as
  // ./-name.
  return !next.empty() && next.front() != '-' ? next : std::string_view();
}

bool SameWord(std::string_view a, std::string_view b) {
  // With both ends given, std::equal compares the lengths as well: "ON" matches "on", "only" does
  // not.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // std::tolower is undefined for negative values other than EOF, and a plain char holding a
    // byte above 127 can be negative; hence the casts.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

StartRequest ParseCommandLine(int argc, const char* const* argv) {
  StartRequest request;
  // Overwrites an action set earlier, so "--help --bogus" is refused and prints no help. It
  // returns a copy of the request, which the parser returns at once.
  auto refuse = [&request](std::string message) {
    request.action = StartAction::Refuse;
    request.error = std::move(message);
    return request;
  };
  for (int i = 1; i < argc; ++i) {
    // A null entry becomes an empty word, which matches no option and ends in the refusal at the
    // bottom.
    const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
    if (arg == "--help" || arg == "--version") {
      // Only the first action counts: "--version --help" prints the version.
      if (request.action == StartAction::Run)
        request.action = arg == "--help" ? StartAction::PrintHelp : StartAction::PrintVersion;
    } else if (arg == "--battery-report") {
      if (request.action == StartAction::Run) request.action = StartAction::BatteryReport;
      // Tested before FileAfter, which would turn --json away for its dash. The word is consumed
      // here, so "--battery-report --json out.html" goes on to out.html and refuses it as unknown.
      if (i + 1 < argc && argv[i + 1] != nullptr && std::string_view(argv[i + 1]) == "--json") {
        request.reportJson = true;
        ++i;
      } else if (const std::string_view file = FileAfter(argc, argv, i); !file.empty()) {
        request.reportFile = file;
        ++i;
      }
    } else if (arg == "--metrics") {
      if (request.action == StartAction::Run) request.action = StartAction::Metrics;
      // Without a file the index stays put, so in "--metrics --verbose" the next turn of the loop
      // still sees --verbose.
      if (const std::string_view file = FileAfter(argc, argv, i); !file.empty()) {
        request.metricsFile = file;
        ++i;
      }
    } else if (arg == "--verbose") {
      request.verbose = true;
    } else if (arg == "--json") {
      // Reached only when --battery-report has not just consumed the word, so "--json
      // --battery-report" is refused.
      return refuse("--json goes only after --battery-report (try --help)");
    } else if (arg == "-platform" || arg == "--platform") {
      if (i + 1 >= argc) return refuse(std::string(arg) + " needs a platform name (try --help)");
      // The name is stepped over, neither checked nor stored; argv stays as it is, so Qt can still
      // read the pair from it.
      ++i;
      request.platformChosen = true;
    } else {
      return refuse("unknown argument '" + std::string(arg) + "' (try --help)");
    }
  }
  return request;
}

bool DebugLogWanted(const StartRequest& request, std::string_view debugVariable) {
  if (request.verbose) return true;
  for (const std::string_view word : {"yes", "true", "on"}) {
    if (SameWord(debugVariable, word)) return true;
  }
  // strtol needs a terminating null, which a string_view does not promise.
  const std::string value(debugVariable);
  char* end = nullptr;
  const long number = std::strtol(value.c_str(), &end, 10);
  // The whole value has to be a number: "1" and "-1" turn the log on, "0" does not, and neither
  // does "1x", where end stops at the x.
  return !value.empty() && *end == '\0' && number != 0;
}

// This text is not derived from ParseCommandLine, so a change to the options compared there needs
// the same change here.
const char* HelpText() {
  return "Usage: lumivex [--help | --version | -platform NAME] [--verbose]\n"
         "       lumivex --battery-report [FILE | --json]\n"
         "       lumivex --metrics [FILE]\n"
         "\n"
         "A desktop gadget: battery, processor and memory gauges, power profile\n"
         "switching, battery consumption measurement, sleep and shutdown.\n"
         "Started again while it runs, it brings its panel to the front, shown\n"
         "even after \"_\" has hidden it, and the new start exits with status 0.\n"
         "\n"
         "  --help          show this text\n"
         "  --version       show the version\n"
         "  -platform NAME  Qt platform plugin (xcb by default, also on Wayland)\n"
         "  --verbose       write a debug log to standard error: the bus connections,\n"
         "                  power profiles, sleeps, alerts and the history file, and\n"
         "                  the toolkit's messages, each line with its local time;\n"
         "                  nothing goes to disk. LUMIVEX_DEBUG=1 does the same\n"
         "  --battery-report [FILE]\n"
         "                  write the battery report (one HTML file) to FILE, or\n"
         "                  to battery-report.html in the state folder, and print\n"
         "                  its path; no window starts\n"
         "  --battery-report --json\n"
         "                  print the same figures as JSON: generated, batteries\n"
         "                  [id, model, design_mWh, full_mWh, wear_percent,\n"
         "                  cycle_count], estimate {state, time_to_empty_s,\n"
         "                  time_to_full_s, rate_mW}, charge_limit {source, on,\n"
         "                  start_percent, end_percent}, sleeps [start, end, duration_s,\n"
         "                  energy_before_mWh, energy_after_mWh, drain_mW,\n"
         "                  drain_percent_per_hour, on_mains, requested_by_gadget],\n"
         "                  health [date, full_mWh, design_mWh, cycle_count],\n"
         "                  health_trend {percent_per_year, reaches_80_percent},\n"
         "                  profiles [profile, hours_on_battery, mean_mW,\n"
         "                  runtime_full_h], estimate_accuracy {runs,\n"
         "                  median_error_percent, worst_error_percent}; unknown\n"
         "                  values are null. Exit status 1 without a history yet,\n"
         "                  or with one that cannot or may not be read\n"
         "  --metrics [FILE]\n"
         "                  write the battery figures for Prometheus (text format\n"
         "                  0.0.4, for node_exporter's textfile collector) to FILE,\n"
         "                  replaced atomically, or to standard output: health,\n"
         "                  cycles and charge limit per battery, sleep drain, time\n"
         "                  and energy on battery per power profile, the estimate's\n"
         "                  error; unknown values are left out. No window starts.\n"
         "                  Exit status 1 without a history, with one that cannot\n"
         "                  or may not be read (read as the report reads it), or\n"
         "                  when FILE cannot be written or is a symbolic link.\n"
         "                  [EXPORT] TextfileDir=DIR has a running gadget keep\n"
         "                  DIR/lumivex.prom\n"
         "\n"
         "Files: a copy in a folder you can write, not under /usr, /bin or /sbin,\n"
         "or with its settings file already there, keeps its settings <name>.ini\n"
         "and its measurement record BatteryMesure.dat beside the executable.\n"
         "An installed program keeps them in the XDG folders:\n"
         "  $XDG_CONFIG_HOME/lumivex/<name>.ini      (default ~/.config/lumivex/)\n"
         "  $XDG_STATE_HOME/lumivex/BatteryMesure.dat (default ~/.local/state/lumivex/)\n"
         "  $XDG_STATE_HOME/lumivex/history.sqlite, the battery history, beside it\n"
         "<name> is the executable's name, lumivex when installed. See lumivex(1).\n";
}

const char* VersionText() { return "lumivex " LUMIVEX_VERSION "\n"; }

const char* VersionNumber() { return LUMIVEX_VERSION; }

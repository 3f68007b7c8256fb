#pragma once
// The command line: --help and --version print and end the program;
// --battery-report [FILE | --json] writes the battery report and ends it;
// --metrics [FILE] writes the figures for Prometheus and ends it; the
// toolkit's -platform NAME is let through; --verbose turns the debug log
// on; anything else is refused before the toolkit starts.

#include <string>
#include <string_view>

enum class StartAction { Run, PrintHelp, PrintVersion, BatteryReport, Metrics, Refuse };

struct StartRequest {
  StartAction action = StartAction::Run;
  bool platformChosen = false;  // -platform NAME was given
  std::string error;            // one line, for Refuse
  std::string reportFile;       // --battery-report FILE; empty: the state folder
  bool reportJson = false;      // --battery-report --json
  std::string metricsFile;      // --metrics FILE; empty: standard output
  bool verbose = false;         // --verbose
};

StartRequest ParseCommandLine(int argc, const char* const* argv);

// Whether the debug log is on: --verbose, or LUMIVEX_DEBUG (its value
// given, empty when unset) set to a number other than 0, or to yes, true
// or on in any case.
bool DebugLogWanted(const StartRequest& request, std::string_view debugVariable);

const char* HelpText();
const char* VersionText();
// The version alone ("1.1.0").
const char* VersionNumber();

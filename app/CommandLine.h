#pragma once
// The command line: --help and --version print and end the program;
// --battery-report [FILE | --json] writes the battery report and ends it;
// --metrics [FILE] writes the figures for Prometheus and ends it;
// the toolkit's -platform NAME is let through; anything else is refused
// before the toolkit starts.

#include <string>

enum class StartAction { Run, PrintHelp, PrintVersion, BatteryReport, Metrics, Refuse };

struct StartRequest {
  StartAction action = StartAction::Run;
  bool platformChosen = false;  // -platform NAME was given
  std::string error;            // one line, for Refuse
  std::string reportFile;       // --battery-report FILE; empty: the state folder
  bool reportJson = false;      // --battery-report --json
  std::string metricsFile;      // --metrics FILE; empty: standard output
};

StartRequest ParseCommandLine(int argc, const char* const* argv);

const char* HelpText();
const char* VersionText();

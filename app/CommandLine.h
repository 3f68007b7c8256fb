#pragma once
// The command line: --help and --version print and end the program; the
// toolkit's -platform NAME is let through; anything else is refused before
// the toolkit starts.

#include <string>

enum class StartAction { Run, PrintHelp, PrintVersion, Refuse };

struct StartRequest {
  StartAction action = StartAction::Run;
  bool platformChosen = false;  // -platform NAME was given
  std::string error;            // one line, for Refuse
};

StartRequest ParseCommandLine(int argc, const char* const* argv);

const char* HelpText();
const char* VersionText();

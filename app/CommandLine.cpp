#include "app/CommandLine.h"

#include <string_view>

#ifndef LUMIVEX_VERSION
#define LUMIVEX_VERSION "unknown"
#endif

StartRequest ParseCommandLine(int argc, const char* const* argv) {
  StartRequest request;
  auto refuse = [&request](std::string message) {
    request.action = StartAction::Refuse;
    request.error = std::move(message);
    return request;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
    if (arg == "--help" || arg == "--version") {
      if (request.action == StartAction::Run)
        request.action = arg == "--help" ? StartAction::PrintHelp : StartAction::PrintVersion;
    } else if (arg == "-platform" || arg == "--platform") {
      if (i + 1 >= argc) return refuse(std::string(arg) + " needs a platform name (try --help)");
      ++i;
      request.platformChosen = true;
    } else {
      return refuse("unknown argument '" + std::string(arg) + "' (try --help)");
    }
  }
  return request;
}

const char* HelpText() {
  return "Usage: lumivex [--help | --version | -platform NAME]\n"
         "\n"
         "A desktop gadget: battery, processor and memory gauges, power profile\n"
         "switching, battery consumption measurement, sleep and shutdown.\n"
         "\n"
         "  --help          show this text\n"
         "  --version       show the version\n"
         "  -platform NAME  Qt platform plugin (xcb by default, also on Wayland)\n"
         "\n"
         "Settings: lumivex.ini beside the executable when that folder is writable,\n"
         "otherwise $XDG_CONFIG_HOME/lumivex/lumivex.ini. See lumivex(1).\n";
}

const char* VersionText() { return "lumivex " LUMIVEX_VERSION "\n"; }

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
         "Started again while it runs, it brings its panel to the front, shown\n"
         "even after \"_\" has hidden it, and the new start exits with status 0.\n"
         "\n"
         "  --help          show this text\n"
         "  --version       show the version\n"
         "  -platform NAME  Qt platform plugin (xcb by default, also on Wayland)\n"
         "\n"
         "Files: a copy in a folder you can write, not under /usr, /bin or /sbin,\n"
         "or with its settings file already there, keeps its settings <name>.ini\n"
         "and its measurement record BatteryMesure.dat beside the executable.\n"
         "An installed program keeps them in the XDG folders:\n"
         "  $XDG_CONFIG_HOME/lumivex/<name>.ini      (default ~/.config/lumivex/)\n"
         "  $XDG_STATE_HOME/lumivex/BatteryMesure.dat (default ~/.local/state/lumivex/)\n"
         "<name> is the executable's name, lumivex when installed. See lumivex(1).\n";
}

const char* VersionText() { return "lumivex " LUMIVEX_VERSION "\n"; }

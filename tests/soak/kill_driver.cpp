// Drives a real monitor window for scripts/kill-test.sh, which kills it at
// random moments: zone toggles and the measurement buttons, issued as the
// controls issue them, one after another. On stdout, unbuffered:
//   S <settings hex> <record hex> <leftovers>
//                                    started, with both files as found and
//                                    the temporary files of earlier writes
//                                    still beside them ("-" for none)
//   B <id>                           about to issue command id
//   A <id> <settings hex> <record hex>   done, with both files as now
// A file that is absent reads "-".
// Usage: lumivex_kill_driver SEED [POWER_SUPPLY_ROOT]

#include "app/LumivexApp.h"
#include "monitor/LumivexDlg.h"
#include "platform/sysfs/BatteryClass.h"
#include "resources/ResourceIds.h"

#include <QApplication>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

void Say(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(1, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string FileHex(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "-";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex = "x";  // never empty, even for an empty file
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      const auto byte = static_cast<unsigned char>(buffer[i]);
      hex.push_back(kDigits[byte >> 4]);
      hex.push_back(kDigits[byte & 15]);
    }
  }
  ::close(fd);
  return hex;
}

// Names in the folder of path that start like the temporary files of a
// write to it (".<name>."), comma-separated; "-" for none.
std::string Leftovers(const std::string& path) {
  const std::filesystem::path file(path);
  const std::string prefix = "." + file.filename().string() + ".";
  std::string names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names += (names.empty() ? "" : ",") + name;
  }
  return names.empty() ? "-" : names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const unsigned seed = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setQuitOnLastWindowClosed(false);

  std::unique_ptr<platform::SysfsBatteryClass> supply;
  std::unique_ptr<platform::ScopedService<platform::BatteryClass>> supplyService;
  if (argc > 2) {
    supply = std::make_unique<platform::SysfsBatteryClass>(argv[2]);
    supplyService = std::make_unique<platform::ScopedService<platform::BatteryClass>>(*supply);
  }

  CLumivexApp app;
  auto* window = new CLumivexDlg();
  window->show();
  const std::string settings = window->Ini.ResolvePath();
  const std::string record = window->Ini.StateDirectory + "BatteryMesure.dat";
  const std::string leftovers = Leftovers(settings) + "," + Leftovers(record);
  Say("S " + FileHex(settings) + " " + FileHex(record) + " " + leftovers);
  // The measurement buttons act only while the battery list is open.
  window->OnCommand(IDC_REST);

  std::mt19937 random(seed);
  static constexpr int kCommands[] = {IDC_ZONE_BATTERY, IDC_ZONE_COUNTER, IDC_ZONE_PLAN,   IDC_ZONE_POWER,
                                      IDC_MESURE_START, IDC_MESURE_STOP,  IDC_MESURE_RESET};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kCommands) - 1);
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const int id = kCommands[pick(random)];
    Say("B " + std::to_string(id));
    window->OnCommand(id);
    Say("A " + std::to_string(id) + " " + FileHex(settings) + " " + FileHex(record));
  });
  timer.start(1);
  return application.exec();
}

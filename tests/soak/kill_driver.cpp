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
//
// With --history it writes the battery history instead, as fast as it can,
// in batches of one-second samples with the pruning now and then:
//   S <last time>        started, with the newest sample found
//   C <first> <last>     a batch committed: samples first..last, every second
// Usage: lumivex_kill_driver --history FOLDER SEED

#include "app/LumivexApp.h"
#include "history/HistoryStore.h"
#include "history/Sqlite.h"
#include "monitor/LumivexDlg.h"
#include "platform/sysfs/BatteryClass.h"
#include "resources/ResourceIds.h"

#include <QApplication>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

history::Sample HistorySample(std::int64_t t) {
  history::Sample s;
  s.battery = {"45N1001", "12345", 57020};
  s.time = t;
  s.energyMwh = 30000 - t % 1000;
  s.fullMwh = 50160;
  s.designMwh = 57020;
  s.powerMw = -8000;
  s.status = "Discharging";
  s.profile = "balanced";
  return s;
}

std::int64_t NewestSample(const std::filesystem::path& path) {
  history::sqlite::Database db;
  if (db.Open(path.string(), history::sqlite::Database::Mode::ReadOnly) != 0) return 0;
  return db.QueryInt("SELECT COALESCE(MAX(t), 0) FROM sample").value_or(0);
}

int WriteHistory(const std::filesystem::path& folder, unsigned seed) {
  constexpr std::int64_t kFirst = 1798761600;
  constexpr int kPruneEvery = 50;
  const std::filesystem::path path = folder / history::kHistoryFileName;
  std::int64_t t = std::max(NewestSample(path), kFirst);
  history::Store store(path);
  if (store.Open(t) != history::OpenOutcome::Ready) return 3;
  Say("S " + std::to_string(t));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> size(1, 20);
  for (int batch = 1;; ++batch) {
    std::vector<history::Record> records;
    const std::int64_t first = t + 1;
    for (int n = size(random); n > 0; --n) records.push_back(HistorySample(++t));
    records.push_back(history::Event{t, history::events::kProfileChanged, "balanced rule", std::nullopt});
    if (store.Write(records) != history::WriteOutcome::Written) return 4;
    Say("C " + std::to_string(first) + " " + std::to_string(t));
    if (batch % kPruneEvery == 0) store.Prune(t, {});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (std::string(argv[1]) == "--history") {
    if (argc < 4) return 2;
    return WriteHistory(argv[2], static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
  }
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
  const std::string settings = window->Model().Ini().ResolvePath();
  const std::string record = window->Model().Ini().StateDirectory + "BatteryMesure.dat";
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

// The settings file at start-up (every key the window reads, from a fresh
// store, as a new process has) and one key written, as a zone tab click
// writes it; for a usual file and for one of the largest size the store
// reads (1 MiB).

#include "platform/Process.h"
#include "platform/files/IniStore.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace SettingsKeys;

const char kUsualFile[] =
    "[MESURE_BATTERY]\r\nAutoMesure=0\r\n"
    "[POWER_PLAN]\r\nAutoChange=1\r\nChangePlanOnAC=1\r\nPowerPlanOnAC=2\r\nAutoPlanEnabledOnBT=1\r\n"
    "ChangePlanOnBTCapacity=0\r\nLimitCapacityOnBT0=30\r\nLimitCapacityOnBT1=80\r\nLimitPlanOnBT0=0\r\n"
    "LimitPlanOnBT1=1\r\nDefaultPlanOnBT=2\r\nChangePowerPlanOnPowerDown=0\r\nPowerPlanOnPowerDown=0\r\n"
    "[MAIN_WINDOW]\r\nCanMove=1\r\nXPosition=1210\r\nYPosition=-24\r\n"
    "[ZONES]\r\nZoneShow00=1\r\nZoneShow01=0\r\nZoneShow02=1\r\nZoneShow03=0\r\nZoneShow04=1\r\n"
    "[QUERY]\r\nBeforeSleep=1\r\nBeforeSuspend=1\r\nBeforeShutdown=0\r\nBeforeReboot=1\r\n"
    "[NOTIFY]\r\nOnChangePowerPlan=1\r\nOnDisharge=1\r\nOnCharge=0\r\nBatteryCapacity=10\r\n"
    "AutoRemoveNotify=1\r\nAutoRemoveSeconds=8\r\n";

// The usual keys after other sections up to the largest size the store
// reads, so that every key lies at the far end.
std::string LargestFile() {
  const std::size_t others = platform::IniStore::kLargestFileBytes - sizeof kUsualFile - 200;
  std::string text;
  text.reserve(platform::IniStore::kLargestFileBytes);
  for (int i = 0; text.size() < others; ++i) {
    text += "[Other" + std::to_string(i) + "]\r\nName=some entry of another program\r\nCount=" + std::to_string(i) +
            "\r\nPath=/usr/share/somewhere/else/entirely\r\n\r\n";
  }
  return text + kUsualFile;
}

struct SettingsFolder {
  testsupport::TempDir dir;
  platform::FixedProcess process{(dir / "lumivex").string()};
  explicit SettingsFolder(const std::string& text) {
    testsupport::WriteFile(dir / "lumivex.ini", text);
    // As at a start: the file was last changed well before it is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
};

// The 31 reads of the window's construction, in their order.
int ReadAtStartup(const SettingsFile& file) {
  Settings settings;
  file.ReadBool(kMesureBattery, kAutoMesure, false, settings.AutoMesure);
  file.ReadBool(kPowerPlan, kAutoChange, false, settings.AutoChange);
  file.ReadBool(kMainWindow, kCanMove, true, settings.CanMove);
  settings.Group.File = &file;
  Settings::Load(settings.Group);
  double shown = 0.0;
  for (int zone = 0; zone < kZoneCount; ++zone) file.ReadReal(ZoneKey(zone).c_str(), 0.0, shown);
  int x = 0, y = 0;
  file.ReadInt(kMainWindow, kXPosition, 0, x);
  file.ReadInt(kMainWindow, kYPosition, 0, y);
  return x + y + settings.Group.BatteryCapacity;
}

void StartupReads(benchmark::State& state, const std::string& text) {
  SettingsFolder folder(text);
  platform::ScopedService<platform::Process> process(folder.process);
  for (auto _ : state) {
    const std::unique_ptr<platform::IniStore> store = platform::NewFileIniStore();  // a new process
    platform::ScopedService<platform::IniStore> installed(*store);
    const SettingsFile file;
    benchmark::DoNotOptimize(ReadAtStartup(file));
  }
  if (SettingsFile file; ReadAtStartup(file) != 1210 - 24 + 10) state.SkipWithError("the keys were not read");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// One zone tab toggled in a running gadget: the store has read the file.
void WriteOneKey(benchmark::State& state, const std::string& text) {
  SettingsFolder folder(text);
  platform::ScopedService<platform::Process> process(folder.process);
  const std::unique_ptr<platform::IniStore> store = platform::NewFileIniStore();
  platform::ScopedService<platform::IniStore> installed(*store);
  const SettingsFile file;
  ReadAtStartup(file);
  bool shown = false;
  for (auto _ : state) {
    shown = !shown;
    file.WriteInt(kZones, ZoneKey(0).c_str(), shown ? 1 : 0);
  }
  double stored = -1.0;
  file.ReadReal(ZoneKey(0).c_str(), -1.0, stored);
  if (stored != (shown ? 1.0 : 0.0)) state.SkipWithError("the key was not written");
}

void BM_SettingsStartupUsualFile(benchmark::State& state) { StartupReads(state, kUsualFile); }
void BM_SettingsStartupLargestFile(benchmark::State& state) { StartupReads(state, LargestFile()); }
void BM_SettingsWriteUsualFile(benchmark::State& state) { WriteOneKey(state, kUsualFile); }
void BM_SettingsWriteLargestFile(benchmark::State& state) { WriteOneKey(state, LargestFile()); }

BENCHMARK(BM_SettingsStartupUsualFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsStartupLargestFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsWriteUsualFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsWriteLargestFile)->Unit(benchmark::kMillisecond);

}  // namespace

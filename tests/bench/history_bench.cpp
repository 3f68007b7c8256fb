// A year of battery history: written as the gadget writes it (a sample a
// minute, thinned out as it goes), then the size of the file and the time
// a report takes to load the whole year.

#include "history/HistoryReport.h"
#include "history/HistoryStore.h"
#include "report/Metrics.h"
#include "report/ReportWriter.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kYearStart = 1798761600;
constexpr std::int64_t kDay = 86400;
constexpr int kDays = 365;
constexpr int kMinutesPerDay = 1440;

history::Sample SampleAt(std::int64_t t, int minute) {
  history::Sample s;
  s.battery = {"45N1001", "12345", 57020};
  s.time = t;
  s.energyMwh = 20000 + (minute * 37) % 30000;
  s.fullMwh = 50160 - minute / 1440;
  s.designMwh = 57020;
  s.powerMw = minute % 600 < 400 ? -(6000 + minute % 4000) : 15000;
  s.status = minute % 600 < 400 ? "Discharging" : "Charging";
  s.mains = minute % 600 >= 400;
  s.profile = "balanced";
  s.cycles = 100 + minute / 1440;
  s.endThreshold = 80;
  return s;
}

// The year, built once: a day's samples in batches of a minute, the
// pruning once a simulated hour, a few events and a night's sleep a day.
struct Year {
  static constexpr int kSleepHour = 1;
  static constexpr int kWakeHour = 7;
  Year() {
    std::int64_t night = 0;
    history::Store store(dir / history::kHistoryFileName);
    store.Open(kYearStart);
    int minute = 0;
    for (int day = 0; day < kDays; ++day) {
      for (int hour = 0; hour < 24; ++hour) {
        std::vector<history::Record> batch;
        for (int m = 0; m < 60; ++m, ++minute)
          batch.push_back(SampleAt(kYearStart + std::int64_t{minute} * 60, minute));
        const std::int64_t now = kYearStart + std::int64_t{minute} * 60;
        batch.push_back(history::Event{now, history::events::kMainsPlugged, "", {}});
        const history::SleepEnergy energy{{"45N1001", "12345", 57020}, 20000 + (minute * 37) % 30000, 50160};
        if (hour == kSleepHour) night = now;
        if (hour == kSleepHour) batch.push_back(history::SleepStart{now, false, day % 2 == 0, {energy}});
        if (hour == kWakeHour) batch.push_back(history::SleepEnd{now, night, false, {energy}});
        store.Write(batch);
        store.Prune(kYearStart + std::int64_t{minute} * 60, {});
      }
    }
    end = kYearStart + std::int64_t{minute} * 60;
  }
  std::filesystem::path Path() const { return dir / history::kHistoryFileName; }
  std::uintmax_t Bytes() const {
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) bytes += entry.file_size();
    return bytes;
  }
  testsupport::TempDir dir;
  std::int64_t end = 0;
};

Year& TheYear() {
  static Year year;
  return year;
}

// A field of /proc/self/status, in kB.
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::size_t length = std::strlen(field);
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::strtol(line.c_str() + length + 1, nullptr, 10);
  }
  return -1;
}

// How far the resident set rose above where it stood while `work` ran:
// the freed heap handed back first and the high-water mark reset, so that
// what the work takes comes from fresh pages.
double PeakRssGrowthKb(const std::function<void()>& work) {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKb("VmRSS");
  work();
  return static_cast<double>(StatusKb("VmHWM") - before);
}

void BM_HistoryYearReport(benchmark::State& state) {
  Year& year = TheYear();
  std::size_t rows = 0;
  for (auto _ : state) {
    const auto report = history::LoadHistoryReport(year.Path(), year.end - kDays * kDay, year.end);
    rows = report ? report->samples.size() + report->daily.size() + report->events.size() : 0;
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["file_MB"] = static_cast<double>(year.Bytes()) / 1e6;
}
BENCHMARK(BM_HistoryYearReport)->Unit(benchmark::kMillisecond)->Iterations(10);

// The battery report of the year, each way: the file read, every figure
// worked out and the page (or the JSON text) written.
void BM_BatteryReportYearHtml(benchmark::State& state) {
  Year& year = TheYear();
  for (auto _ : state) {
    const auto outcome = report::WriteHtmlReport(year.Path(), year.dir / "battery-report.html", year.end);
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["html_kB"] = static_cast<double>(std::filesystem::file_size(year.dir / "battery-report.html")) / 1e3;
}
BENCHMARK(BM_BatteryReportYearHtml)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BatteryReportYearJson(benchmark::State& state) {
  Year& year = TheYear();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto json = report::JsonReport(year.Path(), year.end);
    bytes = json ? json->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["json_kB"] = static_cast<double>(bytes) / 1e3;
  state.counters["peak_rss_kB"] =
      PeakRssGrowthKb([&year] { benchmark::DoNotOptimize(report::JsonReport(year.Path(), year.end)); });
}
BENCHMARK(BM_BatteryReportYearJson)->Unit(benchmark::kMillisecond)->Iterations(10);

// The figures for Prometheus of the year, read a moment at a time, and
// their text: what lumivex --metrics and the gadget's textfile cost.
void BM_MetricsYear(benchmark::State& state) {
  Year& year = TheYear();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto figures = report::LoadMetricFigures(year.Path(), year.end).figures;
    bytes = figures ? report::MetricsText(*figures).size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["text_kB"] = static_cast<double>(bytes) / 1e3;
  state.counters["peak_rss_kB"] =
      PeakRssGrowthKb([&year] { benchmark::DoNotOptimize(report::LoadMetricFigures(year.Path(), year.end)); });
}
BENCHMARK(BM_MetricsYear)->Unit(benchmark::kMillisecond)->Iterations(10);

// What the writer learns for the estimate when it opens the year's file
// (and once a day after): the last 30 days of minute samples read as a
// stream and learned from.
void BM_EstimateLessonsYear(benchmark::State& state) {
  Year& year = TheYear();
  history::Store store(year.Path());
  store.Open(year.end);
  std::size_t charges = 0;
  for (auto _ : state) {
    const auto lessons = store.EstimateLessons(year.end, 0);
    charges = lessons ? lessons->charges.size() : 0;
    benchmark::DoNotOptimize(charges);
  }
  state.counters["charge_curves"] = static_cast<double>(charges);
}
BENCHMARK(BM_EstimateLessonsYear)->Unit(benchmark::kMillisecond)->Iterations(10);

// One minute's write of two batteries, as the writer thread does it.
void BM_HistoryMinuteWrite(benchmark::State& state) {
  testsupport::TempDir dir;
  history::Store store(dir / history::kHistoryFileName);
  store.Open(kYearStart);
  int minute = 0;
  for (auto _ : state) {
    history::Sample second = SampleAt(kYearStart + minute * 60, minute);
    second.battery.serial = "2";
    store.Write({SampleAt(kYearStart + minute * 60, minute), second});
    ++minute;
  }
}
BENCHMARK(BM_HistoryMinuteWrite)->Unit(benchmark::kMicrosecond);

// The writer's steady minute: the file open, its one battery known, a
// sample a minute for a day. A fixed count of writes, so that callgrind's
// count of Store::Write over its calls compares between builds.
void BM_HistoryMinuteWriteSteady(benchmark::State& state) {
  testsupport::TempDir dir;
  history::Store store(dir / history::kHistoryFileName);
  store.Open(kYearStart);
  store.Write({SampleAt(kYearStart, 0)});
  int minute = 1;
  for (auto _ : state) {
    store.Write({SampleAt(kYearStart + minute * 60, minute)});
    ++minute;
  }
}
BENCHMARK(BM_HistoryMinuteWriteSteady)->Unit(benchmark::kMicrosecond)->Iterations(kMinutesPerDay);

}  // namespace

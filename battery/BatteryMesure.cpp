/*
 * Turns two battery readings, one from the start of a measurement and one from the latest sample,
 * into differences, hourly rates and the text cells of a list. Restart replaces the start side and
 * writes it to the record file, while Sample replaces the latest side in memory. The figures are
 * worked out anew from those two readings on every call, so nothing derived can go stale. Cells
 * show "-" while the state is Idle, and figures with decimals go through FormatFigure, which also
 * catches values that are not finite.
 */
#include "battery/BatteryMesure.h"

#include "battery/MesureFile.h"
#include "platform/Clock.h"

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <locale.h>

namespace {

constexpr std::int64_t kSecondsPerHour = 3600;
constexpr std::int64_t kPerHourMinimumSeconds = 60;

QString Placeholder() { return QStringLiteral("-"); }

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::string FormatC(const char* format, ...) {
  // Created once and kept for the life of the process. uselocale switches the calling thread only,
  // so other threads keep their own decimal sign.
  static const locale_t cLocale = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  const locale_t previous = cLocale != static_cast<locale_t>(0) ? ::uselocale(cLocale) : static_cast<locale_t>(0);
  std::va_list args;
  va_start(args, format);
  // The first vsnprintf uses up args, so a second pass over a long text needs its own copy.
  std::va_list again;
  va_copy(again, args);
  char small[128];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else if (length > 0) {
    // One byte more for the terminator vsnprintf writes, cut off again below: a length of 200 is
    // printed into 201 bytes.
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(again);
  va_end(args);
  if (previous != static_cast<locale_t>(0)) ::uselocale(previous);
  return text;
}

QString FormatFigure(const char* format, double value) {
  if (!std::isfinite(value)) return Placeholder();
  return Text(FormatC(format, value));
}

std::int32_t BatteryMesure::TotalChange() const {
  // The unsigned difference wraps and the cast restores its sign: 48500 - 50000 gives 4294965796,
  // which becomes -1500.
  return static_cast<std::int32_t>(LastReading.Capacity - StartReading.Capacity);
}

double BatteryMesure::TotalChangePercent() const {
  return PercentOf(LastReading.Capacity, LastReading.FullChargedCapacity) -
         PercentOf(StartReading.Capacity, StartReading.FullChargedCapacity);
}

double BatteryMesure::ChangePerHour() const {
  const std::int64_t d = Elapsed();
  if (d == 0) return 0.0;
  // -1500 mWh in 1800 s gives -3000 per hour.
  return static_cast<double>(TotalChange()) / static_cast<double>(d) * kSecondsPerHour;
}

double BatteryMesure::PercentPerHour() const {
  const double points = TotalChangePercent();
  // Tested before the elapsed time, so a missing figure stays "-" and does not turn into 0.
  if (std::isnan(points)) return points;
  const std::int64_t d = Elapsed();
  if (d == 0) return 0.0;
  return points / static_cast<double>(d) * kSecondsPerHour;
}

QString BatteryMesure::FormatStartTime() const {
  if (State == Idle) return Placeholder();
  std::tm local{};
  if (!platform::ToLocalTime(StartTime, local)) return {};
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%H:%M", &local);
  return QString::fromLatin1(text, static_cast<qsizetype>(length));
}

QString BatteryMesure::FormatElapsed() const {
  if (State == Idle) return Placeholder();
  return Text(
      FormatC("%02lld:%02lld", static_cast<long long>(ElapsedHours()), static_cast<long long>(ElapsedMinutes())));
}

QString BatteryMesure::FormatStartCapacity() const {
  if (State == Idle) return Placeholder();
  return Text(FormatC("%d", static_cast<int>(StartReading.Capacity)));
}

QString BatteryMesure::FormatStartPercent() const {
  if (State == Idle) return Placeholder();
  return FormatFigure("%6.2f", PercentOf(StartReading.Capacity, StartReading.FullChargedCapacity));
}

QString BatteryMesure::FormatTotalChange() const {
  if (State == Idle) return Placeholder();
  return Text(FormatC("%d", TotalChange()));
}

QString BatteryMesure::FormatTotalChangePercent() const {
  if (State == Idle) return Placeholder();
  return FormatFigure("%6.2f", TotalChangePercent());
}

QString BatteryMesure::FormatChangePerHour() const {
  // Also holds back a negative elapsed time. Over a few seconds the rate would mislead: 10 mWh in
  // 5 s makes 7200 per hour.
  if (State == Idle || Elapsed() < kPerHourMinimumSeconds) return Placeholder();
  return FormatFigure("%6.0f", ChangePerHour());
}

QString BatteryMesure::FormatPercentPerHour() const {
  if (State == Idle || Elapsed() < kPerHourMinimumSeconds) return Placeholder();
  return FormatFigure("%6.2f", PercentPerHour());
}

void BatteryMesure::Sample(const BatteryReading& reading) {
  LastReading = reading;
  LastTime = platform::Now();
}

void BatteryMesure::Restart(const BatteryReading& reading, const std::string& directory) {
  State = Idle;
  // Deleted first because a failed save leaves an existing file alone, and the earlier measurement
  // would then remain on disk.
  DeleteMesureFile(directory);
  StartReading = reading;
  StartTime = platform::Now();
  // Set before the save, since the record stores the state.
  State = Measuring;
  SaveMesureFile(*this, directory);
}

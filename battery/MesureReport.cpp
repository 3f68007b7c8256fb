#include "battery/MesureReport.h"

#include <QCoreApplication>

#include <iconv.h>

#include <cmath>

namespace {

// The mWh per hour as a whole number, truncated; beyond any int64 only if
// the figure had no value, which an elapsed time never gives.
long long TruncatedPerHour(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<long long>(std::trunc(value));
}

// A label of the report in the language of the user interface.
std::string Text(const char* label) { return QCoreApplication::translate("Lumivex", label).toStdString(); }

}  // namespace

std::string MesureReport(const BatteryMesure& mesure) {
  std::string report = Text(QT_TRANSLATE_NOOP("Lumivex", "経過時間\u3000"));
  report += FormatC("%02lld:%02lld\r\n", static_cast<long long>(mesure.ElapsedHours()),
                    static_cast<long long>(mesure.ElapsedMinutes()));
  report += Text(QT_TRANSLATE_NOOP("Lumivex", "総変化量\u3000"));
  report += FormatC("%d mWh ( ", mesure.TotalChange());
  report += FormatFigure("%5.2f", mesure.TotalChangePercent()).toStdString();
  report += "% )\r\n";
  report += Text(QT_TRANSLATE_NOOP("Lumivex", "変化量/h\u3000"));
  report += FormatC("%lld mWh/h ( ", TruncatedPerHour(mesure.ChangePerHour()));
  report += FormatFigure("%5.2f", mesure.PercentPerHour()).toStdString();
  report += "%/h )\r\n";
  return report;
}

std::optional<std::string> ToCodePage932(std::string_view utf8) {
  const iconv_t converter = ::iconv_open("CP932", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // No character takes more than two bytes in code page 932.
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* next = out.data();
  std::size_t outLeft = out.size();
  const std::size_t result = ::iconv(converter, &in, &inLeft, &next, &outLeft);
  ::iconv_close(converter);
  if (result == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

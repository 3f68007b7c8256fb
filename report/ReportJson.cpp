/*
 * Turns the battery figures into one JSON text. ReportJson at the end joins the sections, and each
 * section function returns a finished JSON value built from Object, Array and the small formatters
 * Quoted, Int, Real, Date and Time. Nothing checks the syntax afterwards, so it holds only while
 * every piece passed along is already valid JSON. A reading that is missing becomes null and its
 * key stays, so readers find the same keys in each row. No state is shared; the text is built by
 * value.
 */
#include "report/ReportJson.h"

#include "platform/Utf8.h"
#include "report/AppEnergyHtml.h"
#include "report/ReportSummary.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace report {
namespace {

// Health days are counted from 1970-01-01 in UTC: day 19723 times 86400 is 1704067200, which
// prints as 2024-01-01.
constexpr std::int64_t kSecondsPerDay = 86400;

// A name from a battery of an older release's history may hold any bytes;
// JSON is valid UTF-8.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  // The unsigned type matters: as signed char, the bytes of a non-ASCII letter would be negative,
  // pass the test below 0x20 and be escaped as control characters.
  for (const unsigned char c : platform::ValidUtf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Also takes plain integers, which convert to a filled optional; only an empty one gives null, so
// a real 0 stays 0.
std::string Int(const std::optional<std::int64_t>& value) {
  if (!value) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64, *value);
  return text;
}

// The format sets the precision and must yield a bare JSON number: with "%.0f", 7412.6 becomes
// 7413.
std::string Real(const std::optional<double>& value, const char* format = "%.1f") {
  if (!value) return "null";
  char text[48];
  std::snprintf(text, sizeof text, format, *value);
  return text;
}

// Keeps the first ten characters of the UTC time, the part before the T.
std::string Date(std::int64_t day) { return IsoTime(day * kSecondsPerDay).substr(0, 10); }

// Writes "key": value pairs in the order given.
class Object {
 public:
  // The value is pasted in as it is, so text must come through Quoted first, while numbers, null,
  // true, false and nested objects or arrays go in bare. Keys are not checked for duplicates.
  Object& Add(const char* key, const std::string& value) {
    m_text += m_text.empty() ? "{" : ", ";
    m_text += Quoted(key) + ": " + value;
    return *this;
  }
  // Adds the closing brace to a copy, leaving the collected text open.
  std::string Text() const { return m_text.empty() ? "{}" : m_text + "}"; }

 private:
  std::string m_text;
};

// Calls write for each row, which must return one JSON value. A length above 1 means something
// already follows the bracket: it decides the comma before a row and, at the end, whether the
// closing bracket gets its own line. No rows give []. The indent is fixed, so nested arrays are
// not set deeper; that is only white space.
template <typename Rows, typename Write>
std::string Array(const Rows& rows, Write write) {
  std::string text = "[";
  for (const auto& row : rows) text += (text.size() > 1 ? ",\n    " : "\n    ") + write(row);
  return text + (text.size() > 1 ? "\n  ]" : "]");
}

std::string Batteries(const BatteryFigures& f) {
  return Array(f.batteries, [](const BatteryRow& b) {
    return Object()
        .Add("id", Quoted(b.id))
        .Add("model", Quoted(b.model))
        .Add("design_mWh", Int(b.designMwh))
        .Add("full_mWh", Int(b.fullMwh))
        .Add("wear_percent", Real(b.wearPercent))
        .Add("cycle_count", Int(b.cycles))
        .Add("charge_limit_percent", b.limitPercent ? Int(*b.limitPercent) : "null")
        .Text();
  });
}

std::string Estimate(const EstimateNow& e) {
  return Object()
      .Add("state", Quoted(e.state))
      .Add("time_to_empty_s", Int(e.timeToEmptySeconds))
      .Add("time_to_full_s", Int(e.timeToFullSeconds))
      .Add("rate_mW", Real(e.rateMw, "%.0f"))
      .Add("percent", Real(e.percent))
      .Add("energy_mWh", Int(e.energyMwh))
      .Add("target_percent", Int(e.targetPercent))
      .Text();
}

// The whole section is null without a source or an end value; a missing start alone only makes
// start_percent null. Any source other than UPower is written as "kernel", so a new enum value
// needs its own case here.
std::string ChargeLimit(const ChargeLimitNow& limit) {
  if (limit.source == ChargeLimitSource::None || !limit.end) return "null";
  // Widens an optional int to the type Int takes, keeping empty as empty.
  const auto percent = [](const std::optional<int>& value) {
    return Int(value ? std::optional<std::int64_t>(*value) : std::nullopt);
  };
  return Object()
      .Add("source", Quoted(limit.source == ChargeLimitSource::UPower ? "upower" : "kernel"))
      .Add("on", limit.on ? "true" : "false")
      .Add("start_percent", percent(limit.start))
      .Add("end_percent", percent(limit.end))
      .Text();
}

std::string Time(const std::optional<std::int64_t>& utc) { return utc ? Quoted(IsoTime(*utc)) : "null"; }

std::string Sleeps(const BatteryFigures& f) {
  return Array(f.sleeps, [](const SleepSession& s) {
    return Object()
        .Add("start", Time(s.start))
        .Add("end", Time(s.end))
        .Add("duration_s", Int(s.durationSeconds))
        .Add("energy_before_mWh", Int(s.energyBeforeMwh))
        .Add("energy_after_mWh", Int(s.energyAfterMwh))
        .Add("drain_mW", Real(s.drainMw, "%.0f"))
        .Add("drain_percent_per_hour", Real(s.drainPercentPerHour, "%.2f"))
        .Add("on_mains", s.onMains ? "true" : "false")
        .Add("requested_by_gadget", s.requestedByGadget ? "true" : "false")
        .Text();
  });
}

std::string Health(const BatteryFigures& f) {
  return Array(f.health, [](const HealthDay& d) {
    return Object()
        .Add("date", Quoted(Date(d.day)))
        .Add("full_mWh", Int(d.fullMwh))
        .Add("design_mWh", Int(d.designMwh))
        .Add("cycle_count", Int(d.cycles))
        .Text();
  });
}

std::string Trend(const HealthTrend& t) {
  return Object()
      .Add("percent_per_year", Real(t.percentPerYear, "%.2f"))
      .Add("reaches_80_percent", t.reaches80Day ? Quoted(Date(*t.reaches80Day)) : "null")
      .Text();
}

std::string Profiles(const BatteryFigures& f) {
  return Array(f.profiles, [](const ProfileEnergy& p) {
    return Object()
        .Add("profile", Quoted(p.profile))
        .Add("hours_on_battery", Real(p.hoursOnBattery, "%.2f"))
        .Add("mean_mW", Real(p.meanMw, "%.0f"))
        .Add("runtime_full_h", Real(p.runtimeFullHours, "%.2f"))
        .Text();
  });
}

// The discharges are rendered first and then added as a finished array, so they must not pass
// through Quoted.
std::string Accuracy(const EstimateAccuracy& a) {
  const std::string discharges = Array(a.discharges, [](const DischargeAccuracy& d) {
    return Object()
        .Add("start", Time(d.start))
        .Add("steps", Int(d.steps))
        .Add("median_signed_error_percent", Real(d.medianSignedPercent))
        .Text();
  });
  return Object()
      .Add("runs", Int(a.runs))
      .Add("median_error_percent", Real(a.medianErrorPercent))
      .Add("worst_error_percent", Real(a.worstErrorPercent))
      .Add("median_signed_error_percent", Real(a.medianSignedPercent))
      .Add("discharges", discharges)
      .Text();
}

std::string Summary(const BatteryFigures& f) {
  const ReportSummary s = SummaryOf(f);
  // Built by hand to stay on one line: limits 60 and 80 give [60, 80]. The closing bracket is
  // added only where the array is handed to Add.
  std::string limits = "[";
  for (const int limit : s.limits) limits += (limits.size() > 1 ? ", " : "") + Int(limit);
  return Object()
      .Add("health_percent", Real(s.healthPercent))
      .Add("cycle_count", Int(s.cycles))
      .Add("typical_mW", Real(s.typicalMw, "%.0f"))
      .Add("runtime_full_h", Real(s.runtimeFullHours, "%.2f"))
      .Add("last_night_sleep_start", s.lastNight ? Time(s.lastNight->start) : "null")
      .Add("charge_limits_percent", limits + "]")
      .Add("critical_percent", Int(f.criticalPercent))
      .Text();
}

std::string AppLines(const AppPeriod& period) {
  return Array(period.lines, [](const AppLine& line) {
    return Object()
        .Add("name", Quoted(AppLineName(line)))
        .Add("desktop_id", line.desktopId.empty() ? "null" : Quoted(line.desktopId))
        .Add("hours_on_battery", Real(line.hoursOnBattery, "%.3f"))
        .Add("cpu_seconds", Real(line.cpuSeconds, "%.1f"))
        .Add("energy_mWh", Real(line.energyMwh, "%.1f"))
        .Add("share_percent", Real(line.sharePercent, "%.2f"))
        .Text();
  });
}

std::string Applications(const AppFigures& a) {
  return Object()
      .Add("today", AppLines(a.today))
      .Add("last_7_days", AppLines(a.lastSevenDays))
      .Add("last_discharge", AppLines(a.lastDischarge))
      .Text();
}

}  // namespace

// Date and Time both rest on this layout, and Date cuts it by position. Second 0 gives
// 1970-01-01T00:00:00Z.
std::string IsoTime(std::int64_t utcSeconds) {
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm utc{};
  char text[32] = "";
  // gmtime_r fills the local struct, not a shared one, and returns null when the year does not
  // fit; the text then stays empty.
  if (gmtime_r(&t, &utc)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The outer object is written out by hand to start each section on a new line. The comma sits in
// front of each key after the first, so a section added at the end needs its own leading comma.
std::string ReportJson(const BatteryFigures& f) {
  return "{\n  \"generated\": " + Quoted(IsoTime(f.generated)) + ",\n  \"summary\": " + Summary(f) +
         ",\n  \"batteries\": " + Batteries(f) + ",\n  \"estimate\": " + Estimate(f.estimate) +
         ",\n  \"charge_limit\": " + ChargeLimit(f.chargeLimit) + ",\n  \"sleeps\": " + Sleeps(f) +
         ",\n  \"health\": " + Health(f) + ",\n  \"health_trend\": " + Trend(f.trend) +
         ",\n  \"profiles\": " + Profiles(f) + ",\n  \"estimate_accuracy\": " + Accuracy(f.accuracy) +
         ",\n  \"applications\": " + Applications(f.applications) + "\n}\n";
}

}  // namespace report

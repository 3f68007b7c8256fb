// The battery report as JSON and as HTML, from a fixture history; the page
// as a real browser draws it.

#include "ReportFixture.h"
#include "platform/Clock.h"
#include "platform/Utf8.h"
#include "report/BatteryFigures.h"
#include "report/ReportHtml.h"
#include "report/ReportJson.h"
#include "report/ReportWriter.h"
#include "support/BrowserShot.h"
#include "support/InLanguage.h"
#include "support/JsonKeys.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace reportfixture;

using testsupport::Keys;

// Each TEST_F gets a history of its own: gtest builds a new object for every test and runs SetUp
// on it, so nothing written by one test reaches the next.
class ReportOutput : public testing::Test {
 protected:
  // The zone is fixed before anything is written or reported, because the tests compare whole
  // timestamps and dates. TZ belongs to the process, not to this object, and stays set afterwards,
  // so a test that needs another zone sets it itself, as the ninety-day one does.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The report is made half a minute after the time RichHistory returns. The figures expected in
    // the tests below depend on this moment as well as on the history.
    now = RichHistory(fixture) + 30;
  }
  Fixture fixture;
  std::int64_t now = 0;
};

// Each object's keys are compared as a whole set, so a key added, dropped or renamed in the JSON
// fails here and has to be changed in both places. The numbers checked are those RichHistory leads
// to.
TEST_F(ReportOutput, JsonHoldsEveryKeyAndNullForTheUnknown) {
  // JsonReport is called in two ways: this one gives back the text or nothing, while the one with
  // a string to fill returns an outcome that says why there is none.
  const auto text = report::JsonReport(fixture.Path(), now);
  ASSERT_TRUE(text);
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*text), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << *text;
  const QJsonObject root = document.object();
  EXPECT_EQ(Keys(root),
            (std::set<std::string>{"generated", "summary", "batteries", "estimate", "charge_limit", "sleeps", "health",
                                   "health_trend", "profiles", "estimate_accuracy", "applications"}));
  // On a const QJsonObject a missing key reads as undefined, which isNull() does not accept, so
  // this holds only if the key is there with an explicit null.
  EXPECT_TRUE(root["charge_limit"].isNull()) << "none given";
  // A history without the applications' rows: each period an empty list.
  const QJsonObject applications = root["applications"].toObject();
  EXPECT_EQ(Keys(applications), (std::set<std::string>{"today", "last_7_days", "last_discharge"}));
  for (const QString& period : applications.keys()) EXPECT_EQ(applications[period].toArray().size(), 0);
  EXPECT_EQ(root["generated"].toString().toStdString(), report::IsoTime(now));

  const QJsonArray batteries = root["batteries"].toArray();
  // Fatal, unlike the EXPECTs, since batteries[0] below needs an element to be there.
  ASSERT_EQ(batteries.size(), 1);
  const QJsonObject battery = batteries[0].toObject();
  EXPECT_EQ(Keys(battery), (std::set<std::string>{"id", "model", "design_mWh", "full_mWh", "wear_percent",
                                                  "cycle_count", "charge_limit_percent"}));
  // The id is the serial number the battery reports, as the test of names further down shows with
  // serials of its own.
  EXPECT_EQ(battery["id"].toString(), "12345");
  EXPECT_EQ(battery["model"].toString(), "45N1001");
  EXPECT_EQ(battery["design_mWh"].toInteger(), kDesignMwh);
  EXPECT_EQ(battery["full_mWh"].toInteger(), 49405);  // of the latest sample
  // Wear is the part of the design energy that is gone, 1 - 49405 / kDesignMwh, in percent. The
  // summary's health is the same figure seen from the other side, 100 - 13.4.
  EXPECT_NEAR(battery["wear_percent"].toDouble(), 13.4, 0.05);
  EXPECT_EQ(battery["cycle_count"].toInteger(), 100);

  const QJsonObject estimate = root["estimate"].toObject();
  EXPECT_EQ(Keys(estimate), (std::set<std::string>{"state", "time_to_empty_s", "time_to_full_s", "rate_mW", "percent",
                                                   "energy_mWh", "target_percent"}));
  EXPECT_EQ(estimate["state"].toString(), "discharging");
  EXPECT_GT(estimate["time_to_empty_s"].toInteger(), 0);
  EXPECT_TRUE(estimate["time_to_full_s"].isNull());
  // The sign tells the direction: energy leaving the battery is negative here, though mean_mW of
  // the profiles below is positive for the same discharging.
  EXPECT_NEAR(estimate["rate_mW"].toDouble(), -3600, 400);
  // 38 860 of 49 405 mWh, the time left to the critical level of 5 %.
  EXPECT_EQ(estimate["energy_mWh"].toInteger(), 38860);
  // 38860 / 49405 is 78.66 %. The tolerance leaves no room for the unrounded value, so the JSON
  // has to hold it rounded to one decimal.
  EXPECT_NEAR(estimate["percent"].toDouble(), 78.7, 1e-9);
  EXPECT_EQ(estimate["target_percent"].toInt(), 5);
  // 5 % of 49405 is 2470.25 mWh, which leaves 36389.75 mWh to use. Dividing by 3600 mW gives 10.1
  // hours and the second 3600 turns them into seconds, about 36390. Ten minutes either way are
  // allowed because the estimated rate itself may differ from 3600.
  EXPECT_NEAR(estimate["time_to_empty_s"].toDouble(), (38860 - 2470.25) / 3600.0 * 3600, 600);

  const QJsonArray sleeps = root["sleeps"].toArray();
  ASSERT_EQ(sleeps.size(), 2);
  for (const auto& value : sleeps) {
    EXPECT_EQ(Keys(value.toObject()),
              (std::set<std::string>{"start", "end", "duration_s", "energy_before_mWh", "energy_after_mWh", "drain_mW",
                                     "drain_percent_per_hour", "on_mains", "requested_by_gadget"}));
  }
  const QJsonObject night = sleeps[0].toObject();
  EXPECT_EQ(night["start"].toString(), "2027-04-30T12:00:00Z");
  EXPECT_EQ(night["end"].toString(), "2027-04-30T18:00:00Z");
  EXPECT_EQ(night["duration_s"].toInteger(), 21600);
  EXPECT_EQ(night["energy_before_mWh"].toInteger(), 40000);
  EXPECT_EQ(night["energy_after_mWh"].toInteger(), 39000);
  // 1000 mWh lost in 6 hours is 166.7 mW, rounded to a whole number.
  EXPECT_EQ(night["drain_mW"].toInteger(), 167);
  // 1000 of 49405 mWh is 2.02 %, over 6 hours 0.337 % an hour, and two decimals are kept.
  EXPECT_NEAR(night["drain_percent_per_hour"].toDouble(), 0.34, 1e-9);  // of 49405 mWh
  EXPECT_FALSE(night["on_mains"].toBool());
  EXPECT_TRUE(night["requested_by_gadget"].toBool());
  const QJsonObject onMains = sleeps[1].toObject();
  EXPECT_TRUE(onMains["on_mains"].toBool());
  EXPECT_FALSE(onMains["requested_by_gadget"].toBool());
  EXPECT_EQ(onMains["energy_after_mWh"].toInteger(), 45000);
  // With the mains in, the change in energy says nothing about what sleeping costs, so both drains
  // are null rather than zero or a negative number.
  EXPECT_TRUE(onMains["drain_mW"].isNull());
  EXPECT_TRUE(onMains["drain_percent_per_hour"].isNull());

  const QJsonArray health = root["health"].toArray();
  // One entry a day from 2027-01-01: 31 + 28 + 31 + 30 days end on 2027-04-30, the day the trend
  // is reckoned from.
  ASSERT_EQ(health.size(), 120);
  const QJsonObject day = health[0].toObject();
  EXPECT_EQ(Keys(day), (std::set<std::string>{"date", "full_mWh", "design_mWh", "cycle_count"}));
  EXPECT_EQ(day["date"].toString(), "2027-01-01");
  EXPECT_EQ(day["full_mWh"].toInteger(), 50000);
  const QJsonObject trend = root["health_trend"].toObject();
  EXPECT_EQ(Keys(trend), (std::set<std::string>{"percent_per_year", "reaches_80_percent"}));
  EXPECT_NEAR(trend["percent_per_year"].toDouble(), -3.2, 0.01);
  // 758 days after 2027-04-30.
  EXPECT_EQ(trend["reaches_80_percent"].toString(), "2029-05-27");

  const QJsonArray profiles = root["profiles"].toArray();
  ASSERT_EQ(profiles.size(), 2);
  for (const auto& value : profiles) {
    EXPECT_EQ(Keys(value.toObject()),
              (std::set<std::string>{"profile", "hours_on_battery", "mean_mW", "runtime_full_h"}));
  }
  // The profiles are read by position, so their order counts too: power-saver comes before
  // balanced.
  EXPECT_EQ(profiles[0].toObject()["profile"].toString(), "power-saver");
  EXPECT_NEAR(profiles[0].toObject()["mean_mW"].toDouble(), 3000, 0.5);
  EXPECT_EQ(profiles[1].toObject()["profile"].toString(), "balanced");
  EXPECT_NEAR(profiles[1].toObject()["mean_mW"].toDouble(), 3600, 0.5);
  // The full energy of the latest sample over the profile's mean power: 49405 mWh at 3600 mW last
  // 13.7 hours.
  EXPECT_NEAR(profiles[1].toObject()["runtime_full_h"].toDouble(), 49405.0 / 3600, 0.01);

  const QJsonObject accuracy = root["estimate_accuracy"].toObject();
  EXPECT_EQ(Keys(accuracy), (std::set<std::string>{"runs", "median_error_percent", "worst_error_percent",
                                                   "median_signed_error_percent", "discharges"}));
  EXPECT_EQ(accuracy["runs"].toInt(), 3);
  // isDouble() is true for a number and false for null, so these three check that the errors are
  // known, not how large they are.
  EXPECT_TRUE(accuracy["median_error_percent"].isDouble());
  EXPECT_TRUE(accuracy["worst_error_percent"].isDouble());
  EXPECT_TRUE(accuracy["median_signed_error_percent"].isDouble());
  const QJsonArray discharges = accuracy["discharges"].toArray();
  ASSERT_EQ(discharges.size(), 3);
  EXPECT_EQ(Keys(discharges[0].toObject()), (std::set<std::string>{"start", "steps", "median_signed_error_percent"}));

  const QJsonObject summary = root["summary"].toObject();
  EXPECT_EQ(Keys(summary),
            (std::set<std::string>{"health_percent", "cycle_count", "typical_mW", "runtime_full_h",
                                   "last_night_sleep_start", "charge_limits_percent", "critical_percent"}));
  EXPECT_NEAR(summary["health_percent"].toDouble(), 100 - 13.4, 0.05);
  // The battery's own entry above says 100. The fixture keeps the two counts apart, so a report
  // that put one in the other's place fails.
  EXPECT_EQ(summary["cycle_count"].toInteger(), 139);
  // The start of the sleep on battery, sleeps[0] above, and not of the one spent on mains.
  EXPECT_EQ(summary["last_night_sleep_start"].toString(), "2027-04-30T12:00:00Z");
  // Without limits this is an empty list, where charge_limit at the top level is null.
  EXPECT_TRUE(summary["charge_limits_percent"].toArray().isEmpty());
  EXPECT_EQ(summary["critical_percent"].toInt(), 5);
}

// The names a battery tells go into the page and the JSON as text: markup
// stays text, and bytes that are not UTF-8 (a history of an older release
// kept them as the driver gave them) become U+FFFD.
TEST(ReportNames, MarkupStaysTextAndEveryByteIsValidUtf8) {
  struct Case {
    const char* name;
    std::string model, serial;
    std::string escapedModel;  // as the page holds it
    std::string jsonModel;     // as the JSON holds it, decoded
  };
  // The bad bytes differ in kind: E9 opens a sequence of three bytes that a space breaks off, FF
  // never occurs in UTF-8, and ED A0 80 would encode a surrogate, which UTF-8 forbids. EF BF BD is
  // U+FFFD itself. The quoted serial would close an attribute and open a tag if it were put into
  // the page as it is.
  const Case cases[] = {
      {"markup in the model", "<b>45N1001</b> & <script>x()</script>", "ok",
       "&lt;b&gt;45N1001&lt;/b&gt; &amp; &lt;script&gt;", "<b>45N1001</b> & <script>x()</script>"},
      {"quotes in the serial", "45N1001", "\"><img src=x>", "45N1001", "45N1001"},
      {"Latin-1 in the model", "Caf\xE9 \xFF", "1", "Caf\xEF\xBF\xBD \xEF\xBF\xBD", "Caf\xEF\xBF\xBD \xEF\xBF\xBD"},
      {"a surrogate in the serial", "45N1001", "\xED\xA0\x80", "45N1001", "45N1001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new history for each case, so that batteries[0] is the battery of this case and no other.
    Fixture fixture;
    history::Sample s = Discharge(kT0, 40000, 8000, "balanced");
    s.battery = {c.model, c.serial, kDesignMwh};
    fixture.Write({s});
    const std::int64_t now = kT0 + 60;
    std::string json;
    ASSERT_EQ(report::JsonReport(fixture.Path(), now, json), report::ReportOutcome::Written);
    // Checked on the bytes as written, before Qt decodes them into its own strings.
    EXPECT_TRUE(platform::IsValidUtf8(json));
    QJsonParseError error{};
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
    const QJsonObject battery = root["batteries"].toArray()[0].toObject();
    EXPECT_EQ(battery["model"].toString().toStdString(), c.jsonModel);
    EXPECT_EQ(battery["id"].toString().toStdString(), platform::ValidUtf8(c.serial));

    testsupport::TempDir out;
    ASSERT_EQ(report::WriteHtmlReport(fixture.Path(), out / "report.html", now), report::ReportOutcome::Written);
    const std::string html = testsupport::ReadFile(out / "report.html");
    EXPECT_TRUE(platform::IsValidUtf8(html));
    EXPECT_NE(html.find(c.escapedModel), std::string::npos);
    // These searches cover the whole page, not just the names, so they also require that the page
    // uses no such tag itself. Bold text or an image added to the report's own markup would fail
    // here.
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
  }
}

// The limit in force comes from the caller (the history does not keep it):
// in the JSON with its source, in the page's estimate table.
TEST_F(ReportOutput, TheChargeLimitInForceIsInBothWritings) {
  struct Case {
    const char* name;
    ChargeLimitNow limit;
    const char* json;  // the object as the document gives it back
    const char* row;   // the page's cell
  };
  // One case has a start and is on, the other has no start and is off. Without a start the JSON
  // holds null and the page shows the end alone instead of a range. オン is on, オフ is off.
  const Case cases[] = {
      {"UPower's, on",
       {ChargeLimitSource::UPower, {"/d/BAT0"}, true, 75, 80},
       R"({"end_percent":80,"on":true,"source":"upower","start_percent":75})",
       "75–80 % (オン)"},
      {"the kernel's, off at 100",
       {ChargeLimitSource::Kernel, {}, false, std::nullopt, 100},
       R"({"end_percent":100,"on":false,"source":"kernel","start_percent":null})",
       "100 % (オフ)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = report::JsonReport(fixture.Path(), now, c.limit);
    ASSERT_TRUE(text);
    const QJsonObject limit =
        QJsonDocument::fromJson(QByteArray::fromStdString(*text)).object()["charge_limit"].toObject();
    // QJsonObject keeps its keys sorted, so the compact text has one fixed order and can be
    // compared as a string, whatever order the report wrote them in.
    EXPECT_EQ(QJsonDocument(limit).toJson(QJsonDocument::Compact).toStdString(), c.json);
    testsupport::TempDir out;
    // The limit comes after the days of minute samples in the parameter list, so the usual
    // retention has to be spelled out to reach it.
    ASSERT_EQ(
        report::WriteHtmlReport(fixture.Path(), out.Path() / "r.html", now, history::Retention{}.minuteDays, c.limit),
        report::ReportOutcome::Written);
    const std::string html = testsupport::ReadFile(out.Path() / "r.html");
    // The heading and its cell are matched as one piece of markup, so the value has to stand in
    // the row of the charge limit and not just anywhere on the page.
    EXPECT_NE(html.find("<th>充電の上限</th><td class=\"n\">" + std::string(c.row) + "</td>"), std::string::npos);
  }
}

// Asking for a report on an empty folder must not leave a database there, which SQLite's default
// way of opening, read, write and create, can do.
TEST_F(ReportOutput, NoHistoryIsNoReport) {
  testsupport::TempDir empty;
  EXPECT_FALSE(report::JsonReport(empty / "history.sqlite", now));
  EXPECT_EQ(report::WriteHtmlReport(empty / "history.sqlite", empty / "out.html", now),
            report::ReportOutcome::NoHistory);
  EXPECT_FALSE(std::filesystem::exists(empty / "history.sqlite"));
}

// The page has to work when it is opened alone and offline. The search for http: is plain text, so
// the inline charts cannot carry an xmlns attribute either, which HTML does not need.
TEST_F(ReportOutput, HtmlNeedsNothingFromElsewhere) {
  testsupport::TempDir out;
  ASSERT_EQ(report::WriteHtmlReport(fixture.Path(), out / "report.html", now), report::ReportOutcome::Written);
  const std::string html = testsupport::ReadFile(out / "report.html");
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("http:"), std::string::npos);
  EXPECT_EQ(html.find("https:"), std::string::npos);
  EXPECT_EQ(html.find("url("), std::string::npos);
  EXPECT_EQ(html.find("<link"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_EQ(html.find("@import"), std::string::npos);
  // The charge and rate, health, sleep, profile and accuracy charts.
  std::size_t charts = 0;
  // Starting one past the last hit moves the search on; from the hit itself it would find the same
  // chart forever.
  for (std::size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1)) ++charts;
  EXPECT_EQ(charts, 6u);
  EXPECT_NE(html.find("@media print"), std::string::npos);
  // Matched as exact text: a space after the colon in the style would fail this though browsers
  // read it the same.
  EXPECT_NE(html.find("prefers-color-scheme:dark"), std::string::npos);
}

// The page as a user reads it: the summary first, columns named for what
// they hold, profiles named as the panel names them (one the panel does not
// know as its name, escaped), the last fourteen sleeps of ninety, and every
// time in a zone the page names.
TEST(ReportPage, SaysWhatItsFiguresAre) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  Fixture fixture;
  std::int64_t now = NinetyDays(fixture);
  std::vector<history::Record> odd;
  // 45 samples a minute apart make 44 minutes, less the first two after a change of profile 42,
  // which is over the half hour a profile needs for a mean. The energy falls by 100 mWh a minute,
  // as 6000 mW does.
  for (int m = 0; m < 45; ++m) {
    history::Sample s = Discharge(now + 60 + m * 60, 30000 - 100 * m, 6000, "<b>turbo</b>");
    s.endThreshold = 80;
    odd.push_back(s);
  }
  fixture.Write(odd);
  // One minute after the last of the odd samples, which lies at 60 + 44 * 60, so they are the
  // latest the report sees.
  now += 60 + 45 * 60;
  const auto figures = report::FiguresOf(fixture.Load(0, now + 1), now);
  ASSERT_TRUE(figures);
  const std::string html = report::ReportHtml(*figures);
  const auto has = [&html](const char* text) { return html.find(text) != std::string::npos; };
  // The summary has to come before the estimate. If it were missing, find would give npos, the
  // largest value, and this would fail as well.
  EXPECT_LT(html.find("概要"), html.find("現在の見積もり"));
  for (const char* text : {"シリアル番号", "充電の上限", "<td class=\"n\">80 %</td>", "時刻は UTC+00:00",
                           "時刻 (UTC+00:00)", "<td>省電力</td>", "<td>バランス</td>", "<td>高パフォーマンス</td>",
                           "&lt;b&gt;turbo&lt;/b&gt;", "直近 14 回を新しい順に示します (全 90 回", "週ごとのまとめ",
                           "長め", "5 % まで", "電源につないだ", "電源を外した", "0 W"})
    EXPECT_TRUE(has(text)) << text;
  // What the reader must not meet: markup from a profile's name, the internal name of a profile
  // the panel has words for, and the vague labels 名前 (name) and その他 (other).
  for (const char* text : {"<b>turbo</b>", "<td>power-saver</td>", ">名前<", ">その他<"})
    EXPECT_FALSE(has(text)) << text;
  std::size_t sleepRows = 0;
  const std::size_t table = html.find("<table>", html.find("直近 14 回"));
  const std::size_t end = html.find("</table>", table);
  // Only rows that begin with a td count, so a heading row of th cells is left out. When no row is
  // left, find gives npos, which is not below end, and the loop stops.
  for (std::size_t at = html.find("<tr><td>", table); at < end; at = html.find("<tr><td>", at + 1)) ++sleepRows;
  EXPECT_EQ(sleepRows, 14u);
}

TEST_F(ReportOutput, ChromiumDrawsTheChartsInLightAndDarkThemes) {
  if (!testsupport::HasChromium()) GTEST_SKIP() << "chromium is not installed";
  testsupport::TempDir out;
  ASSERT_EQ(report::WriteHtmlReport(fixture.Path(), out / "report.html", now), report::ReportOutcome::Written);
  struct Theme {
    bool dark;
    QColor background, discharging, charging, bars, sleeps;
  };
  // The page's own colours, written out a second time: a colour changed in the report's style has
  // to be changed here too.
  const Theme themes[] = {
      {false, QColor("#ffffff"), QColor("#d9480f"), QColor("#2b8a3e"), QColor("#1c7ed6"), QColor("#0c8599")},
      {true, QColor("#16181b"), QColor("#ff922b"), QColor("#69db7c"), QColor("#74c0fc"), QColor("#66d9e8")},
  };
  // One page serves both themes. Only the browser is told light or dark, so this also tests that
  // the page's media query takes effect.
  for (const Theme& theme : themes) {
    SCOPED_TRACE(theme.dark ? "dark" : "light");
    const QImage shot =
        testsupport::ChromiumScreenshot(out / "report.html", out / (theme.dark ? "dark.png" : "light.png"), theme.dark);
    ASSERT_FALSE(shot.isNull());
    // A pixel near the corner, where nothing but the page's background is drawn.
    EXPECT_EQ(shot.pixelColor(2, 2), theme.background);
    // The charge line is drawn in both its colours, the bars as areas.
    EXPECT_GT(testsupport::PixelsNear(shot, theme.discharging), 300);
    EXPECT_GT(testsupport::PixelsNear(shot, theme.charging), 100);
    EXPECT_GT(testsupport::PixelsNear(shot, theme.bars), 2000);
    // The one sleep on battery: a bar of its own colour.
    EXPECT_GT(testsupport::PixelsNear(shot, theme.sleeps), 1000);
  }
}

}  // namespace

namespace {

// Ninety days of use as a real browser draws them, in each language and
// theme: the page's own background, the charge in its colours, the rate,
// the marks of the mains and the bars of the estimates that ran long and
// short. With LUMIVEX_REPORT_SHOTS=FOLDER the pictures stay there, to be
// looked at.
class NinetyDayReport : public testing::TestWithParam<language::Language> {};

TEST_P(NinetyDayReport, ChromiumDrawsEveryPartInBothThemes) {
  if (!testsupport::HasChromium()) GTEST_SKIP() << "chromium is not installed";
  ::setenv("TZ", "Asia/Tokyo", 1);
  ::tzset();
  // A named object, so that it lasts to the end of the test; a temporary would be gone before the
  // page is written.
  const testsupport::InLanguage language(GetParam());
  Fixture fixture;
  // 9 * 3600 is Tokyo's offset from UTC in seconds and goes with the TZ set above; the two have to
  // be changed together.
  const std::int64_t now = NinetyDays(fixture, 9 * 3600) + 30;
  testsupport::TempDir out;
  ASSERT_EQ(report::WriteHtmlReport(fixture.Path(), out / "report.html", now), report::ReportOutcome::Written);
  // Null when the variable is not set, and then nothing is kept. The folder has to exist already:
  // copy_file makes none and throws if it cannot write.
  const char* kept = std::getenv("LUMIVEX_REPORT_SHOTS");
  const std::string name = GetParam() == language::Language::English ? "en" : "ja";
  if (kept)
    std::filesystem::copy_file(out / "report.html", std::filesystem::path(kept) / ("report-" + name + ".html"),
                               std::filesystem::copy_options::overwrite_existing);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const std::filesystem::path png = out / (dark ? "dark.png" : "light.png");
    const QImage shot = testsupport::ChromiumScreenshot(out / "report.html", png, dark, 6000);
    ASSERT_FALSE(shot.isNull());
    if (kept)
      std::filesystem::copy_file(png,
                                 std::filesystem::path(kept) / ("report-" + name + (dark ? "-dark.png" : "-light.png")),
                                 std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(shot.pixelColor(2, 2), dark ? QColor("#16181b") : QColor("#ffffff"));
    EXPECT_GT(testsupport::PixelsNear(shot, dark ? QColor("#ff922b") : QColor("#d9480f")), 300);
    EXPECT_GT(testsupport::PixelsNear(shot, dark ? QColor("#69db7c") : QColor("#2b8a3e")), 300);
    EXPECT_GT(testsupport::PixelsNear(shot, dark ? QColor("#74c0fc") : QColor("#1c7ed6")), 300);
    EXPECT_GT(testsupport::PixelsNear(shot, dark ? QColor("#ffa94d") : QColor("#e8590c")), 200);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, NinetyDayReport,
                         testing::Values(language::Language::Japanese, language::Language::English),
                         [](const testing::TestParamInfo<language::Language>& p) {
                           // gtest needs a different name for each parameter, of letters, digits
                           // and underscores only. A third language would come out as Japanese
                           // here, and as ja in the file names above, so both need a case of their
                           // own for it.
                           return std::string(p.param == language::Language::English ? "English" : "Japanese");
                         });

}  // namespace

namespace {

// A charge at 30 W from `fromWh` of 50 Wh to 35 Wh, then 5 W to the limit of
// 80 %; a sample a minute, held at the limit for a minute at the end.
std::int64_t SlowTaperCharge(std::vector<history::Record>& records, std::int64_t t, double fromWh,
                             double untilWh = 40) {
  // At 30 W a minute adds 0.5 Wh, at 5 W a twelfth of one. From 10 Wh that is 50 minutes to 35 Wh
  // and about 60 more to 40.
  for (double wh = fromWh; wh < untilWh; t += 60) {
    const double w = wh < 35 ? 30 : 5;
    history::Sample s = Charge(t, std::llround(wh * 1000));
    s.powerMw = std::llround(w * 1000);
    s.endThreshold = 80;
    records.push_back(s);
    wh += w / 60;
  }
  // Only a charge that gets to the limit of 40 Wh, 80 % of 50, ends in a held sample. One stopped
  // earlier simply breaks off, still charging.
  if (untilWh >= 40) {
    history::Sample held = Charge(t, 40000);
    held.status = "Not charging";
    held.powerMw = 0;
    held.endThreshold = 80;
    records.push_back(held);
  }
  // The minute after the last charging sample, when the battery would hold untilWh. The held
  // sample, if there is one, lies at this same time.
  return t;
}

// The report's estimate now is the gadget's: it learns from the same days
// of history, here that charging slows to a crawl from 70 %.
TEST(ReportEstimate, FollowsTheEarlierChargesAsTheGadgetDoes) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  Fixture fixture;
  std::vector<history::Record> records;
  SlowTaperCharge(records, kT0, 10);
  SlowTaperCharge(records, kT0 + kDay, 12);
  // Stops at 25 Wh, 20 minutes in and well before the slow part. This charge has shown nothing but
  // 30 W, so the slowing can only be known from the two earlier days.
  const std::int64_t now = SlowTaperCharge(records, kT0 + 2 * kDay, 15, 25);
  fixture.Write(records);
  const auto figures = report::FiguresOf(fixture.Load(0, now + 1), now);
  ASSERT_TRUE(figures);
  ASSERT_EQ(figures->estimate.state, "charging");
  ASSERT_TRUE(figures->estimate.timeToFullSeconds);
  // From 50 %: 10 Wh at 30 W, then 5 Wh at 5 W; the taper a charge without
  // earlier ones would assume says less than 40 minutes.
  EXPECT_NEAR(*figures->estimate.timeToFullSeconds / 60.0, 20 + 60, 3);
}

}  // namespace

// The report's energy per application: today, the last 7 days and the last
// discharge from the hourly rows, in the JSON and the page, every line's
// name as text, shares adding up to 100 % and energies to the period's.

#include "ReportFixture.h"
#include "platform/Utf8.h"
#include "report/AppFigures.h"
#include "report/ReportJson.h"
#include "report/ReportWriter.h"
#include "support/JsonKeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <map>

namespace {

using namespace reportfixture;
namespace apps = history::apps;

constexpr std::int64_t kHour = 3600;
// A name with tags, an ampersand, quotes and the byte 0xFF, which cannot occur in UTF-8: the page
// has to escape it, and both outputs have to replace the bad byte.
const std::string kMarkup = "<script>x()</script> & \"Co\" \xFF";

// The second field is t rounded down to its hour, the third the start of the discharge the window
// belongs to. A window at 10:01 of the discharge begun at 08:00 thus gets the hour 10:00 but keeps
// 08:00 as its discharge.
history::AppWindow Window(std::int64_t t, std::int64_t discharge, std::vector<history::AppShare> shares) {
  return {t, t - t % kHour, discharge, std::move(shares), std::nullopt};
}

class AppReport : public testing::Test {
 protected:
  // The zone is process-wide. With UTC, local midnight falls on a multiple of kDay, so the times
  // below land in the periods meant for them.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::int64_t today = kT0 + 10 * kDay;
    now = today + 12 * kHour;
    // One discharge lies before the last seven days, one inside them, and two fall today, of which
    // the one from 11:00 is the last discharge.
    const std::int64_t old = today - 9 * kDay, recent = today - 3 * kDay, morning = today + 8 * kHour,
                       last = today + 11 * kHour;
    // The last two numbers of a share are CPU milliseconds and µWh: Firefox's 3000 and 300 of
    // today come out as 3.3 s and 3.3 mWh.
    fixture.Write(
        {Discharge(now - 60, 30000, 8000, "balanced"),
         Window(old + 60, old, {{"firefox.desktop", "Firefox", 60, 9000, 50000}}),
         Window(recent + 60, recent, {{apps::kIdleId, "", 60, 0, 2000}, {"firefox.desktop", "Firefox", 60, 100, 1000}}),
         Window(morning + 60, morning,
                {{apps::kIdleId, "", 60, 0, 1000},
                 {"firefox.desktop", "Firefox", 60, 3000, 3000},
                 {"", kMarkup, 60, 500, 500},
                 {apps::kOtherId, "", 60, 200, 200}}),
         Window(morning + 2 * kHour + 60, morning, {{"firefox.desktop", "Firefox", 60, 300, 300}}),
         Window(last + 60, last, {{apps::kIdleId, "", 60, 0, 100}, {"", "emacs", 60, 400, 400}})});
  }
  // A failed expectation does not stop here: a report that cannot be parsed gives an empty object,
  // and the caller's check of the line count then fails.
  QJsonObject Applications() {
    std::string json;
    EXPECT_EQ(report::JsonReport(fixture.Path(), now, json), report::ReportOutcome::Written);
    EXPECT_TRUE(platform::IsValidUtf8(json));
    QJsonParseError error{};
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return root["applications"].toObject();
  }

  Fixture fixture;
  std::int64_t now = 0;
};

// Each period's lines: the applications by their energy, the idle, the rest.
TEST_F(AppReport, TodayTheLastSevenDaysAndTheLastDischarge) {
  const QJsonObject applications = Applications();
  struct Expected {
    const char* period;
    std::vector<std::pair<std::string, double>> lines;  // name (or the line's id), mWh
  };
  // Over seven days Firefox has 1.0 + 3.0 + 0.3 = 4.3 mWh; the 50 mWh of nine days ago must not
  // count. Idle stays behind the applications even where it used more, as today with 1.1 against
  // 0.5.
  const Expected expected[] = {
      {"today", {{"Firefox", 3.3}, {kMarkup, 0.5}, {"emacs", 0.4}, {"idle", 1.1}, {"other", 0.2}}},
      {"last_7_days", {{"Firefox", 4.3}, {kMarkup, 0.5}, {"emacs", 0.4}, {"idle", 3.1}, {"other", 0.2}}},
      {"last_discharge", {{"emacs", 0.4}, {"idle", 0.1}}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.period);
    const QJsonArray lines = applications[e.period].toArray();
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(e.lines.size()));
    // The total comes from the expected lines, not from the report: today it is 5.5 mWh, so
    // Firefox's share is 60 %.
    double shares = 0, energy = 0, total = 0;
    for (const auto& [name, mwh] : e.lines) total += mwh;
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QJsonObject line = lines[i].toObject();
      EXPECT_EQ(testsupport::Keys(line), (std::set<std::string>{"name", "desktop_id", "hours_on_battery", "cpu_seconds",
                                                                "energy_mWh", "share_percent"}));
      const std::string id = line["desktop_id"].isNull() ? "" : line["desktop_id"].toString().toStdString();
      // Idle and the rest are known by their id, since their name is a text for display.
      const std::string shown = id == "idle" || id == "other" ? id : line["name"].toString().toStdString();
      const auto& [name, mwh] = e.lines[static_cast<std::size_t>(i)];
      EXPECT_EQ(shown, name == kMarkup ? platform::ValidUtf8(kMarkup) : name) << i;
      EXPECT_NEAR(line["energy_mWh"].toDouble(), mwh, 1e-6) << name;
      EXPECT_NEAR(line["share_percent"].toDouble(), mwh / total * 100, 0.01) << name;
      shares += line["share_percent"].toDouble();
      energy += line["energy_mWh"].toDouble();
      if (name == "Firefox") {
        EXPECT_EQ(id, "firefox.desktop");
      }
      if (name == "emacs") {
        EXPECT_TRUE(line["desktop_id"].isNull());
      }
      if (id == "idle") {
        EXPECT_FALSE(line["name"].toString().isEmpty());
      }
    }
    // Five lines, each allowed to be off by 0.01, add up to this tolerance.
    EXPECT_NEAR(shares, 100.0, 0.05);
    EXPECT_NEAR(energy, total, 1e-6);
  }
  const QJsonObject firefox = applications["today"].toArray()[0].toObject();
  EXPECT_NEAR(firefox["cpu_seconds"].toDouble(), 3.3, 1e-9);
  // Two windows of 60 s each.
  EXPECT_NEAR(firefox["hours_on_battery"].toDouble(), 120.0 / 3600, 1e-3);
}

TEST_F(AppReport, ThePageShowsEachPeriodWithItsChartAndNamesAsText) {
  testsupport::TempDir out;
  ASSERT_EQ(report::WriteHtmlReport(fixture.Path(), out / "report.html", now), report::ReportOutcome::Written);
  const std::string html = testsupport::ReadFile(out / "report.html");
  EXPECT_TRUE(platform::IsValidUtf8(html));
  const std::size_t section = html.find("アプリごとの電力");
  ASSERT_NE(section, std::string::npos);
  // Runs to the end of the page, so a chart added after this section would be counted below too.
  const std::string part = html.substr(section);
  for (const char* heading : {"今日", "過去 7 日間", "前回の放電", "待機", "システムとその他", "0.0033 Wh"})
    EXPECT_NE(part.find(heading), std::string::npos) << heading;
  std::size_t charts = 0;
  for (std::size_t at = part.find("<svg"); at != std::string::npos; at = part.find("<svg", at + 1)) ++charts;
  EXPECT_EQ(charts, 3u);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  // Stops before the quotes and the invalid byte, whose written form is not pinned here.
  EXPECT_NE(part.find("&lt;script&gt;x()&lt;/script&gt; &amp; "), std::string::npos);
}

TEST(AppReportPeriods, ADayStartsAtLocalMidnight) {
  ::setenv("TZ", "Asia/Kolkata", 1);  // UTC+5:30: its hours start at half past
  ::tzset();
  const std::int64_t noonUtc = kT0 + 12 * kHour;
  // 17:30 there, the day begun at 18:30 UTC the day before.
  EXPECT_EQ(report::LocalDayStart(noonUtc), kT0 - 5 * kHour - 1800);
  // The second argument goes back whole local days: 6 gives the start of seven days that include
  // today.
  EXPECT_EQ(report::LocalDayStart(noonUtc, 6), kT0 - 5 * kHour - 1800 - 6 * kDay);
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

}  // namespace

// The clipboard report, byte for byte in code page 932.

#include "battery/MesureReport.h"
#include "battery/fixtures/MesureFixtures.h"
#include "support/InLanguage.h"

#include <gtest/gtest.h>

namespace {

using mesuretest::MesureOf;
using mesuretest::ReadingOf;

// The labels in code page 932, each with its ideographic space (81 40).
const std::string kElapsed = "\x8c\x6f\x89\xdf\x8e\x9e\x8a\xd4\x81\x40";  // 経過時間
const std::string kTotal = "\x91\x8d\x95\xcf\x89\xbb\x97\xca\x81\x40";    // 総変化量
// The slash ends the escape before it: a hex escape takes in every hex digit that follows, so a
// digit or a letter from a to f there would change the byte.
const std::string kPerHour = "\x95\xcf\x89\xbb\x97\xca/h\x81\x40";        // 変化量/h

std::string Report932(const BatteryMesure& m) {
  const std::optional<std::string> bytes = ToCodePage932(MesureReport(m));
  // A refused conversion is recorded here without ending the test, and the empty string returned
  // below then fails the caller's comparison as well.
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

TEST(MesureReport, BytesOfEveryLine) {
  struct Case {
    const char* name;
    BatteryMesure mesure;
    std::string expected;
  };
  // Per-hour figures are the change divided by the hours: -2499 mWh over 9000 s is -2499 / 2.5 =
  // -999.6, cut to -999, while percentages are rounded to two places, -2.2213 to -2.22. Seconds
  // are dropped from the elapsed time, and its hours run on past 24. A negative time turns the
  // zero percentage rate into -0.00. The last row needs more than 32 bits: 2147483647 * 3600 =
  // 7730941129200.
  const Case cases[] = {
      {"an hour and a half, 4500 mWh of 45000 lost",
       MesureOf(Measuring, 5400, ReadingOf(45000, 45000, 45000), ReadingOf(40500, 45000)),
       kElapsed + "01:30\r\n" + kTotal + "-4500 mWh ( -10.00% )\r\n" + kPerHour + "-3000 mWh/h ( -6.67%/h )\r\n"},
      {"999.6 mWh per hour is truncated, not rounded",
       MesureOf(Measuring, 9000, ReadingOf(45000, 45000, 45000), ReadingOf(42501, 45000)),
       kElapsed + "02:30\r\n" + kTotal + "-2499 mWh ( -5.55% )\r\n" + kPerHour + "-999 mWh/h ( -2.22%/h )\r\n"},
      {"30 s: per-hour figures all the same",
       MesureOf(Measuring, 30, ReadingOf(45000, 45000, 45000), ReadingOf(44990, 45000)),
       kElapsed + "00:00\r\n" + kTotal + "-10 mWh ( -0.02% )\r\n" + kPerHour + "-1200 mWh/h ( -2.67%/h )\r\n"},
      {"idle after a reset: what the record still holds",
       MesureOf(Idle, 3600, ReadingOf(30000, 60000), ReadingOf(36000, 60000)),
       kElapsed + "01:00\r\n" + kTotal + "6000 mWh ( 10.00% )\r\n" + kPerHour + "6000 mWh/h ( 10.00%/h )\r\n"},
      {"all-zero record: no per-cent figures", BatteryMesure{},
       kElapsed + "00:00\r\n" + kTotal + "0 mWh ( -% )\r\n" + kPerHour + "0 mWh/h ( -%/h )\r\n"},
      {"a day and a half, clock set back",
       MesureOf(Measuring, -129600, ReadingOf(30000, 60000), ReadingOf(30000, 60000)),
       kElapsed + "-36:00\r\n" + kTotal + "0 mWh (  0.00% )\r\n" + kPerHour + "0 mWh/h ( -0.00%/h )\r\n"},
      {"largest change in one second", MesureOf(Measuring, 1, ReadingOf(0, 1), ReadingOf(2147483647u, 1)),
       kElapsed + "00:00\r\n" + kTotal + "2147483647 mWh ( 214748364700.00% )\r\n" + kPerHour +
           "7730941129200 mWh/h ( 773094112920000.00%/h )\r\n"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message; EXPECT_EQ lets the remaining rows run after a mismatch.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Report932(c.mesure), c.expected);
  }
}

// In English: the same three lines and figures, the labels in English.
TEST(MesureReport, EnglishLabels) {
  const testsupport::InLanguage english(language::Language::English);
  const BatteryMesure m = MesureOf(Measuring, 5400, ReadingOf(45000, 45000, 45000), ReadingOf(40500, 45000));
  // Compared as returned, without ToCodePage932, since the expected text is all ASCII.
  EXPECT_EQ(MesureReport(m),
            "Elapsed time 01:30\r\nTotal change -4500 mWh ( -10.00% )\r\nChange/h -3000 mWh/h ( -6.67%/h )\r\n");
}

TEST(MesureReport, TextWithoutACodeInThePageIsRefused) {
  EXPECT_FALSE(ToCodePage932("\xF0\x9F\x94\x8B").has_value()) << "a battery emoji";
  EXPECT_FALSE(ToCodePage932("\xff").has_value()) << "not UTF-8";
  // Empty text is not a refusal: the comparison holds only if the optional has a value and that
  // value is empty.
  EXPECT_EQ(ToCodePage932(""), std::string());
}

}  // namespace

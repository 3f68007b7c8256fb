// How stored values map to the settings lists' selections and back.

#include "dialogs/SettingsLists.h"

#include <gtest/gtest.h>

namespace {

using namespace dialogs;

// Order matters here because a selection is a row number: plan value n sits in row n, and a
// capacity of 30 sits in row 2.
TEST(SettingsLists, ItemsInTheirOrder) {
  EXPECT_EQ(PlanItems(), (QStringList{"省電力", "バランス", "高パフォーマンス"}));
  EXPECT_EQ(CapacityItems(), (QStringList{"10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}));
  EXPECT_EQ(NotifyStepItems(), (QStringList{"1", "2", "5", "10", "15", "20", "25"}));
  EXPECT_EQ(RemovalTimeItems(), (QStringList{"1", "2", "4", "8", "16"}));
}

TEST(SettingsLists, PlanValueToSelectionAndBack) {
  struct Case {
    int plan;
    int selection;
    int stored;
  };
  // A plan outside 0 to 2 selects no row, and an empty selection reads back as 2. So 7 does not
  // survive the round trip; it comes back as 2.
  const Case cases[] = {{0, 0, 0},
                        {1, 1, 1},
                        {2, 2, 2},
                        {-1, kNoSelection, 2},
                        {3, kNoSelection, 2},
                        {7, kNoSelection, 2},
                        {255, kNoSelection, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(PlanSelection(c.plan), c.selection) << c.plan;
    EXPECT_EQ(PlanOfSelection(PlanSelection(c.plan)), c.stored) << c.plan;
  }
}

TEST(SettingsLists, CapacityValueToSelectionAndBack) {
  struct Case {
    int percent;
    int selection;
    int stored;
  };
  // Percentages round down to a full ten: 39 gives row 2, which reads back as 30, and 109 still
  // gives row 9. Below 10 and from 110 up no row is selected, which reads back as 0 rather than as
  // the nearest item. The two extreme ints guard the arithmetic against overflow.
  const Case cases[] = {{10, 0, 10},
                        {30, 2, 30},
                        {35, 2, 30},
                        {39, 2, 30},
                        {100, 9, 100},
                        {109, 9, 100},
                        {110, kNoSelection, 0},
                        {9, kNoSelection, 0},
                        {0, kNoSelection, 0},
                        {-5, kNoSelection, 0},
                        {-15, kNoSelection, 0},
                        {-2147483647 - 1, kNoSelection, 0},
                        {2147483647, kNoSelection, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CapacitySelection(c.percent), c.selection) << c.percent;
    EXPECT_EQ(CapacityOfSelection(CapacitySelection(c.percent)), c.stored) << c.percent;
  }
}

TEST(SettingsLists, NumberOfTextReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    int number;
  };
  // Leading blanks and a sign are accepted, reading stops at the first other character, text
  // without a leading number gives 0, and a number too large for an int stops at the int maximum.
  const Case cases[] = {{"", 0},    {"8", 8},    {"16", 16}, {" 25", 25},
                        {"-3", -3}, {"12x", 12}, {"x12", 0}, {"99999999999", 2147483647}};
  for (const Case& c : cases) EXPECT_EQ(NumberOfText(QString::fromUtf8(c.text)), c.number) << c.text;
}

TEST(SettingsLists, NotifyStepStaysAUsableStep) {
  struct Case {
    const char* text;
    int stored;
    int step;
  };
  // Usable means above zero, not listed: 3 and 1000 stay, while 0 and -4 become 5.
  const Case cases[] = {
      {"10", 3, 10},              // a chosen item wins
      {"1", 0, 1},   {"", 3, 3},  // nothing chosen: an unlisted but usable step stays
      {"", 0, 5},                 // ... an unusable one becomes the default
      {"", -4, 5},   {"", 1000, 1000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NotifyStepOfText(QString::fromUtf8(c.text), c.stored), c.step) << c.text << " " << c.stored;
}

}  // namespace

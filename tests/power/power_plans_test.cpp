/*
 * Checks how GUIDs are written as text, what the three power plans are called and in which order
 * they stand, how profile names map to schemes and back, and which of two names the active profile
 * is read from. Cases sit in tables, and a failing row prints its own label or input. One GUID
 * table serves two tests: the first walks all its rows, and the plan-order test picks the first
 * three by position.
 */
#include "power/PowerPlans.h"

#include "platform/dbus/PowerSchemes.h"

#include <gtest/gtest.h>

namespace {

struct GuidText {
  const char* label;
  GUID guid;
  const char* text;
};

// The first three rows must stay in plan order, since the PowerPlans test reads them as 0, 1 and
// 2; new rows go after them. The leading three fields are unpadded uppercase hex, so 0xA gives
// "A", while a Data4 byte takes two digits, so 0x01 gives "01".
const GuidText kGuidTexts[] = {
    {"power saver", GUID_MAX_POWER_SAVINGS, "A1841308-3541-4FAB-{BC,81,F7,15,56,F2,0B,4A}"},
    {"balanced", GUID_TYPICAL_POWER_SAVINGS, "381B4222-F694-41F0-{96,85,FF,5B,B2,60,DF,2E}"},
    {"high performance", GUID_MIN_POWER_SAVINGS, "8C5E7FDA-E8BF-4A96-{9A,85,A6,E2,3A,8C,63,5C}"},
    {"short fields",
     {0xA, 0x1, 0xFF0, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0F}},
     "A-1-FF0-{00,01,02,03,04,05,06,0F}"},
    {"all zero", {0, 0, 0, {}}, "0-0-0-{00,00,00,00,00,00,00,00}"},
    {"all ones",
     {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
     "FFFFFFFF-FFFF-FFFF-{FF,FF,FF,FF,FF,FF,FF,FF}"},
};

TEST(GuidToText, GivesTheTextFormOfEachField) {
  for (const GuidText& c : kGuidTexts) {
    EXPECT_EQ(GuidToText(c.guid), c.text) << c.label;
  }
}

TEST(GuidToText, TellsApartGuidsThatDifferInOneField) {
  const GUID base{0x12, 0x34, 0x56, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Each copy differs from the base in a single field, so two equal texts would mean that field
  // was lost.
  GUID others[] = {base, base, base, base};
  others[0].Data1 = 0x123;  // would run into Data2 without the hyphen
  others[1].Data2 = 0x3;
  others[2].Data3 = 0x0;
  others[3].Data4[7] = 0x80;
  for (const GUID& other : others) {
    EXPECT_NE(GuidToText(other), GuidToText(base)) << GuidToText(other);
  }
}

TEST(PlanName, NamesTheThreePlansAndNothingElse) {
  const struct {
    PlanIndex index;
    QString name;
  } cases[] = {
      {0, QStringLiteral("省電力")},
      {1, QStringLiteral("バランス")},
      {2, QStringLiteral("高パフォーマンス")},
      {3, {}},
      {7, {}},
      {255, {}},
      {-1, {}},
  };
  for (const auto& c : cases) {
    // QString compares null and empty as equal, so either passes for an index outside 0 to 2.
    EXPECT_EQ(PlanName(c.index), c.name) << c.index;
  }
}

TEST(PowerPlans, HoldsThePublishedSchemesInPlanOrder) {
  const PowerPlans plans;
  EXPECT_EQ(GuidToText(plans.Plans[0]), kGuidTexts[0].text);
  EXPECT_EQ(GuidToText(plans.Plans[1]), kGuidTexts[1].text);
  EXPECT_EQ(GuidToText(plans.Plans[2]), kGuidTexts[2].text);
}

TEST(SchemeOfProfile, MapsTheThreeProfilesBothWays) {
  // The constants are named by how much they save, so "performance" pairs with the minimum-savings
  // GUID.
  const struct {
    const char* profile;
    const GUID& scheme;
  } cases[] = {
      {"power-saver", GUID_MAX_POWER_SAVINGS},
      {"balanced", GUID_TYPICAL_POWER_SAVINGS},
      {"performance", GUID_MIN_POWER_SAVINGS},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::SchemeOfProfile(c.profile), c.scheme) << c.profile;
    EXPECT_EQ(platform::ProfileOfScheme(c.scheme), c.profile) << c.profile;
  }
}

TEST(SchemeOfProfile, GivesAnyOtherProfileAStableSchemeOfItsOwn) {
  const GUID custom = platform::SchemeOfProfile("custom");
  EXPECT_EQ(platform::SchemeOfProfile("custom"), custom);
  for (const char* other : {"Custom", "power-saver ", "", "balanced2"}) {
    EXPECT_FALSE(platform::SchemeOfProfile(other) == custom) << other;
  }
  for (const char* other : {"custom", "", "Balanced", "performance-boost"}) {
    const GUID scheme = platform::SchemeOfProfile(other);
    EXPECT_FALSE(scheme == GUID_MAX_POWER_SAVINGS || scheme == GUID_TYPICAL_POWER_SAVINGS ||
                 scheme == GUID_MIN_POWER_SAVINGS)
        << other;
    EXPECT_TRUE(platform::ProfileOfScheme(scheme).isEmpty()) << other;
  }
}

}  // namespace

namespace {

using platform::ProfilesNameState;
using Presence = platform::ProfilesNameState::Presence;

TEST(ChooseProfilesName, KeepsToTheNameInUseUntilNobodyServesIt) {
  const ProfilesNameState unknown{}, absent{Presence::Absent, std::nullopt}, untold{Presence::Present, std::nullopt},
      saver{Presence::Present, QStringLiteral("power-saver")}, balanced{Presence::Present, QStringLiteral("balanced")};
  // Entry 0 is the current name and entry 1 the legacy one. Moving needs the name in use to be
  // absent and the other present: {absent, balanced} goes from 0 to 1, while a name in use that is
  // unanswered or silent stays chosen with no profile, even when the other has one.
  const struct {
    const char* label;
    int inUse;
    ProfilesNameState names[2];
    int name;
    const char* profile;  // nullptr: unknown
  } cases[] = {
      {"both known: the one in use", 0, {saver, balanced}, 0, "power-saver"},
      {"both known, legacy in use", 1, {saver, balanced}, 1, "balanced"},
      {"current not yet answered", 0, {unknown, balanced}, 0, nullptr},
      {"current absent: legacy", 0, {absent, balanced}, 1, "balanced"},
      {"current silent: no switch", 0, {untold, balanced}, 0, nullptr},
      {"legacy absent, current known", 1, {saver, absent}, 0, "power-saver"},
      {"both absent", 0, {absent, absent}, 0, nullptr},
      {"other not yet read", 0, {absent, unknown}, 0, nullptr},
      {"index out of range reads as current", 7, {saver, balanced}, 0, "power-saver"},
  };
  for (const auto& c : cases) {
    const platform::ProfilesChoice choice = platform::ChooseProfilesName(c.inUse, c.names);
    EXPECT_EQ(choice.name, c.name) << c.label;
    EXPECT_EQ(choice.profile.has_value(), c.profile != nullptr) << c.label;
    // EXPECT does not end the test, so the second condition keeps an empty optional from being
    // dereferenced after a mismatch.
    if (c.profile != nullptr && choice.profile) {
      EXPECT_EQ(*choice.profile, QLatin1String(c.profile)) << c.label;
    }
  }
}

}  // namespace

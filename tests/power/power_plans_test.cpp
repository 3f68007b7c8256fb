#include "power/PowerPlans.h"

#include "platform/PowerSchemes.h"

#include <gtest/gtest.h>

namespace {

struct GuidText {
  const char* label;
  GUID guid;
  const char* text;
};

const GuidText kGuidTexts[] = {
    {"power saver", GUID_MAX_POWER_SAVINGS, "A1841308-3541-4FAB-{BC,81,F7,15,56,F2,0B,4A}"},
    {"balanced", GUID_TYPICAL_POWER_SAVINGS, "381B4222-F694-41F0-{96,85,FF,5B,B2,60,DF,2E}"},
    {"high performance", GUID_MIN_POWER_SAVINGS, "8C5E7FDA-E8BF-4A96-{9A,85,A6,E2,3A,8C,63,5C}"},
    {"short fields", {0xA, 0x1, 0xFF0, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0F}}, "A-1-FF0-{00,01,02,03,04,05,06,0F}"},
    {"all zero", {0, 0, 0, {}}, "0-0-0-{00,00,00,00,00,00,00,00}"},
    {"all ones", {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
     "FFFFFFFF-FFFF-FFFF-{FF,FF,FF,FF,FF,FF,FF,FF}"},
};

TEST(GuidToText, GivesTheTextFormOfEachField) {
  for (const GuidText& c : kGuidTexts) {
    EXPECT_EQ(GuidToText(c.guid), c.text) << c.label;
  }
}

TEST(GuidToText, TellsApartGuidsThatDifferInOneField) {
  const GUID base{0x12, 0x34, 0x56, {1, 2, 3, 4, 5, 6, 7, 8}};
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

// The templates' ids: a control is found again by its id, so two controls
// of one template sharing an id would leave the second one unreachable.

#include "resources/ConfirmTemplate.h"
#include "resources/DialogTemplates.h"
#include "resources/SettingsTemplates.h"
#include "resources/TestTemplate.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <vector>

namespace {

// The ids given to more than one control, kNoControlId aside.
std::vector<int> SharedIds(const std::vector<int>& ids) {
  std::set<int> seen;
  std::set<int> shared;
  for (const int id : ids) {
    if (id != kNoControlId && !seen.insert(id).second) shared.insert(id);
  }
  return {shared.begin(), shared.end()};
}

std::vector<int> IdsOf(std::span<const ControlTemplate> controls) {
  std::vector<int> ids;
  for (const ControlTemplate& c : controls) ids.push_back(c.id);
  return ids;
}

TEST(DialogTemplates, EveryAddressedControlHasAnIdOfItsOwn) {
  struct Case {
    const char* name;
    std::vector<int> ids;
  };
  std::vector<int> confirm;
  for (const PlacedControl& c : kConfirmControls) confirm.push_back(c.control.id);
  const Case cases[] = {
      {"monitor", IdsOf(kMonitorControls)},
      {"auto plan", IdsOf(kAutoPlanControls)},
      {"auto plan 2", IdsOf(kAutoPlan2Controls)},
      {"query", IdsOf(kQueryControls)},
      {"notify", IdsOf(kNotifyControls)},
      {"test", IdsOf(kTestControls)},
      {"confirm", confirm},
  };
  for (const Case& c : cases) EXPECT_EQ(SharedIds(c.ids), std::vector<int>{}) << c.name;
}

}  // namespace

/*
 * Builds the item lists of the settings pages and converts between stored values, list indexes and
 * item texts. Values that fit no item become kNoSelection, and the reverse functions supply a
 * fallback when nothing is selected.
 */
#include "dialogs/SettingsLists.h"

#include "power/PowerPlans.h"

#include <climits>
#include <cstdio>

namespace dialogs {
namespace {

constexpr int kDefaultNotifyStep = 5;
// A plan list left without a selection stores the last plan.
constexpr PlanIndex kUnselectedPlan = kPlanCount - 1;

QStringList NumberItems(std::initializer_list<int> numbers) {
  QStringList items;
  for (const int n : numbers) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    items.append(QString::fromLatin1(text));
  }
  return items;
}

}  // namespace

QStringList PlanItems() {
  QStringList items;
  for (PlanIndex i = 0; i < kPlanCount; ++i) items.append(PlanName(i));
  return items;
}

QStringList CapacityItems() { return NumberItems({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}); }

QStringList NotifyStepItems() { return NumberItems({1, 2, 5, 10, 15, 20, 25}); }

QStringList RemovalTimeItems() { return NumberItems({1, 2, 4, 8, 16}); }

int PlanSelection(int plan) { return IsPlan(plan) ? plan : kNoSelection; }

int PlanOfSelection(int selection) { return IsPlan(selection) ? selection : kUnselectedPlan; }

int CapacitySelection(int percent) {
  // 105 gives 105 / 10 - 1 = 9, the last item; 9 gives -1 and 110 gives 10, both outside the list.
  const int index = percent / 10 - 1;
  return index >= 0 && index <= 9 ? index : kNoSelection;
}

int CapacityOfSelection(int selection) { return selection >= 0 ? selection * 10 + 10 : 0; }

int NumberOfText(const QString& text) {
  const QByteArray latin = text.trimmed().toLatin1();
  int i = 0;
  bool negative = false;
  // One sign at most is consumed, so "-12 s" gives -12 and "--5" gives 0.
  if (i < latin.size() && (latin[i] == '+' || latin[i] == '-')) negative = latin[i++] == '-';
  long long value = 0;
  for (; i < latin.size() && latin[i] >= '0' && latin[i] <= '9'; ++i) {
    value = value * 10 + (latin[i] - '0');
    // Clamping after each digit keeps the next multiplication by ten within long long, however
    // long the text is.
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

int NotifyStepOfText(const QString& selectedText, int storedStep) {
  if (!selectedText.isEmpty()) {
    const int step = NumberOfText(selectedText);
    // An item text that parses to 0 or less is treated like no selection.
    if (step >= 1) return step;
  }
  return storedStep >= 1 ? storedStep : kDefaultNotifyStep;
}

}  // namespace dialogs

#pragma once
// The item lists of the settings pages and how a stored value maps to a
// list's selection and back. A selection is an item index, -1 for none.

#include <QString>
#include <QStringList>

namespace dialogs {

inline constexpr int kNoSelection = -1;

// "省電力", "バランス", "高パフォーマンス": index = PlanIndex.
QStringList PlanItems();
// "10" .. "100" in steps of 10.
QStringList CapacityItems();
// "1", "2", "5", "10", "15", "20", "25".
QStringList NotifyStepItems();
// "1", "2", "4", "8", "16".
QStringList RemovalTimeItems();

// The item of a plan value, none for anything but 0, 1, 2.
int PlanSelection(int plan);
// 0 for the first item, 1 for the second, 2 for anything else.
int PlanOfSelection(int selection);

// value / 10 - 1 (truncating): 35 selects "30"; none below 10 or above 109.
int CapacitySelection(int percent);
// index * 10 + 10, 0 with no selection.
int CapacityOfSelection(int selection);

// The leading decimal number of a text (white space and a sign allowed);
// 0 when it does not begin with one.
int NumberOfText(const QString& text);

// The notification step for the selected item's text; without a selection
// (empty text) the stored step stays when it is a usable step (at least 1),
// else the default 5.
int NotifyStepOfText(const QString& selectedText, int storedStep);

}  // namespace dialogs

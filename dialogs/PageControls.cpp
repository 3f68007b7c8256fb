/*
 * Moves values between settings and the check boxes and drop-down lists that show them, with each
 * helper accepting a null widget. Showing null does nothing, and reading it gives the same result
 * as an empty choice.
 */
#include "dialogs/PropertyPages.h"
#include "dialogs/SettingsLists.h"

#include <QCheckBox>
#include <QComboBox>

#include <cstdio>

namespace dialogs {

// Qt selects the first item when items are added to an empty list, so the selection is reset
// afterwards. A second call would append the items again.
void Fill(QComboBox* list, const QStringList& items) {
  if (list == nullptr) return;
  list->addItems(items);
  list->setCurrentIndex(kNoSelection);
}

void ShowCheck(QCheckBox* box, bool value) {
  if (box != nullptr) box->setChecked(value);
}

// A partly checked box counts as false.
bool CheckOf(const QCheckBox* box) { return box != nullptr && box->checkState() == Qt::Checked; }

void ShowPlan(QComboBox* list, int plan) {
  if (list != nullptr) list->setCurrentIndex(PlanSelection(plan));
}

int PlanOf(const QComboBox* list) { return PlanOfSelection(list != nullptr ? list->currentIndex() : kNoSelection); }

void ShowCapacity(QComboBox* list, int percent) {
  if (list != nullptr) list->setCurrentIndex(CapacitySelection(percent));
}

int CapacityOf(const QComboBox* list) {
  return CapacityOfSelection(list != nullptr ? list->currentIndex() : kNoSelection);
}

void ShowNumber(QComboBox* list, int value) {
  if (list == nullptr) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  // findText gives -1 for a number not in the list, which leaves nothing selected.
  list->setCurrentIndex(list->findText(QString::fromLatin1(text), Qt::MatchFixedString));
}

QString TextOf(const QComboBox* list) {
  if (list == nullptr || list->currentIndex() < 0) return {};
  return list->currentText();
}

}  // namespace dialogs

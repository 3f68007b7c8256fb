/*
 * Assembles the settings sheet, runs it, and saves the group once the sheet was accepted.
 */
#include "dialogs/SettingsSheet.h"

#include "dialogs/BatteryPage.h"
#include "dialogs/PropertyPages.h"
#include "resources/SettingsTemplates.h"

#include <QCoreApplication>
#include <QPointer>

bool RunSettingsSheet(QWidget* owner, SettingsGroup& group, const BatteryCare* care) {
  QPointer<CPropertySheet> sheet =
      new CPropertySheet(QCoreApplication::translate("Lumivex", kSettingsSheetCaption), owner);
  CSettingsPage* pages[] = {new CPropertyAutoPlan, new CPropertyAutoPlan2, new CPropertyQuery, new CPropertyNotify};
  for (CSettingsPage* page : pages) {
    // Set before AddPage, which already creates the first page's controls: its tab becomes current
    // on being added, and OnInitDialog runs then.
    page->m_settings = &group;
    sheet->AddPage(page);
  }
  if (care != nullptr && care->File != nullptr) sheet->AddPage(new CPropertyBattery(*care->File, care->Applied));
  const int result = sheet->DoModal();
  // The owner may have gone while the sheet ran, and the sheet and the
  // group with it.
  if (sheet.isNull()) return false;
  // Still alive here; with an owner that stays, the sheet would otherwise linger as its child.
  delete sheet.data();
  if (result != QDialog::Accepted) return false;
  Settings::Save(group);
  return true;
}

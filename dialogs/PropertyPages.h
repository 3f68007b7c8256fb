#pragma once
// The four pages of the settings sheet. Each shows its part of the settings
// group when created and copies it back on OK; no control reacts to another.

#include "dialogs/PropertySheet.h"
#include "settings/Settings.h"

class QCheckBox;
class QComboBox;

// Base of the four: the group the page edits, set before the sheet shows it.
class CSettingsPage : public CPropertyPage {
 public:
  using CPropertyPage::CPropertyPage;
  SettingsGroup* m_settings = nullptr;
};

class CPropertyAutoPlan final : public CSettingsPage {
 public:
  CPropertyAutoPlan();
  void OnOK() override;

 protected:
  void DoDataExchange() override;
  bool OnInitDialog() override;

 private:
  QCheckBox* m_changePlanOnAC = nullptr;
  QComboBox* m_powerPlanOnAC = nullptr;
  QCheckBox* m_autoPlanEnabledOnBT = nullptr;
  QCheckBox* m_changePlanOnBTCapacity = nullptr;
  QComboBox* m_limitCapacityOnBT0 = nullptr;
  QComboBox* m_limitCapacityOnBT1 = nullptr;
  QComboBox* m_limitPlanOnBT0 = nullptr;
  QComboBox* m_limitPlanOnBT1 = nullptr;
  QComboBox* m_defaultPlanOnBT = nullptr;
};

class CPropertyAutoPlan2 final : public CSettingsPage {
 public:
  CPropertyAutoPlan2();
  void OnOK() override;

 protected:
  void DoDataExchange() override;
  bool OnInitDialog() override;

 private:
  QComboBox* m_powerPlanOnPowerDown = nullptr;
  QCheckBox* m_changePowerPlanOnPowerDown = nullptr;
};

class CPropertyQuery final : public CSettingsPage {
 public:
  CPropertyQuery();
  void OnOK() override;

 protected:
  void DoDataExchange() override;
  bool OnInitDialog() override;

 private:
  QCheckBox* m_beforeSleep = nullptr;
  QCheckBox* m_beforeSuspend = nullptr;
  QCheckBox* m_beforeShutdown = nullptr;
  QCheckBox* m_beforeReboot = nullptr;
};

class CPropertyNotify final : public CSettingsPage {
 public:
  CPropertyNotify();
  void OnOK() override;

 protected:
  void DoDataExchange() override;
  bool OnInitDialog() override;

 private:
  QCheckBox* m_onChangePowerPlan = nullptr;
  QCheckBox* m_onDisharge = nullptr;
  QCheckBox* m_onCharge = nullptr;
  QComboBox* m_batteryCapacity = nullptr;
  QCheckBox* m_autoRemoveNotify = nullptr;
  QComboBox* m_autoRemoveSeconds = nullptr;
};

// What the pages share: filling lists, showing values, reading them back.
namespace dialogs {

void Fill(QComboBox* list, const QStringList& items);
void ShowCheck(QCheckBox* box, bool value);
bool CheckOf(const QCheckBox* box);
void ShowPlan(QComboBox* list, int plan);
int PlanOf(const QComboBox* list);
void ShowCapacity(QComboBox* list, int percent);
int CapacityOf(const QComboBox* list);
// Selects the item whose text is the value in decimal; none when absent.
void ShowNumber(QComboBox* list, int value);
// The list's text: the selected item's, empty without a selection.
QString TextOf(const QComboBox* list);

}  // namespace dialogs

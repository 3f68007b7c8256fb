/*
 * Shows and stores two power-down settings, a flag and a plan. DoDataExchange binds the two
 * controls, OnInitDialog then fills them from the group behind m_settings, and OnOK writes them
 * back to the same group.
 */
#include "dialogs/PropertyPages.h"
#include "dialogs/SettingsLists.h"
#include "resources/DialogIds.h"
#include "resources/SettingsTemplates.h"

#include <QCheckBox>
#include <QComboBox>

using namespace dialogs;

CPropertyAutoPlan2::CPropertyAutoPlan2() : CSettingsPage(kAutoPlan2Template, kAutoPlan2Controls) {}

void CPropertyAutoPlan2::DoDataExchange() {
  DDX_Control(IDC_POWER_PLAN_ON_POWER_DOWN, m_powerPlanOnPowerDown);
  DDX_Control(IDC_CHANGE_POWER_PLAN_ON_POWER_DOWN, m_changePowerPlanOnPowerDown);
}

bool CPropertyAutoPlan2::OnInitDialog() {
  CSettingsPage::OnInitDialog();
  // Filled before ShowPlan, since a combo box can only select an item it already holds.
  Fill(m_powerPlanOnPowerDown, PlanItems());
  if (m_settings == nullptr) return true;
  ShowCheck(m_changePowerPlanOnPowerDown, m_settings->ChangePowerPlanOnPowerDown);
  ShowPlan(m_powerPlanOnPowerDown, m_settings->PowerPlanOnPowerDown);
  return true;
}

void CPropertyAutoPlan2::OnOK() {
  if (m_settings == nullptr) return;
  m_settings->ChangePowerPlanOnPowerDown = CheckOf(m_changePowerPlanOnPowerDown);
  m_settings->PowerPlanOnPowerDown = PlanOf(m_powerPlanOnPowerDown);
}

/*
 * Runs the settings page for automatic power plan switching, on mains and on battery. The member
 * pointers are bound to the template's controls by id, the lists are filled and set from the
 * settings group, and OnOK copies the widgets' state back into the same group. A new setting needs
 * a line in each of these three steps, with matching show and read helpers.
 */
#include "dialogs/PropertyPages.h"
#include "dialogs/SettingsLists.h"
#include "resources/DialogIds.h"
#include "resources/SettingsTemplates.h"

#include <QCheckBox>
#include <QComboBox>

using namespace dialogs;

CPropertyAutoPlan::CPropertyAutoPlan() : CSettingsPage(kAutoPlanTemplate, kAutoPlanControls) {}

void CPropertyAutoPlan::DoDataExchange() {
  DDX_Control(IDC_CHANGE_PLAN_ON_AC, m_changePlanOnAC);
  DDX_Control(IDC_POWER_PLAN_ON_AC, m_powerPlanOnAC);
  DDX_Control(IDC_AUTO_PLAN_ENABLED_ON_BT, m_autoPlanEnabledOnBT);
  DDX_Control(IDC_CHANGE_PLAN_ON_BT_CAPACITY, m_changePlanOnBTCapacity);
  DDX_Control(IDC_LIMIT_CAPACITY_ON_BT0, m_limitCapacityOnBT0);
  DDX_Control(IDC_LIMIT_CAPACITY_ON_BT1, m_limitCapacityOnBT1);
  DDX_Control(IDC_LIMIT_PLAN_ON_BT0, m_limitPlanOnBT0);
  DDX_Control(IDC_LIMIT_PLAN_ON_BT1, m_limitPlanOnBT1);
  DDX_Control(IDC_DEFAULT_PLAN_ON_BT, m_defaultPlanOnBT);
}

bool CPropertyAutoPlan::OnInitDialog() {
  CSettingsPage::OnInitDialog();
  const QStringList plans = PlanItems();
  const QStringList capacities = CapacityItems();
  // The lists must be filled before any value is shown, because a selection is an index and an
  // empty list has nothing to select.
  Fill(m_powerPlanOnAC, plans);
  Fill(m_limitCapacityOnBT0, capacities);
  Fill(m_limitCapacityOnBT1, capacities);
  Fill(m_limitPlanOnBT0, plans);
  Fill(m_limitPlanOnBT1, plans);
  Fill(m_defaultPlanOnBT, plans);
  // Without settings, the page still has its lists filled, but nothing is chosen in them.
  if (m_settings == nullptr) return true;
  // Plans and capacities pass through the selection helpers because the settings hold values,
  // while the lists know only row numbers.
  const SettingsGroup& s = *m_settings;
  ShowCheck(m_changePlanOnAC, s.ChangePlanOnAC);
  ShowPlan(m_powerPlanOnAC, s.PowerPlanOnAC);
  ShowCheck(m_autoPlanEnabledOnBT, s.AutoPlanEnabledOnBT);
  ShowCheck(m_changePlanOnBTCapacity, s.ChangePlanOnBTCapacity);
  ShowCapacity(m_limitCapacityOnBT0, s.LimitCapacityOnBT0);
  ShowCapacity(m_limitCapacityOnBT1, s.LimitCapacityOnBT1);
  ShowPlan(m_limitPlanOnBT0, s.LimitPlanOnBT0);
  ShowPlan(m_limitPlanOnBT1, s.LimitPlanOnBT1);
  ShowPlan(m_defaultPlanOnBT, s.DefaultPlanOnBT);
  return true;
}

// Writes every field, changed or not, straight into the shared settings group. Without a group it
// does nothing. A list left without a choice stores whatever PlanOf or CapacityOf gives for no
// selection, so the old value isn't kept.
void CPropertyAutoPlan::OnOK() {
  if (m_settings == nullptr) return;
  SettingsGroup& s = *m_settings;
  s.ChangePlanOnAC = CheckOf(m_changePlanOnAC);
  s.PowerPlanOnAC = PlanOf(m_powerPlanOnAC);
  s.AutoPlanEnabledOnBT = CheckOf(m_autoPlanEnabledOnBT);
  s.ChangePlanOnBTCapacity = CheckOf(m_changePlanOnBTCapacity);
  s.LimitCapacityOnBT0 = CapacityOf(m_limitCapacityOnBT0);
  s.LimitCapacityOnBT1 = CapacityOf(m_limitCapacityOnBT1);
  s.LimitPlanOnBT0 = PlanOf(m_limitPlanOnBT0);
  s.LimitPlanOnBT1 = PlanOf(m_limitPlanOnBT1);
  s.DefaultPlanOnBT = PlanOf(m_defaultPlanOnBT);
}

/*
 * Edits the notification settings: four flags, a battery step and a removal time. The controls are
 * bound first, then the lists are filled and the stored values shown; OnOK reads everything back
 * into the same group.
 */
#include "dialogs/PropertyPages.h"
#include "dialogs/SettingsLists.h"
#include "resources/DialogIds.h"
#include "resources/SettingsTemplates.h"

#include <QCheckBox>
#include <QComboBox>

using namespace dialogs;

CPropertyNotify::CPropertyNotify() : CSettingsPage(kNotifyTemplate, kNotifyControls) {}

void CPropertyNotify::DoDataExchange() {
  DDX_Control(IDC_ON_CHANGE_POWER_PLAN, m_onChangePowerPlan);
  DDX_Control(IDC_ON_DISCHARGE, m_onDisharge);
  DDX_Control(IDC_ON_CHARGE, m_onCharge);
  DDX_Control(IDC_BATTERY_CAPACITY, m_batteryCapacity);
  DDX_Control(IDC_AUTO_REMOVE_NOTIFY, m_autoRemoveNotify);
  DDX_Control(IDC_AUTO_REMOVE_SECONDS, m_autoRemoveSeconds);
}

bool CPropertyNotify::OnInitDialog() {
  CSettingsPage::OnInitDialog();
  Fill(m_batteryCapacity, NotifyStepItems());
  Fill(m_autoRemoveSeconds, RemovalTimeItems());
  if (m_settings == nullptr) return true;
  const SettingsGroup& s = *m_settings;
  ShowCheck(m_onChangePowerPlan, s.OnChangePowerPlan);
  ShowCheck(m_onDisharge, s.OnDisharge);
  ShowCheck(m_onCharge, s.OnCharge);
  ShowNumber(m_batteryCapacity, s.BatteryCapacity);
  ShowCheck(m_autoRemoveNotify, s.AutoRemoveNotify);
  ShowNumber(m_autoRemoveSeconds, s.AutoRemoveSeconds);
  return true;
}

void CPropertyNotify::OnOK() {
  if (m_settings == nullptr) return;
  SettingsGroup& s = *m_settings;
  s.OnChangePowerPlan = CheckOf(m_onChangePowerPlan);
  s.OnDisharge = CheckOf(m_onDisharge);
  s.OnCharge = CheckOf(m_onCharge);
  // The old step is passed in as the fallback. A stored 7 matches no item, so nothing is selected,
  // the text is empty and 7 stays.
  s.BatteryCapacity = NotifyStepOfText(TextOf(m_batteryCapacity), s.BatteryCapacity);
  s.AutoRemoveNotify = CheckOf(m_autoRemoveNotify);
  // No fallback here: without a selection the text is empty and 0 is stored.
  s.AutoRemoveSeconds = NumberOfText(TextOf(m_autoRemoveSeconds));
}

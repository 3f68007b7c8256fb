/*
 * Maps four flags of the settings group, for sleep, suspend, shutdown and reboot, to one checkbox
 * each. OnInitDialog shows them once DoDataExchange has bound the boxes, and OnOK copies them back
 * unconditionally.
 */
#include "dialogs/PropertyPages.h"
#include "resources/DialogIds.h"
#include "resources/SettingsTemplates.h"

#include <QCheckBox>
#include <QComboBox>

using namespace dialogs;

CPropertyQuery::CPropertyQuery() : CSettingsPage(kQueryTemplate, kQueryControls) {}

void CPropertyQuery::DoDataExchange() {
  DDX_Control(IDC_BEFORE_SLEEP, m_beforeSleep);
  DDX_Control(IDC_BEFORE_SUSPEND, m_beforeSuspend);
  DDX_Control(IDC_BEFORE_SHUTDOWN, m_beforeShutdown);
  DDX_Control(IDC_BEFORE_REBOOT, m_beforeReboot);
}

bool CPropertyQuery::OnInitDialog() {
  CSettingsPage::OnInitDialog();
  // Without a group the boxes stay as they were created, and OnOK likewise leaves without writing.
  if (m_settings == nullptr) return true;
  ShowCheck(m_beforeSleep, m_settings->BeforeSleep);
  ShowCheck(m_beforeSuspend, m_settings->BeforeSuspend);
  ShowCheck(m_beforeShutdown, m_settings->BeforeShutdown);
  ShowCheck(m_beforeReboot, m_settings->BeforeReboot);
  return true;
}

void CPropertyQuery::OnOK() {
  if (m_settings == nullptr) return;
  m_settings->BeforeSleep = CheckOf(m_beforeSleep);
  m_settings->BeforeSuspend = CheckOf(m_beforeSuspend);
  m_settings->BeforeShutdown = CheckOf(m_beforeShutdown);
  m_settings->BeforeReboot = CheckOf(m_beforeReboot);
}

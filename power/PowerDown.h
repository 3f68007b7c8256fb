#pragma once
// The four power-down actions: what each one asks, does before the request
// and requests, and what becomes of the tick afterwards.

#include "platform/dbus/Logind.h"
#include "settings/Settings.h"

enum class PowerDownAction { Sleep, Suspend, PowerOff, Reboot };

struct PowerDownRow {
  bool SettingsGroup::*confirmation;  // ask first when set
  const char* question;               // UTF-8, the OK button's caption
  bool prepares;                      // plan change and measurement restart first
  platform::PowerRequest request;
  int button;  // index of the pressed button among the four power buttons
};

const PowerDownRow& RowOf(PowerDownAction action);

enum class TickAfter {
  ResumeNow,     // the request did not go through: the panel goes on
  ResumeOnWake,  // the machine sleeps; the tick resumes once it has woken
  StaysIdle,     // the system is going down
};

TickAfter TickAfterRequest(PowerDownAction action, platform::RequestOutcome outcome);

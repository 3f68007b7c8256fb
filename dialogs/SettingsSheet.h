#pragma once
// The four-page settings sheet "Lumivex 設定".

#include "settings/Settings.h"

class QWidget;

// Runs the sheet modally over `owner`. On OK the pages that were shown copy
// their values into `group` and the group is saved; returns true then.
bool RunSettingsSheet(QWidget* owner, SettingsGroup& group);

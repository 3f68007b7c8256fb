#pragma once
// The settings sheet "Lumivex 設定": the four original pages, and the
// battery page after them where the caller gives what it needs.

#include "settings/Settings.h"

#include <functional>

class QWidget;
class SettingsFile;
struct BatteryPageSettings;

// The battery page's file and whom to tell of the values OK or its Apply
// wrote.
struct BatteryCare {
  const SettingsFile* File = nullptr;
  std::function<void(const BatteryPageSettings&)> Applied;
};

// Runs the sheet modally over `owner`. On OK the pages that were shown copy
// their values into `group` and the group is saved; returns true then. The
// battery page, shown when `care` names a file, writes its own sections.
bool RunSettingsSheet(QWidget* owner, SettingsGroup& group, const BatteryCare* care = nullptr);

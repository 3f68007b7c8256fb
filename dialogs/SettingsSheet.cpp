#include "dialogs/SettingsSheet.h"

bool RunSettingsSheet(QWidget* /*owner*/, SettingsGroup& /*group*/) { return false; }

/*
 * Reads the export folder from the settings file, leaving it empty when the key or file is absent.
 */
#include "settings/ExportSettings.h"

#include "settings/SettingsFile.h"

#include <linux/limits.h>

ExportSettings LoadExportSettings(const SettingsFile& file) {
  ExportSettings settings;
  file.ReadString(SettingsKeys::kExport, SettingsKeys::kTextfileDir, settings.TextfileDir, settings.TextfileDir,
                  PATH_MAX);
  return settings;
}

/*
 * Checks that the export folder is read from TextfileDir under [EXPORT] and stays empty if that
 * section names none.
 */
#include "settings/ExportSettings.h"
#include "settings/SettingsFile.h"

#include "platform/Process.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

TEST(ExportSettings, NoFolderUnlessTheSectionNamesOne) {
  TempDir dir;
  platform::FixedProcess process((dir.Path() / "lumivex").string());
  platform::ScopedService<platform::Process> installed(process);
  SettingsFile file;
  // No file has been written yet, so this covers a missing lumivex.ini.
  EXPECT_EQ(LoadExportSettings(file).TextfileDir, "");
  // Long enough to show a value cut short by a fixed-size buffer.
  const std::string longPath = "/var/lib/prometheus/node-exporter/" + std::string(2000, 'd');
  const struct {
    const char* ini;
    std::string folder;
  } cases[] = {
      {"[EXPORT]\nTextfileDir=/var/lib/prometheus/node-exporter\n", "/var/lib/prometheus/node-exporter"},
      {"[EXPORT]\nTextfileDir=\n", ""},
      {"[HISTORY]\nTextfileDir=/tmp\n", ""},
      {nullptr, longPath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // A null ini marks the row whose text is built here from longPath.
    WriteFile(dir.Path() / "lumivex.ini", c.ini ? c.ini : "[EXPORT]\nTextfileDir=" + longPath + "\n");
    EXPECT_EQ(LoadExportSettings(file).TextfileDir, c.folder);
  }
}

}  // namespace

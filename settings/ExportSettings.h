#pragma once
// The export of the battery figures for Prometheus, in a section of its
// own, read once at start-up:
//   [EXPORT]
//   TextfileDir=    node_exporter's textfile folder (--collector.textfile.directory),
//                   where the gadget keeps lumivex.prom; empty: no file

#include <string>

class SettingsFile;

namespace SettingsKeys {

inline constexpr char kExport[] = "EXPORT";
inline constexpr char kTextfileDir[] = "TextfileDir";

}  // namespace SettingsKeys

struct ExportSettings {
  std::string TextfileDir;

  bool operator==(const ExportSettings&) const = default;
};

ExportSettings LoadExportSettings(const SettingsFile& file);

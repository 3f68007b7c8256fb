#pragma once
// A counter browser over the performance counter facility: an object, one
// of its counters and, for an object with instances, one instance; the
// result is the counter's full path.

#include "platform/proc/PerformanceCounters.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QDialogButtonBox;
class QLineEdit;
class QListWidget;

namespace dialogs {

inline constexpr platform::PDH_STATUS PDH_MORE_DATA = 0x800007D2;
inline constexpr platform::PDH_STATUS PDH_DIALOG_CANCELLED = 0x800007D9;

struct CounterBrowseConfig {
  bool includeInstanceIndex = false;  // "name#n" for the n-th repeat of a name
  bool singleCounterPerDialog = true;
  QWidget* owner = nullptr;
  std::size_t returnPathLength = 512;  // UTF-16 units, terminator included
  QString caption;
};

// ERROR_SUCCESS with the chosen path; PDH_DIALOG_CANCELLED when the user
// cancels, PDH_MORE_DATA when the path does not fit. `path` changes only on
// success.
platform::PDH_STATUS BrowseCounters(const CounterBrowseConfig& config, std::string& path);

// "\Object(Instance)\Counter", or "\Object\Counter" without an instance.
std::string CounterPath(const std::string& object, const std::optional<std::string>& instance,
                        const std::string& counter);
// The instance names as the browser lists them: with the index, every
// repeat of a name after its first gets "#1", "#2", ...
std::vector<std::string> ListedInstances(const std::vector<std::string>& instances, bool includeIndex);

class CCounterBrowser final : public QDialog {
 public:
  CCounterBrowser(const CounterBrowseConfig& config, std::vector<platform::CounterObject> objects);

  // The path of the current choice; none until it is complete.
  std::optional<std::string> SelectedPath() const;

  QListWidget* Objects() const { return m_objects; }
  QListWidget* Counters() const { return m_counters; }
  QListWidget* Instances() const { return m_instances; }

 private:
  void OnObjectChanged();
  void OnChoiceChanged();

  CounterBrowseConfig m_config;
  std::vector<platform::CounterObject> m_objectList;
  QListWidget* m_objects;
  QListWidget* m_counters;
  QListWidget* m_instances;
  QLineEdit* m_path;
  QDialogButtonBox* m_buttons;
};

}  // namespace dialogs

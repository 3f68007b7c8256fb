/*
 * Lets the user pick one performance counter in a modal dialog and hands back its path as text.
 * Choosing an object refills the counter and instance lists, and every change of choice rebuilds
 * the path, shows it and decides whether OK can be pressed. SelectedPath is the one place that
 * judges a choice complete, both while the dialog runs and after it closes. BrowseCounters lists
 * the objects once, runs the dialog and turns the outcome into a status code.
 */
#include "dialogs/CounterBrowser.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <map>

namespace dialogs {

// Object "Disk", instance "0" and counter "Reads" give \Disk(0)\Reads. An instance that is present
// but empty still writes its brackets; only nullopt leaves them out.
std::string CounterPath(const std::string& object, const std::optional<std::string>& instance,
                        const std::string& counter) {
  std::string path = "\\" + object;
  if (instance) path += "(" + *instance + ")";
  return path + "\\" + counter;
}

std::vector<std::string> ListedInstances(const std::vector<std::string>& instances, bool includeIndex) {
  if (!includeIndex) return instances;
  std::vector<std::string> listed;
  std::map<std::string, int> seen;
  for (const std::string& name : instances) {
    // The count is taken before it is raised, and a new name starts at 0. The names a, b, a, a are
    // listed as a, b, a#1, a#2, with order and number unchanged.
    const int repeat = seen[name]++;
    listed.push_back(repeat == 0 ? name : name + "#" + std::to_string(repeat));
  }
  return listed;
}

namespace {

QListWidget* NewList(QWidget* parent, const char* name) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

}  // namespace

CCounterBrowser::CCounterBrowser(const CounterBrowseConfig& config, std::vector<platform::CounterObject> objects)
    : QDialog(config.owner),
      m_config(config),
      m_objectList(std::move(objects)),
      m_objects(NewList(this, "objects")),
      m_counters(NewList(this, "counters")),
      m_instances(NewList(this, "instances")),
      m_path(new QLineEdit(this)),
      m_buttons(new QDialogButtonBox(this)) {
  setWindowTitle(config.caption);
  setModal(true);
  m_path->setObjectName(QStringLiteral("path"));
  m_path->setReadOnly(true);
  // OnChoiceChanged takes the first entry of buttons() to be this OK button, so adding another
  // button with the accept role could make it switch the wrong one.
  m_buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
  m_buttons->addButton(QCoreApplication::translate("Lumivex", "キャンセル"), QDialogButtonBox::RejectRole);
  connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QCoreApplication::translate("Lumivex", "オブジェクト"), this), 0, 0);
  layout->addWidget(new QLabel(QCoreApplication::translate("Lumivex", "カウンタ"), this), 0, 1);
  layout->addWidget(new QLabel(QCoreApplication::translate("Lumivex", "インスタンス"), this), 0, 2);
  layout->addWidget(m_objects, 1, 0);
  layout->addWidget(m_counters, 1, 1);
  layout->addWidget(m_instances, 1, 2);
  layout->addWidget(m_path, 2, 0, 1, 3);
  layout->addWidget(m_buttons, 3, 0, 1, 3);

  // A row of this list is used as an index into m_objectList, so the list must stay unsorted and
  // complete.
  for (const platform::CounterObject& object : m_objectList) m_objects->addItem(QString::fromStdString(object.name));
  connect(m_objects, &QListWidget::currentRowChanged, this, &CCounterBrowser::OnObjectChanged);
  connect(m_counters, &QListWidget::currentRowChanged, this, &CCounterBrowser::OnChoiceChanged);
  connect(m_instances, &QListWidget::currentRowChanged, this, &CCounterBrowser::OnChoiceChanged);
  // Selecting the row after the connections are made lets OnObjectChanged fill the other two
  // lists.
  if (!m_objectList.empty()) m_objects->setCurrentRow(0);
  // With no objects at all no signal has fired, and this call is what disables OK.
  OnChoiceChanged();
}

void CCounterBrowser::OnObjectChanged() {
  // Clearing and filling would otherwise fire OnChoiceChanged on half-filled lists. The blockers
  // hold the signals back, and the one call at the end does the work instead.
  const QSignalBlocker counterBlock(m_counters);
  const QSignalBlocker instanceBlock(m_instances);
  m_counters->clear();
  m_instances->clear();
  const int row = m_objects->currentRow();
  if (row >= 0 && static_cast<std::size_t>(row) < m_objectList.size()) {
    const platform::CounterObject& object = m_objectList[row];
    for (const std::string& counter : object.counters) m_counters->addItem(QString::fromStdString(counter));
    for (const std::string& instance : ListedInstances(object.instances, m_config.includeInstanceIndex)) {
      m_instances->addItem(QString::fromStdString(instance));
    }
    if (m_counters->count() > 0) m_counters->setCurrentRow(0);
    if (m_instances->count() > 0) m_instances->setCurrentRow(0);
  }
  m_instances->setEnabled(m_instances->count() > 0);
  OnChoiceChanged();
}

void CCounterBrowser::OnChoiceChanged() {
  const std::optional<std::string> path = SelectedPath();
  m_path->setText(path ? QString::fromStdString(*path) : QString());
  // OK follows the path: without a complete choice it can't be pressed.
  m_buttons->buttons().front()->setEnabled(path.has_value());
}

std::optional<std::string> CCounterBrowser::SelectedPath() const {
  const int row = m_objects->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= m_objectList.size()) return std::nullopt;
  const QListWidgetItem* counter = m_counters->currentItem();
  if (counter == nullptr) return std::nullopt;
  std::optional<std::string> instance;
  // The object's own data decides whether an instance is needed. If it has some and none is
  // chosen, the choice is incomplete, rather than a path without an instance.
  if (!m_objectList[row].instances.empty()) {
    const QListWidgetItem* chosen = m_instances->currentItem();
    if (chosen == nullptr) return std::nullopt;
    // The text comes from the list, so an index such as "#1" becomes part of the path.
    instance = chosen->text().toStdString();
  }
  return CounterPath(m_objectList[row].name, instance, counter->text().toStdString());
}

platform::PDH_STATUS BrowseCounters(const CounterBrowseConfig& config, std::string& path) {
  std::vector<platform::CounterObject> objects = platform::Service<platform::PerformanceCounters>::Get().EnumObjects();
  // The dialog is a child of the owner, which may be destroyed while exec runs and take the dialog
  // with it. QPointer then turns null, and neither the read nor the delete below touches freed
  // memory.
  QPointer<CCounterBrowser> browser = new CCounterBrowser(config, std::move(objects));
  const int result = browser->exec();
  if (browser.isNull()) return PDH_DIALOG_CANCELLED;
  // The choice lives in the dialog's widgets, so it must be read before the delete.
  const std::optional<std::string> chosen = browser->SelectedPath();
  delete browser.data();
  if (result != QDialog::Accepted || !chosen) return PDH_DIALOG_CANCELLED;
  // size() counts UTF-16 units without the terminator, hence >=: a limit of 512 admits paths of up
  // to 511 units.
  if (static_cast<std::size_t>(QString::fromStdString(*chosen).size()) >= config.returnPathLength) return PDH_MORE_DATA;
  path = *chosen;
  return platform::ERROR_SUCCESS;
}

}  // namespace dialogs

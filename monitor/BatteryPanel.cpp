// The fold-out battery panel: the grouped list of battery figures and the
// measurement commands beside it.

#include "battery/MesureFile.h"
#include "battery/MesureReport.h"
#include "language/Language.h"
#include "monitor/EstimateList.h"
#include "monitor/LumivexDlg.h"
#include "monitor/model/EstimateText.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QTreeWidget>

#include <array>
#include <ctime>

namespace {

constexpr int kColumnCount = 8;
constexpr int kRowCount = 6;
// Colours hold red in the lowest byte and blue in the third, the reverse of the usual web order.
constexpr gdi::COLORREF kAutoFaceColor = 0x00808080;
constexpr gdi::COLORREF kAutoBarColor = 0x00A0FFFF;  // RGB(255,255,160)
constexpr char kShiftJisType[] = "text/plain;charset=Shift_JIS";

// Indexed by button position and shown untranslated.
constexpr const char* kCommandCaptions[monitor::kMesureButtons] = {"START", "STOP", "RESET", "AUTO", "COPY"};
constexpr const char* kColumnTitles[kColumnCount] = {"A", "B", "C", "D", "E", "F", "G", "H"};
constexpr bool kRightAligned[kColumnCount] = {false, true, true, false, true, false, true, false};
// Columns fitted when the panel opens; the value columns 2, 4, 6 at every refresh.
constexpr int kFixedTextColumns[] = {1, 3, 5, 7};
constexpr int kValueColumns[] = {2, 4, 6};

// One line of the list. The texts are only marked for translation here; AddRow looks them up when
// the list is built.
struct ListRow {
  int group;                        // 0 or 1: the top-level item it hangs under
  const char* texts[kColumnCount];  // fixed texts; the value columns are left empty
};

// The order is shared with ListValues, which fills rows by the same index. Within a group it is
// also the order of the child items, which ShowBatteryList counts through, so a row added or moved
// here has to be matched there.
constexpr ListRow kRows[kRowCount] = {
    {0, {"0.", QT_TRANSLATE_NOOP("Lumivex", "最大/設計"), "", "/", "", "mWh", "", "%"}},
    {0, {"1.", QT_TRANSLATE_NOOP("Lumivex", "現在容量"), "", "mWh", "", "%", "", ""}},
    {1, {"2.", QT_TRANSLATE_NOOP("Lumivex", "開始/経過"), "", "/", "", "", "", ""}},
    {1, {"3.", QT_TRANSLATE_NOOP("Lumivex", "開始時容量"), "", "mWh", "", "%", "", ""}},
    {1, {"4.", QT_TRANSLATE_NOOP("Lumivex", "総変化量"), "", "mWh", "", "%", "", ""}},
    {1, {"5.", QT_TRANSLATE_NOOP("Lumivex", "変化率/時"), "", "mWh/h", "", "%/h", "", ""}},
};

constexpr char kBasicsHeader[] = QT_TRANSLATE_NOOP("Lumivex", "バッテリー 基本情報");
constexpr char kMesureHeader[] = QT_TRANSLATE_NOOP("Lumivex", "放充電量");

using RowValues = std::array<QString, 3>;  // columns 2, 4 and 6

// The value cells of the six rows, from the current reading and the record.
std::array<RowValues, kRowCount> ListValues(const BatteryReading& r, const BatteryMesure& m) {
  const auto number = [](std::uint32_t value) {
    return QString::fromStdString(FormatC("%d", static_cast<int>(value)));
  };
  // One entry for each row of kRows, in the same order. Only the first row has a third value,
  // since it alone has a unit in the column after column 6.
  return {{
      {number(r.FullChargedCapacity), number(r.DesignedCapacity),
       FormatFigure("%0.2f", PercentOf(r.FullChargedCapacity, r.DesignedCapacity))},
      {number(r.Capacity), FormatFigure("%0.2f", PercentOf(r.Capacity, r.FullChargedCapacity)), QString()},
      {m.FormatStartTime(), m.FormatElapsed(), QString()},
      {m.FormatStartCapacity(), m.FormatStartPercent(), QString()},
      {m.FormatTotalChange(), m.FormatTotalChangePercent(), QString()},
      {m.FormatChangePerHour(), m.FormatPercentPerHour(), QString()},
  }};
}

// The group's title with the state of the measurement behind it; any state other than Measuring or
// Stopped shows the bare title.
QString MesureHeader(std::int32_t state) {
  const QString name = QCoreApplication::translate("Lumivex", kMesureHeader);
  switch (state) {
    case Measuring: return name + QCoreApplication::translate("Lumivex", " （測定中）");
    case Stopped: return name + QCoreApplication::translate("Lumivex", " （停止）");
    default: return name;
  }
}

// Whether the clipboard holds the report: its code page 932 text where it
// has one, else its plain text.
bool Placed(const QMimeData* placed, const QString& text, const std::optional<std::string>& codePage932) {
  if (placed == nullptr) return false;
  // Compared as bytes under the same type name that OnBnClickedCopy used to store them.
  if (codePage932) return placed->data(QString::fromLatin1(kShiftJisType)) == QByteArray::fromStdString(*codePage932);
  return placed->text() == text;
}

// The second of the minute in local time; -1 when there is no local time.
int LocalSecond() {
  std::tm local{};
  if (!platform::ToLocalTime(platform::Now(), local)) return -1;
  return local.tm_sec;
}

// The list refreshes at seconds 0, 10, ..., 50, once each.
bool TimedRefreshDue(int second, int lastRefreshSecond) {
  // A refresh at second 20 is recorded, so further calls within that second are refused and the
  // next one passes at 30. The -1 of a missing local time is never due.
  return second >= 0 && second % 10 == 0 && second != lastRefreshSecond;
}

// Appends a heading as a top-level item, which the list then owns. It is enabled but not
// selectable.
QTreeWidgetItem* AddGroup(QTreeWidget& list, const QString& header) {
  auto* group = new QTreeWidgetItem(&list);
  group->setText(0, header);
  group->setTextAlignment(0, Qt::AlignCenter);
  group->setFlags(Qt::ItemIsEnabled);
  // The first column has no width, so a heading that did not span the row would be invisible. The
  // span takes effect only on an item already in the list, which the constructor saw to.
  group->setFirstColumnSpanned(true);
  QFont font = list.font();
  font.setBold(true);
  group->setFont(0, font);
  return group;
}

void AddRow(QTreeWidgetItem& group, const ListRow& row) {
  auto* item = new QTreeWidgetItem(&group);
  for (int column = 0; column < kColumnCount; ++column) {
    // Translated when the row is made, so these texts change language only when the list is built
    // again.
    item->setText(column, QCoreApplication::translate("Lumivex", row.texts[column]));
    item->setTextAlignment(column, (kRightAligned[column] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
}

// The list as a grouped report: no tree lines, arrows or indentation; the
// groups never fold.
void MakeGroupedReport(QTreeWidget& list) {
  list.setIndentation(0);
  list.setRootIsDecorated(false);
  list.setItemsExpandable(false);
  list.setExpandsOnDoubleClick(false);
  list.setUniformRowHeights(true);
  list.setEditTriggers(QAbstractItemView::NoEditTriggers);
  list.setSelectionMode(QAbstractItemView::SingleSelection);
  list.setHeaderHidden(true);
  // The label column is there for the rows only, at no width.
  list.header()->setMinimumSectionSize(0);
}

}  // namespace

// Unfolds the panel. BuildBatteryList sets PanelOpen, which the refresh after it needs, as it
// returns at once while the panel is not open.
void CLumivexDlg::OnBnClickedRest() {
  if (PanelOpen == 1) return;
  BuildBatteryList();
  RefreshBatteryList(true);
  // A window already at its expanded height only gets its list rebuilt.
  if (PanelExpanded) return;
  SetWindowHeight(ExpandedHeight);
  PanelExpanded = true;
}

void CLumivexDlg::OnBnClickedPanelClose() {
  if (!PanelExpanded) return;
  // Cleared before the resize, so that from here on refreshes and measurement commands do nothing.
  PanelOpen = 0;
  SetWindowHeight(CollapsedHeight);
  PanelExpanded = false;
}

void CLumivexDlg::SetWindowHeight(int height) {
  resize(width(), height);
  // A hidden window gets its resize event only when shown.
  if (!isVisible()) UpdateShape();
  update();
}

void CLumivexDlg::OnBnClickedStart() {
  if (PanelOpen != 1) return;
  m_model.StartMesure();
  // Forced, so the change shows at once and does not wait for the next tenth second. Stop and
  // reset do the same.
  RefreshBatteryList(true);
}

void CLumivexDlg::OnBnClickedStop() {
  if (PanelOpen != 1) return;
  m_model.StopMesure();
  RefreshBatteryList(true);
}

void CLumivexDlg::OnBnClickedReset() {
  if (PanelOpen != 1) return;
  m_model.ResetMesure();
  RefreshBatteryList(true);
}

void CLumivexDlg::OnBnClickedAuto() {
  if (PanelOpen != 1) return;
  m_model.ToggleAutoMesure();
  CButtonBar& autoButton = MesureAutoButton();
  // Read back from the settings after the toggle, not flipped here, so the button cannot drift
  // from the setting.
  autoButton.m_value = m_model.Settings().AutoMesure ? 1.0 : 0.0;
  autoButton.Invalidate();
}

// Puts the measurement report on the clipboard, reads it back, and tells the user only when it is
// really there.
void CLumivexDlg::OnBnClickedCopy() {
  if (PanelOpen != 1) return;
  const std::string report = MesureReport(m_model.State().Mesure);
  // The Japanese report is code page 932 text as well; the English one is
  // plain text only.
  std::optional<std::string> codePage932;
  if (language::Current() == language::Language::Japanese) {
    // Converted before the clipboard is touched, so a report that cannot be converted leaves the
    // old contents in place.
    codePage932 = ToCodePage932(report);
    if (!codePage932) return;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return;
  QString text = QString::fromStdString(report);
  // Only the plain text gets bare line feeds; the code page 932 bytes keep the line ends of the
  // report.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  auto* mime = new QMimeData;
  mime->setText(text);
  if (codePage932) mime->setData(QString::fromLatin1(kShiftJisType), QByteArray::fromStdString(*codePage932));
  // The clipboard takes ownership of mime, so it must not be used or deleted after this.
  clipboard->setMimeData(mime);
  if (!Placed(clipboard->mimeData(), text, codePage932)) return;
  // The window may be closed while the box is open (a termination request);
  // the box then goes with it, so it is not kept on the stack.
  QPointer<QMessageBox> box = new QMessageBox(
      QMessageBox::Information, QGuiApplication::applicationDisplayName(),
      QCoreApplication::translate("Lumivex", "クリップボードにコピーしました\n\n") + text, QMessageBox::Ok, this);
  // Runs an event loop of its own, during which this dialog may be destroyed. No member may be
  // used after it returns.
  box->exec();
  // The QPointer is null if the box has already gone with its parent, and deleting null does
  // nothing.
  delete box.data();
}

// Builds the list from nothing, with empty value cells, and shows the command buttons. A refresh
// has to follow to fill the values and fit their columns.
void CLumivexDlg::BuildBatteryList() {
  QTreeWidget& list = *BatteryList;
  list.clear();
  list.setColumnCount(0);
  PanelOpen = 1;
  MakeGroupedReport(list);
  list.setColumnCount(kColumnCount);
  QStringList titles;
  for (const char* title : kColumnTitles) titles << QString::fromLatin1(title);
  list.setHeaderLabels(titles);
  // The braces create the items from left to right, so the basics are top-level item 0 and the
  // measurement is item 1, the numbers that kRows and ShowBatteryList use. The estimate group
  // follows as item 2.
  QTreeWidgetItem* groups[2] = {AddGroup(list, QCoreApplication::translate("Lumivex", kBasicsHeader)),
                                AddGroup(list, QCoreApplication::translate("Lumivex", kMesureHeader))};
  for (const ListRow& row : kRows) AddRow(*groups[row.group], row);
  AddGroup(list, monitor::EstimateGroupHeader());
  list.expandAll();
  // Zero is accepted because MakeGroupedReport lowered the minimum section size.
  list.setColumnWidth(0, 0);
  for (int column : kFixedTextColumns) list.resizeColumnToContents(column);

  for (std::size_t i = 0; i < MesureButtons.size(); ++i) {
    MesureButtons[i].show();
    MesureButtons[i].SetWindowText(QString::fromLatin1(kCommandCaptions[i]));
  }
  CButtonBar& autoButton = MesureAutoButton();
  autoButton.SetColors(0x00000000, kAutoFaceColor);
  autoButton.SetBarColors(0x00000000, kAutoBarColor);
  // The same mapping as in OnBnClickedAuto, so a newly opened panel shows the stored setting.
  autoButton.m_value = m_model.Settings().AutoMesure ? 1.0 : 0.0;
  autoButton.Invalidate();
}

// Tells whether a timed refresh is due and for which second, or -1. It does not record that
// second, so asking uses nothing up.
int CLumivexDlg::TimedRefreshSecond() const {
  const int second = LocalSecond();
  return TimedRefreshDue(second, LastRefreshSecond) ? second : -1;
}

void CLumivexDlg::RefreshBatteryList(bool force) {
  const int second = LocalSecond();
  if (PanelOpen != 1) return;
  if (!force) {
    if (!TimedRefreshDue(second, LastRefreshSecond)) return;
    // Recorded for timed refreshes only; a forced one leaves the ten-second rhythm as it was.
    LastRefreshSecond = second;
  }
  ShowBatteryList(m_model.List());
}

// Writes the given figures into the existing items, and does nothing while the panel is closed or
// its groups are not built.
void CLumivexDlg::ShowBatteryList(const monitor::ListFigures& figures) {
  if (PanelOpen != 1) return;
  QTreeWidget& list = *BatteryList;
  if (list.topLevelItemCount() < 2) return;
  const std::array<RowValues, kRowCount> values = ListValues(figures.reading, figures.mesure);
  // The next child to fill in each group: rows 0 and 1 are children 0 and 1 of the first group,
  // rows 2 to 5 are children 0 to 3 of the second.
  int indexInGroup[2] = {0, 0};
  for (int row = 0; row < kRowCount; ++row) {
    QTreeWidgetItem* item = list.topLevelItem(kRows[row].group)->child(indexInGroup[kRows[row].group]++);
    if (item == nullptr) continue;
    item->setText(2, values[row][0]);
    item->setText(4, values[row][1]);
    if (row == 0) item->setText(6, values[row][2]);
  }
  list.topLevelItem(1)->setText(0, MesureHeader(figures.mesure.State));
  monitor::FillEstimateGroup(list, figures.estimate, figures.mains, figures.lastSleep, figures.chargeLimit,
                             figures.leader);
  // Fitted last, when the new texts are in place.
  for (int column : kValueColumns) list.resizeColumnToContents(column);
}

/*
 * Shows and switches the active power plan and reads a performance counter on request. A switch is
 * sent at once, then a timer polls until the awaited plan is reported or the tries run out. A
 * counter read takes two samples: ShowCounterValue opens a query, takes the first and schedules
 * FinishCounterValue, which takes the second, shows the result and closes the query.
 * m_pendingQuery holds the query between the two, and m_readNumber tells the current read from
 * superseded ones.
 */
#include "dialogs/TestDlg.h"

#include "dialogs/CounterBrowser.h"
#include "dialogs/DialogBuilder.h"
#include "platform/dbus/PowerSchemes.h"
#include "power/PowerPlans.h"
#include "resources/DialogIds.h"
#include "resources/TestTemplate.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>

namespace {

using platform::PDH_STATUS;

constexpr char kUnknownPlan[] = QT_TRANSLATE_NOOP("Lumivex", "不明な電源プラン");
constexpr char kSchemeUnreadable[] = QT_TRANSLATE_NOOP("Lumivex", "取得できません");
constexpr char kQueryFailedMessage[] = "Something is wrong...\n";
constexpr char kBrowserCaption[] = "Select Counter";

// Translates the text and appends the status as eight hex digits, so 0x800007D2 gives "text
// (0x800007D2)". The code takes 10 characters and a terminator, which fit the 16.
QString WithStatus(const char* text, PDH_STATUS status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
  return QCoreApplication::translate("Lumivex", text) + QStringLiteral(" (") + QString::fromLatin1(code) +
         QStringLiteral(")");
}

platform::PerformanceCounters& Counters() { return platform::Service<platform::PerformanceCounters>::Get(); }

}  // namespace

// Gives "name ( GUID )". A scheme that matches none of the known plans keeps the unknown-plan name
// but still shows its GUID; without a scheme, a note that it can't be read stands in the brackets.
QString ActivePlanText(const std::optional<GUID>& active) {
  if (!active)
    return QCoreApplication::translate("Lumivex", kUnknownPlan) + QStringLiteral(" ( ") +
           QCoreApplication::translate("Lumivex", kSchemeUnreadable) + QStringLiteral(" )");
  const std::string activeText = GuidToText(*active);
  const PowerPlans plans;
  QString name = QCoreApplication::translate("Lumivex", kUnknownPlan);
  for (PlanIndex i = 0; i < kPlanCount; ++i) {
    if (activeText == GuidToText(plans.Plans[i])) name = PlanName(i);
  }
  const QByteArray nameUtf8 = name.toUtf8();
  // Measured first: with a null buffer snprintf returns the length in bytes without the
  // terminator. The string gets one byte more for it and is cut back afterwards.
  const int length = std::snprintf(nullptr, 0, "%s ( %s )", nameUtf8.constData(), activeText.c_str());
  if (length <= 0) return name;
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%s ( %s )", nameUtf8.constData(), activeText.c_str());
  text.resize(static_cast<std::size_t>(length));
  return QString::fromStdString(text);
}

QString CounterAddFailureText(PDH_STATUS status) {
  switch (status) {
    case platform::PDH_CSTATUS_NO_MACHINE:
      return WithStatus(QT_TRANSLATE_NOOP("Lumivex", "コンピュータが見つかりません"), status);
    case platform::PDH_CSTATUS_NO_OBJECT:
      return WithStatus(QT_TRANSLATE_NOOP("Lumivex", "オブジェクトが見つかりません"), status);
    case platform::PDH_CSTATUS_NO_COUNTER:
      return WithStatus(QT_TRANSLATE_NOOP("Lumivex", "カウンタが見つかりません"), status);
    case platform::PDH_CSTATUS_NO_INSTANCE:
      return WithStatus(QT_TRANSLATE_NOOP("Lumivex", "インスタンスが見つかりません"), status);
    case platform::PDH_CSTATUS_BAD_COUNTERNAME:
      return WithStatus(QT_TRANSLATE_NOOP("Lumivex", "カウンタ パスが正しくありません"), status);
    default: return WithStatus(QT_TRANSLATE_NOOP("Lumivex", "カウンタを追加できません"), status);
  }
}

QString CounterValueFailureText(PDH_STATUS status) {
  return WithStatus(QT_TRANSLATE_NOOP("Lumivex", "値を取得できません"), status);
}

// Six decimals, so 12.5 becomes "12.500000". The largest double needs 309 digits before the point,
// which still fits the buffer.
QString CounterValueText(double value) {
  char text[512];
  std::snprintf(text, sizeof text, "%f", value);
  return QString::fromLatin1(text);
}

CTestDlg::CTestDlg(QWidget* owner)
    : QDialog(owner),
      m_guidPowerSaver(GUID_MAX_POWER_SAVINGS),
      m_guidBalanced(GUID_TYPICAL_POWER_SAVINGS),
      m_guidHighPerformance(GUID_MIN_POWER_SAVINGS) {
  setWindowTitle(QCoreApplication::translate("Lumivex", kTestTemplate.caption));
  setModal(true);
  setFont(TemplateFont(kTestTemplate));
  setFixedSize(dialogs::DialogUnitsToPixels(QFontMetrics(font()), kTestTemplate));
  dialogs::CreateControls(*this, kTestControls, [this](int id) { OnCommand(id); });
  // Set up before OnInitDialog, which may already start the timer.
  m_planFollowUp.setInterval(kPlanFollowUpMs);
  connect(&m_planFollowUp, &QTimer::timeout, this, &CTestDlg::OnPlanFollowUp);
  DoDataExchange();
  OnInitDialog();
}

// The pending single shot dies with the dialog, its context object, so FinishCounterValue would no
// longer close the query.
CTestDlg::~CTestDlg() { DropPendingRead(); }

void CTestDlg::DoDataExchange() {
  m_editPlan = dialogs::FindControlAs<QLineEdit>(*this, IDC_ACTIVE_PLAN);
  m_editCounterPath = dialogs::FindControlAs<QLineEdit>(*this, IDC_COUNTER_PATH);
  m_editCounterValue = dialogs::FindControlAs<QLineEdit>(*this, IDC_COUNTER_VALUE);
}

bool CTestDlg::OnInitDialog() {
  // The active scheme may not be known yet while the bus connects.
  if (!ShowActivePlan()) FollowActivePlan(std::nullopt);
  if (m_editPlan != nullptr) m_editPlan->setFocus();
  return true;
}

void CTestDlg::OnCommand(int id) {
  switch (id) {
    case IDC_POWER_SAVER: OnBnClickedPowerSaver(); break;
    case IDC_BALANCED: OnBnClickedBalanced(); break;
    case IDC_HIGH_PERFORMANCE: OnBnClickedHighPerformance(); break;
    case IDC_CHECK_PLAN: OnBnClickedCheckPlan(); break;
    case IDC_BROWSE_COUNTER: OnBnClickedBrowseCounter(); break;
    case IDC_SHOW_COUNTER_VALUE: OnBnClickedCounterValue(); break;
    case IDOK: accept(); break;
    default: break;
  }
}

void CTestDlg::OnBnClickedPowerSaver() { SwitchPlan(m_guidPowerSaver); }
void CTestDlg::OnBnClickedBalanced() { SwitchPlan(m_guidBalanced); }
void CTestDlg::OnBnClickedHighPerformance() { SwitchPlan(m_guidHighPerformance); }
void CTestDlg::OnBnClickedCheckPlan() { ShowActivePlan(); }

// Polls only when the first look does not show the plan asked for; an unreadable scheme counts as
// different too.
void CTestDlg::SwitchPlan(const GUID& plan) {
  platform::Service<platform::PowerSchemes>::Get().SetActiveScheme(plan);
  if (ShowActivePlan() != std::optional<GUID>(plan)) FollowActivePlan(plan);
}

// Returns what it showed, empty when the scheme can't be read, so that callers can decide whether
// to go on polling.
std::optional<GUID> CTestDlg::ShowActivePlan() {
  std::optional<GUID> active;
  GUID scheme{};
  if (platform::Service<platform::PowerSchemes>::Get().GetActiveScheme(scheme)) active = scheme;
  if (m_editPlan != nullptr) m_editPlan->setText(ActivePlanText(active));
  return active;
}

// Without an awaited plan, any readable scheme ends the polling. There is one wait at a time: a
// new call replaces the awaited plan, refills the count and restarts the interval.
void CTestDlg::FollowActivePlan(std::optional<GUID> awaited) {
  m_awaitedPlan = awaited;
  m_planFollowUpLeft = kPlanFollowUpCount;
  m_planFollowUp.start();
}

void CTestDlg::OnPlanFollowUp() {
  const std::optional<GUID> active = ShowActivePlan();
  const bool settled = m_awaitedPlan ? active == m_awaitedPlan : active.has_value();
  // The count drops only on a tick that did not settle; starting from 3, the third such tick stops
  // the timer and leaves the last text shown.
  if (settled || --m_planFollowUpLeft <= 0) m_planFollowUp.stop();
}

void CTestDlg::OnBnClickedBrowseCounter() {
  dialogs::CounterBrowseConfig config;
  config.includeInstanceIndex = true;
  config.singleCounterPerDialog = true;
  config.owner = this;
  config.returnPathLength = 512;
  config.caption = QString::fromLatin1(kBrowserCaption);
  std::string path;
  QPointer<CTestDlg> self(this);
  const PDH_STATUS status = dialogs::BrowseCounters(config, path);
  // The dialog may have gone with its owner while the browser ran, so self is tested before any
  // member is used. A cancelled choice leaves both fields as they were.
  if (self.isNull() || status != platform::ERROR_SUCCESS) return;
  if (m_editCounterPath != nullptr) m_editCounterPath->setText(QString::fromStdString(path));
  ShowCounterValue();
}

void CTestDlg::OnBnClickedCounterValue() { ShowCounterValue(); }

void CTestDlg::ShowCounterValue() {
  if (m_editCounterPath == nullptr || m_editCounterValue == nullptr) return;
  // An earlier read still waiting for its second sample is given up, so at most one query is
  // pending.
  DropPendingRead();
  const std::string path = m_editCounterPath->text().toStdString();
  platform::QueryHandle query{};
  if (Counters().OpenQuery(&query) != platform::ERROR_SUCCESS) {
    // The dialog may go with its owner while the box is open, and the box
    // with it, so the box is not kept on the stack.
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                                                QString::fromLatin1(kQueryFailedMessage), QMessageBox::Ok, this);
    box->exec();
    // Null when the dialog took the box with it, and deleting null does nothing. No member may be
    // touched after exec.
    delete box.data();
    return;
  }
  platform::CounterHandle counter{};
  const PDH_STATUS added = Counters().AddCounter(query, path, &counter);
  if (added != platform::ERROR_SUCCESS) {
    m_editCounterValue->setText(CounterAddFailureText(added));
    // The query is not in m_pendingQuery yet, so DropPendingRead would not close it.
    Counters().CloseQuery(query);
    return;
  }
  // The first sample: counters such as rates are worked out from the difference between two
  // collections.
  Counters().CollectQueryData(query);
  m_pendingQuery = query;
  const unsigned read = ++m_readNumber;
  // The read number is captured by value, to be compared with the current one when the timer
  // fires.
  QTimer::singleShot(kSampleIntervalMs, this, [this, read, counter] { FinishCounterValue(read, counter); });
}

void CTestDlg::FinishCounterValue(unsigned read, platform::CounterHandle counter) {
  // Turns away a timer whose read was superseded. If read 5 is pending and the button is pressed
  // again, dropping it makes the number 6 and the new read takes 7; the old timer arrives with 5
  // and leaves the new query alone.
  if (read != m_readNumber || !m_pendingQuery) return;
  Counters().CollectQueryData(*m_pendingQuery);
  platform::PDH_FMT_COUNTERVALUE value;
  const PDH_STATUS status = Counters().GetFormattedCounterValue(counter, platform::PDH_FMT_DOUBLE, &value);
  // Two statuses must be right: that of the call and, within the value, that of the data. On
  // failure the call's own is shown first, since CStatus matters only once the call went through.
  if (status == platform::ERROR_SUCCESS && value.CStatus == platform::PDH_CSTATUS_VALID_DATA) {
    m_editCounterValue->setText(CounterValueText(value.doubleValue));
  } else {
    m_editCounterValue->setText(CounterValueFailureText(status != platform::ERROR_SUCCESS ? status : value.CStatus));
  }
  // Closed last, as the counter read above belongs to this query.
  DropPendingRead();
}

void CTestDlg::DropPendingRead() {
  if (!m_pendingQuery) return;
  Counters().CloseQuery(*m_pendingQuery);
  m_pendingQuery.reset();
  // Raising the number makes a timer still under way for this read stale.
  ++m_readNumber;
}

void RunTestDialog(QWidget* owner) {
  // Kept on the heap behind a QPointer, because the owner may delete the dialog during exec; the
  // pointer is then null and the delete does nothing.
  QPointer<CTestDlg> dialog = new CTestDlg(owner);
  dialog->exec();
  delete dialog.data();
}

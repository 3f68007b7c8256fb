#pragma once
// The monitor window's commands that open something over the panel (the
// confirmation boxes, the dialogs, the title menu, the clipboard box), each
// answered as a user backing out would, and the panel's descendants that Qt
// holds as native windows. Shared by the suite and by the window run on a
// real X server (native_children_window.cpp).

#include "dialogs/MessageBox.h"
#include "dialogs/PropertySheet.h"
#include "dialogs/TestDlg.h"
#include "monitor/LumivexDlg.h"
#include "resources/ResourceIds.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

namespace panelopenings {

// Answers what is up now; false while nothing of its kind is.
using Answer = bool (*)();

inline bool CancelConfirmation() {
  auto* box = qobject_cast<CMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr) return false;
  box->m_cancel.click();
  return true;
}

template <class Dialog>
bool Reject() {
  auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
  if (dialog == nullptr) return false;
  dialog->reject();
  return true;
}

inline bool AcknowledgeCopy() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr) return false;
  box->accept();
  return true;
}

inline bool CloseMenu() {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (menu == nullptr) return false;
  menu->close();
  return true;
}

struct Opening {
  const char* name;
  int command;
  Answer answer;  // null: the command opens nothing to answer
};

// In this order: COPY answers only with the battery list open.
inline constexpr Opening kOpenings[] = {
    {"SLEEP", IDC_SLEEP, CancelConfirmation},
    {"SUSPEND", IDC_SUSPEND, CancelConfirmation},
    {"POW-OFF", IDC_POWEROFF, CancelConfirmation},
    {"REBOOT", IDC_REBOOT, CancelConfirmation},
    {"settings sheet", ID_MENU_SETTINGS, Reject<CPropertySheet>},
    {"test dialog", ID_MENU_TEST, Reject<CTestDlg>},
    {"title menu", IDC_TITLE, CloseMenu},
    {"battery list", IDC_REST, nullptr},
    {"clipboard box", IDC_MESURE_COPY, AcknowledgeCopy},
};

inline void RunEventsFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs the command, answering what it opens from a timer while its own loop
// runs; false when it opened nothing of the kind expected. Whatever else
// comes up is closed after a while, so that the run ends.
inline bool OpenAndAnswer(CLumivexDlg& window, const Opening& opening) {
  constexpr int kPollMs = 10;
  constexpr int kGiveUpMs = 4000;
  bool answered = opening.answer == nullptr;
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (opening.answer()) {
      answered = true;
      poll.stop();
    } else if (clock.elapsed() > kGiveUpMs) {
      poll.stop();
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
  });
  if (!answered) poll.start(kPollMs);
  window.OnCommand(opening.command);
  // What was opened goes, with what it left for deletion later.
  RunEventsFor(100);
  return answered;
}

// The panel's own controls and theirs (not those of windows over it) that
// have a native window or are marked to get one.
inline int NativeDescendants(const QWidget& panel) {
  int count = 0;
  for (const QWidget* child : panel.findChildren<QWidget*>()) {
    if (child->window() != &panel) continue;
    if (child->internalWinId() != 0 || child->testAttribute(Qt::WA_NativeWindow)) ++count;
  }
  return count;
}

}  // namespace panelopenings

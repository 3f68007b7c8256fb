#pragma once
// The application object: starts the program, runs the event loop until the
// monitor window has gone, and turns a termination signal into a close of
// that window.

#include "app/FrontRequests.h"

#include <QPointer>

#include <memory>

class CLumivexDlg;
class QApplication;
class QSocketNotifier;

class CLumivexApp {
 public:
  // The whole program: returns the process's exit status.
  static int Main(int argc, char** argv);

  CLumivexApp();
  ~CLumivexApp();

  bool InitInstance();
  // Runs the event loop; deletes the window if it is still there afterwards.
  int Run();

  // The framework's part of the window's destruction: ends the event loop
  // once control returns to it, and forgets the main window.
  void PostQuitMessage(int exitCode);

  CLumivexDlg* MainWindow() const { return m_pMainWnd; }
  static CLumivexApp* Instance() { return s_instance; }

  // Shows the panel, hidden or not, above the other windows: what a second
  // start of the gadget asks for. However often it is asked, the window
  // manager is asked at most once per hold-off (FrontRequests.h).
  void BringToFront();

  // A SIGTERM, SIGINT or SIGHUP closes the panel as a system close would.
  void WatchTerminationSignals();

 private:
  void OnTerminationSignal();
  bool PanelInFront() const;
  void ShowInFront();

  CLumivexDlg* m_pMainWnd = nullptr;
  // The window until it has deleted itself; the main-window reference is
  // cleared earlier, when the window posts the quit.
  QPointer<CLumivexDlg> m_window;
  std::unique_ptr<QSocketNotifier> m_signalNotifier;
  FrontRequests m_front{[this] { return PanelInFront(); }, [this] { ShowInFront(); }};
  static inline CLumivexApp* s_instance = nullptr;
};

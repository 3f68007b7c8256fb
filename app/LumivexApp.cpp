#include "app/LumivexApp.h"

#include "app/CommandLine.h"
#include "app/DisplayPlatform.h"
#include "app/ReportCommand.h"
#include "app/SingleInstance.h"
#include "app/ToolkitDefaults.h"
#include "language/Language.h"
#include "monitor/LumivexDlg.h"
#include "platform/Log.h"
#include "platform/dbus/Bus.h"
#include "platform/desktop/FontWarmUp.h"
#include "resources/ResourceIds.h"
#include "settings/SettingsFile.h"

#include <QApplication>
#include <QLocale>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

// The profile key the program names at start. Nothing is stored under it:
// every setting lives in the program's own INI file.
// Past the first paint and the first ticks.
constexpr int kStartUpSettledMs = 3000;
constexpr char kProfileKey[] = "アプリケーション ウィザードで生成されたローカル アプリケーション";

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

int CLumivexApp::Main(int argc, char** argv) {
  const StartRequest request = ParseCommandLine(argc, argv);
  platform::log::Enable(DebugLogWanted(request, Environment("LUMIVEX_DEBUG")));
  switch (request.action) {
    case StartAction::PrintHelp: std::fputs(HelpText(), stdout); return 0;
    case StartAction::PrintVersion: std::fputs(VersionText(), stdout); return 0;
    case StartAction::Refuse: std::fprintf(stderr, "lumivex: %s\n", request.error.c_str()); return 2;
    case StartAction::BatteryReport: return RunBatteryReport(argc, argv, request);
    case StartAction::Metrics: return RunMetrics(request);
    case StartAction::Run: break;
  }
  const DisplayEnvironment display{Environment("WAYLAND_DISPLAY"), Environment("DISPLAY"),
                                   Environment("QT_QPA_PLATFORM"), request.platformChosen};
  if (ShouldUseXcb(display)) qputenv("QT_QPA_PLATFORM", "xcb");
  ApplyToolkitDefaults();
  KeepOneHeap();
  // The program reports nothing unless asked to, the toolkit's own warnings
  // neither; a fatal one (no display to run on) still says why it ends.
  qInstallMessageHandler(platform::log::HandleQtMessage);
  LUMIVEX_LOG("app", "lumivex %s starting (Qt %s)", VersionNumber(), qVersion());
  platform::StartFontWarmUp();
  QApplication application(argc, argv);
  // Qt takes the user's locale for everything; numbers are printed the C way.
  std::setlocale(LC_NUMERIC, "C");
  language::Use(language::LanguageFor(QLocale::system().uiLanguages()));
  QApplication::setQuitOnLastWindowClosed(false);
  SingleInstance instance;
  const SettingsFile files;
  LUMIVEX_LOG("app", "settings %s, state folder %s", files.ResolvePath().c_str(), files.StateDirectory.c_str());
  switch (instance.Claim(files.ResolvePath(), files.StateDirectory)) {
    case InstanceStart::First: break;
    case InstanceStart::Raised: return 0;
    case InstanceStart::Unanswered:
      std::fputs("lumivex: already running on the same files, and it does not answer\n", stderr);
      return 1;
  }
  CLumivexApp app;
  QObject::connect(&instance, &SingleInstance::RaiseRequested, [&app] { app.BringToFront(); });
  app.WatchTerminationSignals();
  if (!app.InitInstance()) return 0;
  const int status = app.Run();
  LUMIVEX_LOG("app", "event loop ended with status %d", status);
  // A connection QtDBus is still making (a bus slow to answer on a loaded
  // machine, or stopped after its check) would race the teardown of the
  // toolkit and of the statics it uses: the process ends here instead.
  // Everything of the gadget's own has been saved and closed by now.
  if (!platform::Bus::StopAttempts()) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

CLumivexApp::CLumivexApp() { s_instance = this; }

CLumivexApp::~CLumivexApp() {
  if (s_instance == this) s_instance = nullptr;
}

bool CLumivexApp::InitInstance() {
  QCoreApplication::setOrganizationName(QString::fromUtf8(kProfileKey));
  QCoreApplication::setApplicationName(QStringLiteral("lumivex"));
  platform::FinishFontWarmUp();
  auto* window = new CLumivexDlg();
  m_window = window;
  m_pMainWnd = window;
  QObject::connect(window, &CLumivexDlg::WindowDestroyed, [this, window] {
    if (m_pMainWnd == window) PostQuitMessage(0);
  });
  window->show();
  QTimer::singleShot(kStartUpSettledMs, &ReturnFreedHeap);
  return true;
}

int CLumivexApp::Run() {
  const int status = QCoreApplication::exec();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete m_window.data();
  return status;
}

void CLumivexApp::PostQuitMessage(int exitCode) {
  m_pMainWnd = nullptr;
  QMetaObject::invokeMethod(
      qApp, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

void CLumivexApp::BringToFront() { m_front.Ask(); }

bool CLumivexApp::PanelInFront() const {
  return m_pMainWnd != nullptr && m_pMainWnd->isVisible() && !m_pMainWnd->isMinimized() && m_pMainWnd->isActiveWindow();
}

// What a click on the notification icon does for a hidden panel, and a
// raise above the other windows in any case.
void CLumivexApp::ShowInFront() {
  if (m_pMainWnd == nullptr) return;
  m_pMainWnd->OnCommand(ID_RESTORE);
  m_pMainWnd->raise();
  m_pMainWnd->activateWindow();
}

void CLumivexApp::WatchTerminationSignals() {
  if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  m_signalNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(m_signalNotifier.get(), &QSocketNotifier::activated, [this] { OnTerminationSignal(); });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

void CLumivexApp::OnTerminationSignal() {
  char buffer[16];
  while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
  }
  LUMIVEX_LOG("app", "termination signal: closing the panel");
  if (m_pMainWnd != nullptr) m_pMainWnd->close();
}

/*
 * Gives a test process its own system and session bus and puts mock or real daemons on them as
 * child processes. The first rig starts the two buses, which later rigs share and an exit handler
 * ends. Each rig keeps its children in starting order; a start spawns the child, adds it to that
 * list and polls the bus until the service answers, noting how a child ended if it died meanwhile.
 * Tests then steer the mocks through method calls on the mock interface, sent over the rig's own
 * two connections. Forged signals leave from those same connections, so their sender is the rig.
 */
#include "DbusRig.h"

#include "ChildProcess.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

namespace testsupport {
namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kReadyTimeout{10000};
constexpr milliseconds kTermTimeout{2000};
// Bounds the rig's own blocking calls: against a paused daemon or bus they fail after two seconds
// instead of hanging the test.
constexpr int kRigCallTimeoutMs = 2000;

const char kDbusDaemon[] = "/usr/bin/dbus-daemon";
// Debian's interpreter: the first python3 on PATH may lack the dbus modules.
const char kPython[] = "/usr/bin/python3";
const char kPowerProfilesDaemon[] = "/usr/libexec/power-profiles-daemon";
const char kUPowerDaemon[] = "/usr/libexec/upowerd";

// QtDBus keeps connections by name. With names of their own, the rig's two stay apart from the
// default bus connections that the code under test may open.
const char kSystemConnection[] = "lumivex-rig-system";
const char kSessionConnection[] = "lumivex-rig-session";

const char kPolkitName[] = "org.freedesktop.PolicyKit1";
const char kPolkitPath[] = "/org/freedesktop/PolicyKit1/Authority";
const char kLogindName[] = "org.freedesktop.login1";
const char kLogindPath[] = "/org/freedesktop/login1";
const char kLogindManager[] = "org.freedesktop.login1.Manager";
const char kNotificationsName[] = "org.freedesktop.Notifications";
const char kUPowerName[] = "org.freedesktop.UPower";
const char kUPowerPath[] = "/org/freedesktop/UPower";
const char kUPowerInterface[] = "org.freedesktop.UPower";
const char kUPowerDeviceInterface[] = "org.freedesktop.UPower.Device";
// UPower's Type and State of a mouse running on its battery.
constexpr unsigned kUPowerMouse = 5;
constexpr unsigned kUPowerDischarging = 2;
const char kNotificationsPath[] = "/org/freedesktop/Notifications";
const char kWatcherName[] = "org.kde.StatusNotifierWatcher";
const char kAccessibilityBusName[] = "org.a11y.Bus";
const char kAccessibilityRegistryName[] = "org.a11y.atspi.Registry";
const char kWatcherPath[] = "/StatusNotifierWatcher";
const char kMockInterface[] = "org.freedesktop.DBus.Mock";
const char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

struct ProfilesEndpoint {
  const char* service;
  const char* path;
  const char* interface;
};
ProfilesEndpoint EndpointOf(ProfilesName name) {
  if (name == ProfilesName::Current) {
    return {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles",
            "org.freedesktop.UPower.PowerProfiles"};
  }
  return {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"};
}
// The child's name is also the stem of its log file, which ProfileReads opens again under the same
// name.
std::string MockChildName(ProfilesName name) {
  return name == ProfilesName::Current ? "profiles-mock-current" : "profiles-mock-legacy";
}

struct PeerObject {
  bool systemBus;
  const char* service;
  const char* path;
};
PeerObject ObjectOf(MockPeer peer) {
  switch (peer) {
    case MockPeer::Polkit: return {true, kPolkitName, kPolkitPath};
    case MockPeer::Logind: return {true, kLogindName, kLogindPath};
    case MockPeer::Notifications: return {false, kNotificationsName, kNotificationsPath};
    case MockPeer::StatusNotifierWatcher: return {false, kWatcherName, kWatcherPath};
  }
  // Reached just for a value outside the enum; the switch has no default, so a compiler can still
  // warn about a peer that was added but not handled.
  return {true, kPolkitName, kPolkitPath};
}

// ---- child processes -------------------------------------------------------

// The addresses of the buses as they are now. The rig's children get these
// rather than the process's environment, which keeps the GUID a bus started
// with after the bus has been started anew.
std::string s_systemAddress;
std::string s_sessionAddress;

struct SpawnRequest {
  std::vector<std::string> argv;         // argv[0] is an absolute path
  std::vector<std::string> environment;  // NAME=value, over the inherited ones
  std::filesystem::path log;
  bool asNobody = false;  // when running as root
  int addressFd = -1;     // handed to the child as fd 3
};

// Adds the read and search bits to this one folder and keeps those it has: 0700 becomes 0755. What
// lies inside is left as it is.
void OpenToEveryone(const std::filesystem::path& dir) {
  using std::filesystem::perms;
  std::filesystem::permissions(dir, perms::group_read | perms::group_exec | perms::others_read | perms::others_exec,
                               std::filesystem::perm_options::add);
}

// False leaves the child with the test's own user, both when the test is not root and when there
// is no such account. getpwnam may allocate and take locks, so this has to run before the fork.
bool NobodyIds(uid_t& uid, gid_t& gid) {
  if (::geteuid() != 0) return false;
  const passwd* pw = ::getpwnam("nobody");
  if (pw == nullptr) return false;
  uid = pw->pw_uid;
  gid = pw->pw_gid;
  return true;
}

// Between fork and exec only async-signal-safe calls: the test process has
// other threads (QtDBus) whose locks may be held.
[[noreturn]] void ExecChild(const SpawnRequest& request, const char* log, char** argv, char** envp, pid_t parent,
                            bool drop, uid_t uid, gid_t gid) {
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Appending keeps the output of an earlier child with the same log, so a service stopped and
  // started again within one rig adds to its old file. Output and errors share this descriptor and
  // with it the file position.
  const int out = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) ::_exit(127);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(out, 2);
  unsigned firstToClose = 3;
  // dup2 onto the same number does nothing and would leave close-on-exec set, so a descriptor that
  // already is 3 just has the flag cleared. Any other is copied: with 8 handed in, 3 becomes a
  // copy without the flag and 8 is closed below with the rest from 4 up.
  if (request.addressFd >= 0) {
    if (request.addressFd == 3) {
      ::fcntl(3, F_SETFD, 0);
    } else {
      ::dup2(request.addressFd, 3);
    }
    firstToClose = 4;
  }
  ::syscall(SYS_close_range, firstToClose, ~0U, 0);
  // The order matters: setgroups and setgid need root, which setuid gives away. If one of them
  // fails the child ends rather than run the program with more rights than asked for.
  if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(127);
  // After the change of credentials, which would clear it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Had the parent died before prctl, no death signal would come any more. The child would by then
  // have another parent, so it ends itself.
  if (::getppid() != parent) ::_exit(127);
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

// The request is taken by value because Pointers needs strings it can point into for writing. All
// allocation happens here, ahead of the fork. A return of 0 means that fork failed; a failed exec
// shows later, as a child that ended with status 127.
pid_t Spawn(SpawnRequest request) {
  std::vector<std::string> overrides;
  // Both addresses are still empty while the first two bus daemons start, so those two get no bus
  // address from here.
  if (!s_systemAddress.empty()) overrides.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + s_systemAddress);
  if (!s_sessionAddress.empty()) overrides.push_back("DBUS_SESSION_BUS_ADDRESS=" + s_sessionAddress);
  overrides.insert(overrides.end(), request.environment.begin(), request.environment.end());
  std::vector<std::string> environment = EnvironmentWith(overrides);
  std::vector<char*> argv = Pointers(request.argv);
  std::vector<char*> envp = Pointers(environment);
  const std::string log = request.log.string();
  uid_t uid = 0;
  gid_t gid = 0;
  const bool drop = request.asNobody && NobodyIds(uid, gid);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) ExecChild(request, log.c_str(), argv.data(), envp.data(), parent, drop, uid, gid);
  return pid > 0 ? pid : 0;
}

// Reaps the child when it has ended; its PID is then no longer ours.
// How a child that ended by itself ended, for failure messages.
std::string Ending(const std::string& name, pid_t pid, int status, bool known) {
  // `known` has to be tested first: without a reaped status the value is 0, which the wait macros
  // would read as a normal exit with status 0. A program that could not be executed reads "exited
  // with status 127", the code ExecChild leaves with.
  std::string how = !known                ? "ended, reaped elsewhere"
                    : WIFEXITED(status)   ? "exited with status " + std::to_string(WEXITSTATUS(status))
                    : WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                          : "ended with wait status " + std::to_string(status);
  return name + " (pid " + std::to_string(pid) + ") " + how;
}

// waitpid has three outcomes here. The PID itself means the child ended and its status is valid; 0
// means it still runs; ECHILD means somebody else has reaped it, which counts as ended but with
// `known` false. After a true result the caller must drop the PID, since the system may use it
// again.
bool Reaped(pid_t pid, int* status = nullptr, bool* known = nullptr) {
  int waited = 0;
  const pid_t r = ::waitpid(pid, &waited, WNOHANG);
  if (status != nullptr) *status = waited;
  if (known != nullptr) *known = r == pid;
  return r == pid || (r < 0 && errno == ECHILD);
}

// Looks at the child before the clock, so a child that has already ended gives true even with a
// timeout of zero.
bool WaitForExit(pid_t pid, milliseconds timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (!Reaped(pid)) {
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

void EndProcess(pid_t pid) {
  // Not just a shortcut: kill with 0 would signal the test's whole process group, and with -1
  // every process it may signal. Callers rely on this to pass entries whose child has already
  // ended.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGCONT);  // a paused process would not see SIGTERM
  if (WaitForExit(pid, kTermTimeout)) return;
  ::kill(pid, SIGKILL);
  // Bounded as well, so that a child stuck in the kernel cannot block the end of the test for
  // good.
  WaitForExit(pid, kReadyTimeout);
}

// ---- bus calls ---------------------------------------------------------------

QDBusMessage Call(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& args = {}) {
  // The call blocks without running the event loop, so no slot of the test runs in between. An
  // error or a timeout comes back as a message of another type, which Succeeded tells from a
  // reply.
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
  call.setArguments(args);
  return QDBusConnection(bus).call(call, QDBus::Block, kRigCallTimeoutMs);
}

// The methods dbusmock's AddObject puts on a new object: (name, in and out
// signature, Python code), as a(ssss). None are needed here, but the empty
// array must still carry its element type.
struct MockMethod {
  QString name, inSignature, outSignature, code;
};
// The order of the fields here is their order on the wire, (ssss), and the reading operator below
// must follow the same one.
QDBusArgument& operator<<(QDBusArgument& argument, const MockMethod& m) {
  argument.beginStructure();
  argument << m.name << m.inSignature << m.outSignature << m.code;
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, MockMethod& m) {
  argument.beginStructure();
  argument >> m.name >> m.inSignature >> m.outSignature >> m.code;
  argument.endStructure();
  return argument;
}

}  // namespace
}  // namespace testsupport

// The macro specialises a Qt template and has to stand at global scope, which is why both
// namespaces are closed above and opened again below.
Q_DECLARE_METATYPE(testsupport::MockMethod)

namespace testsupport {
namespace {

// The comma expression registers the structure and its list once, on the first call. QtDBus needs
// both to be registered before it can send the list, which then goes out as an empty a(ssss).
QVariant NoMockMethods() {
  static const bool registered =
      (qDBusRegisterMetaType<MockMethod>(), qDBusRegisterMetaType<QList<MockMethod>>(), true);
  (void)registered;
  return QVariant::fromValue(QList<MockMethod>{});
}

bool Succeeded(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; }

// A failed call reads as "no owner". Waits for a name to appear simply go on then, while waits for
// a name to vanish end.
bool NameHasOwner(const QDBusConnection& bus, const QString& name) {
  const QDBusMessage reply =
      Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner", {name});
  return Succeeded(reply) && reply.arguments().value(0).toBool();
}

// Polls until `ready` holds; false when the child ends first or time runs out.
template <class Ready>
bool WaitUntil(pid_t& child, Ready ready, std::string* ending = nullptr, const std::string& name = {}) {
  // `ready` is tried before the child is looked at, and the deadline comes last, so a poll that
  // blocks can overrun the ten seconds by its own call timeout. A child of 0 is not watched at
  // all, which is how callers wait for a name to vanish.
  const auto deadline = SteadyClock::now() + kReadyTimeout;
  while (!ready()) {
    int status = 0;
    bool known = false;
    if (child > 0 && Reaped(child, &status, &known)) {
      if (ending != nullptr) *ending = Ending(name, child, status, known);
      // `child` is a reference to the caller's PID, usually the one in the rig's list. Clearing it
      // there keeps EndProcess from signalling a PID that is no longer ours. After a timeout it
      // stays set, so the rig still ends the slow child.
      child = 0;
      return false;
    }
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

// The Get call of the properties interface returns its value inside a variant; this takes it out.
// An error or an empty reply gives an invalid QVariant, which reads as an empty string or fails
// canConvert.
QVariant PropertyValue(const QDBusMessage& reply) {
  if (!Succeeded(reply) || reply.arguments().isEmpty()) return {};
  return qvariant_cast<QDBusVariant>(reply.arguments().front()).variant();
}

std::vector<MockCall> ParseCalls(const QDBusMessage& reply) {
  std::vector<MockCall> calls;
  if (!Succeeded(reply) || reply.arguments().isEmpty()) return calls;
  // The const is needed: the const overloads of beginArray, beginStructure and their ends read
  // from a message, the others write to one.
  const QDBusArgument list = qvariant_cast<QDBusArgument>(reply.arguments().front());
  list.beginArray();
  while (!list.atEnd()) {
    MockCall call;
    quint64 timestamp = 0;
    list.beginStructure();
    // Each entry is a structure of timestamp, method name and array of variants. The timestamp is
    // not kept, but it has to be read to get to the name behind it.
    list >> timestamp >> call.method;
    list.beginArray();
    while (!list.atEnd()) {
      QDBusVariant arg;
      list >> arg;
      call.args.push_back(arg.variant());
    }
    list.endArray();
    list.endStructure();
    calls.push_back(std::move(call));
  }
  list.endArray();
  return calls;
}

// The rigs alive now, each with a way to end its services: a test that
// ends its process early (std::exit in a death-test child) ends them at
// exit, before the buses, so that their folders can go.
std::map<const DbusRig*, std::function<void()>>& LiveRigs() {
  // On the heap and never freed, so that the exit handler still finds the map whatever static
  // objects have been destroyed by then.
  static auto* rigs = new std::map<const DbusRig*, std::function<void()>>;
  return *rigs;
}

void EndLiveRigs() {
  // The map is emptied before the first rig is ended. A rig destroyed later still works: erasing a
  // missing key does nothing, and its children's PIDs are already 0.
  auto rigs = std::exchange(LiveRigs(), {});
  for (auto& [rig, end] : rigs) end();
}

// ---- the process-wide buses --------------------------------------------------

class Buses {
 public:
  // The first call starts both daemons and can throw. The static then stays uninitialised, so the
  // next call tries again from the beginning.
  static Buses& Get() {
    // Never destroyed: the buses end in an exit handler, after the tests.
    static Buses* buses = new Buses;
    return *buses;
  }
  // Asked again at the end of each rig, so that the buses end before any
  // exit handler registered since: the program's guard against a connect
  // stuck in QtDBus ends the process at once (_Exit), which would otherwise
  // leave the buses and their folder behind.
  static void EndAtExitBeforeLaterHandlers() { std::atexit(&Buses::EndAtExit); }
  // Looks the connection up by name on each call. After a Restart the same name leads to the new
  // connection, while a handle kept from before still belongs to the old one.
  QDBusConnection System() const { return QDBusConnection(kSystemConnection); }
  QDBusConnection Session() const { return QDBusConnection(kSessionConnection); }
  std::vector<pid_t> Pids() const { return {m_systemPid, m_sessionPid}; }
  pid_t SystemPid() const { return m_systemPid; }

  // The bus daemon ends and another starts on the same socket, with a new
  // GUID. The environment is left as it was: a running program keeps the
  // address it started with, GUID and all.
  bool Restart(bool systemBus) {
    const std::string type = systemBus ? "system" : "session";
    pid_t& pid = systemBus ? m_systemPid : m_sessionPid;
    const char* connection = systemBus ? kSystemConnection : kSessionConnection;
    EndProcess(pid);
    pid = 0;
    // Must come before the new connection: connectToBus with a name already in use hands back the
    // existing connection, here the one to the daemon that has ended.
    QDBusConnection::disconnectFromBus(connection);
    std::error_code ignored;
    // The daemon may have taken its socket away itself, so a missing file is no error here.
    std::filesystem::remove(m_dir->Path() / (type + "_bus_socket"), ignored);
    try {
      // StartBus fills in `pid` even when it then throws, so a daemon that started but gave no
      // address is still ended with the buses. The stored address changes only on success.
      const std::string address = StartBus(type, pid);
      (systemBus ? s_systemAddress : s_sessionAddress) = address;
      return QDBusConnection::connectToBus(QString::fromStdString(address), connection).isConnected();
    } catch (const std::exception&) {
      return false;
    }
  }

 private:
  Buses() {
    // Registered before QtDBus starts, so that it runs after QtDBus has gone.
    static const bool registered = std::atexit(&Buses::EndAtExit) == 0;
    (void)registered;
    // No destructor runs for an object whose constructor throws, so End has to stop a bus that was
    // already up before the exception goes on.
    try {
      Start();
    } catch (...) {
      End();
      throw;
    }
    // Set last, so that the exit handler sees either no buses or completely started ones.
    s_running = this;
  }

  void Start() {
    // Services that drop root must still reach the sockets.
    OpenToEveryone(m_dir->Path());
    const std::string system = StartBus("system", m_systemPid);
    const std::string session = StartBus("session", m_sessionPid);
    // The addresses are stored and exported once both daemons run, but before Application() and
    // the first connection. Whatever asks for the standard buses from here on, in this process or
    // in a child, is led to the private ones.
    s_systemAddress = system;
    s_sessionAddress = session;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", system.c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", session.c_str(), 1);
    Application();
    if (!QDBusConnection::connectToBus(QString::fromStdString(system), kSystemConnection).isConnected() ||
        !QDBusConnection::connectToBus(QString::fromStdString(session), kSessionConnection).isConnected()) {
      throw std::runtime_error("cannot connect to the private buses");
    }
  }

  // The folder goes last because the daemons have their sockets and logs in it.
  void End() {
    EndProcess(m_systemPid);
    EndProcess(m_sessionPid);
    m_systemPid = m_sessionPid = 0;
    m_dir.reset();
  }

  // atexit runs handlers in reverse order of registration and this one is registered many times,
  // by the constructor and by each rig's destructor. The latest registration does the work and the
  // flag makes the earlier ones return. Rigs end before the buses their services are connected to.
  static void EndAtExit() {
    static bool ended = false;
    if (ended) return;
    ended = true;
    EndLiveRigs();
    if (s_running != nullptr) s_running->End();
  }

  // Starts dbus-daemon on a socket in our directory; returns its address
  // once it listens.
  std::string StartBus(const std::string& type, pid_t& pid) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::filesystem::path socket = m_dir->Path() / (type + "_bus_socket");
    const std::filesystem::path log = m_dir->Path() / (type + "-bus.log");
    SpawnRequest request;
    // With --nofork the PID from Spawn is the daemon itself; had it gone to the background,
    // EndProcess would be signalling a process that had already left. The address is printed to
    // descriptor 3, where ExecChild puts the pipe.
    request.argv = {kDbusDaemon,
                    "--config-file=" + (SourceDir() / "support/dbus" / (type + ".conf")).string(),
                    "--address=unix:path=" + socket.string(),
                    "--nofork",
                    "--nopidfile",
                    "--print-address=3"};
    request.log = log;
    request.addressFd = fds[1];
    // The write end is closed in the parent right after this. Were it still open, a daemon that
    // died would not bring the pipe to its end, and ReadLine would wait out its ten seconds.
    pid = Spawn(request);
    ::close(fds[1]);
    const std::string address = pid > 0 ? ReadLine(fds[0]) : std::string();
    ::close(fds[0]);
    if (address.empty()) {
      throw std::runtime_error("private " + type + " bus did not start: " + ReadFile(log));
    }
    return address;
  }

  // Reads single bytes, since a blocking read for more could outlast the deadline; poll wakes at
  // least every 100 ms to look at the clock. The line comes back without its newline. An end of
  // the pipe before the newline gives an empty string, even when part of a line was read.
  static std::string ReadLine(int fd) {
    std::string line;
    const auto deadline = SteadyClock::now() + kReadyTimeout;
    while (SteadyClock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (::read(fd, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return {};
  }

  static inline Buses* s_running = nullptr;
  // Held by pointer so that End can let the folder go while the object itself lives on.
  std::unique_ptr<TempDir> m_dir = std::make_unique<TempDir>();
  pid_t m_systemPid = 0;
  pid_t m_sessionPid = 0;
};

QDBusConnection BusOf(bool systemBus) { return systemBus ? Buses::Get().System() : Buses::Get().Session(); }

}  // namespace

// ---- DbusRig -----------------------------------------------------------------

DbusRig::DbusRig() {
  // Comes first because it can throw: no entry is then left behind that points to a rig which was
  // never completed.
  Buses::Get();
  LiveRigs()[this] = [this] { EndChildren(); };
}

DbusRig::~DbusRig() {
  // Taken out first, as the entry holds this object's address and must not be called once the rig
  // is gone.
  LiveRigs().erase(this);
  EndChildren();
  Buses::EndAtExitBeforeLaterHandlers();
}

void DbusRig::EndChildren() {
  // Dependents first: the daemons before the polkit they ask.
  for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
    EndProcess(it->pid);
    // The entry stays in the list with a PID of 0, which Find skips and EndProcess ignores, so
    // ending the children twice does no harm.
    it->pid = 0;
  }
}

// The running child of that name; one that has ended is forgotten, so that
// it can be started again.
DbusRig::Child* DbusRig::Find(const std::string& name) {
  // A name can occur more than once, as each start adds an entry; those with a PID of 0 are
  // earlier runs. Looking a child up also reaps it if it has ended, and keeps how it ended for
  // Logs.
  for (Child& c : m_children) {
    if (c.name != name || c.pid <= 0) continue;
    int status = 0;
    bool known = false;
    if (!Reaped(c.pid, &status, &known)) return &c;
    m_endings.push_back(Ending(c.name, c.pid, status, known));
    c.pid = 0;
  }
  return nullptr;
}

// The cast is there because a lookup, even from a const method, may clear a PID and note an
// ending.
const DbusRig::Child* DbusRig::Find(const std::string& name) const { return const_cast<DbusRig*>(this)->Find(name); }

// A child ended on request leaves no note in m_endings, which is kept for those that ended by
// themselves. An unknown or already ended name is passed over.
void DbusRig::Stop(const std::string& name) {
  if (Child* c = Find(name)) {
    EndProcess(c->pid);
    c->pid = 0;
  }
}

bool DbusRig::StartMock(const std::string& name, const std::vector<std::string>& args, bool systemBus,
                        const QString& busName) {
  // A running child of that name counts as started, and the arguments given now are not applied to
  // it.
  if (Find(name) != nullptr) return true;
  SpawnRequest request;
  request.argv = {kPython, "-m", "dbusmock", systemBus ? "--system" : "--session"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.log = m_dir / (name + ".log");
  // Listed before the wait, so that a mock which never takes its name is still ended with the rig.
  m_children.push_back({name, Spawn(request)});
  pid_t& pid = m_children.back().pid;
  const QDBusConnection bus = BusOf(systemBus);
  std::string ending;
  // Owning the name is taken as the sign that the mock can be called. If the fork failed there is
  // nothing to wait for, and the result is false at once.
  const bool ready = pid > 0 && WaitUntil(
                                    pid, [&] { return NameHasOwner(bus, busName); }, &ending, name);
  if (!ending.empty()) m_endings.push_back(ending);
  return ready;
}

// The answer is set on a mock that was already running too, so a second call can turn an allowing
// polkit into a refusing one.
bool DbusRig::StartPolkit(bool allowed) {
  return StartMock("polkitd", {"--template", "polkitd"}, true, kPolkitName) && SetPolkitAllowed(allowed);
}

bool DbusRig::SetPolkitAllowed(bool allowed) {
  return Succeeded(Call(Buses::Get().System(), kPolkitName, kPolkitPath, kMockInterface, "AllowUnknown", {allowed}));
}

bool DbusRig::StartPowerProfiles() {
  if (Find("power-profiles-daemon") != nullptr) return true;
  // An allowing polkit is started just when none runs. One that the test has set to refuse keeps
  // its answer.
  if (Find("polkitd") == nullptr && !StartPolkit(true)) return false;
  // Its saved state and any sysfs path it builds go below our directory;
  // run as root, it would still write to real batteries' charge_type, so
  // it runs as nobody then.
  const std::filesystem::path state = m_dir / "power-profiles";
  std::filesystem::create_directories(state);
  uid_t uid = 0;
  gid_t gid = 0;
  // Running as root, the daemon is going to be nobody: it needs the folder above to be searchable
  // and the state folder to be its own before it can write there.
  if (NobodyIds(uid, gid)) {
    OpenToEveryone(m_dir.Path());
    if (::chown(state.c_str(), uid, gid) != 0) return false;
  }

  SpawnRequest request;
  request.argv = {kPowerProfilesDaemon, "--verbose"};
  request.environment = {"POWER_PROFILE_DAEMON_FAKE_DRIVER=1", "UMOCKDEV_DIR=" + state.string()};
  request.log = m_dir / "power-profiles-daemon.log";
  request.asNobody = true;
  m_children.push_back({"power-profiles-daemon", Spawn(request)});
  pid_t& pid = m_children.back().pid;
  if (pid == 0) return false;

  // The name is owned before the drivers are probed; until then the daemon
  // offers no profile to switch to.
  const QDBusConnection bus = Buses::Get().System();
  const ProfilesEndpoint e = EndpointOf(ProfilesName::Legacy);
  std::string ending;
  const bool ready = WaitUntil(
      pid,
      [&] {
        // An error reply gives an invalid value, which fails the conversion check and so counts as
        // not ready. The profiles are not parsed; one element in the array is enough.
        const QVariant profiles =
            PropertyValue(Call(bus, e.service, e.path, kPropertiesInterface, "Get", {e.interface, "Profiles"}));
        if (!profiles.canConvert<QDBusArgument>()) return false;
        const QDBusArgument list = qvariant_cast<QDBusArgument>(profiles);
        list.beginArray();
        const bool any = !list.atEnd();
        list.endArray();
        return any;
      },
      &ending, "power-profiles-daemon");
  if (!ending.empty()) m_endings.push_back(ending);
  return ready;
}

void DbusRig::StopPowerProfiles() {
  Stop("power-profiles-daemon");
  const QDBusConnection bus = Buses::Get().System();
  // The child has been reaped by now, but the bus may not have handled its disconnection yet.
  // Waiting until the name is free keeps a daemon or mock started next from meeting the old owner.
  // With a PID of 0 no child is watched, and the wait gives up after ten seconds.
  pid_t none = 0;
  WaitUntil(none, [&] { return !NameHasOwner(bus, EndpointOf(ProfilesName::Legacy).service); });
}

// A stopped process keeps its connection and its name, so callers see a service that is there but
// does not answer. EndProcess also sends SIGCONT, so a daemon left paused can still be ended.
bool DbusRig::PausePowerProfiles() {
  const Child* c = Find("power-profiles-daemon");
  return c != nullptr && ::kill(c->pid, SIGSTOP) == 0;
}

bool DbusRig::ResumePowerProfiles() {
  const Child* c = Find("power-profiles-daemon");
  return c != nullptr && ::kill(c->pid, SIGCONT) == 0;
}

pid_t DbusRig::PowerProfilesPid() const {
  const Child* c = Find("power-profiles-daemon");
  return c != nullptr ? c->pid : 0;
}

bool DbusRig::StartProfilesMock(ProfilesName name, const std::string& activeProfile) {
  const ProfilesEndpoint e = EndpointOf(name);
  // The three arguments are the bus name, object path and main interface of an otherwise empty
  // mock object; the property is added once it is on the bus.
  if (!StartMock(MockChildName(name), {e.service, e.path, e.interface}, true, e.service)) return false;
  // AddProperty takes its value as a variant. The QDBusVariant wrapper makes it travel as one; a
  // bare string would go out as type s.
  const QVariantList args{e.interface, "ActiveProfile",
                          QVariant::fromValue(QDBusVariant(QString::fromStdString(activeProfile)))};
  return Succeeded(Call(Buses::Get().System(), e.service, e.path, kMockInterface, "AddProperty", args));
}

void DbusRig::StopProfilesMock(ProfilesName name) {
  Stop(MockChildName(name));
  const QDBusConnection bus = Buses::Get().System();
  pid_t none = 0;
  WaitUntil(none, [&] { return !NameHasOwner(bus, EndpointOf(name).service); });
}

// Empty when the service does not answer or has no such property. Against the mock this is itself
// a Get of ActiveProfile, so it adds one to ProfileReads.
std::string DbusRig::ActiveProfile(ProfilesName name) const {
  const ProfilesEndpoint e = EndpointOf(name);
  const QVariant value = PropertyValue(
      Call(Buses::Get().System(), e.service, e.path, kPropertiesInterface, "Get", {e.interface, "ActiveProfile"}));
  return value.toString().toStdString();
}

// Goes through the standard Set call, as another client of the service would, and not through the
// mock interface. It therefore works against the real daemon as well as the mock.
bool DbusRig::SetActiveProfile(const std::string& profile, ProfilesName name) {
  const ProfilesEndpoint e = EndpointOf(name);
  const QVariantList args{e.interface, "ActiveProfile",
                          QVariant::fromValue(QDBusVariant(QString::fromStdString(profile)))};
  return Succeeded(Call(Buses::Get().System(), e.service, e.path, kPropertiesInterface, "Set", args));
}

bool DbusRig::StartLogind() { return StartMock("logind", {"--template", "logind"}, true, kLogindName); }

void DbusRig::StopLogind() {
  // Either of the two may be running, and the name is free only when both are gone.
  Stop("logind");
  Stop("logind-replacement");
  pid_t none = 0;
  WaitUntil(none, [&] { return !NameHasOwner(Buses::Get().System(), kLogindName); });
}

bool DbusRig::StartReplacementLogind() {
  // StartMock's own wait does not prove much here: with the first logind still on the bus, the
  // name already has an owner. The owner from before is therefore kept, and the second wait lasts
  // until the name belongs to another connection. Without a first logind `before` is empty and the
  // first owner will do.
  const QString before = LogindOwner();
  if (!StartMock("logind-replacement", {"--template", "logind"}, true, kLogindName)) return false;
  pid_t none = 0;
  return WaitUntil(none, [&] { return !LogindOwner().isEmpty() && LogindOwner() != before; });
}

// The unique name of the connection that owns the logind name, in the form ":1.7", or empty when
// there is none.
QString DbusRig::LogindOwner() {
  const QDBusMessage reply = Call(Buses::Get().System(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "GetNameOwner", {QString::fromLatin1(kLogindName)});
  return Succeeded(reply) ? reply.arguments().value(0).toString() : QString();
}

bool DbusRig::SetLogindAnswer(const QString& method, const QString& errorName, int delayMs) {
  // Builds the Python body of the mocked method. A delay of 1500 without an error name gives
  // "time.sleep(1.5)"; with one, a raise of that error follows after a semicolon. Dividing by
  // 1000.0 keeps the fraction of a second.
  QString code = QStringLiteral("time.sleep(%1)").arg(delayMs / 1000.0);
  if (!errorName.isEmpty())
    code += QStringLiteral("; raise dbus.exceptions.DBusException('refused by the rig', name='%1')").arg(errorName);
  // AddMethod takes interface, method, input signature, output signature and code: the method
  // accepts one boolean and returns nothing.
  const QVariantList args{QString::fromLatin1(kLogindManager), method, QStringLiteral("b"), QString(), code};
  return Succeeded(Call(Buses::Get().System(), kLogindName, kLogindPath, kMockInterface, "AddMethod", args));
}

bool DbusRig::EmitPrepareForSleep(bool starting) {
  // The signal's own arguments are one array argument of EmitSignal. The explicit QVariant keeps
  // the inner list a single element of `args`. The signal comes from the mock, so it carries
  // logind's sender name, unlike that of ForgePrepareForSleep.
  const QVariantList args{QString::fromLatin1(kLogindManager), QStringLiteral("PrepareForSleep"), QStringLiteral("b"),
                          QVariant(QVariantList{starting})};
  return Succeeded(Call(Buses::Get().System(), kLogindName, kLogindPath, kMockInterface, "EmitSignal", args));
}

std::vector<std::string> DbusRig::Inhibitors(const QString& logind) const {
  // Given a unique name, this asks that one connection whichever of them owns the logind name, so
  // the first logind and its replacement can be told apart.
  const QDBusMessage reply = Call(Buses::Get().System(), logind.isEmpty() ? QString::fromLatin1(kLogindName) : logind,
                                  kLogindPath, QString::fromLatin1(kLogindManager), "ListInhibitors");
  std::vector<std::string> inhibitors;
  if (!Succeeded(reply) || reply.arguments().isEmpty()) return inhibitors;
  const QDBusArgument list = qvariant_cast<QDBusArgument>(reply.arguments().value(0));
  list.beginArray();
  while (!list.atEnd()) {
    QString what, who, why, mode;
    uint uid = 0, pid = 0;
    list.beginStructure();
    // Six fields, in the order they are sent. The user and process IDs are left out of the result,
    // which is "what who why mode" with single spaces.
    list >> what >> who >> why >> mode >> uid >> pid;
    list.endStructure();
    inhibitors.push_back((what + ' ' + who + ' ' + why + ' ' + mode).toStdString());
  }
  list.endArray();
  return inhibitors;
}

bool DbusRig::StartUPower() { return StartMock("upower", {"--template", "upower"}, true, kUPowerName); }

bool DbusRig::RealUPowerInstalled() { return ::access(kUPowerDaemon, X_OK) == 0; }

bool DbusRig::StartRealUPower() {
  // The mock and the real daemon share the child name "upower": if one runs, starting the other
  // does nothing and returns true, and StopUPower ends whichever it is.
  if (Find("upower") != nullptr) return true;
  if (!RealUPowerInstalled()) return false;
  SpawnRequest request;
  request.argv = {kUPowerDaemon, "--verbose"};
  request.log = m_dir / "upowerd.log";
  // It keeps a history of the machine's batteries: not ours to write.
  request.asNobody = true;
  m_children.push_back({"upower", Spawn(request)});
  pid_t& pid = m_children.back().pid;
  std::string ending;
  const bool ready = pid > 0 &&
                     WaitUntil(
                         pid, [&] { return NameHasOwner(Buses::Get().System(), kUPowerName); }, &ending, "upowerd");
  if (!ending.empty()) m_endings.push_back(ending);
  return ready;
}

void DbusRig::StopUPower() {
  Stop("upower");
  pid_t none = 0;
  WaitUntil(none, [&] { return !NameHasOwner(Buses::Get().System(), kUPowerName); });
}

QString DbusRig::AddUPowerPeripheral(const QString& name, unsigned type, const QString& model, double percentage,
                                     unsigned state) {
  // The template's helper adds one of the notebook's batteries; the device
  // then becomes the peripheral before anybody could read it whole, as a
  // daemon still probing a new device would report it.
  const QDBusMessage added = Call(Buses::Get().System(), kUPowerName, kUPowerPath, kMockInterface,
                                  "AddDischargingBattery", {name, model, percentage, qint64(3600)});
  // An empty path stands for failure in either step. If just the second one fails, the battery
  // added by the first stays in the mock.
  if (!Succeeded(added)) return {};
  const QString path = added.arguments().value(0).toString();
  const QVariantMap peripheral{
      {"Type", QVariant::fromValue(type)}, {"PowerSupply", false}, {"State", QVariant::fromValue(state)}};
  return SetUPowerProperties(path, peripheral) ? path : QString();
}

bool DbusRig::SetUPowerProperties(const QString& path, const QVariantMap& properties) {
  // The path is wrapped so that it travels as an object path (o) and not as a string.
  return Succeeded(Call(Buses::Get().System(), kUPowerName, kUPowerPath, kMockInterface, "SetDeviceProperties",
                        {QVariant::fromValue(QDBusObjectPath(path)), properties}));
}

// Returns the object path the mock chose for the device, which the other UPower methods take, not
// the name given here.
QString DbusRig::AddUPowerBattery(const QString& name, double percentage) {
  const QDBusMessage added = Call(Buses::Get().System(), kUPowerName, kUPowerPath, kMockInterface,
                                  "AddDischargingBattery",
                                  {name, QStringLiteral("Notebook"), percentage, qint64(3600)});
  return Succeeded(added) ? added.arguments().value(0).toString() : QString();
}

bool DbusRig::AddUPowerChargeThreshold(const QString& path, bool supported, bool enabled, unsigned start,
                                       unsigned end) {
  const QDBusConnection bus = Buses::Get().System();
  const std::pair<const char*, QVariant> properties[] = {
      {"ChargeThresholdSupported", supported},
      {"ChargeThresholdEnabled", enabled},
      {"ChargeStartThreshold", start},
      {"ChargeEndThreshold", end},
  };
  // Stops at the first property that is refused; those added before it stay. The method is
  // installed after the properties because its allowing answer sets one of them.
  for (const auto& [name, value] : properties) {
    const QVariantList args{QString::fromLatin1(kUPowerDeviceInterface), QString::fromLatin1(name),
                            QVariant::fromValue(QDBusVariant(value))};
    if (!Succeeded(Call(bus, kUPowerName, path, kMockInterface, "AddProperty", args))) return false;
  }
  return SetUPowerChargeThresholdAnswer(path, ThresholdAnswer::Allow);
}

bool DbusRig::SetUPowerChargeThresholdAnswer(const QString& path, ThresholdAnswer answer) {
  QString code;
  switch (answer) {
    // The property changes as the real daemon's does: set, then told.
    case ThresholdAnswer::Allow:
      // args[0] is the boolean of the call, so EnableChargeThreshold(true) sets
      // ChargeThresholdEnabled to true on the same object.
      code = QStringLiteral("self.Set('%1', 'ChargeThresholdEnabled', dbus.Boolean(args[0]))")
                 .arg(QLatin1String(kUPowerDeviceInterface));
      break;
    // Raises before anything is set, so the property keeps its value.
    case ThresholdAnswer::Refuse:
      code = QStringLiteral(
          "raise dbus.exceptions.DBusException('Not Authorized', name='org.freedesktop.UPower.GeneralError')");
      break;
    // The reply comes after five seconds, later than the rig's own limit of two for a call, and
    // the property is not changed.
    case ThresholdAnswer::Hang: code = QStringLiteral("time.sleep(5)"); break;
  }
  const QVariantList args{QString::fromLatin1(kUPowerDeviceInterface), QStringLiteral("EnableChargeThreshold"),
                          QStringLiteral("b"), QString(), code};
  return Succeeded(Call(Buses::Get().System(), kUPowerName, path, kMockInterface, "AddMethod", args));
}

// In the order of the calls: switching on and then off gives {true, false}. Other methods in the
// mock's record are passed over.
std::vector<bool> DbusRig::UPowerThresholdCalls(const QString& path) const {
  std::vector<bool> calls;
  for (const MockCall& call : ParseCalls(Call(Buses::Get().System(), kUPowerName, path, kMockInterface, "GetCalls"))) {
    if (call.method == QLatin1String("EnableChargeThreshold")) calls.push_back(call.args.value(0).toBool());
  }
  return calls;
}

bool DbusRig::RemoveUPowerDevice(const QString& path) {
  return Succeeded(Call(Buses::Get().System(), kUPowerName, kUPowerPath, kMockInterface, "RemoveDevice",
                        {QVariant::fromValue(QDBusObjectPath(path))}));
}

// The device stays in the mock: listeners are told of a removal that did not happen, by a sender
// that is not UPower. RemoveUPowerDevice has the mock really remove it.
bool DbusRig::ForgeUPowerDeviceRemoved(const QString& path) {
  return ForgeSystemSignal(kUPowerPath, kUPowerInterface, QStringLiteral("DeviceRemoved"),
                           {QVariant::fromValue(QDBusObjectPath(path))});
}

bool DbusRig::AddUnlistedUPowerDevice(const QString& path, const QString& model, double percentage) {
  const QVariantMap properties{
      {"Type", QVariant::fromValue(kUPowerMouse)},        {"Model", model},    {"Percentage", percentage},
      {"State", QVariant::fromValue(kUPowerDischarging)}, {"IsPresent", true}, {"PowerSupply", false}};
  // This asks for the object alone and for no DeviceAdded; the two methods below send that signal,
  // one as the rig and one as UPower. The arguments travel as s, s, a{sv} and a(ssss).
  return Succeeded(Call(Buses::Get().System(), kUPowerName, kUPowerPath, kMockInterface, "AddObject",
                        {path, kUPowerDeviceInterface, properties, NoMockMethods()}));
}

bool DbusRig::ForgeUPowerDeviceAdded(const QString& path) {
  return ForgeSystemSignal(kUPowerPath, kUPowerInterface, QStringLiteral("DeviceAdded"),
                           {QVariant::fromValue(QDBusObjectPath(path))});
}

// Has the mock send the signal, so its sender is the owner of the UPower name. It does not add a
// device: the path can be one from AddUnlistedUPowerDevice.
bool DbusRig::EmitUPowerDeviceAdded(const QString& path) {
  const QVariantList args{QString::fromLatin1(kUPowerInterface), QStringLiteral("DeviceAdded"), QStringLiteral("o"),
                          QVariant(QVariantList{QVariant::fromValue(QDBusObjectPath(path))})};
  return Succeeded(Call(Buses::Get().System(), kUPowerName, kUPowerPath, kMockInterface, "EmitSignal", args));
}

bool DbusRig::ForgeSystemSignal(const QString& path, const QString& interface, const QString& name,
                                const QVariantList& args) {
  // The signal has no destination and is broadcast. Its sender is filled in by the bus and cannot
  // be chosen, so it is the rig's unique name. True means the message was handed to the
  // connection, not that somebody received it.
  QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
  signal.setArguments(args);
  return Buses::Get().System().send(signal);
}

bool DbusRig::ForgePrepareForSleep(bool starting) {
  return ForgeSystemSignal(kLogindPath, kLogindManager, QStringLiteral("PrepareForSleep"), {starting});
}

// What a receiver sees as the sender of the forged system signals. The bus assigns it on
// connecting, so ask again after RestartSystemBus.
QString DbusRig::ForgerName() { return Buses::Get().System().baseService(); }

int DbusRig::ProfileReads(ProfilesName name) const {
  const ProfilesEndpoint e = EndpointOf(name);
  // dbusmock logs every Get, unbuffered.
  const std::string line = std::string(" Get ") + e.path + " " + e.interface + ".ActiveProfile\n";
  const std::string log = ReadFile(m_dir / (MockChildName(name) + ".log"));
  int count = 0;
  for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  return count;
}

bool DbusRig::StartNotificationDaemon(const std::string& capabilities) {
  std::vector<std::string> args{"--template", "notification_daemon"};
  // "body actions" becomes the JSON text {"capabilities": "body actions"}. An empty string passes
  // no parameter and leaves the template's own capabilities in place.
  if (!capabilities.empty()) args.insert(args.end(), {"--parameters", "{\"capabilities\": \"" + capabilities + "\"}"});
  return StartMock("notification-daemon", args, false, kNotificationsName);
}

void DbusRig::StopNotificationDaemon() {
  Stop("notification-daemon");
  pid_t none = 0;
  WaitUntil(none, [&] { return !NameHasOwner(Buses::Get().Session(), kNotificationsName); });
}

bool DbusRig::PauseNotificationDaemon() {
  const Child* c = Find("notification-daemon");
  return c != nullptr && ::kill(c->pid, SIGSTOP) == 0;
}

bool DbusRig::ResumeNotificationDaemon() {
  const Child* c = Find("notification-daemon");
  return c != nullptr && ::kill(c->pid, SIGCONT) == 0;
}

bool DbusRig::EmitNotificationAction(unsigned id, const QString& key) {
  // "us" is the signature of the signal: the notification's number, then the key of the action.
  // The mock sends it, so it comes from the owner of the notifications name.
  const QVariantList args{QString::fromLatin1(kNotificationsName), QStringLiteral("ActionInvoked"),
                          QStringLiteral("us"), QVariant(QVariantList{id, key})};
  return Succeeded(
      Call(Buses::Get().Session(), kNotificationsName, kNotificationsPath, kMockInterface, "EmitSignal", args));
}

// The same path, interface and arguments as EmitNotificationAction, but sent by the rig's session
// connection, so just the sender differs.
bool DbusRig::ForgeNotificationAction(unsigned id, const QString& key) {
  QDBusMessage signal = QDBusMessage::createSignal(kNotificationsPath, kNotificationsName, "ActionInvoked");
  signal.setArguments({id, key});
  return Buses::Get().Session().send(signal);
}

bool DbusRig::StartAccessibilityBus() {
  if (Find("at-spi-bus-launcher") != nullptr) return true;
  // The bus's socket goes into the runtime folder: ours, not the user's.
  const std::filesystem::path runtime = m_dir / "a11y-runtime";
  std::filesystem::create_directories(runtime);
  // Replaces the mode instead of adding to it: a runtime folder has to be 0700, open to its owner
  // alone.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const std::string runtimeVariable = "XDG_RUNTIME_DIR=" + runtime.string();
  SpawnRequest launcher;
  launcher.argv = {"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"};
  launcher.environment = {runtimeVariable};
  launcher.log = m_dir / "at-spi-bus-launcher.log";
  m_children.push_back({"at-spi-bus-launcher", Spawn(launcher)});
  pid_t& launcherPid = m_children.back().pid;
  std::string ending;
  const QDBusConnection session = BusOf(false);
  QString address;
  const bool up = launcherPid > 0 &&
                  WaitUntil(
                      launcherPid,
                      [&] {
                        const QDBusMessage reply =
                            Call(session, kAccessibilityBusName, "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
                        // An error reply can carry its text as the first argument, so the address
                        // is good only together with Succeeded. It is captured by reference and
                        // used after the wait.
                        address = reply.arguments().value(0).toString();
                        return Succeeded(reply) && !address.isEmpty();
                      },
                      &ending, "at-spi-bus-launcher");
  if (!ending.empty()) m_endings.push_back(ending);
  if (!up) return false;
  // The registry started here rather than by the bus's activation, so that
  // it ends with the rig.
  SpawnRequest registry;
  registry.argv = {"/usr/libexec/at-spi2-registryd"};
  // The registry has to join the accessibility bus, not the session bus, and learns its address
  // from this variable.
  registry.environment = {runtimeVariable, "AT_SPI_BUS_ADDRESS=" + address.toStdString()};
  registry.log = m_dir / "at-spi2-registryd.log";
  m_children.push_back({"at-spi2-registryd", Spawn(registry)});
  pid_t& registryPid = m_children.back().pid;
  // A third connection, needed just to see the registry's name, which lives on the accessibility
  // bus. It is closed again below, so that the connection name is free when another rig does the
  // same with a new address.
  const QDBusConnection accessibility = QDBusConnection::connectToBus(address, QStringLiteral("lumivex-test-rig-a11y"));
  ending.clear();
  const bool ready = registryPid > 0 &&
                     WaitUntil(
                         registryPid, [&] { return NameHasOwner(accessibility, kAccessibilityRegistryName); }, &ending,
                         "at-spi2-registryd");
  if (!ending.empty()) m_endings.push_back(ending);
  QDBusConnection::disconnectFromBus(QStringLiteral("lumivex-test-rig-a11y"));
  return ready;
}

bool DbusRig::StartStatusNotifierWatcher() {
  const std::string tmpl = (SourceDir() / "support/dbus/status_notifier_watcher.py").string();
  return StartMock("status-notifier-watcher", {"--template", tmpl}, false, kWatcherName);
}

void DbusRig::StopStatusNotifierWatcher() {
  Stop("status-notifier-watcher");
  pid_t none = 0;
  WaitUntil(none, [&] { return !NameHasOwner(Buses::Get().Session(), kWatcherName); });
}

bool DbusRig::SessionNameHasOwner(const QString& name) { return NameHasOwner(Buses::Get().Session(), name); }

// Empty both when nothing was called and when the mock did not answer, so a test that expects no
// calls should know that the mock runs.
std::vector<MockCall> DbusRig::Calls(MockPeer peer) const {
  const PeerObject o = ObjectOf(peer);
  return ParseCalls(Call(BusOf(o.systemBus), o.service, o.path, kMockInterface, "GetCalls"));
}

int DbusRig::CountCalls(MockPeer peer, const QString& method) const {
  int count = 0;
  for (const MockCall& c : Calls(peer)) count += c.method == method ? 1 : 0;
  return count;
}

bool DbusRig::ClearCalls(MockPeer peer) {
  const PeerObject o = ObjectOf(peer);
  return Succeeded(Call(BusOf(o.systemBus), o.service, o.path, kMockInterface, "ClearCalls"));
}

// Does not reap: a child that has just ended by itself is still listed until a lookup or a wait
// notices.
std::vector<pid_t> DbusRig::Pids() const {
  std::vector<pid_t> pids;
  for (const Child& c : m_children) {
    if (c.pid > 0) pids.push_back(c.pid);
  }
  return pids;
}

std::vector<pid_t> DbusRig::BusPids() { return Buses::Get().Pids(); }

bool DbusRig::RestartSystemBus() {
  for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
    // Chosen by exclusion: every child but the two session mocks ends, the accessibility pair
    // included, in reverse order of starting. Nothing is started again here; the test does that on
    // the new bus.
    if (it->name != "notification-daemon" && it->name != "status-notifier-watcher") {
      EndProcess(it->pid);
      it->pid = 0;
    }
  }
  return Buses::Get().Restart(true);
}

bool DbusRig::RestartSessionBus() {
  for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
    // The counterpart by name: just these two mocks end, and the other children keep running.
    if (it->name == "notification-daemon" || it->name == "status-notifier-watcher") {
      EndProcess(it->pid);
      it->pid = 0;
    }
  }
  return Buses::Get().Restart(false);
}

// With the daemon stopped no message on this bus is delivered, so the rig's own system bus calls
// fail after two seconds until it is resumed.
bool DbusRig::PauseSystemBus() {
  const pid_t pid = Buses::Get().SystemPid();
  return pid > 0 && ::kill(pid, SIGSTOP) == 0;
}

bool DbusRig::ResumeSystemBus() {
  const pid_t pid = Buses::Get().SystemPid();
  return pid > 0 && ::kill(pid, SIGCONT) == 0;
}

std::string DbusRig::Logs() const {
  std::string logs;
  // Reaping the children that ended tells how they ended.
  for (const Child& c : m_children) Find(c.name);
  for (const std::string& ending : m_endings) logs += "== " + ending + "\n";
  for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
    // Looks at the top of the folder only, so the state and runtime folders of the daemons are not
    // searched. The order of the logs is whatever the file system gives.
    if (entry.path().extension() == ".log")
      logs += "== " + entry.path().filename().string() + "\n" + ReadFile(entry.path());
  }
  return logs;
}

}  // namespace testsupport

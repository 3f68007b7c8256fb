#include "platform/Log.h"

#include <QByteArray>
#include <QMessageLogContext>
#include <QString>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace platform::log {
namespace {

constexpr long kNsPerMs = 1'000'000;
constexpr char kCut[] = "...";

std::atomic<int> g_fd{STDERR_FILENO};

// Lines of several threads go out one after the other, also when a write
// is cut short (a signal) and has to be finished.
std::mutex& WriteLock() {
  static std::mutex* lock = new std::mutex;  // never destroyed: threads may log at exit
  return *lock;
}

void WriteAll(int fd, const char* data, std::size_t size) {
  std::lock_guard lock(WriteLock());
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// "2026-12-18 14:03:07.123 lumivex[4711] tag: " into line; its length.
std::size_t Head(char* line, std::size_t size, const char* tag) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  char stamp[32] = "0000-00-00 00:00:00";
  if (localtime_r(&now.tv_sec, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const int n = std::snprintf(line, size, "%s.%03ld lumivex[%ld] %s: ", stamp, now.tv_nsec / kNsPerMs,
                              static_cast<long>(::getpid()), tag);
  return n > 0 ? std::min(static_cast<std::size_t>(n), size - 1) : 0;
}

const char* KindOf(QtMsgType type) {
  switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
  }
  return "message";
}

}  // namespace

void Enable(bool on, int fd) {
  g_fd = fd;
  detail::g_enabled = on;
}

void Write(const char* tag, const char* format, ...) {
  char line[kLineBytes];
  const std::size_t head = Head(line, sizeof line, tag);
  // Room for the text, and for the line break after it.
  const std::size_t room = sizeof line - 1 - head;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line + head, room + 1, format, args);
  va_end(args);
  std::size_t text = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (text > room) {
    text = room;
    if (room >= sizeof kCut - 1) std::memcpy(line + head + room - (sizeof kCut - 1), kCut, sizeof kCut - 1);
  }
  while (text > 0 && (line[head + text - 1] == '\n' || line[head + text - 1] == '\r')) --text;
  std::replace_if(
      line + head, line + head + text, [](char c) { return c == '\n' || c == '\r'; }, ' ');
  line[head + text] = '\n';
  WriteAll(g_fd, line, head + text + 1);
}

void HandleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (Enabled()) {
    const char* category = context.category != nullptr ? context.category : "default";
    const bool named = std::strcmp(category, "default") != 0;
    Write("qt", "%s%s%s: %s", KindOf(type), named ? " " : "", named ? category : "", message.toUtf8().constData());
  }
  if (type != QtFatalMsg) return;
  // No display to run on, say: the one message the user sees without a log.
  std::fprintf(stderr, "lumivex: %s\n", message.toLocal8Bit().constData());
  std::abort();
}

}  // namespace platform::log

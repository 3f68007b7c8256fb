#pragma once
// The debug log, for a fault report: off unless the user asks for it
// (LUMIVEX_DEBUG=1 or --verbose), then one line on standard error for each
// event the gadget logs and each message of the toolkit. Nothing goes to
// disk. Lines look like
//
//   2026-12-18 14:03:07.123 lumivex[4711] bus: lumivex-system-1 connected
//
// local wall-clock time to the millisecond (the real clock, not the one
// tests set for platform::Now(): a line's time is compared with the
// system's journal), the process, a short tag naming the subsystem, the
// text. Tags in use: app, qt, bus, power, logind, upower, notify, tray,
// history, instance, settings, sleep, alert, export.
//
// Any thread may log. A line is written with one write() under a lock, so
// lines of several threads (and, through a pipe, of several processes)
// never interleave; a line is at most kLineBytes long, and a line break
// inside the text becomes a space.
//
// A call site costs a load of a flag while the log is off: LUMIVEX_LOG
// evaluates its arguments and formats the text only once that flag is set.

#include <QtGlobal>

#include <unistd.h>

#include <atomic>
#include <cstddef>

class QMessageLogContext;
class QString;

namespace platform::log {

namespace detail {
inline std::atomic<bool> g_enabled{false};
}  // namespace detail

inline bool Enabled() { return detail::g_enabled.load(std::memory_order_relaxed); }

// Turns the log on (to the descriptor given) or off. Made once at start,
// before the threads; tests turn it on and off around their cases.
void Enable(bool on, int fd = STDERR_FILENO);

// The longest line written, its line break included: what one write() to a
// pipe keeps whole (PIPE_BUF). A longer text is cut and ends in "...".
inline constexpr std::size_t kLineBytes = 4096;

// Writes one line, whether or not the log is on: call it through
// LUMIVEX_LOG, or within `if (log::Enabled())` where the text takes work to
// gather.
void Write(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The toolkit's message handler. Non-fatal messages go to the log as lines
// tagged "qt" (their kind and category first), and nowhere while it is
// off; a fatal one is logged too, then says why the process ends on
// standard error ("lumivex: ...") and ends it, as it always has.
void HandleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

}  // namespace platform::log

// LUMIVEX_LOG("power", "profile %s", name): a line, printf-style ("C"
// numeric locale), formatted only while the log is on.
#define LUMIVEX_LOG(tag, ...)                      \
  do {                                             \
    if (::platform::log::Enabled()) [[unlikely]] { \
      ::platform::log::Write(tag, __VA_ARGS__);    \
    }                                              \
  } while (false)

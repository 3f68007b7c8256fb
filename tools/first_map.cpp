// Starts a program and prints the milliseconds from its start to the first
// top-level window mapped on the X display, then ends it with SIGTERM.
// Usage: lumivex_first_map PROGRAM [ARGS...]; exit status 1 when no window
// comes within 20 s.

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x)) return 2;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
  free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);  // the toolkit's notes are not measured
    if (null >= 0) dup2(null, 2);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  const int fd = xcb_get_file_descriptor(x);
  double ms = -1;
  const auto deadline = start + std::chrono::seconds(20);
  while (ms < 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 100);
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && ms < 0) {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (!map->override_redirect) {
          ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
      }
      free(event);
    }
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  xcb_disconnect(x);
  if (ms < 0) return 1;
  std::printf("%.1f\n", ms);
  return 0;
}

#include "platform/desktop/FontWarmUp.h"

#include <dlfcn.h>

#include <system_error>
#include <thread>

namespace platform {
namespace {

struct WarmUp {
  std::thread thread;
  // A process that ends early still waits for the thread.
  ~WarmUp() {
    if (thread.joinable()) thread.join();
  }
};

WarmUp& State() {
  static WarmUp state;
  return state;
}

}  // namespace

void StartFontWarmUp() {
  WarmUp& state = State();
  if (state.thread.joinable()) return;
  // The toolkit links the library already; looked up, so that nothing else
  // needs it. FcInit is safe against a concurrent first use.
  using Init = int (*)();
  const auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit"));
  if (init == nullptr) return;
  try {
    state.thread = std::thread([init] { init(); });
  } catch (const std::system_error&) {
    // No thread to be had: Qt loads the configuration itself, later.
  }
}

void FinishFontWarmUp() {
  WarmUp& state = State();
  if (state.thread.joinable()) state.thread.join();
}

}  // namespace platform

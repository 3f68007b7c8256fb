#include "platform/desktop/FontWarmUp.h"

#include "platform/Background.h"

#include <dlfcn.h>

namespace platform {
namespace {

// A process that ends early still waits for the load, so that none of it
// runs while the process is torn down.
Task& WarmUp() {
  static Task task;
  return task;
}

}  // namespace

void StartFontWarmUp() {
  Task& task = WarmUp();
  if (task.Started()) return;
  // The toolkit links the library already; looked up, so that nothing else
  // needs it. FcInit is safe against a concurrent first use.
  using Init = int (*)();
  const auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit"));
  if (init == nullptr) return;
  // Without a thread to be had, Qt loads the configuration itself, later.
  task = RunInBackground(AtExit::Wait(), [init] { init(); });
}

void FinishFontWarmUp() { WarmUp().Finish(); }

}  // namespace platform

#include "app/ToolkitDefaults.h"

#include <malloc.h>

#include <cstdlib>

namespace {

// The shared-memory backing store of the xcb platform asks the X server for
// the input focus after every frame, only to know the picture was taken:
// a round trip that wakes the X event thread and then the UI thread. A
// frame of a few small gauges goes as fast through the socket.
constexpr ToolkitDefault kDefaults[] = {
    {"QT_XCB_NO_MITSHM", "1"},
};

}  // namespace

std::span<const ToolkitDefault> ToolkitDefaults() { return kDefaults; }

void KeepOneHeap() {
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) ::mallopt(M_ARENA_MAX, 1);
}

void ReturnFreedHeap() { ::malloc_trim(0); }

void ApplyToolkitDefaults() {
  constexpr int kKeepTheUsersValue = 0;
  for (const ToolkitDefault& setting : ToolkitDefaults()) ::setenv(setting.name, setting.value, kKeepTheUsersValue);
}

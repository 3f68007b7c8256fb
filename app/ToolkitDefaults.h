#pragma once
// Settings of the toolkit, given as environment variables before the
// application is made, that spare the gadget wake-ups on every painted
// frame. A variable the user has set, to any value, is left as it is.

#include <span>

struct ToolkitDefault {
  const char* name;
  const char* value;
};

std::span<const ToolkitDefault> ToolkitDefaults();

// Sets every variable of ToolkitDefaults() that is not set yet.
void ApplyToolkitDefaults();

// One heap for all threads, unless the user has set MALLOC_ARENA_MAX: the
// C library gives each thread that allocates a heap of its own, whose pages
// stay with the process, and the gadget's threads allocate little. Before
// the first thread is started.
void KeepOneHeap();

// Hands the pages of the heap that start-up used and freed (the font
// database, the first layout and paint) back to the system.
void ReturnFreedHeap();

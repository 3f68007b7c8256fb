#pragma once
// The font configuration (every configuration file and font cache of the
// system) takes longer to load than the rest of the start-up before the
// window's first text. Loading it on a thread of its own while the
// application connects to the display takes it off the way to the first
// window; Qt then finds it loaded.

namespace platform {

// Starts the load, once; nothing happens without the font library.
void StartFontWarmUp();
// Waits until the load has ended; at once when none was started.
void FinishFontWarmUp();

}  // namespace platform

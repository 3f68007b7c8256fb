/*
 * A plain test on the values passed in; an empty string counts as unset.
 */
#include "app/DisplayPlatform.h"

bool ShouldUseXcb(const DisplayEnvironment& environment) {
  const bool userChose = !environment.qpaPlatform.empty() || environment.platformArgument;
  // DISPLAY is required because xcb needs an X server to connect to.
  return !userChose && !environment.waylandDisplay.empty() && !environment.display.empty();
}

// Start-up work put off until the main window is on the screen.
#pragma once

#include <functional>

namespace platform {

// Start-up work the main window's first picture does not need: it runs from
// the event loop once that picture is on the screen (the first exposure of the
// application's main window has been painted), in the order given, so that
// the window shows before it. With the picture shown already it runs from the
// loop's next turn. Off-screen, unless the main window is shown, the work runs
// at once: nobody will see a picture there. A main window that is not painted
// within a few seconds (shown minimised, say) does not hold it back longer.
void AfterFirstPaint(std::function<void()> work);
// Whether the main window's first picture is on the screen.
bool FirstPaintDone();

}  // namespace platform

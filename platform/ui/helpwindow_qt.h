// The help window's end, for the application object: the window is a widget
// and must go while the toolkit still stands.
#pragma once

namespace platform {

void DestroyHelpWindow();

}  // namespace platform

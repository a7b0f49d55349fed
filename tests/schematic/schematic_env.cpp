// The schematic tests measure and draw text and open views: they need the one
// application object, and their messages end in the message box.
#include "shell/report.h"
#include "tests/support/environment.h"

namespace {
[[maybe_unused]] const bool schenv_registered =
    twtest::RegisterStartup(twtest::WithApplication::Yes, {InstallMessageWindows});
}  // namespace

// The geometry and drawing tests measure and draw text: they need the one
// application object, and their messages end in the message box.
#include "shell/report.h"
#include "tests/support/environment.h"

namespace {
[[maybe_unused]] const bool sgenv_registered =
    twtest::RegisterStartup(twtest::WithApplication::Yes, {InstallMessageWindows});
}  // namespace

// The schematic tests draw with the window layer's fonts and open views.
#include "shell/report.h"
#include "tests/support/environment.h"

namespace {
[[maybe_unused]] const bool schenv_registered =
    twtest::RegisterStartup(twtest::WithApplication::Yes, {InstallMessageWindows});
}  // namespace

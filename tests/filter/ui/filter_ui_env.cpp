// The designer's window tests need the one application object; the design's
// messages are the filter designer's own.
#include "filter/filtermessages.h"
#include "shell/report.h"
#include "tests/support/environment.h"

namespace {
[[maybe_unused]] const bool filter_ui_env_registered =
    twtest::RegisterStartup(twtest::WithApplication::Yes, {InstallMessageWindows, filter::RegisterFilterMessages});
}  // namespace

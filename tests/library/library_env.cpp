// The library's dialogs are built and answered in the tests: they need the one
// application object.
#include "tests/support/environment.h"

namespace {
[[maybe_unused]] const bool libenv_registered = twtest::RegisterStartup(twtest::WithApplication::Yes, {});
}  // namespace

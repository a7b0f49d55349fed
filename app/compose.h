// The composition root of the window program.
#pragma once

#include "app/engine.h"

// Installs every port of the window layer and the subsystems above it and
// registers their start-up steps, subsystem by subsystem; call once, after
// ComposeEngine and before the application object starts.
void ComposeWindows();

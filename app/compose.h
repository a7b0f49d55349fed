// The composition root of the window program.
#pragma once

#include "app/engine.h"

// Installs every port of the window layer and the subsystems above it and
// registers their start-up steps, subsystem by subsystem; call once, after
// ComposeEngine and before the application object starts.
void ComposeWindows();

class CMainFrame;
// Chains the later layers' command targets after the main frame (the order in
// which they are asked for a command no window claimed) and adds their
// entries to the main menu; call once the main frame exists (null: the
// chain is built without its head).
void ComposeCommandChain(CMainFrame* frame);

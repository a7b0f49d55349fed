// The demos point into the active circuit window's schematic through this:
// the active pane's scroll origin, scale and place in the view, its grid
// texts, its select box and the current component's placement orientation;
// and, while the Component Editor is the active window, its drawing.
#pragma once

// Installs the schematic side of the demo player's circuit port.
void InstallDemoCircuitPort();

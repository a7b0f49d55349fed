// The window side of the 2D analysis documents: the analysis window of a run,
// the progress, animation steps and questions a run shows there, and the
// values it leaves on the schematic.
#pragma once

// Installs the window side's ports: what the runs of the plot documents show
// in windows and on the schematic.
void InstallPlotWindowPorts();
// The above, the document template of the 2D analysis window and the analysis
// preview's link to the limits window (start-up).
void InstallPlotWindows();

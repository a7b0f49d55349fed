// The analysis documents of the circuits, as analysis control and the circuit
// documents reach them: the hidden 2D analysis document of every circuit or
// text document, which a run's analysis window opens on (when there are
// windows) and whose curves and data go when the analysis closes.
#pragma once

// Installs the analysis-window and analysis-document ports of analysis
// control, and the operand stores of FFT curves (start-up).
void InstallPlotDocuments();

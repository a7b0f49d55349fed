// The dialogs of the runs an analysis repeats (Stepping..., Monte Carlo >
// Options..., Optimize...) belong to the owner of stepping and Monte Carlo; the plot
// window reaches them through this port.
#pragma once

class CG2DDoc;

constexpr int kCmdSteppingDialog = 18100;
constexpr int kCmdMonteCarloOptions = 17155;
// Optimize... (Ctrl+F11).
constexpr int kCmdOptimize = 18899;
// Go to Performance... of the plot view's context menu.
constexpr int kCmdGoToPerformance = 17190;
// Go to X..., Go to Y... and Go to Branch... of the cursor commands.
constexpr int kCmdGoToX = 17182;
constexpr int kCmdGoToY = 17183;
constexpr int kCmdGoToBranch = 17194;

class SeriesDialogsPort {
public:
    virtual ~SeriesDialogsPort() = default;
    // Whether the command is answered for the document's running kind.
    virtual bool Handles(int command) const = 0;
    // Runs the dialog of the command on the document's running kind.
    virtual void Run(CG2DDoc& document, int command) = 0;
};
SeriesDialogsPort& SeriesDialogs();
// Installs the owner's port; null restores the null object (no dialogs).
SeriesDialogsPort* InstallSeriesDialogs(SeriesDialogsPort* port);

// The mouse-mode command rules (see modes.h).
#include "shell/modes.h"

#include "shell/document.h"
#include "shell/localtoolbar.h"

namespace shell {

namespace {
constexpr int kModeHelp = 17567;
constexpr int kModeInfo = 17580;
}  // namespace

bool IsModeCommand(int command) { return command >= viewcmd::ModeSelect && command <= viewcmd::ModeLast; }

bool IsDrawingShapeMode(int command) {
    return (command >= 17568 && command <= 17575) || command == 17578 || command == 17587 || command == 17588;
}

ModeUpdate UpdateModeCommand(const ModeUpdateContext& c, int command) {
    ModeUpdate out;
    if (c.menuLock) return out;
    const bool select = command == viewcmd::ModeSelect;
    if ((c.circuitView || c.textView) && c.analysisActive) {
        // The circuit of a run keeps its modes only for the dynamic displays;
        // Info would report on a circuit the run holds.
        out.enabled = c.circuitView && c.dynamicMode;
        if (select || command == kModeHelp) out.enabled = true;
        if (command == kModeInfo) out.enabled = false;
    } else if (c.computing) {
        out.enabled = false;
    } else if (c.plotObjects && !c.hasPlot && !select) {
        out.enabled = false;
    } else {
        // A document that never had a bar (an embedded view) keeps every mode.
        out.enabled = !c.bar || c.bar->buttons.empty() || c.bar->HasCommand(command);
    }
    // A menu entry is also greyed where no mode applies.
    if (c.fromMenu && (c.libraryView || (c.plotObjects && !c.hasPlot && !select))) out.enabled = false;
    if (command == viewcmd::ModeGraphics)
        out.checked = IsDrawingShapeMode(c.currentMode);
    else
        out.checked = c.currentMode == command;
    return out;
}

}  // namespace shell

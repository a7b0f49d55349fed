// Whether a mouse-mode command (Options > Mode, the mode buttons of a
// window's bar and their keys) can be chosen in a view, and whether it shows
// as the current one. Schematic and plot views share these rules; each view
// gathers the facts about itself and its document.
#pragma once

#include <cstdint>

class CToolBar2;

namespace shell {

struct ModeUpdateContext {
    bool menuLock = false;       // a window that owns the menus is open
    bool circuitView = false;    // a schematic
    bool textView = false;       // a SPICE text window
    bool libraryView = false;
    bool analysisActive = false;
    bool dynamicMode = false;  // Dynamic AC or DC is on
    bool computing = false;    // a run is going and not paused
    bool plotObjects = false;  // the document holds graphic objects over its plots
    bool hasPlot = false;      // ... and a plot to put them on
    bool fromMenu = false;
    // The document's own bar; a mode it does not list cannot be chosen
    // (listed and hidden is still choosable: the key works). None, or an
    // empty list, restricts nothing.
    const CToolBar2* bar = nullptr;
    int32_t currentMode = 0;
};

struct ModeUpdate {
    bool enabled = false;
    bool checked = false;
};

// Whether the command is a mouse mode (the Options > Mode range).
bool IsModeCommand(int command);
// Whether it is one of the drawing shapes the Graphics button stands for.
bool IsDrawingShapeMode(int command);
ModeUpdate UpdateModeCommand(const ModeUpdateContext& context, int command);

}  // namespace shell

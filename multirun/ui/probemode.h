// Probe mode from the menus: Probe Transient, Probe AC and Probe DC open the
// analysis in probe form, simulate once and leave the window empty; the
// Probe, Vertical and Horizontal menus then choose what a click on the
// schematic plots, and the probe dialogs (Select Variables, Power, Add
// Expression, Delete Curves) serve the probe session.
#pragma once

#include <string>
#include <vector>

#include "platform/command.h"

class CCTDoc;
class CG2DDoc;
class ProbeSession;

namespace platform {
class Menu;
}

enum ProbeStartCommandId : int {
    kCmdProbeTransientStart = 17623,  // Ctrl+Alt+1; AC and DC follow
    kCmdProbeDcStart = 17625,
    kCmdProbeExit = 17153,  // "Exit Probe" (F3)
};

// Starts probe mode of `kind` (0 transient, 1 AC, 2 DC) on the circuit: the
// analysis opens, the data run writes, the window stays empty. 0, or the
// failure's code (shown; the analysis window is closed unless the run showed
// its own message).
int StartProbeMode(CCTDoc* document, int kind);
// The end of the analysis: probe mode off and its menus gone.
void EndProbeMode(CG2DDoc& document);

// The probe mode of an analysis document (made on first use, gone when its
// analysis window closes).
ProbeSession& ProbeSessionOf(CG2DDoc& document);
void ForgetProbeSession(CG2DDoc& document);

// "&Probe" and the kind's "&Vertical" (axis 1) and "&Horizontal" (axis 0) menus.
void BuildProbeMenu(platform::Menu& menu);
void BuildProbeAxisMenu(platform::Menu& menu, int kind, int axis);

// The commands 17623-17625 and, in probe mode, those of the probe menus.
class ProbeModeCommands final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
ProbeModeCommands& ProbeCommands();

// A left click on a text page of `document` while its analysis is in probe
// mode: the words of the statement under it (the part word first) and the
// index of the clicked word (-1 a blank), with the Shift (4) and Ctrl (8) bits.
// False when the document is not being probed (the click is the editor's).
bool ProbeTextClick(const CCTDoc* document, const std::vector<std::string>& words, int clicked, int keys);

// The probe runs' curves come from the probe sessions, and the schematic's
// clicks in probe mode reach them.
void InstallProbeMode();

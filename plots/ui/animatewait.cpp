/*
 * Holds a run after an animation step, until a key or for a delay, and runs the dialog that sets
 * which. ShowAnimationStep waits by serving messages, and command handlers end the wait through
 * the flags in document.Run. The dialog writes the same AnalysisKindSettings from which the delay
 * is read. AnimateCommandTarget opens it for the current analysis document.
 */
#include "plots/ui/animatewait.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "analysis/start.h"
#include "compiler/compiled.h"
#include "core/analysiskind.h"
#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/numbers.h"
#include "core/services.h"
#include "document/cfanalysis.h"
#include "platform/app.h"
#include "plots/ui/apview.h"
#include "plots/g2ddoc.h"
#include "plots/ui/g2dview.h"
#include "plots/runwatch.h"
#include "plots/schematicport.h"
#include "shell/document.h"
#include "shell/ui/mainframe.h"
#include "shell/runstate.h"

namespace {

// Each dialog gets its address and ends through EndDialogSavingRect, so the place lasts from one
// dialog to the next.
platform::Rect aw_rect;

// The run ends or the window asks to close: no wait holds it.
bool aw_Ending(const CG2DDoc& document) {
    return document.Run.AbortRequested || document.Run.LastRunKey == 27 || document.Run.PausedCloseRequest ||
           document.Run.StopFlag;
}

}  // namespace

// Null, unreadable, zero, negative and NaN input all give 0, no delay. The limit of 2e9 keeps the
// cast within int: "0.25" gives 250, while "3e6" would be 3e9 ms and gives 0. Fractions of a
// millisecond are cut off.
int AnimateDelayMilliseconds(const char* seconds) {
    int error = 0;
    const double value = seconds ? ParseNumber(seconds, &error) : 0.0;
    if (error || !(value > 0) || value * 1000.0 > 2e9) return 0;
    return static_cast<int>(value * 1000.0);
}

void ShowAnimationStep(CG2DDoc& document, int mode, bool force, bool showValues) {
    CMainFrame* main = GetMainFrame();
    // Status text and displays are refreshed before the wait, so that the user sees this step's
    // values during it.
    if (showValues) {
        if (main) main->SetRunStateTextById(mode == kAnimateWaitForDelay && !force ? kMsgAnimateWait : kMsgPausedHint);
        RedrawSchematicDisplays(document.Circuit());
        // AC points are complex: their labels keep the bias point.
        if (analysis::AnalysisSession* open = document.Analysis(); open && document.RunningKind != kAnalysisAc)
            RefreshSchematicRunValues(document.Circuit(), open->engine.Solution);
    }

    platform::Application* app = platform::Application::Instance();
    // With `force`, or when Watched() is false, there is no hold and the run goes on after serving
    // messages.
    if (app && mode == kAnimateWaitForKey && Watched() && !force) {
        // The key wait is the Pause hold: Pause, Continue (Ctrl+Space) or
        // Stop ends it.
        document.Run.Paused = 1;
        // The document and the global run state each have a pause flag; they are set and cleared
        // together.
        RunState().paused = true;
        ShowPlotWindowOfHeldRun(document);
        // The loop asks again after each RunUntil, so an early return does not end the hold.
        auto done = [&document] { return !document.Run.Paused || aw_Ending(document); };
        while (!done()) app->RunUntil(done, 100);
        // Needed because aw_Ending can end the hold while Paused is still set.
        document.Run.Paused = 0;
        RunState().paused = false;
        if (document.Run.PausedCloseRequest) {
            // The window was closed during the hold: the run stops and its
            // end steps close the window.
            document.Run.PausedCloseRequest = 0;
            // The close request is cleared, but these two keep aw_Ending true, so no later step
            // waits again.
            document.Run.AbortRequested = 1;
            document.Run.LastRunKey = 27;
            document.Run.CloseAfterRun = 1;
        }
    } else if (app && mode == kAnimateWaitForDelay && !force) {
        const AnalysisKindSettings* settings = AnimationSettings(document);
        // Without settings the delay is 0 and the wait ends at once.
        const int64_t delay = settings ? settings->animateWaitTime : 0;
        auto done = [&document, delay] {
            // Counted from the last redraw, not from now, so computing time is part of the delay:
            // with 500 ms set and 180 already gone, 320 remain.
            return aw_Ending(document) || AnimationMilliseconds() - document.AnimationRedrawTick >= delay;
        };
        // The repaint is served even when the step took longer than the delay.
        app->RunUntil([] { return false; }, 0);
        while (!done()) app->RunUntil(done, 20);
    } else if (app) {
        // With no wait due, one pass with a limit of 0 still serves messages.
        app->RunUntil([] { return false; }, 0);
    }
    if (main) main->UpdateRunStateText();
}


// The settings are held by reference and written only in OnOK, so Cancel leaves them unchanged.
CAnimateOptionsDlg::CAnimateOptionsDlg(AnalysisKindSettings& settings)
    : CDialog2(kAnimateOptionsDialogId, nullptr, &aw_rect), settings_(settings) {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Animate Options";
    desc.cx = 180, desc.cy = 100;
    desc.controls = {
        ControlDesc{ControlKind::GroupBox, -1, "Wait", 7, 7, 110, 62, 0},
        ControlDesc{ControlKind::RadioButton, kIdAnimateDontWait, "Don't Wait", 14, 19, 98, 10, platform::style::Group},
        ControlDesc{ControlKind::RadioButton, kIdAnimateWaitForKey, "Wait for Key Press", 14, 33, 98, 10, 0},
        ControlDesc{ControlKind::RadioButton, kIdAnimateWaitForDelay, "Wait for Time Delay", 14, 47, 98, 10, 0},
        ControlDesc{ControlKind::Static, kIdAnimateDelayLabel, "Time Delay", 7, 78, 45, 10, 0},
        ControlDesc{ControlKind::Edit, kIdAnimateDelay, "", 55, 76, 62, 13, 0},
        ControlDesc{ControlKind::DefaultButton, 1, "OK", 124, 7, 50, 14, 0},
        ControlDesc{ControlKind::Button, 2, "Cancel", 124, 25, 50, 14, 0},
        ControlDesc{ControlKind::Button, kCmdDialogHelp, "Help", 124, 43, 50, 14, 0},
    };
    SetDescription(desc);
}

bool CAnimateOptionsDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    // A stored mode outside 0 to 2 is shown as Don't Wait. The mode is added to the first radio
    // button's id, so the three ids must stay consecutive and in the order of the modes.
    const int mode = settings_.animateWait >= 0 && settings_.animateWait <= 2 ? settings_.animateWait : 0;
    CheckRadio(kIdAnimateDontWait, kIdAnimateWaitForDelay, kIdAnimateDontWait + mode);
    char text[64];
    // Stored in milliseconds and shown in seconds: 1500 appears as "1.5".
    std::snprintf(text, sizeof text, "%g", settings_.animateWaitTime * 0.001);
    SetText(kIdAnimateDelay, text);
    EnableDelay();
    return true;
}

void CAnimateOptionsDlg::EnableDelay() {
    const bool delay = GetCheckedRadio(kIdAnimateDontWait, kIdAnimateWaitForDelay) == kIdAnimateWaitForDelay;
    EnableControl(kIdAnimateDelay, delay);
    EnableControl(kIdAnimateDelayLabel, delay);
}

void CAnimateOptionsDlg::OnControl(int id, platform::Notify what) {
    if (id >= kIdAnimateDontWait && id <= kIdAnimateWaitForDelay && what == platform::Notify::Clicked) EnableDelay();
    CDialog2::OnControl(id, what);
}

void CAnimateOptionsDlg::OnOK() {
    // The delay is stored whichever button is checked, so it is there when the delay mode is
    // chosen later.
    settings_.animateWaitTime = AnimateDelayMilliseconds(GetText(kIdAnimateDelay).c_str());
    const int checked = GetCheckedRadio(kIdAnimateDontWait, kIdAnimateWaitForDelay);
    settings_.animateWait = checked == kIdAnimateWaitForDelay ? kAnimateWaitForDelay
                            : checked == kIdAnimateWaitForKey ? kAnimateWaitForKey
                                                              : kAnimateDontWait;
    // AnimateOptionsCommand compares the modal result with this 1.
    EndDialogSavingRect(1);
}

int AnimateOptionsCommand(CG2DDoc& document) {
    AnalysisKindSettings* settings = AnimationSettings(document);
    if (!settings) return 0;
    CAnimateOptionsDlg dialog(*settings);
    return dialog.DoModal() == 1 ? 1 : 0;
}

namespace {
CG2DDoc* aw_OpenAnalysis() {
    if (!InAnalysisMode()) return nullptr;
    auto* document = dynamic_cast<CG2DDoc*>(CurrentRunContext().analysisDocument);
    // Only an analysis document with ProbeMode 0 and a valid kind qualifies; a null or other
    // document fails the cast.
    return document && document->ProbeMode == 0 && document->AnalysisKind >= 0 ? document : nullptr;
}
}  // namespace

bool AnimateCommandTarget::OnCommand(int id) {
    if (id != kCmdAnimateOptions) return false;
    if (CG2DDoc* document = aw_OpenAnalysis()) AnimateOptionsCommand(*document);
    // The command counts as handled even when no analysis is open.
    return true;
}

bool AnimateCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    if (state.Id() != kCmdAnimateOptions) return false;
    // The same test as in OnCommand, so the item is enabled exactly when it would open the dialog.
    state.Enable(aw_OpenAnalysis() != nullptr);
    return true;
}

AnimateCommandTarget& AnimateCommands() {
    static AnimateCommandTarget target;
    return target;
}

// The pause between animation steps of a run: after each accepted point of a
// transient run (and each point of a DC sweep) the schematic shows the
// point's values on its animated parts and the run waits as the analysis
// kind's Animate Options say: not at all, until a key (Ctrl+Space or Pause),
// or until a time delay has passed since the last step. The Animate Options
// dialog edits the choice.
#pragma once

#include "platform/command.h"
#include "plots/animation.h"
#include "shell/dialogs.h"

class CG2DDoc;
struct AnalysisKindSettings;

constexpr int kCmdAnimateOptions = 17177;
constexpr unsigned kAnimateOptionsDialogId = 17360;
enum AnimateOptionsControl : int {
    kIdAnimateDontWait = 17361,
    kIdAnimateWaitForKey = 17362,
    kIdAnimateWaitForDelay = 17363,
    kIdAnimateDelayLabel = 101,
    kIdAnimateDelay = 115,
};

// The plot window's part of an animation step (see PlotWindowPort).
void ShowAnimationStep(CG2DDoc& document, int mode, bool force, bool showValues);

// The delay the dialog's text gives, in whole milliseconds; 0 for a text
// that is not a number or not above 0.
int AnimateDelayMilliseconds(const char* seconds);

class CAnimateOptionsDlg : public CDialog2 {
public:
    explicit CAnimateOptionsDlg(AnalysisKindSettings& settings);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnOK() override;

private:
    void EnableDelay();
    AnalysisKindSettings& settings_;
};

// Command 17177: the dialog on the running kind's settings; nothing while no
// analysis kind runs. 1 after OK.
int AnimateOptionsCommand(CG2DDoc& document);

// Command 17177 from the menu whichever window has the focus: the dialog for
// the open analysis, enabled in analysis mode outside probe mode.
class AnimateCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
AnimateCommandTarget& AnimateCommands();

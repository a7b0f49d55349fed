// The animation steps of a run: after each accepted point of a transient run
// (and each point of a DC sweep) the schematic shows the point's values on its
// animated parts and the run waits as the analysis kind's Animate Options say:
// not at all, until a key (Ctrl+Space or Pause), or until a time delay has
// passed since the last step. What is shown and how the step waits is the
// plot window's (PlotWindowPort); without windows a step shows nothing.
#pragma once

class CG2DDoc;
struct CompiledCircuit;
struct AnalysisKindSettings;

enum AnimateWaitMode : int {
    kAnimateDontWait = 0,
    kAnimateWaitForKey = 1,
    kAnimateWaitForDelay = 2,
};

// The settings of the kind the document runs (else shows); null for none.
AnalysisKindSettings* AnimationSettings(CG2DDoc& document);

// One animation step of the running kind; `force` (the Pause command, a
// breakpoint) shows the values and holds even with "Don't Wait". Returns the
// wait mode, or 0 when nothing was shown. Batch, probe and Dynamic runs never
// wait; with nobody at the screen (off-screen) a key wait does not hold.
int AnimateWait(CG2DDoc& document, bool force);
// Whether AnimateWait(document, false) does more at a point than bring the
// Watch window up to date (a run's steps wait or show values).
bool AnimationStepsWait(CG2DDoc& document);

// Whether an animation step shows the run's values on the schematic: not
// while a circuit with digital nodes has not yet taken its digital states
// once (the first step of its run only takes them).
bool AnimationShowsValues(const CompiledCircuit* compiled);
// After each step: the live digital states become the ones shown.
void TakeShownDigitalStates(CompiledCircuit* compiled);

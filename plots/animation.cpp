/*
 * Carries out the animation step at a computed point: the Watch window is brought up to date, the
 * plot window shows the values and waits, and then the digital states reached become the shown
 * ones. AnimationStepsWait lets a run ask beforehand whether a step would do more than update the
 * Watch window, so its tests have to stay in line with those in AnimateWait.
 */
#include "plots/animation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "analysis/start.h"
#include "compiler/compiled.h"
#include "core/cmdline.h"
#include "core/services.h"
#include "document/cfanalysis.h"
#include "plots/g2ddoc.h"
#include "plots/plotwindowport.h"
#include "plots/runwatch.h"
#include "shell/runstate.h"

AnalysisKindSettings* AnimationSettings(CG2DDoc& document) {
    const int kind = document.ShownKind();
    return kind >= 0 && kind < kPlotKindCount ? document.KindSettings(kind) : nullptr;
}

bool AnimationShowsValues(const CompiledCircuit* compiled) {
    // A -1 in entry 0 marks shown states that have not been taken yet.
    return !compiled || compiled->digitalNodeCount <= 0 || compiled->shownDigitalStates.empty() ||
           compiled->shownDigitalStates[0] != -1;
}

void TakeShownDigitalStates(CompiledCircuit* compiled) {
    if (!compiled || compiled->digitalNodeCount <= 0) return;
    // Entry 0 is no node, so 3 digital nodes take up 4 entries, or fewer if the live array is
    // shorter.
    const size_t count = std::min(compiled->digitalStates.size(), static_cast<size_t>(compiled->digitalNodeCount) + 1);
    compiled->shownDigitalStates.assign(compiled->digitalStates.begin(),
                                        compiled->digitalStates.begin() + static_cast<std::ptrdiff_t>(count));
    // Entry 0 is no node; once taken it no longer reads "not yet shown".
    if (!compiled->shownDigitalStates.empty() && compiled->shownDigitalStates[0] == -1)
        compiled->shownDigitalStates[0] = 0;
}

bool AnimationStepsWait(CG2DDoc& document) {
    if (BatchMode() || document.ProbeMode || RunState().dynamicMode) return false;
    const AnalysisKindSettings* settings = AnimationSettings(document);
    return settings && settings->animateWait != kAnimateDontWait;
}

int AnimateWait(CG2DDoc& document, bool force) {
    const AnalysisKindSettings* settings = AnimationSettings(document);
    const int mode = settings ? settings->animateWait : kAnimateDontWait;
    // This precedes the early returns, so it happens even at points without an animation step.
    RunWatch().PointShown(document);
    if (BatchMode() || document.ProbeMode || RunState().dynamicMode) return mode;
    if (mode == kAnimateDontWait && !force) return 0;
    CompiledCircuit* compiled = document.Circuit() ? FindCompiledCircuit(document.Circuit()) : nullptr;
    PlotWindows().ShowAnimationStep(document, mode, force, AnimationShowsValues(compiled));
    // Milliseconds, taken after the wait: 12.3456 s is kept as 12346.
    document.AnimationRedrawTick = static_cast<int64_t>(std::llround(GetSeconds() * 1000.0));
    // Taking the states after showing is what leaves the first step of a digital circuit without
    // values.
    TakeShownDigitalStates(compiled);
    return mode;
}

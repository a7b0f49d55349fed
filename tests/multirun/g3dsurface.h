// Surfaces for the 3D plot tests and benchmark: stepped runs made by hand in
// an analysis plot document (one curve "V(OUT)" over "T", one run per Z
// value of stepping panel 0), with the run state that describes them.
#pragma once

#include <functional>
#include <vector>

#include "multirun/g3ddoc.h"
#include "plots/apdoc.h"
#include "plots/plotrunstate.h"
#include "shell/document.h"

namespace twtest {

class SteppedRuns {
public:
    // Runs `done` of `zs.size()` cases; run i holds `points` points of
    // y(i, x) for x from 0 to xHigh.
    SteppedRuns(const std::vector<double>& zs, const std::function<double(int, double)>& y, int points = 11,
                double xHigh = 1.0, int done = -1) {
        PlotCurve& c = doc.Curves.emplace_back();
        c.ExprText[kAxisX] = "T";
        c.ExprText[kAxisY] = "V(OUT)";
        c.UseFlags = kCurveDrawn;
        c.PlotNumber = 1;
        doc.PlottedCount = 1;
        const int cases = static_cast<int>(zs.size());
        if (done < 0) done = cases;
        StoreLayout layout;
        layout.RunsExpected = cases;
        doc.Store.Prepare(doc.Curves, doc.Runs, layout);
        doc.Store.Begin();
        c.DataMin[kAxisX] = 0;
        c.DataMax[kAxisX] = xHigh;
        for (int run = 0; run < done; ++run) {
            RunRecord record;
            record.RunNumber = run + 1;
            record.StepValue[0] = zs[static_cast<size_t>(run)];
            doc.StartRun(record);
            for (int k = 0; k < points; ++k) {
                const double x = xHigh * k / (points - 1), v = y(run, x);
                doc.Store.NextPointIndex(c, doc.Runs);
                doc.Store.SetValue(c.DataColumn[kSlotX], c.PointIndex, x);
                doc.Store.SetValue(c.DataColumn[kSlotY], c.PointIndex, v);
                c.DataMin[kAxisY] = std::min(c.DataMin[kAxisY], v);
                c.DataMax[kAxisY] = std::max(c.DataMax[kAxisY], v);
            }
        }
        state.analysisDocument = &doc;
        state.runningKind = 0;
        state.stepping = true;
        StepPanelState& panel = state.panels[0];
        panel.enabled = true;
        panel.flags = 0x02;
        panel.name = "R1";
        panel.valueCount = cases;
        panel.stride = 1;
        panel.from = zs.front();
        panel.to = zs.back();
        state.runs = &doc.Runs;
    }

    // A 3D document of the waveform over T and panel 0.
    static void Aim(CG3DDoc& g, int patchesX, int patchesZ) {
        g.WaveformExpression = "V(OUT)";
        g.Source.ZVariable = kVarStepBase;
        g.PatchesX = patchesX;
        g.PatchesZ = patchesZ;
    }

    CAPDoc doc{kDocAnalysisPlot, ""};
    PlotRunState state;
};

}  // namespace twtest

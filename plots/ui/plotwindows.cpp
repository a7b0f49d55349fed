/*
 * Connects the plot documents' ports to the windows: two objects without state take virtual calls
 * and pass them on to free functions, a view or a frame. InstallPlotWindows registers the window
 * template, installs the preview port and then calls InstallPlotWindowPorts, which can also run
 * alone and covers the run port and the schematic values.
 */
#include "plots/ui/plotwindows.h"

#include "analysis/ui/limitsdlg.h"
#include "plots/ui/analysistext.h"
#include "plots/ui/animatewait.h"
#include "plots/ui/apview.h"
#include "plots/g2ddoc.h"
#include "plots/ui/g2dview.h"
#include "plots/ui/plotdraw.h"
#include "plots/plotwindowport.h"
#include "plots/ui/reducedlg.h"
#include "plots/ui/schematicvalues.h"
#include "plots/ui/tagcommands.h"
#include "plots/ui/thumbwindow.h"
#include "schematic/plotpreview.h"
#include "shell/document.h"

namespace {

class pw_AnalysisPreview final : public AnalysisPreviewPort {
public:
    void CloseLimitsWindow() override { CloseLimitsDialog(); }
};

class pw_PlotWindows final : public PlotWindowPort {
public:
    // The leading :: picks the free function; without it the name would find this method, which
    // would call itself without end.
    int OpenAnalysisWindow(CG2DDoc& document, int kind) override { return ::OpenAnalysisWindow(document, kind); }
    void CloseAnalysisWindow(CG2DDoc& document) override { ::CloseAnalysisWindow(document); }
    void ServiceRun(CAPDoc& document) override { ServicePlotWindowDuringRun(document); }
    void ShowAnimationStep(CG2DDoc& document, int mode, bool force, bool showValues) override {
        ::ShowAnimationStep(document, mode, force, showValues);
    }
    void PauseAtBreakpoint(CG2DDoc& document) override {
        // When the main view is null or of another class, the cast gives null and the pause
        // request is dropped.
        if (auto* view = dynamic_cast<CG2DView*>(document.MainView())) view->OnPause();
    }
    int CheckExcessiveDataPoints(CG2DDoc& document) override { return ::CheckExcessiveDataPoints(document); }
    void RefreshThumbnail() override { ::RefreshThumbnail(); }
    void CloseAfterRun(CG2DDoc& document) override { CMDIView::PostCloseFrame(document.PlotView); }
    // False tells the caller that the entry's kind is none of the three handled here.
    bool RunObjectUndoStep(CAPDoc& document, UndoEntry& entry) override {
        if (entry.kind == kUndoAddTag) return RunTagUndoStep(document, entry);
        if (entry.kind == kUndoPlotTextChange) return RunTextUndoStep(document, entry);
        if (entry.kind == kUndoObjectState) return RunObjectStateUndoStep(document, entry);
        return false;
    }
};

// Both objects are installed by address, so they need static storage.
pw_AnalysisPreview pw_preview;
pw_PlotWindows pw_windows;

}  // namespace

void InstallPlotWindowPorts() {
    InstallPlotWindowPort(&pw_windows);
    InstallSchematicRunValuesPort();
}

void InstallPlotWindows() {
    RegisterAnalysisWindowTemplate();
    InstallAnalysisPreview(&pw_preview);
    InstallPlotWindowPorts();
}

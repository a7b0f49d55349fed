/*
 * Holds the rules behind the property sheet of a plot window: which pages it shows, which edits it
 * accepts and how they reach the document. SheetState copies the document's curves twice, a saved
 * set as they were at opening and a working set that the page rules edit, often for a whole plot
 * group at once. StoreCurves of a page copies one of the two sets into the document, the saved one
 * to undo; ApplyToDocument then renews plot numbers, digital states and scale owners. WriteRows
 * comes last, after a close with OK, because it reads the document's curves and not the working
 * ones. StoreCurves and WriteRows of a page do nothing until its Open has run.
 */
#include "plots/plotprops.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <strings.h>

#include "compiler/support.h"
#include "core/analysiskind.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/properties.h"
#include "document/cfanalysis.h"
#include "compiler/compiled.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/ctdoc.h"
#include "expr/compiled.h"
#include "expr/devicelist.h"
#include "expr/services.h"
#include "plots/casecurves.h"
#include "plots/curvefunctions.h"
#include "plots/curveimports.h"
#include "plots/docranges.h"
#include "plots/g2ddoc.h"
#include "plots/layout.h"
#include "plots/plotwindowport.h"
#include "plots/probeport.h"

namespace plotprops {

namespace {

// Limits in characters. Longer input is cut to them, not refused.
constexpr size_t kTextLimit = 100;
constexpr size_t kExpressionLimit = 200;
// SetLog puts these in place of ends that a logarithmic axis can't have. When both ends are
// replaced the axis covers one decade, 1e-6 to 1e-5.
constexpr double kLogLowEnd = 1e-6, kLogHighEnd = 1e-5;

// Six significant digits survive: 1234567 is printed as 1.23457e+06 before the exponent is
// shortened.
std::string pp_Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    StripExponentPadding(text);
    return text;
}

// Whether the document kind keeps a slope method (2D, filter and attribute plots).
bool pp_HasSlope(int kind) { return kind == kDocAnalysisPlot || kind == kDocFilter || kind == kDocCurvePlot; }

// The working curves of `curve`'s plot group, itself included.
template <typename F>
void pp_ForGroup(PlotCurveArray& curves, int count, int curve, F&& f) {
    // Plot number 0 means no group, so two curves with 0 aren't taken together and f then gets the
    // one curve alone. The number is read before the loop, which keeps the group fixed whatever f
    // changes.
    const int group = curves[static_cast<size_t>(curve)].PlotNumber;
    for (int j = 0; j < count; ++j)
        if (j == curve || (group != 0 && curves[static_cast<size_t>(j)].PlotNumber == group))
            f(curves[static_cast<size_t>(j)]);
}

// What the fitting of the Auto Scale button changes in a document curve.
struct FitFields {
    double RangeLow[2], RangeHigh[2], GridStep[2];
    double DataMax[2], DataMin[2], WindowMax, WindowMin;
    int32_t AutoRange[2], XMaxPoint, XMinPoint;
    int16_t SavedAscending[2];
};

// Takes the values AutoScaleNow must put back after its trial fit. A field added to FitFields has
// to be copied here and in pp_Restore, or the preview would leave its trace in the document.
FitFields pp_Save(const PlotCurve& c) {
    FitFields f{};
    for (int a = 0; a < 2; ++a) {
        f.RangeLow[a] = c.RangeLow[a];
        f.RangeHigh[a] = c.RangeHigh[a];
        f.GridStep[a] = c.GridStep[a];
        f.DataMax[a] = c.DataMax[a];
        f.DataMin[a] = c.DataMin[a];
        f.AutoRange[a] = c.AutoRange[a];
        f.SavedAscending[a] = c.SavedAscending[a];
    }
    f.WindowMax = c.WindowMax;
    f.WindowMin = c.WindowMin;
    f.XMaxPoint = c.XMaxPoint;
    f.XMinPoint = c.XMinPoint;
    return f;
}

// Counterpart of pp_Save, for the same curve. Fields outside FitFields are not put back.
void pp_Restore(PlotCurve& c, const FitFields& f) {
    for (int a = 0; a < 2; ++a) {
        c.RangeLow[a] = f.RangeLow[a];
        c.RangeHigh[a] = f.RangeHigh[a];
        c.GridStep[a] = f.GridStep[a];
        c.DataMax[a] = f.DataMax[a];
        c.DataMin[a] = f.DataMin[a];
        c.AutoRange[a] = f.AutoRange[a];
        c.SavedAscending[a] = f.SavedAscending[a];
    }
    c.WindowMax = f.WindowMax;
    c.WindowMin = f.WindowMin;
    c.XMaxPoint = f.XMaxPoint;
    c.XMinPoint = f.XMinPoint;
}

}  // namespace

// Builds the list in the order of the pages. A transient analysis plot with curves and no probe
// gets Plot, ScalesFormats, Colors, Fft, NumericHeader, NumericOutput, SaveCurves and ToolBar;
// with nothing plotted, ScalesFormats and SaveCurves drop out. In probe mode the Fft and both
// numeric pages are left out.
std::vector<SheetPage> SheetPages(const SheetPageContext& context) {
    std::vector<SheetPage> pages{SheetPage::Plot};
    if (context.plottedCount > 0) pages.push_back(SheetPage::ScalesFormats);
    pages.push_back(SheetPage::Colors);
    // The test is on the kind being run, while the document kind is tested separately below: both
    // must fit for the Fft page.
    const bool spectrumKind = context.runningKind == kAnalysisTransient || context.runningKind == kAnalysisAc ||
                              context.runningKind == kAnalysisDistortion;
    if (!context.probeMode && spectrumKind &&
        (context.documentKind == kDocAnalysisPlot || context.documentKind == kDocFFT))
        pages.push_back(SheetPage::Fft);
    if (context.documentKind == kDocAnalysisPlot && !context.probeMode) {
        pages.push_back(SheetPage::NumericHeader);
        pages.push_back(SheetPage::NumericOutput);
    }
    if (context.documentKind == kDocAnalysisPlot && context.plottedCount > 0) pages.push_back(SheetPage::SaveCurves);
    pages.push_back(SheetPage::ToolBar);
    return pages;
}

// A paused run counts as a run here, since it can go on and add to the curves the sheet would have
// copied.
bool SheetMayOpen(const CAPDoc& document) { return !document.Run.Running && !document.Run.Paused; }

// A document without plot settings gives the defaults of ScaleOptions, so callers need no test of
// their own.
ScaleOptions ReadScaleOptions(CAPDoc& document) {
    ScaleOptions o;
    if (const PlotWindowSettings* s = PlotSettingsOf(&document)) {
        o.SameYScales = s->sameYScales;
        o.AutoScaleAxis[kAxisX] = s->enableXScaling;
        o.AutoScaleAxis[kAxisY] = s->enableYScaling;
        o.KeepXScalesSame = s->keepXScales;
        o.GridByDivisions = s->staticGrids;
        o.GridDivisions[kAxisX] = s->gridsX;
        o.GridDivisions[kAxisY] = s->gridsY;
    }
    return o;
}

// Mirrors ReadScaleOptions field by field; an option added to one belongs in the other. Without
// plot settings the options are dropped silently.
void WriteScaleOptions(CAPDoc& document, const ScaleOptions& o) {
    PlotWindowSettings* s = PlotSettingsOf(&document);
    if (!s) return;
    s->sameYScales = o.SameYScales;
    s->enableXScaling = o.AutoScaleAxis[kAxisX];
    s->enableYScaling = o.AutoScaleAxis[kAxisY];
    s->keepXScales = o.KeepXScalesSame;
    s->staticGrids = o.GridByDivisions;
    s->gridsX = o.GridDivisions[kAxisX];
    s->gridsY = o.GridDivisions[kAxisY];
}

// ---- the sheet ----------------------------------------------------------------------------------

SheetState::SheetState(CAPDoc& doc) : document(doc) {
    // Stays at its default for documents that are not CG2DDoc.
    if (const CG2DDoc* g2d = Document2D()) ProbeMode = g2d->ProbeMode != 0;
    // The smaller of the two counts, so that every index below CurveCount exists in the document's
    // curve array when the copies are made.
    CurveCount = CurveCountAtOpen = std::min(document.PlottedCount, document.CurveCount());
}

// Both sets of copies belong to the sheet, so they are destroyed with it; the document's curves
// are not touched.
SheetState::~SheetState() {
    for (PlotCurve& c : SavedCurves) c.Destroy();
    for (PlotCurve& c : WorkingCurves) c.Destroy();
}

// Null for a document of another class. The steps that need a 2D document test this, or Is2D, and
// are skipped then.
CG2DDoc* SheetState::Document2D() const { return dynamic_cast<CG2DDoc*>(&document); }

int SheetState::RunningKind() const {
    if (const CG2DDoc* g2d = Document2D()) return g2d->ShownKind();
    return document.AnalysisKind;
}

// Finds the settings row through the curve's RowIndex, not through its position among the curves.
// Null when the document is not 2D or when the kind, curve or row index is out of range. The row
// stays owned by the settings, so the pointer is for immediate use.
CurveRow* SheetState::RowOf(int curve) const {
    const CG2DDoc* g2d = Document2D();
    const int kind = RunningKind();
    if (!g2d || kind < 0 || kind >= kPlotKindCount || curve < 0 || curve >= document.CurveCount()) return nullptr;
    AnalysisKindSettings* settings = g2d->KindSettings(kind);
    const int row = document.Curves[static_cast<size_t>(curve)].RowIndex;
    if (!settings || row < 0 || static_cast<size_t>(row) >= settings->curves.size()) return nullptr;
    return settings->curves[static_cast<size_t>(row)].get();
}

// Gives the sheet something to edit when no run has plotted curves yet. It must come before
// TakeCopies, which copies CurveCount curves. Probe plots and documents that already show curves
// are left as they are.
void SheetState::PrepareCurves() {
    CG2DDoc* g2d = Document2D();
    if (!g2d || ProbeMode || document.PlottedCount > 0) return;
    if (g2d->PrepareCurvesWithoutRun()) {
        BuiltForSheet = true;
        // The constructor counted before these curves existed, so both counts are taken again.
        CurveCount = CurveCountAtOpen = std::min(document.PlottedCount, document.CurveCount());
    } else {
        // A failed preparation may leave some curves behind; they go, and the sheet opens with
        // none.
        document.ClearCurves();
        CurveCount = CurveCountAtOpen = 0;
    }
}

// Makes the two sets the pages work with: SavedCurves stays as the document was, WorkingCurves
// takes the edits. Pointers from Selected() point into the working set and don't outlive another
// call.
void SheetState::TakeCopies() {
    SavedCurves.clear();
    WorkingCurves.clear();
    SavedCurves.resize(static_cast<size_t>(CurveCount));
    WorkingCurves.resize(static_cast<size_t>(CurveCount));
    for (int i = 0; i < CurveCount; ++i) {
        // The saved copy is the plain document curve; what a probe's records add below goes to the
        // working copy alone.
        SavedCurves[static_cast<size_t>(i)].CopyFrom(document.Curves[static_cast<size_t>(i)]);
        WorkingCurves[static_cast<size_t>(i)].CopyFrom(document.Curves[static_cast<size_t>(i)]);
        // A probe's records keep what earlier sheets set for its curves.
        if (CG2DDoc* g2d = Document2D(); g2d && ProbeMode)
            ProbeCurves().LoadCurveSettings(*g2d, i, WorkingCurves[static_cast<size_t>(i)]);
    }
    // With no curves the upper bound would be -1, below the lower one, which std::clamp does not
    // allow. The selection is then 0 and Selected() returns null because 0 is not below
    // CurveCount.
    SelectedCurve = std::clamp(SelectedCurve, 0, std::max(0, CurveCount - 1));
}

// Brings the working set up to date with the document and leaves SavedCurves alone, so undoing
// still goes back to the opening. TakeCopies must have sized the working set before.
void SheetState::RenewWorkingCopies() {
    const int count = std::min(CurveCount, document.CurveCount());
    for (int i = 0; i < count; ++i)
        WorkingCurves[static_cast<size_t>(i)].CopyFrom(document.Curves[static_cast<size_t>(i)]);
}

// Follows StoreCurves of the pages and renews what depends on the stored values. With notify false
// the plot is brought in order, but the document is not marked as modified and the thumbnail is
// not redrawn.
void SheetState::ApplyToDocument(bool notify) {
    // A probe plots its records again, which now hold what the pages stored
    // (a Cancel after Apply puts the records of the opening back first).
    if (CG2DDoc* g2d = Document2D(); g2d && ProbeMode && (notify || replotted_)) {
        ProbeCurves().Replot(*g2d);
        // Remembered so that a later call with notify false also plots again; otherwise the plot
        // would keep showing the applied records after they were put back.
        replotted_ = true;
    }
    // Moving a curve can leave a plot number unused: with groups 1 and 3 left, 3 becomes 2.
    // Packing goes first because the digital states are worked out per plot number, and the scale
    // owners follow once the groups are final.
    PackPlotNumbers(document.Curves);
    ComputePlotDigital(document.Curves);
    AssignYScaleOwners(document.Curves, ReadScaleOptions(document).SameYScales != 0);
    // The drawing caches hold polylines at the old scales.
    document.FreeRunTables();
    if (!notify) return;
    if (document.Circuit()) document.SetModifiedFlag(true);
    PlotWindows().RefreshThumbnail();
}

// Ends the sheet's use of the document. The first curve stands for all of them: a run list there
// means the curves hold results and must stay.
void SheetState::Finish() {
    CG2DDoc* g2d = Document2D();
    if (!g2d || ProbeMode || document.Curves.empty()) return;
    // Curves that never held a run were made for the sheet alone.
    if (document.Curves.front().RunFirst.empty()) document.ClearCurves();
}

// ---- the Plot page ------------------------------------------------------------------------------

PlotPageRules::PlotPageRules(SheetState& sheet) : sheet_(sheet) {}

// Fixes for the life of the page whether plot types can be chosen, which takes an AC analysis in a
// 2D document without a probe. MoveToGroup, SetPlotType, StoreCurves and WriteRows all go by this
// flag.
void PlotPageRules::Open() {
    opened_ = true;
    plotTypeEnabled_ = !sheet_.ProbeMode && sheet_.Is2D() && sheet_.RunningKind() == kAnalysisAc;
}

// Null when there are no curves or the copies have not been made yet, so each edit tests it first.
// The pointer leads into WorkingCurves; the document sees a change through it only after
// StoreCurves.
PlotCurve* PlotPageRules::Selected() {
    const int s = sheet_.SelectedCurve;
    if (s < 0 || s >= sheet_.CurveCount || static_cast<size_t>(s) >= sheet_.WorkingCurves.size()) return nullptr;
    return &sheet_.WorkingCurves[static_cast<size_t>(s)];
}

// The cast is harmless because the other overload changes nothing.
const PlotCurve* PlotPageRules::Selected() const { return const_cast<PlotPageRules*>(this)->Selected(); }

bool PlotPageRules::Shown() const {
    const PlotCurve* c = Selected();
    return c && c->IsShown();
}

void PlotPageRules::SetShown(bool shown) {
    if (PlotCurve* c = Selected()) c->Hidden = shown ? 0 : 1;
}

// Moves the selected curve if it fits every curve already in the target group. All members are
// checked before anything is written, so a refusal leaves the curve where it was. A number from 1
// to 9 that no curve uses is accepted without further test.
bool PlotPageRules::MoveToGroup(int group) {
    PlotCurve* c = Selected();
    if (!c || group < 1 || group > 9) return false;
    const int s = sheet_.SelectedCurve;
    for (int j = 0; j < sheet_.CurveCount; ++j) {
        const PlotCurve& other = sheet_.WorkingCurves[static_cast<size_t>(j)];
        if (j == s || other.PlotNumber != group) continue;
        // Plot types are compared only where the page can change them.
        if (plotTypeEnabled_ && other.PlotType != c->PlotType) return false;
        // Curves of a group are drawn with the same linear or logarithmic choice on both axes, so
        // one difference on either axis is enough to refuse.
        if (other.AxisLinear[kAxisX] != c->AxisLinear[kAxisX] || other.AxisLinear[kAxisY] != c->AxisLinear[kAxisY])
            return false;
        if (sheet_.ProbeMode) {
            // A probe's expressions can be edited on this page, so the working texts are compared,
            // the document's being possibly older.
            if (strcasecmp(other.ExprText[kAxisX].c_str(), c->ExprText[kAxisX].c_str()) != 0) return false;
        } else {
            // As compiled: defines put in, blanks and signs made alike.
            const PlotCurve& a = sheet_.document.Curves[static_cast<size_t>(j)];
            // SetExpression refuses edits outside probe mode, so the document's texts are still
            // current here. The typed text serves where a curve has no compiled one.
            const PlotCurve& b = sheet_.document.Curves[static_cast<size_t>(s)];
            const std::string& ta = a.CompiledText[kAxisX].empty() ? a.ExprText[kAxisX] : a.CompiledText[kAxisX];
            const std::string& tb = b.CompiledText[kAxisX].empty() ? b.ExprText[kAxisX] : b.CompiledText[kAxisX];
            if (strcasecmp(ta.c_str(), tb.c_str()) != 0) return false;
        }
    }
    c->PlotNumber = group;
    if (sheet_.ProbeMode) {
        // The choice on the Scales and Formats page counts even before it is stored; if that page
        // was never opened, the document's setting does.
        const bool sameY = sheet_.FormatPage ? sheet_.FormatPage->Options.SameYScales != 0
                                             : ReadScaleOptions(sheet_.document).SameYScales != 0;
        // Joins the automatic scaling of the enlarged group: it stays on for an axis only if every
        // member has it on. If the group has X scaling on and the moved curve has it off, all end
        // with it off. Y is joined only when the group shares its Y scales. The plot number must
        // already be set, as pp_ForGroup finds the members by it.
        int32_t all[2] = {1, 1};
        pp_ForGroup(sheet_.WorkingCurves, sheet_.CurveCount, s, [&](PlotCurve& g) {
            for (int a = 0; a < 2; ++a) all[a] = all[a] && g.ProbeAutoScale[a];
        });
        pp_ForGroup(sheet_.WorkingCurves, sheet_.CurveCount, s, [&](PlotCurve& g) {
            g.ProbeAutoScale[kAxisX] = all[kAxisX];
            if (sameY) g.ProbeAutoScale[kAxisY] = all[kAxisY];
        });
    }
    return true;
}

// Changes the whole plot group, because curves of different types can't share a graph. Types
// outside the range from kPlotRectangular to kPlotSmith are ignored.
void PlotPageRules::SetPlotType(int type) {
    if (!plotTypeEnabled_ || !Selected() || type < kPlotRectangular || type > kPlotSmith) return;
    pp_ForGroup(sheet_.WorkingCurves, sheet_.CurveCount, sheet_.SelectedCurve,
                [&](PlotCurve& c) { c.PlotType = type; });
}

// Checks a probe expression the way a run would compile it and stores the typed text if it passes.
// True means accepted or unchanged; on false the curve keeps its old text. The steps build on one
// another: defines are put in, blanks and case evened out, import calls taken out, and the rest
// compiled.
bool PlotPageRules::SetExpression(int axis, const std::string& typed) {
    PlotCurve* c = Selected();
    CG2DDoc* g2d = sheet_.Document2D();
    if (!c || !g2d || !sheet_.ProbeMode || axis < kAxisX || axis > kAxisY) return false;
    const std::string text = typed.substr(0, kExpressionLimit);
    // Case doesn't count, so retyping the same expression in other letters keeps the old spelling
    // and skips the checks.
    if (strcasecmp(text.c_str(), c->ExprText[axis].c_str()) == 0) return true;
    char* substituted = nullptr;
    if (ExpressionDefines().SubstituteDefines(text.c_str(), -1, &substituted)) return false;
    // As a run compiles it: blanks outside quotes out, upper case, signs alike.
    std::string squeezed;
    // Text in quotes keeps its blanks and case: v(1) + "a b" becomes V(1)+"a b". A quote character
    // flips the state and is itself copied.
    bool quoted = false;
    for (const char* p = substituted ? substituted : ""; *p; ++p) {
        if (*p == '"') quoted = !quoted;
        if (!quoted && std::isspace(static_cast<unsigned char>(*p))) continue;
        squeezed += quoted ? *p : static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    FreeString(&substituted);
    // NormalizeSigns works in the buffer it is given, which therefore has to be writable and end
    // with a zero.
    std::vector<char> normalised(squeezed.begin(), squeezed.end());
    normalised.push_back(0);
    NormalizeSigns(normalised.data());
    // Reached by empty input, by blanks alone and by defines that leave nothing. The closing zero
    // makes reading the first element valid even then.
    if (!normalised[0]) {
        Reporter().Report(MessageRequest(kResultMissingParam).Text(text.c_str()));
        return false;
    }
    // IMPORT, CURVEX and CURVEY calls are taken out as a run takes them:
    // a call written wrongly, or an IMPORT on the X axis or against an X
    // other than the analysis variable, is refused here (the parser says
    // why); whether the file holds the column or waveform is known only
    // when a run reads it.
    std::string importText(normalised.data());
    int importCode = 0;
    const std::unique_ptr<CurveImports> imports =
        CurveImportParser().Parse(*g2d, sheet_.SelectedCurve, axis, importText, text, importCode);
    if (importCode) return false;
    if (imports) {
        // From here on the compiler gets the text as Parse left it, with the import objects passed
        // beside it.
        normalised.assign(importText.begin(), importText.end());
        normalised.push_back(0);
    }
    // The device lists come from the compiled circuit when there is one. The scopes below must
    // stay alive until CompileCurveText returns.
    CompiledCircuit* compiled = g2d->Circuit() ? FindCompiledCircuit(g2d->Circuit()) : nullptr;
    std::optional<DeviceListScope> lists;
    if (compiled) lists.emplace(compiled->devices);
    CurveFunctionScope functions(*g2d);
    CompiledExpression expr;
    const CCTDoc* circuit = g2d->Circuit();
    // Compiling serves as a check: the result is dropped on return and the next plot compiles the
    // stored text again. Without a circuit the default dialect of the expression is used.
    const int rc = CompileCurveText(normalised.data(), expr, sheet_.RunningKind(),
                                    circuit ? circuit->dialect : expr.dialect, true, imports.get());
    if (rc) {
        // The compiler's message (left pending) is shown with the text it refused.
        Reporter().Report(MessageRequest(rc).Text(text.c_str()));
        return false;
    }
    // Stored as typed, with defines and spacing kept, so the user sees the same text again.
    // Nothing was changed before this point.
    c->ExprText[axis] = text;
    // The curves of a plot group share their X axis.
    if (axis == kAxisX)
        pp_ForGroup(sheet_.WorkingCurves, sheet_.CurveCount, sheet_.SelectedCurve,
                    [&](PlotCurve& g) { g.ExprText[kAxisX] = text; });
    return true;
}

// Fills the plotted X and Y columns of AC curves again from the stored result columns, without a
// new run, after the plot type may have changed. A rectangular plot takes the X and Y values; the
// other types plot the imaginary part of Y against its real part.
void RefillAcCurves(CAPDoc& document) {
    const int count = std::min(document.PlottedCount, document.CurveCount());
    const int32_t keptRunPoint = document.Point.RunPointIndex;
    for (int i = 0; i < count; ++i) {
        PlotCurve& c = document.Curves[static_cast<size_t>(i)];
        const bool complexPlane = c.PlotType != kPlotRectangular;
        const int xSource = c.DataColumn[complexPlane ? kSlotYRealPart : kSlotXRealValue];
        const int ySource = c.DataColumn[complexPlane ? kSlotYImagPart : kSlotYRealValue];
        // With neither source above kSharedColumn there is nothing to refill from, and the curve
        // keeps its columns and ranges.
        if (xSource <= kSharedColumn && ySource <= kSharedColumn) continue;
        // The old extremes belong to the values being replaced. They are cleared first so that
        // TrackMinMax collects those of the new values alone.
        c.ResetRanges();
        const int32_t keptPoint = c.PointIndex;
        const size_t runs = std::min(c.RunFirst.size(), c.RunLast.size());
        for (size_t r = 0; r < runs; ++r) {
            // Both ends of a run are included, so a run whose last point lies before its first
            // adds nothing.
            for (int32_t k = c.RunFirst[r]; k <= c.RunLast[r]; ++k) {
                const double x = document.GetValue(xSource, k), y = document.GetValue(ySource, k);
                c.Value[kAxisX] = x;
                c.Value[kAxisY] = y;
                document.SetValue(c.DataColumn[kSlotX], k, x);
                document.SetValue(c.DataColumn[kSlotY], k, y);
                c.PointIndex = k;
                // Counted from the start of the run: point 103 of a run that begins at 100 gets 3.
                // The document's own index is put back at the end, like the curve's PointIndex.
                document.Point.RunPointIndex = k - c.RunFirst[r];
                document.TrackMinMax(i);
            }
        }
        c.PointIndex = keptPoint;
        c.ApplyScaleFactor(kAxisX);
        c.ApplyScaleFactor(kAxisY);
    }
    document.Point.RunPointIndex = keptRunPoint;
}

// Writes the page's part of the chosen curve set into the document. kStoreSaved puts back the
// state at opening, any other mode stores the edits. For AC plots it goes on to refill the values
// and fit the axes of curves whose type changed.
void PlotPageRules::StoreCurves(int mode) {
    if (!opened_) return;
    const PlotCurveArray& from = mode == kStoreSaved ? sheet_.SavedCurves : sheet_.WorkingCurves;
    // Bounded by the sheet's count, the copies made and the curves the document has now, so that
    // no index runs past any of them.
    const int count = std::min<int>({mode == kStoreSaved ? sheet_.CurveCountAtOpen : sheet_.CurveCount,
                                     static_cast<int>(from.size()), sheet_.document.CurveCount()});
    std::vector<int> retyped;
    for (int i = 0; i < count; ++i) {
        const PlotCurve& s = from[static_cast<size_t>(i)];
        PlotCurve& d = sheet_.document.Curves[static_cast<size_t>(i)];
        d.PlotNumber = s.PlotNumber;
        d.Hidden = s.Hidden;
        if (plotTypeEnabled_ && d.PlotType != s.PlotType) {
            d.PlotType = s.PlotType;
            // Noted here because the type in the document is overwritten, and the comparison can't
            // be made again later.
            retyped.push_back(i);
        }
        d.ExprText[kAxisX] = s.ExprText[kAxisX];
        d.ExprText[kAxisY] = s.ExprText[kAxisY];
        // The next plot of the probe is built from its records.
        if (CG2DDoc* g2d = sheet_.Document2D(); g2d && sheet_.ProbeMode) ProbeCurves().StoreCurvePlot(*g2d, i, d);
    }
    if (!sheet_.Is2D() || sheet_.RunningKind() != kAnalysisAc) return;
    RefillAcCurves(sheet_.document);
    if (retyped.empty()) return;
    // A curve that changed its plot type plots other values: its axes are
    // fitted to them as at the end of a run, except that a curve back to the
    // type it opened with takes its ranges of the opening again.
    CG2DDoc* g2d = sheet_.Document2D();
    // First pass, before the fit: a curve back at its opening type gets its old ranges and fitting
    // flags, and the others are marked for fitting.
    for (int i : retyped) {
        PlotCurve& d = g2d->Curves[static_cast<size_t>(i)];
        const PlotCurve* opening =
            static_cast<size_t>(i) < sheet_.SavedCurves.size() ? &sheet_.SavedCurves[static_cast<size_t>(i)] : nullptr;
        for (int a = 0; a < 2; ++a) {
            if (opening && opening->PlotType == d.PlotType) {
                d.RangeLow[a] = opening->RangeLow[a];
                d.RangeHigh[a] = opening->RangeHigh[a];
                d.GridStep[a] = opening->GridStep[a];
                d.MinorStep[a] = opening->MinorStep[a];
                d.AutoRange[a] = opening->AutoRange[a];
            } else {
                d.AutoRange[a] = kRangeFitRun;
            }
        }
    }
    FitContext context = FitContextOf(*g2d);
    // Without rows the fit stays within the curves; WriteRows updates the rows after OK.
    context.Rows = nullptr;
    FitRangesAfterRun(g2d->Curves, context, true);
    // Second pass, after the fit. The scale factors come last because they have to match the final
    // ranges.
    for (int i : retyped) {
        PlotCurve& d = g2d->Curves[static_cast<size_t>(i)];
        const PlotCurve* opening =
            static_cast<size_t>(i) < sheet_.SavedCurves.size() ? &sheet_.SavedCurves[static_cast<size_t>(i)] : nullptr;
        // The fit of the others must not move a range put back.
        if (opening && opening->PlotType == d.PlotType)
            for (int a = 0; a < 2; ++a) {
                d.RangeLow[a] = opening->RangeLow[a];
                d.RangeHigh[a] = opening->RangeHigh[a];
                d.GridStep[a] = opening->GridStep[a];
            }
        d.ApplyScaleFactor(kAxisX);
        d.ApplyScaleFactor(kAxisY);
    }
}

// Carries the page's results into the analysis settings. It reads the document's curves, so
// StoreCurves must have run; a Cancel, a probe or a document that is not 2D leaves the rows alone.
void PlotPageRules::WriteRows() {
    if (!opened_ || !sheet_.Is2D() || sheet_.CloseState != kSheetClosedOk || sheet_.ProbeMode) return;
    for (int i = 0; i < sheet_.CurveCount && i < sheet_.document.CurveCount(); ++i) {
        CurveRow* row = sheet_.RowOf(i);
        if (!row) continue;
        const PlotCurve& c = sheet_.document.Curves[static_cast<size_t>(i)];
        // The row keeps the group as one digit character: 3 is stored as '3', and a number above 9
        // would become '9'.
        row->plotGroup = static_cast<char>('0' + std::clamp<int32_t>(c.PlotNumber, 0, 9));
        if (plotTypeEnabled_) row->chartType = c.PlotType;
    }
}

// ---- the Scales and Formats page ----------------------------------------------------------------

FormatPageRules::FormatPageRules(SheetState& sheet) : sheet_(sheet) {}

// Reads the options twice over, one set to edit and one to put back. Registering the page with the
// sheet lets MoveToGroup see a shared Y scale choice that is not stored yet.
void FormatPageRules::Open() {
    opened_ = true;
    sheet_.FormatPage = this;
    Options = SavedOptions = ReadScaleOptions(sheet_.document);
    const int kind = sheet_.RunningKind();
    // A kind outside the table has no flag of its own, and StoreCurves makes the same test before
    // writing it back.
    if (kind >= 0 && kind < kPlotKindCount) SaveRangeEdits = SavedSaveRangeEdits = sheet_.document.SaveRangeEdits[kind];
}

// Same bounds as on the Plot page; both pages share the sheet's selection.
PlotCurve* FormatPageRules::Selected() {
    const int s = sheet_.SelectedCurve;
    if (s < 0 || s >= sheet_.CurveCount || static_cast<size_t>(s) >= sheet_.WorkingCurves.size()) return nullptr;
    return &sheet_.WorkingCurves[static_cast<size_t>(s)];
}

// Sets one end of the selected curve's range, for X in the whole group. Refused are a value equal
// to the other end, one that is not finite, and zero or less on a logarithmic axis. The ends may
// run downwards: with 0 to 10, a low end of 10 is refused but 20 is taken and gives 20 to 10.
bool FormatPageRules::SetRangeEnd(int axis, bool high, double value) {
    PlotCurve* c = Selected();
    if (!c) return false;
    const double other = high ? c->RangeLow[axis] : c->RangeHigh[axis];
    if ((c->AxisLinear[axis] == 0 && value <= 0) || value == other || !std::isfinite(value)) return false;
    (high ? c->RangeHigh : c->RangeLow)[axis] = value;
    // The curves of a plot group share their X axis.
    if (axis == kAxisX)
        pp_ForGroup(sheet_.WorkingCurves, sheet_.CurveCount, sheet_.SelectedCurve,
                    [&](PlotCurve& g) { (high ? g.RangeHigh : g.RangeLow)[axis] = value; });
    return true;
}

// Drops the sign and keeps the step at one hundredth of the range or more, which limits the axis
// to about a hundred lines. On a range of 0 to 5 a step of 0.01 becomes 0.05. Zero is let through
// unchanged.
void FormatPageRules::SetGridStep(int axis, double value) {
    PlotCurve* c = Selected();
    if (!c) return;
    value = std::fabs(value);
    const double least = 0.01 * std::fabs(c->RangeHigh[axis] - c->RangeLow[axis]);
    if (value != 0 && value < least) value = least;
    c->GridStep[axis] = value;
}

// Unlike the grid step, this one has no lower limit. It goes to MinorStep, where zero means none
// when the rows are written.
void FormatPageRules::SetBoldGridStep(int axis, double value) {
    if (PlotCurve* c = Selected()) c->MinorStep[axis] = std::fabs(value);
}

// Switches the axis for the whole group, X or Y alike, since its curves must agree. Ends a
// logarithm can't show are replaced: -5 to 5 becomes 1e-6 to 5. Returns true if an end was moved
// in any curve, so the caller can tell that the ranges changed. Going back to linear does not
// bring the old ends back.
bool FormatPageRules::SetLog(int axis, bool log) {
    if (!Selected()) return false;
    bool moved = false;
    pp_ForGroup(sheet_.WorkingCurves, sheet_.CurveCount, sheet_.SelectedCurve, [&](PlotCurve& g) {
        if (log) {
            if (g.RangeLow[axis] <= 0) {
                g.RangeLow[axis] = kLogLowEnd;
                moved = true;
            }
            if (g.RangeHigh[axis] <= 0) {
                g.RangeHigh[axis] = kLogHighEnd;
                moved = true;
            }
        }
        g.AxisLinear[axis] = log ? 0 : 1;
    });
    return moved;
}

// Y texts belong to the one curve, X texts to the group. The cut text is compared, so a repeated
// entry of an overlong text counts as no change.
void FormatPageRules::SetScaleFactorText(int axis, const std::string& text) {
    PlotCurve* c = Selected();
    if (!c) return;
    const std::string t = text.substr(0, kTextLimit);
    if (t == c->ScaleFactorText[axis]) return;
    c->ScaleFactorText[axis] = t;
    if (axis == kAxisX)
        pp_ForGroup(sheet_.WorkingCurves, sheet_.CurveCount, sheet_.SelectedCurve,
                    [&](PlotCurve& g) { g.ScaleFactorText[axis] = t; });
}

// Follows the same rule as the scale factor text: X for the group, Y for the selected curve.
void FormatPageRules::SetUnitsText(int axis, const std::string& text) {
    PlotCurve* c = Selected();
    if (!c) return;
    const std::string t = text.substr(0, kTextLimit);
    if (t == c->UnitsText[axis]) return;
    c->UnitsText[axis] = t;
    if (axis == kAxisX)
        pp_ForGroup(sheet_.WorkingCurves, sheet_.CurveCount, sheet_.SelectedCurve,
                    [&](PlotCurve& g) { g.UnitsText[axis] = t; });
}

// The X format is common to the group; the Y format becomes so when the curves share their Y
// scales. valueFormat chooses between the format of values and that of the scale.
void FormatPageRules::SetFormat(int axis, bool valueFormat, const FormatSpec& format) {
    if (!Selected()) return;
    const bool wholeGroup = axis == kAxisX || Options.SameYScales != 0;
    pp_ForGroup(sheet_.WorkingCurves, sheet_.CurveCount, sheet_.SelectedCurve, [&](PlotCurve& g) {
        if (!wholeGroup && &g != Selected()) return;
        (valueFormat ? g.ValueFormat : g.ScaleFormat)[axis] = format;
    });
}

// Gives the selected curve's formats, factors, units and Smith scale to all working curves, across
// plot groups. Ranges, grid steps and the log choice stay with each curve.
void FormatPageRules::UseCommonFormats() {
    const PlotCurve* c = Selected();
    if (!c) return;
    for (int j = 0; j < sheet_.CurveCount; ++j) {
        PlotCurve& g = sheet_.WorkingCurves[static_cast<size_t>(j)];
        if (&g == c) continue;
        for (int a = 0; a < 2; ++a) {
            g.ScaleFormat[a] = c->ScaleFormat[a];
            g.ValueFormat[a] = c->ValueFormat[a];
            g.ScaleFactorText[a] = c->ScaleFactorText[a];
            g.UnitsText[a] = c->UnitsText[a];
        }
        g.SmithScaleText = c->SmithScaleText;
    }
}

// The text is evaluated only to check it; the text itself is stored, and ParseSmithScale reads it
// when the page is stored.
bool FormatPageRules::SetSmithText(const std::string& text) {
    if (!Selected()) return false;
    int error = 0;
    const double value = EvaluateNumericText(text.c_str(), &error, 0);
    // Written as a negated comparison so that a result that is not a number is refused too.
    if (error || !(value > 0)) return false;
    pp_ForGroup(sheet_.WorkingCurves, sheet_.CurveCount, sheet_.SelectedCurve,
                [&](PlotCurve& g) { g.SmithScaleText = text.substr(0, kTextLimit); });
    return true;
}

void FormatPageRules::SetSlopeMethod(int method) {
    if (PlotCurve* c = Selected()) c->SlopeMethod = std::clamp(method, 0, 2);
}

// Keeps the flags of a group alike where its scales are shared, as MoveToGroup does when a curve
// joins.
void FormatPageRules::SetProbeAutoScale(int axis, bool on) {
    PlotCurve* c = Selected();
    if (!c) return;
    c->ProbeAutoScale[axis] = on ? 1 : 0;
    if (axis == kAxisX || Options.SameYScales)
        pp_ForGroup(sheet_.WorkingCurves, sheet_.CurveCount, sheet_.SelectedCurve,
                    [&](PlotCurve& g) { g.ProbeAutoScale[axis] = on ? 1 : 0; });
}

// Fractions are cut before the range test: 2.9 gives 2, 100.7 gives 100, and 1.9 is refused as 1.
// The count waits in Options until StoreCurves.
bool FormatPageRules::SetGridDivisions(int axis, double value) {
    if (!std::isfinite(value)) return false;
    const double n = std::trunc(value);
    if (n < 2 || n > 100) return false;
    Options.GridDivisions[axis] = static_cast<int32_t>(n);
    return true;
}

// Fits one axis to the data and shows the result in the working curves. The fit needs the
// document's curves, which hold the data, so these are borrowed: their fields are saved, the
// sheet's ranges put in, the fit run, its result taken and the fields put back.
void FormatPageRules::AutoScaleNow(int axis) {
    CG2DDoc* g2d = sheet_.Document2D();
    PlotCurve* selected = Selected();
    if (!g2d || !selected) return;
    const int count = std::min(sheet_.CurveCount, g2d->CurveCount());
    std::vector<FitFields> kept;
    kept.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        PlotCurve& d = g2d->Curves[static_cast<size_t>(i)];
        const PlotCurve& w = sheet_.WorkingCurves[static_cast<size_t>(i)];
        kept.push_back(pp_Save(d));
        // The fit starts from what the sheet shows, including edits that are not stored yet.
        for (int a = 0; a < 2; ++a) {
            d.RangeLow[a] = w.RangeLow[a];
            d.RangeHigh[a] = w.RangeHigh[a];
            d.GridStep[a] = w.GridStep[a];
        }
    }
    const int32_t keptCurrent = g2d->CurrentCurve;
    // Set to the sheet's selection for the fit and put back at the end, so the window's own
    // current curve doesn't move.
    g2d->CurrentCurve = sheet_.SelectedCurve;
    FitContext context = FitContextOf(*g2d);
    // The fit is a preview: the curve rows stay as they are until OK.
    context.Rows = nullptr;
    // Unsaved division counts go into both places where the context keeps them, replacing the
    // document's.
    context.GridDivisions[kAxisX] = Options.GridDivisions[kAxisX];
    context.GridDivisions[kAxisY] = Options.GridDivisions[kAxisY];
    context.Analysis.Divisions[kAxisX] = Options.GridDivisions[kAxisX];
    context.Analysis.Divisions[kAxisY] = Options.GridDivisions[kAxisY];
    context.SameYScales = Options.SameYScales != 0;
    if (sheet_.PendingFft.Set) {
        context.FftIncludeDC = sheet_.PendingFft.IncludeDC;
        // An empty or unusable count leaves the one the window has.
        int error = 0;
        // Empty text counts as 0, which the test below turns away. The upper limit keeps the
        // conversion to int within range; 12.7 gives 12.
        const double harmonics = sheet_.PendingFft.Harmonics.empty()
                                     ? 0
                                     : EvaluateNumericText(sheet_.PendingFft.Harmonics.c_str(), &error, 0);
        if (!error && harmonics > 0 && harmonics < 1e9) context.FftHarmonics = static_cast<int>(harmonics);
    }
    // Flags the one axis asked for; the other is copied back neither here nor below.
    const int scaleAxis[2] = {axis == kAxisX, axis == kAxisY};
    FitRangesNow(g2d->Curves, context, sheet_.SelectedCurve, scaleAxis, false);
    for (int i = 0; i < count; ++i) {
        // With shared Y scales the fit sets a common range, so all curves take it. Otherwise the
        // selected curve alone does.
        const bool take = i == sheet_.SelectedCurve || (axis == kAxisY && Options.SameYScales);
        PlotCurve& d = g2d->Curves[static_cast<size_t>(i)];
        if (take) {
            PlotCurve& w = sheet_.WorkingCurves[static_cast<size_t>(i)];
            w.RangeLow[axis] = d.RangeLow[axis];
            w.RangeHigh[axis] = d.RangeHigh[axis];
            w.GridStep[axis] = d.GridStep[axis];
        }
        // Runs for every curve, taken or not, and after the copy above, which still needs the
        // fitted values.
        pp_Restore(d, kept[static_cast<size_t>(i)]);
    }
    g2d->CurrentCurve = keptCurrent;
}

// Writes the page's part of the chosen set into the document: the options first, then the curves,
// then the scale factors that depend on both texts and ranges. kStoreSaved puts the opening state
// back, options and range flag included.
void FormatPageRules::StoreCurves(int mode) {
    if (!opened_) return;
    const bool saved = mode == kStoreSaved;
    const PlotCurveArray& from = saved ? sheet_.SavedCurves : sheet_.WorkingCurves;
    CAPDoc& doc = sheet_.document;
    WriteScaleOptions(doc, saved ? SavedOptions : Options);
    const int kind = sheet_.RunningKind();
    if (sheet_.Is2D() && !sheet_.ProbeMode && kind >= 0 && kind < kPlotKindCount)
        doc.SaveRangeEdits[kind] = saved ? SavedSaveRangeEdits : SaveRangeEdits;
    const int count = std::min<int>(
        {saved ? sheet_.CurveCountAtOpen : sheet_.CurveCount, static_cast<int>(from.size()), doc.CurveCount()});
    const bool slope = pp_HasSlope(doc.Kind());
    for (int i = 0; i < count; ++i) {
        const PlotCurve& s = from[static_cast<size_t>(i)];
        PlotCurve& d = doc.Curves[static_cast<size_t>(i)];
        // Other document kinds keep no slope method, so theirs stays as it is.
        if (slope) d.SlopeMethod = s.SlopeMethod;
        d.SmithScaleText = s.SmithScaleText;
        // The number has to be derived again whenever its text changes.
        d.ParseSmithScale();
        for (int a = 0; a < 2; ++a) {
            d.ScaleFormat[a] = s.ScaleFormat[a];
            d.ValueFormat[a] = s.ValueFormat[a];
            d.ScaleFactorText[a] = s.ScaleFactorText[a];
            d.UnitsText[a] = s.UnitsText[a];
            // Equal ends span nothing, so the document keeps the range it has. The comparison with
            // the old range must come before the two assignments, which would make it equal and
            // leave the axis set to fit itself again.
            if (s.RangeLow[a] != s.RangeHigh[a]) {
                // A range the user set stays until the next fit asked for.
                if (d.RangeLow[a] != s.RangeLow[a] || d.RangeHigh[a] != s.RangeHigh[a])
                    d.AutoRange[a] = saved ? s.AutoRange[a] : kRangeFixed;
                d.RangeLow[a] = s.RangeLow[a];
                d.RangeHigh[a] = s.RangeHigh[a];
            }
            d.AxisLinear[a] = s.AxisLinear[a];
            d.ProbeAutoScale[a] = s.ProbeAutoScale[a];
            d.GridStep[a] = s.GridStep[a];
            d.MinorStep[a] = s.MinorStep[a];
        }
        // A group ends with the X formats and Smith chart factor of its last curve.
        if (d.PlotNumber != 0)
            for (int j = 0; j < doc.CurveCount(); ++j) {
                // If curves 0 and 1 form a group, storing 0 also sets 1, but then 1 is stored with
                // its own texts and passes them back to 0. The Y formats are left out because they
                // may differ within a group.
                PlotCurve& g = doc.Curves[static_cast<size_t>(j)];
                if (j == i || g.PlotNumber != d.PlotNumber) continue;
                g.SmithScaleText = d.SmithScaleText;
                g.ParseSmithScale();
                g.ScaleFormat[kAxisX] = d.ScaleFormat[kAxisX];
                g.ValueFormat[kAxisX] = d.ValueFormat[kAxisX];
                g.ScaleFactorText[kAxisX] = d.ScaleFactorText[kAxisX];
                g.UnitsText[kAxisX] = d.UnitsText[kAxisX];
            }
    }
    // Done after the loop and for all curves, since storing a later curve can change the factor
    // text of an earlier one or of one beyond the count.
    for (int i = 0; i < doc.CurveCount(); ++i) {
        doc.Curves[static_cast<size_t>(i)].ApplyScaleFactor(kAxisX);
        doc.Curves[static_cast<size_t>(i)].ApplyScaleFactor(kAxisY);
    }
    // The probe's records are taken from the finished document curves, so they hold the group's
    // common X formats too.
    if (CG2DDoc* g2d = sheet_.Document2D(); g2d && sheet_.ProbeMode)
        for (int i = 0; i < count; ++i)
            ProbeCurves().StoreCurveScales(*g2d, i, doc.Curves[static_cast<size_t>(i)]);
}

// Writes formats, factors and units to the rows after OK. Ranges, bold steps and the linear choice
// go along only when SaveRangeEdits is set for the kind; otherwise the rows keep theirs and the
// edits last as long as the curves.
void FormatPageRules::WriteRows() {
    if (!opened_ || !sheet_.Is2D() || sheet_.CloseState != kSheetClosedOk || sheet_.ProbeMode) return;
    const int kind = sheet_.RunningKind();
    const bool ranges = kind >= 0 && kind < kPlotKindCount && sheet_.document.SaveRangeEdits[kind] != 0;
    for (int i = 0; i < sheet_.CurveCount && i < sheet_.document.CurveCount(); ++i) {
        CurveRow* row = sheet_.RowOf(i);
        if (!row) continue;
        const PlotCurve& c = sheet_.document.Curves[static_cast<size_t>(i)];
        row->slopeUnit = c.SlopeMethod;
        SetString(&row->smithScaleFactor, c.SmithScaleText.c_str());
        row->formats.scaleX = c.ScaleFormat[kAxisX];
        row->formats.scaleY = c.ScaleFormat[kAxisY];
        row->formats.valueX = c.ValueFormat[kAxisX];
        row->formats.valueY = c.ValueFormat[kAxisY];
        SetString(&row->formats.scaleFactorX, c.ScaleFactorText[kAxisX].c_str());
        SetString(&row->formats.scaleFactorY, c.ScaleFactorText[kAxisY].c_str());
        SetString(&row->formats.scaleUnitsX, c.UnitsText[kAxisX].c_str());
        SetString(&row->formats.scaleUnitsY, c.UnitsText[kAxisY].c_str());
        if (!ranges) continue;
        for (int a = 0; a < 2; ++a) {
            // Equal ends are not written, so the row keeps its earlier range.
            if (c.RangeLow[a] != c.RangeHigh[a]) RetainCurveRange(*row, c, a);
            // No bold step is written as empty text, not as "0".
            const std::string bold = c.MinorStep[a] != 0 ? pp_Number(c.MinorStep[a]) : std::string();
            SetString(a == kAxisX ? &row->boldX : &row->boldY, bold.c_str());
            // One bit per axis, set for linear and cleared for logarithmic; the other option bits
            // of the row are kept.
            const uint16_t bit = a == kAxisX ? kOutputLinearX : kOutputLinearY;
            if (c.AxisLinear[a])
                row->options = static_cast<uint16_t>(row->options | bit);
            else
                row->options = static_cast<uint16_t>(row->options & ~bit);
        }
    }
}

}  // namespace plotprops

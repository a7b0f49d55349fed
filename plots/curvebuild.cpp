// Building the plot curves of the running analysis kind from its curve rows.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "analysis/limits.h"
#include "compiler/compiled.h"
#include "compiler/support.h"
#include "core/analysiskind.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "core/properties.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "document/ctdoc.h"
#include "expr/compiled.h"
#include "expr/devicelist.h"
#include "expr/runvars.h"
#include "expr/services.h"
#include "plots/casecurves.h"
#include "plots/curvefunctions.h"
#include "plots/fftcurves.h"
#include "plots/g2ddoc.h"
#include "plots/probeport.h"
#include "plots/ranges.h"

namespace {

// Turns the curve rows of the running analysis kind, or the probe texts in probe mode, into
// PlotCurve records ready for a run. PrepareCurves appends records through AddCurve, which sends
// the X text and then the Y text through CompileCurveExpression to CompileCurveText. Looks and
// axis modes follow, and then the ranges, which depend on both the compiled expressions and the
// axis modes. Failures travel as nonzero codes, often together with Run.StopFlag, which the build
// tests between steps. Report conditions and measure texts are compiled separately into shared
// expressions that belong to no curve.
constexpr int32_t kCurveSymbolMask = 0x7C840;

// Accepts '1' to '9' only: plot group '0' means no plot, and subtracting '0' from an accepted
// character gives a plot number of 1 to 9.
bool cb_IsDigit(char c) { return c >= '1' && c <= '9'; }

// Blanks outside double quotes removed, the rest in upper case.
std::string cb_Squeeze(const char* text) {
    std::string out;
    bool quoted = false;
    for (const char* p = text ? text : ""; *p; ++p) {
        // The quote state flips before the blank test, so the quotes themselves are kept and text
        // between them stays as typed: `a "b c" d` becomes `A"b c"D`. After an unclosed quote the
        // rest of the text is left unchanged.
        if (*p == '"') quoted = !quoted;
        if (!quoted && std::isspace(static_cast<unsigned char>(*p))) continue;
        out += quoted ? *p : static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    return out;
}

std::string cb_Text(const char* text) { return text ? text : ""; }

// The text is squeezed first, so "auto always" in any case and spacing matches. A null or empty
// text is not automatic.
bool cb_IsAutoRange(const char* text) {
    const std::string t = cb_Squeeze(text);
    return t == "AUTO" || t == "AUTOALWAYS";
}

// The absolute value of a grid text, 0 when empty; the evaluator's code.
int cb_GridValue(const char* text, double* out) {
    *out = 0;
    // An empty grid cell is not an error: the step stays 0 and the code is 0. SetUpCurveRanges
    // leaves a step of 0 alone when it looks for grids that are too fine.
    if (!text || !*text) return 0;
    LimitValues values;
    const int rc = ParseLimitValues(text, &values, false, false);
    // A negative value gives a positive step. When parsing fails, *out keeps the 0 set at the top.
    if (!rc) *out = std::fabs(values.to);
    return rc;
}

// The single variable an expression is made of: 'T' time, 'F' frequency, else 0.
int32_t cb_SingleVariable(const CompiledExpression& expr) {
    const ExprToken* only = expr.FirstToken();
    // The expression must consist of exactly one token, and that token must be a run value. T
    // alone gives 'T', while 2*T has several tokens and gives 0.
    if (!only || only->Next() || only->code != kOperandRunValue) return 0;
    if (only->operand.index == kRunFieldTime) return 'T';
    if (only->operand.index == kRunFieldFrequency) return 'F';
    return 0;
}

}  // namespace

// Returns 0 on success. With keepRanges set, SetUpCurveRanges is not called and the new records
// keep the ranges they were created with; without prepareStore the curves get no data store. An
// error in the middle of the row loop returns at once and leaves the records built so far in
// Curves.
int CG2DDoc::PrepareCurves(bool prepareStore, bool keepRanges) {
    const int k = RunningKind;
    AnalysisKindSettings* settings = KindSettings(k);
    RunFinished = 0;
    ClearCurves();
    if (!settings) return ReportAnalysisError(-1, 1, kMsgNoCurveToPlot);
    // A reduction of 0 or less is replaced by 1 in the settings themselves, so the correction
    // lasts beyond this build.
    if (settings->reduceDisplay <= 0) settings->reduceDisplay = 1;
    if (settings->reduceSave <= 0) settings->reduceSave = 1;
    if (ProbeMode != 0) return PrepareProbeCurves(prepareStore);

    bool anyPlotted = false;
    for (auto& row : settings->curves) {
        // The row itself is changed, so code that reads it later sees a blank instead of '0'.
        if (row->plotGroup == '0') row->plotGroup = ' ';
        if (cb_IsDigit(row->plotGroup)) anyPlotted = true;
    }
    // Rows that are only listed are not enough: without at least one numbered row nothing is
    // built.
    if (!anyPlotted) return ReportAnalysisError(-1, 1, kMsgNoCurveToPlot);
    if (Run.StopFlag) return kResultShown;

    // The compile binds node operands into the engine's solution and device
    // quantities into the compiled circuit's device lists.
    CompiledCircuit* compiled = Circuit() ? FindCompiledCircuit(Circuit()) : nullptr;
    // The scope is opened only when a compiled circuit exists and stays open until the function
    // returns, so it covers the compiles of both passes.
    std::optional<DeviceListScope> lists;
    if (compiled) lists.emplace(compiled->devices);

    const size_t rows = settings->curves.size();
    int curveIndex = -1;
    // Pass 1: the plotted rows; pass 2: the rows only listed in the numeric output.
    for (int pass = 1; pass <= 2; ++pass) {
        for (size_t r = 0; r < rows; ++r) {
            const CurveRow& row = *settings->curves[r];
            const bool plotted = cb_IsDigit(row.plotGroup);
            const bool listed = (row.options & kOutputFlag) != 0;
            // A row that is both plotted and listed is taken in pass 1 only. With rows "plot 1",
            // "listed only" and "plot 2", Curves receives rows 0, 2 and 1 in that order and
            // PlottedCount is 2, so plotted curves occupy the first PlottedCount places.
            if (pass == 1 ? !plotted : (plotted || !listed)) continue;
            bool added = false;
            const int before = CurveCount();
            if (int rc = AddCurve(static_cast<int>(r), pass == 1 ? kCurveDrawn : kCurveListed, added, curveIndex)) {
                Run.StopFlag = 1;
                return rc;
            }
            if (pass == 1) {
                ++PlottedCount;
                // The first call has set added, so this one appends nothing and compiles nothing.
                // It only puts kCurveListed into the same record, whose UseFlags become 4 | 1 = 5.
                if (listed) AddCurve(static_cast<int>(r), kCurveListed, added, curveIndex);
            }
            // curveIndex names this row's record only if one was appended; otherwise it could
            // still point at an earlier curve or be -1.
            if (CurveCount() == before) continue;
            PlotCurve& c = Curves[static_cast<size_t>(curveIndex)];
            c.AxisLinear[kAxisX] = (row.options & kOutputLinearX) ? 1 : 0;
            c.AxisLinear[kAxisY] = (row.options & kOutputLinearY) ? 1 : 0;
            c.SmithScaleText = row.smithScaleFactor && *row.smithScaleFactor ? row.smithScaleFactor : "1";
            c.ParseSmithScale();
            for (int a = kAxisX; a <= kAxisY; ++a) {
                // Polar and Smith plots are linear whatever the row's options say. This has to be
                // settled before SetUpCurveRanges, which rejects limits of 0 or below on
                // logarithmic axes.
                if (c.PlotType != kPlotRectangular) c.AxisLinear[a] = 1;
                c.ScaleFactorText[a] = cb_Text(a ? row.formats.scaleFactorY : row.formats.scaleFactorX);
                c.UnitsText[a] = cb_Text(a ? row.formats.scaleUnitsY : row.formats.scaleUnitsX);
            }
            c.Style.textColor = row.display.textColor;
            c.Style.lineColor = row.display.lineColor;
            c.Style.lineWidth = row.display.lineWidth;
            c.Style.pattern = row.display.pattern;
            c.Style.rainbow = row.rainbow;
            c.Style.pointStyle = row.display.pointStyle;
            c.Style.curveStyle = row.display.curveStyle;
            // An automatic kind depends on the Y expression, so it can be chosen only after
            // AddCurve has compiled it.
            if (c.Style.curveStyle == -1) c.ChooseFftCurveKind();
            if (!keepRanges) SetUpCurveRanges(curveIndex, static_cast<int>(r));
            // The return value of SetUpCurveRanges is not read above; it is Run.StopFlag that ends
            // the build here.
            if (Run.StopFlag) return kResultShown;
        }
    }
    RebindObjects();
    if (PrepareFFTOperandStores(*this)) return kResultShown;
    if (Run.StopFlag) return kResultShown;
    // PrepareDataStore signals failure with 0, the reverse of the result codes used around it.
    if (prepareStore && PrepareDataStore() == 0) {
        Run.StopFlag = 1;
        return kResultNoMemory;
    }
    // One spectrum curve is enough to turn off both reductions for the whole analysis kind. The
    // settings are overwritten, not a local copy.
    if (HasFftCurves()) settings->reduceDisplay = settings->reduceSave = 1;
    return 0;
}

int CG2DDoc::PrepareProbeCurves(bool prepareStore) {
    // Probe curves come from the curves the user clicked, not from the rows;
    // their ranges come from the data.
    CompiledCircuit* compiled = Circuit() ? FindCompiledCircuit(Circuit()) : nullptr;
    std::optional<DeviceListScope> lists;
    if (compiled) lists.emplace(compiled->devices);
    const std::vector<ProbePlotText> texts = ProbeCurves().ProbeCurveTexts(*this);
    for (const ProbePlotText& probe : texts) {
        Curves.emplace_back();
        const int index = CurveCount() - 1;
        PlotCurve& c = Curves.back();
        c.ResetRanges();
        c.StartOfRun = 1;
        c.PointIndex = -1;
        // -1 marks a curve without a row, and CompileCurveExpression then leaves the row number
        // out of its message about an empty cell.
        c.RowIndex = -1;
        c.UseFlags |= kCurveDrawn;
        c.CurveId = probe.curveId;
        c.PlotNumber = probe.plotGroup;
        // Each probe curve takes the colours and the scale formats a new
        // curve row in its place would.
        CurveRow styled;
        SetDefaultCurveStyle(styled, index);
        c.Style.textColor = styled.display.textColor;
        c.Style.lineColor = styled.display.lineColor;
        c.Style.lineWidth = styled.display.lineWidth;
        c.Style.pattern = styled.display.pattern;
        c.Style.pointStyle = styled.display.pointStyle;
        c.ScaleFormat[kAxisX] = styled.formats.scaleX;
        c.ScaleFormat[kAxisY] = styled.formats.scaleY;
        c.ValueFormat[kAxisX] = styled.formats.valueX;
        c.ValueFormat[kAxisY] = styled.formats.valueY;
        for (int axis = kAxisX; axis <= kAxisY; ++axis) {
            c.ScaleFactorText[axis] = cb_Text(axis ? styled.formats.scaleFactorY : styled.formats.scaleFactorX);
            c.UnitsText[axis] = cb_Text(axis ? styled.formats.scaleUnitsY : styled.formats.scaleUnitsX);
        }
        c.SlopeMethod = styled.slopeUnit;
        for (int axis = kAxisX; axis <= kAxisY; ++axis) {
            const std::string& shown = axis ? probe.yText : probe.xText;
            char* substituted = nullptr;
            if (ExpressionDefines().SubstituteDefines(shown.c_str(), -1, &substituted)) {
                // A failing probe text discards the probe curves built before it as well, not just
                // its own record.
                Curves.clear();
                Run.StopFlag = 1;
                return kResultShown;
            }
            const std::string text = cb_Squeeze(substituted);
            FreeString(&substituted);
            if (int rc = CompileCurveExpression(text, shown, index, axis, 0)) {
                Curves.clear();
                Run.StopFlag = 1;
                return rc;
            }
        }
        PlotCurve& curve = Curves.back();
        // The axis modes are set before the default ranges are computed, and the saved settings
        // are loaded last so that they can replace both.
        curve.AxisLinear[kAxisX] = curve.AxisLinear[kAxisY] = 1;
        for (int axis = kAxisX; axis <= kAxisY; ++axis) SetDefaultRange(curve, axis, 5);
        // What a Properties sheet set for the curve outlives the re-plot.
        ProbeCurves().LoadCurveSettings(*this, index, curve);
        ++PlottedCount;
    }
    RebindObjects();
    // No probed curves is a valid result: the store is skipped and the function returns 0.
    if (prepareStore && !Curves.empty() && PrepareDataStore() == 0) {
        Run.StopFlag = 1;
        return kResultNoMemory;
    }
    return 0;
}

int CG2DDoc::CompileReportCondition(const std::string& text) {
    // The old condition is dropped first, so a failed compile leaves none in force, although
    // ReportWhenText already holds the new text. A blank text also ends with no condition, but
    // returns 0.
    ReportWhen.reset();
    ReportWhenText = text;
    std::shared_ptr<CompiledExpression> expr;
    if (int rc = CompileWholeRunText(text, RunningKind, expr)) {
        Run.MessageShown = 1;
        return rc;
    }
    ReportWhen = std::move(expr);
    return 0;
}

// A blank text gives 0 with out left null, so callers must test out as well as the code. Failures
// come back as kResultShown, and out is filled only after a successful compile.
int CG2DDoc::CompileWholeRunText(const std::string& text, int kind, std::shared_ptr<CompiledExpression>& out) {
    out.reset();
    char* substituted = nullptr;
    if (ExpressionDefines().SubstituteDefines(text.c_str(), -1, &substituted)) return kResultShown;
    std::vector<char> normalised;
    // Unlike cb_Squeeze, this drops blanks inside quotes too and leaves the case as typed.
    for (const char* p = substituted; p && *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p))) normalised.push_back(*p);
    FreeString(&substituted);
    if (normalised.empty()) return 0;
    // The terminator is added after the test for emptiness, because with it the vector would never
    // be empty. NormalizeSigns needs it, as it works on a C string in place.
    normalised.push_back(0);
    NormalizeSigns(normalised.data());
    auto expr = std::make_shared<CompiledExpression>();
    if (const CCTDoc* circuit = Circuit()) expr->dialect = circuit->dialect;
    CompiledCircuit* compiled = Circuit() ? FindCompiledCircuit(Circuit()) : nullptr;
    std::optional<DeviceListScope> lists;
    if (compiled) lists.emplace(compiled->devices);
    // The kind selects one bit of the analysis mask: kind 2 gives 1 << 2 = 4, and a kind outside 0
    // to 3 falls back to 1.
    const int k = kind;
    CurveFunctionScope curves(*this);
    ExprCompiler ctx;
    // A whole-run text: it may call performance functions over the run's curves.
    ctx.Init(normalised.data(), expr.get(), (k >= 0 && k <= 3 ? 1 << k : 1) | kMaskPlotCurve | kMaskWholeRun,
             kCurveSymbolMask);
    CompiledExpressionState noState = {nullptr, 0};
    ctx.analysisMask |= kMaskNoState;
    ctx.state = &noState;
    if (int rc = CompileExpression(&ctx)) {
        // kResultShown means the message is already out. Other codes are reported here and then
        // turned into kResultShown, so the caller does not show them again.
        if (rc != kResultShown) Reporter().Report(MessageRequest(rc).Text(text.c_str()));
        return kResultShown;
    }
    out = std::move(expr);
    return 0;
}

// Follows the same contract as CompileWholeRunText: blank text gives 0 and a null out, and
// failures give kResultShown. Here the text goes to the compiler as it stands, without
// substituting defines or squeezing blanks first.
int CG2DDoc::CompileMeasureText(const std::string& text, int run, std::shared_ptr<CompiledExpression>& out) {
    out.reset();
    if (std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }))
        return 0;
    auto expr = std::make_shared<CompiledExpression>();
    if (const CCTDoc* circuit = Circuit()) expr->dialect = circuit->dialect;
    CompiledCircuit* compiled = Circuit() ? FindCompiledCircuit(Circuit()) : nullptr;
    std::optional<DeviceListScope> lists;
    if (compiled) lists.emplace(compiled->devices);
    CurveFunctionScope curves(*this);
    if (int rc = CompileExpressionText(expr.get(), text.c_str(), nullptr, run)) {
        if (rc != kResultShown) Reporter().Report(MessageRequest(rc).Text(text.c_str()));
        return kResultShown;
    }
    out = std::move(expr);
    return 0;
}

// Compiles the existing curves again in place from their shown texts, so defines are substituted
// afresh while ranges and point bookkeeping stay. The first failure ends the loop: curves after it
// keep their former expressions.
int CG2DDoc::RecompileCurves() {
    CompiledCircuit* compiled = Circuit() ? FindCompiledCircuit(Circuit()) : nullptr;
    std::optional<DeviceListScope> lists;
    if (compiled) lists.emplace(compiled->devices);
    for (int index = 0; index < CurveCount(); ++index) {
        for (int axis = kAxisX; axis <= kAxisY; ++axis) {
            if (!Curves[static_cast<size_t>(index)].Expr[axis]) continue;
            // This is a copy because CompileCurveExpression assigns its shownText argument to this
            // very field.
            const std::string shown = Curves[static_cast<size_t>(index)].ExprText[axis];
            char* substituted = nullptr;
            if (ExpressionDefines().SubstituteDefines(shown.c_str(), -1, &substituted)) return kResultShown;
            const std::string text = cb_Squeeze(substituted);
            FreeString(&substituted);
            if (int rc = CompileCurveExpression(text, shown, index, axis, 0)) return rc;
        }
    }
    return 0;
}

// On entry, added tells whether this row already has a record; if so, only the use flag is merged
// in. On success a new record's index goes to curveIndex. A failure after the record is appended
// removes it again, so Curves is as long as before.
int CG2DDoc::AddCurve(int row, int32_t useFlag, bool& added, int& curveIndex) {
    if (added) {
        Curves[static_cast<size_t>(curveIndex)].UseFlags |= useFlag;
        return 0;
    }
    const CurveRow& source = *KindSettings(RunningKind)->curves[static_cast<size_t>(row)];
    Curves.emplace_back();
    const int index = CurveCount() - 1;
    PlotCurve& c = Curves.back();
    c.AutoRange[kAxisX] = c.AutoRange[kAxisY] = kRangeFixed;
    c.ResetRanges();
    c.PlotType = source.chartType;
    c.StartOfRun = 1;
    c.PointIndex = -1;
    c.RowIndex = row;
    c.UseFlags |= useFlag;
    c.Selection.Title = cb_Text(source.worksheetTitle);
    c.Selection.Checked = source.worksheetChecked;
    c.Selection.Points = source.worksheetPoints;
    c.Selection.SaveActual = source.worksheetSaveActual;
    c.Selection.TemperatureCase = source.temperatureCase;
    c.Selection.MonteCarloCase = source.monteCarloCase;
    // The size is that of the destination, 20 values of 4 bytes or 80 bytes, so the row's array
    // must hold at least as many of the same type.
    std::memcpy(c.Selection.SteppingCases, source.steppingCases, sizeof c.Selection.SteppingCases);

    for (int axis = kAxisX; axis <= kAxisY; ++axis) {
        if (Run.StopFlag) {
            Curves.pop_back();
            return kResultShown;
        }
        const char* rowText = axis ? source.yExpression : source.xExpression;
        char* substituted = nullptr;
        if (ExpressionDefines().SubstituteDefines(rowText ? rowText : "", -1, &substituted)) {
            Curves.pop_back();
            return kResultShown;
        }
        const std::string text = cb_Squeeze(substituted);
        FreeString(&substituted);
        if (CompileCurveExpression(text, cb_Text(rowText), index, axis, 0)) {
            Curves.pop_back();
            return kResultShown;
        }
    }
    PlotCurve& curve = Curves.back();
    if ((source.options & kOutputFlag) || cb_IsDigit(source.plotGroup)) {
        curve.CurveId = source.aliasId;
        // Group '3' gives plot number 3. A row that is only listed keeps 0, meaning no plot group.
        if (cb_IsDigit(source.plotGroup)) curve.PlotNumber = source.plotGroup - '0';
        curve.ScaleFormat[kAxisX] = source.formats.scaleX;
        curve.ScaleFormat[kAxisY] = source.formats.scaleY;
        curve.ValueFormat[kAxisX] = source.formats.valueX;
        curve.ValueFormat[kAxisY] = source.formats.valueY;
        curve.SlopeMethod = source.slopeUnit;
    }
    added = true;
    curveIndex = index;
    const uint32_t history = curve.ExprFlags(kAxisX) | curve.ExprFlags(kAxisY);
    // The running-integral flag may come from either axis, but the depth is taken from the Y
    // expression. Without the flag TrackFrom is 0.
    curve.TrackFrom = (history & kExprFlagRunningIntegral) && curve.Expr[kAxisY] ? curve.Expr[kAxisY]->historyDepth : 0;
    return 0;
}

// Works on the imports that CompileCurveExpression stored, so the curves must be built first. Axes
// that read no file have a null entry and are skipped. The first failure raises Run.StopFlag, and
// imports after it are not loaded.
int CG2DDoc::LoadImportData(const RunCase& runCase) {
    for (PlotCurve& c : Curves)
        for (const std::unique_ptr<CurveImports>& imports : c.Imports)
            if (imports)
                if (int rc = imports->Load(*this, runCase)) {
                    Run.StopFlag = 1;
                    return rc;
                }
    return 0;
}

int CompileCurveText(const std::string& text, CompiledExpression& expr, int kind, int32_t dialect, bool quiet,
                     CurveImports* imports) {
    std::vector<char> normalised(text.begin(), text.end());
    normalised.push_back(0);
    expr.dialect = dialect;
    ExprCompiler ctx;
    // The shift is used only for kinds that have a plot window; other kinds get bit 0, which keeps
    // a negative kind out of the shift.
    ctx.Init(normalised.data(), &expr, (HasPlotWindow(kind) ? 1 << kind : 1) | kMaskPlotCurve, kCurveSymbolMask);
    ctx.quiet = quiet ? 1 : 0;
    // A curve of a device's power asks the device to work its power out.
    ctx.referenceFlags = kRefDisplay;
    // RE, IM, MAG, PH and RMS of a spectrum take their whole-array codes.
    CompiledExpressionState noState = {nullptr, 0};
    ctx.analysisMask |= kMaskNoState;
    // The compiler context holds a pointer to a local object, so it must not be used after this
    // function returns.
    ctx.state = &noState;
    if (imports) {
        ctx.imports = imports->Cells();
        ctx.importCapacity = imports->Count();
    }
    return CompileExpression(&ctx);
}

// Mode 0 shows compiler messages and other modes compile quietly. Mode 2 also tolerates an empty
// text and turns a failed compile into 0, in which case SingleVar and IsDigital keep their earlier
// values. X must be compiled before Y, because the Y checks read what the X pass stored.
int CG2DDoc::CompileCurveExpression(const std::string& text, const std::string& shownText, int curve, int axis,
                                    int mode) {
    PlotCurve& c = Curves[static_cast<size_t>(curve)];
    std::vector<char> normalised(text.begin(), text.end());
    normalised.push_back(0);
    NormalizeSigns(normalised.data());
    c.ExprText[axis] = shownText;
    if (mode != 2 && normalised[0] == 0) {
        // An empty cell (an AC row of a circuit whose only nodes are digital
        // is left so): the compiler would quote the empty text, which tells
        // a batch log nothing of where it is. The message names the cell.
        if (!Run.MessageShown) {
            std::string cell = axis == kAxisY ? "Y Expression" : "X Expression";
            // Row indices start at 0 but the message counts from 1, so RowIndex 0 reads "Y
            // Expression of row 1".
            if (c.RowIndex >= 0) cell += " of row " + std::to_string(c.RowIndex + 1);
            Reporter().Report(MessageRequest(kMsgNoExpression).Args(cell.c_str()));
            Run.MessageShown = 1;
        }
        // Fields are numbered by axis: 1 is the X expression and 2 the Y expression.
        // SetUpCurveRanges continues with 3 and 4 for the two ranges.
        ReportAnalysisError(c.RowIndex, axis + 1, kResultShown);
        return kResultShown;
    }
    // The file-reading calls leave their names in the text; their references
    // hold the values the names read.
    std::string importText(normalised.data());
    int importCode = 0;
    c.Imports[axis] = CurveImportParser().Parse(*this, curve, axis, importText, shownText, importCode);
    if (importCode) {
        ReportAnalysisError(c.RowIndex, axis + 1, kResultShown);
        return importCode;
    }
    if (c.Imports[axis]) {
        // The parser may have rewritten importText, so the buffer is refilled from it.
        // CompiledText and the compile below then both use the text without the file-reading
        // calls.
        normalised.assign(importText.begin(), importText.end());
        normalised.push_back(0);
    }
    c.Expr[axis] = std::make_unique<CompiledExpression>();
    CompiledExpression* expr = c.Expr[axis].get();
    const int k = RunningKind;
    c.CompiledText[axis] = normalised.data();
    const CCTDoc* circuit = Circuit();
    int rc = CompileCurveText(c.CompiledText[axis], *expr, k, circuit ? circuit->dialect : expr->dialect, mode != 0,
                              c.Imports[axis].get());
    if (rc) {
        if (mode == 2) return 0;
        // The compiler shows its own messages; the two it leaves to its caller are shown here.
        if (rc != kResultShown && !Run.MessageShown) {
            Reporter().Report(MessageRequest(rc).Text(shownText.c_str()));
            Run.MessageShown = 1;
        }
        ReportAnalysisError(c.RowIndex, axis + 1, kResultShown);
        return rc;
    }
    c.SingleVar[axis] = cb_SingleVariable(*expr);
    // Each call writes this flag: the X pass sets it to 0 and the Y pass decides it. Compiling X
    // alone afterwards would therefore clear it.
    c.IsDigital = axis == kAxisY && (expr->flags & kExprFlagDigitalLevel) ? 1 : 0;
    const uint32_t flags = expr->flags;
    int check = 0;
    if (axis == kAxisX && (flags & kExprFlagDigitalLevel))
        check = kMsgDigitalX;
    else if ((flags & kExprFlagDigitalLevel) && k == 1)
        check = kMsgDigitalInAc;
    else if (axis == kAxisX && (flags & kExprFlagSpectrum))
        check = kMsgFftXExpression;
    else if (axis == kAxisY && (flags & kExprFlagSpectrum)) {
        // With X = F, a Y that uses RES or FS is refused here, while a plain spectrum passes. With
        // X = 2*F, SingleVar is 0, so the plain spectrum is refused by the next test. X = T passes
        // both.
        if (c.SingleVar[kAxisX] != 'T' && UsesResolutionOrSampleRate(*expr))
            check = kMsgResNeedsT;
        else if (c.SingleVar[kAxisX] != 'F' && c.SingleVar[kAxisX] != 'T')
            check = kMsgFftNeedsFOrT;
    }
    // A failed check is reported but does not become the return code: the expression stays
    // compiled and the function still returns 0.
    if (check) ReportAnalysisError(c.RowIndex, 1, check);
    return 0;
}

// Needs the compiled expressions and the final AxisLinear values. With auto scaling on, an
// unusable grid or range falls back to the default range; otherwise the error is reported and
// returned, and a bad X range leaves Y untouched.
int CG2DDoc::SetUpCurveRanges(int curve, int row) {
    AnalysisKindSettings* settings = KindSettings(RunningKind);
    CurveRow& source = *settings->curves[static_cast<size_t>(row)];
    PlotCurve& c = Curves[static_cast<size_t>(curve)];
    const bool autoScale = (settings->optionWord & kViewAutoScaleRanges) != 0;
    const int divisions[2] = {settings->window.gridsX > 0 ? settings->window.gridsX : 5,
                              settings->window.gridsY > 0 ? settings->window.gridsY : 5};
    AnalysisRanges ranges = CurrentAnalysisRanges();
    ranges.Divisions[0] = divisions[0];
    ranges.Divisions[1] = divisions[1];
    ranges.ProbeMode = ProbeMode != 0;
    for (int a = kAxisX; a <= kAxisY; ++a) {
        // A reference to the row's own pointer, so that SetString below replaces the text in the
        // row and not in a local copy.
        char*& rangeText = a ? source.yRange : source.xRange;
        if (a == kAxisY && c.IsDigital) {
            // A digital Y axis has no numeric range. The comparison makes the change happen once,
            // so later builds do not mark the schematic as changed again.
            if (cb_Squeeze(rangeText) != "N/A") {
                SetString(&rangeText, "N/A");
                // A schematic keeps its rows in its file; a SPICE text's rows
                // come from its statements, which stay as they are, so the
                // text has nothing new to save.
                if (auto* schematic = dynamic_cast<CCirDoc*>(Circuit())) schematic->MarkDirty();
            }
            continue;
        }
        int err = cb_GridValue(a ? source.gridY : source.gridX, &c.GridStep[a]);
        if (!err) err = cb_GridValue(a ? source.boldY : source.boldX, &c.MinorStep[a]);
        // A grid error keeps even an AUTO text out of this branch, so it is handled further down
        // together with the range errors.
        if (cb_IsAutoRange(rangeText) && !err) {
            SetDefaultRange(c, a, divisions[a], ranges);
            continue;
        }
        // Auto scaling does not replace a written range at once: the text is still parsed below,
        // and its limits serve until the run's data are fitted.
        if (autoScale) c.AutoRange[a] = kRangeFitRun;
        LimitValues values;
        if (!err) err = ParseLimitValues(rangeText ? rangeText : "", &values, true, false);
        if (!err) {
            c.RangeHigh[a] = values.to;
            c.RangeLow[a] = values.from;
            const double width = std::fabs(c.RangeHigh[a] - c.RangeLow[a]);
            // A step below one hundredth of the range is too fine to draw. For 0 to 100 with 5
            // divisions, a step of 0.5 is under 1 and becomes 100 / 5 = 20.
            if (c.GridStep[a] != 0 && c.GridStep[a] < 0.01 * width) c.GridStep[a] = width / divisions[a];
        }
        if (err) {
            if (autoScale) {
                SetDefaultRange(c, a, divisions[a], ranges);
                continue;
            }
            return ReportAnalysisError(row, a + 3, err, cb_Text(rangeText));
        }
        // Both limits must be positive on a logarithmic axis, since log10 has no value at 0 or
        // below. Equal limits are refused on either kind of axis because they span nothing.
        if ((!c.AxisLinear[a] && (c.RangeLow[a] <= 0 || c.RangeHigh[a] <= 0)) || c.RangeLow[a] == c.RangeHigh[a]) {
            if (autoScale) {
                SetDefaultRange(c, a, divisions[a], ranges);
                continue;
            }
            return ReportAnalysisError(row, a + 3, kMsgIllegalRange, cb_Text(rangeText));
        }
    }
    return 0;
}

bool CG2DDoc::HasFftCurves() const {
    for (const PlotCurve& c : Curves)
        if (c.IsFftCurve()) return true;
    return false;
}

namespace {

// Messages of a build that only serves a printout are not shown.
class cb_Quiet final : public MessageReporter {
public:
    int Report(const MessageRequest&) override { return 0; }
    void Beep() override {}
};

}  // namespace

// Builds curves, without a data store, when none exist and no analysis is running. Returns true
// when plotted curves are there afterwards, including those that were there already.
bool CG2DDoc::PrepareCurvesWithoutRun() {
    if (PlottedCount > 0) return true;
    if (Run.Running || CurveCount() > 0 || AnalysisKind < 0) return false;
    // PrepareCurves may raise StopFlag or MessageShown. The saved flags are put back whatever the
    // outcome, so a failure here does not look like a stopped run later.
    const AnalysisRunFlags run = Run;
    const int32_t kind = RunningKind;
    // PrepareCurves works on RunningKind, so the selected kind is lent to it and the former value
    // restored at the end.
    if (RunningKind < 0) RunningKind = AnalysisKind;
    int rc = 0;
    {
        cb_Quiet quiet;
        // The scope ends with this block, so the silent reporter is in force only during the
        // build.
        ThreadReporterScope scope(quiet);
        rc = PrepareCurves(false, false);
    }
    // A failed build can leave some records behind, and the CurveCount() test above would then
    // refuse every later attempt.
    if (rc != 0) ClearCurves();
    Run = run;
    RunningKind = kind;
    return rc == 0 && PlottedCount > 0;
}

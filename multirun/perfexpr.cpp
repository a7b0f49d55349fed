/*
 * Measures performance functions, such as the phase margin, on one run of a plotted curve, both
 * inside compiled expressions and directly from a specification. When an expression is compiled,
 * its tokens are rewritten into references to plotted curves. When it is measured, the run's
 * points are copied out as a branch, the condition is wrapped as a test made point by point, and a
 * PerformanceContext works on the two. The document and run in force form a context that Begin and
 * End stack, and both binding and measuring read their curves from it.
 */
#include "multirun/perfexpr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/report_port.h"
#include "expr/compiled.h"
#include "expr/compiler_internal.h"
#include "expr/evaluate.h"
#include "expr/runvars.h"
#include "expr/services.h"
#include "expr/stateful.h"
#include "expr/symbols.h"
#include "core/result.h"
#include "plots/curve.h"
#include "plots/curvefunctions.h"
#include "plots/g2ddoc.h"

// Points RunFirst to RunLast are copied, both included, so branch index i is document point
// RunFirst + i, and callers add that offset back. A run outside the curve's list gives a branch
// with its log flags but no points, so an empty branch is the sign of a bad run. For a digital
// curve, states stays parallel to y.
PerformanceBranch RunBranchOf(CG2DDoc& analysis, const PlotCurve& c, int run) {
    PerformanceBranch b;
    b.logX = c.AxisLinear[0] == 0;
    b.logY = c.AxisLinear[1] == 0;
    if (run < 0 || static_cast<size_t>(run) >= c.RunFirst.size()) return b;
    for (int p = c.RunFirst[static_cast<size_t>(run)]; p <= c.RunLast[static_cast<size_t>(run)]; ++p) {
        b.x.push_back(analysis.GetValue(c.DataColumn[kSlotX], p));
        b.y.push_back(analysis.GetValue(c.DataColumn[kSlotY], p));
        if (!c.IsDigital) continue;
        // A state is measured by the character the plot shows for it; a bus
        // value, which shows as several, by none of the state letters.
        const std::string shown = c.FormatAxisValue(kAxisY, b.y.back());
        b.states.push_back(shown.size() == 1 ? shown[0] : '?');
    }
    return b;
}

namespace {
// Open MissingMeasureFails scopes; run on the user-interface thread only.
int pe_missingFails = 0;
}  // namespace

// A count rather than a flag, so that nested scopes keep the effect until the outermost one ends.
// While it is above zero, PerformanceExpressions::Evaluate returns kPerformanceNotFound when a
// function finds nothing.
MissingMeasureFails::MissingMeasureFails() { ++pe_missingFails; }
MissingMeasureFails::~MissingMeasureFails() { --pe_missingFails; }

namespace {

// The text prefix is tested first, ignoring case, and the compiled form can then only reject: its
// last token is the outermost operation, which must be the DB or PH itself. A curve without a
// compiled Y expression is judged by its text alone. `db` may be null.
bool pe_IsGainOrPhase(const PlotCurve& c, bool* db) {
    const std::string& y = c.ExprText[1];
    const ExprToken* outer = c.Expr[1] ? c.Expr[1]->LastToken() : nullptr;
    bool isDb = CompareNoCaseN(y.c_str(), "DB(", 3) == 0, isPh = CompareNoCaseN(y.c_str(), "PH(", 3) == 0;
    // "DB(V(1))+1" begins like a gain but is not one.
    if (outer) {
        isDb = isDb && outer->code == kTokDb;
        isPh = isPh && outer->code == kTokPh;
    }
    if (db) *db = isDb;
    return isDb || isPh;
}

}  // namespace

// Swaps the prefix and searches the other curves' Y texts: for "DB(V(1))" it looks for "PH(V(1))",
// ignoring case but not spacing. The companion's text is filled in even when no such curve is
// plotted, so that callers can name it in their message; it stays empty when the curve itself is
// neither gain nor phase.
int FindGainPhaseCompanion(const CG2DDoc& analysis, int curve, std::string* companionText) {
    if (companionText) companionText->clear();
    if (curve < 0 || curve >= analysis.CurveCount()) return -1;
    const PlotCurve& c = analysis.Curves[static_cast<size_t>(curve)];
    bool db = false;
    if (!pe_IsGainOrPhase(c, &db)) return -1;
    const std::string& y = c.ExprText[1];
    // The prefix test above guarantees a parenthesis at index 2, so find cannot fail here.
    const std::string other = (db ? "PH" : "DB") + y.substr(y.find('('));
    if (companionText) *companionText = other;
    for (int k = 0; k < analysis.CurveCount(); ++k)
        if (k != curve && CompareNoCase(analysis.Curves[static_cast<size_t>(k)].ExprText[1].c_str(), other.c_str()) == 0)
            return k;
    return -1;
}

namespace {

// The printed tokens of an expression; empty when they do not fit, so that
// two long texts alike only in their beginnings never name the same curve.
std::string pe_Printed(const CompiledExpression* e) {
    std::vector<char> buffer(4096);
    FormatExpressionTokens(e, buffer.data(), buffer.size());
    const std::string printed = buffer.data();
    // A text of 4095 characters fills the buffer up to its terminator and cannot be told from a
    // cut one, so it counts as not fitting.
    return printed.size() + 1 >= buffer.size() ? std::string() : printed;
}

// A condition that reads no curve holds everywhere or nowhere.
class pe_ConstantCondition final : public PerformanceCondition {
public:
    explicit pe_ConstantCondition(double value) : value_(value) {}
    int Evaluate(int, double& value) override {
        value = value_;
        return 0;
    }

private:
    double value_;
};

// A condition over plotted curves, evaluated at each point of the measured
// branch: its curve references read their curves at that point.
class pe_CurveCondition final : public PerformanceCondition {
public:
    // The body is borrowed, so it must outlive this condition. `firstPoint` is the document point
    // of the branch's index 0.
    pe_CurveCondition(CompiledExpression* body, int firstPoint) : body_(body), first_(firstPoint) {}
    void BeginScan() override { NotifyExpressionOfRunPhase(body_, 2); }
    int Evaluate(int point, double& value) override {
        // The scan counts from the start of the branch, while curves are read by document point:
        // in a run that starts at point 200, branch point 15 is read at 215.
        body_->evaluatorWords[kWordPerformanceArgument] = first_ + point;
        ComplexNumber r{0, 0};
        if (const int rc = EvaluateExpression(body_, &r, nullptr)) return rc;
        // Sent only after a point that evaluated; a failing point returns its code first and
        // leaves `value` untouched.
        NotifyExpressionOfRunPhase(body_, 3);
        value = r.re;
        return 0;
    }

private:
    CompiledExpression* body_;
    int first_;
};

bool pe_ReadsCurves(const CompiledExpression* body) {
    for (const ExprToken* t = body ? body->FirstToken() : nullptr; t; t = t->Next())
        if (t->code == kTokPerformanceArg) return true;
    return false;
}

// Tokens that read the same value: the same code and the same constant, or
// the same source text (pointers into a solution rebuilt since differ).
bool pe_SameToken(const ExprToken& a, const ExprToken& b) {
    // Constants compare by value, so their text does not matter. Other tokens compare by source
    // text when both have one, and by the raw bytes of the operand otherwise.
    if (a.code != b.code) return false;
    if (a.code == kOperandConstant) return a.operand.value == b.operand.value;
    const char* ta = a.text.text();
    const char* tb = b.text.text();
    if (ta && *ta && tb && *tb) return CompareNoCase(ta, tb) == 0;
    return std::memcmp(&a.operand, &b.operand, sizeof a.operand) == 0;
}

// The null test comes before `at` is advanced, so a body that ends before `whole` fails the match
// instead of being overrun. An empty `whole` would match anywhere, which is why expressions
// without tokens never become candidates.
bool pe_MatchesAt(const ExprToken* at, const CompiledExpression& whole) {
    for (const ExprToken* w = whole.FirstToken(); w; w = w->Next(), at = at->Next())
        if (!at || !pe_SameToken(*at, *w)) return false;
    return true;
}

// Every run of the body's tokens that is a whole X or Y expression of one of
// the document's curves becomes one reference to it (2 x curve + side);
// longer expressions are tried first, so V(2)-V(1) is not read as V(2).
void pe_BindSubexpressions(CG2DDoc& document, CompiledExpression* body, int code) {
    struct Candidate {
        const CompiledExpression* expr;
        int reference;
        const std::string* text;
    };
    std::vector<Candidate> candidates;
    for (int c = 0; c < document.CurveCount(); ++c) {
        const PlotCurve& curve = document.Curves[static_cast<size_t>(c)];
        for (int side = 0; side < 2; ++side)
            if (curve.Expr[side] && curve.Expr[side]->TokenCount() > 0)
                candidates.push_back({curve.Expr[side].get(), 2 * c + side, &curve.ExprText[side]});
    }
    // The sort is stable, so among expressions of equal length the lower curve, and its X before
    // its Y, is tried first; two curves with the same expression therefore bind to the first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.expr->TokenCount() > b.expr->TokenCount();
    });
    for (ExprToken* t = body->FirstToken(); t; t = t->Next()) {
        for (const Candidate& candidate : candidates) {
            if (!pe_MatchesAt(t, *candidate.expr)) continue;
            // The token at `t` is kept and overwritten below, so only its followers go: a match of
            // five tokens deletes four. The outer loop then continues with the token after the
            // replaced part.
            for (int i = 1; i < candidate.expr->TokenCount(); ++i) body->tokens.Delete(t->Next());
            t->code = static_cast<int16_t>(code);
            t->pushes = 1;
            t->argCount = 1;
            t->isDigitalLevel = 0;
            t->operand = ExprOperand{};
            // Curve 3 gives 6 for its X expression and 7 for its Y; ArgumentValue takes the number
            // apart again.
            t->operand.index = candidate.reference;
            t->text.Set(candidate.text->c_str());
            break;
        }
    }
}

}  // namespace

void PerformanceExpressions::Begin(CG2DDoc& document, int run) {
    // Each context replaced is kept at its own depth, so up to four nested Begins are undone in
    // order by their Ends.
    if (depth_ < 4) outer_[depth_] = current_;
    ++depth_;
    current_ = {&document, run};
}

void PerformanceExpressions::End() {
    // An End without a Begin is ignored, which keeps the depth from going negative.
    if (depth_ <= 0) return;
    --depth_;
    if (depth_ < 4) current_ = outer_[depth_];
}

// The first argument becomes the number of the plotted curve it prints as; in
// a condition, each part that is a curve's expression reads that curve, and
// what is left may read no run variable, since it is measured after the run.
int PerformanceExpressions::BindCurveReference(CompiledExpression* body, int code, char* textOut, size_t size) {
    // For kTokCurveReference the whole body must print like a curve's Y expression, and the first
    // such curve wins; 10435 means none does. For other codes a missing document only skips the
    // binding, and the run variable check is still made.
    CG2DDoc* document = current_.document;
    if (code != kTokCurveReference) {
        if (document && body) pe_BindSubexpressions(*document, body, code);
        return CheckRunVariablesOfTokens(body, textOut, size);
    }
    if (!document || !body) return 10435;
    const std::string printed = pe_Printed(body);
    for (int c = 0; c < document->CurveCount(); ++c) {
        const PlotCurve& curve = document->Curves[static_cast<size_t>(c)];
        if (printed.empty() || !curve.Expr[1] || pe_Printed(curve.Expr[1].get()) != printed) continue;
        // The body is emptied in place and refilled with a single token, so the caller's pointer
        // now leads to the reference. Its operand is the plain curve number, not the 2 x curve +
        // side form used in conditions.
        FreeExpression(body);
        ExprToken* t = AppendToken(body);
        if (!t) return kResultNoMemory;
        t->code = kTokCurveReference;
        t->pushes = 1;
        t->argCount = 1;
        t->operand.index = c;
        return 0;
    }
    return 10435;
}

int PerformanceExpressions::CheckRunVariables(CompiledExpression* expr, char* textOut, size_t size) {
    return CheckRunVariablesOfTokens(expr, textOut, size);
}

// Phase_Margin reads a gain curve DB(x) over F and its phase PH(x), or the
// reverse: both must be plotted.
int PerformanceExpressions::CheckPhaseMarginCurve(CompiledExpression* body) {
    // This expects a body already bound by BindCurveReference; anything else gives 0, as there is
    // nothing to check. 10438 is left for the caller to deal with, while kResultShown means the
    // message has been reported here.
    CG2DDoc* document = current_.document;
    const ExprToken* only = body ? body->FirstToken() : nullptr;
    if (!document || !only || only->code != kTokCurveReference) return 0;
    const int c = only->operand.index;
    if (c < 0 || c >= document->CurveCount()) return 10438;
    const PlotCurve& curve = document->Curves[static_cast<size_t>(c)];
    std::string x = curve.ExprText[0];
    x.erase(std::remove(x.begin(), x.end(), ' '), x.end());
    if (CompareNoCase(x.c_str(), "F") != 0 || !pe_IsGainOrPhase(curve, nullptr)) return 10438;
    std::string other;
    if (FindGainPhaseCompanion(*document, c, &other) < 0) {
        Reporter().Report(
            MessageRequest().Format("%EThe phase_margin function also requires '%s' to be plotted.").Args(other.c_str()));
        return kResultShown;
    }
    return 0;
}

int PerformanceExpressions::ArgumentCount(int functionCode) {
    // The function tokens follow one another from kTokRiseTime in the order of the function
    // indices, so a subtraction gives the index. Evaluate relies on the same numbering.
    const int index = functionCode - kTokRiseTime;
    if (index < 0 || index >= kPerformanceFunctionCount) return -1;
    return PerformanceArgCount(index);
}

int PerformanceExpressions::Evaluate(int functionCode, int curveReference, CompiledExpression* body,
                                     const double* args, int argCount, double* result) {
    CG2DDoc* document = current_.document;
    const int index = functionCode - kTokRiseTime;
    if (!document || index < 0 || index >= kPerformanceFunctionCount || curveReference < 0 ||
        curveReference >= document->CurveCount())
        return kEvalUnknownToken;
    // Arguments not passed keep these defaults: a single argument of 5 measures with 5, 0, 0.
    // Arguments past the third are ignored.
    double numbers[3] = {1, 0, 0};
    for (int i = 0; i < argCount && i < 3; ++i) numbers[i] = args[i];
    const PlotCurve& curve = document->Curves[static_cast<size_t>(curveReference)];
    // A negative run in the context stands for the curve's last one: with five runs, run 4.
    const int run = current_.run >= 0 ? current_.run : static_cast<int>(curve.RunFirst.size()) - 1;
    const PerformanceBranch branch = RunBranchOf(*document, curve, run);
    std::unique_ptr<PerformanceCondition> holds;
    if (body && body->TokenCount() > 0) {
        if (pe_ReadsCurves(body)) {
            holds = std::make_unique<pe_CurveCondition>(body, curve.RunFirst[static_cast<size_t>(run)]);
        } else {
            // Without a curve reference the condition cannot change along the branch, so it is
            // evaluated once here, and its real part serves for every point.
            ComplexNumber condition{1, 0};
            if (int rc = EvaluateExpression(body, &condition, nullptr)) return rc;
            holds = std::make_unique<pe_ConstantCondition>(condition.re);
        }
    }
    // With no condition the context gets a null pointer. The setting is raised to at least 1 if it
    // is zero or negative.
    PerformanceContext context(branch, holds.get(), std::max(1, static_cast<int>(GlobalSettings.performM)));
    // Declared outside the block below because the context is handed their addresses there and
    // evaluates only after it.
    PerformanceBranch gain, phase;
    if (index == kPerfPhaseMargin) {
        // The compile made sure of the companion; one closed since measures nothing.
        const int companion = FindGainPhaseCompanion(*document, curveReference, nullptr);
        bool db = false;
        pe_IsGainOrPhase(curve, &db);
        if (companion < 0) {
            *result = 0;
            return 0;
        }
        PerformanceBranch other = RunBranchOf(*document, document->Curves[static_cast<size_t>(companion)], run);
        // The expression may name either curve of the pair, so `db` decides which branch is the
        // gain and which the phase.
        gain = db ? branch : other;
        phase = db ? other : branch;
        context.SetGainPhase(&gain, &phase);
    }
    // An empty branch is given the same non-zero code as a function that found nothing, so both
    // take the paths below.
    const int rc = branch.Count() > 0 ? context.Evaluate(index, numbers) : 1;
    // A performance plot leaves out the run's point instead.
    if (rc != 0 && pe_missingFails > 0) return kPerformanceNotFound;
    // A run in which the function finds nothing measures 0, as a histogram
    // of the runs counts it.
    *result = rc == 0 && std::isfinite(context.Value) ? context.Value : 0.0;
    return 0;
}

bool PerformanceExpressions::ArgumentValue(int curveReference, int point, double* value) {
    CG2DDoc* document = current_.document;
    // Reference 7 is curve 3 with remainder 1, its Y. Negative references need their own test,
    // since -1 / 2 truncates to 0 and would pass for curve 0. `point` is already a document point,
    // with no run offset to add.
    const int c = curveReference / 2;
    if (!document || curveReference < 0 || c >= document->CurveCount() || point < 0) return false;
    const PlotCurve& curve = document->Curves[static_cast<size_t>(c)];
    *value = document->GetValue(curve.DataColumn[curveReference % 2 ? kSlotY : kSlotX], point);
    return true;
}

// Unlike Evaluate, this takes a zero-based function index and reports most problems to the user
// itself, returning kResultShown. A bad curve, function or run, an empty branch or a function that
// finds nothing gives kPerformanceNotFound rather than a value of 0. `out` is cleared first, so a
// failure leaves no earlier result in it.
int MeasurePerformance(CG2DDoc& analysis, const PerformanceSpec& spec, int run, PerformanceMeasurement& out) {
    out = PerformanceMeasurement{};
    const int c = spec.CurveIndex;
    if (c < 0 || c >= analysis.CurveCount() || spec.Function < 0 || spec.Function >= kPerformanceFunctionCount)
        return kPerformanceNotFound;
    const PlotCurve& curve = analysis.Curves[static_cast<size_t>(c)];
    if (run < 0 || static_cast<size_t>(run) >= curve.RunFirst.size()) return kPerformanceNotFound;
    std::string condition = spec.Condition;
    condition.erase(std::remove(condition.begin(), condition.end(), ' '), condition.end());
    std::shared_ptr<CompiledExpression> body;
    // With the spaces gone, an empty text and " 1 " both mean no limit; the compile is skipped and
    // the context gets no condition.
    if (!condition.empty() && condition != "1") {
        if (int rc = analysis.CompileWholeRunText(condition, analysis.AnalysisKind, body)) return rc;
    }
    CurveFunctionScope scope(analysis, run);
    if (body) {
        char name[100] = "";
        // A failed binding leaves the text to show in `name`, which goes into the message together
        // with the condition.
        const int bound = PlotBinding().BindCurveReference(body.get(), kTokPerformanceArg, name, sizeof name);
        if (bound) {
            Reporter().Report(MessageRequest(bound).Args(name, condition.c_str()));
            return kResultShown;
        }
    }
    const PerformanceBranch branch = RunBranchOf(analysis, curve, run);
    std::unique_ptr<PerformanceCondition> holds;
    if (body && pe_ReadsCurves(body.get())) {
        holds = std::make_unique<pe_CurveCondition>(body.get(), curve.RunFirst[static_cast<size_t>(run)]);
    } else if (body) {
        ComplexNumber value{1, 0};
        if (int rc = EvaluateExpression(body.get(), &value, nullptr)) {
            Reporter().Report(MessageRequest(rc).Text(condition.c_str()));
            return kResultShown;
        }
        holds = std::make_unique<pe_ConstantCondition>(value.re);
    }
    PerformanceContext context(branch, holds.get(), std::max(1, static_cast<int>(GlobalSettings.performM)));
    PerformanceBranch gain, phase;
    if (spec.Function == kPerfPhaseMargin) {
        std::string other;
        bool db = false;
        if (!pe_IsGainOrPhase(curve, &db)) {
            Reporter().Report(
                MessageRequest().Format("%EThe Phase_margin function requires PH(expr) or DB(expr) to be plotted."));
            return kResultShown;
        }
        const int companion = FindGainPhaseCompanion(analysis, c, &other);
        if (companion < 0) {
            Reporter().Report(MessageRequest()
                                  .Format("%EThe phase_margin function also requires '%s' to be plotted.")
                                  .Args(other.c_str()));
            return kResultShown;
        }
        const PerformanceBranch partner = RunBranchOf(analysis, analysis.Curves[static_cast<size_t>(companion)], run);
        gain = db ? branch : partner;
        phase = db ? partner : branch;
        context.SetGainPhase(&gain, &phase);
    }
    if (branch.Count() == 0) return kPerformanceNotFound;
    const int rc = context.Evaluate(spec.Function, spec.Args);
    if (rc) return kPerformanceNotFound;
    // The context counts points within the branch, so the run's first point is added to place them
    // in the document: index 15 in a run that starts at 200 is point 215.
    const int first = curve.RunFirst[static_cast<size_t>(run)];
    out.Value = context.Value;
    out.Point1 = first + context.Point1;
    out.Point2 = first + context.Point2;
    out.X1 = context.X1;
    out.X2 = context.X2;
    out.Y1 = context.Y1;
    out.Y2 = context.Y2;
    return 0;
}

// One object serves all three ports, so they share one context stack: a curve number bound through
// one is looked up in the same current document when another reads it.
void InstallPerformanceExpressions(PerformanceExpressions* port) {
    InstallPlotBinding(port);
    InstallPerformance(port);
    InstallCurveFunctions(port);
}

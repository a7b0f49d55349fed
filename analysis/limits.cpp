/*
 * Supplies default limit texts and curve rows and turns limit texts into numbers. The fields of a
 * kind come from its descriptor, so an unknown kind simply has none. A text goes from GetLimitText
 * through SubstituteLimitText, which expands the defines, to ParseLimitValues, which splits it and
 * has li_Evaluate work out each part. Failures meet in the current run context: li_Evaluate leaves
 * its message there, and ReportLimitFieldError uses it and sets the reported flag. While that flag
 * is set GetLimitValues evaluates nothing, so ResetLimitErrors has to come before a new run.
 */
#include "analysis/limits.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "analysis/kinddescriptor.h"
#include "analysis/start.h"
#include "compiler/defines.h"
#include "compiler/support.h"
#include "core/analysiskind.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/preferences.h"
#include "core/properties.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "shell/report.h"

namespace {

// Index of the distortion field whose default is built from the first node in
// FillDefaultLimitTexts instead of taken from the field table.
constexpr int kDistortionOutput = 3;

bool li_Empty(const char* text) { return !text || !*text; }

// A text field set to a copy of `text`; false when out of memory.
bool li_Set(char** field, const char* text) { return SetString(field, text) != nullptr; }

// The record of the run in hand: two runs on two threads read their limits
// apart. Its failure text is the message of the last field that failed to
// evaluate, as the user is to read it (the identifier it did not know), kept
// for its report.
RunContext::LimitErrors& li_Errors() { return CurrentRunContext().limitErrors; }

// Splits at the first comma outside parentheses: the part before it, and
// `rest` after it (false when there is no comma).
std::string li_SplitFirst(const std::string& text, std::string* rest, bool* hadComma) {
    // Commas inside parentheses belong to an expression: "V(1,2),5" splits into "V(1,2)" and "5".
    // An unmatched ')' is ignored.
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (c == ',' && depth == 0) {
            *rest = text.substr(i + 1);
            *hadComma = true;
            // `rest` must be another string than `text`: it has been written by the time the first
            // part is cut.
            return text.substr(0, i);
        }
    }
    rest->clear();
    *hadComma = false;
    return text;
}

bool li_IsBlank(const std::string& text) {
    // An empty text counts as blank. The unsigned char parameter keeps bytes above 127 from
    // reaching isspace as negative values.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

double li_Evaluate(const std::string& text, int* error) {
    *error = 0;
    std::string message;
    const double value = EvaluateNumericTextExplained(text.c_str(), error, &message);
    if (*error) {
        // Text and code are stored as a pair so that ReportLimitFieldError can tell whether the
        // text belongs to the code it is given.
        RunContext::LimitErrors& errors = li_Errors();
        errors.failureText = std::move(message);
        errors.failureCode = *error;
    }
    return value;
}

}  // namespace

int LimitFieldCount(int kind) {
    const analysis::AnalysisKindDescriptor* d = analysis::FindAnalysisKind(kind);
    return d ? static_cast<int>(d->Facts().limits.fields.size()) : 0;
}

const LimitField* LimitFields(int kind) {
    const analysis::AnalysisKindDescriptor* d = analysis::FindAnalysisKind(kind);
    return d && !d->Facts().limits.fields.empty() ? d->Facts().limits.fields.data() : nullptr;
}

int PointsFieldIndex(int kind) {
    const analysis::AnalysisKindDescriptor* d = analysis::FindAnalysisKind(kind);
    return d ? d->Facts().limits.pointsField : -1;
}

int TemperatureFieldIndex(int kind) {
    const analysis::AnalysisKindDescriptor* d = analysis::FindAnalysisKind(kind);
    return d ? d->Facts().limits.temperatureField : -1;
}

int FillDefaultLimitTexts(AnalysisKindSettings& settings, int kind, const std::string& firstNode) {
    const LimitField* fields = LimitFields(kind);
    int changed = 0;
    for (int i = 0; i < LimitFieldCount(kind); ++i) {
        if (!li_Empty(settings.limits[i])) continue;
        std::string text = fields[i].defaultText;
        if (kind == kAnalysisDistortion && i == kDistortionOutput)
            text = "V(" + (firstNode.empty() ? std::string("1") : firstNode) + ")";
        if (text.empty()) continue;
        if (!li_Set(&settings.limits[i], text.c_str())) return kResultNoMemory;
        changed = 1;
    }
    return changed;
}

NodeNamePicker::NodeNamePicker(std::vector<std::string> names, int step)
    : names_(std::move(names)), step_(step < 1 ? 1 : step) {}

std::string NodeNamePicker::Next() {
    const int count = static_cast<int>(names_.size());
    for (;;) {
        // The counter moves step_ places per node. With {"out", "", "in"} and step 2 the calls
        // give "out", "out", "in", "in", then in the second pass "2", "2", and from then on "".
        const int node = counter_ / step_;  // zero-based
        if (node >= count) {
            if (!firstPass_) return "";
            firstPass_ = false;
            counter_ = 0;
            continue;
        }
        const std::string& name = names_[static_cast<size_t>(node)];
        const bool named = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
        if (named == firstPass_) {
            ++counter_;
            return named ? name : std::to_string(node + 1);
        }
        counter_ = (node + 1) * step_;
    }
}

uint16_t DefaultAxisOptions(int kind) {
    return IsFrequencySweep(kind) ? kOutputLinearY : static_cast<uint16_t>(kOutputLinearX | kOutputLinearY);
}

bool IsActiveCurveRow(const CurveRow& row) {
    // Only a digit makes a plot group; with any other character the row needs kOutputFlag to be
    // active.
    return std::isdigit(static_cast<unsigned char>(row.plotGroup)) || (row.options & kOutputFlag);
}

int NextFreeCurveId(const AnalysisKindSettings& settings) {
    // With ids 1, 2 and 4 in use the result is 3. The loop ends at the latest at one more than the
    // number of rows.
    for (int id = 1;; ++id) {
        bool used = false;
        for (const auto& row : settings.curves)
            if (row && row->aliasId == id) used = true;
        if (!used) return id;
    }
}

void DeleteCurveRow(AnalysisKindSettings& settings, int index) {
    if (index < 0 || index >= static_cast<int>(settings.curves.size())) return;
    settings.curves.erase(settings.curves.begin() + index);
}

int FillDefaultCurveRows(AnalysisKindSettings& settings, int kind, const std::vector<std::string>& analog,
                         const std::vector<std::string>& digital, bool keepRows, bool forceAutoRanges) {
    const analysis::AnalysisKindDescriptor* descriptor = analysis::FindAnalysisKind(kind);
    const char* xDefault = descriptor && descriptor->Facts().xVariable ? descriptor->Facts().xVariable : "T";
    // A frequency sweep shows the db and ph forms of one node in two rows, so each node is handed
    // out twice.
    NodeNamePicker analogPicker(analog, IsFrequencySweep(kind) ? 2 : 1);
    NodeNamePicker digitalPicker(digital, 1);
    int changed = 0;
    bool nodesLeft = true;
    for (size_t i = 0; i < settings.curves.size(); ++i) {
        CurveRow& row = *settings.curves[i];
        // An inactive row is left as it is, without an id or ranges.
        if (!IsActiveCurveRow(row)) continue;
        if (!keepRows && li_Empty(row.yExpression)) {
            if (!nodesLeft) {
                row.plotGroup = 0;
                changed = 1;
                continue;
            }
            std::string y;
            std::string node = analogPicker.Next();
            if (!node.empty()) {
                // The row index, not the count of rows filled, chooses the form: with node "out"
                // first, row 0 becomes "db(v(out))" and row 1 "ph(v(out))".
                if (IsFrequencySweep(kind))
                    y = (i % 2 == 0 ? "db(v(" : "ph(v(") + node + "))";
                else
                    y = "v(" + node + ")";
            } else {
                node = digitalPicker.Next();
                if (!node.empty() && !IsFrequencySweep(kind)) y = "d(" + node + ")";
            }
            if (node.empty()) {
                // No node of either kind is left: this row and every later
                // empty one stay unplotted.
                nodesLeft = false;
                row.plotGroup = 0;
                changed = 1;
                continue;
            }
            if (!y.empty()) {
                if (!li_Set(&row.yExpression, y.c_str())) return kResultNoMemory;
                changed = 1;
            }
        }
        if (!keepRows && li_Empty(row.xExpression)) {
            if (!li_Set(&row.xExpression, xDefault)) return kResultNoMemory;
            changed = 1;
        }
        if (!keepRows) {
            const int filled = row.FillDefaultFormats(Prefs().analysisPlot);
            if (filled == kResultNoMemory) return kResultNoMemory;
            if (filled) changed = 1;
        }
        if (row.aliasId <= 0) {
            // Rows that follow are searched too, so the new id cannot clash with an id they
            // already have.
            row.aliasId = NextFreeCurveId(settings);
            changed = 1;
        }
        for (char** range : {&row.xRange, &row.yRange}) {
            // The comparison is only reached with text present, so strcmp never gets null. A range
            // that is "Auto" already is not counted as a change.
            if (li_Empty(*range) || (forceAutoRanges && std::strcmp(*range, "Auto") != 0)) {
                if (!li_Set(range, "Auto")) return kResultNoMemory;
                changed = 1;
            }
        }
    }
    return changed;
}

std::string GetLimitText(CCTDoc* document, int kind, int index, int* status) {
    if (status) *status = 0;
    if (index < 0 || index >= LimitFieldCount(kind)) return "";
    AnalysisSettings* settings = CircuitAnalysisSettings(document);
    return SubstituteLimitText(document, settings ? settings->kinds[kind].limits[index] : nullptr, status);
}

std::string SubstituteLimitText(CCTDoc* document, const char* text, int* status) {
    if (status) *status = 0;
    if (li_Empty(text)) return "";
    DefineTable* table = document ? GetDefineTable(document) : nullptr;
    if (!table) return text;
    char* substituted = nullptr;
    int rc = SubstituteDefines(table, &substituted, 1, text, 0, kMarkersToParentheses);
    if (!rc && !substituted) rc = kResultNoMemory;
    std::string result = substituted ? substituted : "";
    FreeString(&substituted);
    if (status) *status = rc;
    // A failed substitution yields "" rather than a partly expanded text.
    return rc ? std::string() : result;
}

int ParseLimitValues(const char* text, LimitValues* out, bool wantFrom, bool wantStep) {
    *out = LimitValues();
    // "10,2,1" gives to 10, from 2, step 1 and count 3; "10,,1" gives from 0, step 1 and count 2,
    // so the count does not tell which values were given.
    const std::string whole = text ? text : "";
    std::string rest;
    bool comma = false;
    const std::string first = wantFrom ? li_SplitFirst(whole, &rest, &comma) : whole;
    int error = 0;
    // Unlike From and Step, To is evaluated even when it is blank, so the evaluator decides what
    // an empty field means.
    out->to = li_Evaluate(first, &error);
    if (error) return error;
    out->count = 1;
    if (!wantFrom) return 0;
    std::string stepText;
    const std::string second = wantStep ? li_SplitFirst(rest, &stepText, &comma) : rest;
    if (!li_IsBlank(second)) {
        out->from = li_Evaluate(second, &error);
        if (error) return error;
        ++out->count;
    }
    if (!wantStep || li_IsBlank(stepText)) return 0;
    out->step = li_Evaluate(stepText, &error);
    if (error) return error;
    ++out->count;
    return 0;
}

void ReportLimitFieldError(int kind, int index, int code, const char* text) {
    RunContext::LimitErrors& errors = li_Errors();
    if (errors.reported) return;
    errors.reported = true;
    // Kind 3 with index 2 is kept as 302.
    errors.field = kind * 100 + index;
    const LimitField* fields = LimitFields(kind);
    const char* label = fields && index >= 0 && index < LimitFieldCount(kind) ? fields[index].label : "";
    std::string context = std::string("Limit:\t") + label + "\nText:\t" + (text ? text : "") + "\n";
    // The field at fault gets the focus in the open Analysis Limits dialog.
    AnalysisDialogs().FocusLimitField(kind, index);
    // The message is already out; the field has still been recorded and focused.
    if (code == kResultShown) return;
    std::string failure;
    // The kept text is used only when its code matches; otherwise it stems from a different
    // failure.
    if (code == errors.failureCode) failure.swap(errors.failureText);
    errors.failureText.clear();
    errors.failureCode = 0;
    // The evaluation's own text names what it could not read; the bare code
    // would print its conversions empty.
    if (failure.size() > 2 && failure[0] == '%' && (failure[1] == 'E' || failure[1] == 'W')) {
        // For "%Ebad name" the class is 'E' and the printed text "bad name". The "%s" format keeps
        // percent signs in the text from being read as conversions.
        Reporter().Report(FormattedMessage("%s").Class(failure[1]).Args(failure.c_str() + 2).Context(context.c_str()));
        return;
    }
    Reporter().Report(Message(code).Context(context.c_str()));
}

bool LimitErrorReported() { return li_Errors().reported; }

void ResetLimitErrors() {
    RunContext::LimitErrors& errors = li_Errors();
    errors.reported = false;
    errors.field = -1;
}

int LastLimitErrorField() { return li_Errors().field; }

int EvaluateLimitText(CCTDoc* document, const char* text, double* value) {
    *value = 0;
    int status = 0;
    const std::string substituted = SubstituteLimitText(document, text, &status);
    if (status) return status;
    LimitValues values;
    // No report is made here. The evaluator's message stays in the run context, so a caller may
    // pass the code on to ReportLimitFieldError.
    if (int rc = ParseLimitValues(substituted.c_str(), &values, false, false)) return rc;
    *value = values.to;
    return 0;
}

int GetLimitValues(CCTDoc* document, int kind, int index, LimitValues* out) {
    *out = LimitValues();
    RunContext::LimitErrors& errors = li_Errors();
    // After a reported error the later fields read as zeros with result 0, so the return value
    // alone does not show that a run's limits are usable; LimitErrorReported does.
    if (errors.reported) return 0;
    errors.failureText.clear();
    errors.failureCode = 0;
    int status = 0;
    const std::string text = GetLimitText(document, kind, index, &status);
    if (!status) status = ParseLimitValues(text.c_str(), out);
    if (status) {
        *out = LimitValues();
        // Reported here, once: callers pass the failure on as shown.
        ReportLimitFieldError(kind, index, status, text.c_str());
        return kResultShown;
    }
    return status;
}

int GetLimitCount(CCTDoc* document, int kind, int index) {
    LimitValues values;
    if (GetLimitValues(document, kind, index, &values)) return 5;
    // The value 3 becomes 5 and 51 stays 51. After an earlier reported error the value is 0, which
    // also ends as 5.
    return std::max(5, ClampToInt(values.to));
}

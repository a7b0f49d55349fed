#include "multirun/perftable.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/messages.h"
#include "document/cfanalysis.h"
#include "document/titlelines.h"
#include "expr/compiled.h"
#include "expr/evaluate.h"
#include "multirun/perfexpr.h"
#include "plots/curvefunctions.h"
#include "plots/g2ddoc.h"
#include "plots/plotrunstate.h"
#include "plots/runsets.h"

namespace multirun {

namespace {

constexpr int kTableWidth = 80;
// The analysis' name as its window's title reads: "Transient Analysis" ...
constexpr int kMsgAnalysisNameFirst = 13984;

std::string pt_WithoutSpaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

std::string pt_Value(double value, const FormatSpec& format) {
    char text[64];
    // The value as the plot's readouts write it: the format's digits and
    // style with its own engineering letter (the format's fixed scale is
    // that of the curve the function measures, not of the values it gives).
    FormatNumber(text, sizeof text, value, format.digits, static_cast<char>(format.style),
                 kNumStripExponent | kNumKeepZeros);
    return text;
}

// The source with the cases of run `run` for every variable the runs vary.
PlotSource pt_CasesOfRun(const PlotRunState& state, const PlotSource& source, int run) {
    PlotSource cases = source;
    const int perTemperature = std::max(plots::RunsPerTemperature(state), 1);
    const int temperatureCase = run / perTemperature;
    const int within = run - temperatureCase * perTemperature;
    cases.TemperatureCase = state.temperatureList ? temperatureCase : 0;
    cases.MonteCarloCase = state.monteCarlo ? within : 0;
    for (int p = 0; p < kSourcePanelCount; ++p) {
        if (!state.stepping || !state.PanelStepping(p)) continue;
        const int count = std::max(state.panels[p].valueCount, 1);
        cases.StepCase[p] = (within / std::max(plots::RunStride(state, p), 1)) % count;
    }
    return cases;
}

// Whether run `run` begins a block: its value of the X variable is that of
// run 0 (every run for a variable the runs do not vary).
bool pt_StartsBlock(const PlotRunState& state, int variable, int run) {
    const bool varied = variable == kVarTemperature || variable == kVarCase ||
                        (variable >= kVarStepBase && variable < kVarStepBase + kSourcePanelCount);
    if (!varied) return true;
    const double nan = std::nan("");
    const double first = RunPointX(state, variable, 0, nan);
    const double own = RunPointX(state, variable, run, nan);
    return first == own;
}

struct pt_Line {
    bool found = false;
    std::string cell[2];
};

struct pt_Block {
    std::string caption;
    std::vector<pt_Line> lines;
};

// The blocks of one curve, measured; false when it writes nothing.
bool pt_Measure(CG2DDoc& analysis, const PlotRunState& state, const PerformanceTableCurve& curve,
                std::vector<pt_Block>& blocks) {
    const PerformancePlotRow& row = curve.row;
    if (row.Hidden == 1 || row.Error) return false;
    const PlotSource& source = row.Source;
    if (source.FindSourceCurve(analysis.Curves) < 0) return false;
    std::shared_ptr<CompiledExpression> measure;
    if (analysis.CompileMeasureText(source.Expression, -1, measure) || !measure) return false;
    const bool compileEachRun = RunsStepSymbols(state);
    const int runs = state.RunCount();
    for (int k = 0; k < runs; ++k) {
        if (!pt_StartsBlock(state, source.XVariable, k)) continue;
        const PlotSource cases = pt_CasesOfRun(state, source, k);
        pt_Block block;
        block.caption = plots::FormatCaseCaption(state, cases, false, 0).value_or("");
        int first = 0, last = -1, stride = 1;
        cases.GetRunRange(state, first, last, stride, source.XVariable);
        double x = 0;
        for (int v = first; stride > 0 && v <= last && v < runs; v += stride) {
            x = RunPointX(state, source.XVariable, v, x);
            // A symbol the runs step is measured with the value it had in run v.
            std::shared_ptr<CompiledExpression> ofRun = measure;
            if (compileEachRun && (analysis.CompileMeasureText(source.Expression, v, ofRun) || !ofRun)) return false;
            ComplexNumber value{0, 0};
            int rc = 0;
            {
                CurveFunctionScope scope(analysis, v);
                MissingMeasureFails missing;
                rc = EvaluateExpression(ofRun.get(), &value, nullptr);
            }
            pt_Line line;
            line.found = rc == 0 && std::isfinite(value.re);
            if (line.found) {
                line.cell[0] = pt_Value(x, curve.valueFormat[0]);
                line.cell[1] = pt_Value(value.re, curve.valueFormat[1]);
            }
            block.lines.push_back(std::move(line));
        }
        blocks.push_back(std::move(block));
    }
    return true;
}

void pt_Cell(std::string& out, char lead, int width, const std::string& text) {
    out += lead;
    if (static_cast<int>(text.size()) < width) out.append(static_cast<size_t>(width) - text.size(), ' ');
    out += text;
}

}  // namespace

std::string FormatPerformanceTable(CG2DDoc& analysis, const PlotRunState& state, const AnalysisKindSettings* settings,
                                   const std::string& circuitPath, const std::string& title,
                                   const std::vector<PerformanceTableCurve>& curves, char delimiter) {
    std::string out;
    std::string templates[3];
    for (int i = 0; i < 3; ++i)
        templates[i] = settings && settings->numOutHeaders[i] ? settings->numOutHeaders[i] : "";
    const int kind = state.runningKind >= 0 ? state.runningKind : analysis.ShownKind();
    const char* name = kind >= 0 && kind < 4 ? GetMessageText(kMsgAnalysisNameFirst + kind) : nullptr;
    const bool monteCarlo = settings && (settings->mcOptions & kMonteCarloOn);
    for (const std::string& line : TitleLinesText(templates, kTableWidth, true, name ? name : "", monteCarlo,
                                                  CurrentTitleVariables(circuitPath.c_str()))) {
        out += line;
        out += '\n';
    }
    // The title centred as the report lines are.
    const int field = kTableWidth / 2 + static_cast<int>(title.size()) / 2;
    if (field > static_cast<int>(title.size())) out.append(static_cast<size_t>(field) - title.size(), ' ');
    out += title;
    out += "\n\n\n";

    for (const PerformanceTableCurve& curve : curves) {
        std::vector<pt_Block> blocks;
        if (!pt_Measure(analysis, state, curve, blocks)) continue;
        const std::string header[2][2] = {
            {pt_WithoutSpaces(curve.text[0]), pt_WithoutSpaces(curve.text[1])},
            {curve.unit[0].empty() ? "" : pt_WithoutSpaces("(" + curve.unit[0] + ")"),
             curve.unit[1].empty() ? "" : pt_WithoutSpaces("(" + curve.unit[1] + ")")},
        };
        // The columns are as wide as their widest cell and one more for the numbers.
        int width[2] = {0, 0};
        for (int a = 0; a < 2; ++a) {
            width[a] = static_cast<int>(std::max(header[0][a].size(), header[1][a].size()));
            for (const pt_Block& b : blocks)
                for (const pt_Line& line : b.lines)
                    if (line.found) width[a] = std::max(width[a], static_cast<int>(line.cell[a].size()) + 1);
        }
        std::string xText, yText;
        curve.row.Source.GetAxisTexts(state, &xText, &yText);
        std::string sourceTitle = yText + " vs " + xText;
        plots::AppendCaseCaption(sourceTitle, plots::FormatCaseCaption(state, curve.row.Source, false, 0));
        out += " " + sourceTitle + "\n";
        for (const pt_Block& b : blocks) {
            out += " " + b.caption + "\n";
            for (const auto& h : header) {
                pt_Cell(out, ' ', width[0], h[0]);
                pt_Cell(out, delimiter, width[1], h[1]);
                out += '\n';
            }
            for (const pt_Line& line : b.lines) {
                if (!line.found) {
                    out += "Bad\n";
                    continue;
                }
                pt_Cell(out, ' ', width[0], line.cell[0]);
                pt_Cell(out, delimiter, width[1], line.cell[1]);
                out += '\n';
            }
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

std::string PerformanceTableFileName(const std::string& circuitName, const std::string& title, int kind) {
    static const char kLetters[] = "TADWxxFx";
    const char letter = kind >= 0 && kind < 8 ? kLetters[kind] : 'x';
    std::string stem = circuitName + " " + title;
    // Titles hold expressions: V(A)/V(B), "a"*2 ... None of the characters
    // that a file system refuses or that a shell or another system reads as
    // a separator stays.
    for (char& c : stem) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    }
    // Room for the extension within the usual 255-byte name limit, cut
    // before a UTF-8 continuation byte never inside a character.
    constexpr size_t kLongest = 240;
    if (stem.size() > kLongest) {
        size_t cut = kLongest;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    // Blanks or dots at the end would make names other systems cannot open.
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
    if (stem.empty()) stem = "_";
    return stem + "." + letter + "NO";
}

}  // namespace multirun

/*
 * Implements the 2D analysis document: its captions, its numeric output and its link to the
 * circuit it plots. Settings are read through the circuit for the running or shown kind, so most
 * methods cope with there being none. Captions are made by listing the keywords that apply,
 * expanding the circuit's own and then putting in the run's values; a caption maker does the first
 * two steps in advance for cases run on workers. Numeric output writes a header once per run and
 * then the listed curves, read straight from the data store. RunSession finds or creates the
 * document of a circuit and starts the simulation on it.
 */
#include "plots/g2ddoc.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "analysis/curvetables.h"
#include "analysis/devtables.h"
#include "analysis/numout.h"
#include "analysis/kindruns.h"
#include "analysis/rundriver.h"
#include "analysis/start.h"
#include "core/analysiskind.h"
#include "core/cmdline.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/ctdoc.h"
#include "expr/runstate.h"
#include "expr/stateful.h"
#include "plots/fftcurves.h"
#include "plots/layout.h"
#include "plots/plotpageids.h"
#include "plots/schematicport.h"

namespace {

const MessageRow kPlotMessageRows[] = {
    {kMsgNoCurveToPlot, "%EMust select an expression to plot."},
    {kMsgIllegalRange, "%EIllegal range."},
    {kMsgFftXExpression, "%ECan't plot FFT/IFT function for X expr."},
    {kMsgFftNeedsFOrT, "%EX expression must be F or T when Y expression is an FFT/IFT."},
    {kMsgResNeedsT, "%EX expression must be T when Y expression is an FS or RES"},
    {kMsgDigitalX, "%ECan't plot digital function for X expression."},
    {kMsgDigitalInAc, "%ECan't plot digital variables in AC."},
    {kMsgPositiveRange1, "%EThe values in the Variable 1 Range field must be positive."},
};

const MessageRow kWindowMessageRows[] = {
    {kMsgPausedHint, "Hit Ctrl+SPACE to continue."},
    {kMsgAnimateWait, "Wait"},
    {kMsgKeepCursorsPrompt, "Forces both cursors to track on the same curve."},
    {kMsgPlotFileNotOurs, "%EThe file %s was not written by Tarnwick and is kept; the plot was not printed."},
};

constexpr MessageRow kPlotPageMessageRows[] = {
    {plotpage::TitleEdit, "Title field"},
    {plotpage::AutoTitleBox, "Automatically creates the title."},
    {plotpage::TemperatureCombo, "Temperature choice."},
    {plotpage::PanelComboFirst + 0, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 1, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 2, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 3, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 4, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 5, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 6, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 7, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 8, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 9, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 10, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 11, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 12, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 13, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 14, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 15, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 16, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 17, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 18, "Stepped parameter choice."},
    {plotpage::PanelComboFirst + 19, "Stepped parameter choice."},
    {plotpage::GetButton, "Performance function selector."},
    {plotpage::ExpressionEdit, "Performance function expression."},
};

// A number of a caption: engineering notation without trailing blanks or zeros.
std::string gd_Number(double value) {
    char buffer[64];
    FormatNumber(buffer, sizeof buffer, value, 3, 0, 0);
    std::string text = buffer;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Fraction zeros before a suffix letter go too ("1.000k" is "1k").
    size_t end = text.size();
    while (end > 0 && std::isalpha(static_cast<unsigned char>(text[end - 1]))) --end;
    std::string number = text.substr(0, end), suffix = text.substr(end);
    // Zeros are dropped only after a decimal point, so "2.500k" becomes "2.5k" while "100" keeps
    // its zeros.
    if (number.find('.') != std::string::npos) {
        while (!number.empty() && number.back() == '0') number.pop_back();
        // When the whole fraction was zeros the point is left at the end and goes too: "27.000"
        // becomes "27." and then "27".
        if (!number.empty() && number.back() == '.') number.pop_back();
    }
    return number + suffix;
}

void gd_Replace(std::string& text, const std::string& token, const std::string& value) {
    for (size_t at = 0; (at = text.find(token, at)) != std::string::npos;) {
        // A longer keyword that begins with this one ($StepLow1 in $StepLow12)
        // is not this one.
        const size_t end = at + token.size();
        // This applies only when the token itself ends in a digit. A token ending in a letter is
        // replaced even if a digit follows, so numbered keywords have to be replaced before the
        // plain one.
        if (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) &&
            std::isdigit(static_cast<unsigned char>(token.back()))) {
            at = end;
            continue;
        }
        text.replace(at, token.size(), value);
        // The search goes on behind the inserted value, so a value that contains the token is not
        // expanded again and the loop ends.
        at += value.size();
    }
}

// The keywords of a run's caption: its temperature once it has runs (with
// `flag` 0 only when several), its Monte Carlo case (a run after the
// first, or with `flag` 0) and its series' words (`stepping`).
std::string gd_CaptionKeywords(bool hasRuns, bool severalTemperatures, int flag, bool laterRun, bool monteCarlo,
                               bool stepping) {
    std::string keywords;
    // A flag of -1 leaves the temperature out even when there are several. With flag 1, a single
    // temperature, the first run and no stepping, the result is just "$Temperature ".
    if (hasRuns && flag != -1 && (severalTemperatures || flag != 0)) keywords += "$Temperature ";
    if (laterRun || flag == 0) keywords += monteCarlo ? "$case" : "";
    if (stepping) keywords += " $Stepping";
    return keywords;
}

// What a caption's run keywords read of the document.
struct gd_CaptionValues {
    // The pointers refer to the caller's data, and both must be set before expansion: the function
    // dereferences them without a check.
    bool hasRuns = false;
    const std::vector<double>* temperatures = nullptr;
    double temperature = 0;  // of the run told of
    int number = 0;          // the run's number
    bool monteCarlo = false;
    int kind = 0;
    const std::string* series = nullptr;  // the series' words for the run
};

// The run keywords of a caption whose circuit keywords are expanded.
std::string gd_ExpandRunKeywords(std::string out, const gd_CaptionValues& values, bool multiLine, bool lineBreaks) {
    // The line break is appended to the temperature and stepping values themselves, so a keyword
    // that isn't in the text leaves no empty line.
    const char* br = lineBreaks ? "\n" : "";
    const std::vector<double>& temperatures = *values.temperatures;
    // A caption is made for every run of a series: the keywords it does
    // not hold are not looked for.
    if (values.hasRuns && !temperatures.empty() && out.find("$Temp") != std::string::npos) {
        const auto [lowIt, highIt] = std::minmax_element(temperatures.begin(), temperatures.end());
        const std::string low = gd_Number(*lowIt), high = gd_Number(*highIt);
        const std::string current = gd_Number(values.temperature);
        gd_Replace(out, "$TempLow", low + br);
        gd_Replace(out, "$TempHigh", high + br);
        gd_Replace(out, "$TempCurrent", current + br);
        // Several temperatures are told apart by their formatted texts. With multiLine, 27 and 100
        // read "Temperature=27...100"; two that format alike are shown as a single temperature.
        gd_Replace(out, "$Temperature",
                   (multiLine && low != high ? "Temperature=" + low + "..." + high : "Temperature=" + current) + br);
    }
    const int number = values.number;
    gd_Replace(out, "$mccase", std::to_string(number));
    // "$case" disappears when Monte Carlo is off, whereas "$mccase" gives the bare run number in
    // either case.
    gd_Replace(out, "$case", values.monteCarlo ? "Case=" + std::to_string(number) : "");
    // No stepping panel is enabled while stepping is not set up: every
    // panel's values read "NA" and its $Steppingn is empty.
    const int panels = out.find("$Step") == std::string::npos ? 0 : values.kind == kAnalysisDistortion ? 21 : 20;
    // A distortion run has one panel more than the other kinds. The loop is skipped when the text
    // holds no "$Step" at all.
    for (int n = panels; n >= 1; --n) {
        const std::string suffix = std::to_string(n);
        for (const char* name : {"$StepLow", "$StepHigh", "$StepCurrent", "$StepName"})
            gd_Replace(out, name + suffix, "NA");
        gd_Replace(out, "$Stepping" + suffix, "");
    }
    // Must follow the numbered panels: replaced earlier, "$Stepping3" would turn into the series'
    // words followed by a stray 3.
    gd_Replace(out, "$Stepping", *values.series + br);
    return out;
}

// The run a caption tells of: the one in hand while it runs, else the
// chosen one.
int gd_CaptionRunNumber(const CG2DDoc& document, bool multiLine) {
    // A paused run doesn't count as live, so the user can choose another run and have its number
    // shown. multiLine captions always take the run counter, as they speak for the series and not
    // for one chosen run.
    const bool live = document.Run.Running && !document.Run.Paused;
    if (multiLine || live || document.CurrentRun < 0 || document.CurrentRun >= document.Runs.Count)
        return document.Run.CaptionRunCounter;
    return document.Runs.Records[static_cast<size_t>(document.CurrentRun)].RunNumber;
}

}  // namespace

void RegisterAnalysisWindowMessages() {
    RegisterMessages(kWindowMessageRows, static_cast<int>(sizeof kWindowMessageRows / sizeof kWindowMessageRows[0]));
}

void RegisterPlotPageMessages() {
    RegisterMessages(kPlotPageMessageRows,
                     static_cast<int>(sizeof kPlotPageMessageRows / sizeof kPlotPageMessageRows[0]));
}

// Registers the window, layout, kind run, page and FFT messages as well, so one call covers
// everything the plots show.
void RegisterPlotMessages() {
    RegisterMessages(kPlotMessageRows, static_cast<int>(sizeof kPlotMessageRows / sizeof kPlotMessageRows[0]));
    RegisterAnalysisWindowMessages();
    RegisterPlotLayoutMessages();
    analysis::RegisterKindRunMessages();
    RegisterPlotPageMessages();
    RegisterFFTCurveMessages();
}

CG2DDoc::CG2DDoc() : CAPDoc(kDocAnalysisPlot, "graph8.tmp") {
    ViewOptions[0] = ViewOptions[3] = kDefaultViewOptions;
}

CG2DDoc::~CG2DDoc() {
    ClearUndo();
    ClearCurves();
    CircuitDoc = nullptr;
}

void CG2DDoc::OnCloseDocument() {
    // With this flag set, closing the window leaves the document and its place in the run context
    // as they are.
    if (KeepOnWindowClose) return;
    // The run context lets go of the document before the base class closes it, so that no pointer
    // to a closed document stays behind there.
    if (CurrentRunContext().analysisDocument == this) CurrentRunContext().analysisDocument = nullptr;
    CANDoc::OnCloseDocument();
}

void CG2DDoc::LocalToolBarChanged() {
    // The circuit is marked as changed only if there are settings and Give reports a change,
    // because the tool choices are kept with the circuit's settings.
    if (AnalysisSettings* settings = CircuitAnalysisSettings(Circuit());
        settings && ToolChoices.Give(localToolBar, settings->plotToolLines))
        if (CCTDoc* circuit = Circuit()) circuit->MarkDirty();
    CAPDoc::LocalToolBarChanged();
}

// The result points into the circuit's settings, so writing through it changes the circuit's own.
// It is null for a kind out of range, including a negative RunningKind, and when the circuit has
// no settings; callers must check.
AnalysisKindSettings* CG2DDoc::KindSettings(int kind) const {
    if (kind < 0 || kind >= kPlotKindCount) return nullptr;
    AnalysisSettings* settings = CircuitAnalysisSettings(Circuit());
    return settings ? &settings->kinds[kind] : nullptr;
}

// The document's own session comes first. The active session is taken only if it belongs to the
// same circuit, so output never goes to the session of another one.
analysis::AnalysisSession* CG2DDoc::Analysis() const {
    if (session_) return session_;
    analysis::AnalysisSession* open = analysis::ActiveSession();
    return open && Circuit() && open->document == Circuit() ? open : nullptr;
}

// A setting of 0, 1 or less means that every point is displayed.
int CG2DDoc::DisplayEveryN() const {
    const AnalysisKindSettings* settings = KindSettings(RunningKind);
    return settings && settings->reduceDisplay > 1 ? settings->reduceDisplay : 1;
}

// The text of the settings row is preferred, as long as the row still exists; the curve's own copy
// serves when the row is gone or has no text.
std::string CG2DDoc::RowExpressionText(int curve, int axis) const {
    const PlotCurve& c = Curves[static_cast<size_t>(curve)];
    const AnalysisKindSettings* settings = KindSettings(RunningKind);
    if (settings && c.RowIndex >= 0 && static_cast<size_t>(c.RowIndex) < settings->curves.size()) {
        const CurveRow& row = *settings->curves[static_cast<size_t>(c.RowIndex)];
        const char* text = axis ? row.yExpression : row.xExpression;
        if (text) return text;
    }
    return c.ExprText[axis];
}

// ---- captions ---------------------------------------------------------------------------------

std::optional<std::string> CG2DDoc::FormatTitle(int flag) {
    // A title typed by the user is expanded as it stands, and a flag other than 0 asks for the
    // multiLine form. An automatic title puts the circuit's name before the run caption.
    if (!AutoTitle) return ExpandKeywords(Title, flag != 0, false);
    const std::optional<std::string> caption = FormatRunCaption(flag, false, false);
    if (!caption) return std::nullopt;
    return CircuitTitleName(Circuit()) + " " + *caption;
}

// Run numbers start at 1, so run 3 reads entry 2. A number out of range gives a shared empty
// string, which keeps the returned reference valid.
const std::string& CG2DDoc::SeriesCaption(int runNumber) const {
    static const std::string none;
    if (runNumber < 1 || static_cast<size_t>(runNumber) > SeriesCaptions.size()) return none;
    return SeriesCaptions[static_cast<size_t>(runNumber - 1)];
}

std::optional<std::string> CG2DDoc::FormatRunCaption(int flag, bool multiLine, bool lineBreaks) {
    try {
        const AnalysisKindSettings* settings = KindSettings(RunningKind);
        const bool monteCarlo = settings && (settings->mcOptions & kMonteCarloOn);
        // The stepping keyword is added only if the run has series words, so an unstepped caption
        // doesn't end in an empty part.
        const std::string keywords =
            gd_CaptionKeywords(Runs.Count > 0, Temperatures.size() > 1, flag, Run.CaptionRunCounter > 1, monteCarlo,
                               !SeriesCaption(gd_CaptionRunNumber(*this, multiLine)).empty());
        return ExpandKeywords(keywords, multiLine, lineBreaks);
    } catch (const std::bad_alloc&) {
        // Running out of memory gives no caption instead of an exception, so callers must be ready
        // for an empty result.
        return std::nullopt;
    }
}

std::optional<std::string> CG2DDoc::ExpandKeywords(const std::string& text, bool multiLine, bool lineBreaks) {
    return BuildCaption(text, multiLine, lineBreaks);
}

std::optional<std::string> CG2DDoc::BuildCaption(const std::string& text, bool multiLine, bool lineBreaks) {
    // The circuit's keywords are expanded first; the run's values go into the result and are
    // therefore not searched for circuit keywords.
    std::optional<std::string> expanded = CANDoc::ExpandKeywords(text, multiLine, lineBreaks);
    if (!expanded) return std::nullopt;
    try {
        const bool live = Run.Running && !Run.Paused;
        const RunRecord* record = nullptr;
        // The record of the chosen run is used only when no run is live. Otherwise the caption
        // takes the current temperature, which belongs to the run in hand.
        if (!live && CurrentRun >= 0 && CurrentRun < Runs.Count)
            record = &Runs.Records[static_cast<size_t>(CurrentRun)];
        const AnalysisKindSettings* settings = KindSettings(RunningKind);
        gd_CaptionValues values;
        values.hasRuns = Runs.Count > 0;
        values.temperatures = &Temperatures;
        values.temperature = record ? record->Temperature : CurrentTemperature;
        values.number = gd_CaptionRunNumber(*this, multiLine);
        values.monteCarlo = settings && (settings->mcOptions & kMonteCarloOn);
        values.kind = RunningKind;
        values.series = &SeriesCaption(values.number);
        return gd_ExpandRunKeywords(std::move(*expanded), values, multiLine, lineBreaks);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

namespace {

// The run captions of a run's cases made on its workers: the keywords of
// each kind of case expanded here, where the circuit's defines are read,
// the run's own words put in there.
class gd_CaptionMaker final : public CaseCaptionMaker {
public:
    // Reads only the maker's own members and its arguments, never the document, so workers can
    // make captions while the document changes.
    std::string Caption(int number, double temperature, const std::string& seriesCaption) const override {
        gd_CaptionValues values;
        values.hasRuns = true;
        values.temperatures = &temperatures;
        values.temperature = temperature;
        values.number = number;
        values.monteCarlo = monteCarlo;
        values.kind = kind;
        values.series = &seriesCaption;
        // Run 3 without series words uses keywords[1][0]; run 1 with them uses keywords[0][1].
        return gd_ExpandRunKeywords(keywords[number > 1 ? 1 : 0][seriesCaption.empty() ? 0 : 1], values, false, true);
    }
    // The keywords of a run after the first (or the first), with stepping words or without.
    std::string keywords[2][2];
    std::vector<double> temperatures;
    bool monteCarlo = false;
    int kind = 0;
    int rebuilds = 0;  // the circuit's compiles during the run: its defines are those of the last
};

}  // namespace

// Copies the temperatures and expands the four keyword variants in advance. The rebuild count is
// kept so that CaseCaptionsHold can tell when the circuit has been compiled again since.
std::shared_ptr<const CaseCaptionMaker> CG2DDoc::MakeCaseCaptions(int rebuilds) {
    try {
        auto maker = std::make_shared<gd_CaptionMaker>();
        const AnalysisKindSettings* settings = KindSettings(RunningKind);
        maker->monteCarlo = settings && (settings->mcOptions & kMonteCarloOn);
        maker->temperatures = Temperatures;
        maker->kind = RunningKind;
        maker->rebuilds = rebuilds;
        for (int later = 0; later < 2; ++later) {
            for (int stepping = 0; stepping < 2; ++stepping) {
                const std::optional<std::string> expanded = CANDoc::ExpandKeywords(
                    gd_CaptionKeywords(true, Temperatures.size() > 1, 1, later != 0, maker->monteCarlo, stepping != 0),
                    false, true);
                // A single variant that can't be expanded discards the whole maker, so a maker
                // never holds a gap.
                if (!expanded) return nullptr;
                maker->keywords[later][stepping] = *expanded;
            }
        }
        return maker;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Prepared captions are valid only while the run is live and everything they were built from is
// unchanged: kind, Monte Carlo setting, temperatures and rebuild count. A maker of another class
// fails the cast and is refused.
bool CG2DDoc::CaseCaptionsHold(const CaseCaptionMaker& captions, int rebuilds) const {
    const auto* maker = dynamic_cast<const gd_CaptionMaker*>(&captions);
    const AnalysisKindSettings* settings = KindSettings(RunningKind);
    const bool monteCarlo = settings && (settings->mcOptions & kMonteCarloOn);
    return maker && Run.Running && !Run.Paused && Runs.Count > 0 && maker->rebuilds == rebuilds &&
           maker->kind == RunningKind && maker->monteCarlo == monteCarlo && maker->temperatures == Temperatures;
}

// ---- numeric output -------------------------------------------------------------------------------

namespace {

// The data store as the curve tables read it.
class gd_StoreSource final : public CurvePointSource {
public:
    explicit gd_StoreSource(CG2DDoc& document) : document_(document) {}
    // Straight from the store, as the document's GetValue reads it: a table
    // interpolates through several values of every cell it prints.
    double Value(int column, int index) override { return document_.Store.GetValue(column, index); }
    void Values(int column, int first, int count, double* out) override {
        document_.Store.GetValues(column, first, count, out);
    }
    // The table knows only the column, so the first curve with that Y column does the formatting.
    // Without a match the value is cut to a whole number.
    std::string DigitalText(const NumericCurve& curve, double value) override {
        for (const PlotCurve& c : document_.Curves)
            if (c.DataColumn[kSlotY] == curve.yColumn) return c.FormatAxisValue(kAxisY, value);
        return std::to_string(static_cast<long long>(value));
    }

private:
    CG2DDoc& document_;
};

}  // namespace

void CG2DDoc::WriteRunHeader(const std::vector<double>* solution, const std::vector<DeviceTableSection>* deviceSections,
                             const std::shared_ptr<const CollectedDeviceVariables>* deviceVariables,
                             const std::string* caption) {
    analysis::AnalysisSession* open = Analysis();
    // The flag makes the header appear once per run, however often this is called.
    if (!open || RunHeaderWritten) return;
    // The operating point's values show on the schematic (in AC too: the bias point's real values).
    if (solution) ShowRunValuesOnSchematic(Circuit(), open->engine, *solution, false, deviceSections);
    // A suppressed plot still updates the schematic above, but the header isn't marked as written.
    if (PlotSuppressed) return;
    // Marked before checking whether the output is open, so with the output closed later calls
    // return early too.
    RunHeaderWritten = true;
    NumericOutput& out = open->numericOutput;
    if (!out.IsOpen()) return;
    // A caption handed in is used as it is; otherwise one is made here, and if that fails the
    // header is written with an empty caption.
    if (caption) {
        out.WriteRunHeader(Run.RunCounter, *caption);
    } else {
        const std::optional<std::string> made = FormatRunCaption(1, false, true);
        out.WriteRunHeader(Run.RunCounter, made ? *made : "");
    }
    // Variables already collected are written if possible; only when that doesn't succeed are they
    // worked out from the solution.
    if (solution && !(deviceVariables && WriteCollectedDeviceVariables(out, *deviceVariables)))
        WriteDeviceVariables(out, Circuit(), *solution, deviceSections);
}

void CG2DDoc::WriteRunCurves(int points, bool cutShort) {
    analysis::AnalysisSession* open = Analysis();
    if (!open || Runs.Count <= 0 || PlotSuppressed) return;
    // Makes sure the header stands above the curves. If it was written earlier, this does nothing.
    WriteRunHeader(nullptr);
    const int run = Runs.Count - 1;
    std::vector<NumericCurve> curves;
    for (const PlotCurve& c : Curves) {
        if (!(c.UseFlags & kCurveListed)) continue;
        NumericCurve n;
        n.xExpression = c.ExprText[kAxisX];
        n.yExpression = c.ExprText[kAxisY];
        n.xColumn = c.DataColumn[kSlotX];
        n.yColumn = c.DataColumn[kSlotY];
        n.formatX = c.ValueFormat[kAxisX];
        n.formatY = c.ValueFormat[kAxisY];
        for (int a = kAxisX; a <= kAxisY; ++a) {
            (a ? n.scaleFactorY : n.scaleFactorX) = c.ScaleFactor(a);
            (a ? n.unitsY : n.unitsX) = c.Units(a);
            (a ? n.autoUnitY : n.autoUnitX) = UnitName(c.AxisUnit[a]);
            // The table lists data, and at the end of a run an axis fitted to the
            // data still has its provisional range: the column's engineering scale
            // follows the values it prints. A scale factor of the user's stays.
            const bool ownScale = c.ScaleFactorIsNone(a) || strcasecmp(c.ScaleFactor(a).c_str(), "Auto") == 0;
            // The comparison skips an axis whose minimum lies above its maximum, which has no data
            // to take a scale from.
            if (ownScale && c.DataMin[a] <= c.DataMax[a])
                (a ? n.formatY : n.formatX).SetScaleForValue(RangeMagnitude(c.DataMin[a], c.DataMax[a]));
        }
        n.digital = c.IsDigital != 0;
        n.fft = IsFftCurve(n.xExpression, n.yExpression, RunningKind);
        // A curve added after the run began may have no range for it; its indices then keep the
        // defaults of NumericCurve.
        if (static_cast<size_t>(run) < c.RunFirst.size()) {
            n.firstIndex = c.RunFirst[static_cast<size_t>(run)];
            n.lastIndex = c.RunLast[static_cast<size_t>(run)];
        }
        curves.push_back(std::move(n));
    }
    if (curves.empty()) return;
    // Columns are chosen once all the listed curves are gathered, since the choice is made for the
    // whole set.
    ChooseCurvePrintColumns(curves);
    NumericOutput& out = open->numericOutput;
    out.curveOutputWanted = true;
    gd_StoreSource source(*this);
    // The failure is reported here because this method returns nothing to its caller.
    if (int rc = WriteCurveNumericOutput(*open, source, curves, points, false, cutShort)) ReportAnalysisError(-1, 0, rc);
}

PlotWindowSettings* CG2DDoc::WindowSettings() {
    // Uses the shown kind and not the running one, so the window's settings follow what is on
    // display.
    const int kind = ShownKind();
    AnalysisKindSettings* settings = kind >= 0 && kind < kPlotKindCount ? KindSettings(kind) : nullptr;
    return settings ? &settings->window : nullptr;
}

PlotWindowSettings* PlotSettingsOf(CAPDoc* document) { return document ? document->WindowSettings() : nullptr; }

// ---- the document of a circuit ---------------------------------------------------------------

CG2DDoc* AnalysisDocumentOf(CCTDoc* document) {
    if (!document) return nullptr;
    // A circuit has at most one analysis document, so repeated calls return the same one. If the
    // circuit holds a document of another class, the result is null and that document stays in
    // place.
    if (auto* existing = dynamic_cast<CG2DDoc*>(document->analysisDocument)) return existing;
    if (document->analysisDocument) return nullptr;
    CG2DDoc* created = new (std::nothrow) CG2DDoc();
    if (!created) return nullptr;
    // Both links are set before the circuit refers to the new document, since KindSettings and
    // Analysis reach the circuit through them.
    created->CircuitDoc = document;
    created->owner = document;
    document->analysisDocument = created;
    // The run context is updated only if it is working on this circuit; otherwise it would pair
    // one circuit with another's plot.
    if (CurrentRunContext().circuitDocument == document) CurrentRunContext().analysisDocument = created;
    return created;
}

int RunOpenAnalysis(CCTDoc* document) {
    analysis::AnalysisSession* open = analysis::ShownSession();
    // The session on show must belong to the given circuit; without such a session there is
    // nothing built to run.
    if (!open || open->document != document) return kResultNotBuilt;
    return RunSession(*open);
}

int RunSession(analysis::AnalysisSession& session) {
    // A null document is answered with the out of memory code, even when the cause is a missing
    // circuit or a document of another class.
    CG2DDoc* plot = AnalysisDocumentOf(session.document);
    if (!plot) return kResultNoMemory;
    return plot->RunSimulation(session);
}

#include "analysis/session.h"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "analysis/globalsettings.h"
#include "analysis/limits.h"
#include "analysis/rundriver.h"
#include "analysis/start.h"
#include "compiler/compiled.h"
#include "compiler/driver.h"
#include "compiler/limitwriter.h"
#include "compiler/session.h"
#include "compiler/support.h"
#include "core/analysiskind.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "core/runenv.h"
#include "core/result.h"
#include "core/services.h"
#include "core/textinput.h"
#include "devices/temperature.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "document/nodes.h"
#include "document/parts.h"
#include "engine/distortion.h"
#include "engine/setup.h"
#include "expr/runstate.h"
#include "models/modelstmt.h"
#include "shell/document.h"
#include "shell/mainbuttons.h"
#include "shell/runstate.h"

namespace analysis {

namespace {

bool se_ending = false;

// The compiled node names of the top level by node number (index 0 is node 1).
std::vector<std::string> se_NodeNames(CCTDoc* document, int count) { return GetNodeNames(document, count, 1, 0, 0); }

// The limits and curve rows of the kind take their defaults.
int se_FillDefaults(CCTDoc* document, int kind, bool* changed) {
    AnalysisSettings* settings = EnsureAnalysisSettings(document);
    if (!settings) return kResultNoMemory;
    AnalysisKindSettings& limits = settings->kinds[kind];
    const CompiledCircuit* compiled = FindCompiledCircuit(document);
    const std::vector<std::string> nodes = se_NodeNames(document, compiled ? compiled->analogNodeCount : 0);
    std::string firstNode;
    if (!nodes.empty()) firstNode = NodeNamePicker(nodes, 1).Next();
    int rc = FillDefaultLimitTexts(limits, kind, firstNode);
    if (rc == kResultNoMemory) return rc;
    *changed = rc == 1 || limits.curves.empty();
    // The distortion rows follow from its fields: the limits show the four
    // rows the run plots from the moment they open, not only once a field was
    // edited. A bad field is the run's to report.
    if (kind == kAnalysisDistortion) {
        DistortionRunPlan plan;
        if (SetUpDistortionRun(limits, true, plan) == kResultNoMemory) return kResultNoMemory;
    }
    const int digitalCount = compiled ? compiled->digitalNodeCount : 0;
    const std::vector<std::string> digital = GetNodeNames(document, digitalCount, 1, 1, 0);
    if (limits.curves.empty()) {
        limits.curves.push_back(std::make_unique<CurveRow>());
        limits.curves.back()->plotGroup = '1';
        limits.curves.back()->options = DefaultAxisOptions(kind);
        SetDefaultCurveStyle(*limits.curves.back(), 0);
        // A mixed circuit shows its first digital node too, in a plot of its own.
        const std::string first = NodeNamePicker(digital, 1).Next();
        if (!nodes.empty() && !first.empty() && kind != kAnalysisAc) {
            limits.curves.push_back(std::make_unique<CurveRow>());
            CurveRow& row = *limits.curves.back();
            row.plotGroup = '2';
            row.options = DefaultAxisOptions(kind);
            SetDefaultCurveStyle(row, 1);
            if (!SetString(&row.yExpression, ("d(" + first + ")").c_str())) return kResultNoMemory;
        }
    }
    rc = FillDefaultCurveRows(limits, kind, nodes, digital, false, false);
    if (rc == kResultNoMemory) return rc;
    *changed = *changed || rc == 1;
    // Defaults are no edit of the user's: a circuit file that is closed
    // without changes gets the same rows again on its next run, so nobody is
    // asked to save a file they never touched. Saving keeps the rows.
    return 0;
}

}  // namespace

long ParseMonteCarloCount(const char* text) {
    if (!text) text = "10";
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text) return 0;
    switch (std::toupper(static_cast<unsigned char>(*end))) {
    case 'K': value *= 1e3; break;
    case 'M': value *= (std::toupper(static_cast<unsigned char>(end[1])) == 'E' ? 1e6 : 1e-3); break;
    case 'G': value *= 1e9; break;
    default: break;
    }
    if (!std::isfinite(value)) return value > 0 ? kMaxMonteCarloRuns : 0;
    return static_cast<long>(std::clamp(value, -1e9, 1e9));
}

int MonteCarloRunCount(const char* text) {
    return static_cast<int>(std::clamp<long>(ParseMonteCarloCount(text), 1, kMaxMonteCarloRuns));
}

MonteCarloRunSettings PeekMonteCarloRunSettings(const AnalysisKindSettings& settings) {
    MonteCarloRunSettings out;
    out.on = (settings.mcOptions & kMonteCarloOn) != 0;
    const long runs = ParseMonteCarloCount(settings.mcRuns);
    const long clamped = std::clamp<long>(runs, 1, kMaxMonteCarloRuns);
    out.clamped = clamped != runs;
    out.runs = static_cast<int>(clamped);
    const int distribution = settings.mcOptions & 3;
    out.distribution = distribution == 0 ? 1 : distribution;
    if (settings.mcSeed) out.seed = static_cast<int32_t>(std::lround(std::strtod(settings.mcSeed, nullptr)));
    out.zeroToleranceFirst = settings.mcZeroTolerance != 0;
    if (settings.mcPerformance) {
        out.reportWhen = settings.mcPerformance;
        const size_t first = out.reportWhen.find_first_not_of(" \t");
        out.reportWhen = first == std::string::npos
                             ? std::string()
                             : out.reportWhen.substr(first, out.reportWhen.find_last_not_of(" \t") - first + 1);
    }
    return out;
}

void KeepMonteCarloRunText(AnalysisKindSettings& settings, const MonteCarloRunSettings& read) {
    if (!read.clamped) return;
    const std::string text = std::to_string(read.runs);
    FreeString(&settings.mcRuns);
    settings.mcRuns = DuplicateString(text.c_str());
}

MonteCarloRunSettings ReadMonteCarloRunSettings(AnalysisKindSettings& settings) {
    MonteCarloRunSettings out = PeekMonteCarloRunSettings(settings);
    KeepMonteCarloRunText(settings, out);
    return out;
}

SteppingRunSettings ReadSteppingRunSettings(const AnalysisKindSettings& settings) {
    SteppingRunSettings out;
    if (out.plan.Build(settings, out.failure)) out.plan = SteppingPlan();
    return out;
}

AnalysisSession::AnalysisSession(CCTDoc* document, int kind) : document(document), kind(kind) {}

// The series goes first: it may hold values of the circuit the engine refers to.
AnalysisSession::~AnalysisSession() { series.reset(); }

CompiledCircuit* AnalysisSession::Compiled() const { return document ? FindCompiledCircuit(document) : nullptr; }

const CircuitOptions* AnalysisSession::Options() const { return document ? GetCircuitOptions(document) : nullptr; }

AnalysisKindSettings* AnalysisSession::KindSettings(int runKind) const {
    if (runKind < 0 || runKind >= kAnalysisKindCount) return nullptr;
    AnalysisSettings* settings = document ? CircuitAnalysisSettings(document) : nullptr;
    return settings ? &settings->kinds[runKind] : nullptr;
}

void AnalysisSession::ReadCaseSettings(int runKind) {
    const AnalysisKindSettings* settings = KindSettings(runKind);
    monteCarlo = settings ? PeekMonteCarloRunSettings(*settings) : MonteCarloRunSettings();
    stepping = settings ? ReadSteppingRunSettings(*settings) : SteppingRunSettings();
    monteCarloKind = runKind;
}

std::unique_ptr<AnalysisSession> MakeSession(CCTDoc* document, int kind, const AnalysisStartMode& mode) {
    ResetRunState();
    ResetLimitErrors();
    auto session = std::make_unique<AnalysisSession>(document, kind);
    session->mode = mode;
    session->program = InProgramRunContext();
    SetAnalysisKind(kind);
    if (session->program) {
        ::RunState().activeAnalysis = kind;
        shell::PaletteRun().DisableForRun();
    }
    if (mode.inPlace) {
        RunReadState& run = session->RunState();
        run.vars.analysis = kind == kAnalysisTransient ? 5 : 4;
        if (mode.transferFunction)
            run.vars.analysis = 6;
        else if (mode.sensitivity)
            run.vars.analysis = 7;
    }
    return session;
}

namespace {

// A run off-screen (the command line, a batch) has nobody sent to read its
// numeric output as it starts: each note of the compile is told as a warning
// and the run goes on. A parameter its model type does not have, and an
// .OPTIONS name the options do not have, are told with the file and line they
// stand on ("Unknown parameter ...", "Unknown .options parameter ..."); the
// others (model limits, duplicated parameters) as the numeric output's
// "Warnings" line.
void se_TellCompileNotes(CCTDoc* document) {
    const CircuitModels* models = GetCircuitModels(document);
    if (!models) return;
    for (int i = 0; i < models->Notes.Count; ++i) {
        const CompileNote& note = models->Notes.Entries[i];
        if (note.Kind == kNoteUnknownOption) {
            Reporter().Report(MessageRequest()
                                  .Format("Unknown .options parameter %s.")
                                  .Args(note.Text ? note.Text : "")
                                  .Document(document)
                                  .Context(note.Place ? note.Place : "")
                                  .Class('W'));
            continue;
        }
        const ModelStatement* statement = models->ModelStatements.At(note.Row);
        if (note.Kind != kNoteUnknownParam) {
            const std::string line = CompileNoteLine(models, note);
            if (!line.empty())
                Reporter().Report(MessageRequest().Format("%s").Args(line).Document(document).Class('W'));
            continue;
        }
        std::string rows;
        if (statement && statement->SourceKind == kSourceTextLine) {
            const char* file = statement->SourceFile && *statement->SourceFile ? statement->SourceFile
                                                                               : document->PathName();
            rows = std::string("File:\t") + (file ? file : "") + "\nLine:\t" +
                   std::to_string(statement->SourceRef + 1) + "\n";
        }
        Reporter().Report(MessageRequest()
                              .Format("Unknown parameter %s in model %s.")
                              .Args(note.Text ? note.Text : "", statement && statement->Name ? statement->Name : "")
                              .Document(document)
                              .Context(rows.c_str())
                              .Class('W'));
    }
}

// Whether the analysis statements differ from those at the start by more
// than the ranges the runs fitted themselves: those ranges are put back to
// the texts they replaced while the statements are built for the comparison.
bool se_UserChangedStatements(AnalysisSession& session) {
    CCTDoc* document = session.document;
    const std::string now = BuildAnalysisStatements(document, session.kind, false, "\n");
    if (now == session.startStatements) return false;
    AnalysisKindSettings* settings = session.KindSettings(session.kind);
    if (!settings || session.fittedRanges.empty()) return true;
    struct Swap {
        char** field;
        std::string fitted;
    };
    std::vector<Swap> swapped;
    for (const AnalysisSession::FittedRange& r : session.fittedRanges) {
        CurveRow* row = nullptr;
        for (const auto& held : settings->curves)
            if (held.get() == r.row) row = held.get();
        if (!row) continue;
        char** fields[2] = {r.axis == 0 ? &row->xRange : &row->yRange, r.axis == 0 ? &row->gridX : &row->gridY};
        // A text changed after the fitting is the user's and stays.
        bool untouched = true;
        for (int i = 0; i < 2; ++i) untouched &= r.written[i] == (*fields[i] ? *fields[i] : "");
        if (!untouched) continue;
        for (int i = 0; i < 2; ++i) {
            swapped.push_back({fields[i], r.written[i]});
            SetString(fields[i], r.before[i].c_str());
        }
    }
    const bool changed = BuildAnalysisStatements(document, session.kind, false, "\n") != session.startStatements;
    for (const Swap& s : swapped) SetString(s.field, s.fitted.c_str());
    return changed;
}

}  // namespace

int StartSession(AnalysisSession& session, bool& defaultsChanged) {
    CCTDoc* document = session.document;
    const int kind = session.kind;
    defaultsChanged = false;
    int err = RunCircuitCompiler(document, 1);
    session.lastBuildResult = err;
    CompiledCircuit* compiled = err ? nullptr : FindCompiledCircuit(document);
    if (!err && !compiled) err = kResultNoMemory;
    const bool unwatched =
        session.mode.hidden && !session.mode.inPlace && !(document->flags & kDocFlagInternalUse);
    if (!err && unwatched) se_TellCompileNotes(document);
    if (!err) {
        AnalysisSettings* settings = EnsureAnalysisSettings(document);
        NumericOutput& output = session.numericOutput;
        output.SetPath(NumericOutputPath(document, kind));
        output.documentName = document->PathName();
        // The circuit's own .OPTIONS WIDTH counts over the user's setting.
        const CircuitOptions* options = session.Options();
        output.width = options ? options->settings.width : GlobalSettings.width;
        const int delimiter = settings ? settings->kinds[kind].numOutDelimiter : 0;
        output.delimiter = delimiter ? static_cast<char>(delimiter) : ' ';
        bool wanted = settings && settings->kinds[kind].numOutWrite[kIncludeNumericOutput];
        // A kind the circuit keeps no settings for (a deck's) takes the
        // program's numeric output switches when its runs start; an
        // unwatched run with warnings to tell takes them here already, so
        // that the output begins with its limits and the warnings.
        AnalysisKindSettings* own = settings ? &settings->kinds[kind] : nullptr;
        const CircuitModels* compiledModels = GetCircuitModels(document);
        bool early = false;
        if (own && unwatched && compiledModels && compiledModels->Notes.Count > 0 && !own->present &&
            std::none_of(std::begin(own->numOutWrite), std::end(own->numOutWrite),
                         [](int32_t flag) { return flag != 0; })) {
            std::copy(std::begin(Prefs().numericOutput), std::end(Prefs().numericOutput), own->numOutWrite);
            wanted = own->numOutWrite[kIncludeNumericOutput] != 0;
            early = wanted;
        }
        output.settings = settings ? &settings->kinds[kind] : nullptr;
        output.kind = kind;
        output.valueFormat = Prefs().operatingPointFormat;
        err = output.Begin(wanted);
        // A file begun early that cannot be made is the runs' to report as
        // they begin it again: the run goes on without it, as it would.
        if (err && early) err = output.Begin(false);
        // Messages of the analysis go into its numeric output from now on.
        if (!err) SetRoutedNumericOutput(&output);

    }
    if (!err) {
        TemperatureSetup setup = MakeTemperatureSetup(document);
        err = SetupModelsAtTemperature(setup, 27.0);
        const double temperature = 27.0;
        if (!err) err = SetupInstancesAtTemperature(setup, temperature);
    }
    if (!err && kind == kAnalysisDistortion && !HasSineSource(document)) err = kMsgNoSineSource;
    if (!err) {
        const CircuitOptions* options = session.Options();
        session.engine.Policy = PreferredSolverPolicy();
        err = options ? AttachCircuit(session.engine, compiled, *options) : kResultNoMemory;
        if (!err) err = BuildAnalysisMatrix(session.engine, nullptr, true, session.engine.DcPair);
        if (!err) session.engine.MatrixBuilt = 1;
    }
    if (!err) err = se_FillDefaults(document, kind, &defaultsChanged);
    // A window's run writes the compile's warnings as it opens its windows;
    // an unwatched run has them at the head of its output too, below the
    // limits as they will run.
    const CircuitModels* notes = GetCircuitModels(document);
    if (!err && unwatched && session.numericOutput.IsOpen() && notes && notes->Notes.Count > 0) {
        session.numericOutput.WriteHeaderOnce();
        WriteCompileWarnings(session.numericOutput, document);
    }
    if (!err && !dynamic_cast<CCirDoc*>(document))
        session.startStatements = BuildAnalysisStatements(document, kind, false, "\n");
    return err;
}

int RegenerateCircuit(AnalysisSession& session) {
    CCTDoc* document = session.document;
    if (!document) return kResultNotBuilt;
    SimulatorState& engine = session.engine;
    SolverReadState& solver = engine.Run.solver;
    if (solver.ComplexPointValues && solver.ComplexPointValues == engine.AcSolution.data()) {
        solver.ComplexPointValues = nullptr;
        solver.complexCount = 0;
    }
    WithdrawRunState(engine);
    ReleaseCompiledCircuit(engine, document);
    engine.MatrixBuilt = 0;
    document->build.regenerating = 1;
    int err = RunCircuitCompiler(document, 1);
    document->build.regenerating = 0;
    session.lastBuildResult = err;
    CompiledCircuit* compiled = err ? nullptr : FindCompiledCircuit(document);
    if (!err && !compiled) err = kResultNoMemory;
    const CircuitOptions* options = compiled ? session.Options() : nullptr;
    if (!err && !options) err = kResultNoMemory;
    if (!err) {
        TemperatureSetup setup = MakeTemperatureSetup(document);
        err = SetupModelsAtTemperature(setup, 27.0);
        if (!err) err = SetupInstancesAtTemperature(setup, 27.0);
    }
    if (!err) err = AttachCircuit(engine, compiled, *options);
    if (!err) err = BuildAnalysisMatrix(engine, nullptr, true, engine.DcPair);
    if (!err) engine.MatrixBuilt = 1;
    return err;
}

void AnalysisSession::NoteRangeFitting(const CurveRow& row, int axis, bool done) {
    if (dynamic_cast<CCirDoc*>(document)) return;
    FittedRange* record = nullptr;
    for (FittedRange& r : fittedRanges)
        if (r.row == &row && r.axis == axis) record = &r;
    char* const* texts[2] = {axis == 0 ? &row.xRange : &row.yRange, axis == 0 ? &row.gridX : &row.gridY};
    if (!done) {
        if (record) return;  // the texts before the first fitting are the user's
        FittedRange r;
        r.row = &row;
        r.axis = axis;
        for (int i = 0; i < 2; ++i) r.before[i] = *texts[i] ? *texts[i] : "";
        fittedRanges.push_back(std::move(r));
    } else if (record) {
        for (int i = 0; i < 2; ++i) record->written[i] = *texts[i] ? *texts[i] : "";
    }
}

void EndSession(AnalysisSession& session, bool abandon) {
    CCTDoc* document = session.document;
    const bool ending = se_ending;
    if (session.program) se_ending = true;
    // Every run puts its finished text in place as it ends; what is still
    // pending was begun by the start and never run, and must not replace the
    // output of an earlier run.
    session.numericOutput.Discard();
    // The text is rewritten only for limits the user changed: the statements
    // as the limits write them are compared with those at the start, so a run
    // alone leaves the text exactly as it was. A hidden run has no dialog to
    // change them in (what differs was set by the run itself, a plot's scale).
    const bool limitsChanged = !abandon && !session.mode.hidden && !dynamic_cast<CCirDoc*>(document) &&
                               se_UserChangedStatements(session);
    if (RoutedNumericOutput() == &session.numericOutput) SetRoutedNumericOutput(nullptr);
    session.series.reset();
    // The circuit goes first: the rewriting copies the whole text, and a large
    // deck's copies on top of its compiled circuit would be the run's peak.
    ReleaseCompiledCircuit(session.engine, document);
    if (limitsChanged) ApplyLimitsFromText(document);
    if (!abandon) session.numericOutput.RemoveIfEmpty();
    SetAnalysisKind(-1);
    if (session.program) {
        ::RunState().activeAnalysis = -1;
        shell::PaletteRun().EnableAfterRun();
        se_ending = ending;
    }
}

bool SessionEnding() { return se_ending; }

std::unique_ptr<AnalysisSession> OpenSession(CCTDoc* document, int kind, const AnalysisStartMode& mode) {
    if (!document || kind < 0 || kind > 3) {
        Reporter().Report(Message(kResultNotBuilt));
        return nullptr;
    }
    // A deck with nothing in it would otherwise compile to no circuit and end
    // asking for an expression to plot, which is not what is wrong.
    if (document->Kind() == kDocText && !dynamic_cast<CCirDoc*>(document)) {
        char* text = CopyTextPageText(document, 0);
        const bool empty = IsEmptySpiceText(text);
        FreeString(&text);
        if (empty) {
            Reporter().Report(Message(kResultEmptyText).Args(document->PathName()));
            return nullptr;
        }
    }
    const double t0 = GetSeconds();
    CurrentRunContext().circuitDocument = document;
    std::unique_ptr<AnalysisSession> session = MakeSession(document, kind, mode);
    int err = 0;
    {
        SessionRunScope scope(*session);
        bool defaultsChanged = false;
        err = StartSession(*session, defaultsChanged);
        if (err) {
            EndSession(*session, true);
        } else if (session->numericOutput.IsOpen()) {
            // The run appends to the text begun here and the previous output
            // stays until the run ends, unless there is none to keep.
            if (!session->numericOutput.PreviousExists())
                session->numericOutput.Close();
            else
                session->numericOutput.Pause();
        }
    }
    if (err) {
        session.reset();
        ClearRunContext();
        if (err != kResultShown) Reporter().Report(Message(err));
        // A failed compile shows where it failed.
        if (document->MainView()) {
            SourceLocation* where = CompileErrorLocation(document);
            if (where && (where->kind != kLocationNone || where->object || where->document))
                AnalysisDialogs().ShowCompileError(*where);
        }
        return nullptr;
    }
    session->setupTime = GetSeconds() - t0;
    session->runTime = 0;
    return session;
}

void CloseSession(std::unique_ptr<AnalysisSession> session) {
    if (session) {
        EndSession(*session, false);
        session.reset();
    }
    ClearRunContext();
    // The settings the user changed while it ran are the program's to apply.
    if (InProgramRunContext()) ApplyGlobalSettings(true);
}

AnalysisSession* ActiveSession() {
    AnalysisSession* running = core::CurrentEnvironment().session;
    return running ? running : ShownSession();
}

SessionRunScope::SessionRunScope(AnalysisSession& session)
    : environment_(core::CurrentEnvironment()), previous_(environment_.session) {
    environment_.session = &session;
}

SessionRunScope::~SessionRunScope() { environment_.session = previous_; }

}  // namespace analysis

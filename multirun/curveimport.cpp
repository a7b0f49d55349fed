/*
 * Takes the file-reading calls out of a curve expression, loads the columns or waveforms they
 * name, and supplies their values at a given x. The parser's Parse lets TakeImportCalls cut the
 * arguments from the text and builds one reference for each call, in text order. Load then refills
 * the references for the run at hand, and Evaluate looks up their values at x. The rest of the
 * program reads the results through Cells, whose pointers lead into the references, so these must
 * neither move nor go while the cells are in use. Faults are reported here, and callers get
 * kResultShown.
 */
#include "multirun/curveimport.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

#include "analysis/rundriver.h"
#include "analysis/start.h"
#include "compiler/spicereader.h"
#include "core/analysiskind.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textinput.h"
#include "expr/runstate.h"
#include "multirun/importdata.h"
#include "multirun/userconvert.h"
#include "multirun/userfile.h"
#include "plots/curveimports.h"
#include "plots/g2ddoc.h"
#include "plots/plotrunstate.h"
#include "plots/ranges.h"

namespace {

const MessageRow kCurveImportRows[] = {
    {kMsgImportBeingWritten, "%ECan't read from import file while it is being written to."},
    {kMsgImportNeedsF, "%EImport must have F in AC."},
    {kMsgImportIllegal, "%EIllegal import expression."},
    {kMsgImportNeedsT, "%EImport must have T in Transient."},
    {kMsgImportMissingParen, "%EMissing '('."},
    {kMsgImportCantOpen, "%ECan't open import input file '%s'."},
    {kMsgImportExpecting, "%EExpecting '%s'."},
    {kMsgImportMissingClose, "%EMissing ')'."},
};

// The order of the rows does not matter, since ci_NextCall compares positions and accepts whole
// names alone.
const struct {
    const char* name;
    int kind;
} kCallNames[] = {{"IMPORT", kImportCall},
                  {"WAVEFORMY", kCurveYCall},
                  {"WAVEFORMX", kCurveXCall},
                  {"CURVEX", kCurveXCall},
                  {"CURVEY", kCurveYCall}};

// Strips blanks, tabs and quotes from both ends but leaves those inside. A text of nothing else
// becomes empty, which TakeImportCalls rejects as an illegal expression.
std::string ci_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\"");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\"") - first + 1);
}

// The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
bool ci_NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The earliest call from `from` that stands at the start or after a character
// that cannot belong to a name; npos when there is none.
size_t ci_NextCall(const std::string& text, size_t from, int& kind, size_t& nameLength) {
    // The first whole-word match of each name competes with the best so far. In "V(1)+IMPORT(" the
    // match is at 5, while "MYIMPORT(" has none because a letter stands before the name. `kind`
    // and `nameLength` are set along with a match and stay as they were when npos is returned.
    size_t best = std::string::npos;
    for (const auto& call : kCallNames) {
        const std::string name = call.name;
        for (size_t at = text.find(name, from); at != std::string::npos; at = text.find(name, at + 1)) {
            if (at > 0 && ci_NameChar(text[at - 1])) continue;
            if (at + name.size() < text.size() && ci_NameChar(text[at + name.size()])) continue;
            if (at < best) {
                best = at;
                kind = call.kind;
                nameLength = name.size();
            }
            break;
        }
    }
    return best;
}

// A quoted argument of CURVEX and CURVEY at `p`, blanks around it skipped.
bool ci_Quoted(const std::string& text, size_t& p, std::string& out) {
    while (p < text.size() && text[p] == ' ') ++p;
    if (p >= text.size() || text[p] != '"') return false;
    // The next quote ends the argument, with no escape for a quote inside. Commas and parentheses
    // between the quotes are plain text.
    const size_t close = text.find('"', p + 1);
    if (close == std::string::npos) return false;
    out = text.substr(p + 1, close - p - 1);
    p = close + 1;
    while (p < text.size() && text[p] == ' ') ++p;
    return true;
}

std::string ci_Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A file named in an expression comes upper-cased: found along the data path,
// then matched to its spelling on disk.
std::string ci_FindFile(const std::string& name) {
    char path[kPathSize];
    // The path is worked on in place in a fixed buffer; a name longer than the buffer is cut to
    // fit.
    std::snprintf(path, sizeof path, "%s", name.c_str());
    if (FindFileOnPaths(path, kPathData) != 0) CompleteFilePath(path, kPathData);
    return MatchFileCase(path);
}

// Owns the calls of one expression and their data for the current run. Load has to come before
// Evaluate for a run, and a second Load replaces what the first one read.
class ci_References final : public CurveImports {
public:
    // One call and what was read for it. It lives on the heap because `cells` holds the address of
    // its `value`.
    struct Reference {
        ImportCall call;
        std::string path;
        ImportScan scan;
        std::optional<ImportLookup> lookup;
        ComplexNumber value{0, 0};
    };
    std::vector<std::unique_ptr<Reference>> references;
    // One pointer per reference, in the same order; the references own what they point to.
    std::vector<ComplexNumber*> cells;

    ComplexNumber** Cells() override { return cells.data(); }
    int Count() const override { return static_cast<int>(cells.size()); }
    int Load(CG2DDoc& document, const RunCase& runCase) override {
        // Stops at the first reference that fails. LoadOne has reported it by then, and the
        // references after it are not reloaded.
        for (const std::unique_ptr<Reference>& r : references)
            if (int rc = LoadOne(document, runCase, *r)) return rc;
        return 0;
    }
    void Evaluate(double x) override {
        // A reference that was never loaded has no lookup and gives 0. The imaginary part is 0 in
        // either case.
        for (const std::unique_ptr<Reference>& r : references) r->value = ComplexNumber{r->lookup ? r->lookup->Value(x) : 0.0, 0};
    }

private:
    // Describes the current run in the terms by which ScanImportText finds its block in the file:
    // the names of the x column, the temperature, the stepped values and the Monte Carlo case.
    static ImportRun RunOf(CG2DDoc& document, const RunCase& runCase) {
        ImportRun run;
        const int kind = document.RunningKind;
        if (kind == kAnalysisAc) {
            // Three spellings of the x column are offered. The last one, F, is also the one
            // LoadOne puts into the message when the column can't be found, so its place matters.
            run.xNames[0] = "FREQUENCY";
            run.xNames[1] = "FREQ";
            run.xNames[2] = "F";
        } else if (kind == kAnalysisDc) {
            const std::string x = MainXName(2, CurrentAnalysisRanges().DcInputName);
            run.xNames[0] = run.xNames[1] = run.xNames[2] = x;
        }
        run.temperature = runCase.temperature;
        const PlotRunState state = CurrentPlotRunState();
        for (const SteppedValue& v : runCase.stepped) {
            char value[40];
            // %g keeps six significant digits: 1234567 becomes 1.23457e+06.
            std::snprintf(value, sizeof value, "%g", v.value);
            // A caption names a stepped quantity by its target alone ("R1=1000")
            // or with the parameter ("R1 Value", "R1.Value").
            const std::string full = ci_Upper(FormatStepName(state, v.panel));
            std::string dotted = full;
            std::replace(dotted.begin(), dotted.end(), ' ', '.');
            // For "R1 Value" the names are "R1 VALUE", "R1" and "R1.VALUE". Without a blank in the
            // name, find gives npos and all three are the same.
            run.steps.push_back({{full, full.substr(0, full.find(' ')), dotted}, value});
        }
        // Series count from 0 and cases from 1, so series 0 is case 1. A stepped run is told by
        // its stepped values and gets no case number here.
        if (runCase.stepped.empty() && state.monteCarlo) run.monteCarloCase = runCase.series + 1;
        return run;
    }

    // Returning kResultShown tells the callers that the user has seen the message, so they pass
    // the code up without another report.
    static int Report(MessageRequest request) {
        Reporter().Report(request);
        return kResultShown;
    }

    int LoadOne(CG2DDoc& document, const RunCase& runCase, Reference& r) {
        // Everything from the previous run is dropped first, so a load that fails or ends early
        // can't show old samples. The lookup is made while the scan is still empty; the samples
        // are added to this same scan object later.
        r.scan = ImportScan();
        r.lookup.emplace(r.scan);
        r.value = ComplexNumber{0, 0};
        if (r.call.kind != kImportCall) return LoadWaveform(document, r);
        CCTDoc* circuit = document.Circuit();
        // Refuses the file that the running analysis itself writes its numbers to. The comparison
        // ignores case and is one of path texts; without a circuit there is no such file to
        // compare.
        if (circuit && strcasecmp(r.path.c_str(), NumericOutputPath(circuit, document.RunningKind).c_str()) == 0)
            return Report(MessageRequest(kMsgImportBeingWritten).Row("File", r.path.c_str()));
        InputFileStream in(r.path);
        if (!in) return Report(MessageRequest(kMsgImportCantOpen).Args(r.path.c_str()));
        const ImportRun run = RunOf(document, runCase);
        const int rc = ScanImportText(in, r.call.name, run, r.scan);
        if (!rc) return 0;
        char temperature[48];
        std::snprintf(temperature, sizeof temperature, "TEMPERATURE=%g", runCase.temperature);
        // A run without a caption is named by its temperature in the messages, such as
        // "TEMPERATURE=27".
        const std::string caption = runCase.caption.empty() ? temperature : runCase.caption;
        MessageRequest request(rc);
        // The messages take different arguments in different orders, so a change to one of their
        // texts has to be matched here.
        switch (rc) {
        case kMsgImportCantFind: request.Args(run.xNames[2].c_str(), r.call.name.c_str(), r.path.c_str()); break;
        case kMsgImportNoBlock: request.Args(caption.c_str(), r.call.name.c_str(), r.path.c_str()); break;
        case kMsgImportMissingData:
            request.Args(r.scan.missingColumn.c_str(), r.call.name.c_str(), r.path.c_str());
            break;
        case kMsgImportExtraValues:
            request.Args(caption.c_str(), r.call.name.c_str(), r.path.c_str(), r.scan.extra.c_str());
            break;
        default: break;
        }
        return Report(request);
    }

    static int LoadWaveform(CG2DDoc& document, Reference& r) {
        const RunVariables& vars = CurrentRunState().vars;
        // A file the user would not have converted gives 0 at every point.
        if (DeclinedUserFileConversion(r.path, vars.tmin, vars.tmax)) return 0;
        const std::string mainX = MainXName(document.RunningKind, CurrentAnalysisRanges().DcInputName);
        UserWaveform waveform;
        if (int rc = ReadUserWaveform(r.path, r.call.name, mainX, waveform)) {
            MessageRequest request(rc);
            // A file that cannot be read is named as the reader tried it.
            if (rc == kMsgUsrNotFound) request.Args(r.path.c_str());
            if (rc == kResultReadError) request.Args(PendingText() ? PendingText() : r.path.c_str());
            return Report(request.Row("X Expression", mainX.c_str()).Row("Expression", r.call.name.c_str()));
        }
        for (const UserWaveform::Point& p : waveform.points) {
            ImportSample s;
            s.x = p.t;
            // CURVEX and CURVEY read the same points and differ in the column they take; the
            // sample's x is the point's t for both.
            s.real = r.call.kind == kCurveXCall ? p.xr : p.yr;
            s.imaginary = r.call.kind == kCurveXCall ? p.xi : p.yi;
            // One step backwards is enough: x values 0, 1, 0.5 clear the flag at the third sample,
            // while equal neighbours leave it set. Only the fresh scan made in LoadOne sets it
            // again.
            if (!r.scan.samples.empty() && s.x < r.scan.samples.back().x) r.scan.ascending = false;
            r.scan.samples.push_back(s);
        }
        return 0;
    }
};

class ci_Parser final : public CurveImportPort {
public:
    // Null with code 0 means that there is nothing for the plot to load, and null with
    // kResultShown that a fault was reported. `text` changes only when references are returned.
    std::unique_ptr<CurveImports> Parse(CG2DDoc& document, int curve, int axis, std::string& text,
                                        const std::string& shown, int& code) override {
        code = 0;
        std::vector<ImportCall> calls;
        std::string fault;
        // TakeImportCalls edits its text as it goes, even when a later call turns out faulty, so
        // it works on a copy.
        std::string taken = text;
        if (int rc = TakeImportCalls(taken, calls, fault)) {
            MessageRequest request(rc);
            if (!fault.empty()) request.Args(fault.c_str());
            Reporter().Report(request.Text(shown.c_str()));
            code = kResultShown;
            return nullptr;
        }
        if (calls.empty()) return nullptr;
        if (calls[0].kind == kImportCall) {
            // An imported column follows the analysis variable alone.
            const int kind = document.RunningKind;
            // A curve number out of range gives 0, which is neither T nor F and so fails both
            // tests below.
            const int32_t x =
                curve >= 0 && curve < document.CurveCount() ? document.Curves[static_cast<size_t>(curve)].SingleVar[0] : 0;
            int wrong = 0;
            if (IsTimeDomainAnalysis(kind) && (axis == 0 || x != 'T')) wrong = kMsgImportNeedsT;
            if (kind == kAnalysisAc && (axis == 0 || x != 'F')) wrong = kMsgImportNeedsF;
            if (axis == 0) return nullptr;
            if (wrong) {
                Reporter().Report(MessageRequest(wrong).Text(shown.c_str()));
                code = kResultShown;
                return nullptr;
            }
        }
        auto references = std::make_unique<ci_References>();
        for (const ImportCall& call : calls) {
            auto r = std::make_unique<ci_References::Reference>();
            r->call = call;
            // The two sorts of call look for their files by different rules.
            r->path = call.kind == kImportCall ? ci_FindFile(call.file) : FindUserWaveformFile(call.file);
            // The address is taken before the move, which hands over the pointer and leaves the
            // object where it is.
            references->cells.push_back(&r->value);
            references->references.push_back(std::move(r));
        }
        text = taken;
        return references;
    }
};

ci_Parser ci_parser;

}  // namespace

// Works from left to right. "IMPORT(OUT.TNO,V(1))+1" becomes "IMPORT +1" and yields the file
// OUT.TNO and the name V(1). On a fault the calls before it are already cut from `text`.
int TakeImportCalls(std::string& text, std::vector<ImportCall>& calls, std::string& faultArgument) {
    faultArgument.clear();
    int kind = 0;
    size_t nameLength = 0;
    // The search goes on just behind the blank that replaced the arguments, so a name already
    // handled isn't found again.
    for (size_t at = ci_NextCall(text, 0, kind, nameLength); at != std::string::npos;
         at = ci_NextCall(text, at + nameLength + 1, kind, nameLength)) {
        size_t open = at + nameLength;
        while (open < text.size() && text[open] == ' ') ++open;
        if (open >= text.size() || text[open] != '(') return kMsgImportMissingParen;
        ImportCall call;
        call.kind = kind;
        size_t end = 0;
        if (kind == kImportCall) {
            int depth = 0;
            // The column name may hold parentheses, so the closing one is found by depth: in
            // "(A,V(1))" the depth goes 1, 2, 1, 0 and the last character ends the call.
            for (end = open; end < text.size(); ++end) {
                if (text[end] == '(') ++depth;
                if (text[end] == ')' && --depth == 0) break;
            }
            if (end >= text.size()) return kMsgImportMissingClose;
            const std::string argument = text.substr(open + 1, end - open - 1);
            // The first comma parts file from column. A column such as V(1,2) therefore keeps its
            // own comma, while a file name can't contain one.
            const size_t comma = argument.find(',');
            if (comma == std::string::npos) return kMsgImportIllegal;
            call.file = ci_Trim(argument.substr(0, comma));
            call.name = ci_Trim(argument.substr(comma + 1));
        } else {
            size_t p = open + 1;
            if (!ci_Quoted(text, p, call.file)) {
                faultArgument = "\"";
                return kMsgImportExpecting;
            }
            if (p >= text.size() || text[p] != ',') {
                faultArgument = ",";
                return kMsgImportExpecting;
            }
            ++p;
            if (!ci_Quoted(text, p, call.name)) {
                faultArgument = "\"";
                return kMsgImportExpecting;
            }
            if (p >= text.size() || text[p] != ')') return kMsgImportMissingClose;
            // `end` is the closing parenthesis, as in the other branch, so the replacement below
            // serves both.
            end = p;
            call.file = ci_Trim(call.file);
            call.name = ci_Trim(call.name);
        }
        if (call.file.empty() || call.name.empty()) return kMsgImportIllegal;
        // The name stays, followed by a blank, as the symbol that reads the value.
        text.replace(at + nameLength, end + 1 - (at + nameLength), " ");
        calls.push_back(call);
    }
    return 0;
}

void InstallCurveImportCalls() {
    RegisterMessages(kCurveImportRows, static_cast<int>(sizeof kCurveImportRows / sizeof kCurveImportRows[0]));
    // The parser is a static object, so its address stays valid for as long as the program runs.
    InstallCurveImports(&ci_parser);
}

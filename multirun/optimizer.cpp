/*
 * Searches for the parameter values that best meet a problem's criteria, using Powell's
 * direction-set method with a circuit simulation as the objective. OptimizerRun::Start saves the
 * kind's stepping settings, prepares rows and criteria, then hands the run to PowellMinimizer,
 * which calls back into Evaluate for each trial. Evaluate writes the point into the stepping
 * records as one-value lists, simulates, and adds the criteria into one number to minimise; a
 * trial that breaks a bound or constraint yields kOutOfRange instead. The best measured point is
 * remembered for the whole run, so a stop still leaves a usable result. The remaining code keeps
 * the problems in the circuit file and the tolerances in the settings file.
 */
#include "multirun/optimizer.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/rundriver.h"
#include "analysis/runprep.h"
#include "analysis/session.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/sectionfile.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "core/stringarray.h"
#include "devices/temperature.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "engine/acrun.h"
#include "engine/newton.h"
#include "engine/transfer.h"
#include "expr/compiled.h"
#include "expr/evaluate.h"
#include "models/modeltypes.h"
#include "plots/curvefunctions.h"
#include "plots/g2ddoc.h"
#include "multirun/perfexpr.h"

namespace multirun {

namespace {

// ---- texts ---------------------------------------------------------------------------------

std::string opt_Upper(std::string text) {
    // toupper is undefined for negative char values, so each byte passes through unsigned char
    // first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool opt_Same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

std::string opt_Text(const char* text) { return text ? std::string(text) : std::string(); }

// Each text is taken by reference so that FreeString receives the address of the record's own
// pointer, not of a copy. Device -1 stands for no device.
void opt_ClearRecord(StepVariable& record) {
    for (char*& text : record.texts) FreeString(&text);
    record.flags = 0;
    record.device = -1;
}

// Texts are duplicated through SetString, one by one. A null text in the source frees the target's
// text instead of setting an empty one, so "not given" survives the copy.
void opt_CopyRecord(StepVariable& to, const StepVariable& from) {
    for (int i = 0; i < 5; ++i) {
        if (from.texts[i])
            SetString(&to.texts[i], from.texts[i]);
        else
            FreeString(&to.texts[i]);
    }
    to.flags = from.flags;
    to.device = from.device;
}

// Sixteen significant digits keep a trial value close to the double while 0.1 still prints as
// "0.1". The buffer holds the longest such text, sign and exponent included.
std::string opt_Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.16g", value);
    return text;
}

// The top-level arguments of a text that is exactly one call of `name`; empty
// when it is not (or has no arguments).
std::vector<std::string> opt_SingleCallArguments(const std::string& text, const char* name) {
    // Blanks are dropped everywhere first, so the name test and the bracket positions below can
    // work on fixed indexes: t[n] has to be the opening bracket and the last character the closing
    // one.
    std::string t;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) t += c;
    const size_t n = std::strlen(name);
    if (t.size() < n + 2 || strncasecmp(t.c_str(), name, n) != 0 || t[n] != '(' || t.back() != ')') return {};
    std::vector<std::string> args;
    int depth = 0;
    std::string current;
    for (size_t i = n + 1; i + 1 < t.size(); ++i) {
        const char c = t[i];
        if (c == '(') ++depth;
        // "Y_Level(a,1,1,2)+f(3)" passes the name and last-character tests, but its first ")"
        // takes depth to -1 before the end, so it is not taken for a single call.
        if (c == ')' && --depth < 0) return {};  // the call closes before the end
        // A comma splits arguments only outside inner brackets: "Y_Level(V(1,2),1,1,5)" gives four
        // arguments, the first being "V(1,2)".
        if (c == ',' && depth == 0) {
            args.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (depth != 0) return {};
    args.push_back(current);
    return args;
}

// The X Level of a criterion that is one Y_Level call.
bool opt_YLevelX(const std::string& text, double& x) {
    const std::vector<std::string> args = opt_SingleCallArguments(text, "Y_Level");
    // The X level is the fourth argument, and a call with any other number of arguments does not
    // qualify. The level must also evaluate without error to a finite number, since callers use it
    // as a frequency or a marker position.
    if (args.size() != 4) return false;
    int error = 0;
    x = EvaluateNumericText(args[3].c_str(), &error, 0);
    return error == 0 && std::isfinite(x);
}

}  // namespace

// ---- the parameter reference ---------------------------------------------------------------

void ParseOptimizerParamText(const std::string& text, StepVariable& record) {
    // Clearing first means nothing of an earlier row survives in the record. "DEC PARAM GAIN" then
    // gives the flags On, Log and Symbolic with texts[0] "GAIN"; "*R1" gives Linear and Component
    // without On, texts[0] "R1" and texts[1] "VALUE".
    opt_ClearRecord(record);
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool enabled = true;
    if (at < text.size() && text[at] == '*') {
        enabled = false;
        ++at;
    }
    // A leading "*" only withholds kStepOn. The rest is still parsed, so a disabled row can be
    // composed back into its text.
    if (enabled) record.flags |= kStepOn;
    StringArray tokens;
    if (SplitLineToArray(tokens, text.c_str() + at, false) != 0) return;
    const int count = tokens.TokenCount();
    int name = 0;
    record.flags |= kStepLinear;
    // DEC and OCT both end as kStepLog, and ComposeOptimizerParamText writes that flag as DEC, so
    // an OCT row comes back as DEC. LIN merely confirms the default.
    if (count > 0 && (opt_Same(tokens.Token(0), "DEC") || opt_Same(tokens.Token(0), "OCT"))) {
        record.flags = (record.flags & ~kStepLinear) | kStepLog;
        name = 1;
    } else if (count > 0 && opt_Same(tokens.Token(0), "LIN")) {
        name = 1;
    }
    if (name >= count) {
        // A row with nothing after its optional keyword counts as a component with no texts set.
        record.flags |= kStepComponent;
        return;
    }
    // Gives the token between a "(" at `open` and a ")" two tokens on, or null: for the tokens NPN
    // Q2MOD ( BF ) it is BF. On null a model row leaves texts[1] unset, while a part row falls
    // back to VALUE.
    auto parenthesised = [&](int open) -> const char* {
        if (open + 2 < count + 1 && std::strcmp(tokens.Token(open), "(") == 0 &&
            std::strcmp(tokens.Token(open + 2), ")") == 0)
            return tokens.Token(open + 1);
        return nullptr;
    };
    if (opt_Same(tokens.Token(name), "PARAM")) {
        record.flags |= kStepSymbolic;
        SetString(&record.texts[0], tokens.Token(name + 1));
        return;
    }
    // The order of tests decides how a word is read: PARAM first, then a model type name, and only
    // then a part. A part whose name equals a model type is therefore read as a model.
    const std::string word = opt_Upper(tokens.Token(name));
    if (FindModelTypeByName(word.c_str()) != kModelNone) {
        record.flags |= kStepModel;
        // Type and model name share texts[0], as in "NPN Q2MOD", which is why composing a model
        // row needs no separate type.
        SetString(&record.texts[0], (word + " " + tokens.Token(name + 1)).c_str());
        if (const char* parameter = parenthesised(name + 2)) SetString(&record.texts[1], parameter);
        return;
    }
    record.flags |= kStepComponent;
    SetString(&record.texts[0], word.c_str());
    const char* parameter = parenthesised(name + 1);
    SetString(&record.texts[1], parameter ? parameter : "VALUE");
}

// Turns a record back into the text that ParseOptimizerParamText reads. Linear stepping and a
// VALUE parameter are the parser's defaults and are left out, so "LIN R1(VALUE)" comes back as
// "R1".
std::string ComposeOptimizerParamText(const StepVariable& record) {
    std::string text;
    if (!(record.flags & kStepOn)) text += "*";
    if (record.flags & kStepLog) text += "DEC ";
    const std::string name = opt_Text(record.texts[0]);
    const std::string parameter = opt_Text(record.texts[1]);
    if (record.flags & kStepSymbolic) {
        text += "PARAM " + name;
    } else if (record.flags & kStepModel) {
        text += name + "(" + parameter + ")";
    } else {
        text += name;
        if (!opt_Same(parameter.c_str(), "VALUE")) text += "(" + parameter + ")";
    }
    return text;
}

// ---- the circuit file ----------------------------------------------------------------------

namespace {

// Whether a problem holds anything a new one does not.
bool opt_Holds(const OptimizerProblem& problem) {
    // A new problem has exactly kOptimizerRowsShown rows of each sort, so a different row count is
    // content in itself, even when the extra rows are blank.
    if (problem.Method != kOptimizeStandardPowell || problem.UpdatePlot || !problem.MethodText.empty() ||
        !problem.OtherKeys.empty() ||
        problem.Params.size() != static_cast<size_t>(kOptimizerRowsShown) ||
        problem.Criteria.size() != static_cast<size_t>(kOptimizerRowsShown))
        return true;
    for (const OptimizerParam& p : problem.Params)
        if (!p.ParamText.empty() || !p.LowText.empty() || !p.HighText.empty() || !p.StepText.empty()) return true;
    for (const OptimizerCriterion& c : problem.Criteria)
        if (c.Kind != kCriterionNone || !c.FunctionText.empty() || !c.ToText.empty()) return true;
    for (const std::string& c : problem.Constraints)
        if (!c.empty()) return true;
    return false;
}

int opt_WriteSections(CircuitFile& file, AnalysisSettings& settings) {
    // Formats before 7.00 get no section, and this is a success, not an error.
    if (file.version < kCirVersion700) return 0;
    // A circuit that was never analysed nor given a problem saves as it was
    // read: no sections of defaults.
    bool holds = std::strcmp(settings.optimizerFormat.text, Prefs().optimizeFormat.text) != 0;
    for (const OptimizerProblem& problem : settings.optimizer) holds = holds || opt_Holds(problem);
    if (!holds && !file.document->analysisDocument) return 0;
    // The number format gets a section of its own, ahead of the problems. The reader accepts
    // FORMAT without a preceding ANALYSIS key, unlike the keys of a problem.
    file.WriteSectionHeader("Optimize");
    file.WriteKey("Format", settings.optimizerFormat.text);
    const bool current = file.version >= kCirVersion800;
    // For a format before 8.00 only the first three kinds are written, and they are written
    // whether or not they hold anything, because the content test below applies only when
    // `current` is set.
    const int kinds = current ? kAnalysisKindCount : 3;
    for (int kind = 0; kind < kinds; ++kind) {
        const OptimizerProblem& problem = settings.optimizer[kind];
        // A problem read for a kind the circuit keeps no limits of is kept too.
        if (current && !KindWritten(settings.kinds[kind]) && !opt_Holds(problem)) continue;
        file.WriteSectionHeader("Optimize");
        // The analysis key has to lead: opt_ReadSection ignores a problem's keys until it knows
        // which kind they belong to.
        file.WriteAnalysisKey(kind);
        for (size_t i = 0; i < problem.Params.size(); ++i) {
            const OptimizerParam& p = problem.Params[i];
            const int index = static_cast<int>(i);
            // Blank texts are left out and the index goes into the key, so rows 0 and 2 keep their
            // places although nothing is written for row 1.
            if (!p.ParamText.empty()) file.WriteIndexedKey("Find", index, p.ParamText.c_str());
            if (!p.LowText.empty()) file.WriteIndexedKey("Low", index, p.LowText.c_str());
            if (!p.HighText.empty()) file.WriteIndexedKey("High", index, p.HighText.c_str());
            if (!p.StepText.empty()) file.WriteIndexedKey("Step", index, p.StepText.c_str());
        }
        for (int c = 0; c < kOptimizerConstraintCount; ++c)
            if (!problem.Constraints[c].empty()) file.WriteIndexedKey("Constraint", c, problem.Constraints[c].c_str());
        // Kind indexes this array, so the names must stay in the order of the values 0 to 2. A
        // kind outside that range writes no That key.
        static const char* const kKindNames[] = {"Minimizes", "Maximizes", "Equates"};
        for (size_t j = 0; j < problem.Criteria.size(); ++j) {
            const OptimizerCriterion& c = problem.Criteria[j];
            const int index = static_cast<int>(j);
            if (c.Kind >= 0 && c.Kind < 3) file.WriteIndexedKey("That", index, kKindNames[c.Kind]);
            if (!c.FunctionText.empty()) file.WriteIndexedKey("Function", index, c.FunctionText.c_str());
            if (!c.ToText.empty()) file.WriteIndexedKey("To", index, c.ToText.c_str());
        }
        // A method name the reader did not know goes back as it came, as long as the method is
        // still the standard one. Once Stepping Powell is chosen, that text gives way to the
        // chosen method.
        if (!problem.MethodText.empty() && problem.Method == kOptimizeStandardPowell)
            file.WriteKey("Method", problem.MethodText.c_str());
        else
            file.WriteKey("Method", problem.Method == kOptimizeStandardPowell   ? "Standard_Powell"
                                    : problem.Method == kOptimizeSteppingPowell ? "Stepping_Powell"
                                                                                : "");
        if (current) file.WriteBoolKey("Update_Plot", problem.UpdatePlot != 0);
        // Keys the reader did not recognise follow under their spelling from the file.
        for (const auto& [key, value] : problem.OtherKeys) file.WriteKey(key.c_str(), value.c_str());
    }
    return file.error;
}

int opt_ReadSection(CircuitFile& file, AnalysisSettings& settings) {
    OptimizerProblem* problem = nullptr;
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadLongEntry()) {
        // The key as written, for a key kept unread.
        std::string written = file.lineBuffer ? file.lineBuffer : "";
        // The comparisons below use upper-case names, so the file's own spelling is copied out
        // before the line is split. Without an "=" the whole line is kept as the key.
        written = written.substr(0, written.find('='));
        while (!written.empty() && (written.back() == ' ' || written.back() == '\t')) written.pop_back();
        // On a blank text find_first_not_of returns npos; the min turns that into the full length,
        // so erase stays in range.
        written.erase(0, std::min(written.size(), written.find_first_not_of(" \t")));
        file.SplitLineBuffer(key, value);
        int index = 0;
        if (std::strcmp(key, "FORMAT") == 0) {
            ParseFormatSpec(&settings.optimizerFormat, value);
        } else if (std::strcmp(key, "ANALYSIS") == 0) {
            const int kind = FindAnalysisName(value);
            // An unknown analysis name sets the pointer to null, so the keys after it are skipped
            // instead of landing in the previous kind's problem.
            problem = kind >= 0 && kind < kAnalysisKindCount ? &settings.optimizer[kind] : nullptr;
        } else if (!problem) {
            continue;
        } else if (ParseIndexedKey(key, "THAT", index) == 0 && index >= 0) {
            // Indexes past the limits are dropped: a file may name any number.
            if (!problem->EnsureCriterion(index)) continue;
            // The reference is taken only after EnsureCriterion has made sure of the row. A word
            // that is none of the four leaves the kind as it was.
            int32_t& kind = problem->Criteria[static_cast<size_t>(index)].Kind;
            if (opt_Same(value, "Maximizes")) kind = kCriterionMaximizes;
            else if (opt_Same(value, "Minimizes")) kind = kCriterionMinimizes;
            else if (opt_Same(value, "Equates")) kind = kCriterionEquates;
            else if (opt_Same(value, "None")) kind = kCriterionNone;
        } else if (ParseIndexedKey(key, "FUNCTION", index) == 0 && index >= 0) {
            if (problem->EnsureCriterion(index)) problem->Criteria[static_cast<size_t>(index)].FunctionText = value;
        } else if (ParseIndexedKey(key, "TO", index) == 0 && index >= 0) {
            if (problem->EnsureCriterion(index)) problem->Criteria[static_cast<size_t>(index)].ToText = value;
        } else if (std::strcmp(key, "UPDATE_PLOT") == 0) {
            problem->UpdatePlot = IsTrueText(value) ? 1 : 0;
        } else if (std::strcmp(key, "METHOD") == 0) {
            // Any earlier unknown method text is dropped first, so of several METHOD lines the
            // last one counts. An unknown name is kept in MethodText and leaves Method unchanged.
            problem->MethodText.clear();
            if (opt_Same(value, "Stepping_Powell")) problem->Method = kOptimizeSteppingPowell;
            else if (opt_Same(value, "Standard_Powell")) problem->Method = kOptimizeStandardPowell;
            else problem->MethodText = value;
        } else if (ParseIndexedKey(key, "CONSTRAINT", index) == 0) {
            // An index past the fixed constraint slots is dropped here and does not reach the
            // unrecognised keys.
            if (index >= 0 && index < kOptimizerConstraintCount) problem->Constraints[index] = value;
        } else {
            // k picks both the key name and the field, so this array and `fields` below must keep
            // the same order.
            static const char* const kParamKeys[] = {"FIND", "LOW", "HIGH", "STEP"};
            // Set as soon as a key has a parameter name and a valid index, even if the row is past
            // the limit. Such a row is dropped and not kept among OtherKeys, which is itself
            // capped.
            bool known = false;
            for (int k = 0; k < 4 && !known; ++k) {
                if (ParseIndexedKey(key, kParamKeys[k], index) != 0 || index < 0) continue;
                // Rows past the limit are dropped like criteria past theirs.
                known = true;
                if (!problem->EnsureParam(index)) break;
                OptimizerParam& p = problem->Params[static_cast<size_t>(index)];
                std::string* fields[] = {&p.ParamText, &p.LowText, &p.HighText, &p.StepText};
                *fields[k] = value;
            }
            // What a later or earlier version wrote goes back into the file as it came.
            if (!known && problem->OtherKeys.size() < kMaxOptimizerCriteria) problem->OtherKeys.emplace_back(written, value);
        }
    }
    return file.error;
}

// The one set of optimizer settings shared by the dialog-facing accessors, the settings file and
// the runs. Its numbers follow its texts only after EvaluateOptimizerSettings has been called.
OptimizerSettings opt_settings;

}  // namespace

int SerializeOptimizeSection(CircuitFile& file) {
    // Without a document, or when the load skips windows, writing produces nothing, but reading
    // must still move past the section, which is why that path ends in SkipSection.
    const bool skip = (file.loadFlags & kLoadSkipWindows) != 0 || file.document == nullptr;
    if (file.IsWriting()) {
        AnalysisSettings* settings = skip ? nullptr : CircuitAnalysisSettings(file.document);
        return settings ? opt_WriteSections(file, *settings) : 0;
    }
    AnalysisSettings* settings = skip ? nullptr : EnsureAnalysisSettings(file.document);
    if (!settings) return file.SkipSection();
    return opt_ReadSection(file, *settings);
}

// ---- the settings --------------------------------------------------------------------------

OptimizerSettings& CurrentOptimizerSettings() { return opt_settings; }

// Replaces texts and numbers together with the type's defaults. The startup step calls
// EvaluateOptimizerSettings right after it, so that the numbers match the default texts.
void ResetOptimizerSettings() { opt_settings = OptimizerSettings(); }

// Derives the three numbers from their texts without showing a message for a bad text. Start calls
// this as well, so a text edited since the last run takes effect in the next one.
void EvaluateOptimizerSettings() {
    auto quiet = [](const std::string& text) {
        int error = 0;
        return EvaluateNumericText(text.c_str(), &error, 0);
    };
    opt_settings.tolerance = quiet(opt_settings.tolText);
    opt_settings.percentTolerance = quiet(opt_settings.percentTolText);
    opt_settings.rangeFactor = quiet(opt_settings.rangeFactorText);
}

int SerializeOptimizerSettings(SectionFile& file) {
    // Texts and keys are paired by position and must be kept in the same order. A key absent from
    // the file leaves its text as it was.
    std::string* texts[] = {&opt_settings.tolText, &opt_settings.percentTolText, &opt_settings.rangeFactorText};
    static const char* const kKeys[] = {"TOL", "PERCENTTOL", "INITIALRANGEFACTOR"};
    if (file.IsWriting()) {
        for (int k = 0; k < 3; ++k) file.WriteKey(kKeys[k], texts[k]->c_str());
    } else {
        char* key = nullptr;
        char* value = nullptr;
        while (file.ReadKeyLine(key, value))
            for (int k = 0; k < 3; ++k)
                if (std::strcmp(key, kKeys[k]) == 0) *texts[k] = value;
    }
    EvaluateOptimizerSettings();
    return file.error;
}

// Hooks the two serializers into the circuit file and the settings file. The startup step puts
// usable defaults in place, so a run does not depend on a settings section having been read.
void InstallOptimizer() {
    SetCircuitSectionRoutine(kSecOptimize, SerializeOptimizeSection);
    RegisterSettingsSection("Optimizer Settings", SerializeOptimizerSettings);
    StartupSteps().Add(StartupPhase::kDefaults, "multirun: optimizer settings", [] {
        ResetOptimizerSettings();
        EvaluateOptimizerSettings();
        return 0;
    });
}

// ---- Powell --------------------------------------------------------------------------------

namespace {

// The golden ratio is the growth factor of the bracketing steps. The next constant is 2 minus this
// one, the share of the longer part of an interval that a golden section step covers.
constexpr double kGold = 1.618034;
constexpr double kGoldSection = 0.381966;
// A parabolic extrapolation may go at most this many times the distance from b to c beyond b.
constexpr double kBracketLimit = 100.0;
// Keeps the parabola's denominator away from zero when the three points lie on a straight line.
constexpr double kTiny = 1e-20;
// The line search needs its minimum only to about one percent of the step factor, since each
// evaluation can cost a whole simulation and later passes refine the point. The floor below takes
// over where that factor is near zero.
constexpr double kBrentTolerance = 0.01;
constexpr double kBrentFloor = 1e-10;
constexpr int kBrentIterations = 100;

double opt_Sign(double magnitude, double sign) { return sign >= 0 ? std::fabs(magnitude) : -std::fabs(magnitude); }

}  // namespace

// Evaluate may pull an entry back to its bound in the vector it is given. Passing scratch_ keeps
// base_ and direction_ as MinimizeAlongDirection set them, so one trial cannot bend the line for
// the next.
double PowellMinimizer::EvaluateAlongLine(double t) {
    scratch_.resize(base_.size());
    for (size_t j = 0; j < base_.size(); ++j) scratch_[j] = base_[j] + t * direction_[j];
    return f_.Evaluate(scratch_);
}

// Steps downhill until the value rises again. Leaving normally, b lies between a and c and fb is
// above neither fa nor fc. The incoming c is ignored. If a working value reaches kOutOfRange or is
// not a number, the search ends early with the points it has, and LineMinimize then works on
// those.
void PowellMinimizer::BracketMinimum(double& a, double& b, double& c, double& fa, double& fb, double& fc) {
    fa = EvaluateAlongLine(a);
    fb = EvaluateAlongLine(b);
    // The walk has to go downhill from a to b. With a=0, b=1, fa=2 and fb=5 the two change places,
    // and c becomes 0 + 1.618034 * (0 - 1) = -1.618034, on the other side of the start.
    if (fb > fa) {
        std::swap(a, b);
        std::swap(fa, fb);
    }
    c = b + kGold * (b - a);
    fc = EvaluateAlongLine(c);
    while (fb > fc) {
        const double r = (b - a) * (fb - fc);
        const double q = (b - c) * (fb - fa);
        const double d = q - r;
        const double s = d > 0 ? std::max(std::fabs(d), kTiny) : -std::max(std::fabs(d), kTiny);
        // u is the lowest point of the parabola through the three points. For (t-2)^2 with a=0,
        // b=1, c=2.618034: r=0.618034, q=4.854102 and s=4.236068, so u = 1 + 8.472136/8.472136 =
        // 2, the true minimum.
        double u = b - ((b - c) * q - (b - a) * r) / (2.0 * s);
        const double ulim = b + kBracketLimit * (c - b);
        // The objective is kOutOfRange outside the bounds: nothing to expand into.
        for (double v : {a, b, c, fa, fb, fc, r, q, u, ulim})
            if (!(std::fabs(v) < kOutOfRange)) return;
        double fu = 0;
        // u lies between b and c. If it is lower than c, the minimum is between b and c; if it is
        // higher than b, it is between a and u. Either way the bracket is complete.
        if ((b - u) * (u - c) > 0) {
            fu = EvaluateAlongLine(u);
            if (fu < fc) {
                a = b;
                b = u;
                fa = fb;
                fb = fu;
                return;
            }
            if (fu > fb) {
                c = u;
                fc = fu;
                return;
            }
            // The parabola settled nothing, so the walk goes on with a plain golden step past c.
            u = c + kGold * (c - b);
            fu = EvaluateAlongLine(u);
        } else if ((c - u) * (u - ulim) > 0) {
            // u lies beyond c but within the limit. If the value is still falling there, the
            // points move up by one and another golden step is tried, so that the shift at the end
            // of the loop sees a new point.
            fu = EvaluateAlongLine(u);
            if (fu < fc) {
                b = c;
                c = u;
                u = c + kGold * (c - b);
                fb = fc;
                fc = fu;
                fu = EvaluateAlongLine(u);
            }
        } else if ((u - ulim) * (ulim - c) >= 0) {
            // An extrapolation past the limit is cut back to the limit itself.
            u = ulim;
            fu = EvaluateAlongLine(u);
        } else {
            // What remains is a parabola pointing back uphill, past b; it is ignored in favour of
            // a golden step.
            u = c + kGold * (c - b);
            fu = EvaluateAlongLine(u);
        }
        // Drops the oldest point and keeps the three newest, still in order along the line.
        a = b;
        b = c;
        c = u;
        fa = fb;
        fb = fc;
        fc = fu;
    }
}

// Brent's method: a parabola through the three best points where that is trustworthy, a golden
// section step otherwise. Between steps a and b enclose the minimum, x is the best point, w the
// second best and v the previous w. The bracket may come in either direction, hence the min and
// max.
double PowellMinimizer::LineMinimize(double ax, double bx, double cx, double tol, double& xmin) {
    double a = std::min(ax, cx), b = std::max(ax, cx);
    double x = bx, w = bx, v = bx;
    double fx = EvaluateAlongLine(x);
    double fw = fx, fv = fx;
    // d is the latest step and e the one before it. With e at 0 the first iteration cannot use a
    // parabola, which would need three different points.
    double d = 0, e = 0;
    for (int iteration = 0; iteration < kBrentIterations; ++iteration) {
        const double xm = 0.5 * (a + b);
        // The tolerance grows with x, and the floor keeps it above zero when the minimum is at x =
        // 0.
        const double tol1 = tol * std::fabs(x) + kBrentFloor;
        const double tol2 = 2.0 * tol1;
        // Ends once both ends of the interval are within tol2 of x. With a=0.99, b=1.01, x=1 and
        // tol=0.01, tol2 is about 0.02 and the test reads 0 <= 0.02 - 0.01.
        if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) {
            xmin = x;
            return fx;
        }
        bool golden = true;
        if (std::fabs(e) > tol1) {
            const double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            // The sign is moved from q into p, so the checks below can compare without dividing.
            if (q > 0) p = -p;
            q = std::fabs(q);
            const double before = e;
            e = d;
            // The parabola is used only if its step is under half the step before last and lands
            // strictly inside a and b. With q at 0 the first comparison holds, so p / q is not
            // reached.
            if (!(std::fabs(p) >= std::fabs(0.5 * q * before) || p <= q * (a - x) || p >= q * (b - x))) {
                golden = false;
                d = p / q;
                const double u = x + d;
                // Too close to an end, the step becomes the smallest useful one, directed at the
                // middle of the interval.
                if (u - a < tol2 || b - u < tol2) d = opt_Sign(tol1, xm - x);
            }
        }
        if (golden) {
            // The step goes into the longer part. With a=0, b=1 and x=0.25, e is 0.75 and d about
            // 0.286, so the next point is near 0.536.
            e = x >= xm ? a - x : b - x;
            d = kGoldSection * e;
        }
        // Moves smaller than tol1 are widened to it, because two values that close together say
        // nothing useful about the slope.
        const double u = std::fabs(d) >= tol1 ? x + d : x + opt_Sign(tol1, d);
        const double fu = EvaluateAlongLine(u);
        // A value equal to the best also moves x. The old best becomes an end of the interval,
        // since the minimum now lies on the side of u.
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            v = w;
            w = x;
            x = u;
            fv = fw;
            fw = fx;
            fx = fu;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            // A worse point still narrows the interval. It replaces w or v also when these
            // coincide with a better point, as all three do at the start, so that the parabola
            // gets three distinct points.
            if (fu <= fw || w == x) {
                v = w;
                w = u;
                fv = fw;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    // Running out of iterations still returns the best point, but the flag makes Minimize finish
    // after the current pass.
    lineLimit_ = true;
    xmin = x;
    return fx;
}

// Both arguments change: p moves to the minimum on the line and xi shrinks or grows to the
// displacement made. For xi = -5 and a minimum at t = 0.4, xi becomes -2 and p moves by -2.
double PowellMinimizer::MinimizeAlongDirection(std::vector<double>& p, std::vector<double>& xi) {
    base_ = p;
    direction_ = xi;
    // t = 0 is the present point and t = 1 one full direction away; c is filled in by
    // BracketMinimum.
    double a = 0, b = 1, c = 0, fa = 0, fb = 0, fc = 0;
    BracketMinimum(a, b, c, fa, fb, fc);
    double xmin = 0;
    const double fret = LineMinimize(a, b, c, kBrentTolerance, xmin);
    for (size_t j = 0; j < p.size(); ++j) {
        xi[j] *= xmin;
        p[j] += xi[j];
    }
    // The analysis and the displays then show the point reached.
    f_.Evaluate(p);
    // This is the value the line search found; the result of the repeated evaluation above is not
    // used.
    return fret;
}

// Each row of xi is a direction, and a pass minimises along every one in turn. p ends at the point
// reached. The result is kRunStopped after a stop and 0 otherwise, including when the pass limit
// ends the search, so 0 alone does not prove convergence.
int PowellMinimizer::Minimize(std::vector<double>& p, std::vector<std::vector<double>>& xi, double ftol, int& passes) {
    const size_t n = p.size();
    lineLimit_ = false;
    double fret = f_.Evaluate(p);
    std::vector<double> pt = p, ptt(n), xit(n);
    passes = 1;
    for (;;) {
        const double fp = fret;
        int ibig = -1;
        double del = 0;
        for (size_t i = 0; i < n; ++i) {
            // The search scales the direction it is given, so it works on a copy and the stored
            // set stays unchanged.
            xit = xi[i];
            const double fptt = fret;
            fret = MinimizeAlongDirection(p, xit);
            if (f_.PollStop()) return kRunStopped;
            // Remembers the direction with the largest change, the candidate for replacement
            // below. If no direction changed anything, ibig stays -1.
            if (std::fabs(fptt - fret) > del) {
                del = std::fabs(fptt - fret);
                ibig = static_cast<int>(i);
                // MinimizeAlongDirection has just evaluated p, so StoreOptimizedValues can
                // recognise it as the last measured point.
                f_.LargestDecrease(p);
            }
        }
        // Compares the change over the pass with the average size of the values: from 100 to 99.5
        // with ftol 0.01 gives 1 <= 1.995 and ends. The "<=" also ends the search when both values
        // are 0.
        if (lineLimit_ || 2.0 * std::fabs(fp - fret) <= ftol * (std::fabs(fp) + std::fabs(fret))) {
            f_.Evaluate(p);
            return 0;
        }
        for (size_t j = 0; j < n; ++j) {
            // Looks one more pass-length ahead: with pt=1 and p=3 the trial point is 5 and the
            // mean direction 2. pt is overwritten last because the two lines before it need the
            // old start.
            ptt[j] = 2.0 * p[j] - pt[j];
            xit[j] = p[j] - pt[j];
            pt[j] = p[j];
        }
        const double fptt = f_.Evaluate(ptt);
        if (f_.PollStop()) return kRunStopped;
        if (fptt < fp && ibig >= 0) {
            // Powell's test for taking up the mean direction. With fp=10, fret=4 and fptt=3, del=5
            // gives 10*1 - 5*49 = -235 and the direction is replaced; del=2 gives 10*16 - 2*49 =
            // 62 and the old set stays.
            const double t = 2.0 * (fp - 2.0 * fret + fptt) * (fp - fret - del) * (fp - fret - del) -
                             del * (fp - fptt) * (fp - fptt);
            if (t < 0) {
                fret = MinimizeAlongDirection(p, xit);
                // The mean direction takes the place of the one that brought the largest decrease.
                // That one is already a large part of it, and keeping both would make the
                // directions nearly dependent.
                xi[static_cast<size_t>(ibig)] = xit;
            }
        }
        if (f_.CloseEnough()) return 0;
        if (passes >= kPowellMaxPasses) return 0;
        ++passes;
    }
}

// ---- the run -------------------------------------------------------------------------------

// The stepping records, switches and AC frequency settings of the kind as
// they were before the run; put back when this ends, on every path.
struct OptimizerRun::SavedStepping {
    AnalysisSettings& settings;
    int kind;
    StepVariable records[kStepRecordCount];
    int32_t sweepType = 0, optionWord = 0;
    std::string frequencyText;
    SteppingSuspension suspension;

    // The copies are made before Suspend, and the destructor puts them back before Restore, so
    // saving and restoring run in opposite order.
    SavedStepping(AnalysisSettings& s, int k) : settings(s), kind(k) {
        AnalysisKindSettings& limits = settings.kinds[kind];
        for (int i = 0; i < kStepRecordCount; ++i) opt_CopyRecord(records[i], limits.steps[i]);
        sweepType = limits.sweepType;
        optionWord = limits.optionWord;
        frequencyText = opt_Text(limits.limits[0]);
        suspension.Suspend(kind, &settings);
    }
    ~SavedStepping() {
        AnalysisKindSettings& limits = settings.kinds[kind];
        for (int i = 0; i < kStepRecordCount; ++i) {
            opt_CopyRecord(limits.steps[i], records[i]);
            // The copies own their texts through plain char pointers, so they are released by hand
            // once they have been copied back.
            opt_ClearRecord(records[i]);
        }
        limits.sweepType = sweepType;
        limits.optionWord = optionWord;
        // Only SetFrequencyList replaces this text, and only for AC, so other kinds are left
        // alone.
        if (kind == kAnalysisAc && opt_Text(limits.limits[0]) != frequencyText)
            SetString(&limits.limits[0], frequencyText.c_str());
        suspension.Restore();
    }
    SavedStepping(const SavedStepping&) = delete;
    SavedStepping& operator=(const SavedStepping&) = delete;
};

OptimizerRun::OptimizerRun(analysis::AnalysisSession& session, CG2DDoc& document, OptimizerDisplay& display)
    : session_(session), document_(document), display_(display) {}

// Defined here, where SavedStepping is a complete type, as the owning pointer's deleter requires.
OptimizerRun::~OptimizerRun() = default;

// Null until Start has found the settings. The methods that run inside Start dereference it
// without a test.
AnalysisKindSettings* OptimizerRun::KindSettings() const { return settings_ ? &settings_->kinds[kind_] : nullptr; }

// Only raises a flag. Evaluate then refuses further simulations, and the minimiser leaves at its
// next PollStop.
void OptimizerRun::RequestStop() { stop_ = true; }

// Fixes the point at which a Dynamic mode is solved, in place of the first entries of its limits.
// Start does not clear it, so it also holds for later runs of this object.
void OptimizerRun::UseDynamicPoint(double frequency, double temperature) {
    pointGiven_ = true;
    pointFrequency_ = frequency;
    pointTemperature_ = temperature;
}

// Runs a whole optimisation and returns only when it is over. A call made while one is in progress
// is refused. From the point where the stepping is saved there is no early return, so the clean-up
// at the end is reached after a failure too.
int OptimizerRun::Start() {
    if (running_) return kResultShown;
    kind_ = forcedKind_ >= 0 ? forcedKind_ : session_.kind;
    settings_ = EnsureAnalysisSettings(session_.document);
    if (!settings_ || !IsAnalysisKind(kind_)) return kResultNoMemory;
    operatingPoint_ = kind_ == kAnalysisDynamicDc || kind_ == kAnalysisDynamicAc;
    symbolsCompiled_ = false;
    acSolution_.clear();
    problem_ = &settings_->optimizer[kind_];
    running_ = true;
    stop_ = simulationFailed_ = applyEnabled_ = storedAny_ = haveBest_ = false;
    evaluations_ = simulations_ = passes_ = minimisations_ = 0;
    EvaluateOptimizerSettings();
    methodInUse_ = problem_->Method == kOptimizeSteppingPowell ? kOptimizeSteppingPowell : kOptimizeStandardPowell;
    // Must come before Prepare, which switches off the user's stepping and overwrites the records.
    saved_ = std::make_unique<SavedStepping>(*settings_, kind_);
    const int32_t suppressed = document_.PlotSuppressed;
    document_.PlotSuppressed = 1;
    rmsError_ = 0;
    display_.EnableControls(false);

    int rc = Prepare();
    if (rc == 0) {
        if (methodInUse_ == kOptimizeStandardPowell) {
            RunOptimization();
        } else {
            // The grid starts with the active rows at their Low. The loop tests at its end, so at
            // least one minimisation is made.
            for (OptimizerParam& p : problem_->Params)
                if (p.Active) p.StepPosition = p.Low;
            do {
                RunOptimization();
            } while (AdvanceStepGrid());
        }
        display_.ShowParamOptimizedValues();
        display_.ShowCriterionOptimizedValues();
        // The minimiser's own result is not passed on; a failed simulation arrives through this
        // flag. A stop by the user leaves rc at 0.
        if (simulationFailed_) rc = kResultShown;
    }
    FreeCompiled();
    // Puts the user's stepping records back before the circuit is compiled again below.
    saved_.reset();
    // The circuit is compiled with its own symbol values again.
    if (symbolsCompiled_) {
        symbolsCompiled_ = false;
        analysis::SessionRunScope scope(session_);
        if (const int built = analysis::RegenerateCircuit(session_)) {
            Reporter().Report(MessageRequest(built));
            rc = kResultShown;
        }
    }
    display_.EnableControls(true);
    document_.PlotSuppressed = suppressed;
    running_ = false;
    // Applying is offered only if a measured point was stored. A stopped run qualifies, because
    // its best point so far is kept.
    applyEnabled_ = rc == 0 && storedAny_;
    return rc;
}

int OptimizerRun::Prepare() {
    AnalysisKindSettings& limits = *KindSettings();
    // The records now carry trial values only, so stepping the user had switched on must not
    // multiply the runs.
    for (StepVariable& record : limits.steps) record.flags &= ~kStepOn;
    equatesMode_ = false;
    for (OptimizerCriterion& c : problem_->Criteria) {
        c.MarkerValid = 0;
        if (c.Kind == kCriterionEquates) {
            // One Equates criterion is enough to switch the whole problem, so the search can end
            // here.
            equatesMode_ = true;
            break;
        }
    }
    if (equatesMode_) {
        // Minimising a distance to a target and minimising a value cannot be weighed against each
        // other, so every criterion in use becomes Equates. This changes the problem itself, hence
        // the refreshed rows.
        for (OptimizerCriterion& c : problem_->Criteria)
            if (c.Kind != kCriterionNone) c.Kind = kCriterionEquates;
        display_.RefreshCriterionRows();
    }
    if (int rc = ValidateParams()) return rc;

    // At the operating point each criterion is compiled and measured once
    // per trial, while the solution is there (SolveOperatingPoint).
    if (operatingPoint_) {
        compiled_.clear();
    } else {
    // The criteria bind to the curves of the kind as a run builds them.
    document_.RunningKind = kind_;
    // Curves are built here only so that the criteria can be compiled and a bad one shown before
    // any simulation. They are cleared afterwards, and Evaluate compiles the criteria again after
    // each run.
    document_.ClearCurves();
    if (document_.PrepareCurves(false, false) != 0) return kResultShown;
    if (int rc = CompileCriteria()) return rc;
    SetFrequencyList();
    document_.ClearCurves();
    }

    for (size_t j = 0; j < problem_->Criteria.size(); ++j) {
        OptimizerCriterion& c = problem_->Criteria[j];
        c.HasFunction = c.FunctionText.empty() ? 0 : 1;
        c.OptimizedValue = 0;
        if (c.Kind == kCriterionEquates && c.HasFunction) {
            int error = 0;
            // Targets are evaluated once, before the first trial, and stay fixed for the whole
            // run.
            c.Target = EvaluateNumericText(c.ToText.c_str(), &error, 0);
            if (error) {
                Reporter().Report(MessageRequest(error).Row("Illegal To", c.ToText.c_str()));
                display_.ShowCriterionRow(static_cast<int>(j), 1);
                return kResultShown;
            }
        }
    }
    bestEquatesError_ = 0;
    firstStep_ = true;
    for (OptimizerParam& p : problem_->Params) p.OptimizedValue = p.StepPosition = p.CurrentValue = 0;
    return 0;
}

// Parameter row i uses stepping record i throughout, here, in Evaluate and in RunOptimization. The
// first bad number is reported, its field shown, and the run refused.
int OptimizerRun::ValidateParams() {
    AnalysisKindSettings& limits = *KindSettings();
    const size_t rows = std::min(problem_->Params.size(), static_cast<size_t>(kMaxOptimizerParams));
    for (size_t i = 0; i < rows; ++i) {
        OptimizerParam& p = problem_->Params[i];
        StepVariable& record = limits.steps[i];
        p.Active = 0;
        ParseOptimizerParamText(p.ParamText, record);
        size_t first = p.ParamText.find_first_not_of(" \t");
        // Blank rows and rows disabled with "*" stay inactive and take no place in the point the
        // minimiser works on.
        if (first == std::string::npos || p.ParamText[first] == '*') {
            record.flags &= ~kStepOn;
            continue;
        }
        // Missing bounds are written into the row's own texts, so the user sees them and they are
        // saved with the problem.
        if (p.LowText.empty()) p.LowText = "1e-12";
        if (p.HighText.empty()) p.HighText = "1e12";
        p.Active = 1;
        SetString(&record.texts[2], p.LowText.c_str());
        SetString(&record.texts[3], p.HighText.c_str());
        struct Bound {
            const std::string& text;
            double& value;
            const char* label;
            int field;
        };
        const bool stepping = methodInUse_ == kOptimizeSteppingPowell;
        Bound bounds[] = {{p.LowText, p.Low, "Illegal Low", 1}, {p.HighText, p.High, "Illegal High", 2}};
        for (const Bound& b : bounds) {
            int error = 0;
            // b is const, but its value member is a reference, so this still writes into p.Low or
            // p.High.
            b.value = EvaluateNumericText(b.text.c_str(), &error, 0);
            if (error) {
                Reporter().Report(MessageRequest(error).Row(b.label, b.text.c_str()));
                display_.ShowParamRow(static_cast<int>(i), b.field);
                return kResultShown;
            }
        }
        if (stepping) {
            if (p.StepText.empty()) {
                char text[40];
                // A missing step becomes a fifth of the range: Low 0 and High 10 give 2, and thus
                // the six positions 0, 2, 4, 6, 8 and 10.
                std::snprintf(text, sizeof text, "%g", (p.High - p.Low) * 0.2);
                p.StepText = text;
                display_.ShowParamRow(static_cast<int>(i), 3);
            }
            int error = 0;
            p.Step = EvaluateNumericText(p.StepText.c_str(), &error, 0);
            if (error) {
                Reporter().Report(MessageRequest(error).Row("Illegal Step", p.StepText.c_str()));
                display_.ShowParamRow(static_cast<int>(i), 3);
                return kResultShown;
            }
        }
        SetString(&record.texts[4], p.StepText.c_str());
    }
    return 0;
}

int OptimizerRun::CompileCriteria() {
    FreeCompiled();
    // Node and device names bind into the session's solution, as a run's own
    // expressions do: the compile runs inside the session's run state.
    analysis::SessionRunScope scope(session_);
    // If a run has already published its state, that state is used and left in place; only a state
    // published here is withdrawn again.
    const bool published = session_.RunState().solver.RealSolution != nullptr;
    if (!published) PublishRunState(session_.engine, false);
    // Covers the early returns as well. Being declared after `scope`, it is destroyed first, so
    // the withdrawal happens while the session's run state is still in force.
    struct Withdraw {
        const SimulatorState& state;
        bool keep;
        ~Withdraw() {
            if (!keep) WithdrawRunState(state);
        }
    } withdraw{session_.engine, published};
    // One slot per criterion, left null for a row without a kind or function, so that index j
    // means the same row here and in the problem.
    compiled_.resize(problem_->Criteria.size());
    for (size_t j = 0; j < problem_->Criteria.size(); ++j) {
        const OptimizerCriterion& c = problem_->Criteria[j];
        if (c.Kind == kCriterionNone || c.FunctionText.empty()) continue;
        // A criterion measures the finished run, so it may not read what only
        // a running analysis holds; the operating point of a Dynamic mode is
        // all there is to measure, and its values are read as they stand.
        const int rc = operatingPoint_ ? document_.CompileWholeRunText(c.FunctionText, kind_, compiled_[j])
                                       : document_.CompileMeasureText(c.FunctionText, -1, compiled_[j]);
        if (rc != 0 || !compiled_[j]) {
            display_.ShowCriterionRow(static_cast<int>(j), 0);
            return kResultShown;
        }
    }
    for (int k = 0; k < kOptimizerConstraintCount; ++k) {
        if (problem_->Constraints[k].empty()) continue;
        if (document_.CompileWholeRunText(problem_->Constraints[k], kind_, constraints_[k]) != 0) {
            // Constraints are passed to the display as negative rows: constraint 0 is -1,
            // constraint 1 is -2.
            display_.ShowCriterionRow(-1 - k, 0);
            return kResultShown;
        }
    }
    return 0;
}

// Does nothing outside a run or after a stop. If the criteria no longer compile, the run ends as
// if stopped, without being marked as a failed simulation.
void OptimizerRun::RecompileCriteria() {
    if (running_ && !stop_ && CompileCriteria() != 0) stop_ = true;
}

// compiled_ is emptied, whereas constraints_ has fixed slots that go back to null, which Evaluate
// takes as "no constraint".
void OptimizerRun::FreeCompiled() {
    for (auto& e : compiled_)
        if (e) FreeExpression(e.get());
    compiled_.clear();
    for (auto& e : constraints_) {
        if (e) FreeExpression(e.get());
        e.reset();
    }
}

// When every criterion in use is a Y_Level call, the AC analysis needs only the frequencies those
// calls read: X levels 1000 and 10000 give the list "1000,10000". A single criterion of another
// form leaves the sweep as it is. SavedStepping undoes the change.
void OptimizerRun::SetFrequencyList() {
    if (kind_ != kAnalysisAc) return;
    std::string list;
    for (const OptimizerCriterion& c : problem_->Criteria) {
        if (c.Kind == kCriterionNone) continue;
        double x = 0;
        if (!opt_YLevelX(c.FunctionText, x)) return;
        if (!list.empty()) list += ",";
        list += opt_Number(x);
    }
    if (list.empty()) return;
    AnalysisKindSettings& limits = *KindSettings();
    SetString(&limits.limits[0], list.c_str());
    limits.sweepType = 3;
}

// The objective function: simulates the circuit at x and returns the sum to minimise, or
// kOutOfRange for a point that must not win. It may alter x, and it records the best measured
// point as a side effect.
double OptimizerRun::Evaluate(std::vector<double>& x) {
    ++evaluations_;
    lastSimulated_ = false;
    AnalysisKindSettings& limits = *KindSettings();
    const bool standard = methodInUse_ == kOptimizeStandardPowell;
    size_t k = 0;
    for (size_t i = 0; i < problem_->Params.size() && i < static_cast<size_t>(kMaxOptimizerParams); ++i) {
        OptimizerParam& p = problem_->Params[i];
        if (!p.Active) continue;
        if (k >= x.size()) break;
        double& v = x[k++];
        // A value outside its bounds is pulled back to the bound in the caller's vector and the
        // trial ends without a simulation. lastSimulated_ stays false, so the point cannot be
        // stored as a result.
        if (v < p.Low) {
            v = p.Low;
            return kOutOfRange;
        }
        if (v > p.High) {
            v = p.High;
            return kOutOfRange;
        }
        StepVariable& record = limits.steps[i];
        SetString(&record.texts[2], opt_Number(v).c_str());
        // A list with a single value makes the ordinary stepping code put the trial value into the
        // circuit, so no part is edited here.
        record.flags = (record.flags & ~(kStepLog | kStepLinear)) | kStepList | kStepOn;
        // In Stepping mode this column shows the grid position instead, which KeepBestStep fills
        // in.
        if (standard) p.CurrentValue = v;
    }
    display_.ShowParamCurrentValues();
    // Once stopped nothing is simulated: the point must not look good.
    if (stop_) return kOutOfRange;
    ++simulations_;
    std::vector<double> measured;
    bool rejected = false;
    const int rc = operatingPoint_ ? SolveOperatingPoint(measured, rejected) : document_.RunSimulation(session_);
    if (rc != 0) {
        // Any failure ends the optimisation, but only one other than a stop by the user marks the
        // run as failed.
        stop_ = true;
        if (rc != kRunStopped) simulationFailed_ = true;
        return kOutOfRange;
    }
    if (rejected) return kOutOfRange;
    if (!operatingPoint_ && document_.IsRunStopRequested()) stop_ = true;
    // The run rebuilt the curves the criteria read.
    if (!operatingPoint_ && CompileCriteria() != 0) {
        stop_ = true;
        simulationFailed_ = true;
        return kOutOfRange;
    }
    for (const auto& constraint : constraints_) {
        if (!constraint) continue;
        ComplexNumber value{0, 0};
        int evaluated = 0;
        {
            CurveFunctionScope curves(document_);
            evaluated = EvaluateExpression(constraint.get(), &value, nullptr);
        }
        // A constraint rejects the point only when it evaluates properly and yields exactly 0.
        // Operating-point runs have already had their constraints tested in MeasureAtPoint.
        if (evaluated == 0 && value.re == 0) return kOutOfRange;
    }
    double measure = 0, total = 0;
    int count = 0;
    // A criterion measured as nothing (a level the run never reaches) would
    // read 0, a perfect match for an Equates 0: it fails instead, and the
    // point counts as out of range.
    MissingMeasureFails missing;
    for (size_t j = 0; j < problem_->Criteria.size(); ++j) {
        OptimizerCriterion& c = problem_->Criteria[j];
        if (c.Kind == kCriterionNone) continue;
        double value = 0;
        ComplexNumber result{0, 0};
        int evaluated = kResultShown;
        if (operatingPoint_ && j < measured.size()) {
            evaluated = 0;
            result.re = measured[j];
        } else if (j < compiled_.size() && compiled_[j]) {
            CurveFunctionScope curves(document_);
            evaluated = EvaluateExpression(compiled_[j].get(), &result, nullptr);
        }
        const bool compiled = j < compiled_.size() && compiled_[j];
        // One criterion that cannot be measured disqualifies the whole point, since a sum without
        // it could look better than it is.
        if (compiled && evaluated != 0) {
            c.CurrentValue = 0;
            return kOutOfRange;
        }
        if (evaluated == 0) {
            value = result.re;
            double markerX = 0;
            c.MarkerValid = opt_YLevelX(c.FunctionText, markerX) ? 1 : 0;
            if (c.MarkerValid) c.MarkerX = markerX;
            double contribution = 0;
            switch (c.Kind) {
            // The minimiser only goes down, so a value to maximise counts negatively: minimising 3
            // and maximising 5 add up to -2.
            case kCriterionMinimizes: contribution = value; break;
            case kCriterionMaximizes: contribution = -value; break;
            default: {
                // With value 4.5 and target 5, d is 0.5: 0.5 goes into the error measure and 0.25
                // into the sum. Extremely small or large distances are not squared, so the square
                // neither vanishes nor overflows.
                const double d = std::fabs(value - c.Target);
                ++count;
                measure += d;
                contribution = d > 1e-100 && d < 1e100 ? d * d : d;
            }
            }
            total += contribution;
        }
        // In Standard mode the latest value goes straight into the result column, and
        // StoreOptimizedValues overwrites it if the best point is stored instead. In Stepping mode
        // the column holds the best step so far, which KeepBestStep still needs for its
        // comparison.
        if (standard) c.OptimizedValue = value;
        c.CurrentValue = value;
    }
    // In Equates mode this is the mean distance times 100: distances 0.5 and 0.25 give 37.5.
    // CloseEnough compares it with the percent tolerance.
    errorMeasure_ = equatesMode_ && count > 0 ? measure / count * 100.0 : measure;
    if (standard) display_.ShowCriterionCurrentValues();
    // Set only here, past every rejection, so that together with lastPoint_ it proves that a point
    // was really measured.
    lastSimulated_ = true;
    lastPoint_ = x;
    // The best point is kept across all grid steps, not per minimisation. On a tie the newer point
    // wins.
    if (!haveBest_ || total <= bestValue_) {
        haveBest_ = true;
        bestValue_ = total;
        bestPoint_ = x;
        bestCriteria_.clear();
        // The values are kept with the point because later trials overwrite CurrentValue.
        for (const OptimizerCriterion& c : problem_->Criteria) bestCriteria_.push_back(c.CurrentValue);
    }
    return total;
}

// A stop is sticky: once seen, it stays set until the next Start.
bool OptimizerRun::PollStop() {
    if (display_.PollRunKeys()) stop_ = true;
    return stop_;
}

bool OptimizerRun::CloseEnough() const {
    // Applies in Equates mode only, and only when the latest evaluation was a real measurement;
    // after an out-of-range trial the error measure would be an old one.
    return equatesMode_ && lastSimulated_ && errorMeasure_ < CurrentOptimizerSettings().percentTolerance;
}

// Shows progress during a Standard run. Stepping mode skips it, since there a result is judged
// only when the step is complete.
void OptimizerRun::LargestDecrease(const std::vector<double>& p) {
    if (methodInUse_ != kOptimizeStandardPowell) return;
    StoreOptimizedValues(p);
    ComputeRmsError();
    display_.ShowParamOptimizedValues();
    display_.ShowCriterionOptimizedValues();
    display_.ShowErrors();
}

void OptimizerRun::StoreOptimizedValues(const std::vector<double>& x) {
    // Only a point whose run was simulated and measured is ever stored: after a
    // stop or an out-of-range trial the best measured point stands instead.
    const bool measured = lastSimulated_ && lastPoint_ == x;
    if (!measured && !haveBest_) return;
    const std::vector<double>& point = measured ? x : bestPoint_;
    size_t k = 0;
    for (size_t i = 0; i < problem_->Params.size() && i < static_cast<size_t>(kMaxOptimizerParams); ++i) {
        OptimizerParam& p = problem_->Params[i];
        // The point has entries for active rows only, so k advances separately from the row index.
        if (p.Active && k < point.size()) p.OptimizedValue = point[k++];
    }
    if (!measured)
        for (size_t j = 0; j < problem_->Criteria.size() && j < bestCriteria_.size(); ++j)
            problem_->Criteria[j].OptimizedValue = bestCriteria_[j];
    storedAny_ = true;
    if (!stop_ && problem_->UpdatePlot) display_.ShowStoredResult(equatesMode_);
}

// Takes the error of each criterion from OptimizedValue, which must therefore be up to date. The
// sum of squares is not divided by the number of criteria: errors 3 and 4 give 5.
void OptimizerRun::ComputeRmsError() {
    if (!equatesMode_) return;
    double sum = 0;
    for (OptimizerCriterion& c : problem_->Criteria) {
        if (c.Kind == kCriterionNone) continue;
        c.Error = c.OptimizedValue - c.Target;
        const double e = std::fabs(c.Error);
        if (e > 1e-100 && e < 1e100) sum += c.Error * c.Error;
    }
    rmsError_ = std::sqrt(sum);
}

void OptimizerRun::RunOptimization() {
    AnalysisKindSettings& limits = *KindSettings();
    const bool standard = methodInUse_ == kOptimizeStandardPowell;
    std::vector<double> x;
    std::vector<size_t> rows;
    for (size_t i = 0; i < problem_->Params.size() && i < static_cast<size_t>(kMaxOptimizerParams); ++i) {
        OptimizerParam& p = problem_->Params[i];
        StepVariable& record = limits.steps[i];
        record.flags = (record.flags & ~(kStepLog | kStepLinear)) | kStepList;
        if (!p.Active) continue;
        double start = standard ? (p.Low + p.High) / 2 : p.StepPosition;
        // The start must not be 0, because the first directions are scaled from it and a zero
        // direction would never move. With Low -1 and High 1 the middle is 0, so the search starts
        // at 1.
        if (start == 0) start = p.High;
        if (start == 0) start = p.Low;
        if (start == 0) start = 0.001;
        x.push_back(start);
        rows.push_back(i);
    }
    const size_t n = x.size();
    std::vector<std::vector<double>> xi(n, std::vector<double>(n, 0.0));
    // One direction per parameter, half the start value long and pointing down: a start at 10
    // makes the first line trial at 5.
    for (size_t k = 0; k < n; ++k) xi[k][k] = -0.5 * x[k];
    PowellMinimizer minimizer(*this);
    ++minimisations_;
    int passes = 0;
    minimizer.Minimize(x, xi, CurrentOptimizerSettings().tolerance, passes);
    passes_ = passes;
    // Makes x the last point evaluated, so that the store below or KeepBestStep can recognise it
    // as measured. After a stop this simulates nothing, and the best earlier point is used in
    // Standard mode.
    Evaluate(x);
    if (!standard) {
        KeepBestStep(x);
        return;
    }
    StoreOptimizedValues(x);
    ComputeRmsError();
    display_.ShowErrors();
}

// Decides whether the grid step just finished beats the best one by a vote of the criteria. Two
// Minimizes criteria that improved and one Maximizes that got worse give 1 + 1 - 1 = 1, and the
// step is kept; a balance of 0 keeps the old one.
void OptimizerRun::KeepBestStep(const std::vector<double>& x) {
    double s = 0;
    for (const OptimizerCriterion& c : problem_->Criteria)
        if (c.Kind == kCriterionEquates) s += std::fabs(c.Target - c.CurrentValue);
    int vote = 0;
    if (!firstStep_) {
        // Outside Equates mode the Equates term is 0, so a single Minimizes or
        // Maximizes criterion decides alone.
        if (equatesMode_) vote += s < bestEquatesError_ ? 1 : -1;
        for (const OptimizerCriterion& c : problem_->Criteria) {
            // An unchanged value counts as an improvement here, whereas the Equates sum above has
            // to become strictly smaller.
            if (c.Kind == kCriterionMinimizes) vote += c.CurrentValue <= c.OptimizedValue ? 1 : -1;
            if (c.Kind == kCriterionMaximizes) vote += c.CurrentValue >= c.OptimizedValue ? 1 : -1;
        }
    }
    display_.ShowCriterionCurrentValues();
    display_.ShowErrors();
    for (OptimizerParam& p : problem_->Params)
        if (p.Active) p.CurrentValue = p.StepPosition;
    display_.ShowParamCurrentValues();
    // A step whose last point was not simulated (a stop) is never judged better.
    const bool measured = lastSimulated_ && lastPoint_ == x;
    if (measured && (firstStep_ || vote > 0)) {
        // The new values must be in place before ComputeRmsError, which reads OptimizedValue.
        for (OptimizerCriterion& c : problem_->Criteria) c.OptimizedValue = c.CurrentValue;
        bestEquatesError_ = s;
        display_.ShowCriterionOptimizedValues();
        ComputeRmsError();
        StoreOptimizedValues(x);
        display_.ShowErrors();
        display_.ShowParamOptimizedValues();
    }
    // Until a step has really been measured, the next one still counts as the first and is
    // accepted without a vote.
    if (measured) firstStep_ = false;
}

// Moves the grid on like an odometer and returns false when it is exhausted or the run was
// stopped. Rows 3, 2 and 1 turn first and row 0 last; with rows 0 and 1 at three positions each,
// nine minimisations are made. Rows after the fourth are not advanced.
bool OptimizerRun::AdvanceStepGrid() {
    // The direction of "past High" follows the sign of the step. With a step of 0 and Low below
    // High the position counts as passed at once, so the grid cannot loop forever.
    auto passed = [](const OptimizerParam& p) { return p.Step > 0 ? p.StepPosition > p.High : p.StepPosition < p.High; };
    std::vector<OptimizerParam>& rows = problem_->Params;
    for (size_t r = 3; r >= 1; --r) {
        if (r >= rows.size()) continue;
        OptimizerParam& p = rows[r];
        if (!p.Active || stop_) continue;
        p.StepPosition += p.Step;
        if (!passed(p)) return true;
        // This row starts over at Low and the carry goes to the row before it.
        p.StepPosition = p.Low;
    }
    if (rows.empty() || !rows[0].Active || stop_) return false;
    OptimizerParam& p = rows[0];
    p.StepPosition += p.Step;
    if (passed(p)) {
        p.StepPosition = p.Low;
        return false;
    }
    return true;
}

namespace {

// The operating point of one trial: models back to their statements, then
// the trial's values written over them, set up at the mode's temperature.
class opt_PointHost final : public QuietIterationHost<SensitivityHost> {
public:
    opt_PointHost(CCTDoc* circuit, CaseSeries* series, double temperature)
        : circuit_(circuit), series_(series), temperature_(temperature) {}
    int AcceptTimePoint(SimulatorState&, TransientRun&) override { return 0; }
    void ReportRunError(int messageId, double value) override {
        Reporter().Report(MessageRequest(messageId).Args(value));
    }
    bool Confirm(int, double) override { return true; }
    int RestoreModelValues(SimulatorState&) override {
        // The model parameters go back to their statements first, so that nothing of the previous
        // trial remains under the values applied next. A null series means there are none to
        // apply.
        if (int rc = RestoreModelParameters(circuit_)) return rc;
        return series_ ? series_->Apply(circuit_, 0) : 0;
    }
    int SetupAtTemperature(SimulatorState&) override {
        TemperatureSetup setup = MakeTemperatureSetup(circuit_);
        // Models come before instances, and a failure there ends the set-up before the instances
        // are processed.
        if (int rc = SetupModelsAtTemperature(setup, temperature_)) return rc;
        return SetupInstancesAtTemperature(setup, temperature_);
    }

private:
    CCTDoc* circuit_;
    CaseSeries* series_;
    double temperature_;
};

// The AC solution of one trial at the mode's frequency: before the run the
// models go back to their statements with the trial's values written over
// them, set up at the mode's temperature; the point is measured while the
// solution is the one expressions read.
template <class Measure>
class opt_AcPointHost final : public QuietIterationHost<AcHost> {
public:
    // Holds only pointers and a reference, so the circuit, the series and the measure must outlive
    // the run.
    opt_AcPointHost(CCTDoc* circuit, CaseSeries* series, Measure& measure)
        : circuit_(circuit), series_(series), measure_(measure) {}
    int PrepareRun(SimulatorState&, AcRun&, double temperature, int32_t) override {
        if (int rc = RestoreModelParameters(circuit_)) return rc;
        if (series_)
            if (int rc = series_->Apply(circuit_, 0)) return rc;
        TemperatureSetup setup = MakeTemperatureSetup(circuit_);
        if (int rc = SetupModelsAtTemperature(setup, temperature)) return rc;
        return SetupInstancesAtTemperature(setup, temperature);
    }
    int AcceptAcPoint(SimulatorState& state, AcRun&) override {
        // Copied because the run's own solution need not outlast the run; SolveOperatingPoint
        // keeps this copy in acSolution_.
        solution = state.AcSolution;
        measured = true;
        // A failed measurement is stored and not returned, so that RunAc ends normally and the
        // caller can tell the two kinds of failure apart.
        result = measure_();
        return 0;
    }
    bool StepControlPoint(const AcRun&, double&, double&, double&, bool&) override { return false; }
    bool WantsDeviceResults(const SimulatorState&) override { return true; }
    void ReportRunError(int messageId, double value) override {
        Reporter().Report(MessageRequest(messageId).Args(value));
    }
    std::vector<ComplexNumber> solution;
    bool measured = false;
    int result = 0;

private:
    CCTDoc* circuit_;
    CaseSeries* series_;
    Measure& measure_;
};

// The first number of a comma list, or `fallback` when it has none.
double opt_FirstValue(const char* text, double fallback) {
    // "50,75,100" gives 50. A null, blank or unreadable first entry gives the fallback.
    std::string first = text ? text : "";
    const size_t comma = first.find(',');
    if (comma != std::string::npos) first.resize(comma);
    if (first.find_first_not_of(" \t") == std::string::npos) return fallback;
    int error = 0;
    const double value = EvaluateNumericText(first.c_str(), &error, 0);
    return error ? fallback : value;
}

// The first temperature of the mode's comma list; 27 without one.
double opt_FirstTemperature(const char* text) { return opt_FirstValue(text, 27.0); }

}  // namespace

// Reads constraints and criteria from the solution that is current at the moment of the call, so
// it must run before that solution is replaced. The caller has already sized `values` to the
// criteria.
int OptimizerRun::MeasureAtPoint(std::vector<double>& values, bool& rejected) {
    for (const std::string& constraint : problem_->Constraints) {
        if (constraint.empty()) continue;
        double value = 0;
        if (EvaluateOutputOnce(constraint.c_str(), value) == 0 && value == 0) rejected = true;
    }
    // Once a constraint has rejected the point the criteria are not evaluated, because Evaluate
    // discards the trial anyway.
    for (size_t j = 0; !rejected && j < problem_->Criteria.size(); ++j) {
        const OptimizerCriterion& c = problem_->Criteria[j];
        if (c.Kind == kCriterionNone || c.FunctionText.empty()) continue;
        if (int error = EvaluateOutputOnce(c.FunctionText.c_str(), values[j])) {
            Reporter().Report(MessageRequest(error).Row("Expression", c.FunctionText.c_str()));
            display_.ShowCriterionRow(static_cast<int>(j), 0);
            // The message has been shown by now, and this code keeps SolveOperatingPoint from
            // reporting it again.
            return kResultShown;
        }
    }
    return 0;
}

// Does for a Dynamic mode what RunSimulation does for the others, and measures as well. The trial
// values come from the stepping records that Evaluate has just filled, and the circuit gets its
// own values back through the series at the end.
int OptimizerRun::SolveOperatingPoint(std::vector<double>& values, bool& rejected) {
    values.assign(problem_->Criteria.size(), 0.0);
    rejected = false;
    CCTDoc* circuit = session_.document;
    AnalysisKindSettings& limits = *KindSettings();
    analysis::SessionRunScope scope(session_);
    // The trial's values reach the circuit as a one-case stepped run does.
    session_.ReadCaseSettings(kind_);
    int rc = 0;
    std::unique_ptr<CaseSeries> series =
        CaseSeriesMaker().MakeSeries(circuit, kind_, session_.monteCarlo, session_.stepping, rc);
    if (rc) return rc;
    if (series && series->SetSymbolValues(circuit, 0)) {
        // A symbol's value lives in the compiled circuit: the trial compiles
        // it with the value, and the run's end with the circuit's own.
        symbolsCompiled_ = true;
        rc = analysis::RegenerateCircuit(session_);
        // Compiling rebuilt the circuit, so the series has to be bound to it again before its
        // values can be applied.
        if (!rc) rc = series->Rebind(circuit);
        if (rc) {
            // This early return must undo the trial values itself, as it does not reach the common
            // Restore below.
            series->Restore(circuit);
            if (rc != kResultShown) Reporter().Report(MessageRequest(rc));
            return kResultShown;
        }
    }
    const double temperature = pointGiven_ ? pointTemperature_ : opt_FirstTemperature(limits.limits[0]);
    if (kind_ == kAnalysisDynamicAc) {
        auto measure = [&] { return MeasureAtPoint(values, rejected); };
        opt_AcPointHost<decltype(measure)> host(circuit, series.get(), measure);
        AcLimits point;
        point.stepKind = kAcStepList;
        // A list with one frequency makes the AC analysis solve a single point: the given one,
        // else the first of the mode's list, else 1e6.
        point.list = {pointGiven_ ? pointFrequency_ : opt_FirstValue(limits.limits[1], 1e6)};
        point.rangeCount = 1;
        point.points = 1;
        point.temperatures = {temperature};
        AcRun run;
        rc = RunAc(session_.engine, run, point, host);
        // A run that succeeds without accepting a point has measured nothing, and its zeros must
        // not pass for results.
        if (!rc && !host.measured) rc = kResultNotBuilt;
        if (!rc) rc = host.result;
        acSolution_ = std::move(host.solution);
    } else {
        opt_PointHost host(circuit, series.get(), temperature);
        // The solve itself sets nothing up: the trial's values and the mode's
        // temperature go into the devices first.
        rc = host.RestoreModelValues(session_.engine);
        if (!rc) rc = host.SetupAtTemperature(session_.engine);
        if (!rc) rc = SolveQuietOperatingPoint(session_.engine, host);
        if (!rc) rc = MeasureAtPoint(values, rejected);
    }
    // Reached after success and failure alike, so the next trial starts from the circuit's own
    // values.
    if (series) series->Restore(circuit);
    if (rc && rc != kResultShown) {
        // Errors not yet shown are reported here and turned into kResultShown, so that callers
        // need not report them a second time.
        Reporter().Report(Message(rc));
        rc = kResultShown;
    }
    return rc;
}

}  // namespace multirun

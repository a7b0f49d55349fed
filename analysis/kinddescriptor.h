// Analysis kinds: one descriptor per kind of analysis, given by the kind's own
// file (analysis/kind_<name>.cpp) and registered once by the list of
// analysis/kinds.cpp. It names what analysis control, the plots and the
// numeric output need to know of the kind: its name and letter, its SPICE
// statement and settings section, its limit fields, whether its runs can be
// stepped and made on case workers, the rows its numeric output lists, and
// the engine entry that runs it. The layers below ask the plain facts of
// core/analysiskind.h instead.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/limits.h"
#include "core/analysiskind.h"

namespace analysis {

class AnalysisSession;
class RunConsumer;

// What the kind's Limits are: its fields (circuit-file key, label, default),
// and which of them holds the number of points and the temperature (-1 none).
struct KindLimits {
    std::span<const LimitField> fields;
    int pointsField = -1;
    int temperatureField = -1;
};

// One line of the kind's Limits in the numeric output: its label and what it
// shows, a limit text (the field's index) or one of the sweep methods.
struct NumericLimitRow {
    const char* label;
    int field;
};
constexpr int kRowSweepMethod = -1;   // AnalysisKindSettings::sweepType
constexpr int kRowSweep2Method = -2;  // AnalysisKindSettings::sweep2Type

// The lines the numeric output's Limits add after the kind's rows and "Run
// Options" (bits).
enum NumericOutputLines : uint32_t {
    kLinesStateVariables = 0x1,  // "State Variables" and "Operating Point"
    kLinesFrequencyStep = 0x2,   // the frequency step method, after the state variables
    kLinesOperatingPointOnly = 0x4,
};

// The kind's engine entry: what runs one analysis of the kind over a session
// once it has started (its circuit compiled, the run state set), the points
// and cases going to a consumer. Kinds that run only in place (the dynamic
// modes, whose runs their windows drive) have none.
class AnalysisKindEngine {
public:
    virtual ~AnalysisKindEngine() = default;
    // Runs the session's analysis: the consumer's result, or a result code.
    virtual int Run(AnalysisSession& session, RunConsumer& consumer) const = 0;
};

// What a kind is, as plain facts. Null and zero mean "none" throughout.
struct AnalysisKindFacts {
    int kind = -1;                         // its AnalysisKindId: the value files store
    const char* name = "";                 // in menus, window titles and logs
    char letter = 0;                       // the letter of its output files' extension
    const char* spiceStatement = nullptr;  // the statement of its limits in SPICE text
    // The circuit-file section of its plot window (null: it has none).
    const char* settingsSection = nullptr;
    const char* xVariable = nullptr;  // what a new curve plots against

    KindLimits limits{};
    bool steppable = false;    // its runs follow the stepping and Monte Carlo cases
    bool caseWorkers = false;  // its cases can be made on several workers at once
    std::span<const NumericLimitRow> numericLimits{};
    uint32_t numericLines = 0;                   // NumericOutputLines
    const AnalysisKindEngine* engine = nullptr;  // null: not run over a session
};

class AnalysisKindDescriptor {
public:
    explicit AnalysisKindDescriptor(const AnalysisKindFacts& facts) : facts_(facts) {}
    AnalysisKindDescriptor(const AnalysisKindDescriptor&) = delete;
    AnalysisKindDescriptor& operator=(const AnalysisKindDescriptor&) = delete;

    const AnalysisKindFacts& Facts() const { return facts_; }
    int Kind() const { return facts_.kind; }
    // The engine entry; null for a kind that is not run over a session.
    const AnalysisKindEngine* Engine() const { return facts_.engine; }

private:
    AnalysisKindFacts facts_;
};

// Registers a kind: false, and nothing registered, when another descriptor
// holds its value already (registering the same one again is harmless). A
// kind must outlive every use of the registry: the kinds are statics of their
// own files.
bool RegisterAnalysisKind(const AnalysisKindDescriptor& kind);
// The registered kind of the value, else null. The kinds of the registration
// list (analysis/kinds.cpp) are registered at the first question.
const AnalysisKindDescriptor* FindAnalysisKind(int kind);
// Every registered kind, in the order of their values.
const std::vector<const AnalysisKindDescriptor*>& RegisteredAnalysisKinds();

// The registration list: every kind of the program, once.
void RegisterAnalysisKinds();

// The kinds' descriptors, each in its own file.
const AnalysisKindDescriptor& TransientAnalysisKind();
const AnalysisKindDescriptor& AcAnalysisKind();
const AnalysisKindDescriptor& DcAnalysisKind();
const AnalysisKindDescriptor& DistortionAnalysisKind();
const AnalysisKindDescriptor& DynamicAcAnalysisKind();
const AnalysisKindDescriptor& DynamicDcAnalysisKind();

}  // namespace analysis

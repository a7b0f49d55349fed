// The environment a run or a compile works in, beyond the arguments it is
// handed: where its messages and status texts go, which document texts and
// library answers it reads, which circuit's device lists it fills, which
// run's variables its expressions read, where its run messages are written.
//
// The one who starts a run on a thread of its own (a case worker) makes one
// environment for it, fills in the parts it owns and installs it once
// (EnvironmentScope): whatever the run calls on that thread finds its parts
// here, so two runs on two threads never see each other's. A part left null
// is the program's (the installed port, the program's run context), except
// for the value stack and the device lists, which the environment is given
// and keeps when first asked for them. A thread that installs none works in
// an environment of its own, made on first use. An environment is installed
// on one thread at a time.
//
// The environment belongs to the lowest layer so that every layer can reach
// it; the parts of higher layers are held by pointer, and only the layer that
// declares a part looks inside it (each through its own accessor:
// StatusBar(), Reporter(), CurrentRunContext(), CurrentEvaluationContext(),
// DeviceLists(), OpenLibraryDocuments(), ...). Inside a run, a step that
// needs another part for a while (a compile's own reporter, the device lists
// of the circuit it loads) sets it for its scope with EnvironmentPartScope,
// which puts back what it replaced.
#pragma once

#include <memory>
#include <vector>

class StatusBarPort;
class MessageReporter;
class SourceTextSnapshot;
// Parts of higher layers.
struct RunContext;                // shell: the circuit the run acts on
struct EvaluationContext;         // expr: the value stack and the run whose variables it reads
struct DeviceListSet;             // expr: the device lists of the circuit being compiled or run
class LibraryDocuments;           // models: what the model search may ask of open documents
class RunOutput;                  // compiler: where run messages and numeric output go
class KeptMacroCircuits;          // compiler: the macro circuits a copy of a circuit expands
class ExpressionBreakpointScope;  // engine: the breakpoint list a transient set-up is filling
namespace analysis {
class AnalysisSession;  // analysis: the session whose run is in hand
}

namespace core {

// A part an environment owns: one that a layer made for it and handed over,
// deleted with the environment.
class EnvironmentPart {
public:
    virtual ~EnvironmentPart() = default;
};

// The folders of the .PATH statements of the compile, searched before the
// settings' folders (one list per path kind), and the two joined, made on
// demand.
struct DotPathLists {
    DotPathLists() = default;
    ~DotPathLists();
    DotPathLists(const DotPathLists&) = delete;
    DotPathLists& operator=(const DotPathLists&) = delete;
    void Clear();

    char* dotPaths[3] = {};
    char* combined[3] = {};
};

class RunEnvironment {
public:
    RunEnvironment() = default;
    // Deletes the parts it keeps, the last kept first.
    ~RunEnvironment();
    RunEnvironment(const RunEnvironment&) = delete;
    RunEnvironment& operator=(const RunEnvironment&) = delete;

    StatusBarPort* statusBar = nullptr;
    MessageReporter* reporter = nullptr;
    // The texts of the documents open when the run began: the run reads
    // these, else the files, and never the program's documents.
    const SourceTextSnapshot* sources = nullptr;
    RunContext* runContext = nullptr;
    EvaluationContext* evaluation = nullptr;
    DeviceListSet* deviceLists = nullptr;
    LibraryDocuments* libraryDocuments = nullptr;
    RunOutput* runOutput = nullptr;
    KeptMacroCircuits* keptMacros = nullptr;
    ExpressionBreakpointScope* breakpoints = nullptr;
    analysis::AnalysisSession* session = nullptr;
    // Set while the part Attribute dialog (or a lookup that compiles as it
    // does) compiles: part names are not put to the rename question and
    // .PARAMETERS lines count as defines.
    bool attributeDialogCompile = false;
    // The environment's own: what the compiles in it read from .PATH.
    DotPathLists dotPaths;

    // Takes `part` to keep until the environment goes; returns it.
    template <class Part>
    Part& Keep(std::unique_ptr<Part> part) {
        Part& kept = *part;
        kept_.push_back(std::move(part));
        return kept;
    }

    // The thread's own environment, made now and installed (for CurrentEnvironment).
    static RunEnvironment& AdoptThreadOwn();

private:
    std::vector<std::unique_ptr<EnvironmentPart>> kept_;
};

// The one piece of ambient state behind every environment part: which
// environment this thread's work is in (null until a thread first asks).
// Read inline: an evaluation asks for its value stack through it, and a
// call here would cost a device expression's evaluation a tenth of its time.
extern thread_local constinit RunEnvironment* installedEnvironment;

// The environment installed on this thread, else the thread's own.
inline RunEnvironment& CurrentEnvironment() {
    RunEnvironment* installed = installedEnvironment;
    return installed ? *installed : RunEnvironment::AdoptThreadOwn();
}

// Makes `environment` this thread's for the scope's lifetime.
class EnvironmentScope {
public:
    explicit EnvironmentScope(RunEnvironment& environment);
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    RunEnvironment* previous_;
};

// Sets one part of this thread's current environment for the scope's
// lifetime and puts back the one it replaced.
template <class Part>
class EnvironmentPartScope {
public:
    EnvironmentPartScope(Part RunEnvironment::*member, Part value)
        : environment_(CurrentEnvironment()), member_(member), previous_(environment_.*member) {
        environment_.*member_ = value;
    }
    ~EnvironmentPartScope() { environment_.*member_ = previous_; }
    EnvironmentPartScope(const EnvironmentPartScope&) = delete;
    EnvironmentPartScope& operator=(const EnvironmentPartScope&) = delete;

private:
    RunEnvironment& environment_;
    Part RunEnvironment::*member_;
    Part previous_;
};

}  // namespace core

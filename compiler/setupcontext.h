// What the set-up of a part works in: the circuit document being compiled,
// its compile session, the compiled circuit with the device lists the
// records go to, the circuit's options and define table. A set-up is handed
// its context and its part, and reads its circuit from them rather than from
// what is current on the thread: two circuits set up side by side share
// nothing, and a part can be set up without any compile around it.
#pragma once

#include <optional>

class CCTDoc;
class CompileSession;
class DefineTable;
struct CircuitOptions;
struct CompiledCircuit;
struct DeviceListSet;

namespace compiler {

class SetupContext {
public:
    // The session's compiled circuit, which must exist.
    SetupContext(CCTDoc& document, CompileSession& session);
    SetupContext(const SetupContext&) = delete;
    SetupContext& operator=(const SetupContext&) = delete;

    CCTDoc& document;
    CompileSession& session;
    CompiledCircuit& compiled;
    DeviceListSet& devices;  // the compiled circuit's lists
    CircuitOptions& options;
    DefineTable& defines;
};

// The context of the document's compile, its session and compiled circuit made
// on first use; empty for a null document or when they cannot be made.
std::optional<SetupContext> SetupContextOf(CCTDoc* document);

}  // namespace compiler

// The circuit expressions are compiled against (the expression language's
// ExprCircuit port): node names of a circuit document, its part names, and
// the binding of device quantities — V(R1), I(C1), I(3,4), R(R1), C(C1),
// L(L1) — to the nodes, branch unknowns and record fields of its compiled
// circuit. A compile of the circuit's own texts names it in its expression
// compiles; InstallCompilerServices installs the one of the run context's
// circuit for the texts that name none.
#pragma once

#include <cstdint>

#include "expr/services.h"

class CCTDoc;
struct CompiledCircuit;
class ExprDeviceRecords;
struct DeviceRecord;
struct InductorRecord;
struct MagneticCoreState;
struct ExprCompiler;
struct SchematicObject;

namespace compiler {

// The expressions of one circuit document (null: a circuit without nodes,
// parts or devices). Small and made where a compile needs it.
class CircuitExpressions final : public CircuitWithoutDevices {
public:
    explicit CircuitExpressions(CCTDoc* document) : document_(document) {}

    int FindNodeNumber(const char* name, int scope, int kind) override;
    int NodeCount(int kind) override;
    int16_t* DigitalNodeState(int node) override;
    int FindUserArray(const char* name, int scope) override;
    bool PartMatchesMask(const char* part, int scope, uint32_t deviceMask) override;
    int BindDeviceQuantity(ExprCompiler* ctx, const DeviceQuantityCall* call) override;

private:
    CCTDoc* document_;
};

}  // namespace compiler

// The run context's circuit, asked afresh at every question.
ExprCircuit& CompiledCircuitExpressions();
// The value expressions and core states of the current circuit's device
// records, as expressions read them (the expression language's
// ExprDeviceRecords port).
ExprDeviceRecords& CompiledDeviceRecords();
// The magnetic core an inductor is wound on (a K coupling with a core model
// that names it) in the compiled circuit's device lists (null: the current
// device lists); null when it has none.
const MagneticCoreState* FindInductorCore(CompiledCircuit* compiled, const InductorRecord* inductor);

// The part of that name in the circuit, in the context's scope whose component type's
// quantity mask shares a bit with deviceMask (any part for -1), with its type.
// When none qualifies and report is set, 10416 (a part of the wrong kind) or
// 10412 (no part) is shown; *result receives 0 or that result.
SchematicObject* FindQuantityPart(CCTDoc* document, ExprCompiler* ctx, const char* partName, uint32_t deviceMask,
                                  int* type, const char* quantity, bool report, int* result);
// The one active device of the circuit of the kinds in deviceMask whose two terminals are a
// and b in either order; *reversed when its first terminal is b. None or
// several: 10413 or 10414 is shown and null returned (*result the code).
DeviceRecord* FindDeviceBetweenNodes(CCTDoc* document, ExprCompiler* ctx, int a, const char* textA, int b,
                                     const char* textB, uint32_t deviceMask, int* type, bool* reversed, int* result);

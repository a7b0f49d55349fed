// The set-ups of the behavioural sources: function sources (a formula of
// circuit quantities, with SDT and DDT calls expanded into small integrator and
// differentiator circuits), table sources, Laplace sources given by a formula
// in S (or in Z, with a clock frequency) or by a frequency table, and the
// sample-and-hold part. Each set-up sets up the part it is given in its
// context's circuit; results follow the compiler's convention (0, 15055 after a
// message, 15002).
#pragma once

#include <string>
#include <vector>

#include "compiler/devicekind.h"
#include "compiler/function_source_record.h"
#include "compiler/laplace_record.h"
#include "compiler/sample_hold_record.h"
#include "compiler/table_source_record.h"
#include "compiler/timer_record.h"

struct CircuitOptions;
struct CompiledCircuit;
struct SchematicObject;
namespace compiler {
class SetupContext;
}

// The kinds: function sources (NFI, NFV), table sources, Laplace sources by
// formula (in S or Z) and by frequency table, the sample-and-hold and the timer.
const DeviceKindOf<FunctionSourceRecord>& FunctionSourceDeviceKind();
const DeviceKindOf<TableSourceRecord>& TableSourceDeviceKind();
const DeviceKindOf<LaplaceSourceRecord>& LaplaceSourceDeviceKind();
const DeviceKindOf<LaplaceSourceRecord>& LaplaceTableDeviceKind();
const DeviceKindOf<SampleHoldRecord>& SampleHoldDeviceKind();
const DeviceKindOf<TimerRecord>& TimerDeviceKind();

// NFI (35) and NFV (37): VALUE becomes the pending value expression.
int SetupFunctionSource(compiler::SetupContext& context, SchematicObject* part);
// A function source record of the part between the nodes whose value is the
// text (SDT and DDT expanded first). Null on failure with *status set.
FunctionSourceRecord* NewFunctionSource(compiler::SetupContext& context, SchematicObject* part, int componentType,
                                        int node1, int node2, const std::string& text, int* status);
// Replaces every SDT(...) and DDT(...) call, matched as a whole identifier,
// by the output voltage of the circuit that computes it. 0 or 15055 after a
// message.
int ExpandIntegralsAndDerivatives(compiler::SetupContext& context, std::string& text, SchematicObject* part);
// The text with every free-standing Z replaced by "(EXP(S/(clock)))".
std::string SubstituteZDomain(const std::string& text, const std::string& clock);

// LFIofV .. LFVofI (31 to 34); zDomain for their Z forms (131 to 134).
int SetupLaplaceSource(compiler::SetupContext& context, SchematicObject* part, int sourceType, bool zDomain);
// NTIofV .. NTVofI (39 to 42).
int SetupTableSource(compiler::SetupContext& context, SchematicObject* part);
// LTIofV .. LTVofI (43 to 46).
int SetupLaplaceTable(compiler::SetupContext& context, SchematicObject* part);
// SAMPLE_AND_HOLD (135).
int SetupSampleHold(compiler::SetupContext& context, SchematicObject* part);
// Timer (146): its record and its three output sources.
int SetupTimer(compiler::SetupContext& context, SchematicObject* part);

// Reads "(x1,y1) (x2,y2) ..." (numbers or braced expressions) into pairs:
// 0 or a message id (not shown) with *bad naming the offending character.
int ReadTablePairs(const std::string& text, int columns, std::vector<double>* values, char* bad);

// After the expressions are compiled: every function source's list of the
// solution slots its formula reads, its derivative mode and, when it is
// differentiated algebraically, the formula's partial derivative by each slot.
// The derivative modes follow the circuit's options (the global settings
// without them). 0 or 15002.
int BuildFunctionSourceDependencies(CompiledCircuit* compiled, const CircuitOptions* options);

// A function source's derivative mode (1 by perturbation, 0 algebraic): the
// circuit's NUMERIC_DERIVATIVE option, overridden by the part's DERIVATIVE
// attribute ("Algebraic" or "Numeric", without case); a formula that keeps state
// or holds a function without derivative is always perturbed.
int FunctionSourceDerivativeMode(const FunctionSourceRecord& source, int numericOption);

// The messages of these set-ups (start-up).
void RegisterBehaviouralSetupMessages();

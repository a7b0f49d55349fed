// What expressions read of a running analysis: its run variables and circuit
// totals, the analysis kind, the solver's vectors and flags, the noise data and
// the digital truth tables, together the state of one run.
//
// The expression language only reads this state. Filling it belongs to the
// run's analysis driver and engine (analysis/, engine/); tests set the fields
// directly. Each run has its own: the evaluation context of a thread names the
// run it evaluates in, so runs on several threads never share one.
#pragma once

#include <cstdint>
#include <string>

#include "core/analysiskind.h"
#include "expr/complex.h"
#include "expr/runvars.h"

// The layouts of the run variables and the circuit totals, and the global
// settings, live in expr/runvars.h.

// Phase unwrapping of PH and GD (a preference of analysis control): 0 off, 1 and
// 2 on, above 2 also smooths group-delay spikes.
extern int32_t PhaseUnwrapSetting;

// One noise source of the AC noise analysis: its weight and its two nodes.
struct NoiseSourceEntry {
    double weight;
    int32_t nodePlus;
    int32_t nodeMinus;
};

// The AC noise data that INOISE and ONOISE read (filled by the noise analysis).
struct NoiseSourceTable {
    const NoiseSourceEntry* sources = nullptr;
    int32_t count = 0;
    const ComplexNumber* solution = nullptr;    // complex noise solution, by node number
    int32_t nodeCount = 0;                      // entries of `solution`
    const ComplexNumber* inputPairs = nullptr;  // the input source's solution pairs, 2 per pair
    int32_t inputPairCount = 0;
    double inputAmplitude = 0.0;
};

// The magnetic state of a core-model inductor, read by B, H, BSI, HSI and M to HIL.
struct InductorCoreState {
    double H, M, MANL, MAN, ML, HL, DMDH, HI, HIL;
};

struct CompiledExpression;
struct ExprToken;

// The RNDI tokens of the run's expressions whose value is drawn anew at every
// multiple of their interval (filled when the run starts, released at its end).
struct IntervalRandomList {
    ExprToken** tokens = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

// One user array of the current circuit (.ARRAY): its name and the compiled
// expression of each element.
struct UserArrayView {
    const char* name;
    int32_t elementCount;
    CompiledExpression* const* elements;
};

// The solver's state of a run that expressions read (filled by engine/).
struct SolverReadState {
    int32_t AnalysisKind = -1;       // AnalysisKindId: transient, AC, DC or distortion; -1 none
    double* RealSolution = nullptr;  // by node or branch number
    int32_t realCount = 0;
    const ComplexNumber* ComplexPointValues = nullptr;  // by node number, current AC point
    int32_t complexCount = 0;
    double PreviousFrequencies[2] = {0.0, 0.0};  // previous accepted AC point, the one before
    int32_t SolverIterating = 0;                 // Newton iteration running on RealSolution
    double LaplaceSigma = 0.0;                   // sigma of a Laplace source's transient sampling
    double DigitalTick = 1.0;                    // seconds per breakpoint tick
    NoiseSourceTable NoiseSources;
    // The current circuit's user arrays; null outside a circuit.
    const UserArrayView* userArrays = nullptr;
    int32_t userArrayCount = 0;
    // The digital simulator's truth tables (16-bit states); null uses the
    // expression language's own standard tables.
    const uint16_t* notTable = nullptr;  // by level
    const uint16_t* andTable = nullptr;  // by level a * 8 + level b
    const uint16_t* xorTable = nullptr;
    const uint16_t* orTable = nullptr;
    // The inductor core states, the point storage and the breakpoint list are
    // reached through the ports of expr/services.h.
};

// Everything one run shows its expressions. A compiled expression names these
// values by field or index and reads the run its thread evaluates in, so one
// circuit's expressions follow whichever run evaluates them. Node operands are
// the exception: they point into the solution vector published here when they
// were compiled, which is why a circuit compiles inside the run that simulates it.
struct RunReadState {
    RunVariables vars;
    SolverReadState solver;
    CircuitTotals totals;
    IntervalRandomList intervalRandoms;
    // The run's message log (compiler/support.h), kept across ResetRunState.
    std::string log;
    // The seed of the run's random values (NextRandom), kept across
    // ResetRunState: the program's run starts at 1 and goes on from run to
    // run, a run of its own on another thread draws from its own sequence.
    uint32_t randomSeed = 1;
};

// The run the current evaluation context of this thread names; outside any
// run, the program's own (the one its interactive analyses use).
RunReadState& CurrentRunState();

// A run value by field number (RunField): the variables real, the totals
// complex; (0, 0) for an unknown field.
ComplexNumber RunFieldValue(const RunReadState& run, int field);

// Sets the analysis kind and the ANALYSIS variable of the current run together.
void SetAnalysisKind(int kind);
// The current run back to the state of no analysis: run variables, solver state
// and totals cleared (the global settings stay).
void ResetRunState();

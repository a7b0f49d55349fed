#include "engine/setup.h"

#include <cmath>
#include <new>

#include "compiler/compiled.h"
#include "compiler/numbering.h"
#include "core/memory.h"
#include "core/result.h"
#include "engine/loadthreads.h"
#include "engine/sparse.h"

namespace {

int su_CountList(const CompiledCircuit* circuit, int list) {
    return circuit ? circuit->devices.lists[list].pool.count : 0;
}

// The vectors hold at least one entry per equation.
int su_SizeVectors(SimulatorState& state, size_t equations) {
    if (state.Solution.size() >= equations) return kOk;
    try {
        for (std::vector<double>* vector :
             {&state.Solution, &state.PreviousSolution, &state.LastSolution, &state.OlderSolution, &state.Rhs})
            vector->resize(equations, 0.0);
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
    return kOk;
}

}  // namespace

int BuildAnalysisMatrix(SimulatorState& state, IterationHost* context, bool clearSolutions, MatrixPair& pair) {
    const GlobalSettingValues& options = state.Options;
    state.OperatingPointHeld = 0;
    state.SourceRelTol = 0.08 * std::pow(2.0, std::log10(options.reltol));
    state.AbsTolCopy = options.abstol;
    state.RelTolCopy = options.reltol;
    state.VnTolCopy = options.vntol;
    state.RelTolMilli = options.reltol * 0.001;
    state.DigitalStepRatioLimit = 1e30;
    state.CoreStepFactor = 1e30;
    state.LoadAborted = 0;
    state.StepRatioLimit = 1.0;
    for (double* value : {&state.Tick, &state.ConvolutionStep, &state.Formula.PreviousSteps[1], &state.Tmax})
        if (*value <= 0) *value = 1.0;
    state.StepRatio = 1.0;
    state.StepRatioPlusOne = 2.0;
    state.Time = 0.0;
    state.IterationMode = kModeInitTransient;

    CompiledCircuit* circuit = state.Circuit;
    state.MatrixSize = circuit ? NumberSimulatorObjects(circuit) : 0;
    state.NodeCount = circuit ? circuit->analogNodeCount : 0;
    if (int result = su_SizeVectors(state, static_cast<size_t>(state.MatrixSize) + 1)) return result;
    state.SimpleStateSlots = 4 * (su_CountList(circuit, kListInductors) + su_CountList(circuit, kListCapacitors));

    state.Installed = &pair;
    if (state.Formula.TimeStep == 0) state.Formula.TimeStep = 1.0;

    if (state.NodeCount == 0) {
        state.OperatingPointActive = 0;
        return kOk;
    }
    if (!pair.matrix) {
        if (int result = SparseMatrix::Create(pair.matrix, options.pivrel, options.pivtol, state.MatrixSize, true))
            return result;
    } else if (int result = TakeMatrixPairBack(pair)) {
        return result;
    }
    // The list is rebuilt from the start; the matrix keeps the elements it has.
    pair.entries.Clear();
    pair.entries.matrix = pair.matrix.get();

    if (clearSolutions) {
        for (std::vector<double>* vector :
             {&state.Solution, &state.LastSolution, &state.OlderSolution, &state.PreviousSolution})
            std::fill(vector->begin(), vector->end(), 0.0);
        state.RunCount = 0;
    }

    state.MatrixBuilt = 0;
    const int result = LoadWithDeviceOutputs(state, context);
    if (result == kOk) {
        // A failed pre-ordering leaves the new matrix in its pair, which
        // destroys it with the other pair or with the state.
        if (int preorder = pair.matrix->PreorderTwins()) return preorder;
        // The element lists grew by doubling and the loads' reservations left
        // their first tries behind: on a large circuit the pages of those
        // holes go back before the ordering, the run's largest moment, which
        // would otherwise stand on top of them. A small circuit skips the
        // heap walk.
        constexpr int kLargeMatrix = 100000;
        constexpr size_t kFreedWorthReturning = size_t{32} << 20;
        if (state.MatrixSize >= kLargeMatrix) ReturnFreeHeapPages(kFreedWorthReturning);
    }
    return result;
}

void FreeMatrixPair(SimulatorState& state, MatrixPair& pair) {
    if (state.Installed == &pair) {
        state.Installed = nullptr;
        state.Cursor = EntryCursor();
    }
    pair.entries.Clear();
    pair.entries.matrix = nullptr;
    std::vector<uint8_t>().swap(pair.asidePlaces);
    SparseMatrix::Destroy(pair.matrix);
}

void SetMatrixPairAside(SimulatorState& state, MatrixPair& pair) {
    if (!pair.matrix) return;
    if (state.Installed == &pair) {
        state.Installed = nullptr;
        state.Cursor = EntryCursor();
    }
    // The resistors' sums name the list's storage and its elements, which
    // both go: a list made later in the same room must not match them.
    ResistorSums& sums = state.ElementMemory.resistorSums;
    const MatrixElement* const* storage = pair.entries.items.data();
    if (storage && (sums.items == storage || sums.refusedItems == storage)) sums = ResistorSums{};
    if (!pair.matrix->SetAside(pair.entries.items, pair.asidePlaces)) pair.matrix->ReleaseValues();
}

int TakeMatrixPairBack(MatrixPair& pair) {
    if (!pair.matrix || !pair.matrix->IsSetAside()) return kOk;
    return pair.matrix->TakeBack(pair.asidePlaces, pair.entries.items) == 0 ? kOk : kResultNoMemory;
}

void FreeAnalysisMatrices(SimulatorState& state) {
    FreeMatrixPair(state, state.DcPair);
    FreeMatrixPair(state, state.TransientPair);
}

void ReleaseCompiledCircuit(SimulatorState& state, CCTDoc* document) {
    ReleaseLoadThreads(state);  // what they kept names the circuit's records
    FreeAnalysisMatrices(state);
    WithdrawRunState(state);
    for (std::vector<double>* vector : {&state.Solution, &state.PreviousSolution, &state.LastSolution,
                                        &state.OlderSolution, &state.Rhs, &state.StateValues, &state.StateDerivatives})
        std::vector<double>().swap(*vector);
    std::vector<ComplexNumber>().swap(state.AcSolution);
    state.StateCount = 0;
    state.MatrixSize = 0;
    state.NodeCount = 0;
    state.MatrixBuilt = 0;
    state.Circuit = nullptr;
    ReleaseCompiledCircuit(document);
}

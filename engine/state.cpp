#include "engine/state.h"

#include <new>

#include "compiler/compiled.h"
#include "compiler/devicekind.h"
#include "compiler/options.h"
#include "core/port.h"
#include "core/result.h"
#include "engine/digitalrun.h"
#include "engine/loadthreads.h"
#include "engine/setup.h"
#include "engine/sparse.h"

SimulatorState::SimulatorState() : SimulatorState(CurrentRunState()) {}

SimulatorState::SimulatorState(RunReadState& run) : Run(run) {}

SimulatorState::~SimulatorState() {
    WithdrawRunState(*this);
    // The entry lists point into their matrices: forget them first.
    for (MatrixPair* pair : {&DcPair, &TransientPair}) {
        pair->entries.Clear();
        pair->entries.matrix = nullptr;
        SparseMatrix::Destroy(pair->matrix);
    }
}

int AttachCircuit(SimulatorState& state, CompiledCircuit* circuit, const CircuitOptions& options) {
    WithdrawRunState(state);
    ReleaseLoadThreads(state);  // what they kept was the last circuit's
    // The matrices and their entry lists were built by the last circuit's
    // reservations: kept, the runs would reuse them (their build is skipped
    // while a pair holds a matrix) and a circuit with more stamps than the
    // last one reserved would load past the end of its list. The circuit's
    // address cannot tell: a new compile may lie where the last one was.
    FreeAnalysisMatrices(state);
    state.MatrixBuilt = 0;
    state.Circuit = circuit;
    state.LoadRowsRecords = -1;  // its rows are found at its first load
    state.Digital.reset();
    if (circuit && circuit->digital) state.Digital = StartDigitalRun(state);
    state.Options = options.settings;
    state.Formula.IntegrationMethod = options.method;
    state.NodeCount = circuit ? circuit->analogNodeCount : 0;
    // Without them a UIC run starts from all zero and an operating point
    // ignores the user's .IC and .NODESET values.
    state.InitialConditionTable = circuit ? circuit->initialConditions : nullptr;
    state.HasInitialConditions = circuit && circuit->initialConditionsPresent ? 1 : 0;
    state.HasNodeset = circuit && circuit->nodeSetsPresent ? 1 : 0;
    const size_t equations = circuit ? static_cast<size_t>(circuit->unknownCount) + 1 : 1;
    // Capacitors and inductors, then the charge blocks of the registered kinds
    // in the layout their loads index.
    const size_t blocks = circuit ? static_cast<size_t>(circuit->capacitorCount + circuit->inductorCount) +
                                        RegisteredChargeBlocks(circuit->devices)
                                  : 0;
    try {
        for (std::vector<double>* vector :
             {&state.Solution, &state.PreviousSolution, &state.LastSolution, &state.OlderSolution, &state.Rhs})
            vector->assign(equations, 0.0);
        // Only an AC run reads it, and it sizes it when it starts: a transient
        // or DC run of a large circuit would hold it for nothing.
        std::vector<ComplexNumber>().swap(state.AcSolution);
        state.StateValues.assign(blocks * kStateSlotsPerBlock, 0.0);
        state.StateDerivatives.assign(blocks * kStateSlotsPerBlock, 0.0);
    } catch (const std::bad_alloc&) {
        for (std::vector<double>* vector :
             {&state.Solution, &state.PreviousSolution, &state.LastSolution, &state.OlderSolution, &state.Rhs,
              &state.StateValues, &state.StateDerivatives})
            std::vector<double>().swap(*vector);
        std::vector<ComplexNumber>().swap(state.AcSolution);
        state.StateCount = 0;
        return kResultNoMemory;
    }
    state.StateCount = static_cast<int32_t>(blocks);
    return kOk;
}

void PublishRunState(const SimulatorState& state, bool iterating) {
    state.Run.solver.RealSolution = const_cast<double*>(state.Solution.data());
    state.Run.solver.realCount = static_cast<int32_t>(state.Solution.size());
    state.Run.solver.SolverIterating = iterating ? 1 : 0;
    state.Run.solver.DigitalTick = state.Tick;
}

void WithdrawRunState(const SimulatorState& state) {
    if (state.Solution.empty() || state.Run.solver.RealSolution != state.Solution.data()) return;
    state.Run.solver.RealSolution = nullptr;
    state.Run.solver.realCount = 0;
    state.Run.solver.SolverIterating = 0;
}

// ---- the digital simulator -------------------------------------------------------------------------

namespace {

class st_NoDigitalSimulator final : public DigitalSimulator {
public:
    std::shared_ptr<DigitalRun> StartRun(SimulatorState&) override { return nullptr; }
};
PortSlot<DigitalSimulator, st_NoDigitalSimulator> gDigitalSimulator{"DigitalSimulator", PortFill::kAtStartup};

}  // namespace

DigitalSimulator* InstallDigitalSimulator(DigitalSimulator* simulator) { return gDigitalSimulator.Install(simulator); }

std::shared_ptr<DigitalRun> StartDigitalRun(SimulatorState& state) { return gDigitalSimulator.Get().StartRun(state); }

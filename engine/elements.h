// The loads of the linear elements the compiler builds today: resistors,
// capacitors, inductors with their transformer couplings, the independent
// SPICE-format sources, and the enforcement of .IC and .NODESET values. Every
// kind has a reserve (the matrix positions, in a fixed per-instance order) and
// a load that stamps exactly those positions through the state's cursor, in
// the same order, and adds its currents to the right-hand side.
//
// OPAMP models load here too once the compiler builds their records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CompiledCircuit;
struct MatrixElement;
struct PoolItem;
struct SimulatorState;

// The live records of one device list as its reserve found them. The records
// are large and lie apart, so a load that follows their links waits on memory
// for each; from this array it can read ahead. A list whose first record or
// count changed since is walked by its links again.
struct HeldRecords {
    const CompiledCircuit* circuit = nullptr;
    const PoolItem* first = nullptr;
    int count = -1;
    std::vector<PoolItem*> records;
};

// The resistors' stamps summed per matrix element, taken from a load in which
// every held resistor was plain (no expression, model or output) and no item
// reserved before theirs lies on an element of theirs. While the resistors
// keep the values they had then, each such element receives exactly these
// additions from zero, in this order, at every load: a load then puts the sums
// in place instead of adding four stamps per resistor. Items are told apart by
// the entry list's storage and the cursor position the resistors start from.
struct ResistorSums {
    bool valid = false;
    MatrixElement* const* items = nullptr;  // the entry list's storage
    size_t itemCount = 0;
    size_t first = 0;   // cursor position of the first resistor stamp
    uint64_t rmin = 0;  // bits of the RMIN the resistances were clamped by
    // Bits of each held resistor's effective resistance: what its working
    // value and temperature factor give (the working value already clamped).
    std::vector<uint64_t> resistance;
    // The elements, by ascending address, each as its step from the one
    // before in seven bits a byte (one byte within a block of elements: a
    // million-resistor chain's pointers were 24 MB), and their sums.
    std::vector<uint8_t> elementSteps;
    std::vector<double> sums;
    // Plain loads of the reservation in a row: the sums are taken only from
    // the eighth on, so that a short run (an operating point of a few
    // iterations) does not pay for them.
    int plainLoads = 0;
    // A reservation whose items failed the test is not tested again.
    MatrixElement* const* refusedItems = nullptr;
    size_t refusedCount = 0;
    size_t refusedFirst = 0;
};

// The plain capacitors' values for the loads of one time point, taken by its
// predicted point's load when every held capacitor was plain: their nodes,
// their capacitance and its conductance at the point's Ag0. The iterations
// of the point after it read these instead of the records, which lie apart
// in memory and would each be tested again. The facts stand only for the
// loads of the same point (its time, Ag0 and state vectors), with the same
// held records and entry list, while no capacitor has its outputs asked for;
// any other capacitor load drops them. The charge histories are read afresh.
struct CapacitorFacts {
    struct Fact {
        int32_t node1 = 0;
        int32_t node2 = 0;  // 0 for a capacitor to ground
        double capacitance = 0.0;
        double conductance = 0.0;  // Ag0 times the capacitance
    };
    bool valid = false;
    uint64_t time = 0;  // bits of the point's time
    uint64_t ag0 = 0;   // and of its Ag0
    const double* stateValues = nullptr;
    const double* stateDerivatives = nullptr;
    MatrixElement* const* items = nullptr;  // the entry list's storage
    size_t itemCount = 0;
    size_t first = 0;  // cursor position of the first capacitor stamp
    // The highest node of the facts, or -1 when a first node is ground (or
    // below) or a second one below ground: while the solution and the
    // right-hand side hold it, they hold every node the facts name.
    int32_t highestNode = -1;
    // Every second node is ground: the loop then reads and stamps one node
    // per capacitor without asking.
    bool allGrounded = false;
    std::vector<Fact> facts;
};

// What the loads keep from one load to the next besides the device records:
// the values of the previous load (for the convergence test of values that
// come from expressions) and the effective values of the last load. Belongs to
// the run of one circuit, next to its simulator state; sized by the reserve.
struct ElementLoadMemory {
    // Effective resistance of the previous load; made by the first load of a
    // resistor with an expression (most circuits have none).
    std::vector<double> resistorPrevious;
    std::vector<double> resistorEffective;
    std::vector<double> capacitorPrevious;
    std::vector<double> capacitorEffective;
    HeldRecords resistors;
    HeldRecords capacitors;
    ResistorSums resistorSums;
    CapacitorFacts capacitorFacts;
};

// Reserve operations, called while the matrix structure is built: 0, or 15002
// at the first allocation failure (101 without a circuit or matrix).
// Resistors and capacitors: (n1, n2), (n2, n1), (n1, n1), (n2, n2).
int ReserveResistors(SimulatorState& state, ElementLoadMemory& memory);
int ReserveCapacitors(SimulatorState& state, ElementLoadMemory& memory);
// Per inductor: its branch row k between n1 and n2 (k, n1), (k, n2), (n1, k),
// (n2, k), then (k, k); then per coupled pair (each transformer's windings,
// then every pair of a K coupling's inductors) (k1, k2), (k2, k1). A K
// coupling whose inductors are not resolved gives 15090 (not available).
int ReserveInductors(SimulatorState& state);
// Per sine source (from its internal node), then per pulse source, then per
// SPICE-format voltage source: its branch (k, n1), (k, n2), (n1, k), (n2, k);
// current sources reserve nothing. User sources have no load yet: their
// presence gives 15090 (not available). Sine and pulse sources drive their
// `working` value, which the source update of each analysis point writes.
int ReserveIndependentSources(SimulatorState& state);
// Per 'V' record of the initial-condition table: (a, b), (b, a), (a, a), (b, b).
int ReserveInitialConditions(SimulatorState& state);

// Load operations. Resistors and capacitors return 0 or the error of a value
// expression; inductors 0, a coupling expression's error or 10836 ("%EK value
// must be >= -1.0 and <= 1.0.", for the caller to show) for a coupling
// coefficient outside [-1, 1]; the others return nothing.
int LoadResistors(SimulatorState& state, ElementLoadMemory& memory);
int LoadCapacitors(SimulatorState& state, ElementLoadMemory& memory);
int LoadInductors(SimulatorState& state);
void LoadIndependentSources(SimulatorState& state);
void LoadInitialConditions(SimulatorState& state);

// Windings on magnetic cores: the inductors of a K coupling with a CORE
// model. Their inductance and flux come from the core's magnetisation, which
// the owner of the core model solves; installed once at start-up. Without an
// owner a cored coupling gives 15090 (not available).
struct InductorCouplingRecord;
struct InductorRecord;
class WindingCores {
public:
    virtual ~WindingCores() = default;
    // Before the fluxes of a load: every core from its windings' present
    // currents. 0 or an error.
    virtual int SolveCores(SimulatorState& state) = 0;
    // A winding's present inductance and flux (its value is its turns;
    // `coefficient` the coupling's).
    virtual void Winding(const InductorCouplingRecord& coupling, const InductorRecord& winding, double coefficient,
                         double& inductance, double& flux) = 0;
};
void InstallWindingCores(WindingCores* cores);

// Switches: S (control nodes), W (controlling source current) and SW (time,
// node pair or inductor current). Each reserves and stamps its switched pair
// as a conductance; the load returns 0, or 101 for a record its set-up left
// without a model or controlling source.
int ReserveVoltageSwitches(SimulatorState& state);
int LoadVoltageSwitches(SimulatorState& state);
int ReserveCurrentSwitches(SimulatorState& state);
int LoadCurrentSwitches(SimulatorState& state);
int ReserveSwitches(SimulatorState& state);
int LoadSwitches(SimulatorState& state);

// Whether a resistor or capacitor takes its value from an expression: its
// load then tests the value for convergence.
bool ElementValuesTested(SimulatorState& state);

// Every capacitor, inductor and resistor gets its compiled (nominal) value
// back as its working value, so that values changed by expressions or stepping
// return to the nominal one.
void RestoreRlcValues(SimulatorState& state);

// Charge-state blocks: capacitor k (in list order, from 0) owns block k, the
// inductors follow the capacitors.
int32_t InductorStateBlock(const SimulatorState& state, int32_t inductorPosition);

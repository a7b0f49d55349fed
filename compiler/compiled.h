// The compiled circuit: what a full compile of one circuit document builds for
// the analysis engine — its device lists and device records, node and unknown
// counts, solution vectors and charge states, and the link from every set-up
// part to the record made for it. A compile session owns one; it lives from the
// build step of a run until the run releases it, and a failed compile releases
// it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/bipolar_record.h"
#include "compiler/capacitor_record.h"
#include "compiler/deviceexpression.h"
#include "compiler/devicekind.h"
#include "compiler/diode_record.h"
#include "compiler/display_records.h"
#include "compiler/function_source_record.h"
#include "compiler/gaasfet_record.h"
#include "compiler/inductor_record.h"
#include "compiler/jfet_record.h"
#include "compiler/laplace_record.h"
#include "compiler/line_records.h"
#include "compiler/mosfet_record.h"
#include "compiler/opamp_record.h"
#include "compiler/resistor_record.h"
#include "compiler/sample_hold_record.h"
#include "compiler/table_source_record.h"
#include "compiler/timer_record.h"
#include "expr/compiled.h"
#include "expr/complex.h"
#include "expr/devicelist.h"
#include "models/modelstmt.h"

class CCTDoc;
struct SchematicObject;

// ---- device records -----------------------------------------------------------------------
// Records are made through their list's pool (RegisterCompilerDeviceRecords
// registers the layouts) and constructed in zeroed storage. `branch` is the
// number of the record's first branch-current unknown, 0 when it has none.
// Each kind's record lives in a header of its own kind (compiler/<kind>_record.h)
// as the kinds move onto their registrations.

// The magnetic state of a core: present, accepted and previous-iteration
// values (the device models solve it; see devices/magcore.h).
struct MagneticCoreState {
    double anhysteretic = 0.0, acceptedAnhysteretic = 0.0;
    double magnetization = 0.0, acceptedMagnetization = 0.0;
    double field = 0.0, acceptedField = 0.0;                // H inside the core
    double appliedField = 0.0, acceptedAppliedField = 0.0;  // N I / l of all windings
    double slope = 0.0, acceptedSlope = 0.0;                // dM/dH
    double chordSlope = 0.0, acceptedChordSlope = 0.0;
    double lastMagnetization = 0.0;  // of the previous iteration
};

// K: the inductors it couples are found from its INDUCTORS attribute after the
// set-up loop. With a core model they are windings on `core`, their values
// numbers of turns.
struct InductorCouplingRecord : DeviceRecord {
    ModelRecord* model;  // core model, or null
    DeviceExpression coupling;
    std::vector<InductorRecord*> inductors;
    MagneticCoreState core;
};

// A transformer's winding pair (and the inductor pairs of a K coupling).
struct TransformerCouplingRecord : DeviceRecord {
    InductorRecord* primary;
    InductorRecord* secondary;
    double coupling;
    std::unique_ptr<DeviceExpression[]> expressions;
    int32_t expressionCount;
};

// One entry of a PWL list.
enum PwlEntryKind : int32_t { kPwlRepeat = 1, kPwlEndRepeat = 2, kPwlPoint = 3 };
struct PwlEntry {
    int32_t kind = kPwlPoint;
    double number = 0.0;      // a point's time; a REPEAT FOR count; 0 for FOREVER
    std::string value;        // a point's value text, evaluated at run time
    int32_t repeatCount = 0;  // FOR count, -1 FOREVER
};

enum SourceKind : int32_t { kSourceCurrent = 11, kSourceVoltage = 30 };
enum SourceFunction : int32_t {
    kFunctionNone = 0,
    kFunctionPulse = 1,
    kFunctionSin = 2,
    kFunctionExp = 3,
    kFunctionPwl = 4,
    kFunctionSffm = 5,
    kFunctionNoise = 6,
    kFunctionGaussian = 7,
};
// Value field numbers: 0-6 the transient function's parameters, then these.
constexpr int kSourceFieldDc = 7;
constexpr int kSourceFieldAcMagnitude = 8;
constexpr int kSourceFieldAcPhase = 9;
constexpr int kSourceFieldCount = 10;

// An independent SPICE-style source (Battery, VSpice, ISpice, Isource,
// ANALOG STATE).
struct SourceRecord : DeviceRecord {
    int32_t node1, node2;
    int32_t sourceKind;    // SourceKind
    int32_t functionKind;  // SourceFunction
    double dcValue;
    // The line gave a DC value: operating points and DC sweeps bias from it
    // rather than from the waveform's start.
    int32_t dcGiven = 0;
    double working;  // the value the loads use
    ToleranceSpec tolerances[kSourceFieldCount];
    double nominal[kSourceFieldCount];
    int32_t lastParameter;  // index of the last transient parameter given, -1 none
    double values[kSourceFieldCount];
    double timeScale;   // TIME_SCALE_FACTOR, 1 unless given
    double valueScale;  // VALUE_SCALE_FACTOR
    DeviceExpression trigger;
    int32_t repeatDepth;
    std::vector<int32_t> repeatCounters;  // run-time state of nested repeats
    std::vector<int32_t> repeatStarts;
    std::vector<double> repeatTimes;
    std::vector<PwlEntry> pwl;
    int32_t noBreakpoints;
    int32_t branch;
    // A current source's current, filled by the device load while
    // quantityRefs is set (the AC set in AC runs).
    double current;
    ComplexNumber acCurrent;
    // A current meter (a zero-volt source the compiler adds): the node field
    // of the device pin it measures; null for every other source.
    const int32_t* meteredSlot;
    // PWL and NOISE: the expanded table of a transient run (times scaled and
    // ascending, values evaluated and scaled) and the trigger's latch.
    std::vector<double> tableTimes;
    std::vector<double> tableValues;
    double triggerTime;
    int32_t triggered;
};

struct PulseSourceRecord : DeviceRecord {
    ModelRecord* model;  // PUL
    int32_t node1, node2;
    int32_t branch;
    double working;  // the value at the present analysis point
    double current;  // through the source, filled while quantityRefs or powerRefs is set
};

struct SineSourceRecord : DeviceRecord {
    ModelRecord* model;  // SIN
    int32_t node1, node2;
    int32_t internalNode;  // after the series resistance, or node 1
    int32_t branch;
    double working;  // the value at the present analysis point
    double current;  // through the source, filled while quantityRefs or powerRefs is set
};

struct UserSourceRecord : DeviceRecord {
    int32_t node1, node2;
    std::string fileName;
    std::string expression;
    int32_t repeat;
    int32_t branch;
};

// ---- dependent sources, lines and switches -----------------------------------------------------

// One controlling quantity of a polynomial source: a node pair (voltage
// control) or a voltage source whose branch current controls (current
// control; `negative` is then 0).
struct PolyInput {
    double value = 0.0;    // the value the present load used
    double initial = 0.0;  // used while junctions are initialised
    int32_t positive = 0;  // node, or 0 while a controlling source is named
    int32_t negative = 0;
    double gain = 0.0;                // partial derivative of the present load
    std::string sourceName;           // current control: the controlling source's name
    const int32_t* branch = nullptr;  // current control: the controlling source's branch field
};

// A polynomial E, F, G or H source (the SPICE letters, plain gain or POLY(n)).
struct PolySourceRecord : DeviceRecord {
    int32_t outPlus, outMinus;
    double lastOutput;
    int32_t sourceKind;  // 50 G, 51 F, 52 E, 53 H
    int32_t branch;      // output branch (E and H)
    // Coefficients p0, p1 ... from slot 1 on (slot 0 stays 0).
    std::vector<double> coefficients;
    int32_t coefficientCount;
    // Inputs from slot 1 on.
    std::vector<PolyInput> inputs;
    int32_t inputCount;
    int32_t scope;
    double pinCurrent;
};

// A linear dependent source of a schematic (IofV, IofI, VofV, VofI: component
// types 26 to 29). Its control kind is the type minus 26.
struct LinearDependentRecord : DeviceRecord {
    int32_t controlPlus, controlMinus;
    int32_t outPlus, outMinus;
    int32_t componentType;
    double second;  // the second VALUE number
    double gain;
    int32_t third;   // the third VALUE number, as an integer
    int32_t branch;  // first branch: the sensing branch (IofI, VofI) or the output (VofV)
};

// The Switch part: kind 1 time, 2 voltage, 3 current controlled.
struct SwitchRecord : DeviceRecord {
    int32_t nodes[4];  // pins 4, 3 (the switched pair), 1, 2 (the control)
    int32_t switchKind;
    double level1, level2;
    double onConductance, offConductance;
    InductorRecord* controllingInductor;  // current-controlled switches
    // Written by the load: 2 on, 3 off; the state of the previous load; the
    // resistance of this load; current and power when output is wanted.
    int32_t state, previousState;
    double resistance;
    double current, power;
};

// What the load of a smooth switch (S or W) keeps: the constants its set-up
// at temperature derives from the model, and the state of the last load.
struct SmoothSwitchState {
    double logMidResistance;    // ln sqrt(RON * ROFF)
    double logResistanceRatio;  // ln(RON / ROFF)
    double controlMidpoint;     // (ON + OFF) / 2
    int32_t state;              // 2 on, 3 off, 8 in transition
    int32_t previousState;
    double resistance;  // of the previous load
    double current, power;
};

// The S switch (VSWITCH model, nodes pins 1 to 4).
struct VoltageSwitchRecord : DeviceRecord {
    ModelRecord* model;
    int32_t nodes[4];  // the switched pair, then the control pair
    SmoothSwitchState sw;
};

// The W switch (ISWITCH model); its controlling voltage source is found after
// the set-up.
struct CurrentSwitchRecord : DeviceRecord {
    ModelRecord* model;
    int32_t node1, node2;
    DeviceRecord* controllingSource;
    const int32_t* controllingBranch;
    SmoothSwitchState sw;
};

// Registers every device kind and the record layouts of the kinds not yet
// registered with their device lists (start-up; again is harmless).
void RegisterCompilerDeviceRecords();
// The same for the dependent sources and switches (compiler/depsources.cpp).
void RegisterDependentDeviceRecords();

// ---- the link of a part to what its set-up made ---------------------------------------------

struct PartLink {
    DeviceRecord* record = nullptr;  // null for parts that keep none
    int32_t listIndex = -1;
    int32_t deviceKind = 0;
    ModelRecord* model = nullptr;
    double* value = nullptr;  // the record's principal value, or null
    std::string qualifiedName;
};

// ---- the compiled circuit --------------------------------------------------------------------

struct CompiledCircuit {
    DeviceListSet devices;

    int32_t analogNodeCount = 0;       // nodes 1..count; internal nodes raise it
    int32_t totalNodeCount = 0;        // analog and digital
    int32_t savedAnalogNodeCount = 0;  // the counts right after subcircuit expansion
    int32_t savedTotalNodeCount = 0;
    int32_t inductorCount = 0;
    int32_t capacitorCount = 0;
    int32_t unknownCount = 0;  // N
    bool noAnalogNodes = false;

    bool groundSeen = false;
    double maxResistance = 1e12;  // 1/GMIN: resistors the compiler adds
    bool loadOperatingPoint = false;
    bool skipInductorLoopCheck = false;

    // First group (after numbering): N + 3 doubles each (2N + 3 in AC runs).
    std::vector<double> solution;
    std::vector<double> acVector;
    std::vector<double> previousIterate;
    // Charge states: two arrays of 4 values per state.
    std::vector<double> states[2];
    // Second group (after the checks, unless a transfer-function or
    // sensitivity request is armed).
    std::vector<double> lastAccepted;
    std::vector<double> beforeLastAccepted;
    std::vector<double> rightHandSide;

    std::unordered_map<const SchematicObject*, PartLink> partLinks;
    // The names the set-ups gave their internal nodes, by node number.
    std::unordered_map<int32_t, std::string> internalNodeNames;

    PartLink* FindLink(const SchematicObject* part) {
        auto it = partLinks.find(part);
        return it == partLinks.end() ? nullptr : &it->second;
    }
};

// The typed walk over one list of a compiled circuit (see ForEachRecord in
// compiler/devicekind.h); nothing without a circuit.
template <class Record, class Visit>
int ForEachRecord(CompiledCircuit* circuit, int list, Visit&& visit) {
    return circuit ? ForEachRecord<Record>(circuit->devices[list], std::forward<Visit>(visit)) : 0;
}

// The compiled circuit of a document: made empty on first use (null for a null
// document). It belongs to the document's compile session.
CompiledCircuit* GetCompiledCircuit(CCTDoc* document);
// The one when it exists, else null.
CompiledCircuit* FindCompiledCircuit(const CCTDoc* document);
// Frees every record, vector and link of the document's compiled circuit; the
// parts lose their links. Harmless when there is none.
void ReleaseCompiledCircuit(CCTDoc* document);

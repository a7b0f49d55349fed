// The independent SPICE-style source's device record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/deviceexpression.h"
#include "expr/complex.h"
#include "expr/devicelist.h"
#include "models/modelstmt.h"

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
    // A transient parameter past lastParameter that a stepped run writes: the
    // run's default (TR and TF the print step, SIN's frequency 1/TSTOP, ...)
    // then leaves it as written, as if the line gave it.
    int32_t stepGiven[kSourceFieldDc] = {};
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

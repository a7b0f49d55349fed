// The device records of the display and animated parts.
#pragma once

#include <cstdint>
#include <string>

#include "expr/devicelist.h"

struct CurrentSwitchRecord;
struct DiodeRecord;
struct FunctionSourceRecord;
struct InductorRecord;
struct ResistorRecord;
struct SourceRecord;

// The records the schematic's animation reads; the electrical behaviour is in
// the ordinary records they link (zero-volt sensors measure the currents).

struct SevenSegmentRecord : DeviceRecord {
    int32_t nodes[7];
};

struct DigitalLedRecord : DeviceRecord {
    int32_t node;
};

struct TrafficLightRecord : DeviceRecord {
    int32_t nodes[3];
    double turnOnVoltage;
    ResistorRecord* lamps[3];
    SourceRecord* sensors[3];
};

// The analog bar and the meter.
struct BarMeterRecord : DeviceRecord {
    int32_t node1, node2;
    double low, high;
    SourceRecord* sensor;
    // The meter's display: its scale suffix and whether it scales itself.
    std::string scale;
    int32_t autoscale;
};

struct RelayRecord : DeviceRecord {
    int32_t coil1, coil2;        // pins 3 and 4
    int32_t contact1, contact2;  // pins 1 and 2
    InductorRecord* coil;
    CurrentSwitchRecord* contact;
    SourceRecord* contactSensor;
    SourceRecord* coilSensor;
    double lin, ion, ioff, ron, roff, rin;
    int32_t bidirectional;
};

struct AnalogLedRecord : DeviceRecord {
    int32_t node1, node2;
    double lightingVoltage;  // 1.001 x VF
    double forwardCurrent;   // IF
    ResistorRecord* toGround[2];
    SourceRecord* sensor;
    DiodeRecord* diode;
};

// A DC motor: its armature in series with a sensor, and the speed output a
// function source drives from the armature voltage.
struct DcMotorRecord : DeviceRecord {
    int32_t nodes[3];
    ResistorRecord* armatureResistor;
    InductorRecord* armatureInductor;
    FunctionSourceRecord* speed;
    SourceRecord* sensor;
    double speedFactor;  // revolutions per second per volt
};

// SPST, SPDT and DPST switches: their contact resistors and sensors.
struct AnimatedSwitchRecord : DeviceRecord {
    int32_t nodes[4];
    ResistorRecord* contacts[2];
    SourceRecord* sensors[3];
    // RON and ROFF, for a flip while the circuit runs.
    double ron, roff;
};

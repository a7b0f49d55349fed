// The records of one checked IBIS file: what the reader fills and the
// translator walks. Lists are kept in file order; the checks that the file
// format defines newest first walk them backwards (see NewestFirst).
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ibis {

// Status of every typ/min/max and optional value.
enum ValueStatus { kNotGiven = 0, kNumber = 1, kNA = 2 };

// Corner codes; they combine as bits in a corner mask.
enum Corner { kTyp = 1, kMin = 2, kMax = 4 };

struct Value {
    double v = 0.0;
    int status = kNotGiven;
    bool IsNumber() const { return status == kNumber; }
};

// A typical/minimum/maximum triple.
struct RNG {
    Value typ, min, max;
    const Value& At(int corner) const { return corner == kMin ? min : corner == kMax ? max : typ; }
};

// A table row: the first column (voltage or time) and the three corners.
struct RNGP {
    Value x, xmin, xmax;
    Value typ, min, max;
    const Value& At(int corner) const { return corner == kMin ? min : corner == kMax ? max : typ; }
    Value& At(int corner) { return corner == kMin ? min : corner == kMax ? max : typ; }
};

// A V-I table or a waveform's V-T table, rows in file order.
struct Table {
    std::vector<RNGP> rows;
};

struct FILEHDR {
    std::string version;   // 70
    std::string fileName;  // 24
    std::string fileRev;   // 70
    std::string date;      // 40
    std::optional<std::string> source, notes, disclaimer, copyright;
};

struct CMPNTPKG {
    std::unique_ptr<RNG> rPkg, lPkg, cPkg;
};

struct PIN {
    int columns = 0;
    std::string name;    // 5
    std::string signal;  // 20
    std::string model;   // 20
    Value r, l, c;
};

struct PINMPG {
    int columns = 0;
    std::string pin;  // 5
    std::string pulldownRef, pullupRef, gndClampRef, powerClampRef;  // 15 each
};

enum Location { kLocNone = 0, kLocGiven = 1, kLocDie = 2, kLocPin = 3 };

// A [Diff Pin] row: a pin, its inverting partner, threshold and delays.
struct DIFPIN {
    int columns = 0;
    std::string pin, invPin;  // 5 each
    Value vdiff, tdelayTyp, tdelayMin, tdelayMax;
};

// A [Series Pin Mapping] row: two pins joined through a series model.
struct SPINMPG {
    int columns = 0;
    std::string pin1, pin2;  // 5 each
    std::string model;       // 20
    std::string group;       // function_table_group, 20
};

// A [Series Switch Groups] line: the state and the groups switched together.
struct SSWCH {
    std::string state;  // "On" or "Off"
    std::vector<std::string> names;
};

struct CMPNT {
    std::string name;          // 40
    std::string manufacturer;  // 40
    std::unique_ptr<CMPNTPKG> package;
    int pinColumns = 0;
    std::vector<PIN> pins;
    std::string packageModel;  // 40
    int mappingColumns = 0;
    std::vector<PINMPG> mappings;
    int siLocation = kLocNone;
    int timingLocation = kLocNone;
    int diffPinColumns = 0;
    std::vector<DIFPIN> diffPins;
    int seriesMappingColumns = 0;
    std::vector<SPINMPG> seriesMappings;
    std::vector<SSWCH> switchGroups;

    // The first pin or mapping of a name (names compare with case).
    const PIN* FindPin(const std::string& pinName) const;
    const PINMPG* FindMapping(const std::string& pinName) const;
    // Appends; false when an earlier entry has the same name.
    bool AddPin(PIN pin);
    bool AddMapping(PINMPG mapping);

private:
    std::unordered_map<std::string, size_t> pinIndex_, mappingIndex_;
};

// One slope of a ramp per corner.
struct Slope {
    struct Corner {
        double dv = 0.0, dt = 0.0;
        int status = kNotGiven;
    } c[3];  // typical, minimum, maximum
};

struct Ramp {
    std::unique_ptr<Slope> rising, falling;  // dV/dt_r, dV/dt_f
    double rLoad = 0.0;
    int rLoadGiven = 0;
};

struct Waveform {
    std::optional<double> rFixture, vFixture, vFixtureMin, vFixtureMax, cFixture, lFixture, rDut, lDut, cDut;
    Table table;  // time, then typical/minimum/maximum voltage
};

// One [Model Spec]: thresholds and limits of a model per corner.
struct MSPEC {
    enum Item {
        kVinh, kVinl, kVinhPlus, kVinhMinus, kVinlPlus, kVinlMinus, kSOvershootHigh, kSOvershootLow,
        kDOvershootHigh, kDOvershootLow, kDOvershootTime, kPulseHigh, kPulseLow, kPulseTime, kVmeas, kItems
    };
    int hysteresis = 0;  // Vinh+, Vinh-, Vinl+ and Vinl- all given
    std::unique_ptr<RNG> values[kItems];
};

// A [Series MOSFET] table for one drain-source voltage.
struct SMOS {
    std::optional<double> vds;
    std::unique_ptr<Table> table;
    unsigned long line = 0;  // of its keyword
};

// The series description of a Series model, or of one state of a
// Series_switch model.
struct SINFO {
    std::unique_ptr<RNG> rSeries, lSeries, rlSeries, cSeries, lcSeries, rcSeries;
    std::unique_ptr<Table> seriesCurrent;
    std::vector<std::unique_ptr<SMOS>> mosfets;
};

// The delays of one model of a [Driver Schedule].
struct DLY {
    Value riseOn, riseOff, fallOn, fallOff;
};

struct DRVSHEntry {
    std::string model;  // 20
    std::unique_ptr<DLY> delays;
};

// A [Driver Schedule]: entries from the last data line to the first.
struct DRVSH {
    std::deque<DRVSHEntry> entries;
};

// One [Add Submodel] line of a model.
struct AddSubmodel {
    std::string name;  // 20
    int mode = 3;      // 0 Driving, 1 Non-Driving, 2 All, 3 not given
};

// [Submodel Spec]: the trigger voltages and the off delay of a submodel.
struct SMSPEC {
    std::unique_ptr<RNG> vTriggerR, vTriggerF, offDelay;
};

// One [Submodel]: a partial model that models add with [Add Submodel].
struct SUBMDL {
    std::string name;  // 20
    int type = 0;      // 0 not given, 1 not recognised, 2 Dynamic_clamp, 3 Bus_hold
    std::unique_ptr<Table> pulldown, pullup, gndClamp, powerClamp;
    std::unique_ptr<Ramp> ramp;
    std::vector<std::unique_ptr<Waveform>> rising, falling, gndPulse, powerPulse;
    std::unique_ptr<SMSPEC> spec;
};

// Model_type codes.
enum ModelType {
    kTypeNone = 0, kTypeUnknown = 1, kInput = 2, kOutput = 3, kIO = 4, kThreeState = 5, kOpenDrain = 6,
    kIOOpenDrain = 7, kOpenSink = 8, kIOOpenSink = 9, kOpenSource = 10, kIOOpenSource = 11, kInputECL = 12,
    kOutputECL = 13, kIOECL = 14, kTerminator = 15, kSeries = 16, kSeriesSwitch = 17, kThreeStateECL = 18
};

struct MDL {
    std::string name;  // 20
    int type = kTypeNone;
    int polarity = 0;  // 2 Non-Inverting, 3 Inverting
    int enable = 0;    // 2 Active-High, 3 Active-Low
    std::optional<double> vinl, vinh, vmeas, cref, rref, vref;
    std::unique_ptr<RNG> cComp;
    std::unique_ptr<RNG> temperatureRange, voltageRange, pullupRef, pulldownRef, powerClampRef, gndClampRef;
    std::unique_ptr<RNG> ttgnd, ttpower;
    std::unique_ptr<Table> pulldown, pullup, gndClamp, powerClamp;
    std::unique_ptr<RNG> rgnd, rpower, rac, cac;
    std::unique_ptr<Ramp> ramp;
    std::vector<std::unique_ptr<Waveform>> rising, falling;
    std::unique_ptr<MSPEC> modelSpec;
    int referenced = 0;
    // Keywords of newer files that this reader takes but does not yet read.
    std::unique_ptr<SINFO> seriesOn, seriesOff;
    std::unique_ptr<DRVSH> driverSchedule;
    std::vector<AddSubmodel> addSubmodels;
};

// One [Row] of a package matrix: `count` entry slots, of which those given
// hold a value (banded and full rows fill them in order from slot 0, the
// diagonal; a sparse row's slot j is the pin at position j+1).
struct ROW {
    std::string pin;  // 5
    int entry = 0;    // the self-coupled entry was given
    unsigned count = 0;
    std::map<unsigned, double> values;
};

// A resistance, inductance or capacitance matrix of a package model.
struct MTX {
    enum Type { kUnknown = 0, kBanded = 1, kBandedWrapping = 2, kSparse = 3, kFull = 4 };
    int type = kUnknown;
    unsigned n = 0;  // rows: the model's Number_of_Pins
    bool bandwidthGiven = false;
    unsigned bandwidth = 0;
    std::vector<ROW> rows;
    std::unordered_set<std::string> rowPins;  // the pins of `rows`, to find a repeated one at once
};

// One line section of a package pin's path: Len, L, R, C (each when given).
struct SECT {
    std::optional<double> len, l, r, c;
};

// A node of a pin's chain of sections: a section, or a fork holding a chain.
struct SectionNode {
    bool fork = false;
    SECT section;
    std::vector<std::unique_ptr<SectionNode>> inner;
};
using SectionChain = std::vector<std::unique_ptr<SectionNode>>;

struct PKGMDL {
    std::string name;          // 40
    std::string manufacturer;  // 40
    std::string oem;           // 40
    std::string description;   // 60
    unsigned numberOfPins = 0;
    unsigned numberOfSections = 0;
    std::vector<std::string> pinNumbers;
    std::vector<SectionChain> pinSections;  // per pin, with Number_of_Sections
    std::unique_ptr<MTX> resistance, inductance, capacitance;
};

// One [Model Selector]: alternative models a pin may name through it.
struct MSELEntry {
    std::string model;        // 20
    std::string description;  // at most 80 minus the model name's length
};

struct MSEL {
    std::string name;  // 20
    std::vector<MSELEntry> entries;
};

// One element of a board's electrical path. A Fork carries its branch; the
// main chain goes on after the matching Endfork.
struct EBDELEM {
    enum Kind { kFork = 0, kNode = 1, kPin = 2, kSection = 3, kNC = 4 };
    int kind = kNC;
    std::string refDes;  // Node: 10
    std::string pin;     // Node and Pin: 8
    SECT section;
    std::vector<std::unique_ptr<EBDELEM>> branch;  // Fork
};
using EBDCHAIN = std::vector<std::unique_ptr<EBDELEM>>;

struct EBDPATH {
    std::string name;  // 40
    EBDCHAIN elements;
};

struct EBDPIN {
    std::string name;    // 8
    std::string signal;  // 20
};

struct EBDREFDES {
    std::string refDes;     // 10
    std::string fileName;   // 24
    std::string component;  // 40
    bool fileNameValid = false;
    bool hasComponent = false;
};

// One [Begin Board Description] ... [End Board Description].
struct EBDMDL {
    std::string name;          // 40
    std::string manufacturer;  // 40
    unsigned pinCount = 0;
    bool pinsAllocated = false;
    std::vector<EBDPIN> pins;  // file order, at most pinCount
    std::vector<std::unique_ptr<EBDPATH>> paths;  // file order
    std::vector<EBDREFDES> refDesMap;             // file order

    const EBDPIN* FindPin(const std::string& pinName) const;
    const EBDREFDES* FindRefDes(const std::string& refDes) const;
};

// The root of one check.
struct IBIS {
    std::string path;
    std::vector<std::unique_ptr<FILEHDR>> headers;
    std::vector<std::unique_ptr<CMPNT>> components;
    std::vector<std::unique_ptr<MDL>> models;
    // Names of the records of newer files that are not yet read in full.
    std::vector<std::unique_ptr<MSEL>> selectors;
    std::vector<std::unique_ptr<PKGMDL>> packageModels;
    std::vector<std::unique_ptr<SUBMDL>> submodels;
    std::vector<std::unique_ptr<EBDMDL>> boards;  // file order

    const PKGMDL* FindPackageModel(const std::string& name) const;

    const MDL* FindModel(const std::string& name) const;
};

// The four rails of a model at a corner.
struct Rails {
    double pullup = 0.0, pulldown = 0.0, powerClamp = 0.0, gndClamp = 0.0;
};

const char* CornerName(int corner);
Rails ModelRails(const MDL& model, int corner);
const char* MDL_TypeText(int code);

}  // namespace ibis

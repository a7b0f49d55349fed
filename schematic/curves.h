// Characteristic curves of parts: which curves a component type offers, and
// for each the small test circuit built around a copy of the part (parts,
// grounds and wires on the standard library's shapes), the analysis it runs,
// its analysis limits and the curve rows it plots. The plot window that builds
// and runs these circuits belongs to the plot windows; the Attribute dialog
// reaches it through CharacteristicCurvePort.
#pragma once

#include <string>
#include <utility>
#include <vector>

class CCTDoc;
struct SchematicObject;

// The curve names a component type offers (empty for a type without curves).
std::vector<std::string> CharacteristicCurveNames(int componentType);

// One object of a test circuit.
struct TestCircuitObject {
    enum Kind { kPart, kGround, kWire, kGridText };
    Kind kind = kPart;
    std::string component;  // definition name (kPart)
    std::string part;       // PART ("" keeps the default)
    std::string value;      // VALUE ("" for none)
    int x = 0, y = 0;       // grid units; a wire's first end
    int x2 = 0, y2 = 0;     // a wire's second end
    int orientation = 0;
    bool ownModel = false;        // MODEL := the edited part's model name
    bool copyAttributes = false;  // the edited part's standard attributes copied
    bool firstToken = false;      // ... each only up to its first blank or comma
    // The edited part's own definition, not one found by name in the
    // libraries: kinds the libraries do not carry still get their curves.
    bool ownDefinition = false;
    // Further attributes by standard id, set last.
    std::vector<std::pair<int, std::string>> attributes;
    std::string model;            // MODEL of a helper part ("" for none)
    std::string text;             // kGridText
    bool operator==(const TestCircuitObject&) const = default;
};

// A limit text of the run's analysis kind, by its index in the kind's limit
// fields; `first` ones are written only when the curve's default limits apply.
struct TestCircuitLimit {
    int index = 0;
    std::string text;
    bool first = false;
    bool operator==(const TestCircuitLimit&) const = default;
};

struct TestCircuitCurve {
    std::string x, y, xRange, yRange;
    int flags = 0;  // 0x40 linear X, 0x80 linear Y
    bool operator==(const TestCircuitCurve&) const = default;
};

// What a test circuit depends on of the part being edited.
struct CurvePartInfo {
    int type = 0;
    std::string part;       // PART, "N" below
    std::string value;      // VALUE with the circuit's defines substituted
    std::string model;      // the model name
    std::string component;  // the part's own definition name
    int mosLevel = 1;       // LEVEL of a MOSFET model
    // Pin positions of the part's own definition (grid units, unrotated).
    std::vector<std::pair<int, int>> pins;
};

struct TestCircuitPlan {
    bool available = false;  // false: the type has no generator (nothing runs)
    int analysis = -1;       // 0 transient, 1 AC, 2 DC
    std::vector<TestCircuitObject> objects;
    bool modelText = false;  // the .MODEL text goes on the text page
    std::vector<TestCircuitLimit> limits;
    // Sweep method words: DC variable 1 / 2, AC frequency step; -1 untouched.
    int sweepType = -1, sweep2Type = -1;
    bool sweep2First = false;  // the variable-2 method is a default ("first") limit
    std::vector<TestCircuitCurve> curves;
    std::string titleSuffix;  // appended to the plot title
    // The transient time range comes from the prepared circuit's first source
    // (SourceTimeSpan) or pulse/sine model; the diode's reverse range from its
    // compiled model (DiodeReverseRange).
    // kSpanUserFile: the length of the waveform the source's FILE and
    // EXPRESSION name, in place of the limits' "1m" when it can be read.
    enum Span {
        kSpanNone,
        kSpanSource,
        kSpanPulseModel,
        kSpanSineModel,
        kSpanCircuitLimits,
        kSpanUserFile
    } span = kSpanNone;
    // kSpanCircuitLimits: the range when the circuit has none, and whether
    // the circuit's own maximum step is taken when it has one.
    std::string circuitRangeDefault = "3u";
    bool circuitMaxStep = false;
    bool diodeReverseRange = false;
    // The sweep of variable 1 runs over positive values only (the diode's
    // forward curve): a "-" the user writes into its range is refused.
    bool positiveRange1 = false;
};

// The plan of curve `index` (in CharacteristicCurveNames order) of the part.
TestCircuitPlan BuildTestCircuitPlan(const CurvePartInfo& part, int index);

// The natural time span of an independent source: waveform kind as the
// compiled source has it (0 none, 1 PULSE, 2 SIN, 3 EXP, 4 PWL, 5 SFFM,
// 6 NOISE, 7 GAUSSIAN), its parameters and the PWL/NOISE time points.
double SourceTimeSpan(int waveform, const std::vector<double>& parameters, const std::vector<double>& tablePoints);
// The "Ir vs. Vr" sweep range of a diode of breakdown voltage BV, series
// resistance RS and breakdown current IBV: "final,initial,.001".
std::string DiodeReverseRange(double bv, double rs, double ibv);
// The program a stimulus's ".define NAME ..." text gives its COMMAND: the
// text after the keyword and the name, its "+" continuation lines joined.
std::string StimulusDefineBody(const std::string& defineText);
// The time range limit text of a span and the maximum step for a view `pixels` wide.
std::string FormatSpan(double span);

// What the Attribute dialog asks of the characteristic-curve window (the
// plot windows implement it; installed at start-up).
class CharacteristicCurvePort {
public:
    virtual ~CharacteristicCurvePort() = default;
    // Opens (or refreshes) the curve window beside `owner` for curve `index`
    // of `part`, a working copy in `circuit` (its defines and model texts are
    // used), the model's .MODEL text in `modelText` ("" for none), and for a
    // stimulus the ".define" text the dialog shows for its COMMAND ("": the
    // circuit's own). 0 or a result code.
    virtual int ShowCharacteristicCurve(void* owner, CCTDoc* circuit, SchematicObject* part, int index,
                                        const std::string& modelText, const std::string& defineText) = 0;
    // Closes the window (the Attribute dialog's OK and Cancel).
    virtual void CloseCharacteristicCurve() = 0;
};
CharacteristicCurvePort& CharacteristicCurves();
CharacteristicCurvePort* InstallCharacteristicCurves(CharacteristicCurvePort* port);

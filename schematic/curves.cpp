/*
 * Describes, as plain data, the small test circuits that plot a part's characteristic curves.
 * CharacteristicCurveNames lists the curves of a part type, and the position in that list is the
 * index BuildTestCircuitPlan takes; it passes the part to the builder of its type, which fills the
 * plan with objects, analysis limits, sweep types and curves. Circuits are laid out in grid
 * coordinates, so parts connect where their pins and wires meet or where texts give two points the
 * same node name. Further helpers work out time spans, a diode's reverse range and the program of
 * a stimulus. Showing the curves is left to a port installed from elsewhere.
 */
#include "schematic/curves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "core/port.h"
#include "core/result.h"

namespace {

using Obj = TestCircuitObject;

Obj cv_Part(const char* component, std::string part, std::string value, int x, int y, int orientation) {
    Obj o;
    o.kind = Obj::kPart;
    o.component = component;
    o.part = std::move(part);
    o.value = std::move(value);
    o.x = x;
    o.y = y;
    o.orientation = orientation;
    return o;
}
Obj cv_Ground(int x, int y) {
    Obj o;
    o.kind = Obj::kGround;
    o.component = "Ground";
    o.x = x;
    o.y = y;
    return o;
}
Obj cv_Wire(int x1, int y1, int x2, int y2) {
    Obj o;
    o.kind = Obj::kWire;
    o.x = x1;
    o.y = y1;
    o.x2 = x2;
    o.y2 = y2;
    return o;
}
Obj cv_Text(const char* text, int x, int y) {
    Obj o;
    o.kind = Obj::kGridText;
    o.text = text;
    o.x = x;
    o.y = y;
    return o;
}
// Takes the object by value and returns it, so it can wrap a cv_Part call inside an object list;
// cv_Copied works the same way and the two can be nested.
Obj cv_Own(Obj o) {
    o.ownModel = true;
    return o;
}
Obj cv_Copied(Obj o) {
    o.copyAttributes = true;
    return o;
}

// "%s" of a row text replaced by the part name.
std::string cv_Name(const char* pattern, const std::string& name) {
    // Every "%s" gets the same name: "IC(%s)/IB(%s)" with Q1 gives "IC(Q1)/IB(Q1)". Any other
    // percent sign is copied as it stands.
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += name;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

bool cv_IsPnp(int type) { return type == 7 || type == 38; }

// The INDUCTORS attribute of a K part.
constexpr int kCvAttrInductors = 21;

// Limit indexes of the kinds (analysis/limits' field tables).
constexpr int kAcRange = 0, kAcMaxChange = 3;
constexpr int kDcRange2 = 0, kDcName2 = 1, kDcRange1 = 2, kDcName1 = 3, kDcTemperature = 5;

// Index 0 is the forward curve with a fixed range. Index 1 is the reverse curve: its range depends
// on the diode, so no kDcRange1 limit is set and the diodeReverseRange flag is raised instead.
void cv_Diode(const CurvePartInfo& p, int index, TestCircuitPlan& plan) {
    plan.analysis = 2;
    plan.objects = {cv_Wire(18, 26, 28, 26), cv_Ground(18, 30), cv_Ground(28, 32),
                    cv_Part("Battery", "V1", "10", 28, 26, 0), cv_Own(cv_Part("Diode", p.part, p.value, 18, 26, 1))};
    plan.modelText = true;
    plan.limits.push_back({kDcName1, "V1", true});
    plan.positiveRange1 = index == 0;
    if (index == 0)
        plan.limits.push_back({kDcRange1, ".9,.4,.001", true});
    else
        plan.diodeReverseRange = true;
    plan.limits.push_back({kDcName2, "", true});
    plan.limits.push_back({kDcRange2, "", true});
    plan.sweepType = 1;
    plan.sweep2Type = 0;
    plan.sweep2First = true;
    plan.curves.push_back({cv_Name("V(%s)", p.part), cv_Name("I(%s)", p.part), "2", "8.41659,5.08914e-006",
                           index == 0 ? 0x40 : 0xC0});
}

// Curves 0 and 2 share one circuit and differ in their sources; curves 1 and 3 each have their
// own. A PNP keeps the node positions of the NPN circuit, and its polarity is changed in one of
// two ways: by negative values or by turning a source round.
void cv_Bjt(const CurvePartInfo& p, int index, TestCircuitPlan& plan) {
    const bool pnp = cv_IsPnp(p.type);
    const char* device = pnp ? "PNP" : "NPN";
    const int turn = pnp ? 4 : 0;
    const std::string& n = p.part;
    // The shapes put the base at (0,3) and, unmirrored, the collector above the
    // emitter; a PNP is mirrored so that its pins land where the NPN's do.
    auto transistor = [&](int bx, int by, bool withValue) {
        // Example with the base wanted at (31,20): an NPN is placed at y 17, with its collector at
        // 17 and emitter at 23. A PNP is placed at y 23 and mirrored, which puts the collector at
        // 17 and the emitter at 23 again, so the same wires and grounds fit both.
        return cv_Part(device, n, withValue ? p.value : "", bx, pnp ? by + 3 : by - 3, turn);
    };
    // Analysis 1 goes with the kAc limits and 2 with the kDc limits. The limit indexes overlap
    // between the two, so this choice has to agree with the limits pushed below.
    plan.analysis = index == 3 ? 1 : 2;
    plan.titleSuffix = " $Temperature";
    if (index == 0 || index == 2) {
        plan.objects = {cv_Own(transistor(31, 20, true)), cv_Ground(34, 23), cv_Wire(34, 17, 45, 17),
                        cv_Wire(18, 20, 31, 20), cv_Ground(18, 26), cv_Ground(45, 23)};
        plan.modelText = true;
        plan.limits.push_back({kDcTemperature, "27", true});
        if (index == 0) {
            plan.objects.push_back(cv_Part("Voltage Source", "VCC", "10", 45, 17, 0));
            plan.objects.push_back(cv_Part("Current Source", "IB", "1MA", 18, 26, 2));
            plan.limits.push_back({kDcName1, "VCC", true});
            // The collector voltage range here and the base current range below have all their
            // numbers negated for a PNP, the step included, so that the step still leads from one
            // end to the other.
            plan.limits.push_back({kDcRange1, pnp ? "-5v,0,-1" : "5v,0,1", true});
            plan.limits.push_back({kDcName2, "IB", true});
            plan.limits.push_back({kDcRange2, pnp ? "-5ma,0,-.5ma" : "5ma,0,.5ma", true});
            plan.sweepType = 0;
            plan.sweep2Type = 1;
            plan.titleSuffix += " $DCSource2";
            plan.curves.push_back({cv_Name("Vce(%s)", n), cv_Name("Ic(%s)", n), pnp ? "-5,-.01" : "5,.01",
                                   pnp ? "-150M,50M" : "200ma", 0xC0});
        } else {
            // A base drive of one tenth of the collector current.
            plan.objects.push_back(cv_Part("Current Source", "IC", "1MA", 45, 23, pnp ? 0 : 2));
            // Corrects the y of the source just added, so it has to follow that push directly.
            // Unturned, a source reaches 6 units down from its origin; turned by orientation 2, it
            // reaches 6 up. Starting at 17 for a PNP and at 23 for an NPN, it spans the same two
            // nodes with the current reversed.
            plan.objects.back().y = pnp ? 17 : 23;
            plan.objects.push_back(cv_Part("NFI", "G1", "I(IC)/10", 18, pnp ? 20 : 26, pnp ? 0 : 2));
            plan.limits.push_back({kDcName1, "IC", true});
            plan.limits.push_back({kDcRange1, "1,1m,1.1", true});
            plan.sweepType = 2;
            plan.sweep2Type = 0;
            // Here the collector current is swept and is the x axis, with the voltage as y, the
            // other way round from curve 0. The PNP plots the absolute current and Vec in place of
            // Vce, so both values come out positive.
            plan.curves.push_back({cv_Name(pnp ? "abs(ic(%s))" : "ic(%s)", n), cv_Name(pnp ? "Vec(%s)" : "Vce(%s)", n),
                                   pnp ? "1000m,10m" : "90,1m", pnp ? "500m,0" : "2.5", 0x80});
        }
        return;
    }
    if (index == 1) {
        plan.limits.push_back({kDcTemperature, "27", true});
        // Battery and current source are turned round for a PNP and start from their opposite
        // ends: (39,35) with orientation 2 covers the same nodes as (39,29) with orientation 0.
        // The sweep range below can therefore stay positive for both polarities.
        plan.objects = {cv_Own(transistor(26, 32, true)),
                        pnp ? cv_Part("Battery", "V1", "5", 39, 35, 2) : cv_Part("Battery", "V1", "5", 39, 29, 0),
                        cv_Ground(39, 35),
                        cv_Wire(29, 29, 39, 29),
                        cv_Ground(29, 38),
                        cv_Wire(13, 32, 26, 32),
                        cv_Wire(13, 38, 29, 38),
                        cv_Wire(29, 35, 29, 38),
                        pnp ? cv_Part("Current Source", "I1", "1m", 13, 32, 0)
                            : cv_Part("Current Source", "I1", "1m", 13, 38, 2)};
        plan.modelText = true;
        plan.limits.push_back({kDcName1, "I1", true});
        plan.limits.push_back({kDcRange1, "100m,1u,1.2", true});
        plan.limits.push_back({kDcName2, "", true});
        plan.limits.push_back({kDcRange2, "", true});
        plan.sweepType = 2;
        plan.sweep2Type = 0;
        plan.curves.push_back({cv_Name(pnp ? "ABS(IC(%s))" : "IC(%s)", n), cv_Name("IC(%s)/IB(%s)", n),
                               pnp ? "100m,2u" : ".1,1e-6", pnp ? "250,25" : "100,1", 0});
        return;
    }
    // Beta vs. Frequency
    plan.objects = {cv_Copied(cv_Own(transistor(36, 24, false))),
                    cv_Ground(39, 27),
                    cv_Ground(25, 30),
                    cv_Ground(39, 15),
                    cv_Part("Battery", "V1", pnp ? "-10" : "10", 39, 21, 2),
                    cv_Wire(25, 24, 36, 24),
                    cv_Part("Current Source", "IB", pnp ? "DC -1m ac 1" : "DC 1m ac 1", 25, 30, 2)};
    // In this circuit the PNP's sources stay where the NPN's are and carry negative values
    // instead: -10 for the battery and a DC part of -1m. The AC part is 1 for both.
    plan.modelText = true;
    plan.limits.push_back({kAcRange, "1E9,1e3", true});
    plan.limits.push_back({kAcMaxChange, "1", true});
    plan.curves.push_back({"F", cv_Name("db(IC(%s)/IB(%s))", n), "1E9,1e3", "60,-40", 0x80});
}

// Types 8 and 9 are MOS, 8 and 24 are P-channel; type 48 is neither, so it takes the N-channel
// JFET layout under its own component name. As with the bipolar parts, a P-channel device is
// mirrored and placed 6 units lower so that its pins meet the same wires.
void cv_Fet(const CurvePartInfo& p, TestCircuitPlan& plan) {
    const bool mos = p.type == 8 || p.type == 9;
    const bool pType = p.type == 8 || p.type == 24;
    plan.analysis = 2;
    plan.modelText = true;
    const char* vdd = pType ? "DC -10" : "DC 10";
    if (mos) {
        plan.objects = {cv_Ground(28, 24), cv_Ground(30, 21), cv_Wire(28, 18, 39, 18), cv_Wire(12, 21, 25, 21),
                        cv_Ground(12, 27), cv_Ground(39, 24), cv_Part("Voltage Source", "VGG", "DC 1", 12, 21, 0),
                        cv_Part("Voltage Source", "VDD", vdd, 39, 18, 0),
                        cv_Own(cv_Part(pType ? "PMOS" : "NMOS", p.part, p.value, 25, pType ? 24 : 18, pType ? 4 : 0))};
    } else {
        const char* device = p.type == 48 ? "GaAsFET" : pType ? "PJFET" : "NJFET";
        plan.objects = {cv_Ground(32, 19), cv_Wire(32, 13, 43, 13), cv_Wire(22, 16, 29, 16), cv_Ground(22, 22),
                        cv_Ground(43, 19), cv_Part("Voltage Source", "VGG", "DC 0", 22, 16, 0),
                        cv_Part("Voltage Source", "VDD", vdd, 43, 13, 0),
                        cv_Own(cv_Part(device, p.part, p.value, 29, pType ? 19 : 13, pType ? 4 : 0))};
    }
    const char *range1, *range2, *xRange, *yRange;
    // Type 48 has to be tested first, since it is not MOS either and would otherwise get the JFET
    // ranges. For MOS parts the model level decides: below 8 the drain sweep reaches 20 V, from 8
    // up only 3 V, with the sign following the channel.
    if (p.type == 48) {
        range1 = "10,0,1", range2 = "-2,0,-0.5", xRange = "10", yRange = ".05";
    } else if (!mos) {
        range1 = pType ? "-20,0,-.1" : "10,0,.1";
        range2 = pType ? "2,0,.5" : "-2,0,-0.5";
        xRange = pType ? "-15,0" : "10";
        yRange = pType ? "-5m" : ".05";
    } else if (p.mosLevel < 8) {
        range1 = pType ? "-20,0,-.1" : "20,0,.1";
        range2 = pType ? "-8,0,-1" : "8,0,1";
        xRange = yRange = pType ? "-20,0" : "20";
    } else {
        range1 = pType ? "-3v,0,-.1" : "3v,0,.1";
        range2 = pType ? "-3,1,-.25" : "3,1,.25";
        xRange = yRange = pType ? "-20,0" : "20";
    }
    plan.sweepType = 0;
    plan.sweep2Type = 1;
    plan.limits.push_back({kDcName1, "VDD", true});
    plan.limits.push_back({kDcRange1, range1, true});
    plan.limits.push_back({kDcName2, "VGG", true});
    plan.limits.push_back({kDcRange2, range2, true});
    plan.curves.push_back({cv_Name("VDS(%s)", p.part), cv_Name("ID(%s)", p.part), xRange, yRange, 0xC0});
}

void cv_Source(const CurvePartInfo& p, TestCircuitPlan& plan) {
    const bool current = p.type == 11 || p.type == 21;
    plan.analysis = 0;
    plan.objects = {cv_Ground(10, 17), cv_Copied(cv_Part(current ? "Current Source" : "Voltage Source", p.part, "", 10,
                                                         11, 0))};
    // A current source needs a closed path, so 1 ohm runs from its upper pin at (10,11) to a
    // ground at (16,11). A voltage source is plotted unloaded.
    if (current) {
        plan.objects.push_back(cv_Part("Resistor", "R1", "1", 10, 11, 0));
        plan.objects.push_back(cv_Ground(16, 11));
    }
    plan.span = TestCircuitPlan::kSpanSource;
    // The x range stays empty, because the time span depends on the source; plan.span says which
    // rule supplies it.
    plan.curves.push_back({"T", cv_Name(current ? "I(%s)" : "V(%s)", p.part), "", "2.5", 0xC0});
}

void cv_WaveSource(const CurvePartInfo& p, TestCircuitPlan& plan, bool sine) {
    plan.analysis = 0;
    plan.objects = {cv_Ground(22, 32), cv_Own(cv_Part(sine ? "Sine Source" : "Pulse Source", p.part, "", 22, 26, 0))};
    plan.modelText = true;
    plan.span = sine ? TestCircuitPlan::kSpanSineModel : TestCircuitPlan::kSpanPulseModel;
    plan.curves.push_back({"T", cv_Name("V(%s)", p.part), "", sine ? "1,-1" : "8,-2", 0xC0});
}

// The edited part itself (its own definition, its standard attributes).
Obj cv_Self(const CurvePartInfo& p, std::string part, int x, int y) {
    Obj o = cv_Copied(cv_Part(p.component.c_str(), std::move(part), "", x, y, 0));
    o.ownDefinition = true;
    return o;
}

// Pin i of the own definition placed unrotated at (x, y); `fallback` when the
// definition has fewer pins.
std::pair<int, int> cv_Pin(const CurvePartInfo& p, size_t i, int x, int y, std::pair<int, int> fallback) {
    // The fallback is taken pin by pin. With one pin defined, pin 1 at (32,22) with fallback (6,6)
    // lands on (38,28), while pin 0 still uses its own offset.
    const std::pair<int, int> at = i < p.pins.size() ? p.pins[i] : fallback;
    return {x + at.first, y + at.second};
}

void cv_FunctionSource(const CurvePartInfo& p, TestCircuitPlan& plan) {
    plan.analysis = 0;
    plan.objects = {cv_Self(p, p.part, 22, 26), cv_Ground(22, 32)};
    plan.span = TestCircuitPlan::kSpanCircuitLimits;
    plan.curves.push_back({"T", cv_Name("V(%s)", p.part), "3u", "8,-2", 0xC0});
}

void cv_Opamp(const CurvePartInfo& p, TestCircuitPlan& plan) {
    // Open loop: a pulse on the inverting input, the other grounded, 15 V supplies.
    plan.analysis = 1;
    // The model name set on the source has to match the .MODEL text at the end of the object list,
    // which sits at (100,100), away from the drawing.
    Obj pulse = cv_Part("Pulse Source", "PULSE$", "", 12, 22, 0);
    pulse.model = "PULSE";
    // Both batteries are turned the same way but grounded at opposite ends, V4_BAT$ at its far end
    // and V5_BAT$ at its origin, which gives supplies of opposite sign. The text "out" names the
    // output node that the curve reads.
    plan.objects = {pulse,
                    cv_Ground(12, 28),
                    cv_Wire(12, 22, 18, 22),
                    cv_Ground(18, 24),
                    cv_Own(cv_Part("Opamp", p.part, p.value, 18, 22, 0)),
                    cv_Part("Battery", "V4_BAT$", "15", 21, 20, 2),
                    cv_Ground(21, 14),
                    cv_Part("Battery", "V5_BAT$", "15", 21, 32, 2),
                    cv_Ground(21, 32),
                    cv_Text("out", 24, 23),
                    cv_Text(".MODEL PULSE PUL (VONE=10 P1=1U P2=1.01U P3=5U P4=5.01U P5=10U)", 100, 100)};
    plan.modelText = true;
    plan.limits.push_back({kAcRange, "1E9,.1", true});
    plan.limits.push_back({kAcMaxChange, "2", true});
    plan.curves.push_back({"F", "db(V(out))", "1e+009,.1", "150,-100", 0x80});
}

// Laplace and Z-domain sources: a pulse (voltage input) or a current source
// (current input) drives the input pins, the output drives its node or a 1
// ohm load. Pins in the order of the dependent sources: output +, output -,
// input +, input -.
void cv_Laplace(const CurvePartInfo& p, int index, TestCircuitPlan& plan) {
    // The highest base is tested first because type 131 and up also pass the test for 43. Type 133
    // gives base 131 and shape 2, a Z-domain source with voltage in and voltage out; type 32 gives
    // base 31 and shape 1, current in and current out.
    const int base = p.type >= 131 ? 131 : p.type >= 43 ? 43 : 31;
    const int shape = p.type - base;  // 0 V in I out, 1 I in I out, 2 V in V out, 3 I in V out
    const bool z = base == 131, currentOut = shape < 2, currentIn = shape == 1 || shape == 3;
    constexpr int x = 32, y = 22;
    const auto outPlus = cv_Pin(p, 0, x, y, {6, 0}), outMinus = cv_Pin(p, 1, x, y, {6, 6});
    const auto inPlus = cv_Pin(p, 2, x, y, {0, 0}), inMinus = cv_Pin(p, 3, x, y, {0, 6});
    // With a current output the part itself is renamed OUT, so that I(OUT) reads its current. With
    // a voltage output it keeps its name, and a text OUT on the output pin names the node for
    // V(OUT).
    plan.objects = {cv_Self(p, currentOut ? "OUT" : p.part, x, y), cv_Ground(outMinus.first, outMinus.second),
                    cv_Ground(inMinus.first, inMinus.second), cv_Ground(15, 28)};
    // Nodes join by name: the input source's and the part's input pin.
    const char* inNode = currentIn ? "INP" : "IN";
    // The drive stands at (15,22) and no wire leads to the part; two texts with the same name make
    // one node of them. The load below is joined to the output in the same way.
    plan.objects.push_back(cv_Text(inNode, 15, 22));
    plan.objects.push_back(cv_Text(inNode, inPlus.first, inPlus.second));
    if (currentIn) {
        plan.objects.push_back(cv_Part("Current Source", "In",
                                       z ? "AC 1 pulse 0 1 100u 0 0 500u 1m" : "AC 1 pulse 0 1 100n 0 0 500n 1u", 15, 22,
                                       0));
    } else {
        Obj pulse = cv_Part("Pulse Source", "PULSE", "", 15, 22, 0);
        pulse.model = "PULSE";
        plan.objects.push_back(pulse);
    }
    // A current output gets a path through 1 ohm to ground; a voltage output is left open.
    if (currentOut) {
        plan.objects.push_back(cv_Text("LOAD", outPlus.first, outPlus.second));
        plan.objects.push_back(cv_Text("LOAD", 45, 22));
        plan.objects.push_back(cv_Part("Resistor", "R1", "1", 45, 22, 0));
        plan.objects.push_back(cv_Ground(51, 22));
    } else {
        plan.objects.push_back(cv_Text("OUT", outPlus.first, outPlus.second));
    }
    // Only the pulse source refers to a .MODEL; the current source carries its pulse in its own
    // value.
    if (!currentIn)
        plan.objects.push_back(cv_Text(z ? ".MODEL PULSE PUL (VONE=1 P1=0 P2=10u P3=520u P4=530u P5=1m)"
                                         : ".MODEL PULSE PUL (VONE=1 P2=100N P4=500N)",
                                       5, 35));
    const std::string out = currentOut ? "I(OUT)" : "V(OUT)", in = currentIn ? "I(IN)" : "V(IN)";
    // Index 1 is the step response, input and output against time; it returns here so that the
    // Bode limits and curves are not added.
    if (index == 1) {
        plan.analysis = 0;
        plan.limits = {{0, z ? "2m" : "1u", true}, {1, z ? "2u" : "0", true}, {2, "512", true}};
        const char* range = z ? "2m" : "1e-6";
        plan.curves.push_back({"T", in, range, "3,-2", 0xC0});
        plan.curves.push_back({"T", out, range, "3,-2", 0xC0});
        return;
    }
    plan.analysis = 1;
    plan.limits = {{kAcRange, z ? "10k,1" : "1e9,1khz", true}, {1, "400", true}, {kAcMaxChange, "1", true}};
    plan.sweepType = z ? 1 : 2;
    const int flags = z ? 0xC0 : 0x80;
    plan.curves.push_back({"F", "dB(" + out + ")", "1000000000,1000", "20,-80", flags});
    plan.curves.push_back({"F", "PH(" + out + ")", "1000000000,1000", "-0.0007453668817816723,-200", flags});
}

// Stimuli and digital switches and states: the part alone, one digital
// curve per pin over the circuit's own transient time range.
void cv_Digital(const CurvePartInfo& p, TestCircuitPlan& plan) {
    plan.analysis = 0;
    plan.objects = {cv_Self(p, p.part, 22, 26), cv_Ground(10, 40)};
    plan.modelText = true;
    plan.span = TestCircuitPlan::kSpanCircuitLimits;
    plan.circuitRangeDefault = "10u";
    plan.circuitMaxStep = true;
    // A definition without pins still gets one curve. The numbers count from 1, so three pins give
    // D(1), D(2) and D(3).
    const size_t pins = std::max<size_t>(1, p.pins.size());
    for (size_t i = 1; i <= pins; ++i)
        plan.curves.push_back({"T", "D(" + std::to_string(i) + ")", "200n", "N/A", 0xC0});
}

// A user (waveform file) source across a ground.
void cv_UserSource(const CurvePartInfo& p, TestCircuitPlan& plan) {
    plan.analysis = 0;
    // The second pin is grounded; without one in the definition the ground goes to (22,32).
    const auto minus = cv_Pin(p, 1, 22, 26, {0, 6});
    plan.objects = {cv_Self(p, p.part, 22, 26), cv_Ground(minus.first, minus.second)};
    plan.limits = {{0, "1m", true}, {1, "(1m)/1000", true}};
    plan.span = TestCircuitPlan::kSpanUserFile;
    plan.curves.push_back({"T", cv_Name("V(%s)", p.part), "3u", "8,-2", 0xC0});
}

// A core: a 1 Hz sine drives L1 through 0.2 ohm; the core's K part couples
// L1 and plots its B-H loop.
void cv_Core(const CurvePartInfo& p, TestCircuitPlan& plan) {
    plan.analysis = 0;
    // The core stands apart from the loop and is tied to it by name only: its attribute, the
    // inductor and both curve expressions must all say L1.
    Obj core = cv_Self(p, p.part, 48, 17);
    core.firstToken = true;
    core.attributes = {{kCvAttrInductors, "L1"}};
    Obj sine = cv_Part("Sine Source", "V1", "", 10, 20, 0);
    sine.model = "V1";
    plan.objects = {core,
                    sine,
                    cv_Ground(10, 26),
                    cv_Part("Resistor", "R1", ".2", 10, 20, 0),
                    cv_Part("Inductor", "L1", "1 IC=1", 16, 20, 0),
                    cv_Ground(22, 20),
                    cv_Text(".MODEL V1 SIN (F=1 RS=0.0001)", 40, 40)};
    plan.modelText = true;
    // At 1 Hz a limit of 1.5 covers one and a half periods of the sine.
    plan.limits = {{0, "1.5", true}, {1, "1", true}};
    plan.curves.push_back({"H(L1)", "B(L1)", "4,-6", "8000,-12000", 0xC0});
}

}  // namespace

std::vector<std::string> CharacteristicCurveNames(int type) {
    // The order of names within a list is fixed by the builders: cv_Diode, cv_Bjt and cv_Laplace
    // branch on the index. An empty list means that the type has no curves, and a type added here
    // needs a matching case in BuildTestCircuitPlan.
    switch (type) {
    case 1:
    case 13:
    case 16:
    case 17:
    case 30:
    case 129: return {"Voltage vs. Time"};
    case 11:
    case 21: return {"Current vs. Time"};
    case 5: return {"If vs. Vf", "Ir vs. Vr"};
    case 6:
    case 7:
    case 36:
    case 38: return {"Ic vs. Vce", "DC Current Gain", "Vce Saturation Voltage", "Beta vs. Frequency"};
    case 8:
    case 9:
    case 24:
    case 25:
    case 48: return {"Vds vs. Id"};
    case 19: return {"Bode Plot"};
    case 35:
    case 37: return {"Plot"};
    case 117:
    case 124:
    case 128:
    case 130: return {"State vs. Time"};
    case 123: return {"BH"};
    default: break;
    }
    if ((type >= 31 && type <= 34) || (type >= 43 && type <= 46) || (type >= 131 && type <= 134))
        return {"Bode", "Step Response"};
    return {};
}

TestCircuitPlan BuildTestCircuitPlan(const CurvePartInfo& part, int index) {
    TestCircuitPlan plan;
    const int count = static_cast<int>(CharacteristicCurveNames(part.type).size());
    // A type without curves has a count of 0, so every index is refused here and the plan goes
    // back without being marked available.
    if (index < 0 || index >= count) return plan;
    plan.available = true;
    switch (part.type) {
    case 5: cv_Diode(part, index, plan); break;
    case 6:
    case 7:
    case 36:
    case 38: cv_Bjt(part, index, plan); break;
    case 8:
    case 9:
    case 24:
    case 25:
    case 48: cv_Fet(part, plan); break;
    case 1:
    case 11:
    case 21:
    case 30:
    case 129: cv_Source(part, plan); break;
    case 13: cv_WaveSource(part, plan, false); break;
    case 17: cv_WaveSource(part, plan, true); break;
    case 19: cv_Opamp(part, plan); break;
    case 35:
    case 37: cv_FunctionSource(part, plan); break;
    case 16: cv_UserSource(part, plan); break;
    case 117:
    case 124:
    case 128:
    case 130: cv_Digital(part, plan); break;
    case 123: cv_Core(part, plan); break;
    // Only the three Laplace and Z-domain ranges get this far, since other unlisted types have no
    // names and were refused above. A new type that gets a name but no case would end up in
    // cv_Laplace.
    default: cv_Laplace(part, index, plan); break;
    }
    return plan;
}

// Gives a time range long enough to show the waveform, often two periods. Missing parameters count
// as 0, and the last test also catches NaN, so whatever the input the result is positive and
// finite, 1e-6 at worst.
double SourceTimeSpan(int waveform, const std::vector<double>& p, const std::vector<double>& table) {
    auto at = [&](size_t i) { return i < p.size() ? p[i] : 0.0; };
    double span = 0;
    switch (waveform) {
    case 0: span = 100; break;
    case 1: span = 2 * at(6); break;
    // Two periods of the frequency: 50 gives 0.04. Zero must not be divided by and gives 1e-6.
    case 2: span = at(2) != 0 ? 2 / at(2) : 1e-6; break;
    // Both delays plus five times the sum of both time constants: 1u and 5u with 1u and 2u give 6u
    // + 15u = 21u.
    case 3: span = at(2) + at(4) + 5 * (at(3) + at(5)); break;
    case 4:
    case 6: span = table.empty() ? 1 : 2 * table.back(); break;
    case 5: {
        // The slower of two frequencies sets the span: 1000 and 50 give 2/50 = 0.04. If the
        // smaller is 0 the first one is used, and if that is 0 too, 1 MHz.
        double f = std::min(at(2), at(4));
        if (f == 0) f = at(2);
        span = f != 0 ? 2 / f : 2 / 1e6;
        break;
    }
    case 7: span = 2 * at(3); break;
    default: span = 0; break;
    }
    // A span the waveform cannot give (a table that never advances) still
    // has to be a positive time range.
    if (!(span > 0) || !std::isfinite(span)) span = 1e-6;
    return span;
}

std::string DiodeReverseRange(double bv, double rs, double ibv) {
    // The breakdown voltage is cut to tenths and the range laid around it. For bv 5.68, rs 10 and
    // ibv 0.001, b is 5.6, the ends are -5.9 and 0.02 - 5.6 + 0.2 = -5.38, and the text is
    // "-5.9,-5.38,.001".
    const double b = std::trunc(bv * 10) * 0.1;
    char text[96];
    std::snprintf(text, sizeof text, "%g,%g,.001", -(b + 0.3), 2 * rs * ibv - b + 0.2);
    return text;
}

// Joins the lines of a define with single spaces and drops its first two words. ".DEFINE IN1",
// "+0NS 0" and "+ 10NS 1" on three lines give "0NS 0 10NS 1".
std::string StimulusDefineBody(const std::string& defineText) {
    std::string joined;
    size_t start = 0;
    for (bool first = true; start <= defineText.size(); first = false) {
        // Either character ends a line, so a CR LF pair yields an extra empty line, which is
        // dropped below. Moving start past the end of the text is what stops the loop.
        size_t end = defineText.find_first_of("\r\n", start);
        if (end == std::string::npos) end = defineText.size();
        std::string line = defineText.substr(start, end - start);
        size_t text = line.find_first_not_of(" \t");
        // A continuation line's "+" only joins it to the one before.
        if (!first && text != std::string::npos && line[text] == '+') text = line.find_first_not_of(" \t", text + 1);
        line = text == std::string::npos ? "" : line.substr(text);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (!line.empty()) joined += (joined.empty() ? "" : " ") + line;
        start = end + 1;
    }
    // The keyword and the name go; the rest is the program.
    size_t at = 0;
    // Each round skips one word. If the text ends during either, as in ".DEFINE IN1", there is no
    // program and the result is empty.
    for (int word = 0; word < 2; ++word) {
        at = joined.find_first_not_of(" \t", at);
        if (at == std::string::npos) return "";
        at = joined.find_first_of(" \t", at);
        if (at == std::string::npos) return "";
    }
    at = joined.find_first_not_of(" \t", at);
    if (at == std::string::npos) return "";
    std::string body = joined.substr(at);
    while (!body.empty() && (body.back() == ' ' || body.back() == '\t')) body.pop_back();
    return body;
}

std::string FormatSpan(double span) {
    char text[32];
    // "%g" keeps six significant digits and changes to an exponent for small values: 0.04 stays
    // "0.04", 1e-6 becomes "1e-06".
    std::snprintf(text, sizeof text, "%g", span);
    return text;
}

namespace {
// The slot's fallback: asking for a curve reports kResultNotBuilt and closing one does nothing, so
// callers get an ordinary result code and need no special case.
class cv_NoCurves final : public CharacteristicCurvePort {
public:
    int ShowCharacteristicCurve(void*, CCTDoc*, SchematicObject*, int, const std::string&,
                                const std::string&) override {
        return kResultNotBuilt;
    }
    void CloseCharacteristicCurve() override {}
};
PortSlot<CharacteristicCurvePort, cv_NoCurves> cv_port{"CharacteristicCurvePort", PortFill::kAtStartup};
}  // namespace

CharacteristicCurvePort& CharacteristicCurves() { return cv_port.Get(); }
CharacteristicCurvePort* InstallCharacteristicCurves(CharacteristicCurvePort* port) { return cv_port.Install(port); }

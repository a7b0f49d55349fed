// Probe mode's settings and curve records: which quantity and function each
// axis plots per analysis kind, the curves the user asked for, the expression
// texts built for them, and the "Probe" sections of the settings file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/properties.h"

class SectionFile;

// Fields of a row of the probe settings (one row per kind: 0 transient, 1 AC, 2 DC).
enum ProbeField : int {
    kProbeTrace = 0,  // 16004 One Curve, 16005 Many Curves
    kProbeSave,       // 16006 Save All, 16007 Save V and I Only
    kProbeSlotCount,
    kProbeSeparate,
    kProbeXSelection0,
    kProbeXSelection1,
    kProbeXScale,  // 1 Log, 2 Linear
    kProbeXFirst0,
    kProbeXFirst1,
    kProbeXLast0,
    kProbeXLast1,
    kProbeYSelection0,
    kProbeYSelection1,
    kProbeYScale,
    kProbeYFirst0,
    kProbeYFirst1,
    kProbeYLast0,
    kProbeYLast1,
    kProbePlotGroup,
    kProbeFieldCount  // 19
};

constexpr int kProbeOneCurve = 16004;
constexpr int kProbeManyCurves = 16005;
constexpr int kProbeSaveAll = 16006;
constexpr int kProbeSaveVI = 16007;

struct ProbeSettings {
    int32_t rows[3][kProbeFieldCount];
    ProbeSettings() { Reset(); }
    // The program's defaults.
    void Reset();
};
// The settings of the program (they outlive probe mode and live in tarn.dat).
ProbeSettings& ProbeSettingsTable();

// The "Probe" sections of the settings file: three, transient, AC and DC.
// Reading takes one section. 0 or the file's error.
int SerializeProbeSettings(SectionFile& file);

// The quantity letter of a selected id on an axis slot of the kind ("VIEPRQCXLBHT",
// "VIP12F", "VIE"), 0 for an id outside the slot. `first` is the slot's first id.
char ProbeQuantityLetter(int kind, int id, int first);
// "MAG", "DB", "PH", "GD", "RE" or "IM" for an AC function id of either axis; null otherwise.
const char* ProbeFunctionName(int id);

// One curve the user asked for.
struct ProbeCurve {
    CurveStyle style;
    int32_t digital = 0;
    int32_t node = -1;        // node probed
    int32_t secondNode = -1;  // second node of V(a,b)
    char pin = ' ';           // first pin letter of a multi-terminal part
    char secondPin = ' ';     // second pin letter, '+' or '-'
    int32_t yId = 0, xId = 0, xFunctionId = 0, yFunctionId = 0;
    std::string partName;  // empty for a node curve
    std::string builtX, builtY;
    int32_t plotGroup = 1;
    std::string xText, yText;  // given or kept from the build
    int32_t curveId = 0;
    int32_t hidden = 0;  // 0 shown
    // Set once a Properties sheet gave the curve its `style`; until then a
    // plot gives it the colours a curve row in its place would have.
    bool styled = false;
    // The scales the Properties sheet gave the curve; until it first does, a
    // plot of the record keeps the scales its run fits.
    struct Scales {
        bool stored = false;
        FormatSpec scaleFormat[2], valueFormat[2];
        int32_t autoScale[2] = {1, 1};
        double low[2] = {}, high[2] = {}, grid[2] = {}, boldGrid[2] = {};
        int32_t linear[2] = {1, 1};
    } scales;
};

// What the curve texts need of the compiled circuit.
struct ProbeTextContext {
    int kind = 0;  // 0 transient, 1 AC, 2 DC
    // The name of a node as the circuit prints it (empty: not found).
    std::function<std::string(int node, bool digital)> nodeName;
    // The DC sweep's first variable, the X axis of every DC curve.
    std::string dcVariable;
};

// The expression text of a record's axis (0 X, 1 Y) for a quantity letter:
// "V(OUT)", "V(A,B)", "VBE(Q1)", "-IB(Q1)", "inoise", and in AC wrapped in the
// axis's function, "DB(V(OUT))". At most 39 characters.
std::string BuildProbeCurveText(const ProbeCurve& curve, char letter, int axis, const ProbeTextContext& context);

// The operand-class bits of a part type that give it each power term.
constexpr uint32_t kProbeStoredMask = 0xFE;
constexpr uint32_t kProbeDissipatedMask = 0xF9;
constexpr uint32_t kProbeGeneratedMask = 0x25D00;

// The power ('P') or energy ('E') terms a click on a part's body offers, in
// the order stored, dissipated, generated ("PS(C1)", "PD(R1)", "PG(V1)"), for
// the terms its operand-class mask gives it; a DC probe has no stored term.
std::vector<std::string> ProbePowerTexts(char letter, const std::string& part, uint32_t mask, int kind);
// The totals a click on empty space offers: "PST" (not in DC), "PDT", "PGT".
std::vector<std::string> ProbePowerTotals(char letter, int kind);

// The probe curves of an analysis and the edits of the curve set.
class ProbeCurveSet {
public:
    std::vector<ProbeCurve>& Curves() { return curves_; }
    const std::vector<ProbeCurve>& Items() const { return curves_; }
    bool Empty() const { return curves_.empty(); }
    // Adds a record with the selections of the kind's settings row (One Curve
    // mode without `add` first drops every record). Returns it.
    ProbeCurve& Add(const ProbeSettings& settings, int kind, bool add);
    // Record `index` set afresh from the kind's settings row: the selections,
    // no part, no pins, and the smallest curve id the records before it leave.
    void Init(const ProbeSettings& settings, int kind, size_t index);
    // Asking a second time for a curve whose X and Y texts equal those of an
    // earlier one (without case) takes both away: true when it did.
    bool ToggleLast();
    // The smallest id from 2 up that no record uses.
    int NextCurveId() const;

private:
    std::vector<ProbeCurve> curves_;
};

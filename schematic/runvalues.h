// Run values on the schematic: after a run the circuit shows, next to its
// parts, framed boxes with their currents, powers and device conditions, and
// node labels with node numbers and voltages. Each box can be dragged away
// from its anchor; the offsets are kept per part across runs (inherited by the
// next build) and saved in the circuit file's "Condition Offsets" section.
//
// The items live in the document (CCirDoc::valueTable, a MemAlloc'd array of
// ValueDisplayItem, with its count, capacity and the display switches in
// CCirDoc::valueWords). They hold plain values, so they outlive the compiled
// circuit of the run that made them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/types.h"

class CCirDoc;
class CircuitFile;
struct CircuitUndoEntry;
struct PageDrawRequest;
struct SchematicObject;

// ValueDisplayItem::flags.
constexpr uint32_t kValueStoredPower = 0x01;
constexpr uint32_t kValueGeneratedPower = 0x02;
constexpr uint32_t kValueDissipatedPower = 0x04;
constexpr uint32_t kValuePowers = 0x07;
constexpr uint32_t kValueCurrent = 0x08;
constexpr uint32_t kValueCondition = 0x10;
constexpr uint32_t kValueSuppressed = 0x20;  // the same current shows elsewhere
constexpr uint32_t kValueHidePower = 0x40;
constexpr uint32_t kValueHideCurrent = 0x80;
constexpr uint32_t kValueHideCondition = 0x100;
constexpr uint32_t kValueHideBits = 0x1C0;

// ValueDisplayItem::sign.
constexpr int32_t kSignNegative = 0;
constexpr int32_t kSignNotNegative = 1;
constexpr int32_t kSignRefreshed = 2;

struct ValueDisplayItem {
    uint32_t flags;
    double valueA[2];  // current, or dissipated power (real, imaginary)
    double valueB[2];  // generated power
    double valueC[2];  // stored power
    int32_t anchorX, anchorY;  // circuit units
    int32_t offsetX, offsetY;  // the user's displacement of the box
    int32_t sign;
    int32_t condition;
    SchematicObject* part;  // not owned
    platform::Rect box;     // as last drawn, circuit units
};

// Words of CCirDoc::valueWords.
constexpr int kValueWordCount = 0;
constexpr int kValueWordCapacity = 1;
constexpr int kValueWordShowCurrent = 2;  // Options > View > Current (219)
constexpr int kValueWordShowPower = 3;    // Power (220)
constexpr int kValueWordShowCondition = 4;  // Condition (222)
constexpr int kValueWordHeld = 5;          // a run left values in the document
constexpr int kValueWordLineHeight = 6;    // line height of the last value font

// Menu commands of the run-value switches.
constexpr int kCmdShowCurrent = 219;
constexpr int kCmdShowPower = 220;
constexpr int kCmdShowCondition = 222;

// Dynamic display modes of a run.
constexpr int kDisplayDynamicAc = 4;
constexpr int kDisplayDynamicDc = 5;

// The run's values as the schematic asks for them. The analysis side
// implements it over its compiled circuit while the run's values are still
// there.
class RunValueSource {
public:
    virtual ~RunValueSource() = default;
    // A quantity of a placed part: the pin current of a terminal letter ('b',
    // 'c', 'e', 's', 'g', 'd', 'a', ...), the device current (letter 0), or
    // the dissipated, generated or stored power ('D', 'G', 'S'). False when
    // the run has none.
    virtual bool PartValue(const SchematicObject& part, char letter, double value[2]) = 0;
    // The device's condition code (1 to 7), 0 when none.
    virtual int PartCondition(const SchematicObject& part) = 0;
    // A node's voltage by its schematic node number; false when none.
    virtual bool NodeValue(int node, double value[2]) = 0;
    // 4 Dynamic AC, 5 Dynamic DC, -1 otherwise.
    virtual int DisplayMode() { return -1; }
    // A transformer's winding (0 primary, 1 secondary): its stored power and
    // its branch current. False when the run has no such winding.
    virtual bool WindingValues(const SchematicObject& /*part*/, int /*winding*/, double /*stored*/[2],
                               double /*current*/[2]) {
        return false;
    }
};

// The pins of a transformer's windings: the primary's two, then the secondary's.
constexpr int kTransformerWindingPins[2][2] = {{2, 3}, {0, 1}};

// The "Complex Value Display" choices of Dynamic AC.
enum class ComplexFirst { Magnitude, MagnitudeDb, RealPart, None };
enum class ComplexSecond { PhaseDegrees, PhaseRadians, ImaginaryPart, None };
struct RunValueFormat {
    int displayMode = -1;
    ComplexFirst first = ComplexFirst::Magnitude;
    ComplexSecond second = ComplexSecond::PhaseDegrees;
};

// ---- the items --------------------------------------------------------------------------

ValueDisplayItem* GetValueItems(const CCirDoc& document, int* count);
void FreeValueItems(CCirDoc& document);
// The current a part's current arrow shows: its first current item, or for
// parts with several terminals the one of its first four whose anchor lies
// nearest to the arrow's tip (circuit units). Null when none shows (none, or
// suppressed or hidden); *reversed when the arrow is to point the other way.
const ValueDisplayItem* CurrentArrowItem(const CCirDoc& document, const SchematicObject& part, platform::Point tip,
                                         bool* reversed);
// Whether a run left values in the document (items or node values).
bool HoldsRunValues(const CCirDoc& document);
// Drops every run value: the items and the node labels' values.
void ClearRunValues(CCirDoc& document);

// Rebuilds the items from a run; offsets of the previous items with the same
// part, anchor and flags carry over. False when memory ran out (no items).
bool BuildValueDisplayItems(CCirDoc& document, RunValueSource& source);
// Appends one item to the array being built (`previous` is the last build's
// array for offset inheritance). False when the array cannot grow.
bool AddValueDisplayItem(CCirDoc& document, const ValueDisplayItem* previous, int previousCount, uint32_t flags,
                         const double a[2], const double b[2], const double c[2], int condition, int anchorX,
                         int anchorY, SchematicObject* part);
// After a run: node voltages into the node labels, the items rebuilt, and
// the document marked as holding run values; the view is redrawn.
void TakeRunValues(CCirDoc& document, RunValueSource& source);

// Clears the hide bits of every item (Reset Node Positions) and their offsets.
void ResetValueOffsets(CCirDoc& document);
// Edit > Change > Reset Node Positions: every node label and every value box
// goes back to its anchor, and the parts with value boxes show their
// currents, powers and conditions again. True when anything moved or showed.
bool ResetNodePositions(CCirDoc& document);

// ---- texts ------------------------------------------------------------------------------

// "SAT", "ON", "OFF", "HOT", "ZENER", "LIN", "WEAK" for the codes 1 to 7, else "".
const char* ConditionName(int code);
// A value text: engineering outside Dynamic AC; there the chosen first and
// second parts joined by ",". Runs of blanks collapse to one.
std::string FormatRunValue(const RunValueFormat& format, const double value[2]);
// The text of an item as its box shows it ("" when nothing shows).
std::string ValueItemText(const CCirDoc& document, const ValueDisplayItem& item, const RunValueFormat& format);
// The format the document's values are shown in.
RunValueFormat DocumentValueFormat(const CCirDoc& document);

// ---- drawing and dragging ------------------------------------------------------------------

// The value boxes of the request's page and the node labels, in the node layer
// of a page draw.
void DrawValueItems(PageDrawRequest& request);
void DrawNodeLabels(PageDrawRequest& request);
// The index of the topmost item of the page whose box holds the point
// (circuit units); -1 when none.
int HitTestValueItem(const CCirDoc& document, int page, platform::Point circuit);
// Moves item i's box so that it sits at the point (circuit units).
void DragValueItem(CCirDoc& document, int index, platform::Point circuit);
// The 1-based node label of the page whose drawn box holds the point, 0 none.
int RunValueLabelAtPoint(const CCirDoc& document, int page, platform::Point circuit);
// Stores a node label's offset from its node point.
void MoveRunValueLabel(CCirDoc& document, int label, platform::Point circuit);
// The offset of item i's box (item >= 0) or of a node label (label > 0);
// false when there is no such value.
bool GetRunValueOffset(const CCirDoc& document, int item, int label, platform::Point* offset);
// After a drag of a box or label whose offset was `before`: one undo step
// "Move" that gives the offset back; nothing when it did not move.
void RecordRunValueMove(CCirDoc& document, int item, int label, platform::Point before);
// Undo and Redo of such a step: the entry's offset and the live one change
// places. False when the value is gone (a later run built other boxes).
bool SwapRunValueOffset(CCirDoc& document, CircuitUndoEntry& entry);

// ---- the switches and their commands ---------------------------------------------------------

bool RunValueSwitch(const CCirDoc& document, int command);
// Toggles a switch (219, 220, 222) and redraws the document's view; false for
// other commands.
bool ToggleRunValueSwitch(CCirDoc& document, int command);
// Options > View > Node Numbers (17403) and Node Voltages / States (17404),
// switched by the view's display commands.
constexpr int kCmdNodeNumbers = 17403;
constexpr int kCmdNodeVoltages = 17404;
// Whether the command (219, 220, 222) is enabled: the document holds run values
// (Condition not in an AC analysis nor in Dynamic AC).
bool RunValueCommandEnabled(const CCirDoc& document, int command, int runningAnalysisKind);

// ---- the "Condition Offsets" section ----------------------------------------------------------

// Reads or writes the section by the file's direction: 0, 15002 or a file error.
int SerializeConditionOffsets(CircuitFile& file);
// Start-up: the section's routine in the circuit file's table.
void InstallConditionOffsetsSection();

// ---- sliders of the dynamic modes --------------------------------------------------------------

// The range of a slider whose base value (" SLIDER_ORG ", else VALUE) is b:
// -b to 3b.
struct SliderRange {
    double min = 0, max = 0;
};
SliderRange SliderRangeOf(double base);
// A step of p percent of x, with x's sign (p of 0 counts as 1).
double SliderStep(double x, double percent);
// Up (762) or Down (763): the value one step of the base further.
double StepSliderValue(double value, double base, double percent, bool up);

// A part's slider in circuit units: the track, its hit rectangle and the thumb.
struct SliderGeometry {
    bool vertical = false;
    platform::Point trackFrom, trackTo;
    platform::Rect hit, thumb;
};
// The layout runs along the part's longer extent on the screen: from its
// first two connection points and its orientation.
SliderGeometry ComputeSliderGeometry(const SchematicObject& part, double value, SliderRange range);
// The value under a point of the slider's hit rectangle (circuit units),
// clamped to the range and rounded down to a step of the range.
double SliderValueAt(const SchematicObject& part, const SliderGeometry& slider, SliderRange range,
                     platform::Point p, double percent);

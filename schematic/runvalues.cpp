// Run values on the schematic: building the value items from a run, their
// texts, drawing them and the node labels, dragging, and the "Condition
// Offsets" section.
#include "schematic/runvalues.h"

#include "schematic/animate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "core/analysiskind.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/nodelabels.h"
#include "document/nodes.h"
#include "document/undo.h"
#include "schematic/pagedraw.h"
#include "shell/ui/colortable.h"
#include "shell/document.h"
#include "shell/drawcontext.h"
#include "shell/ui/fonts.h"

namespace {

// The items and counts of the document's value words.
int& rv_Count(CCirDoc& d) { return d.valueWords[kValueWordCount]; }
// Slots allocated in valueTable, not items in use. AddValueDisplayItem grows the block once the
// count reaches this number.
int& rv_Capacity(CCirDoc& d) { return d.valueWords[kValueWordCapacity]; }
// The table is stored untyped, so this cast fixes its element type. A const document still yields
// writable items, which lets readers and writers share the accessor.
ValueDisplayItem* rv_Items(const CCirDoc& d) { return static_cast<ValueDisplayItem*>(d.valueTable); }

// How a component type shows its run values.
enum class rv_Kind { None, OneCurrent, Pins, ConditionOnly, TwoTerminal, Windings };
// The letter is what the run source is asked for, the pin is where the value is anchored. A letter
// of 0 asks for the part's current without naming a terminal.
struct rv_Pin {
    char letter;
    int pin;
};
// The kind selects the branch in BuildValueDisplayItems, and condition adds a condition line to
// the part's power item. The pins are filled for rv_Kind::Pins and stay empty otherwise.
struct rv_TypeRule {
    rv_Kind kind = rv_Kind::None;
    bool condition = false;
    std::vector<rv_Pin> pins;
};

bool rv_Named(const char* name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (CompareNoCase(name, n) == 0) return true;
    return false;
}

// Ground, blank and transformer are settled by type number, then most types by name. A type that
// matches nothing keeps rv_Kind::None and gets no item at all, not even one for its powers.
rv_TypeRule rv_RuleFor(int type, bool acAnalysis) {
    rv_TypeRule r;
    const ComponentType* row = GetComponentType(type);
    // A type without a row gets an empty name, which matches none of the lists below, yet the
    // tests on the type number can still give it a rule.
    const char* name = row && row->name ? row->name : "";
    if (type == kTypeGround || type == kTypeBlank) return r;
    if (type == kTypeTransformer) {
        r.kind = rv_Kind::Windings;
        return r;
    }
    if (rv_Named(name, {"Diode", "Switch", "S", "W", "DIGITAL SWITCH"})) {
        r.kind = rv_Kind::OneCurrent;
        r.condition = true;
    } else if (rv_Named(name, {"NMOS", "PMOS"})) {
        r.kind = rv_Kind::Pins;
        r.condition = true;
        // The pin numbers are not in letter order: the gate is pin 1 and the drain pin 0. The
        // order of the entries sets the order of the items, which the same-index match in
        // AddValueDisplayItem relies on between runs.
        r.pins = {{'g', 1}, {'d', 0}, {'s', 2}, {'b', 3}};
    } else if (rv_Named(name, {"Opamp"})) {
        r.kind = rv_Kind::ConditionOnly;
        r.condition = true;
    } else if (rv_Named(name, {"NPN", "PNP"})) {
        r.kind = rv_Kind::Pins;
        r.condition = true;
        r.pins = {{'b', 1}, {'c', 0}, {'e', 2}};
    } else if (rv_Named(name, {"NPN4", "PNP4"})) {
        r.kind = rv_Kind::Pins;
        r.condition = true;
        r.pins = {{'b', 1}, {'c', 0}, {'e', 2}, {'s', 3}};
    } else if (rv_Named(name, {"PJFET", "NJFET", "GaAsFET"})) {
        r.kind = rv_Kind::Pins;
        r.condition = true;
        r.pins = {{'g', 1}, {'d', 0}, {'s', 2}};
    } else if (rv_Named(name, {"Tline", "ANIMATED DPST SWITCH"})) {
        r.kind = rv_Kind::Pins;
        r.pins = {{'a', 0}, {'b', 2}};
    } else if (rv_Named(name, {"ANIMATED SPDT SWITCH"})) {
        r.kind = rv_Kind::Pins;
        r.pins = {{'a', 0}, {'b', 1}, {'c', 2}};
    } else if (rv_Named(name, {"ANIMATED TRAFFIC LIGHT"})) {
        r.kind = rv_Kind::Pins;
        r.pins = {{'r', 0}, {'y', 1}, {'g', 2}};
    } else if (rv_Named(name, {"ANIMATED RELAY"})) {
        r.kind = rv_Kind::Pins;
        r.pins = {{'i', 2}, {'o', 0}};
    } else if (rv_Named(name, {"ANIMATED ANALOG LED", "ANIMATED METER", "ANIMATED ANALOG BAR", "ANIMATED DC MOTOR"})) {
        r.kind = rv_Kind::Pins;
        // One current without a terminal letter, anchored at pin 0.
        r.pins = {{0, 0}};
    } else if (type == kTypeSampleAndHold) {
        // In AC analysis the kind stays None, so a sample-and-hold part then shows neither current
        // nor powers.
        if (!acAnalysis) r.kind = rv_Kind::TwoTerminal;
    } else if ((type >= kTypeGIofV && type <= kTypeHVofI) ||
               rv_Named(name, {"Battery", "Resistor", "Inductor", "Capacitor", "ISpice", "Pulse source",
                               "User source", "Sine source", "Isource", "ANALOG STATE", "ANIMATED SPST SWITCH",
                               "ZLFIofV", "ZLFIofI", "ZLFVofV", "ZLFVofI"}) ||
               type == kTypeBattery || type == kTypeResistor || type == kTypeInductor || type == kTypeCapacitor ||
               type == kTypeISpice || type == kTypePulseSource || type == kTypeUserSource ||
               type == kTypeSineSource || type == kTypeIsource || type == kTypeVSpice) {
        r.kind = rv_Kind::TwoTerminal;
    }
    return r;
}

// The text position of the first of the attributes the part has (circuit
// units); false when it has none of them.
bool rv_AttributeAnchor(const SchematicObject& part, std::initializer_list<int> ids, const char* byName,
                        platform::Point* at) {
    for (int id : ids)
        if (const PartAttribute* a = FindAttribute(&part, id)) {
            *at = platform::Point{part.x1 * kGridUnit + a->offsetX, part.y1 * kGridUnit + a->offsetY};
            return true;
        }
    if (byName)
        if (const PartAttribute* a = FindAttribute(&part, byName)) {
            *at = platform::Point{part.x1 * kGridUnit + a->offsetX, part.y1 * kGridUnit + a->offsetY};
            return true;
        }
    return false;
}

// A null input stands for zero, so callers pass nullptr for the values an item does not carry.
void rv_Copy(double out[2], const double in[2]) {
    out[0] = in ? in[0] : 0.0;
    out[1] = in ? in[1] : 0.0;
}

// Shortens each run of blanks to one, so "a   b" becomes "a b". A leading run also keeps one
// blank.
std::string rv_CollapseBlanks(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

std::string rv_Number(double v) {
    char text[64];
    FormatNumber(text, sizeof text, v, 3, 0, 0);
    std::string s(text);
    // The engineering form keeps a column for the missing suffix.
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// ---- the items --------------------------------------------------------------------------

ValueDisplayItem* GetValueItems(const CCirDoc& document, int* count) {
    // The count is 0 whenever there is no table, so a caller can loop up to it without testing the
    // pointer first.
    if (count) *count = rv_Items(document) ? document.valueWords[kValueWordCount] : 0;
    return rv_Items(document);
}

// The two words must drop to zero together with the pointer. AddValueDisplayItem then starts from
// an empty table: (0 + 1) * 0.2 truncates to 0 and is raised to one slot.
void FreeValueItems(CCirDoc& document) {
    MemFree(document.valueTable);
    document.valueTable = nullptr;
    rv_Count(document) = rv_Capacity(document) = 0;
}

namespace {

// Parts with several terminals carry one current per terminal.
bool rv_ManyTerminals(int type) {
    switch (type) {
    case kTypeNpn:
    case kTypePnp:
    case kTypePmos:
    case kTypeNmos:
    case kTypeTransformer:
    case kTypeTline:
    case 24:  // PJFET
    case 25:  // NJFET
    case 36:  // NPN4
    case 38:  // PNP4
    case kTypeGaAsFet: return true;
    default: return false;
    }
}

}  // namespace

// Finds the current item that an arrow at `tip` belongs to. A part with one current takes its
// first current item, while a part with several terminals takes the one whose anchor is nearest to
// the tip. The result is null when there is none or when the chosen one is not shown.
const ValueDisplayItem* CurrentArrowItem(const CCirDoc& document, const SchematicObject& part, platform::Point tip,
                                         bool* reversed) {
    int count = 0;
    const ValueDisplayItem* items = GetValueItems(document, &count);
    const bool nearest = part.definition && rv_ManyTerminals(part.definition->type);
    const ValueDisplayItem* found = nullptr;
    // Distances are horizontal plus vertical, so a tip at (30,40) is 50 away from an anchor at
    // (10,10). An item 10000 or more away does not match. The 64-bit type keeps the differences
    // from overflowing.
    int64_t bestDistance = 10000;
    int seen = 0;
    // `seen` grows only in the nearest search, which ends after four current items, the longest
    // pin list in rv_RuleFor.
    for (int i = 0; items && i < count && seen < 4; ++i) {
        const ValueDisplayItem& item = items[i];
        if (item.part != &part || !(item.flags & kValueCurrent)) continue;
        if (!nearest) {
            found = &item;
            break;
        }
        ++seen;
        const int64_t d = std::llabs(int64_t(item.anchorX) - tip.x) + std::llabs(int64_t(item.anchorY) - tip.y);
        if (d < bestDistance) {
            bestDistance = d;
            found = &item;
        }
    }
    // Visibility is tested after the choice, so a hidden nearest item gives no arrow instead of
    // passing it on to the next terminal.
    if (!found || (found->flags & (kValueSuppressed | kValueHideBits))) return nullptr;
    // A negative current turns the arrow round, and so does the kSignRefreshed mark; both together
    // cancel out. After a draw the mark is one of the two plain signs, so the value's sign alone
    // decides.
    if (reversed) *reversed = (found->valueA[0] < 0) != (found->sign == kSignRefreshed);
    return found;
}

bool HoldsRunValues(const CCirDoc& document) { return document.valueWords[kValueWordHeld] != 0; }

// Dropping the items also drops the offsets the user dragged them to. The node labels keep their
// offsets and lose just their values. Labels are numbered from 1.
void ClearRunValues(CCirDoc& document) {
    FreeValueItems(document);
    document.valueWords[kValueWordHeld] = 0;
    for (int i = 1; i <= document.nodeLabelCount; ++i)
        if (NodeLabel* l = GetNodeLabel(&document, i)) l->storedValue[0] = l->storedValue[1] = 0.0;
}

// Appends one item and gives it the placement of its twin in `previous`, so a box the user dragged
// stays put over a new run. It returns false when the table cannot grow, and the count is then
// unchanged.
bool AddValueDisplayItem(CCirDoc& document, const ValueDisplayItem* previous, int previousCount, uint32_t flags,
                         const double a[2], const double b[2], const double c[2], int condition, int anchorX,
                         int anchorY, SchematicObject* part) {
    // The part's own show switches become hide bits on the item. The item is still added, so its
    // place and offset survive while it is hidden.
    if (part) {
        if (!part->showPower && (flags & kValuePowers)) flags |= kValueHidePower;
        if (!part->showCurrent && (flags & kValueCurrent)) flags |= kValueHideCurrent;
        if (!part->showCondition && (flags & kValueCondition)) flags |= kValueHideCondition;
    }
    int& count = rv_Count(document);
    int& capacity = rv_Capacity(document);
    if (!document.valueTable || count >= capacity) {
        // Grows by a fifth, at least 1 and at most 100 slots: a capacity of 50 gives 51 * 0.2 = 10
        // more, one of 1000 gives 100 more. The block may move, so pointers and references into
        // the table do not outlive this call.
        const int grow = std::max(1, std::min(static_cast<int>((capacity + 1) * 0.2), 100));
        void* block = document.valueTable;
        // The pointer and the capacity are updated only after success, so a failure leaves both
        // words as they were.
        if (!ReallocBlock(&block, static_cast<size_t>(capacity + grow) * sizeof(ValueDisplayItem))) return false;
        document.valueTable = block;
        capacity += grow;
    }
    ValueDisplayItem& item = rv_Items(document)[count];
    // The slot comes from raw memory, so it is reset before the fields are filled.
    item = ValueDisplayItem{};
    item.flags = flags;
    rv_Copy(item.valueA, a);
    rv_Copy(item.valueB, b);
    rv_Copy(item.valueC, c);
    item.condition = condition;
    item.anchorX = anchorX;
    item.anchorY = anchorY;
    item.part = part;
    // The hide bits are left out of the comparison. Otherwise switching a part's current off and
    // on between runs would lose the dragged offset.
    const uint32_t match = flags & ~kValueHideBits;
    auto same = [&](const ValueDisplayItem& p) {
        return p.part == part && p.anchorX == anchorX && p.anchorY == anchorY && (p.flags & ~kValueHideBits) == match;
    };
    // The item at the same index is the likely twin; otherwise the last match wins.
    if (previous && count < previousCount && same(previous[count])) {
        item.offsetX = previous[count].offsetX;
        item.offsetY = previous[count].offsetY;
        // The old box is kept with the same-index twin, so hit tests and erasing have something to
        // work with before the next draw. The search below does not carry it over.
        item.box = previous[count].box;
        item.sign = previous[count].sign;
    } else if (previous) {
        for (int i = 0; i < previousCount; ++i)
            if (same(previous[i])) {
                item.offsetX = previous[i].offsetX;
                item.offsetY = previous[i].offsetY;
                item.sign = previous[i].sign;
            }
    }
    ++count;
    return true;
}

// Rebuilds the table from the current run in two passes over the objects: the first counts pins
// per node, the second adds currents, powers and conditions in object order. The old table is
// released on every path, and a failure leaves the document with an empty one.
bool BuildValueDisplayItems(CCirDoc& document, RunValueSource& source) {
    // The previous array stays for the offsets until the new one is built.
    ValueDisplayItem* previous = rv_Items(document);
    const int previousCount = previous ? rv_Count(document) : 0;
    // Detaching the old table first makes AddValueDisplayItem fill the new block, while `previous`
    // can still be read for offsets.
    document.valueTable = nullptr;
    rv_Count(document) = rv_Capacity(document) = 0;

    // Pins per node, to show one current of two two-pin parts in series.
    int highest = 0;
    for (PoolItem* i = document.objects.first; i; i = i->next) {
        if (i->type == kPoolItemDead) continue;
        const auto* o = static_cast<const SchematicObject*>(i);
        for (int p = 0; o->IsComponent() && o->pinNodes && p < o->pinCount; ++p) highest = std::max(highest, o->pinNodes[p]);
    }
    // One counter for each node number from 0 to the highest, so a node indexes it directly. With
    // no pins at all there is still one entry.
    std::vector<uint16_t> counters(static_cast<size_t>(highest) + 1, 0);
    int components = 0;
    for (PoolItem* i = document.objects.first; i; i = i->next) {
        if (i->type == kPoolItemDead) continue;
        auto* o = static_cast<SchematicObject*>(i);
        if (!o->IsComponent() || !o->definition) continue;
        ++components;
        for (int p = 0; p < o->pinCount && o->pinNodes; ++p) {
            const int node = o->pinNodes[p];
            // Digital pins are not counted, so a node with two analog pins and one digital pin
            // still counts as 2 for the series test.
            if (node >= 0 && static_cast<size_t>(node) < counters.size() && !IsDigitalPin(o, p)) ++counters[node];
        }
    }
    // A first guess that spares most regrowing: 12 components without an earlier table get 32
    // slots. AddValueDisplayItem enlarges the table when that is too few.
    const int wanted = (previousCount ? previousCount : components) + 20;
    void* block = MemAlloc(static_cast<size_t>(wanted) * sizeof(ValueDisplayItem));
    if (!block) {
        // The document no longer points to the old table, so it has to be freed here or it would
        // leak.
        MemFree(previous);
        return false;
    }
    document.valueTable = block;
    rv_Capacity(document) = wanted;
    const bool ac = source.DisplayMode() == kDisplayDynamicAc;
    bool ok = true;
    auto add = [&](uint32_t flags, const double* a, const double* b, const double* c, int condition, int x, int y,
                   SchematicObject* part) {
        // After the first failure `ok` stays false, later calls do nothing and the object loop
        // ends, so one test after the loop covers every addition.
        if (ok) ok = AddValueDisplayItem(document, previous, previousCount, flags, a, b, c, condition, x, y, part);
    };
    auto pinCounter = [&](const SchematicObject& o, int pin) -> uint16_t* {
        // A null result means that the pin has no usable counter. Callers then neither suppress
        // the current nor mark the node.
        if (!o.pinNodes || pin >= o.pinCount) return nullptr;
        const int node = o.pinNodes[pin];
        return node >= 0 && static_cast<size_t>(node) < counters.size() ? &counters[node] : nullptr;
    };
    for (PoolItem* i = document.objects.first; i && ok; i = i->next) {
        if (i->type == kPoolItemDead) continue;
        auto* o = static_cast<SchematicObject*>(i);
        if (!o->IsComponent() || !o->definition) continue;
        const rv_TypeRule rule = rv_RuleFor(o->definition->type, ac);
        if (rule.kind == rv_Kind::None) continue;
        const bool twoPins = GetComponentPinCount(o) == 2;
        double value[2];
        auto currentAt = [&](char letter, int pin, int x, int y) {
            // Without a value from the source there is no item, and the node counters stay
            // untouched, so the neighbour in series can still show the current.
            if (!source.PartValue(*o, letter, value)) return;
            uint32_t flags = kValueCurrent;
            // Of two two-pin parts in series (a node with just their two pins)
            // the first shows the shared current.
            if (twoPins) {
                // Without a letter the current belongs to the whole part and both ends count. With
                // a letter both entries are the same pin's counter.
                uint16_t* ends[2] = {pinCounter(*o, letter ? pin : 0), pinCounter(*o, letter ? pin : 1)};
                // Zero means that an earlier part already showed this current. For R1 on nodes 1-2
                // and R2 on 2-3, node 2 counts 2: R1 sets it to 0 and is shown, R2 finds 0 and is
                // suppressed. In a longer chain R2 clears node 3 in turn, so R3 is suppressed too.
                for (uint16_t* c : ends)
                    if (c && *c == 0) flags |= kValueSuppressed;
                // Marking needs its own loop after the test. In one loop, a part with both ends on
                // the same node would clear the counter at its first end and suppress itself at
                // the second.
                for (uint16_t* c : ends)
                    if (c && *c == 2) *c = 0;
            }
            add(flags, value, nullptr, nullptr, 0, x, y, o);
        };
        switch (rule.kind) {
        case rv_Kind::OneCurrent:
        case rv_Kind::TwoTerminal: {
            platform::Point at{o->x1 * kGridUnit, o->y1 * kGridUnit};
            // A two-terminal part shows its current at its value, model or PART text, whichever is
            // found first, then at ZEXP or INPUT EXPR. With none of these it gets no current item,
            // but its powers are still added below.
            if (rule.kind == rv_Kind::TwoTerminal &&
                !rv_AttributeAnchor(*o, {kAttrValue, kAttrModel, kAttrPart}, nullptr, &at) &&
                !rv_AttributeAnchor(*o, {}, "ZEXP", &at) && !rv_AttributeAnchor(*o, {}, "INPUT EXPR", &at))
                break;
            // These parts are anchored at pin 0 instead of at a text.
            if (rule.kind == rv_Kind::OneCurrent) {
                const SchPoint p = GetPinPosition(o, 0);
                at = platform::Point{p.x * kGridUnit, p.y * kGridUnit};
            }
            currentAt(0, 0, at.x, at.y);
            break;
        }
        case rv_Kind::Pins:
            for (const rv_Pin& pin : rule.pins) {
                // The list belongs to the type, so a part with fewer pins skips the entries it
                // lacks.
                if (pin.pin >= GetComponentPinCount(o)) continue;
                const SchPoint p = GetPinPosition(o, pin.pin);
                currentAt(pin.letter, pin.pin, p.x * kGridUnit, p.y * kGridUnit);
            }
            break;
        case rv_Kind::Windings:
            // Both windings need their pin pairs, so a transformer with fewer than four pins shows
            // no winding values.
            for (int w = 0; w < 2 && GetComponentPinCount(o) >= 4; ++w) {
                double stored[2] = {}, current[2] = {};
                if (!source.WindingValues(*o, w, stored, current)) continue;
                const SchPoint first = GetPinPosition(o, kTransformerWindingPins[w][0]);
                const SchPoint second = GetPinPosition(o, kTransformerWindingPins[w][1]);
                // The winding's stored energy at its second pin, its current
                // beside it, halfway between its pins.
                add(kValueStoredPower, nullptr, nullptr, stored, 0, second.x * kGridUnit, second.y * kGridUnit, o);
                uint32_t flags = kValueCurrent;
                // A winding gives way when a two-pin part already showed the current through one
                // of its nodes. It only reads the counters and does not mark the nodes itself.
                for (int pin : kTransformerWindingPins[w])
                    if (const uint16_t* c = pinCounter(*o, pin); c && *c == 0) flags |= kValueSuppressed;
                // The sum is scaled before it is halved, which keeps half grid steps: columns 3
                // and 4 give 7 * kGridUnit / 2 and not 3 * kGridUnit.
                add(flags, current, nullptr, nullptr, 0, (first.x + second.x) * kGridUnit / 2,
                    (first.y + second.y) * kGridUnit / 2, o);
            }
            break;
        default: break;
        }
        // The powers and the condition sit at the PART text.
        platform::Point at{o->x1 * kGridUnit, o->y1 * kGridUnit};
        // The result can be ignored: without a PART text `at` keeps the part's origin set above.
        rv_AttributeAnchor(*o, {kAttrPart}, nullptr, &at);
        double d[2] = {}, g[2] = {}, s[2] = {};
        // D, G and S land in valueA, valueB and valueC, which ValueItemText prints as pd, pg and
        // ps. They start at zero, and zero powers print no line.
        source.PartValue(*o, 'D', d);
        source.PartValue(*o, 'G', g);
        source.PartValue(*o, 'S', s);
        const int condition = rule.condition ? source.PartCondition(*o) : 0;
        // Added for each part with a rule, even if there is nothing to print yet. Its text is then
        // empty and no box is drawn.
        add(kValuePowers | (rule.condition ? kValueCondition : 0), d, g, s, condition, at.x, at.y, o);
    }
    // Freed only now, because each addition above may still search the old items for its twin.
    MemFree(previous);
    if (!ok) {
        FreeValueItems(document);
        return false;
    }
    return true;
}

// Copies a run's results into the document so that they stay on the schematic. The items must be
// built and the values stored before the held word is set, since DrawValueItems draws nothing
// without that word, and the redraw has to come last.
void TakeRunValues(CCirDoc& document, RunValueSource& source) {
    for (int i = 1; i <= document.nodeLabelCount; ++i) {
        NodeLabel* l = GetNodeLabel(&document, i);
        if (!l || l->kind != kNodeLabelAnalog) continue;
        double v[2] = {};
        // A label whose node has no value in this run keeps the value stored before.
        if (source.NodeValue(l->node, v)) {
            l->storedValue[0] = v[0];
            l->storedValue[1] = v[1];
        }
    }
    BuildValueDisplayItems(document, source);
    CaptureDisplayStates(document, source, 0.0);
    document.valueWords[kValueWordHeld] = 1;
    if (CMDIView* view = document.MainView()) view->Redraw(24);
}

// Clears the items' hide bits as well as their offsets. The show switches of the parts are not
// touched, so a later build would hide the same items again unless those are set too, as
// ResetNodePositions does.
void ResetValueOffsets(CCirDoc& document) {
    int count = 0;
    ValueDisplayItem* items = GetValueItems(document, &count);
    for (int i = 0; i < count; ++i) {
        items[i].flags &= ~kValueHideBits;
        items[i].offsetX = items[i].offsetY = 0;
    }
}

// Puts node labels and value boxes back to their default places and unhides the values. It tells
// whether that changed anything, and leaves marking the document dirty and redrawing to the
// caller.
bool ResetNodePositions(CCirDoc& document) {
    bool changed = false;
    for (int i = 1; i <= document.nodeLabelCount; ++i) {
        NodeLabel* l = GetNodeLabel(&document, i);
        if (!l || (l->offsetX == 0 && l->offsetY == 0)) continue;
        l->offsetX = l->offsetY = 0;
        changed = true;
    }
    int count = 0;
    ValueDisplayItem* items = GetValueItems(document, &count);
    // Only parts still in the circuit are touched: an item may outlive the
    // part it was built for until the next run.
    std::unordered_set<const SchematicObject*> shown;
    // This has to look before ResetValueOffsets runs, because that call clears the offsets and
    // hide bits tested here.
    for (int i = 0; i < count; ++i) {
        if (items[i].offsetX || items[i].offsetY || (items[i].flags & kValueHideBits)) changed = true;
        if (items[i].part) shown.insert(items[i].part);
    }
    // The part pointers held by the items are compared with the pool's objects and not followed,
    // so one that points to a removed part does no harm.
    for (PoolItem* p = document.objects.first; p && !shown.empty(); p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        if (p->type == kPoolItemDead || !shown.count(o)) continue;
        if (!o->showCurrent || !o->showPower || !o->showCondition) changed = true;
        o->showCurrent = o->showPower = o->showCondition = 1;
    }
    ResetValueOffsets(document);
    return changed;
}

// ---- texts ------------------------------------------------------------------------------

const char* ConditionName(int code) {
    // The code is the index, so 2 gives "ON". Codes outside 1 to 7 give an empty string and not
    // null, which lets ValueItemText test the first character directly.
    static const char* const names[] = {"", "SAT", "ON", "OFF", "HOT", "ZENER", "LIN", "WEAK"};
    return code >= 1 && code <= 7 ? names[code] : "";
}

// Outside dynamic AC only value[0] counts. In AC the two chosen forms are joined by a comma: 3 +
// 4i as magnitude and degrees is 5 and about 53.1.
std::string FormatRunValue(const RunValueFormat& format, const double value[2]) {
    if (format.displayMode != kDisplayDynamicAc) return rv_CollapseBlanks(rv_Number(value[0]));
    const double re = value[0], im = value[1];
    const double magnitude = std::hypot(re, im);
    // Testing for zero first keeps the phase at 0, since atan2 returns pi when the real part is a
    // negative zero.
    const double phase = (re == 0.0 && im == 0.0) ? 0.0 : std::atan2(im, re);
    std::string first, second;
    switch (format.first) {
    case ComplexFirst::Magnitude: first = rv_Number(magnitude); break;
    // The floor keeps the logarithm finite: a magnitude of 0 gives 20 * -50 = -1000 dB instead of
    // minus infinity.
    case ComplexFirst::MagnitudeDb: first = rv_Number(20.0 * std::log10(std::max(magnitude, 1e-50))); break;
    case ComplexFirst::RealPart: first = rv_Number(re); break;
    case ComplexFirst::None: break;
    }
    switch (format.second) {
    // The factor is 180 / pi, so a phase of pi / 2 becomes 90.
    case ComplexSecond::PhaseDegrees: second = rv_Number(phase * 57.29577951308232); break;
    case ComplexSecond::PhaseRadians: second = rv_Number(phase); break;
    case ComplexSecond::ImaginaryPart: second = rv_Number(im); break;
    case ComplexSecond::None: break;
    }
    std::string text = first;
    if (!first.empty() && !second.empty()) text += ",";
    text += second;
    return rv_CollapseBlanks(text);
}

RunValueFormat DocumentValueFormat(const CCirDoc&) { return RunValueFormat{}; }

// A current item yields a single number. Other items yield up to four lines in the order pg, pd,
// ps and condition. An empty result tells the drawing code to draw no box, whether the item is
// suppressed, hidden, switched off or has nothing to show.
std::string ValueItemText(const CCirDoc& document, const ValueDisplayItem& item, const RunValueFormat& format) {
    if (item.flags & kValueSuppressed) return "";
    if (item.flags & kValueCurrent) {
        if ((item.flags & kValueHideCurrent) || !document.valueWords[kValueWordShowCurrent]) return "";
        double v[2] = {item.valueA[0], item.valueA[1]};
        // Outside AC the sign is dropped, so -2 prints as 2. The direction is left to the arrow,
        // which takes it from CurrentArrowItem.
        if (format.displayMode != kDisplayDynamicAc) v[0] = std::fabs(v[0]);
        return FormatRunValue(format, v);
    }
    std::string text;
    auto line = [&text](const std::string& part) {
        if (!text.empty()) text += "\r\n";
        text += part;
    };
    if (document.valueWords[kValueWordShowPower] && !(item.flags & kValueHidePower)) {
        // Both parts are tested, so an AC power with a zero real part still gets its line.
        auto nonzero = [](const double v[2]) { return v[0] != 0.0 || v[1] != 0.0; };
        if ((item.flags & kValueGeneratedPower) && nonzero(item.valueB)) line("pg=" + FormatRunValue(format, item.valueB));
        if ((item.flags & kValueDissipatedPower) && nonzero(item.valueA))
            line("pd=" + FormatRunValue(format, item.valueA));
        if ((item.flags & kValueStoredPower) && nonzero(item.valueC)) line("ps=" + FormatRunValue(format, item.valueC));
    }
    if (document.valueWords[kValueWordShowCondition] && (item.flags & kValueCondition) &&
        !(item.flags & kValueHideCondition) && ConditionName(item.condition)[0])
        line(ConditionName(item.condition));
    return text;
}

// ---- drawing ------------------------------------------------------------------------------

namespace {

// Items keep plain pointers to parts that may have been removed since the run. Callers look a
// pointer up in this set before they follow it, and build the set once per pass instead of walking
// the pool for each item.
std::unordered_set<const SchematicObject*> rv_LiveParts(const CCirDoc& document) {
    std::unordered_set<const SchematicObject*> live;
    for (PoolItem* i = document.objects.first; i; i = i->next)
        if (i->type != kPoolItemDead) live.insert(static_cast<const SchematicObject*>(i));
    return live;
}

// The framed text of one item at its anchor plus offset.
void rv_DrawValueBox(PageDrawRequest& request, ValueDisplayItem& item, const std::string& text, const FontSpec& font,
                     bool selected) {
    CDrawContext& dc = *request.drawContext;
    SchematicDrawState& st = *request.state;
    CCirDoc& doc = *request.document;
    // Erasing covers the box recorded at the last draw, because the text may have changed since
    // and a fresh measurement could miss part of the old frame.
    if (st.drawMode == kSchDrawErase) {
        if (item.box.right > item.box.left) dc.surface->Rectangle(item.box);
        return;
    }
    if (text.empty()) {
        // An empty box makes hit tests and later erasing pass over the item.
        item.box = platform::Rect{};
        return;
    }
    FontSelector fonts;
    fonts.Select(dc, font);
    // Taken after the font is selected, since the height belongs to that font.
    doc.valueWords[kValueWordLineHeight] = dc.GetLineHeight();
    const int x = item.anchorX + item.offsetX, y = item.anchorY + item.offsetY;
    platform::Rect r{x, y, x, y};
    dc.MeasureTextBlock(text.c_str(), r, 0);
    // With the text inset by 2 below, the 4 extra units leave 2 on either side of it.
    r.right += 4;
    // Recorded before the visibility test, so an item outside the drawn area still has its right
    // box for hit tests.
    item.box = r;
    const platform::Rect& v = st.visible;
    if (r.right >= v.left && r.left <= v.right && r.bottom >= v.top && r.top <= v.bottom) {
        int color = font.color;
        if (st.monochrome)
            color = st.monochromeColor;
        else if (selected)
            color = st.selectColor;
        const platform::PenDesc oldPen = dc.SelectPen(color);
        platform::BrushDesc oldBrush;
        // A ghost gets no fill, so the drawing underneath stays visible inside the frame.
        if (st.drawMode == kSchDrawGhost)
            oldBrush = dc.SelectBrushHandle(GetNullBrush());
        else
            oldBrush = dc.SelectBrush(st.currentColor);
        dc.surface->Rectangle(r);
        dc.SelectPenHandle(oldPen);
        dc.SelectBrushHandle(oldBrush);
        dc.SetTextColorIndex(color);
        DrawTextItem(request, platform::Rect{r.left + 2, r.top, r.right, r.bottom}, text.c_str(), 0x910, 0, 1);
    }
    fonts.Release(dc);
}

}  // namespace

// Draws the value boxes of the requested page. The live set is built before the loop because the
// page and the selection are read through the item's part pointer.
void DrawValueItems(PageDrawRequest& request) {
    CCirDoc& doc = *request.document;
    SchematicDrawState& st = *request.state;
    if (!doc.valueWords[kValueWordShowCurrent] && !doc.valueWords[kValueWordShowPower] &&
        !doc.valueWords[kValueWordShowCondition])
        return;
    int count = 0;
    ValueDisplayItem* items = GetValueItems(doc, &count);
    // Offsets read from the file wait for a run's values.
    if (!count || !HoldsRunValues(doc)) return;
    const auto live = rv_LiveParts(doc);
    const RunValueFormat format = DocumentValueFormat(doc);
    CDrawContext& dc = *request.drawContext;
    const platform::Color oldText = dc.surface->GetTextColor();
    for (int i = 0; i < count; ++i) {
        ValueDisplayItem& item = items[i];
        if (!item.part || !live.count(item.part) || item.part->page != request.page) continue;
        if (item.flags & kValueSuppressed) continue;
        const bool selected = item.part->IsSelected() && st.SelectionShows();
        const FontSpec& font = (item.flags & kValueCurrent) ? doc.fonts.current : doc.fonts.powerCondition;
        rv_DrawValueBox(request, item, ValueItemText(doc, item, format), font, selected);
        // Remembers the sign that was just drawn, with zero counted as not negative. This replaces
        // a kSignRefreshed mark that CurrentArrowItem would otherwise still act on.
        if (item.flags & kValueCurrent) item.sign = item.valueA[0] >= 0 ? kSignNotNegative : kSignNegative;
    }
    dc.surface->SetTextColor(oldText);
}

// Draws the node numbers and values in frames and records each frame in drawnBox, which
// RunValueLabelAtPoint and the next erase read. Pen, brush, font and text colour are put back at
// the end, so the loop must not return early.
void DrawNodeLabels(PageDrawRequest& request) {
    CCirDoc& doc = *request.document;
    SchematicDrawState& st = *request.state;
    CDrawContext& dc = *request.drawContext;
    const int show = doc.displayFlags & (kShowNodeNumbers | kShowNodeValues);
    if (!show || !doc.nodeLabels || doc.nodeLabelCount <= 0) return;
    int numberColor = doc.fonts.nodeNumber.color;
    // A colour that had to be changed against the background is written back to the document's
    // font and stays changed. The monochrome colour is applied afterwards and so is not stored.
    if (AvoidBackgroundColor(st.background, &numberColor)) doc.fonts.nodeNumber.color = uint8_t(numberColor);
    int voltageColor = doc.fonts.nodeVoltage.color;
    if (AvoidBackgroundColor(st.background, &voltageColor)) doc.fonts.nodeVoltage.color = uint8_t(voltageColor);
    if (st.monochrome) numberColor = voltageColor = st.monochromeColor;
    // With values shown alone the text is in the value colour throughout, otherwise the part
    // before the colon takes the number colour.
    const int textColor = show == kShowNodeValues ? voltageColor : numberColor;
    FontSelector fonts;
    fonts.Select(dc, doc.fonts.nodeNumber);
    const int lineHeight = dc.GetLineHeight();
    const bool erase = st.drawMode == kSchDrawErase || st.filter.labelErase;
    const platform::PenDesc oldPen = dc.SelectPen(numberColor);
    const platform::BrushDesc oldBrush = st.drawMode == kSchDrawGhost ? dc.SelectBrushHandle(GetNullBrush())
                                                                      : dc.SelectBrush(st.currentColor);
    const platform::Color oldText = dc.surface->GetTextColor();
    int flags = 0;
    if (show & kShowNodeNumbers) flags |= kLabelShowNumber;
    if (show & kShowNodeValues) flags |= kLabelShowValue;
    for (int i = 1; i <= doc.nodeLabelCount; ++i) {
        NodeLabel* label = GetNodeLabel(&doc, i);
        if (!label || label->kind == kNodeLabelFree || label->page != request.page) continue;
        char text[41];
        FormatNodeLabel(*label, text, sizeof text, flags, &doc);
        if (!text[0]) continue;
        const int ax = label->x * kGridUnit + label->offsetX, ay = label->y * kGridUnit + label->offsetY;
        // A label with an interface kind sits a full line above its point, the others are centred
        // on it vertically.
        platform::Rect r{ax, ay - (label->interfaceKind ? lineHeight : lineHeight / 2), ax, 0};
        r.bottom = r.top;
        dc.MeasureTextBlock(text, r, 0);
        int width = r.right - r.left + 5;
        // The left edge is set before an even width is made odd, which centres the frame. A text
        // 20 wide gives 25, left ax - 12 and right ax + 13; the frame starts one further left and
        // so runs from ax - 13 to ax + 13.
        r.left = ax - width / 2;
        if (width % 2 == 0) ++width;
        r.right = r.left + width;
        r.bottom += 1;
        // The old box is painted over and left as recorded. The `continue` keeps the newly
        // measured box from replacing it.
        if (erase) {
            const int32_t* b = label->drawnBox;
            if (b[2] > b[0]) dc.surface->Rectangle(platform::Rect{b[0], b[1], b[2], b[3]});
            continue;
        }
        {
            const platform::Rect frame{r.left - 1, r.top, r.right, r.bottom - 1};
            platform::BrushDesc fill;
            // Selection is highlighted in normal drawing only, and the brush goes back right after
            // the frame so that the next label has the usual fill.
            const bool highlighted = (label->selection & kNodeLabelSelected) && st.drawMode == kSchDrawNormal;
            if (highlighted) fill = dc.SelectBrush(st.selectColor);
            if (label->kind == kNodeLabelDigital)
                dc.surface->Rectangle(frame);
            else
                dc.surface->RoundRect(frame, 8, 8);
            if (highlighted) dc.SelectBrushHandle(fill);
            // Number and value centred together, the value from ":" on in its own colour.
            const std::string all(text);
            const size_t colon = all.find(':');
            // "5:12" splits into "5" and ":12". Without a colon the head is the whole text and the
            // tail is empty.
            const std::string head = all.substr(0, colon), tail = colon == std::string::npos ? "" : all.substr(colon);
            const int total = dc.GetTextWidth(all.c_str());
            int x = r.left + (r.right - r.left - total) / 2;
            const platform::Rect line{x, r.top, x, r.bottom};
            if (!head.empty()) {
                dc.SetTextColorIndex(textColor);
                DrawTextItem(request, platform::Rect{x, line.top, x, line.bottom}, head.c_str(), kFormatPin, 0, 1);
                // The value starts where the number ended, so the two pieces look like one centred
                // text.
                x += dc.GetTextWidth(head.c_str());
            }
            if (!tail.empty()) {
                dc.SetTextColorIndex(voltageColor);
                DrawTextItem(request, platform::Rect{x, line.top, x, line.bottom}, tail.c_str(), kFormatPin, 0, 1);
            }
        }
        // The drawn box, for hit tests and erasing.
        label->drawnBox[0] = r.left - 1;
        label->drawnBox[1] = r.top;
        label->drawnBox[2] = r.right + 1;
        label->drawnBox[3] = r.bottom;
    }
    dc.surface->SetTextColor(oldText);
    dc.SelectPenHandle(oldPen);
    dc.SelectBrushHandle(oldBrush);
    fonts.Release(dc);
}

// ---- hit tests and dragging ---------------------------------------------------------------

int HitTestValueItem(const CCirDoc& document, int page, platform::Point p) {
    int count = 0;
    const ValueDisplayItem* items = GetValueItems(document, &count);
    if (!count) return -1;
    const auto live = rv_LiveParts(document);
    // Searched backwards because later items are drawn over earlier ones, so the topmost box wins.
    for (int i = count - 1; i >= 0; --i) {
        const ValueDisplayItem& item = items[i];
        if (!item.part || !live.count(item.part) || item.part->page != page) continue;
        const platform::Rect& b = item.box;
        if (b.right > b.left && p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom) return i;
    }
    return -1;
}

// The point becomes the top left corner of the box: an anchor at (100,40) and a point at (130,60)
// give the offset (30,20). Keeping it relative to the anchor lets AddValueDisplayItem hand it on
// to the next run's item.
void DragValueItem(CCirDoc& document, int index, platform::Point p) {
    int count = 0;
    ValueDisplayItem* items = GetValueItems(document, &count);
    if (index < 0 || index >= count) return;
    ValueDisplayItem& item = items[index];
    item.offsetX = p.x - item.anchorX;
    item.offsetY = p.y - item.anchorY;
    document.MarkDirty();
    if (CMDIView* view = document.MainView()) view->Redraw(24);
}

// Returns a label number counted from 1, with 0 for none, unlike HitTestValueItem and its -1.
// Where labels overlap, the lowest number wins.
int RunValueLabelAtPoint(const CCirDoc& document, int page, platform::Point p) {
    if (!(document.displayFlags & (kShowNodeNumbers | kShowNodeValues)) || !document.nodeLabels) return 0;
    for (int i = 1; i <= document.nodeLabelCount; ++i) {
        // The cast serves the accessor's non-const parameter; the label is only read here.
        const NodeLabel* l = GetNodeLabel(const_cast<CCirDoc*>(&document), i);
        if (!l || l->kind == kNodeLabelFree || l->page != page) continue;
        const int32_t* b = l->drawnBox;
        if (b[2] > b[0] && p.x >= b[0] && p.x < b[2] && p.y >= b[1] && p.y < b[3]) return i;
    }
    return 0;
}

// The offset counts from the label's grid point. DrawNodeLabels centres the text on that position,
// so the point becomes the horizontal middle of the label and not its corner.
void MoveRunValueLabel(CCirDoc& document, int label, platform::Point p) {
    NodeLabel* l = GetNodeLabel(&document, label);
    if (!l) return;
    l->offsetX = p.x - l->x * kGridUnit;
    l->offsetY = p.y - l->y * kGridUnit;
    document.MarkDirty();
    if (CMDIView* view = document.MainView()) view->Redraw(24);
}

// An item index of 0 or more takes precedence over the label number. On false `offset` is left
// untouched, so the caller must not use it.
bool GetRunValueOffset(const CCirDoc& document, int item, int label, platform::Point* offset) {
    if (item >= 0) {
        int count = 0;
        const ValueDisplayItem* items = GetValueItems(document, &count);
        if (item >= count) return false;
        *offset = platform::Point{items[item].offsetX, items[item].offsetY};
        return true;
    }
    const NodeLabel* l = label > 0 ? GetNodeLabel(const_cast<CCirDoc*>(&document), label) : nullptr;
    if (!l) return false;
    *offset = platform::Point{l->offsetX, l->offsetY};
    return true;
}

// To be called after the move, with the offset from before it. A drag that ended where it began
// adds no undo step.
void RecordRunValueMove(CCirDoc& document, int item, int label, platform::Point before) {
    platform::Point now;
    if (!GetRunValueOffset(document, item, label, &now) || (now.x == before.x && now.y == before.y)) return;
    if (!document.PushUndo(kUndoValueMove, "Move")) return;
    auto* entry = static_cast<CircuitUndoEntry*>(document.currentUndo);
    if (!entry || entry->kind != kUndoValueMove) return;
    entry->valueItem = item;
    entry->valueLabel = item >= 0 ? 0 : label;
    entry->valueOffset[0] = before.x;
    entry->valueOffset[1] = before.y;
    // The part is kept next to the index so that SwapRunValueOffset can notice when a rebuilt
    // table holds another part's item there.
    entry->valuePart = item >= 0 ? GetValueItems(document, nullptr)[item].part : nullptr;
}

// Exchanges the live offset with the one in the entry, so one entry serves undo and redo. With
// (0,0) held and (30,20) live, the first call restores (0,0) and keeps (30,20), and the next one
// reverses that. On false nothing has changed.
bool SwapRunValueOffset(CCirDoc& document, CircuitUndoEntry& entry) {
    platform::Point live;
    if (!GetRunValueOffset(document, entry.valueItem, entry.valueLabel, &live)) return false;
    const platform::Point held{entry.valueOffset[0], entry.valueOffset[1]};
    if (entry.valueItem >= 0) {
        ValueDisplayItem& item = GetValueItems(document, nullptr)[entry.valueItem];
        // A later run may have built other boxes in that place of the table.
        if (item.part != entry.valuePart) return false;
        item.offsetX = held.x;
        item.offsetY = held.y;
    } else {
        // No null test is needed: GetRunValueOffset has already found this label above.
        NodeLabel* l = GetNodeLabel(&document, entry.valueLabel);
        l->offsetX = held.x;
        l->offsetY = held.y;
    }
    entry.valueOffset[0] = live.x;
    entry.valueOffset[1] = live.y;
    document.MarkDirty();
    if (CMDIView* view = document.MainView()) view->Redraw(24);
    return true;
}

// ---- the switches ---------------------------------------------------------------------------

namespace {

// Maps a command to its value word. The -1 for other commands is what the callers below use to
// turn them away.
int rv_SwitchWord(int command) {
    switch (command) {
    case kCmdShowCurrent: return kValueWordShowCurrent;
    case kCmdShowPower: return kValueWordShowPower;
    case kCmdShowCondition: return kValueWordShowCondition;
    default: return -1;
    }
}

}  // namespace

bool RunValueSwitch(const CCirDoc& document, int command) {
    const int word = rv_SwitchWord(command);
    return word >= 0 && document.valueWords[word] != 0;
}

// Returns false when the command is not one of the three switches, without touching or redrawing
// the document.
bool ToggleRunValueSwitch(CCirDoc& document, int command) {
    const int word = rv_SwitchWord(command);
    if (word < 0) return false;
    document.valueWords[word] = !document.valueWords[word];
    if (CMDIView* view = document.MainView()) view->Redraw(56);
    return true;
}

// The switches need held run values to act on, and the condition switch is also off while an AC
// analysis runs.
bool RunValueCommandEnabled(const CCirDoc& document, int command, int runningAnalysisKind) {
    if (rv_SwitchWord(command) < 0 || !HoldsRunValues(document)) return false;
    return command != kCmdShowCondition || runningAnalysisKind != kAnalysisAc;
}

// ---- the "Condition Offsets" section ----------------------------------------------------------

int SerializeConditionOffsets(CircuitFile& file) {
    // One routine serves both directions. Writing saves the items that were moved, and reading
    // turns each entry back into an item without values, whose offset the next build picks up.
    CCirDoc* document = file.document;
    if (!document) return kOk;
    if (file.IsWriting()) {
        int count = 0;
        const ValueDisplayItem* items = GetValueItems(*document, &count);
        if (!count) return kOk;
        const auto live = rv_LiveParts(*document);
        if (int code = file.WriteSectionHeader("Condition Offsets")) return code;
        for (int i = 0; i < count; ++i) {
            const ValueDisplayItem& item = items[i];
            // Unmoved items need no entry, and an item whose part is gone must be passed over
            // before its name is read.
            if ((item.offsetX == 0 && item.offsetY == 0) || !item.part || !live.count(item.part)) continue;
            const char* part = GetAttributeText(item.part, kAttrPart);
            char value[300];
            // An entry looks like "R1,1,100,40,30,20": part, flags, anchor and offset. Flags and
            // anchor are needed again to match the item with its twin after the next run.
            std::snprintf(value, sizeof value, "%s,%d,%d,%d,%d,%d", part ? part : "", static_cast<int>(item.flags),
                          item.anchorX, item.anchorY, item.offsetX, item.offsetY);
            if (int code = file.WriteKey("Offset", value)) return code;
        }
        return file.error;
    }
    char line[400];
    char key[64];
    char value[340];
    while (file.ReadEntry(line, sizeof line)) {
        SplitKeyValue(line, key, sizeof key, value, sizeof value);
        if (CompareNoCase(key, "OFFSET") != 0) continue;
        // The part's name runs to the fifth comma from the end.
        std::string text(value);
        // Counting from the end allows commas in the name: "A,B,1,100,40,30,20" is cut after
        // "A,B", which leaves exactly five numbers.
        size_t cut = std::string::npos;
        int commas = 0;
        for (size_t k = text.size(); k-- > 0;)
            if (text[k] == ',' && ++commas == 5) {
                cut = k;
                break;
            }
        if (cut == std::string::npos) continue;
        long v[5];
        if (std::sscanf(text.c_str() + cut + 1, "%ld , %ld , %ld , %ld , %ld", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5)
            continue;
        const std::string name = text.substr(0, cut);
        SchematicObject* part = nullptr;
        // The first component whose PART text matches without regard to case is taken. An entry
        // naming no such part is dropped, so the components must be in the document before this
        // section is read.
        for (PoolItem* i = document->objects.first; i && !part; i = i->next) {
            if (i->type == kPoolItemDead) continue;
            auto* o = static_cast<SchematicObject*>(i);
            const char* own = o->IsComponent() ? GetAttributeText(o, kAttrPart) : nullptr;
            if (own && CompareNoCase(own, name.c_str()) == 0) part = o;
        }
        if (!part) continue;
        // There are no run values yet. DrawValueItems does not draw these items until values are
        // held, and by then TakeRunValues has rebuilt the table.
        const double zero[2] = {0, 0};
        const int before = rv_Count(*document);
        if (!AddValueDisplayItem(*document, nullptr, 0, static_cast<uint32_t>(v[0]), zero, zero, zero, 0,
                                 static_cast<int>(v[1]), static_cast<int>(v[2]), part))
            return kResultNoMemory;
        // The new item is at the old count, because items are appended. It is looked up after the
        // call since growing may have moved the table.
        ValueDisplayItem& item = rv_Items(*document)[before];
        // Restores the flags exactly as saved, without hide bits that AddValueDisplayItem may have
        // added from the part's switches.
        item.flags = static_cast<uint32_t>(v[0]);
        item.offsetX = static_cast<int>(v[3]);
        item.offsetY = static_cast<int>(v[4]);
    }
    return file.error;
}

void InstallConditionOffsetsSection() { SetCircuitSectionRoutine(kSecConditionOffsets, SerializeConditionOffsets); }

// ---- sliders ------------------------------------------------------------------------------------

SliderRange SliderRangeOf(double base) { return SliderRange{-base, 3 * base}; }

// The step takes the sign of x, and a percentage of 0 counts as 1: 200 at 5 percent gives 10, -200
// gives -10, and 0 gives 0.
double SliderStep(double x, double percent) {
    if (percent == 0) percent = 1;
    if (x == 0) return 0;
    const double step = std::fabs(x) * percent * 0.01;
    return x < 0 ? -step : step;
}

// For a negative base the step is negative, so "up" leads away from zero: from -10 at 1 percent to
// -10.1. The result is not limited to the slider's range here.
double StepSliderValue(double value, double base, double percent, bool up) {
    const double step = SliderStep(base, percent);
    return up ? value + step : value - step;
}

namespace {

// Turns a point in the part's own frame by its orientation and then moves it to the part's origin,
// in circuit units.
platform::Point rv_SliderPoint(const SchematicObject& part, int x, int y) {
    const SchPoint t = TransformByOrientation(part.orientation, x, y);
    return platform::Point{part.x1 * kGridUnit + t.x, part.y1 * kGridUnit + t.y};
}

platform::Rect rv_SliderRect(const SchematicObject& part, int l, int t, int r, int b) {
    // Rotation can swap the corners, so the smaller and larger coordinates are sorted out to keep
    // left below right and top below bottom.
    const platform::Point a = rv_SliderPoint(part, l, t), c = rv_SliderPoint(part, r, b);
    return platform::Rect{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

bool rv_SliderVertical(const SchematicObject& part) {
    const SchPoint a = GetPinPosition(&part, 0), b = GetPinPosition(&part, 1);
    const bool tall = std::abs(a.x - b.x) < std::abs(a.y - b.y);
    // The answer is for the part's own frame: an odd orientation is a quarter turn, so pins that
    // look stacked on the page then lie side by side before rotation.
    return tall != ((part.orientation & 1) != 0);
}

}  // namespace

SliderGeometry ComputeSliderGeometry(const SchematicObject& part, double value, SliderRange range) {
    // A negative base gives a reversed range, -10 becoming 10 to -30, so the ends are put in
    // order. The range is a copy and the caller's stays as it was.
    if (range.min > range.max) std::swap(range.min, range.max);
    // Keeps the division below from dividing by zero.
    if (range.min == range.max) range.max = range.min + 1;
    value = std::clamp(value, range.min, range.max);
    // Position along the 48-unit track: in the range -10 to 30 the value 10 gives 48 * 20 / 40 =
    // 24, the middle, and the thumb spans 20 to 28.
    const int g = static_cast<int>(48 * (value - range.min) / (range.max - range.min));
    SliderGeometry s;
    s.vertical = rv_SliderVertical(part);
    if (s.vertical) {
        s.trackFrom = rv_SliderPoint(part, 16, 0);
        s.trackTo = rv_SliderPoint(part, 16, 48);
        s.hit = rv_SliderRect(part, 8, 0, 24, 48);
        s.thumb = rv_SliderRect(part, 8, g - 4, 24, g + 4);
    } else {
        s.trackFrom = rv_SliderPoint(part, 0, 16);
        s.trackTo = rv_SliderPoint(part, 48, 16);
        s.hit = rv_SliderRect(part, 0, 8, 48, 24);
        s.thumb = rv_SliderRect(part, g - 4, 8, g + 4, 24);
    }
    return s;
}

// Converts a point on the slider back into a value, limited to the range and then rounded down to
// a whole step.
double SliderValueAt(const SchematicObject& part, const SliderGeometry& slider, SliderRange range, platform::Point p,
                     double percent) {
    const double d = range.max - range.min;
    const SchPoint a = GetPinPosition(&part, 0), b = GetPinPosition(&part, 1);
    // The point and the hit box are in circuit units after rotation, so the direction must come
    // from the pins as placed. slider.vertical describes the part's own frame and may differ.
    const bool tall = std::abs(a.x - b.x) < std::abs(a.y - b.y);
    const double span = tall ? slider.hit.bottom - slider.hit.top : slider.hit.right - slider.hit.left;
    const double at = tall ? p.y - slider.hit.top : p.x - slider.hit.left;
    const double t = span > 0 ? at / span * d : 0;
    const int o = part.orientation & 7;
    // In these orientations the low end of the range lies at the right or bottom, so the value
    // falls as the coordinate grows.
    const bool reversed = slider.vertical ? (o == 1 || o == 2 || o == 4 || o == 5) : (o == 2 || o == 3 || o == 5 || o == 6);
    double value = reversed ? range.max - t : range.min + t;
    // A drag can leave the hit box, which would otherwise give values beyond the ends.
    if (value < range.min) value = range.min;
    if (value > range.max) value = range.max;
    // The step is a percentage of the range's width. For -10 to 30 at 5 percent it is 2: a point
    // 30 of 48 along gives 15, and floor(7.5) * 2 makes it 14. An empty range gives step 0 and
    // skips the division.
    const double step = SliderStep(d, percent);
    if (step != 0) value = step * std::floor(value / step);
    return value;
}

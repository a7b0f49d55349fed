// The hover readout and the control prompts of the schematic.
#include "schematic/hover.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/chars.h"
#include "core/preferences.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/nodelabels.h"
#include "schematic/cirview.h"
#include "schematic/objecthit.h"
#include "schematic/pagedraw.h"
#include "schematic/runvalues.h"
#include "shell/ui/mainframe.h"
#include "shell/ui/statusbar.h"

namespace {

// A null pointer counts as an empty text. The cast to unsigned char is needed because toupper is
// undefined for negative values, which a plain char above 127 can give.
std::string hv_Upper(const char* text) {
    std::string s(text ? text : "");
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string hv_Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// The gate kind a subcircuit's memo names ("Quad 2-input NAND gate" gives
// NAND); "" when it names none.
std::string hv_GateKindOfMemo(const char* memo) {
    // The memo is upper-cased, cut before the first "GATE" and trimmed, and the last word left is
    // the kind: "Triple 3-input NOR gate" leaves "TRIPLE 3-INPUT NOR" and so "NOR". A memo that
    // starts with "gate" gives an empty word, which the caller takes as no gate.
    const std::string upper = hv_Upper(memo);
    const size_t gate = upper.find("GATE");
    if (gate != std::string::npos) {
        const std::string head = hv_Trim(upper.substr(0, gate));
        const size_t blank = head.find_last_of(" \t");
        const std::string word = blank == std::string::npos ? head : head.substr(blank + 1);
        return word == "EXCLUSIVE-OR" ? "XOR" : word;
    }
    // Memos without the word "gate" are searched for whole function names. The order decides when
    // several occur: "Inverter/buffer" gives INV.
    if (upper.find("INVERTER") != std::string::npos) return "INV";
    if (upper.find("BUFFER") != std::string::npos) return "BUF";
    if (upper.find("EXCLUSIVE-OR") != std::string::npos) return "XOR";
    return "";
}

// The gate rows of the type table by function.
enum class hv_Gate { None, Buffer, Inverter, And, Or, Xor };
// The inverter rows 59 and 79 leave *inverting false, because GateFunction writes their "~"
// itself; only the negated AND, OR and XOR rows ask for the outer "~( )".
hv_Gate hv_GateOfRow(int row, bool* inverting) {
    *inverting = row == 61 || row == 63 || row == 65 || row == 81 || row == 83 || row == 85;
    switch (row) {
    case 58:
    case 78: return hv_Gate::Buffer;
    case 59:
    case 79: return hv_Gate::Inverter;
    case 60:
    case 61:
    case 80:
    case 81: return hv_Gate::And;
    case 62:
    case 63:
    case 82:
    case 83: return hv_Gate::Or;
    case 64:
    case 65:
    case 84:
    case 85: return hv_Gate::Xor;
    default: return hv_Gate::None;
    }
}

// Gives -1 for a part without node numbers or a pin outside its range, so callers may pass pin
// indexes taken from the definition, whose pin count can differ from the part's.
int hv_PinNode(const SchematicObject& part, int pin) {
    return part.pinNodes && pin >= 0 && pin < part.pinCount ? part.pinNodes[pin] : -1;
}

// Current labels of a part's successive current items by its type row.
const char* hv_CurrentLabel(int type, int index) {
    // Each table follows the order in which a part's current items come in the value list. An
    // index past the table falls back to " I=", so a fifth current of type 6 shows as " I=".
    static const char* const bipolar[] = {" Ib=", " Ic=", " Ie=", " Is="};
    static const char* const fet[] = {" Ig=", " Id=", " Is=", " Ib="};
    static const char* const transformer[] = {" Iin=", " Iout="};
    static const char* const line[] = {" Ia=", " Ib="};
    static const char* const four[] = {" Is=", " Ib=", " Ic=", " Ie="};
    auto pick = [index](const char* const* table, int n) { return index < n ? table[index] : " I="; };
    switch (type) {
    case 6:
    case 7: return pick(bipolar, 4);
    case 8:
    case 9:
    case 24:
    case 25:
    case 48: return pick(fet, 4);
    case 10: return pick(transformer, 2);
    case 15: return pick(line, 2);
    case 36:
    case 38: return pick(four, 4);
    default: return " I=";
    }
}

std::string hv_Value(const RunValueFormat& format, const double v[2]) { return FormatRunValue(format, v); }

}  // namespace

std::string GridReadout(SchPoint grid) {
    char text[48];
    std::snprintf(text, sizeof text, "Grid %d,%d", grid.x, grid.y);
    return text;
}

std::string NodeLabelText(const CCirDoc& document, int node, const HoverContext& context) {
    // An empty or missing run name is no error: the search goes on with the drawing's names below.
    if (context.analysisActive) {
        const char* name = GetNodeName(&document, node, 1, 0, 0);
        if (name && *name) return name;
    }
    for (PoolItem* i = document.gridTexts.first; i; i = i->next) {
        // Dead records can still be linked in the pool list, so the type is tested before the item
        // is read as a grid text.
        if (i->type == kPoolItemDead) continue;
        const auto* t = static_cast<const GridTextObject*>(i);
        if ((t->flags & kGridTextNamesNode) && t->node == node && t->text && t->text[0]) return t->text;
    }
    return std::to_string(node);
}

std::string GateFunction(const CCirDoc& document, const SchematicObject& part, const HoverContext& context) {
    const ComponentDef* def = part.definition;
    if (!def) return "";
    // row starts as the definition's own type and is replaced for a subcircuit by the row its memo
    // names, so both kinds of gate share the lookup below.
    int row = def->type;
    std::vector<int> inputs;
    if (row == kTypeSubckt) {
        const std::string kind = hv_GateKindOfMemo(def->Memo());
        if (kind.empty()) return "";
        row = FindComponentType(kind.c_str());
        // The inputs are the pins along the symbol's left edge, in pin order.
        int left = INT_MAX;
        // Two passes: the first finds the smallest pin x, the second takes the pins that have it.
        // With pins at x 0, 0 and 6 the first two are inputs.
        for (int p = 0; p < def->pinCount && def->pins; ++p) left = std::min<int>(left, def->pins[p].x);
        for (int p = 0; p < def->pinCount && def->pins; ++p)
            if (def->pins[p].x == left) inputs.push_back(hv_PinNode(part, p));
    } else {
        // For a built-in part data1 is the number of leading pins that are inputs; the part's own
        // pin count limits it too.
        for (int p = 0; p < def->data1 && p < part.pinCount; ++p) inputs.push_back(hv_PinNode(part, p));
    }
    bool inverting = false;
    const hv_Gate gate = hv_GateOfRow(row, &inverting);
    // The test for no inputs also protects names[0] in the buffer and inverter cases.
    if (gate == hv_Gate::None || inputs.empty()) return "";
    std::vector<std::string> names;
    for (int node : inputs) names.push_back(NodeLabelText(document, node, context));
    std::string f;
    auto join = [&](const char* op, size_t most) {
        for (size_t i = 0; i < names.size() && i < most; ++i) f += (i ? op : "") + names[i];
    };
    switch (gate) {
    case hv_Gate::Buffer: f = names[0]; break;
    case hv_Gate::Inverter: f = "~" + names[0]; break;
    case hv_Gate::And: join(" & ", names.size()); break;
    case hv_Gate::Or: join(" | ", names.size()); break;
    case hv_Gate::Xor: join(" ^ ", 2); break;
    case hv_Gate::None: break;
    }
    // Row 61 with inputs labelled 3 and IN joins to "3 & IN" and comes out as "~(3 & IN)".
    return inverting ? "~(" + f + ")" : f;
}

std::string DescribePart(const CCirDoc& document, const SchematicObject& part, const HoverContext& context) {
    const ComponentDef* def = part.definition;
    std::string text;
    if (def && def->Memo()[0]) text = std::string(def->Memo()) + ":";
    const char* name = GetAttributeText(&part, kAttrPart);
    text += name ? name : "";
    text += " ";
    text += def ? def->Name() : "";
    text += " ";
    const std::string gate = GateFunction(document, part, context);
    if (!gate.empty()) text += " " + gate;
    int count = 0;
    const ValueDisplayItem* items = GetValueItems(document, &count);
    if (!HoldsRunValues(document)) count = 0;
    RunValueFormat format = DocumentValueFormat(document);
    format.displayMode = context.displayMode;
    const int type = def ? def->type : 0;
    int currents = 0, storedPowers = 0;
    for (int i = 0; i < count; ++i) {
        const ValueDisplayItem& item = items[i];
        // The list covers the values of the whole document; a part's items are recognised by the
        // address of its record.
        if (item.part != &part) continue;
        auto nonzero = [](const double v[2]) { return v[0] != 0.0 || v[1] != 0.0; };
        if ((item.flags & kValueStoredPower) && nonzero(item.valueC)) {
            const char* label = type == kTypeTransformer ? (storedPowers++ ? " PSout=" : " PSin=") : " PS=";
            text += label + hv_Value(format, item.valueC);
        }
        if ((item.flags & kValueGeneratedPower) && nonzero(item.valueB)) text += " PG=" + hv_Value(format, item.valueB);
        if ((item.flags & kValueDissipatedPower) && nonzero(item.valueA)) text += " PD=" + hv_Value(format, item.valueA);
        if (item.flags & kValueCurrent) {
            double v[2] = {item.valueA[0], item.valueA[1]};
            // The two components become a magnitude except in Dynamic AC, where the formatter gets
            // both: 3 and 4 show as 5 in the other modes.
            if (format.displayMode != kDisplayDynamicAc) {
                v[0] = std::hypot(v[0], v[1]);
                v[1] = 0.0;
            }
            // currents counts just this part's current items, so for type 6 the first is labelled
            // " Ib=" and the second " Ic=".
            text += hv_CurrentLabel(type, currents++) + hv_Value(format, v);
        }
        if ((item.flags & kValueCondition) && ConditionName(item.condition)[0])
            text += std::string(" ") + ConditionName(item.condition);
    }
    return text;
}

std::string NodeNamesText(const CCirDoc& document, int node, const HoverContext& context) {
    std::string text = "Node Names=";
    // During an analysis the text holds a single name, "Node Names=OUT", with the number only as a
    // substitute for a missing name; otherwise the number comes first and each matching grid text
    // follows after a comma.
    if (context.analysisActive) {
        const char* name = GetNodeName(&document, node, 1, 0, 0);
        text += name && *name ? name : std::to_string(node);
        return text;
    }
    text += " " + std::to_string(node);
    for (PoolItem* i = document.gridTexts.first; i; i = i->next) {
        if (i->type == kPoolItemDead) continue;
        const auto* t = static_cast<const GridTextObject*>(i);
        if ((t->flags & kGridTextNamesNode) && t->node == node && t->text && t->text[0]) text += std::string(",") + t->text;
    }
    return text;
}

HoverReadout DescribeHit(const CCirDoc& document, SchPoint grid, const SchematicObject* object,
                         const GridTextObject* text, const HoverContext& context) {
    HoverReadout r;
    r.grid = GridReadout(grid);
    if (text && (text->flags & kGridTextNamesNode)) {
        r.node = text->node;
        if (context.analysisActive && text->text) {
            // While an analysis is active the node is looked up by the text's name, in upper case.
            // The number stored with the text stays only when the name is not found.
            const int found = FindNodeNumber(&document, hv_Upper(text->text).c_str(), 1, -1);
            if (found >= 0) r.node = found;
        }
    }
    if (object && object->IsComponent() && object->pinNodes) r.description = DescribePart(document, *object, context);
    if (object && object->IsWire() && object->wireNode >= 0) {
        // A wire under the point overrides the node of a grid text found there.
        r.node = object->wireNode;
        if (HoldsRunValues(document)) {
            const NodeLabel* label = GetNodeLabel(const_cast<CCirDoc*>(&document), r.node);
            if (label && label->kind != kNodeLabelFree) {
                const bool digital = label->kind == kNodeLabelDigital;
                r.description += context.displayMode == kDisplayDynamicAc ? " AC " : " DC ";
                r.description += digital ? "State=" : "Voltage=";
                char value[64];
                FormatNodeLabel(*label, value, sizeof value, kLabelShowValue, const_cast<CCirDoc*>(&document));
                // A leading colon of the formatted label is dropped, because "State=" or
                // "Voltage=" already introduces the value: ":5" shows as "5".
                r.description += value[0] == ':' ? value + 1 : value;
            }
        }
    }
    // A part and a node can both be described; " : " goes between them only when there is text
    // before it.
    if (r.node >= 0) {
        if (!r.description.empty()) r.description += " : ";
        r.description += NodeNamesText(document, r.node, context);
    }
    return r;
}

int ControlPromptId(HoverArea area, bool probeActive, int dynamicMode) {
    if (area == HoverArea::Outside) return 0;
    const bool pane = area == HoverArea::SchematicPane || area == HoverArea::TextPane || area == HoverArea::InfoPane;
    // The order sets the precedence: an active probe hides the dynamic mode's prompt, and that
    // hides the pane's own. Areas outside the three panes skip these tests and keep their prompts
    // in every mode.
    if (pane && probeActive) return 17910;
    if (pane && dynamicMode == kDisplayDynamicAc) return 17913;
    if (pane && dynamicMode == kDisplayDynamicDc) return 17914;
    switch (area) {
    case HoverArea::TextEditor: return 17886;
    case HoverArea::ScrollBar: return 17894;
    case HoverArea::TabStrip: return 12363;
    case HoverArea::SplitBar: return 17889;
    case HoverArea::TextPane: return 17884;
    case HoverArea::InfoPane: return 17885;
    case HoverArea::SchematicPane: return 17887;
    default: return 0;
    }
}

bool DescribeObjectUnderCursor(CCirView& view, platform::Point viewPoint) {
    CCirDoc* doc = view.GetCirDoc();
    const int pane = view.PaneFromPoint(viewPoint);
    // The pane test must stand before PageKind, since a negative pane would index paneCurrentPage
    // out of range.
    if (!doc || pane < 0 || doc->PageKind(doc->paneCurrentPage[pane]) != kPageSchematic) return false;
    const platform::Rect r = view.GetPaneRect(pane);
    const platform::Point inPane{viewPoint.x - r.left, viewPoint.y - r.top};
    const platform::Point g = view.PaneToCircuit(pane, inPane);
    ObjectHit hit = FindObjectAtPoint(view, viewPoint, kHitSkipWaitCursor);
    HoverContext context;
    context.analysisActive = view.DrawState().analysisActive;
    const HoverReadout readout = DescribeHit(*doc, SchPoint{g.x, g.y}, hit.object, hit.gridText, context);
    // Idle work runs again after every event: texts that did not change are
    // not written again, so the status bar is not repainted for nothing.
    if (CMainFrame* frame = GetMainFrame(); frame && frame->HasStatusBar()) {
        if (!readout.grid.empty() && frame->PaneText(kPaneTrack) != readout.grid)
            frame->SetPaneTextFitted(kPaneTrack, readout.grid.c_str());
        if (!readout.description.empty()) {
            char shown[kPromptTextSize];
            frame->GetStatusText(shown, sizeof shown);
            // shown holds at most sizeof shown - 1 characters, so just that much of the
            // description is compared. Comparing all of a longer one would report a change every
            // time.
            if (readout.description.compare(0, sizeof shown - 1, shown) != 0)
                frame->SetStatusText(readout.description.c_str());
        }
    }
    // Leaving a node always clears its highlight; reaching one highlights it
    // only when the user wants that.
    if ((Prefs().nodeHighlight || readout.node < 0) && readout.node != doc->highlightedNode)
        HighlightNodeOf(*doc, &view, readout.node, nullptr);
    return true;
}

/*
 * Supplies an opamp's two power pins from batteries without drawing wires: a grid text of the same
 * name is placed at the battery and at the opamp pin. AddOpampPowerSupplies renumbers the nodes
 * first, because the checks that follow compare node numbers. It gives up if another part already
 * shares a supply node, then looks for batteries of the right values to reuse. Unless both are
 * found, it puts a new pair on the supplies page. Naming the opamp's pins comes last in either
 * case.
 */
#include "schematic/opampsupplies.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/chars.h"
#include "core/cmdline.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/nodes.h"
#include "document/partnames.h"
#include "library/component_library.h"
#include "schematic/pagedraw.h"
#include "shell/report.h"

namespace {

constexpr int kOsMsgSuppliesAdded = 809;
const MessageRow os_Messages[] = {{kOsMsgSuppliesAdded, "Opamp power supplies added."}};

const char* const kOsPageName = "Power Supplies";

// Compares values, not spelling: "15" and "15.0" match. Both texts must parse, and the tolerance
// is relative; using <= lets two zeros match.
bool os_SameNumber(const char* text, const std::string& wanted) {
    int e1 = 0, e2 = 0;
    const double a = ParseNumber(text ? text : "", &e1), b = ParseNumber(wanted.c_str(), &e2);
    return !e1 && !e2 && std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

// Names are compared without case and across all pages, so a "vc" anywhere blocks the name "VC".
bool os_GridTextExists(const CCirDoc& doc, const std::string& name) {
    for (const PoolItem* i = doc.gridTexts.first; i; i = i->next) {
        const auto* t = static_cast<const GridTextObject*>(i);
        if (t->text && CompareNoCase(t->text, name.c_str()) == 0) return true;
    }
    return false;
}

// The name of a grid text on the battery's first-pin node that contains
// `letters` (without case) when the battery holds `value`; "" when none.
std::string os_ExistingSupply(const CCirDoc& doc, const char* letters, const std::string& value) {
    for (const PoolItem* i = doc.objects.first; i; i = i->next) {
        const auto* o = static_cast<const SchematicObject*>(i);
        if (!o->IsComponent() || !o->definition || o->definition->type != kTypeBattery || o->pinCount < 1) continue;
        if (!os_SameNumber(GetAttributeText(o, kAttrValue), value)) continue;
        for (const PoolItem* g = doc.gridTexts.first; g; g = g->next) {
            const auto* t = static_cast<const GridTextObject*>(g);
            // Pin 0 is the battery's named pin. The comparison needs current node numbers, so the
            // nodes must be renumbered before this is called.
            if (!t->text || t->node != o->pinNodes[0]) continue;
            std::string upper = t->text;
            // Only the text is converted, so `letters` must be passed in capitals. "+Vcc" is found
            // by "VC" and returned in its own spelling.
            for (char& c : upper) c = UpperChar(c);
            if (upper.find(letters) != std::string::npos) return t->text;
        }
    }
    return "";
}

GridTextObject* os_AddText(CCirDoc* doc, const std::string& text, int page, int x, int y) {
    GridTextObject* t = doc->NewGridText();
    if (!t) return nullptr;
    SetString(&t->text, text.c_str());
    t->page = page;
    t->x = x;
    t->y = y;
    t->UpdateNodeNameFlag();
    return t;
}

SchematicObject* os_AddPart(CCirDoc* doc, ComponentDef* def, int page, int x, int y) {
    SchematicObject* o = doc->NewSchematicObject();
    if (!o) return nullptr;
    o->objectKind = kObjectComponent;
    // The definition must be set before SizePinNodesForType, which is given nothing but the
    // object.
    o->definition = def;
    o->page = page;
    o->x1 = x;
    o->y1 = y;
    SizePinNodesForType(o);
    SetNewPartDefaults(doc, o, nullptr, nullptr, nullptr, nullptr, nullptr, def, kDefaultsNoPackage);
    return o;
}

}  // namespace

bool AddOpampPowerSupplies(CCirDoc* document, SchematicObject* opamp, const std::string& vcc, const std::string& vee) {
    // The static initialiser registers the message once, on the first call.
    static const bool registered = (RegisterMessages(os_Messages, 1), true);
    (void)registered;
    if (!document || !opamp || opamp->pinCount <= kOpampVccPin) return false;
    // Setting the flag forces a renumbering even if no change was recorded.
    document->needsNumbering = 1;
    RenumberNodesIfChanged(document, 1);
    if (!opamp->pinNodes) return false;
    const int vccNode = opamp->pinNodes[kOpampVccPin], veeNode = opamp->pinNodes[kOpampVeePin];
    // Supplies wired by hand are the user's.
    for (const PoolItem* i = document->objects.first; i; i = i->next) {
        const auto* o = static_cast<const SchematicObject*>(i);
        if (o == opamp || !o->IsComponent() || !o->pinNodes) continue;
        // Negative nodes are left out, otherwise two pins without a node would look connected.
        for (int p = 0; p < o->pinCount; ++p)
            if ((vccNode >= 0 && o->pinNodes[p] == vccNode) || (veeNode >= 0 && o->pinNodes[p] == veeNode)) return false;
    }
    std::string vcName = os_ExistingSupply(*document, "VC", vcc);
    std::string veName = os_ExistingSupply(*document, "VE", vee);
    // One match is not enough: if either is missing, a new pair is made and both names are
    // replaced.
    const bool existing = !vcName.empty() && !veName.empty();
    if (!existing) {
        int page = document->FindPageByName(kOsPageName);
        if (page < 0) page = document->InsertPage(opamp->page + 1, kPageSchematic, kOsPageName, 0);
        ComponentDef* battery = FindComponentByName("Battery");
        ComponentDef* ground = FindComponentByName("Ground");
        if (page < 0 || !battery || !ground) return false;
        if (!BatchMode() && Prefs().opampPowerWarning)
            ReportMessage(
                Message(kOsMsgSuppliesAdded).Style(mbstyle::Ok | mbstyle::IconAsterisk).WarnAgain(&Prefs().opampPowerWarning));
        vcName = "VC";
        veName = "VE";
        // Both names move on together so that a pair shares its number. If "VC" and "VE1" exist,
        // VC1/VE1 is rejected as well and the result is VC2/VE2.
        for (int n = 1; os_GridTextExists(*document, vcName) || os_GridTextExists(*document, veName); ++n) {
            vcName = "VC" + std::to_string(n);
            veName = "VE" + std::to_string(n);
        }
        const platform::Rect bounds = PageObjectBounds(*document, page);
        // New parts go to the right of what the page holds: with a right edge of 20, the batteries
        // stand at 26 and 34.
        const int vcX = bounds.right + 6;
        const struct {
            const std::string& name;
            const std::string& value;
            int x;
        } supplies[] = {{vcName, vcc, vcX}, {veName, vee, vcX + 8}};
        for (const auto& s : supplies) {
            // The battery's + pin carries the name, its - pin the ground.
            if (SchematicObject* b = os_AddPart(document, battery, page, s.x, 4)) {
                if (PartAttribute* v = SetAttribute(document, b, kAttrValue, s.value.c_str())) v->flags |= kAttrShowValue;
                document->AssignNextPartName(b);
                // Laid out last, once the value and the part name are both set.
                b->LayoutAttributeTexts();
            }
            os_AddPart(document, ground, page, s.x, 10);
            os_AddText(document, s.name, page, s.x, 4);
        }
    }
    // Reused and new supplies meet here; the labels go on the opamp's own page, exactly at its
    // pins.
    const SchPoint vccPin = GetPinPosition(opamp, kOpampVccPin), veePin = GetPinPosition(opamp, kOpampVeePin);
    os_AddText(document, vcName, opamp->page, vccPin.x, vccPin.y);
    os_AddText(document, veName, opamp->page, veePin.x, veePin.y);
    document->OnObjectsChanged();
    return true;
}

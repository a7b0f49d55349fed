/*
 * Names new parts, fills in their default attributes and packages, and carries a part from its
 * first creation to acceptance or cancellation. PlaceNewPart creates the object under a fresh undo
 * step; FinishPlacingNewPart takes that object next, lets the user drag it, names it, gathers
 * defaults from the parts already in the circuit, passes them to SetNewPartDefaults and then keeps
 * the part or takes everything back. Names come from CCirDoc::partCounters, which NextPartName
 * raises and RecountFromPart brings in line with the PART texts. The component libraries are
 * reached through a catalog port whose fallback offers nothing.
 */
#include "document/partnames.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/chars.h"
#include "core/memory.h"
#include "core/port.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/parts.h"
#include "shell/report.h"

namespace {

// With this catalog in the slot PlaceNewPart returns null before it pushes an undo step, and
// FindPackageOf stores nothing.
class pn_NoCatalog final : public ComponentCatalogPort {
public:
    ComponentDef* CurrentComponent() override { return nullptr; }
    void AddRecentComponent(ComponentDef*) override {}
    bool FindPackage(const SchematicObject*, PackageMatch*) override { return false; }
};

PortSlot<ComponentCatalogPort, pn_NoCatalog> pn_catalog{"ComponentCatalogPort", PortFill::kAtStartup};

}  // namespace

ComponentCatalogPort& ComponentCatalog() { return pn_catalog.Get(); }
ComponentCatalogPort* InstallComponentCatalog(ComponentCatalogPort* port) { return pn_catalog.Install(port); }

namespace {

// Both limits are inclusive; pn_InPlaceRange tests x and y against them separately.
constexpr int kPnFirstPlacePosition = 1;
constexpr int kPnLastPlacePosition = 31999;
constexpr size_t kPnNameSize = 64;
// The longest generated FORMAT text, without its terminator; the buffer in SetNewPartDefaults is
// one character larger for that reason.
constexpr size_t kPnFormatMax = 512;

// Type rows named by number here only.
constexpr int kPnTypeNfi = 35;
constexpr int kPnTypeNfv = 37;
constexpr int kPnTypeSpdtSwitch = 138;
constexpr int kPnTypeDpstSwitch = 139;
constexpr int kPnTypeMeter = 142;
constexpr int kPnTypeAnalogBar = 143;
constexpr int kPnTypeRelay = 144;

// Standard attribute ids named by number here only.
constexpr int kPnAttrTurnOnVoltages = 62;
constexpr int kPnAttrLin = 66;
constexpr int kPnAttrIon = 67;
constexpr int kPnAttrIoff = 68;
constexpr int kPnAttrRpspv = 71;
constexpr int kPnAttrScale = 74;
constexpr int kPnAttrAutoscale = 75;
constexpr int kPnAttrRmotor = 78;
constexpr int kPnAttrLmotor = 79;
constexpr int kPnAttrElapsedScale = 81;
constexpr int kPnAttrIncrement = 82;
constexpr int kPnAttrInitial = 83;
constexpr int kPnAttrMin = 84;
constexpr int kPnAttrMax = 85;
constexpr int kPnAttrDerivative = 86;
constexpr int kPnAttrRepeat = 88;
constexpr int kPnAttrRin = 91;
constexpr int kPnAttrBidirectional = 92;

constexpr uint8_t kPnMeterBorderColor = 56;

// Never returns null: an unknown type or a row without a prefix gives one blank. pn_IsOneLetter
// rejects that blank and pn_IsBlankPrefix accepts it, so such types end up on the shared counter
// as Part1, Part2 and so on.
const char* pn_Prefix(int type) {
    const ComponentType* row = GetComponentType(type);
    return row && row->prefix ? row->prefix : " ";
}

// A prefix counts as one letter only when it is exactly one letter A-Z.
bool pn_IsOneLetter(const char* prefix) {
    // The first test stops at an empty prefix before the second character is read. The underscore
    // is ruled out because '_' - 'A' is 30, which would index past the 27 counters.
    return prefix[0] && !prefix[1] && HasCharClass(prefix[0], CC_ALPHA) && prefix[0] != '_';
}

bool pn_IsBlankPrefix(const char* prefix) { return !prefix[0] || HasOnlyCharClass(prefix, CC_SPACE); }

// Stays at INT_MAX instead of overflowing, which would be undefined for a signed number.
int32_t pn_Advance(int32_t value) { return value < INT_MAX ? value + 1 : value; }

bool pn_IsDigitalType(int type) {
    const ComponentType* row = GetComponentType(type);
    return row && row->digital == 1;
}

// The attribute that holds the model's name depends on the kind of part: digital types use the
// timing model, the others the plain model. An unknown type counts as not digital.
int pn_ModelId(int type) { return pn_IsDigitalType(type) ? kAttrTimingModel : kAttrModel; }

// Gives 0 for an unknown type, which FinishPlacingNewPart reads as "no first attribute".
int pn_FirstAttributeId(int type) {
    const ComponentType* row = GetComponentType(type);
    return row ? row->attributeIds[0] : 0;
}

// -1 stands for "no model type" and is also the answer for an unknown type, so test for it before
// comparing two results; otherwise two parts without models would seem related.
int pn_ModelType(int type) {
    const ComponentType* row = GetComponentType(type);
    return row ? row->modelType : -1;
}

bool pn_AsksForDialog(int type) {
    const ComponentType* row = GetComponentType(type);
    return row && (row->digitalFlags & kDigPassiveValue) != 0;
}

// The parts the user works by clicking on them; they have no attribute dialog
// on placing and never take their definition's name as their model.
bool pn_IsInteractiveType(int type) {
    return type == kTypeDigitalLed || type == kTypeSevenSegment || type == kTypeDigitalSwitch ||
           type == kTypeSpstSwitch || type == kPnTypeSpdtSwitch || type == kPnTypeDpstSwitch;
}

// The timing model a digital part placed first of its kind names: the typical
// model of its model type in the shipped digital library (DIGITAL.LIB, which
// NOM.LIB lists), so that a gate or flip-flop runs as placed. Null for model
// types the library has none of (ROM, RAM, transfer gates).
const char* pn_DefaultTimingModel(int modelType) {
    switch (modelType) {
    case 20: return "ADC_TYP";    // UADC
    case 21: return "DAC_TYP";    // UDAC
    case 22: return "GATE_TYP";   // UGATE
    case 23: return "TGATE_TYP";  // UTGATE
    case 24: return "EFF_TYP";    // UEFF
    case 25: return "GFF_TYP";    // UGFF
    case 26: return "DLY_TYP";    // UDLY
    case 27: return "PLD_TYP";    // UPLD
    default: return nullptr;
    }
}

// Turns an empty text into null, so the search in FinishPlacingNewPart can skip parts without a
// value and keep what an earlier part supplied.
const char* pn_NonEmpty(const SchematicObject* component, int id) {
    const char* text = GetAttributeText(component, id);
    return text[0] ? text : nullptr;
}

// Accepts null because SetAttribute gives null when the attribute could not be stored.
void pn_Show(PartAttribute* attribute) {
    if (attribute) attribute->flags |= kAttrShowValue;
}

void pn_UpdateViews(CCirDoc* document) { SchematicView().UpdateViews(document); }

}  // namespace

// ---- counters ---------------------------------------------------------------------------------

int PartCounterOfType(int type) {
    // A type with prefix "R" gives 'R' - 'A' = 17 in either case of the letter; "SW" has two
    // letters and gives 26.
    const char* prefix = pn_Prefix(type);
    return pn_IsOneLetter(prefix) ? UpperChar(prefix[0]) - 'A' : kSharedPartCounter;
}

// Asking for a name uses up a number, except for a Tie: with the R counter at 4 a call stores 5
// and writes "R5". A caller that then drops the part has to rebuild the counters, as
// FinishPlacingNewPart does.
char* CCirDoc::NextPartName(char* buffer, size_t size, int type) {
    if (!buffer || size == 0) return buffer;
    const char* prefix = pn_Prefix(type);
    int counter = PartCounterOfType(type);
    if (counter == kSharedPartCounter) {
        // Raised before the name is written, so a cleared counter starts at 1. Because the counter
        // is shared, a SW part followed by a Relay part are named SW1 and Relay2.
        partCounters[counter] = pn_Advance(partCounters[counter]);
        FormatBounded(buffer, size, "%s%d", pn_IsBlankPrefix(prefix) ? "Part" : prefix, partCounters[counter]);
    } else if (type == kTypeTie) {
        // New ties share the last tie's name and so join it.
        FormatBounded(buffer, size, "%c%d", UpperChar(prefix[0]), partCounters[counter] ? partCounters[counter] : 1);
    } else {
        partCounters[counter] = pn_Advance(partCounters[counter]);
        FormatBounded(buffer, size, "%c%d", UpperChar(prefix[0]), partCounters[counter]);
    }
    return buffer;
}

// Unlike FinishPlacingNewPart, this shows the name whatever the definition's mask says. A
// component without a definition gets an empty PART. The result is null when there is no component
// or the attribute could not be stored.
PartAttribute* CCirDoc::AssignNextPartName(SchematicObject* component) {
    if (!component) return nullptr;
    char name[kPnNameSize] = "";
    if (component->definition) NextPartName(name, sizeof name, component->definition->type);
    PartAttribute* part = SetAttribute(this, component, kAttrPart, name);
    pn_Show(part);
    return part;
}

// The text of the name picks the counter, not the type's prefix, unless the type belongs to the
// shared counter. A part of an "R" type that the user named C7 therefore raises the counter of C
// to 7 and leaves that of R alone.
void RecountFromPart(CCirDoc* document, SchematicObject* component) {
    if (!document || !component) return;
    const PartAttribute* part = FindAttribute(component, kAttrPart);
    if (!part) return;
    const char* text = part->Value();
    int type = component->definition ? component->definition->type : -1;
    char first = UpperChar(text[0]);
    int counter;
    // Prefixless types count Part1, Part2 ... on the shared counter, the same
    // one NextPartName takes their names from; read by the letter "P" they
    // would be named twice.
    if (first == ' ' || (component->definition && PartCounterOfType(type) == kSharedPartCounter))
        counter = kSharedPartCounter;
    else if (first >= 'A' && first <= 'Z')
        counter = first - 'A';
    else
        return;
    // Only digits at the very end count: "X1Y20" gives 20, and "R12A" has none and changes
    // nothing.
    size_t digitsAt = LengthWithoutTrailingDigits(text);
    if (!text[digitsAt]) return;
    // Capped after every digit, so even a very long run of digits cannot overflow n. The cap of
    // INT_MAX - 1 leaves room for the one step that NextPartName adds.
    long long n = 0;
    for (const char* d = text + digitsAt; *d; ++d)
        n = std::min(n * 10 + (*d - '0'), static_cast<long long>(INT_MAX - 1));
    // Other types can only raise the counter, so the highest number wins whatever the order of the
    // parts. A Tie may also lower it: with the counter at 5, a Tie numbered 2 sets 2, and the next
    // new Tie joins that one.
    if (n > document->partCounters[counter] || type == kTypeTie)
        document->partCounters[counter] = static_cast<int32_t>(n);
}

// Starting from zero is what frees numbers, as RecountFromPart by itself does not lower a counter
// for most types. With R1, R2 and R5 the next name is R6; once R5 is deleted it is R3. A gap below
// the highest number is not filled.
void CCirDoc::RecountPartNumbers() {
    std::fill(std::begin(partCounters), std::end(partCounters), 0);
    for (PoolItem* item = objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (o->IsComponent()) RecountFromPart(this, o);
    }
}

// ---- default attributes -----------------------------------------------------------------------

namespace {

// Gathers the arguments of one SetNewPartDefaults call for pn_DefaultText. The pointers are
// borrowed and need to last only for that call.
struct pn_DefaultsInput {
    int type;
    const ComponentDef* definition;  // the caller's; may be null
    // Its own definition supplies the pin count for FORMAT, so that default works even when the
    // caller passes no definition.
    const SchematicObject* component;
    const char* firstValue;
    const char* model;
    const char* ioModel;
    const char* powerNode;
    const char* groundNode;
};

// The default text of attribute `id` in slot `slot` of the type's list.
const char* pn_DefaultText(const pn_DefaultsInput& in, int id, int slot, char* buffer, size_t size, bool* ledIndex) {
    // The value taken from a similar part belongs to the type's first attribute alone; in the
    // other slots the fallback is an empty text.
    const char* fallback = slot == 0 && in.firstValue ? in.firstValue : "";
    const char* definitionName = in.definition ? in.definition->Name() : "";
    *ledIndex = false;
    switch (id) {
    case kAttrModel:
    // An empty model counts as given and leaves the attribute empty; only a null model lets the
    // fallback through.
    case kAttrTimingModel: return in.model ? in.model : fallback;
    case kAttrFile: return in.type == kTypeMacro && in.definition ? definitionName : fallback;
    case kAttrName: return definitionName;
    // Here, as for the two node names below, an empty text counts as missing and the standard name
    // is used.
    case kAttrIoModel: return in.ioModel && in.ioModel[0] ? in.ioModel : "IO_STD";
    case kAttrPowerNode: return in.powerNode && in.powerNode[0] ? in.powerNode : "$G_DPWR";
    case kAttrGroundNode: return in.groundNode && in.groundNode[0] ? in.groundNode : "$G_DGND";
    case kAttrFormat: {
        if (in.type != kTypeStim) return fallback;
        int pins = in.component->definition ? in.component->definition->pinCount : 0;
        // One '1' for each pin: 4 pins give "1111". A negative count is treated as 0, and the
        // length is held to size - 1 so that the terminator still fits.
        size_t n = std::min(static_cast<size_t>(std::max(pins, 0)), std::min(kPnFormatMax, size - 1));
        std::memset(buffer, '1', n);
        buffer[n] = 0;
        return buffer;
    }
    case kAttrMntymxdly:
    case kAttrIoLevel:
    case kAttrTimestep:
    case kPnAttrInitial:
    case kPnAttrMin: return "0";
    case kPnAttrTurnOnVoltages:
    case kPnAttrRpspv:
    case kPnAttrRmotor:
    case kPnAttrLmotor:
    case kPnAttrElapsedScale:
    case kPnAttrIncrement:
    case kPnAttrRepeat: return "1";
    case kAttrOnState: return "High";
    // These ids also occur outside the two meter types, where no fixed number applies and the
    // fallback is used.
    case kAttrHigh: return in.type == kPnTypeMeter || in.type == kPnTypeAnalogBar ? "10" : fallback;
    case kAttrLow: return in.type == kPnTypeMeter || in.type == kPnTypeAnalogBar ? "0" : fallback;
    case kPnAttrLin: return in.type == kPnTypeRelay ? "100m" : fallback;
    case kPnAttrIon: return in.type == kPnTypeRelay ? "10m" : fallback;
    case kPnAttrIoff: return in.type == kPnTypeRelay ? "9m" : fallback;
    case kAttrRon: return "1m";
    case kAttrRoff: return "1e15";
    case kPnAttrScale: return "None";
    case kPnAttrAutoscale: return "On";
    case kPnAttrMax: return "1e9";
    case kPnAttrRin: return "100";
    case kPnAttrBidirectional: return "No";
    case kAttrColor:
    case kAttrColorIndex: {
        const char* color = nullptr;
        int index = 0;
        // When the editor has no LED colour to offer, both colour attributes get the fallback.
        if (!SchematicEditor().FirstLedColor(&color, &index)) return fallback;
        if (id == kAttrColor) return color ? color : "";
        FormatBounded(buffer, size, "%d", index);
        *ledIndex = true;
        // The text lives in the caller's buffer, so it has to be stored before the next slot
        // reuses that buffer. SetNewPartDefaults turns *ledIndex into an attribute flag.
        return buffer;
    }
    default: return fallback;
    }
}

// Defaults complete a part: a value the part already has is kept (a part read
// from a file gets its missing attributes without losing its data). The
// attribute, or null when it could not be stored; *added tells whether the
// default text went in.
PartAttribute* pn_Complete(CCirDoc* document, SchematicObject* component, int id, const char* text, bool* added,
                           int* result) {
    PartAttribute* attribute = FindAttribute(component, id);
    *added = false;
    // An attribute that exists with an empty value counts as missing, so the default text still
    // goes into it.
    if (attribute && attribute->HasValue()) return attribute;
    // A failure sets *result and nothing here sets it back, so the caller can go on with the
    // remaining attributes and still report the error at the end.
    attribute = SetAttribute(document, component, id, text);
    if (!attribute)
        *result = kResultNoMemory;
    else
        *added = true;
    return attribute;
}

void pn_CompleteText(CCirDoc* document, SchematicObject* component, int id, const char* text, int* result) {
    bool added = false;
    pn_Complete(document, component, id, text, &added, result);
}

}  // namespace

// Fills only gaps, so it can run on a part that already has data. The type comes from the
// component's own definition, while the mask, names, cost and power come from the definition
// argument, which may be null. Grounds, jumpers, unknown types and missing arguments return kOk
// with nothing done.
int SetNewPartDefaults(CCirDoc* document, SchematicObject* component, const char* powerNode, const char* groundNode,
                       const char* firstValue, const char* model, const char* ioModel, const ComponentDef* definition,
                       int options) {
    if (!document || !component || !component->definition) return kOk;
    const int type = component->definition->type;
    const ComponentType* row = GetComponentType(type);
    if (!row || type == kTypeGround || type == kTypeJumper) return kOk;
    int result = kOk;
    bool added = false;
    // Only makes sure that PART exists; a name the caller stored before is kept.
    if (type != kTypeBlank) pn_Complete(document, component, kAttrPart, "", &added, &result);

    pn_DefaultsInput in{type, definition, component, firstValue, model, ioModel, powerNode, groundNode};
    // Without a definition no mask bit is set, so no attribute is shown on its account.
    const uint16_t mask = definition ? definition->mask : 0;
    for (int slot = 0; slot < kTypeAttributeSlots; ++slot) {
        int id = row->attributeIds[slot];
        if (!IsStandardAttributeId(id)) continue;
        char buffer[kPnFormatMax + 1];
        bool ledIndex = false;
        const char* text = pn_DefaultText(in, id, slot, buffer, sizeof buffer, &ledIndex);
        PartAttribute* attribute = pn_Complete(document, component, id, text, &added, &result);
        // A kept value also keeps its flags: visibility and the LED mark are set only where the
        // default text really went in.
        if (!attribute || !added) continue;
        if (ledIndex) attribute->flags |= kAttrLedColor;
        // A Blank part shows every default it receives. For the others the definition decides
        // separately about the model name and the first attribute.
        bool shown = type == kTypeBlank || ((mask & kDefShowModelName) && id == pn_ModelId(type)) ||
                     ((mask & kDefShowPrimaryAttribute) && slot == 0);
        if (shown) pn_Show(attribute);
    }

    // Packages, cost and power are filled in only for a document that has a main view, and not for
    // Ties and Blanks.
    if (document->MainView() && type != kTypeTie && type != kTypeBlank) {
        // The test for an existing PACKAGE has to come first, because AssignPackage begins by
        // emptying it.
        if (!(options & kDefaultsNoPackage) && !GetAttributeText(component, kAttrPackage)[0])
            AssignPackage(document, component, (options & kDefaultsPackageFromTwin) != 0);
        char number[40];
        double cost = definition ? definition->cost : 0.0;
        double power = definition ? definition->power : 0.0;
        // A zero cost or power is stored as an empty text, not as "0".
        if (cost != 0.0)
            FormatBounded(number, sizeof number, "%.8g", cost);
        else
            number[0] = 0;
        pn_CompleteText(document, component, kAttrCost, number, &result);
        if (power != 0.0)
            FormatBounded(number, sizeof number, "%.8g", power);
        else
            number[0] = 0;
        pn_CompleteText(document, component, kAttrPower, number, &result);
    }

    // Extras that are not taken from the type's attribute list. The meter's border colour is set
    // on each call, whereas the texts beside it respect existing values.
    switch (type) {
    case kPnTypeNfi:
    case kPnTypeNfv: pn_CompleteText(document, component, kPnAttrDerivative, "Default", &result); break;
    case kTypeDigitalSwitch: pn_CompleteText(document, component, kAttrState, "1", &result); break;
    case kTypeSpstSwitch:
    case kPnTypeDpstSwitch: pn_CompleteText(document, component, kAttrState, "Open", &result); break;
    case kPnTypeSpdtSwitch: pn_CompleteText(document, component, kAttrState, "Up", &result); break;
    case kPnTypeMeter:
        pn_CompleteText(document, component, kAttrAnalogOrDigital, "Analog", &result);
        pn_CompleteText(document, component, kAttrAmpsOrVolts, "Volts", &result);
        component->borderColor = kPnMeterBorderColor;
        break;
    default: break;
    }
    return result;
}

// The empty first value and model keep those attributes blank, and the null arguments select the
// standard I/O model and node names.
int SetPlainPartDefaults(CCirDoc* document, SchematicObject* component, int options) {
    return SetNewPartDefaults(document, component, nullptr, nullptr, "", "", nullptr, nullptr, options);
}

// ---- packages -----------------------------------------------------------------------------------

bool FindPackageOf(CCirDoc* document, SchematicObject* component, PackageMatch* match) {
    // The lookup fills a local record, so the caller's match stays as it was when nothing fits.
    PackageMatch found;
    // A hit without a package name counts as no hit.
    if (!component || !ComponentCatalog().FindPackage(component, &found) || !found.packageName) return false;
    SetAttribute(document, component, kAttrPackage, found.packageName);
    if (match) *match = found;
    return true;
}

// PACKAGE is emptied first, so a search that finds nothing does not leave the name of an earlier
// package behind.
void AssignPackage(CCirDoc* document, SchematicObject* component, bool copyFromTwin) {
    if (!document || !component) return;
    SetAttribute(document, component, kAttrPackage, "");
    if (copyFromTwin) {
        const SchematicObject* twin = nullptr;
        // Takes the first other part that shares the same definition pointer. If that one has no
        // PACKAGE the search does not go on to a later part.
        for (PoolItem* item = document->objects.first; item && !twin; item = item->next) {
            auto* o = static_cast<SchematicObject*>(item);
            if (o != component && o->IsComponent() && o->definition == component->definition) twin = o;
        }
        if (!twin || !GetAttributeText(twin, kAttrPackage)[0]) return;
        SetAttribute(document, component, kAttrPackage, GetAttributeText(twin, kAttrPackage));
        SetAttribute(document, component, kAttrGate, GetAttributeText(twin, kAttrGate));
    } else {
        PackageMatch match;
        // FindPackageOf has stored PACKAGE by this point; without a gate letter GATE and COMPNAME
        // are left alone.
        if (!FindPackageOf(document, component, &match) || !match.firstGate || !match.firstGate[0]) return;
        SetAttribute(document, component, kAttrGate, match.firstGate);
    }
    const char* part = GetAttributeText(component, kAttrPart);
    // COMPNAME begins with U: a part U3 uses its name as it is, and R5 becomes "UR5".
    if (UpperChar(part[0]) == 'U') {
        SetAttribute(document, component, kAttrCompName, part);
    } else {
        char* name = nullptr;
        if (FormatString(&name, "U%s", part)) SetAttribute(document, component, kAttrCompName, name);
        FreeString(&name);
    }
}

// ---- placing --------------------------------------------------------------------------------------

namespace {

void pn_DropUndo(CCirDoc* document, bool undoFirst) { SchematicEditor().PopUndo(document, undoFirst); }

bool pn_InPlaceRange(int32_t v) { return v >= kPnFirstPlacePosition && v <= kPnLastPlacePosition; }

}  // namespace

// The returned part has no name or attributes yet; FinishPlacingNewPart adds them. The undo step
// is pushed before the object exists, so it records the circuit without the part, and each failure
// after that has to drop the step again.
SchematicObject* PlaceNewPart(CCirDoc* document, SchPoint point) {
    ComponentDef* definition = ComponentCatalog().CurrentComponent();
    if (!document || !definition) return nullptr;
    document->PushUndoWithSelection("Add");
    int result = kOk;
    SchematicObject* component = nullptr;
    if (!definition->shapeLink || !pn_InPlaceRange(point.x) || !pn_InPlaceRange(point.y)) {
        // kResultShown marks a failure that needs no message; the report below is skipped for it.
        result = kResultShown;
    } else if (!(component = document->NewSchematicObject())) {
        result = kResultNoMemory;
    } else {
        component->objectKind = kObjectComponent;
        component->state = kObjectSelected;
        component->x1 = point.x;
        component->y1 = point.y;
        component->definition = definition;
        // A failed pin box does not leave the function at once: the object is already in the
        // document, and the common path below deletes it.
        if (definition->IsAutoMacro() && !BuildPinBox(component)) result = kResultNoMemory;
        // Masking keeps the orientation within 0 to 7, the eight cases LayoutAttributeTexts knows.
        component->orientation = static_cast<int16_t>(definition->defaultOrientation & 7);
        SizePinNodesForType(component);
    }
    if (result == kOk) return component;
    if (component) document->objects.Delete(component);
    if (result != kResultShown) {
        if (CMDIView* view = document->MainView())
            ReportMessage(Message(result).View(view));
        else
            ReportMessage(Message(result));
    }
    pn_DropUndo(document, false);
    return nullptr;
}

// Decides the fate of the part from PlaceNewPart. After a result of 0 the component has been
// deleted, so the caller must not use its pointer again. Grounds and jumpers skip the naming and
// defaults but still pass through the steps after them.
int FinishPlacingNewPart(CCirDoc* document, SchematicObject* component) {
    if (!document || !component) return 0;
    SchematicEditorPort& editor = SchematicEditor();
    CMDIView* view = document->MainView();
    ComponentDef* definition = component->definition;
    const int type = definition ? definition->type : -1;

    editor.HideCrossHair(view);
    bool accepted = editor.TrackNewPart(view, component);

    if (accepted && definition && type != kTypeGround && type != kTypeJumper) {
        char name[kPnNameSize];
        // This raises the counter before the part is finally accepted; the recount in the cancel
        // branch takes that back.
        document->NextPartName(name, sizeof name, type);
        if (type != kTypeBlank) {
            PartAttribute* part = SetAttribute(document, component, kAttrPart, name);
            if (definition->mask & kDefShowPartName) pn_Show(part);
        }
        // Defaults from the parts already there; the last one found wins.
        const int modelType = pn_ModelType(type);
        const int modelId = pn_ModelId(type);
        const int firstId = pn_FirstAttributeId(type);
        const char *ioModel = nullptr, *model = nullptr, *firstValue = nullptr, *power = nullptr, *ground = nullptr;
        // packageTwin needs a PACKAGE to copy, while switchTwin may be any part of the same
        // definition, so the two can be different parts.
        const SchematicObject* packageTwin = nullptr;
        const SchematicObject* switchTwin = nullptr;
        for (PoolItem* item = document->objects.first; item; item = item->next) {
            auto* o = static_cast<SchematicObject*>(item);
            // The new part is already in the object list and must not serve as its own model.
            if (o == component || !o->IsComponent() || !o->definition) continue;
            const int otherType = o->definition->type;
            // Pull-ups and pull-downs take the I/O model of any part that has one; other types
            // look only at parts of their own model type.
            if (type == kTypePullUp || type == kTypePullDown) {
                if (const char* t = pn_NonEmpty(o, kAttrIoModel)) ioModel = t;
            } else if (modelType != -1 && pn_ModelType(otherType) == modelType) {
                if (const char* t = pn_NonEmpty(o, kAttrIoModel)) ioModel = t;
                if (const char* t = pn_NonEmpty(o, modelId)) model = t;
            }
            // A first value is copied only between parts of the same definition, and only when the
            // type has no model type or carries the passive value flag.
            if ((modelType == -1 || pn_AsksForDialog(type)) && o->definition == definition && firstId)
                if (const char* t = pn_NonEmpty(o, firstId)) firstValue = t;
            if (o->definition == definition) {
                switchTwin = o;
                if (pn_NonEmpty(o, kAttrPackage)) packageTwin = o;
            }
            // The power and ground nodes come from any component, whatever its type, so new parts
            // follow the supplies last used in the list.
            if (const char* t = pn_NonEmpty(o, kAttrPowerNode)) power = t;
            if (const char* t = pn_NonEmpty(o, kAttrGroundNode)) ground = t;
        }
        // The first digital part of its model type takes the shipped typical
        // model, as every part takes the I/O model IO_STD.
        if (!model && pn_IsDigitalType(type)) model = pn_DefaultTimingModel(modelType);
        // With a package twin the library search is switched off, because the twin's PACKAGE and
        // GATE are copied right after this call.
        SetNewPartDefaults(document, component, power, ground, firstValue ? firstValue : "", model ? model : "",
                           ioModel, definition, packageTwin ? kDefaultsNoPackage : 0);
        if (packageTwin) {
            SetAttribute(document, component, kAttrPackage, GetAttributeText(packageTwin, kAttrPackage));
            SetAttribute(document, component, kAttrGate, GetAttributeText(packageTwin, kAttrGate));
        }
        if (switchTwin) {
            // Replaces just the pin text bit with the twin's and leaves the other style bits of
            // the new part alone.
            component->styleFlags = static_cast<uint16_t>((component->styleFlags & ~kShowPinText) |
                                                          (switchTwin->styleFlags & kShowPinText));
            component->showPackagePins = switchTwin->showPackagePins;
        }
        // These two lines can only switch the displays on, and they run after the twin's settings
        // were copied, so the definition wins over a twin that has them off.
        if (definition->mask & kDefShowPinText) component->styleFlags |= kShowPinText;
        if (definition->mask & kDefShowPinNumbers) component->showPackagePins = 1;
    }

    if (accepted && definition) {
        const bool interactive = pn_IsInteractiveType(type);
        if ((definition->mask & kDefCopyNameToAttribute) && !interactive) {
            // Types with a model type receive the definition's name as their model, the others as
            // their first attribute. SetAttribute overwrites here, so the name replaces a default
            // stored above.
            int id = pn_ModelType(type) != -1 ? pn_ModelId(type) : pn_FirstAttributeId(type);
            if (IsStandardAttributeId(id)) {
                PartAttribute* attribute = SetAttribute(document, component, id, definition->Name());
                bool shown = id == pn_ModelId(type) ? (definition->mask & kDefShowModelName) != 0
                                                    : (definition->mask & kDefShowPrimaryAttribute) != 0;
                if (shown) pn_Show(attribute);
            }
        }
        // The dialog is left out when the copied name already settles the main attribute, unless
        // the type asks for the dialog anyway. A dialog result of 2 rejects the part.
        bool dialog = !(definition->mask & kDefCopyNameToAttribute) || pn_AsksForDialog(type);
        if (dialog && !interactive && editor.EditAttributes(view, component) == 2) accepted = false;
        if (accepted) {
            // Has to follow the dialog: the texts entered there decide the sizes by which the
            // labels are stacked.
            component->LayoutAttributeTexts();
            // The user may have changed PART in the dialog, so the counter follows the final text.
            // For a Tie this is the step that records its number.
            RecountFromPart(document, component);
        }
    }

    if (!accepted) {
        document->objects.Delete(component);
        pn_UpdateViews(document);
        pn_DropUndo(document, true);
        // NextPartName raised a counter for the part that is now gone; rebuilding from the
        // remaining names gives the number back.
        document->RecountPartNumbers();
        document->needsNumbering = 1;
    } else {
        if (definition) ComponentCatalog().AddRecentComponent(definition);
        // Marks the circuit changed and joins and splits the wires around the part.
        document->OnObjectsChanged();
        pn_UpdateViews(document);
        document->needsNumbering = 1;
    }
    // Paired with the hide above whether or not the cross-hair is switched on.
    if (view) editor.ShowCrossHair(view);
    return accepted ? 1 : 0;
}

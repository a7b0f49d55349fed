/*
 * Drives three dialogs that edit many schematic objects or a preset row in one go. For bulk
 * attribute changes, the circuit's object list is filtered to types, then to parts, then to
 * attribute names; each selection feeds the next list, and Apply hands the chosen parts and names
 * to a free function that does the edit. The display copy walks the whole circuit and pushes one
 * source object's look onto its peers, using choices kept between runs. Both edits push an undo
 * step before touching an object, then notify the circuit and redraw once at the end. The preset
 * dialog writes only into the row its caller passes in.
 */
#include "schematic/attrdlg_change.h"

#include <cstring>
#include <iterator>

#include "core/chars.h"
#include "document/attributes.h"
#include "document/cfsections.h"
#include "document/component_defs.h"

using platform::ControlKind;
using platform::Notify;
namespace ca = changeattr;
namespace al = alignattr;
namespace ss = savesettings;

// These strings are keys as well as labels: cad_SetItem compares against the same spellings, so a
// label changed here must be changed there too.
const char* const kDisplayItemNames[6] = {"Pin Markers", "Pin Names", "Pin Numbers", "Current", "Power", "Condition"};

namespace {

// Returns -1 when there is no object or no definition, so a caller that indexes by type has to
// check the range first.
int cad_Type(const SchematicObject* o) { return o && o->definition ? o->definition->type : -1; }

// Parts the two bulk dialogs leave alone: connectors and the placeholders.
bool cad_Counts(int type) {
    // A type without a table row counts as excluded, just like a connector.
    const ComponentType* row = GetComponentType(type);
    return row && row->classCode != kClassConnector && type != kTypeNull && type != kTypeBlank;
}

// Matches by exact text; an unknown item name leaves the object unchanged.
void cad_SetItem(SchematicObject* o, const std::string& item, bool on) {
    const uint8_t v = on ? 1 : 0;
    if (item == "Pin Markers") o->showPinMarkers = v;
    if (item == "Pin Numbers") o->showPackagePins = v;
    if (item == "Current") o->showCurrent = v;
    if (item == "Power") o->showPower = v;
    if (item == "Condition") o->showCondition = v;
    // Pin names are one bit of styleFlags, whereas the other five items have fields of their own,
    // so the bit is set or cleared with the remaining style bits preserved.
    if (item == "Pin Names")
        o->styleFlags = static_cast<uint16_t>(on ? o->styleFlags | kShowPinText : o->styleFlags & ~kShowPinText);
}

// Copies line, border and fill settings only; fonts belong to the attributes and are copied
// separately by ApplyDisplayProperties.
void cad_CopyStyle(SchematicObject* to, const SchematicObject* from) {
    to->lineWeight = from->lineWeight;
    to->linePattern = from->linePattern;
    to->borderColor = from->borderColor;
    to->fillColor = from->fillColor;
    to->fillPattern = from->fillPattern;
}

// The Select All and Clear All buttons of a multi-selection list.
void cad_SelectAll(platform::ControlPanel& panel, int list, bool on) {
    // Changes the selection only. A caller whose dependent lists must follow has to rebuild them
    // afterwards.
    for (int i = 0; i < panel.Count(list); ++i) panel.SetItemSelected(list, i, on);
}

// Item data carries a type number in the Types list and an object pointer in the Components list;
// callers cast back to whichever they stored.
std::vector<intptr_t> cad_SelectedData(const platform::ControlPanel& panel, int list) {
    std::vector<intptr_t> data;
    for (int i : panel.GetSelectedItems(list)) data.push_back(panel.GetItemData(list, i));
    return data;
}

}  // namespace

// ---- Change Attribute: the rules ---------------------------------------------------------------

std::vector<int> ChangeAttributeTypes(const CCirDoc* circuit) {
    // One flag per table row: marking first and collecting afterwards yields each type once and in
    // table order, however often and in whatever order the parts occur.
    bool used[kComponentTypeCount] = {};
    if (circuit)
        for (const PoolItem* item = circuit->objects.first; item; item = item->next) {
            const auto* o = static_cast<const SchematicObject*>(item);
            // The validity check must come before the write, because the type is used directly as
            // an index into the array.
            if (o->IsComponent() && o->definition && IsValidComponentType(cad_Type(o))) used[cad_Type(o)] = true;
        }
    std::vector<int> types;
    for (int t = 0; t < kComponentTypeCount; ++t) {
        const ComponentType& row = ComponentTypeTable[t];
        // A used type is still dropped if its table row has no name, since the name is what the
        // dialog would list.
        if (used[t] && row.name && *row.name && !(row.digitalFlags & kDigArrayGate) && cad_Counts(t)) types.push_back(t);
    }
    return types;
}

// Keeps circuit order, not the order of the requested types. The types should be distinct: with
// {4, 4} a part of type 4 would be returned twice, because the inner loop does not stop at a
// match.
std::vector<SchematicObject*> ComponentsOfTypes(const CCirDoc* circuit, const std::vector<int>& types) {
    std::vector<SchematicObject*> parts;
    if (!circuit) return parts;
    for (PoolItem* item = circuit->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (!o->IsComponent() || !o->definition || !cad_Counts(cad_Type(o))) continue;
        for (int t : types)
            if (t == cad_Type(o)) parts.push_back(o);
    }
    return parts;
}

std::vector<std::string> ChangeAttributeNames(int action, const std::vector<SchematicObject*>& parts) {
    std::vector<std::string> names;
    if (action == kChangeAdd) return names;
    // Display items do not depend on which parts are chosen, only on there being at least one.
    if (action == kChangeShowItem || action == kChangeHideItem) {
        if (!parts.empty()) names.assign(std::begin(kDisplayItemNames), std::end(kDisplayItemNames));
        return names;
    }
    // Indexed by attribute id. Ids start at 1, so slot 0 stays unused and the array must be larger
    // than the highest standard id.
    bool standard[kStandardAttributeCount + 2] = {};
    for (const SchematicObject* o : parts) {
        // Must run before the walk below, which reads the attribute list directly. It takes a
        // non-const object, so gathering names is not a purely read-only pass over the parts.
        ExpandCompactAttributes(o);
        for (const PoolItem* item = o->attributes.first; item; item = item->next) {
            const auto* a = static_cast<const PartAttribute*>(item);
            // Whether an attribute is standard is judged against the type of the part that carries
            // it, not against the whole selection.
            if (action == kChangeDelete && a->nameId && IsStandardAttributeOfType(cad_Type(o), a->nameId)) continue;
            if ((action == kChangeDelete || action == kChangeValue) && a->nameId == kAttrPart) continue;
            // A nonzero id decides the matter: if it is not a standard id the attribute is not
            // listed at all, even if it also has name text. Text is consulted only for id 0.
            if (a->nameId) {
                if (IsStandardAttributeId(a->nameId)) standard[a->nameId] = true;
            } else if (a->nameText && *a->nameText) {
                bool listed = false;
                // The comparison is case-sensitive, so two spellings that differ only in case are
                // listed separately.
                for (const std::string& n : names) listed = listed || n == a->nameText;
                if (!listed) names.push_back(a->nameText);
            }
        }
    }
    // Standard names come out by ascending id after the custom ones. Parts carrying ids 5 and 2
    // and a custom "Lot" give "Lot", then the name of id 2, then that of id 5.
    if (!parts.empty())
        for (int id = 1; id <= kStandardAttributeCount; ++id)
            if (standard[id]) names.push_back(GetAttributeName(id));
    return names;
}

void ApplyAttributeChange(CCirDoc* circuit, int action, const std::vector<SchematicObject*>& parts,
                          const std::vector<std::string>& names, const std::string& name, const std::string& value) {
    if (!circuit) return;
    // The undo step has to be taken before the first edit to hold the old state. It is pushed even
    // if the parts or names turn out to be empty.
    circuit->PushUndoWithSelection("Change Attribute");
    for (SchematicObject* o : parts) {
        switch (action) {
            case kChangeAdd:
                // Add never overwrites: a part that already has an attribute of this name keeps
                // its value, and an empty name adds nothing.
                if (!name.empty() && !FindAttribute(o, name.c_str())) SetAttribute(circuit, o, name.c_str(), value.c_str());
                break;
            case kChangeDelete:
                // Names are looked up afresh in each part, because the list is the union over the
                // selection; a part lacking a name is simply skipped.
                for (const std::string& n : names)
                    if (PartAttribute* a = FindAttribute(o, n.c_str())) o->attributes.Delete(a);
                break;
            case kChangeValue:
                for (const std::string& n : names)
                    if (PartAttribute* a = FindAttribute(o, n.c_str())) a->SetValue(value.c_str());
                break;
            case kChangeShowName:
            case kChangeHideName:
            case kChangeShowValue:
            case kChangeHideValue: {
                // Relies on the numeric order of the enum, with the two name actions before the
                // two value actions. For kChangeHideValue, 6 <= 4 is false, so the value bit is
                // picked, and since it is not a show action that bit is cleared.
                const uint16_t bit = action <= kChangeHideName ? kAttrShowName : kAttrShowValue;
                const bool on = action == kChangeShowName || action == kChangeShowValue;
                for (const std::string& n : names)
                    if (PartAttribute* a = FindAttribute(o, n.c_str()))
                        a->flags = static_cast<uint16_t>(on ? a->flags | bit : a->flags & ~bit);
                break;
            }
            case kChangeShowItem:
            case kChangeHideItem:
                for (const std::string& n : names) cad_SetItem(o, n, action == kChangeShowItem);
                break;
            default: break;
        }
        // Runs for each part after its change, since added, removed, revalued or hidden attributes
        // alter what text there is to lay out.
        o->LayoutAttributeTexts();
    }
    // Notification and redraw wait until the loop is done, so a large selection costs one refresh
    // rather than one per part.
    circuit->OnObjectsChanged();
    circuit->RedrawMainView(0x38);
}

// ---- Change Attribute: the dialog ----------------------------------------------------------------

CChangeAttributeDlg::CChangeAttributeDlg(CCirDoc* circuit)
    : CDialog2(ca::Template, nullptr, circuit ? circuit->MainView() : nullptr), circuit_(circuit) {
    using namespace platform::style;
    platform::DialogDesc d;
    d.caption = "Change Attribute";
    d.cx = 396;
    d.cy = 186;
    // The captions share id 0 because nothing reads or changes them later; controls handled in
    // code need their own id from changeattr.
    auto add = [&](ControlKind kind, int id, const char* text, int x, int y, int cx, int cy, uint32_t styles = 0) {
        d.controls.push_back({kind, id, text, x, y, cx, cy, styles});
    };
    add(ControlKind::Static, 0, "Action", 6, 4, 60, 8);
    // Single selection, unlike the other three lists: Action() asks for one selected index, while
    // the others are read through GetSelectedItems.
    add(ControlKind::ListBox, ca::Action, "", 6, 14, 70, 110);
    add(ControlKind::Static, 0, "Type", 82, 4, 90, 8);
    add(ControlKind::ListBox, ca::Types, "", 82, 14, 96, 110, MultiSelect);
    add(ControlKind::Button, ca::TypesAll, "Select All", 82, 128, 46, 14);
    add(ControlKind::Button, ca::TypesClear, "Clear All", 132, 128, 46, 14);
    add(ControlKind::Static, 0, "Component", 184, 4, 90, 8);
    add(ControlKind::ListBox, ca::Components, "", 184, 14, 96, 110, MultiSelect);
    add(ControlKind::Button, ca::ComponentsAll, "Select All", 184, 128, 46, 14);
    add(ControlKind::Button, ca::ComponentsClear, "Clear All", 234, 128, 46, 14);
    add(ControlKind::Static, 0, "Name", 286, 4, 90, 8);
    add(ControlKind::ListBox, ca::Names, "", 286, 14, 104, 110, MultiSelect);
    add(ControlKind::Button, ca::NamesAll, "Select All", 286, 128, 50, 14);
    add(ControlKind::Button, ca::NamesClear, "Clear All", 340, 128, 50, 14);
    add(ControlKind::Static, 0, "Name", 6, 150, 24, 8);
    add(ControlKind::Edit, ca::NameEdit, "", 32, 148, 100, 12);
    add(ControlKind::Static, 0, "Value", 140, 150, 24, 8);
    add(ControlKind::Edit, ca::ValueEdit, "", 166, 148, 120, 12);
    add(ControlKind::Button, ca::Apply, "Apply", 230, 166, 50, 14);
    add(ControlKind::DefaultButton, platform::dlgid::Close, "Close", 286, 166, 50, 14);
    SetDescription(std::move(d));
}

bool CChangeAttributeDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    // The display order differs from the enum values, so the action is stored as item data. "Show
    // Item" sits at index 3 but stands for kChangeShowItem, which is 7.
    static const std::pair<const char*, int> actions[] = {
        {"Add", kChangeAdd},           {"Delete", kChangeDelete},       {"Change", kChangeValue},
        {"Show Item", kChangeShowItem}, {"Hide Item", kChangeHideItem}, {"Show Name", kChangeShowName},
        {"Hide Name", kChangeHideName}, {"Show Value", kChangeShowValue}, {"Hide Value", kChangeHideValue},
    };
    for (const auto& [text, action] : actions) SetItemData(ca::Action, Add(ca::Action, text), action);
    SetSel(ca::Action, 0);
    // Records the starting action so that OnActionChange has a real previous value to compare
    // with.
    action_ = Action();
    for (int t : ChangeAttributeTypes(circuit_)) SetItemData(ca::Types, Add(ca::Types, ComponentTypeTable[t].name), t);
    // The order matters: the name list is built from the parts selected in the component list, so
    // that list has to be filled first.
    RebuildComponentList();
    RebuildNameList();
    UpdateValueEdit();
    return true;
}

// Gives -1 when nothing is selected. That value matches no action, so the value field is disabled
// and ApplyAttributeChange edits no attribute.
int CChangeAttributeDlg::Action() const {
    const int at = GetSel(ca::Action);
    return at < 0 ? -1 : static_cast<int>(GetItemData(ca::Action, at));
}

// Refills the list from the selected types. Each row keeps a borrowed object pointer as item data,
// which is valid only while the circuit keeps that object; parts that show the same PART text
// remain distinguishable through it.
void CChangeAttributeDlg::RebuildComponentList() {
    Reset(ca::Components);
    std::vector<int> types;
    for (intptr_t t : cad_SelectedData(*this, ca::Types)) types.push_back(static_cast<int>(t));
    for (SchematicObject* o : ComponentsOfTypes(circuit_, types))
        SetItemData(ca::Components, Add(ca::Components, GetAttributeText(o, kAttrPart)), reinterpret_cast<intptr_t>(o));
}

// Swaps between the two ways of naming an attribute: Add takes a typed name and leaves the list
// empty and disabled, while the other actions pick from the list and disable the field.
void CChangeAttributeDlg::RebuildNameList() {
    Reset(ca::Names);
    const int action = Action();
    const bool add = action == kChangeAdd;
    EnableControl(ca::Names, !add);
    EnableControl(ca::NameEdit, add);
    if (add) return;
    std::vector<SchematicObject*> parts;
    for (intptr_t p : cad_SelectedData(*this, ca::Components)) parts.push_back(reinterpret_cast<SchematicObject*>(p));
    for (const std::string& n : ChangeAttributeNames(action, parts)) Add(ca::Names, n);
}

void CChangeAttributeDlg::UpdateValueEdit() {
    const int action = Action();
    EnableControl(ca::ValueEdit, action == kChangeAdd || action == kChangeValue);
}

// Rebuilds the name list only if the new action could offer different names, so a selection
// survives a switch within one group. Show Name (3) to Hide Value (6) keeps it; Change (2) to Show
// Name (3) rebuilds, because PART is then offered as well.
void CChangeAttributeDlg::OnActionChange() {
    const int action = Action();
    if (action == action_) return;
    const bool nameActions = action >= kChangeShowName && action <= kChangeHideValue && action_ >= kChangeShowName &&
                             action_ <= kChangeHideValue;
    const bool itemActions = (action == kChangeShowItem || action == kChangeHideItem) &&
                             (action_ == kChangeShowItem || action_ == kChangeHideItem);
    // Updated only after both comparisons, which still need the previous action.
    action_ = action;
    if (!nameActions && !itemActions) RebuildNameList();
    UpdateValueEdit();
}

// Parts are recovered from item data, names from the row text. Both the names and the typed name
// are passed on, and the action decides which of them is used.
void CChangeAttributeDlg::OnApply() {
    std::vector<SchematicObject*> parts;
    for (intptr_t p : cad_SelectedData(*this, ca::Components)) parts.push_back(reinterpret_cast<SchematicObject*>(p));
    std::vector<std::string> names;
    for (int i : GetSelectedItems(ca::Names)) names.push_back(GetItemText(ca::Names, i));
    ApplyAttributeChange(circuit_, Action(), parts, names, GetText(ca::NameEdit), GetText(ca::ValueEdit));
}

// A changed selection refreshes only what lies downstream: types affect components and names,
// components affect names, and names affect nothing further.
void CChangeAttributeDlg::OnControl(int id, Notify what) {
    if (what == Notify::SelChanged) {
        if (id == ca::Action) OnActionChange();
        if (id == ca::Types) {
            RebuildComponentList();
            RebuildNameList();
        }
        if (id == ca::Components) RebuildNameList();
        return;
    }
    if (what != Notify::Clicked) return;
    switch (id) {
        case ca::TypesAll:
            // The lists are rebuilt once after the whole selection is set, components before
            // names.
            cad_SelectAll(*this, ca::Types, true);
            RebuildComponentList();
            RebuildNameList();
            break;
        case ca::ComponentsAll:
            cad_SelectAll(*this, ca::Components, true);
            RebuildNameList();
            break;
        case ca::NamesAll: cad_SelectAll(*this, ca::Names, true); break;
        case ca::TypesClear: cad_SelectAll(*this, ca::Types, false); break;
        case ca::ComponentsClear: cad_SelectAll(*this, ca::Components, false); break;
        case ca::NamesClear: cad_SelectAll(*this, ca::Names, false); break;
        case ca::Apply: OnApply(); break;
        case platform::dlgid::Close: EndDialogSavingRect(platform::dlgid::Close); break;
        default: break;
    }
}

// ---- Apply Display Attributes ----------------------------------------------------------------------

DisplayCopyOptions& DisplayCopyChoices() {
    // A function-local static, created with the struct's defaults on first use and living until
    // the program ends. Callers get a reference, so what they write is what the next dialog shows.
    static DisplayCopyOptions choices;
    return choices;
}

// With a part named R1 whose definition is "Resistor", the result is "Apply Display Properties of
// R1 to all Resistors". A null source gives an empty string.
std::string DescribeDisplayPropertiesCopy(const SchematicObject* source) {
    std::string what, sort;
    if (!source) return "";
    if (source->objectKind == kObjectWire) {
        what = "Selected Wire";
        sort = "Wires";
    } else if (source->objectKind == kObjectGraphic) {
        const std::string kind = GraphicObjectTypeName(source->graphicType);
        what = "Selected " + kind;
        sort = kind + "s";
    } else {
        // The PART text identifies the source; if it is empty, the name from the type table stands
        // in.
        what = GetAttributeText(source, kAttrPart);
        if (what.empty() && source->definition && source->definition->TypeRow())
            what = source->definition->TypeRow()->name;
        const char* def = source->definition ? source->definition->Name() : "";
        // The plural is formed by adding "s", so "Battery" needs its own case; the comparison
        // ignores case.
        sort = CompareNoCase(def, "Battery") == 0 ? std::string("Batteries") : std::string(def) + "s";
    }
    return "Apply Display Properties of " + what + " to all " + sort;
}

void ApplyDisplayProperties(CCirDoc* circuit, const SchematicObject* source, const DisplayCopyOptions& options) {
    if (!circuit || !source) return;
    // Taken before the loop, so that a single undo covers every object changed below.
    circuit->PushUndoWithSelection("Align Attributes");
    for (PoolItem* item = circuit->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (o == source) continue;
        // Wires and graphics have only a style to copy. Graphics must also share the graphic type,
        // and the continue keeps both kinds away from the component code below.
        if (source->objectKind == kObjectWire || source->objectKind == kObjectGraphic) {
            const bool same = o->objectKind == source->objectKind &&
                              (source->objectKind == kObjectWire || o->graphicType == source->graphicType);
            if (same && options.colorFont) cad_CopyStyle(o, source);
            continue;
        }
        // Peers are those sharing the very same definition object, so parts of the same type with
        // a different definition are left alone.
        if (!o->IsComponent() || o->definition != source->definition) continue;
        if (options.colorFont) cad_CopyStyle(o, source);
        if (options.displayOptions) {
            o->showPinMarkers = source->showPinMarkers;
            o->showPackagePins = source->showPackagePins;
            o->showCurrent = source->showCurrent;
            o->showPower = source->showPower;
            o->showCondition = source->showCondition;
            // Only the pin-name bit is taken from the source; the target's other style bits stay.
            o->styleFlags = static_cast<uint16_t>((o->styleFlags & ~kShowPinText) | (source->styleFlags & kShowPinText));
        }
        // All Rotations matters only together with showAndPlace. With it off, a source at
        // orientation 0 and a part at orientation 1 give false, so that part still receives colors
        // and fonts but keeps its own text positions and visibility.
        const bool place = options.showAndPlace && (options.allRotations || o->orientation == source->orientation);
        for (const PoolItem* s = source->attributes.first; s; s = s->next) {
            const auto* from = static_cast<const PartAttribute*>(s);
            // An id identifies the attribute when there is one, the name otherwise. Attributes the
            // target lacks are skipped, not created.
            PartAttribute* to = from->nameId ? FindAttribute(o, from->nameId) : FindAttribute(o, from->Name());
            if (!to) continue;
            if (options.colorFont) to->font = from->font;
            if (place) {
                // Offsets are copied as they are, with no conversion for a target that is turned
                // differently from the source.
                to->offsetX = from->offsetX;
                to->offsetY = from->offsetY;
                const uint16_t bits = kAttrShowName | kAttrShowValue;
                // Clears both visibility bits and takes them from the source, leaving the target's
                // other attribute flags intact.
                to->flags = static_cast<uint16_t>((to->flags & ~bits) | (from->flags & bits));
            }
        }
    }
    circuit->OnObjectsChanged();
    circuit->RedrawMainView(0x38);
}

CAttAlignDlg::CAttAlignDlg(CCirDoc* circuit, SchematicObject* source)
    : CDialog2(al::Template, nullptr, circuit ? circuit->MainView() : nullptr), circuit_(circuit), source_(source) {
    platform::DialogDesc d;
    d.caption = "Apply Display Properties";
    d.cx = 260;
    d.cy = 100;
    // Created empty; OnInitDialog fills in the sentence, which depends on the source object.
    d.controls.push_back({ControlKind::Static, al::Description, "", 6, 6, 248, 18, 0});
    d.controls.push_back({ControlKind::CheckBox, al::CopyColorFont, "Copy Color/Font", 6, 28, 120, 10, 0});
    d.controls.push_back({ControlKind::CheckBox, al::ShowHideLocation, "Attribute Show/Hide and Location", 6, 42, 150, 10, 0});
    d.controls.push_back({ControlKind::CheckBox, al::AllRotations, "All Rotations", 18, 56, 110, 10, 0});
    d.controls.push_back({ControlKind::CheckBox, al::DisplayOptions, "Display Options", 6, 70, 120, 10, 0});
    d.controls.push_back({ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 150, 80, 50, 14, 0});
    d.controls.push_back({ControlKind::Button, platform::dlgid::Cancel, "Cancel", 204, 80, 50, 14, 0});
    SetDescription(std::move(d));
}

bool CAttAlignDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    // Starts from the choices of the last confirmed run, since only OnOK writes them.
    const DisplayCopyOptions& c = DisplayCopyChoices();
    SetText(al::Description, DescribeDisplayPropertiesCopy(source_) + ".");
    SetCheck(al::CopyColorFont, c.colorFont);
    SetCheck(al::AllRotations, c.allRotations);
    SetCheck(al::ShowHideLocation, c.showAndPlace);
    SetCheck(al::DisplayOptions, c.displayOptions);
    const bool component = source_ && source_->IsComponent();
    // Placement and display items exist only for components. For a wire or graphic the boxes are
    // disabled but keep their check marks, so OnOK reads the stored choices back unchanged.
    for (int id : {al::ShowHideLocation, al::AllRotations, al::DisplayOptions}) EnableControl(id, component);
    // Narrows the enabling done just above: All Rotations is available only while the location box
    // is checked.
    if (component) EnableControl(al::AllRotations, GetCheck(al::ShowHideLocation) != 0);
    return true;
}

void CAttAlignDlg::OnControl(int id, Notify what) {
    // The component test prevents a click from enabling All Rotations for a wire or graphic.
    if (id == al::ShowHideLocation && what == Notify::Clicked && source_ && source_->IsComponent())
        EnableControl(al::AllRotations, GetCheck(al::ShowHideLocation) != 0);
}

void CAttAlignDlg::OnOK() {
    // A reference to the shared choices, so the assignments both persist for the next run and
    // serve as the options for this copy.
    DisplayCopyOptions& c = DisplayCopyChoices();
    c.colorFont = GetCheck(al::CopyColorFont) != 0;
    c.allRotations = GetCheck(al::AllRotations) != 0;
    c.showAndPlace = GetCheck(al::ShowHideLocation) != 0;
    c.displayOptions = GetCheck(al::DisplayOptions) != 0;
    ApplyDisplayProperties(circuit_, source_, c);
    CDialog2::OnOK();
}

// ---- Save Settings -------------------------------------------------------------------------------

CAttSaveSettingsDlg::CAttSaveSettingsDlg(platform::Window* parent, PresetRow& row, std::string settingsText)
    : CDialog2(ss::Template, nullptr, parent), row_(row), settings_(std::move(settingsText)) {
    using namespace platform::style;
    // The row is held by reference and written in OnOK, so the caller's array must outlive the
    // dialog; the settings text is owned by the dialog.
    platform::DialogDesc d;
    d.caption = "Save Settings";
    d.cx = 180;
    d.cy = 118;
    d.controls.push_back({ControlKind::Static, 0, "Enter Button Name", 6, 6, 100, 8, 0});
    d.controls.push_back({ControlKind::Edit, ss::NameEdit, "", 6, 16, 110, 12, 0});
    // Button i stands for slot i + 1. For i = 2 the id is 1704, the top is 34 + 28 = 62 and the
    // slot is 3. Only the first button carries Group, which starts the radio group for the five.
    for (int i = 0; i < 5; ++i)
        d.controls.push_back({ControlKind::RadioButton, ss::FirstButton + i, "", 6, 34 + i * 14, 110, 10,
                              i == 0 ? Group : 0u});
    d.controls.push_back({ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 124, 16, 50, 14, 0});
    d.controls.push_back({ControlKind::Button, platform::dlgid::Cancel, "Cancel", 124, 34, 50, 14, 0});
    d.controls.push_back({ControlKind::Button, platform::dlgid::Help, "Help", 124, 52, 50, 14, 0});
    SetDescription(std::move(d));
}

bool CAttSaveSettingsDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    bool checked = false;
    for (int i = 0; i < 5; ++i) {
        const PresetSlot& slot = row_[static_cast<size_t>(i + 1)];
        SetText(ss::FirstButton + i, slot.name.empty() ? "Undefined" : slot.name);
        // Preselects the first unnamed slot, so saving does not replace an existing preset by
        // default. If all five are named, nothing is preselected and the user has to choose one to
        // overwrite.
        if (slot.name.empty() && !checked) {
            SetCheck(ss::FirstButton + i, 1);
            checked = true;
        }
    }
    FocusControl(ss::NameEdit);
    // False follows the usual dialog convention that the handler has set the focus itself, here to
    // the name field.
    return false;
}

void CAttSaveSettingsDlg::OnOK() {
    // Zero means no button is checked; OK then closes the dialog without changing the row.
    const int checked = GetCheckedRadio(ss::FirstButton, ss::FirstButton + 4);
    if (checked) {
        // Turns the control id back into a slot index: 1702 gives 1 and 1706 gives 5, so slot 0
        // cannot be reached.
        PresetSlot& slot = row_[static_cast<size_t>(checked - ss::FirstButton + 1)];
        slot.name = GetText(ss::NameEdit);
        // An empty name also drops the setting, so that a slot shown as "Undefined" holds no
        // leftover text.
        slot.setting = slot.name.empty() ? std::string() : settings_;
    }
    CDialog2::OnOK();
}

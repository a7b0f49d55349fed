// Circuit file sections of the drawing: components (Comp) with their
// attributes (Attr), wires (Wire), graphic objects (Object) and grid texts
// (Grid Text, Flag).
#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/port.h"
#include "core/properties.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/nodes.h"
#include "document/partnames.h"

namespace {

// One row per graphic object type: code is what graphicType holds in memory, name is the text of
// the "Object" key in a file, and closed is what IsClosedGraphicType reports when a 5.20 save
// decides whether to write a CFill key.
struct cfo_TypeRow {
    int code;
    const char* name;
    bool closed;
};

// The lookups scan by code or by name, so the row order does not matter. Code 0 must stay unused,
// because FindGraphicObjectType returns 0 for an unknown name and SerializeObjectSection then
// removes the object. Changing a name changes both what is written and what can be read back.
const cfo_TypeRow cfo_Types[15] = {
    {1, "Line", false},
    {2, "Ellipse", true},
    {3, "Rectangle", true},
    {4, "Diamond", true},
    {5, "Arc", false},
    {6, "Pie", true},
    {7, "MeasureV", false},
    {8, "Tag", false},
    {9, "MeasureH", false},
    {10, "Picture", true},
    {11, "Poly", true},
    {12, "Text", false},
    {13, "LeftCurlyBracket", false},
    {14, "RightCurlyBracket", false},
    {15, "BothCurlyBrackets", false},
};

constexpr int cfo_TypeLine = 1;
constexpr int cfo_TypeRectangle = 3;
constexpr int cfo_TypeArc = 5;
constexpr int cfo_TypePicture = 10;
constexpr int cfo_TypeText = 12;

// The index is a bit position in the style flags: word i is 1 << i at the end point and 0x1000 <<
// i at the begin point. "Dot" has index 2, so it is 0x0004 as EndPoint and 0x4000 as BeginPoint.
// Reordering the words would change the meaning of stored flags.
const char* const cfo_EndWords[4] = {"ArrowF", "Arrow", "Dot", "Diamond"};

// The next key line of the section being read: 1 with key (upper case) and
// value; 0 at the next header (made current), at the end or on an error.
int cfo_NextKey(CircuitFile& file, char*& key, char*& value) { return file.ReadKeyLine(key, value); }

// Reads past the rest of a section that has no document or object to receive it, so that the next
// header becomes current and loading can go on there.
int cfo_SkipLines(CircuitFile& file) {
    char* key = nullptr;
    char* value = nullptr;
    while (cfo_NextKey(file, key, value)) {}
    return file.error;
}

// Any n other than 2 writes four values, so v must then point to at least four. Four numbers of up
// to 11 characters with three commas need 47 characters, which the buffer holds.
void cfo_WriteInts(CircuitFile& file, const char* key, const int32_t* v, int n) {
    char text[80];
    if (n == 2)
        FormatBounded(text, sizeof text, "%d,%d", v[0], v[1]);
    else
        FormatBounded(text, sizeof text, "%d,%d,%d,%d", v[0], v[1], v[2], v[3]);
    file.WriteKey(key, text);
}

// A coordinate read from a file must lie in 1 to 32000; others become 10 and
// the load reports them afterwards.
void cfo_ValidatePoint(CircuitFile& file, int32_t* x, int32_t* y) {
    // A load that keeps the file as stored leaves even coordinates outside the range alone and
    // does not set the warning flag.
    if (file.loadFlags & kLoadAsStored) return;
    for (int32_t* v : {x, y}) {
        // Each coordinate is judged by itself: the point 0,500 becomes 10,500, while 1 and 32000
        // are still accepted.
        if (*v >= 1 && *v <= 32000) continue;
        *v = 10;
        file.illegalCoordinates = true;
    }
}

// Text that does not start with a number gives 0, and anything after the number is ignored, so
// callers need no error path for a malformed value.
int cfo_Int(const char* value) { return int(strtol(value, nullptr, 10)); }

void cfo_RemoveObject(CCirDoc* document, SchematicObject* object) { document->objects.Delete(object); }

// The version gate of the key writers.
int32_t cfo_Version(const CircuitFile& file) { return file.version; }

// Placeholder definitions of components that no library knows: one per name,
// alive for the whole run, so that the name survives a save.
std::vector<std::unique_ptr<ComponentDef>>& cfo_Placeholders() {
    // Objects in documents hold plain pointers to these definitions. The unique_ptr keeps each
    // definition at its address when the vector grows, so those pointers stay valid; storing the
    // definitions by value would break them.
    static std::vector<std::unique_ptr<ComponentDef>> list;
    return list;
}

ComponentDef* cfo_Placeholder(const char* name) {
    for (auto& d : cfo_Placeholders())
        if (!strcasecmp(d->Name(), name)) return d.get();
    auto d = std::make_unique<ComponentDef>();
    d->type = kTypeBlank;
    d->SetName(name);
    // If the definition did not keep the name as given, apart from case, it is dropped here. The
    // component then has no definition and SerializeCompSection removes it, instead of a later
    // save writing a different name.
    if (strcasecmp(d->Name(), name)) return nullptr;
    cfo_Placeholders().push_back(std::move(d));
    return cfo_Placeholders().back().get();
}

// Turns a name from a file into a definition: old names are translated first, then definitions
// embedded in the file are tried, then the libraries, and last a placeholder is made. The result
// is null only when the placeholder could not hold the name. *placeholder tells the caller that
// nothing was found, and it is set even in that null case.
ComponentDef* cfo_Resolve(CircuitFile& file, const char* read, bool* placeholder) {
    *placeholder = false;
    // The renames below overwrite the name, so they work on a bounded copy and leave the caller's
    // text as it was read.
    char name[256];
    CopyTextBounded(name, read, sizeof name);
    if (!file.AtLeast(kCirVersion800)) {
        if (!strcasecmp(name, "I"))
            CopyTextBounded(name, "Current Source", sizeof name);
        else if (!strcasecmp(name, "V"))
            CopyTextBounded(name, "Voltage Source", sizeof name);
    }
    // The swap applies to files of exactly this version. In other files the same switch names
    // already mean what they say, and renaming them would pick the wrong component.
    if (file.version == kCirVersion800) FixAnimatedSwitchName(name);
    ComponentLookupPort& lookup = ComponentLookup();
    // A definition embedded in the file wins over a library entry of the same name, so the drawing
    // keeps the component it was saved with.
    ComponentDef* def = lookup.FindEmbedded(file, name);
    if (def) file.localDefinitionsUsed = true;
    if (!def) def = lookup.FindInLibraries(name, file.version != kCirVersion400);
    if (def) {
        // A definition without a shape is still used, but the load is marked as having problems.
        // The report is given once for a run of equal names: A, A, A reports once, while A, B, A
        // with a proper shape for B reports A twice, because B clears lastShapeless. Automatic
        // macros need no shape of their own and are exempt.
        if (!def->shapeLink && !def->IsAutoMacro()) {
            if (file.lastShapeless != name && !file.Silent()) lookup.ReportNoShape(name);
            file.lastShapeless = name;
            file.loadProblems = true;
        } else {
            file.lastShapeless.clear();
        }
        return def;
    }
    const uint32_t quiet = kLoadAsStored | kLoadMacro | kLoadSilent | kLoadNoRenumber | kLoadHidden | kLoadSkipWindows |
                           kLoadKeepMacroParameters;
    // Any one of these flags keeps the name off the list of missing components. loadProblems is
    // set regardless, so the caller can still tell that something was not found.
    if (!(file.loadFlags & quiet)) file.AddMissingComponent(name);
    file.loadProblems = true;
    *placeholder = true;
    return cfo_Placeholder(name);
}

// The own pin box of an automatic macro box: the definition's pin positions.
PinBox* cfo_BuildPinBox(const ComponentDef* def, int count) {
    // A negative count is treated as 0 and yields a box without pins.
    int n = count > 0 ? count : 0;
    PinBox* box = AllocPinBox(n);
    if (!box) return nullptr;
    box->pinCount = n;
    // Copies only as many pins as both the box and the definition have. When the count from a file
    // is larger than the definition's, the pins beyond it get no position here.
    for (int i = 0; i < n && i < def->pinCount && def->pins; ++i) {
        box->Pins()[i].x = def->pins[i].x;
        box->Pins()[i].y = def->pins[i].y;
        box->Pins()[i].nameX = def->pins[i].nameX;
        box->Pins()[i].nameY = def->pins[i].nameY;
    }
    // The bounds start as the definition's rectangle. cfo_ReadAutoMacroPin replaces them with the
    // rectangle read from the file.
    for (int i = 0; i < 4; ++i) box->bounds[i] = def->autoRect[i];
    return box;
}

// ---- attributes -------------------------------------------------------------------------

bool cfo_AttributeWritten(CircuitFile& file, SchematicObject* o, PartAttribute* a) {
    if (a->nameId == kAttrSliderOrigin) return false;
    // A text-keeping compile parks a macro's parameters on the part; they
    // describe that compile only and would come back as user attributes.
    const char* own = a->nameId == 0 ? a->nameText : nullptr;
    // Only attributes with their own name (nameId 0) are tested, and the prefix includes the
    // blank: a user attribute called "$XPower" is still written.
    if (own && (!std::strncmp(own, "$.P ", 4) || !std::strncmp(own, "$XP ", 4))) return false;
    // So do the SPICE names a translation gives the parts (the next
    // translation computes them afresh).
    if (a->nameId == kAttrSpiceName && (a->flags & kAttrTemporary)) return false;
    bool v520 = file.version == kCirVersion520;
    int type = o->definition ? o->definition->type : -1;
    // Before 7.00 a macro's parameters travel inside its VALUE text, which cfo_OldMacroValue
    // builds. Writing them as attributes too would store them twice.
    if (!file.AtLeast(kCirVersion700) && type == kTypeMacro && a->IsParameter()) return false;
    if (v520 && (a->nameId == kAttrGate || a->nameId == kAttrCompName)) return false;
    // An empty package attribute is left out in every version, even if it has flags or a font of
    // its own that would otherwise earn it a record under the last test of this function.
    if (a->nameId == kAttrPackage && (v520 || !a->HasValue())) return false;
    if (v520 && type == kTypeSampleAndHold && a->IsNamed("SAMPLE EXPR")) return false;
    bool ownName = a->nameId == 0 && a->nameText && a->nameText[0];
    // What is left is written when it carries something a reader could not restore by itself: a
    // value, flags, a font other than the document's attribute font, or a name of its own.
    return a->HasValue() || a->flags || a->font.Differs(file.document->fonts.attributeText) || ownName;
}

// The items of a parenthesised list "(a,b=(1,2),c)" split at its top-level
// commas (the parentheses may be missing); false when the brackets do not pair.
bool cfo_SplitList(const std::string& text, std::vector<std::string>* items) {
    // Works on the text between the first "(" and the last ")", so a leading macro name is
    // ignored: "amp(a,b=(1,2),c)" gives "a", "b=(1,2)" and "c", the inner comma being at depth 1.
    items->clear();
    std::string body = text;
    size_t open = body.find('(');
    if (open != std::string::npos) body = body.substr(open + 1);
    size_t close = body.rfind(')');
    if (close != std::string::npos) body = body.substr(0, close);
    int depth = 0;
    std::string item;
    for (char c : body) {
        if (c == '(') ++depth;
        // A bracket that closes before it opens makes the list invalid even if the totals would
        // match: "f(a)b)" leaves "a)b" as the body, and the depth drops to -1. On a false result
        // items may already hold part of the list, so callers must not use it.
        if (c == ')' && --depth < 0) return false;
        if (c == ',' && depth == 0) {
            items->push_back(item);
            item.clear();
            continue;
        }
        item += c;
    }
    if (depth) return false;
    // Keeps an empty last item but not an empty list: "(a,)" gives "a" and "", while "()" gives no
    // items at all. Positions matter, because cfo_ConvertOldMacro matches arguments to parameters
    // by index.
    if (!item.empty() || !items->empty()) items->push_back(item);
    for (std::string& i : *items) {
        // Trims blanks around an item; one made of blanks only becomes empty, which later counts
        // as an argument not given.
        size_t a = i.find_first_not_of(' ');
        size_t b = i.find_last_not_of(' ');
        i = a == std::string::npos ? std::string() : i.substr(a, b - a + 1);
    }
    return true;
}

// The ".PARAMETERS" list of a macro file; "" when it has none or the macro
// files are not reachable yet.
std::string cfo_MacroParameterList(const char* macroFile, size_t size) {
    if (!ComponentLookup().ReadsMacroFiles()) return "";
    // The buffer is zero-filled and handed over with its size, and the result is taken up to the
    // first zero byte.
    std::vector<char> buffer(size, 0);
    if (!ComponentLookup().MacroParameters(macroFile, buffer.data(), buffer.size())) return "";
    return buffer.data();
}

// The VALUE text that files before 7.00 keep for a macro: its file name and
// the values of its parameters (or their defaults) in parentheses.
std::string cfo_OldMacroValue(SchematicObject* o, const char* fileValue) {
    // Strips one pair of surrounding quotes, so that the name can be used to look up the macro
    // file; the quotes are not written back.
    std::string value = fileValue;
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    std::string list = cfo_MacroParameterList(value.c_str(), 300);
    if (list.empty()) return value;
    std::vector<std::string> names;
    // A macro file whose parameter list has unpaired brackets gives the name with empty
    // parentheses, whereas one without a list gives the bare name.
    if (!cfo_SplitList(list, &names)) return value + "()";
    std::string args;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string name = names[i];
        std::string fallback;
        size_t eq = name.find('=');
        if (eq != std::string::npos) {
            fallback = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // An attribute with empty text counts as not given and yields the default from the list.
        // With the list "(R=10,C=1u)", R set to 5 and C empty, the macro amp is written as
        // "amp(5,1u)". The values follow the order of the list, not that of the attributes, since
        // the old format identifies them by position.
        const char* given = GetAttributeText(o, (std::string(kParamPrefix) + name).c_str());
        if (i) args += ",";
        args += given[0] ? given : fallback;
    }
    return value + "(" + args + ")";
}

// Writes one Attr section per attribute that cfo_AttributeWritten lets through, in list order.
// They must come straight after the owner's own section, because the reader attaches them to the
// object it read last.
void cfo_WriteAttributes(CircuitFile& file, SchematicObject* o) {
    bool oldMacro = !file.AtLeast(kCirVersion700) && o->definition && o->definition->type == kTypeMacro;
    bool v520 = file.version == kCirVersion520;
    for (PartAttribute* a = static_cast<PartAttribute*>(o->attributes.first); a; a = a->Next()) {
        if (!cfo_AttributeWritten(file, o, a)) continue;
        if (a->nameId == 0 && a->nameText) {
            // An own name must not break the "x,y,name,value" record.
            char* w = a->nameText;
            // Compacts the name in place, so "a,b=c" becomes "abc" in the attribute itself and not
            // only in the file. w never runs ahead of r, so no character is overwritten before it
            // has been read. The value needs no such filter: it is the last field, and the reader
            // takes all that follows the third comma.
            for (char* r = a->nameText; *r; ++r)
                if (*r != ',' && *r != '=') *w++ = *r;
            *w = 0;
        }
        std::string name = a->Name();
        std::string value = a->Value();
        // The old format has no FILE attribute for macros. The file name goes out as VALUE
        // together with the arguments, and cfo_ConvertOldMacro takes it apart again after loading.
        if (oldMacro && a->nameId == kAttrFile) {
            name = "VALUE";
            value = cfo_OldMacroValue(o, a->Value());
        }
        if (v520 && o->definition && o->definition->type == kTypeSampleAndHold && a->IsNamed("INPUT EXPR"))
            name = "EXPR";
        // A record is a single line here, so line breaks in the value turn into blanks before
        // 8.00; a CR LF pair gives two.
        if (!file.AtLeast(kCirVersion800))
            for (char& c : value)
                if (c == '\r' || c == '\n') c = ' ';
        file.WriteSectionHeader("Attr");
        std::string onv = std::to_string(a->offsetX) + "," + std::to_string(a->offsetY) + "," + name + "," + value;
        file.WriteKey("ONV", onv.c_str());
        if (a->flags) file.WriteIntKey("Style", a->flags);
        WriteFontChanges(file, a->font, file.document->fonts.attributeText);
    }
}

// ---- style keys ----------------------------------------------------------------------------

bool cfo_HasEndPoints(int type) { return type == 1 || type == 7 || type == 8 || type == 9; }

// Curly brackets, types 13 to 15, go out as rectangles to files before 8.00. The substitution is
// not undone on reading: type 14 saved as 7.00 comes back as type 3.
const char* cfo_TypeNameForFile(const CircuitFile& file, int type) {
    if (type >= 13 && type <= 15 && (!file.AtLeast(kCirVersion800) || file.version == kCirVersion520))
        return "Rectangle";
    return GraphicObjectTypeName(type);
}

// The 5.20 form packs the look of an object into one comma-separated "Style" value, for example
// "Border,Fill,Weight2", where WriteStyleKeys uses a key for each property. ParseStyleWords is its
// reader.
void cfo_Write520StyleKeys(CircuitFile& file, int type, uint16_t flags, const GraphicStyle& style) {
    file.WriteKey("Object", cfo_TypeNameForFile(file, type));
    std::string words;
    auto add = [&words](const char* w) {
        if (!words.empty()) words += ",";
        words += w;
    };
    if (type == cfo_TypeLine) {
        if (flags & 0x0001)
            add("ArrowF");
        else if (flags & 0x0002)
            add("Arrow");
    }
    // Border and Fill state that the colours apply; the colours themselves follow in the Color and
    // CFill keys that cfo_WriteObjectSection adds. Without these words the reader discards the
    // colour of most shapes, so the two must be kept in step.
    if (style.color != kColorNone) add("Border");
    if (style.fillColor != kColorNone) add("Fill");
    if (type == cfo_TypeRectangle && (flags & 0x0002)) add("Rounded");
    // There are words for two heavier widths only. A width of 1 gets no word, and a width of 5 is
    // written as Weight3 and returns as 3.
    if (style.width == 2)
        add("Weight2");
    else if (style.width > 2)
        add("Weight3");
    if (type != cfo_TypeText)
        if (const char* p = GetLineStyleName(style.pattern, file.version)) add(p);
    if (!words.empty()) file.WriteKey("Style", words.c_str());
}

// Gathers the object's look in a GraphicStyle first, because both style writers take one. The
// reader, SerializeObjectSection, fills the same structure and copies it back.
void cfo_WriteObjectSection(CircuitFile& file, SchematicObject* o) {
    GraphicStyle style;
    style.width = o->lineWeight;
    style.pattern = o->linePattern;
    style.color = o->borderColor;
    style.fillColor = o->fillColor;
    style.fillPattern = o->fillPattern;
    file.WriteSectionHeader("Object");
    if (file.version == kCirVersion520)
        cfo_Write520StyleKeys(file, o->graphicType, o->styleFlags, style);
    else
        WriteStyleKeys(file, o->graphicType, o->styleFlags, style, true);
    int32_t grids[4] = {o->x1, o->y1, o->x2, o->y2};
    cfo_WriteInts(file, "Grids", grids, 4);
    // Only 5.20 needs the colours here, since WriteStyleKeys writes them itself for the later
    // formats.
    if (file.version == kCirVersion520) {
        if (o->borderColor != kColorNone) WriteColorKey(file, "Color", o->borderColor);
        if (IsClosedGraphicType(o->graphicType) && o->fillColor != kColorNone)
            WriteColorKey(file, "CFill", o->fillColor);
    }
    if (o->page) file.WriteIntKey("Page", o->page);
    if (file.AtLeast(kCirVersion700) && o->graphicType == cfo_TypePicture) file.WriteIntKey("Rot", o->orientation);
    cfo_WriteAttributes(file, o);
}

// The order of keys matters to the reader. Name comes first because pin lines are ignored until
// the component has a definition, and because the part's defaults are set when the name is
// resolved.
void cfo_WriteCompSection(CircuitFile& file, SchematicObject* o) {
    const ComponentDef* def = o->definition;
    file.WriteSectionHeader("Comp");
    file.WriteKey("Name", def ? def->Name() : "");
    if (o->styleFlags & kShowPinText) file.WriteKey("Style", "ShowPinText");
    if (file.AtLeast(kCirVersion700)) {
        // These keys are written only when they differ from the usual state: markers when on,
        // current, power and condition when off. A missing key leaves the reader's initial value,
        // so changing the defaults of a new object would alter how saved files load.
        if (o->showPinMarkers) file.WriteBoolKey("ShowPinMarkers", true);
        if (!o->showCurrent) file.WriteBoolKey("ShowCurrent", false);
        if (!o->showPower) file.WriteBoolKey("ShowPower", false);
        if (!o->showCondition) file.WriteBoolKey("ShowCondition", false);
    }
    if (file.AtLeast(kCirVersion800) && o->borderColor != kColorNone) WriteColorKey(file, "Color", o->borderColor);
    if (o->showPackagePins) file.WriteBoolKey("ShowPackagePins", true);
    int32_t grid[2] = {o->x1, o->y1};
    cfo_WriteInts(file, "Grid", grid, 2);
    if (o->orientation) file.WriteIntKey("Rot", o->orientation);
    if (o->page) file.WriteIntKey("Page", o->page);
    if (file.AtLeast(kCirVersion600) && def && def->IsAutoMacro()) {
        int32_t rect[4];
        // The component's own pin box takes precedence over the definition, because its positions
        // may have been changed for this one component.
        for (int i = 0; i < 4; ++i) rect[i] = o->pinBox ? o->pinBox->bounds[i] : def->autoRect[i];
        // Rectangle and pin count must precede the pins: the reader creates the pin box at the
        // first AutoMacroPin line and uses the values it has by then.
        cfo_WriteInts(file, "AutoMacroRect", rect, 4);
        int count = o->pinBox ? o->pinBox->pinCount : def->pinCount;
        file.WriteIntKey("AutoMacroPinCnt", count);
        for (int i = 0; i < count; ++i) {
            const ComponentPin* pin = o->pinBox ? &o->pinBox->Pins()[i] : (i < def->pinCount ? &def->pins[i] : nullptr);
            if (!pin) break;
            char pinName[kPinNameSize];
            // The pin is identified by its name from the definition, in quotes so that a comma in
            // it does not end the field. The reader looks the pin up by that name and not by its
            // position in the list.
            def->GetPinName(i, pinName, sizeof pinName);
            char text[160];
            FormatBounded(text, sizeof text, "\"%s\",%d,%d,%d,%d", pinName, pin->x, pin->y, pin->nameX, pin->nameY);
            file.WriteKey("AutoMacroPin", text);
        }
    }
    cfo_WriteAttributes(file, o);
}

// A wire has no attributes in this format, and a weight below 2 is not written, so a missing
// Weight key leaves the width a new object starts with.
void cfo_WriteWireSection(CircuitFile& file, SchematicObject* o) {
    file.WriteSectionHeader("Wire");
    int32_t grids[4] = {o->x1, o->y1, o->x2, o->y2};
    cfo_WriteInts(file, "Grids", grids, 4);
    if (o->page) file.WriteIntKey("Page", o->page);
    if (file.AtLeast(kCirVersion700) && o->lineWeight >= 2) file.WriteIntKey("Weight", o->lineWeight);
    if (file.AtLeast(kCirVersion800) && o->borderColor != kColorNone) WriteColorKey(file, "Color", o->borderColor);
}

void cfo_WriteGridText(CircuitFile& file, GridTextObject* g) {
    CCirDoc* d = file.document;
    file.WriteSectionHeader((g->flags & kGridTextIsFlag) ? "Flag" : "Grid Text");
    // From 8.00 on the text is quoted. The reader removes quotes only for those versions, so both
    // sides must change together.
    if (file.AtLeast(kCirVersion800))
        file.WriteQuotedKey("Text", g->text ? g->text : "");
    else
        file.WriteKey("Text", g->text ? g->text : "");
    if (g->flags & kGridTextBannerAC) file.WriteBoolKey("BannerAC", true);
    if (g->flags & kGridTextBannerDC) file.WriteBoolKey("BannerDC", true);
    if (g->flags & kGridTextBannerTF) file.WriteBoolKey("BannerTF", true);
    int32_t grid[2] = {g->x, g->y};
    cfo_WriteInts(file, "Grid", grid, 2);
    WriteFontChanges(file, g->font, d->fonts.gridText);
    if (g->page) file.WriteIntKey("Page", g->page);
    if (file.AtLeast(kCirVersion600)) {
        if (g->lineWeight > 1) file.WriteIntKey("Weight", g->lineWeight);
        if (g->fillColor != kColorNone) WriteColorKey(file, "CFill", g->fillColor);
        // The border colour is written from 6.00 on even when it is kColorNone, unlike the fill
        // colour, which is left out in that case.
        WriteColorKey(file, "CBorder", g->borderColor);
        if (const char* p = g->linePattern ? GetLineStyleName(g->linePattern, file.version) : nullptr)
            file.WriteKey("Pattern", p);
        if (g->fillPattern != 10)
            if (const char* h = GetHatchStyleName(g->fillPattern)) file.WriteKey("Fill Pattern", h);
    }
}

// ---- readers -----------------------------------------------------------------------------------

SchematicObject* cfo_NewObject(CircuitFile& file, int16_t kind) {
    // The page is set to 0 because the writers leave out the Page key for page 0, so a missing key
    // has to mean exactly that.
    SchematicObject* o = file.document->NewSchematicObject();
    if (!o) return nullptr;
    o->objectKind = kind;
    o->page = 0;
    return o;
}

// A page number beyond any drawing marks the file as malformed: taken as it is,
// it would make the reader allocate (and the next save write) that many pages.
int cfo_ReadPage(CircuitFile& file, const char* value) {
    // Negative numbers fall back to page 0 without an error. A number of kMaxPageCount or more
    // also returns 0, but sets file.error.
    long page = strtol(value, nullptr, 10);
    if (page < 0) return 0;
    if (page >= kMaxPageCount) {
        // An error that is already set is kept, so the first problem found is the one reported.
        if (!file.error) {
            file.error = kResultBadFormat;
            if (file.path) SetPendingText(file.path);
        }
        return 0;
    }
    return int(page);
}

int cfo_ReadOrientation(CircuitFile& file, const char* value) {
    int rot = cfo_Int(value);
    // Eight orientations exist, 0 to 7. Others become 0 unless the file is to be kept as stored.
    if (!(file.loadFlags & kLoadAsStored) && (rot < 0 || rot > 7)) rot = 0;
    return rot;
}

// Places one pin of an automatic macro box. The first usable pin line also creates the component's
// pin box from the definition, so pins the file does not mention keep the definition's positions.
// Later lines only move pins in that box.
void cfo_ReadAutoMacroPin(SchematicObject* o, const char* value, int32_t* pinCount, const int32_t rect[4]) {
    ComponentDef* def = o->definition;
    if (!def) return;
    if (!o->pinBox && def->IsAutoMacro() && *pinCount > 0) {
        // The count is raised to the definition's, so that each of its pins has a slot: with 3 in
        // the file and 5 in the definition, the box gets 5.
        if (*pinCount < def->pinCount) *pinCount = def->pinCount;
        // An absurd count from the file must not become a huge allocation. No box is made here,
        // and SerializeCompSection builds one from the definition once the keys are read.
        if (*pinCount > 100000) return;
        o->pinBox = cfo_BuildPinBox(def, *pinCount);
        if (!o->pinBox) return;
        for (int i = 0; i < 4; ++i) o->pinBox->bounds[i] = rect[i];
    }
    if (!o->pinBox) return;
    std::string text = value;
    char name[kPinNameSize] = {};
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    TakeQuotedField(name, sizeof name, buffer.data());
    // TakeQuotedField works on the buffer itself, and what is left of the line is read again from
    // the buffer's start. That is why the value is copied into writable memory first.
    char* cursor = buffer.data();
    if (*cursor == ',') ++cursor;
    int32_t v[4] = {0, 0, 0, 0};
    ParseFourInts(cursor, v);
    // A name the definition does not know, or an index beyond the box, is skipped: the macro may
    // have lost pins since the file was saved.
    int index = def->FindPinByName(name);
    if (index < 0 || index >= o->pinBox->pinCount) return;
    ComponentPin& pin = o->pinBox->Pins()[index];
    pin.x = int16_t(v[0]);
    pin.y = int16_t(v[1]);
    pin.nameX = int16_t(v[2]);
    pin.nameY = int16_t(v[3]);
}

}  // namespace

// ---- lookups ----------------------------------------------------------------------------------

namespace {

// Stands in while no lookup is installed. Names then resolve to placeholders, macro parameter
// lists are empty, and old macros stay unconverted because ReadsMacroFiles returns false.
class cfo_NothingFound final : public ComponentLookupPort {
public:
    ComponentDef* FindEmbedded(CircuitFile&, const char*) override { return nullptr; }
    ComponentDef* FindInLibraries(const char*, bool) override { return nullptr; }
    void ReportNoShape(const char*) override {}
    bool ReadsMacroFiles() override { return false; }
    bool MacroParameters(const char*, char*, size_t) override { return false; }
};

PortSlot<ComponentLookupPort, cfo_NothingFound> cfo_lookup{"ComponentLookupPort", PortFill::kAtStartup};

}  // namespace

ComponentLookupPort& ComponentLookup() { return cfo_lookup.Get(); }
ComponentLookupPort* InstallComponentLookup(ComponentLookupPort* port) { return cfo_lookup.Install(port); }

// Compares addresses, not names, so a real definition that shares its name with a placeholder is
// not mistaken for one. A null definition gives false.
bool IsMissingComponentPlaceholder(const ComponentDef* definition) {
    for (auto& d : cfo_Placeholders())
        if (d.get() == definition) return true;
    return false;
}

// Returns an empty string, never null, for a code outside the table, so the result can be written
// as it is.
const char* GraphicObjectTypeName(int type) {
    for (const cfo_TypeRow& row : cfo_Types)
        if (row.code == type) return row.name;
    return "";
}

int FindGraphicObjectType(const char* name) {
    if (!name) return 0;
    for (const cfo_TypeRow& row : cfo_Types)
        if (!strcasecmp(row.name, name)) return row.code;
    return 0;
}

bool IsClosedGraphicType(int type) {
    for (const cfo_TypeRow& row : cfo_Types)
        if (row.code == type) return row.closed;
    return false;
}

// Rewrites the name in place; the new names are exactly as long as those they replace, so no extra
// room is needed. One call moves a name one step only. A second call would carry "Animated DPDT
// Switch" on from DPST to SPDT, so it must be applied once, to the name as read from the file.
void FixAnimatedSwitchName(char* name) {
    if (!name) return;
    if (!strcasecmp(name, "Animated DPST Switch"))
        memcpy(name, "Animated SPDT Switch", sizeof "Animated SPDT Switch");
    else if (!strcasecmp(name, "Animated DPDT Switch"))
        memcpy(name, "Animated DPST Switch", sizeof "Animated DPST Switch");
}

// ---- style keys --------------------------------------------------------------------------------

void WriteStyleKeys(CircuitFile& file, int type, uint16_t flags, const GraphicStyle& style, bool withType) {
    // Writes each property as a key of its own, the form used from 6.00 on; nothing is written for
    // earlier versions. withType false leaves out the Object key, for a style that belongs to no
    // particular object.
    if (!file.AtLeast(kCirVersion600)) return;
    if (withType) file.WriteKey("Object", cfo_TypeNameForFile(file, type));
    if (flags & 0x0010) file.WriteBoolKey("Locked", true);
    // Bit 0x0002 has two meanings: rounded corners on a rectangle, and the word "Arrow" at the end
    // point of the types that have end points. The type decides, so it has to be tested along with
    // the bit.
    if (type == cfo_TypeRectangle && (flags & 0x0002)) file.WriteBoolKey("Rounded", true);
    if (style.width > 1) file.WriteIntKey("Weight", style.width);
    if (cfo_HasEndPoints(type)) {
        // The lowest bit set wins, and one word is written for each end. Flags of 0x2004 on a line
        // give EndPoint "Dot" (bit 2) and BeginPoint "Arrow" (bit 13).
        for (int i = 0; i < 4; ++i)
            if (flags & (1u << i)) {
                file.WriteKey("EndPoint", cfo_EndWords[i]);
                break;
            }
        for (int i = 0; i < 4; ++i)
            if (flags & (0x1000u << i)) {
                file.WriteKey("BeginPoint", cfo_EndWords[i]);
                break;
            }
    } else if (style.fillColor != kColorNone) {
        WriteColorKey(file, "CFill", style.fillColor);
    }
    // Written even when the border has no colour. The reader starts from the document's default
    // colour, so a missing key would give a borderless filled shape a border.
    WriteColorKey(file, "CBorder", style.color);
    if (const char* p = style.pattern ? GetLineStyleName(style.pattern, cfo_Version(file)) : nullptr)
        file.WriteKey("Pattern", p);
    if (style.fillPattern != 10)
        if (const char* h = GetHatchStyleName(style.fillPattern)) file.WriteKey("Fill Pattern", h);
}

// Applies one key to style and flags. The key must be in upper case, as the section reader
// delivers it. Returns false for a key that is no style key and for an end point word it does not
// know. Flags are only ever added: "Locked" with any value but TRUE leaves the bit as it was.
bool ReadStyleKey(const char* key, const char* value, CircuitFile& file, GraphicStyle* style, uint16_t* flags) {
    if (!strcmp(key, "LOCKED")) {
        if (!strcasecmp(value, "TRUE")) *flags |= 0x0010;
    } else if (!strcmp(key, "WEIGHT")) {
        style->width = uint8_t(cfo_Int(value));
    } else if (!strcmp(key, "CFILL")) {
        // COLOR means the border only in 5.20 files, which have no CBorder key.
        style->fillColor = uint8_t(ParseColorValue(value));
    } else if (!strcmp(key, "COLOR") && file.version == kCirVersion520) {
        style->color = uint8_t(ParseColorValue(value));
    } else if (!strcmp(key, "CBORDER")) {
        style->color = uint8_t(ParseColorValue(value));
    } else if (!strcmp(key, "PATTERN")) {
        // The parser starts from the present code, so if it leaves the code alone, the pattern
        // stays as it was.
        int code = style->pattern;
        ParseLineStyle(value, &code);
        style->pattern = uint8_t(code);
    } else if (!strcmp(key, "FILL PATTERN")) {
        int code = style->fillPattern;
        ParseHatchStyle(value, &code);
        style->fillPattern = uint8_t(code);
    } else if (!strcmp(key, "ENDPOINT") || !strcmp(key, "BEGINPOINT")) {
        // BEGINPOINT with "Diamond" gives 0x1000 << 3, which is 0x8000. In a component the same
        // bit stands for ShowPinText; the two do not meet, because components do not use this
        // function.
        unsigned base = key[0] == 'E' ? 1u : 0x1000u;
        for (int i = 0; i < 4; ++i)
            if (!strcasecmp(value, cfo_EndWords[i])) {
                *flags |= uint16_t(base << i);
                return true;
            }
        return false;
    } else if (!strcmp(key, "ROUNDED")) {
        if (!strcasecmp(value, "TRUE")) *flags |= 0x0002;
    } else {
        return false;
    }
    return true;
}

// Splits a "Style" value into its words. Widths and line patterns go into style, the rest is
// returned as bits: "Border,Weight2,Fill" sets the width to 2 and returns 0x0081. Unknown words
// are ignored and a null value counts as empty.
uint16_t ParseStyleWords(const char* value, GraphicStyle* style) {
    // Some words share a bit: ArrowF and Fill are both 0x0001, Arrow and Rounded both 0x0002. The
    // result can therefore be understood only together with the type of the object it belongs to.
    static const struct {
        const char* word;
        uint16_t bit;
    } words[] = {{"ArrowF", 0x0001},  {"Arrow", 0x0002},  {"Fill", 0x0001},
                 {"Rounded", 0x0002}, {"Border", 0x0080}, {"ShowPinText", 0x8000}};
    uint16_t result = 0;
    std::string copy = value ? value : "";
    char* cursor = copy.data();
    while (*cursor) {
        char* word = NextCommaField(cursor);
        if (!strcasecmp(word, "Weight2")) {
            style->width = 2;
            continue;
        }
        if (!strcasecmp(word, "Weight3")) {
            style->width = 3;
            continue;
        }
        int code = 0;
        if (ParseLineStyle(word, &code)) {
            style->pattern = uint8_t(code);
            continue;
        }
        for (const auto& w : words)
            if (!strcasecmp(word, w.word)) {
                result |= w.bit;
                break;
            }
    }
    return result;
}

// ---- sections -------------------------------------------------------------------------------------

int WriteCircuitObjects(CircuitFile& file) {
    // Writes components, wires and graphic objects in list order, so that they load in the same
    // order again. Objects of another kind are passed over.
    if (!file.document) return 0;
    for (PoolItem* item = file.document->objects.first; item; item = item->next) {
        SchematicObject* o = static_cast<SchematicObject*>(item);
        file.currentObject = o;
        if (o->objectKind == kObjectComponent)
            cfo_WriteCompSection(file, o);
        else if (o->objectKind == kObjectWire)
            cfo_WriteWireSection(file, o);
        else if (o->objectKind == kObjectGraphic)
            cfo_WriteObjectSection(file, o);
    }
    // Cleared at the end so that a later Attr or Wire section does not take the last object
    // written for its own.
    file.currentObject = nullptr;
    return file.error;
}

int WriteCircuitGridTexts(CircuitFile& file) {
    if (!file.document) return 0;
    for (PoolItem* item = file.document->gridTexts.first; item; item = item->next) {
        GridTextObject* g = static_cast<GridTextObject*>(item);
        // Texts with this flag exist only in memory and are left out of the file.
        if (g->flags & kGridTextNotSaved) continue;
        file.currentGridText = g;
        cfo_WriteGridText(file, g);
    }
    file.currentGridText = nullptr;
    return file.error;
}

// Reading creates the object first and fills it key by key; the component is made current at the
// end, so that the Attr sections that follow find their owner.
int SerializeCompSection(CircuitFile& file) {
    CCirDoc* d = file.document;
    // Writing: the object list in order, each object with its nested sections.
    if (file.IsWriting()) return WriteCircuitObjects(file);
    if (!d) return cfo_SkipLines(file);
    SchematicObject* o = cfo_NewObject(file, kObjectComponent);
    if (!o) return kResultNoMemory;
    int32_t rect[4] = {0, 0, 0, 0};
    int32_t pinCount = 0;
    bool placeholder = false;
    char* k = nullptr;
    char* value = nullptr;
    while (cfo_NextKey(file, k, value)) {
        if (!strcmp(k, "NAME")) {
            if ((file.loadFlags & 0x60a2) == 0x60a2) SetPendingText(value);
            o->definition = cfo_Resolve(file, value, &placeholder);
            if (!o->definition) continue;
            // The defaults go in as soon as the definition is known, so that the Attr sections
            // read later can replace them with the stored values.
            SetPlainPartDefaults(d, o, file.AtLeast(kCirVersion800) ? kDefaultsNoPackage : kDefaultsPackageFromTwin);
            if (placeholder) {
                // The name is cut to 50 characters, which keeps the message well inside the buffer
                // however long the name in the file is.
                char text[120];
                FormatBounded(text, sizeof text, "Component '%.50s' Not Found", value);
                if (PartAttribute* a = SetAttribute(d, o, kAttrText, text)) a->flags |= 0x20;
            }
        } else if (!strcmp(k, "GRID")) {
            int32_t v[2] = {0, 0};
            ParseTwoInts(value, v);
            o->x1 = v[0];
            o->y1 = v[1];
            cfo_ValidatePoint(file, &o->x1, &o->y1);
        } else if (!strcmp(k, "ROT")) {
            o->orientation = int16_t(cfo_ReadOrientation(file, value));
        } else if (!strcmp(k, "PAGE")) {
            o->page = cfo_ReadPage(file, value);
        } else if (!strcmp(k, "COLOR")) {
            o->borderColor = uint8_t(ParseColorValue(value));
        } else if (!strcmp(k, "STYLE")) {
            // A component takes only the flag bits from its style words; width and pattern words
            // end in the scratch style and are dropped.
            GraphicStyle scratch;
            o->styleFlags |= ParseStyleWords(value, &scratch);
            // Files before 7.00 have no key for pin markers, so there the ShowPinText bit decides
            // about them as well.
            if (!file.AtLeast(kCirVersion700)) o->showPinMarkers = (o->styleFlags & 0x8000) ? 1 : 0;
        } else if (!strcmp(k, "SHOWCURRENT")) {
            o->showCurrent = IsTrueText(value);
        } else if (!strcmp(k, "SHOWPOWER")) {
            o->showPower = IsTrueText(value);
        } else if (!strcmp(k, "SHOWCONDITION")) {
            o->showCondition = IsTrueText(value);
        } else if (!strcmp(k, "SHOWPACKAGEPINS")) {
            o->showPackagePins = IsTrueText(value);
        } else if (!strcmp(k, "SHOWPINMARKERS")) {
            o->showPinMarkers = IsTrueText(value);
        } else if (!strcmp(k, "AUTOMACRORECT")) {
            ParseFourInts(value, rect);
        } else if (!strcmp(k, "AUTOMACROPINCNT")) {
            pinCount = cfo_Int(value);
        } else if (!strcmp(k, "AUTOMACROPIN")) {
            cfo_ReadAutoMacroPin(o, value, &pinCount, rect);
        }
    }
    // Without a name, or with one that no definition could be made for, the component is removed.
    // currentObject is cleared too, so that its Attr sections are skipped instead of being
    // attached to the object read before.
    if (!o->definition) {
        cfo_RemoveObject(d, o);
        file.currentObject = nullptr;
        return file.error;
    }
    // An automatic macro whose section gave no usable pin lines gets the definition's own
    // positions and rectangle.
    if (o->definition->IsAutoMacro() && !o->pinBox) {
        o->pinBox = cfo_BuildPinBox(o->definition, o->definition->pinCount);
        if (!o->pinBox) return kResultNoMemory;
    }
    file.currentObject = o;
    return file.error;
}

// Reads one attribute into the current object. The ONV key creates it and the other keys refine
// it, so ONV has to come first; keys ahead of it are ignored.
int SerializeAttrSection(CircuitFile& file) {
    SchematicObject* o = file.currentObject;
    if (file.IsWriting()) {
        if (o) cfo_WriteAttributes(file, o);
        return file.error;
    }
    if (!o || !file.document) return cfo_SkipLines(file);
    PartAttribute* a = nullptr;
    bool seenOnv = false;
    char* k = nullptr;
    char* value = nullptr;
    while (cfo_NextKey(file, k, value)) {
        if (!strcmp(k, "ONV")) {
            seenOnv = true;
            std::string copy = value;
            char* cursor = copy.data();
            int x = cfo_Int(NextCommaField(cursor));
            int y = cfo_Int(NextCommaField(cursor));
            // Only the first three commas separate fields; the rest belongs to the value.
            // "5,-3,VALUE,amp(1,2)" gives the offsets 5 and -3, the name VALUE and the value
            // "amp(1,2)". Without a third comma the value is empty.
            char* comma = strchr(cursor, ',');
            const char* attrValue = "";
            if (comma) {
                *comma = 0;
                attrValue = comma + 1;
            }
            // An empty name creates nothing. The pointer is then null, and the style and font keys
            // that follow are skipped.
            a = cursor[0] ? SetAttribute(file.document, o, cursor, attrValue) : nullptr;
            if (!a) continue;
            // Offsets are limited to -1000 to 1000, also in a load that keeps coordinates as
            // stored.
            a->offsetX = x < -1000 ? -1000 : x > 1000 ? 1000 : x;
            a->offsetY = y < -1000 ? -1000 : y > 1000 ? 1000 : y;
            continue;
        }
        if (!seenOnv || !a) continue;
        if (!strcmp(k, "STYLE"))
            a->flags = uint16_t(cfo_Int(value));
        else if (!strcmp(k, "HEIGHT"))
            a->font.height = int16_t(cfo_Int(value));
        else if (!strcmp(k, "FSTYLE"))
            a->font.style = uint8_t(cfo_Int(value));
        else if (!strcmp(k, "FONT"))
            a->font.face = uint16_t(FindOrAddFontFace(value));
        else if (!strcmp(k, "COLOR"))
            a->font.color = uint8_t(ParseColorValue(value));
    }
    return file.error;
}

int SerializeWireSection(CircuitFile& file) {
    // Writes just the current object, and only if it is a wire; a whole drawing goes out through
    // WriteCircuitObjects.
    if (file.IsWriting()) {
        if (file.currentObject && file.currentObject->objectKind == kObjectWire)
            cfo_WriteWireSection(file, file.currentObject);
        return file.error;
    }
    if (!file.document) return cfo_SkipLines(file);
    SchematicObject* o = cfo_NewObject(file, kObjectWire);
    if (!o) return kResultNoMemory;
    char* k = nullptr;
    char* value = nullptr;
    while (cfo_NextKey(file, k, value)) {
        if (!strcmp(k, "GRIDS")) {
            int32_t v[4] = {0, 0, 0, 0};
            ParseFourInts(value, v);
            o->x1 = v[0];
            o->y1 = v[1];
            o->x2 = v[2];
            o->y2 = v[3];
        } else if (!strcmp(k, "PAGE")) {
            o->page = cfo_ReadPage(file, value);
        } else if (!strcmp(k, "WEIGHT")) {
            o->lineWeight = uint8_t(cfo_Int(value));
        } else if (!strcmp(k, "COLOR")) {
            o->borderColor = uint8_t(ParseColorValue(value));
        }
    }
    // Checked after the keys are read, so the end points are checked even if the section has no
    // Grids key.
    cfo_ValidatePoint(file, &o->x1, &o->y1);
    cfo_ValidatePoint(file, &o->x2, &o->y2);
    file.currentObject = o;
    return file.error;
}

int SerializeObjectSection(CircuitFile& file) {
    CCirDoc* d = file.document;
    if (file.IsWriting()) {
        if (file.currentObject && file.currentObject->objectKind == kObjectGraphic)
            cfo_WriteObjectSection(file, file.currentObject);
        return file.error;
    }
    if (!d) return cfo_SkipLines(file);
    SchematicObject* o = cfo_NewObject(file, kObjectGraphic);
    if (!o) return kResultNoMemory;
    // Type 0 marks the object as not yet identified; it is removed below if no Object key names a
    // type from the table.
    o->graphicType = 0;
    o->styleFlags = 0;
    uint8_t defaultColor = d->defaultObject.style.color;
    GraphicStyle style;
    style.width = o->lineWeight;
    style.pattern = o->linePattern;
    style.color = defaultColor;
    style.fillColor = o->fillColor;
    style.fillPattern = o->fillPattern;
    uint16_t flags = 0;
    char* k = nullptr;
    char* value = nullptr;
    while (cfo_NextKey(file, k, value)) {
        if (!strcmp(k, "OBJECT")) {
            o->graphicType = int16_t(FindGraphicObjectType(value));
        } else if (!strcmp(k, "STYLE")) {
            flags |= ParseStyleWords(value, &style);
        } else if (!strcmp(k, "GRIDS")) {
            int32_t v[4] = {0, 0, 0, 0};
            ParseFourInts(value, v);
            o->x1 = v[0];
            o->y1 = v[1];
            o->x2 = v[2];
            o->y2 = v[3];
        } else if (!strcmp(k, "ROT")) {
            o->orientation = int16_t(cfo_ReadOrientation(file, value));
        } else if (!strcmp(k, "PAGE")) {
            o->page = cfo_ReadPage(file, value);
        } else {
            ReadStyleKey(k, value, file, &style, &flags);
        }
    }
    if (!o->graphicType) {
        cfo_RemoveObject(d, o);
        file.currentObject = nullptr;
        return file.error;
    }
    // An object with neither border nor fill colour gets the document's default border colour. A
    // picture is exempt, because it has content of its own.
    if (style.color == kColorNone && style.fillColor == kColorNone && o->graphicType != cfo_TypePicture)
        style.color = defaultColor;
    if (file.version <= kCirVersion520) {
        // In these old files the Border word turns the border on. Without it, shapes other than
        // lines and arcs lose the border colour even if a Color key gave one. The bit has done its
        // work here and is not kept in styleFlags.
        if (flags & 0x0080)
            flags &= uint16_t(~0x0080);
        else if (o->graphicType != cfo_TypeLine && o->graphicType != cfo_TypeArc)
            style.color = kColorNone;
        if (flags & 0x0001)
            flags &= uint16_t(~0x0001);
        else
            style.fillColor = kColorNone;
    }
    o->styleFlags = flags;
    o->lineWeight = style.width;
    o->linePattern = style.pattern;
    o->borderColor = style.color;
    o->fillColor = style.fillColor;
    o->fillPattern = style.fillPattern;
    file.currentObject = o;
    return file.error;
}

int SerializeGridTextSection(CircuitFile& file) {
    CCirDoc* d = file.document;
    // Writing: every stored grid text, Flags included.
    if (file.IsWriting()) return WriteCircuitGridTexts(file);
    if (!d) return cfo_SkipLines(file);
    // Flags and grid texts share this routine; only the header tells them apart, so it is checked
    // before any key is read.
    bool isFlag = !strcasecmp(file.currentSection, "[Flag]");
    GridTextObject* g = d->NewGridText();
    if (!g) return kResultNoMemory;
    g->page = 0;
    g->borderColor = kColorNone;
    if (isFlag) g->flags |= kGridTextIsFlag;
    GraphicStyle style;
    style.width = g->lineWeight;
    style.pattern = g->linePattern;
    style.color = g->borderColor;
    style.fillColor = g->fillColor;
    style.fillPattern = g->fillPattern;
    char* k = nullptr;
    char* value = nullptr;
    while (cfo_NextKey(file, k, value)) {
        if (!strcmp(k, "TEXT")) {
            std::string text = value;
            // Quotes in a file before 8.00 are part of the text, because that format writes it
            // without adding any.
            if (file.AtLeast(kCirVersion800) && text.size() >= 2 && text.front() == '"' && text.back() == '"')
                text = text.substr(1, text.size() - 2);
            if (text.empty()) text = "Missing text!";
            SetString(&g->text, text.c_str());
        } else if (!strcmp(k, "GRID")) {
            int32_t v[2] = {0, 0};
            ParseTwoInts(value, v);
            g->x = v[0];
            g->y = v[1];
        } else if (!strcmp(k, "HEIGHT")) {
            g->font.height = int16_t(cfo_Int(value));
        } else if (!strcmp(k, "FSTYLE")) {
            g->font.style = uint8_t(cfo_Int(value));
        } else if (!strcmp(k, "COLOR")) {
            // COLOR is the font's colour here. It must be handled before the style keys, or a 5.20
            // file would have it taken for the border.
            g->font.color = uint8_t(ParseColorValue(value));
        } else if (!strcmp(k, "FONT")) {
            g->font.face = uint16_t(FindOrAddFontFace(value));
        } else if (!strcmp(k, "BANNERAC")) {
            g->flags |= kGridTextBannerAC;
        } else if (!strcmp(k, "BANNERDC")) {
            g->flags |= kGridTextBannerDC;
        } else if (!strcmp(k, "BANNERTF")) {
            g->flags |= kGridTextBannerTF;
        } else if (!strcmp(k, "PAGE")) {
            g->page = cfo_ReadPage(file, value);
        } else {
            // Style keys may set flag bits such as Locked that a grid text has no place for. They
            // go into a throwaway variable, and only the style is used.
            uint16_t dropped = 0;
            ReadStyleKey(k, value, file, &style, &dropped);
        }
    }
    // Covers a section without a Text key; an empty one was already replaced in the loop. Either
    // way g->text is set from here on.
    if (!g->text) SetString(&g->text, "Missing text!");
    g->lineWeight = style.width;
    g->linePattern = style.pattern;
    g->borderColor = style.color;
    g->fillColor = style.fillColor;
    g->fillPattern = style.fillPattern;
    g->UpdateNodeNameFlag();
    cfo_ValidatePoint(file, &g->x, &g->y);
    file.currentGridText = g;
    // Attributes belong to objects: an Attr section after a grid text has no owner.
    file.currentObject = nullptr;
    return file.error;
}

// ---- macro parameters ------------------------------------------------------------------------------

namespace {

// A macro of a file before 7.00: "name(arg,...)" in VALUE becomes FILE and
// one "Param:" attribute per parameter its macro file lists.
void cfo_ConvertOldMacro(CCirDoc* d, SchematicObject* o, std::string* lastFile, std::string* lastList) {
    // Until the macro files can be read the component stays as read, so its
    // arguments are not lost.
    if (!ComponentLookup().ReadsMacroFiles()) return;
    // Also makes a second run harmless: the conversion ends by deleting VALUE, so a macro already
    // converted has nothing left to convert.
    PartAttribute* valueAttr = FindAttribute(o, kAttrValue);
    if (!valueAttr) return;
    std::string text;
    for (const char* c = valueAttr->Value(); *c; ++c)
        if (*c != ' ' || text.empty() || text.back() != ' ') text += *c;
    while (!text.empty() && (text.back() == ' ' || text.back() == ',')) text.pop_back();
    // Adds the closing brackets that are missing, since cfo_SplitList rejects unpaired ones:
    // "amp(1,(2" has depth 2 and becomes "amp(1,(2))".
    int depth = 0;
    for (char c : text) depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    while (depth-- > 0) text += ')';
    std::string name = text.substr(0, text.find('('));
    uint16_t flags = valueAttr->flags;
    FontSpec font = valueAttr->font;
    PartAttribute* fileAttr = SetAttribute(d, o, kAttrFile, name.c_str());
    if (!fileAttr) return;
    fileAttr->flags = flags;
    fileAttr->font = font;
    // Remembers the list of the latest macro, so a row of components using the same file reads it
    // once. The name is compared without case.
    if (strcasecmp(lastFile->c_str(), name.c_str()) != 0 || lastFile->empty()) {
        *lastFile = name;
        *lastList = cfo_MacroParameterList(name.c_str(), 200);
    }
    std::vector<std::string> names;
    std::vector<std::string> args;
    if (!lastList->empty() && cfo_SplitList(*lastList, &names)) {
        // Arguments are matched to parameters by position. With the list "(R=10,C=1u)" and the
        // value "amp(5)", R gets 5 and C gets an empty text, which cfo_OldMacroValue replaces by
        // the default when saving. Arguments beyond the list are dropped.
        if (text.find('(') == std::string::npos || !cfo_SplitList(text, &args)) args.clear();
        PoolItem* after = fileAttr;
        for (size_t i = 0; i < names.size(); ++i) {
            std::string param = kParamPrefix + names[i].substr(0, names[i].find('='));
            PartAttribute* a = SetAttribute(d, o, param.c_str(), i < args.size() ? args[i].c_str() : "");
            if (!a) continue;
            // The parameters take over the look of the old VALUE text but stay hidden, or each of
            // them would suddenly appear on the drawing.
            a->flags = uint16_t(flags & ~(kAttrShowName | kAttrShowValue));
            a->font = font;
            // Moves the attribute behind the previous one, so the parameters follow FILE in the
            // order of the macro's list, wherever SetAttribute had put them.
            o->attributes.Unlink(a);
            o->attributes.InsertAfter(after, a);
            after = a;
        }
    }
    // Comes last, because valueAttr must not be used once its attribute is deleted, and because an
    // early return above has to leave the old text in place.
    DeleteAttribute(o, kAttrValue);
    o->LayoutAttributeTexts();
}

}  // namespace

// Has to run after the sections are read, since a component's attributes arrive in sections of
// their own. Files before 7.00 get their macros converted; in later ones the parameters are only
// moved behind FILE.
void RepairMacroParameters(CircuitFile& file) {
    CCirDoc* d = file.document;
    if (!d || (file.loadFlags & kLoadKeepMacroParameters)) return;
    if (!file.AtLeast(kCirVersion700)) {
        std::string lastFile;
        std::string lastList;
        for (PoolItem* item = d->objects.first; item; item = item->next) {
            SchematicObject* o = static_cast<SchematicObject*>(item);
            if (o->objectKind == kObjectComponent && o->definition && o->definition->type == kTypeMacro)
                cfo_ConvertOldMacro(d, o, &lastFile, &lastList);
        }
        return;
    }
    for (PoolItem* item = d->objects.first; item; item = item->next) {
        SchematicObject* o = static_cast<SchematicObject*>(item);
        if (o->objectKind != kObjectComponent || !o->definition || o->definition->type != kTypeMacro) continue;
        PartAttribute* fileAttr = FindAttribute(o, kAttrFile);
        if (!fileAttr) continue;
        // The parameters are collected first, because moving them while walking the list would
        // change the chain being followed. The attributes P1, FILE, X, P2 end up as FILE, P1, P2,
        // X: the parameters keep their order among themselves.
        std::vector<PartAttribute*> params;
        for (PartAttribute* a = static_cast<PartAttribute*>(o->attributes.first); a; a = a->Next())
            if (a->IsParameter()) params.push_back(a);
        PoolItem* after = fileAttr;
        for (PartAttribute* a : params) {
            // An attribute cannot be inserted behind itself, which would otherwise happen if FILE
            // itself counted as a parameter.
            if (a == after) continue;
            o->attributes.Unlink(a);
            o->attributes.InsertAfter(after, a);
            after = a;
        }
    }
}

// ---- shared with the older line-oriented files -------------------------------------------------

ComponentDef* ResolveComponentName(CircuitFile& file, const char* name, bool* placeholder) {
    return cfo_Resolve(file, name, placeholder);
}

// Gives a caller that writes its own records the same choice of attributes, macro values and line
// break handling as cfo_WriteAttributes. name and value are set only when it returns true.
bool AttributeForFile(CircuitFile& file, SchematicObject* o, PartAttribute* a, std::string* name, std::string* value) {
    if (!cfo_AttributeWritten(file, o, a)) return false;
    *name = a->Name();
    *value = a->Value();
    if (!file.AtLeast(kCirVersion700) && o->definition && o->definition->type == kTypeMacro && a->nameId == kAttrFile) {
        *name = "VALUE";
        *value = cfo_OldMacroValue(o, a->Value());
    }
    if (!file.AtLeast(kCirVersion800))
        for (char& c : *value)
            if (c == '\r' || c == '\n') c = ' ';
    return true;
}

// ---- installation ----------------------------------------------------------------------------------

void InstallCircuitObjectSections() {
    // Each routine serves both directions and asks the file whether it is being written.
    SetCircuitSectionRoutine(kSecComp, SerializeCompSection);
    SetCircuitSectionRoutine(kSecAttr, SerializeAttrSection);
    SetCircuitSectionRoutine(kSecWire, SerializeWireSection);
    SetCircuitSectionRoutine(kSecObject, SerializeObjectSection);
    SetCircuitSectionRoutine(kSecGridText, SerializeGridTextSection);
    // Flags use the grid text routine, which tells the two apart by the current section header.
    SetCircuitSectionRoutine(kSecFlag, SerializeGridTextSection);
}

/*
 * Converts component definitions between memory and the keyed text of a circuit file's compdef
 * sections. When writing, it walks the document's parts and emits one section for each distinct
 * definition. When reading, it fills a temporary definition from the key lines, compares it with
 * the loaded libraries, and either reuses a match or files a copy in the import library. The
 * CircuitFile carries the state between sections: the import library's index, the names added and
 * the rename table. The finishing call must therefore come after the last compdef section and
 * after the parts have looked up their renames, because it empties that table.
 */
#include "library/component_sections.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "core/chars.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/result.h"
#include "core/sectionfile.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "library/component_file.h"
#include "library/component_library.h"

namespace {

// Numbered names tried for a definition whose name is taken; more than this
// many look-alikes only come from a damaged file.
constexpr int kMaxImportSuffix = 10000;

// Parsing stops at the first character that is not part of a decimal number, so "12abc" gives 12
// and text without leading digits gives 0.
int cs_Int(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

int16_t cs_Short(const char* text) { return static_cast<int16_t>(cs_Int(text)); }

void cs_FourShorts(char* value, int16_t out[4]) {
    char* cursor = value;
    for (int i = 0; i < 4; ++i) out[i] = cs_Short(NextCommaField(cursor));
}

bool cs_IsMacroOrSubckt(int type) { return type == kTypeMacro || type == kTypeSubckt; }

// One "Pin" line into pin `i`: the quoted name, for named pins the quoted
// extra text and the kind letter, then the position and the name position.
int cs_ReadPin(ComponentDef* d, int i, char* value) {
    // The name is taken off the front of the line for every class, because the numbers follow it,
    // but it is stored only for the macro class.
    char name[kPinNameSize + 200];
    TakeQuotedField(name, sizeof name, value);
    if (d->ClassCode() == kClassMacro) {
        char extra[256] = "";
        const char* p = value;
        while (*p == ' ') ++p;
        // The extra text is optional, and an opening quote is what tells it from the kind letter,
        // which is written bare.
        if (cs_IsMacroOrSubckt(d->type) && *p == '"') TakeQuotedField(extra, sizeof extra, value);
        char* cursor = value;
        const char kind = NextCommaField(cursor)[0];
        // Drops the kind field by shifting the rest to the front of the buffer. Source and target
        // overlap, hence memmove, and the +1 carries the terminator along.
        std::memmove(value, cursor, std::strlen(cursor) + 1);
        if (int rc = d->SetPin(i, kind, name, extra[0] ? extra : nullptr)) return rc;
    }
    char* cursor = value;
    d->pins[i].x = cs_Short(NextCommaField(cursor));
    d->pins[i].y = cs_Short(NextCommaField(cursor));
    while (*cursor == ' ') ++cursor;
    // The name position is optional; when the line ends after the pin position, nameX and nameY
    // keep the values they had.
    if (*cursor) {
        d->pins[i].nameX = cs_Short(NextCommaField(cursor));
        d->pins[i].nameY = cs_Short(NextCommaField(cursor));
    }
    return 0;
}

void cs_WriteInts(SectionFile& file, const char* key, int a, int b, int c, int d) {
    char text[64];
    FormatBounded(text, sizeof text, "%d,%d,%d,%d", a, b, c, d);
    file.WriteKey(key, text);
}

void cs_WriteDouble(SectionFile& file, const char* key, double value) {
    char text[64];
    // Eight significant digits are kept, so 0.123456789 is written as 0.12345679 and does not read
    // back exactly.
    FormatBounded(text, sizeof text, "%.8g", value);
    file.WriteKey(key, text);
}

void cs_WritePin(SectionFile& file, const ComponentDef& d, int i) {
    char name[kPinNameSize];
    d.GetPinName(i, name, sizeof name);
    std::string text = "\"";
    text += name;
    text += '"';
    if (d.ClassCode() == kClassMacro) {
        if (cs_IsMacroOrSubckt(d.type) && d.PinHasExtraText(i)) {
            text += ",\"";
            text += d.PinExtraText(i);
            text += '"';
        }
        // The comma is written even when the pin has no kind letter. The reader always takes one
        // field here for this class, and without the empty field it would consume the x position
        // instead.
        text += ',';
        if (d.PinKind(i)) text += d.PinKind(i);
    }
    const ComponentPin& pin = d.pins[i];
    char numbers[64];
    FormatBounded(numbers, sizeof numbers, ",%d,%d", pin.x, pin.y);
    text += numbers;
    if (pin.nameX || pin.nameY) {
        FormatBounded(numbers, sizeof numbers, ",%d,%d", pin.nameX, pin.nameY);
        text += numbers;
    }
    file.WriteKey("Pin", text.c_str());
}

std::string cs_NameWithNumber(const char* name, int n) {
    char text[32];
    FormatBounded(text, sizeof text, "%d", n);
    return std::string(name) + text;
}

// The import library of this read: "import.cmp" of the program directory,
// registered on first need (read when it exists). Null when it cannot be.
ComponentLibrary* cs_ImportLibrary(CircuitFile& file) {
    // A negative index means this read has not needed the import library yet. Reading the existing
    // file has to come before AddLibrary, which would otherwise register an empty library under
    // that path.
    if (file.componentLibrary < 0) {
        EnsureImportLibrary();
        char path[kPathSize];
        MakeUserPath(path, kImportComponentLibrary);
        file.componentLibrary = AddLibrary(path);
    }
    return ComponentLibraryAt(file.componentLibrary);
}

// Whether the circuit's definition differs from a library's. A library
// definition without a shape counts as different, so that the circuit's copy
// (which may bring its shape) is kept; but while no shape library is loaded
// at all no definition has one, and the comparison goes by shape names alone.
int cs_Differ(const ComponentDef* read, const ComponentDef* library) {
    if (library->shapeLink || ShapeLibraryServices().FirstShape()) return DefinitionsDiffer(read, library);
    // Only the address of this byte matters: it serves as a non-null shape link, so that the copy
    // does not count as a definition without a shape. It must never be dereferenced as a Shape.
    static char unresolved;
    ComponentDef linked;
    // A copy that fails is reported as different, so the circuit's own definition is kept rather
    // than replaced by one that could not be compared.
    if (linked.CopyDefinition(*library, true)) return 1;
    linked.shapeLink = reinterpret_cast<Shape*>(&unresolved);
    const int differ = DefinitionsDiffer(read, &linked);
    // The false link has to go before the copy is destroyed at the end of the function, so that
    // its cleanup never meets a pointer that is not a shape.
    linked.shapeLink = nullptr;
    return differ;
}

void cs_AddRename(CircuitFile& file, const char* name, ComponentDef* definition) {
    file.importRenames.emplace_back(name, definition);
}

}  // namespace

// ---- one section -------------------------------------------------------------------------

void WriteCompDefKeys(SectionFile& file, const ComponentDef& d) {
    const ComponentType* row = d.TypeRow();
    file.WriteKey("Name", d.Name());
    file.WriteKey("Definition", row ? row->name : "");
    file.WriteKey("Shape", d.IsAutoMacro() ? kAutoMacroShapeName : d.ShapeName());
    // The written mark is working state of the running program, so it is masked out of the stored
    // value.
    file.WriteIntKey("Mask", d.mask & ~kDefWrittenMark);
    if (d.data1) file.WriteIntKey("Data1", d.data1);
    if (d.data2) file.WriteIntKey("Data2", d.data2);
    if (d.Memo()[0]) file.WriteKey("memo", d.Memo());
    cs_WriteInts(file, "Label Offset", d.labelOffsets[0].x, d.labelOffsets[0].y, d.labelOffsets[1].x,
                 d.labelOffsets[1].y);
    // A definition without a pin array is written with a count of 0, whatever pinCount says, so
    // the count always equals the number of Pin lines that follow.
    const int pins = d.pins ? d.pinCount : 0;
    file.WriteIntKey("PinCnt", pins);
    for (int i = 0; i < pins; ++i) cs_WritePin(file, d, i);
    if (d.IsAutoMacro()) cs_WriteInts(file, "AutoRect", d.autoRect[0], d.autoRect[1], d.autoRect[2], d.autoRect[3]);
    if (d.cost != 0) cs_WriteDouble(file, "Cost", d.cost);
    if (d.power != 0) cs_WriteDouble(file, "Power", d.power);
}

// Keys are compared in upper case and may be missing; an absent one leaves its field as the caller
// set it. Order matters for pins: PINCNT allocates them and the type decides how a PIN line is
// split, so both must precede the first PIN, as the writer arranges. The result is the file's
// error state.
int ReadCompDefKeys(SectionFile& file, int32_t version, ComponentDef* d, std::string* group) {
    d->groupId = 0;
    int pinsRead = 0;
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadKeyLine(key, value)) {
        if (!std::strcmp(key, "NAME")) {
            if (version == kCirVersion800) FixAnimatedSwitchName(value);
            d->SetName(value);
        } else if (!std::strcmp(key, "DEFINITION")) {
            if (version == kCirVersion800) FixAnimatedSwitchName(value);
            const int type = FindComponentType(value);
            // Rows without a name are never made by a library.
            if (type >= 0 && ComponentTypeTable[type].name[0]) d->type = type;
        } else if (!std::strcmp(key, "MASK")) {
            d->mask = static_cast<uint16_t>(cs_Int(value));
        } else if (!std::strcmp(key, "DATA1")) {
            d->data1 = cs_Short(value);
        } else if (!std::strcmp(key, "DATA2")) {
            d->data2 = cs_Short(value);
        } else if (!std::strcmp(key, "MEMO")) {
            d->SetMemo(value);
        } else if (!std::strcmp(key, "LABEL OFFSET")) {
            int16_t v[4];
            cs_FourShorts(value, v);
            d->labelOffsets[0] = {v[0], v[1]};
            d->labelOffsets[1] = {v[2], v[3]};
        } else if (!std::strcmp(key, "PINCNT")) {
            const int n = cs_Int(value);
            // A count outside 0 to 32767 is ignored, and the pins already there stay as they are.
            if (n < 0 || n > INT16_MAX) continue;
            d->ResizePins(0);
            if (n && d->ResizePins(n)) break;
            pinsRead = 0;
        } else if (!std::strcmp(key, "PIN")) {
            if (pinsRead < d->pinCount && d->pins) {
                if (cs_ReadPin(d, pinsRead, value) == kResultNoMemory) break;
            }
            // Counted even when the line was dropped, so surplus PIN lines beyond the announced
            // count are skipped without touching memory outside the array.
            ++pinsRead;
        } else if (!std::strcmp(key, "SHAPE")) {
            if (version == kCirVersion800) FixAnimatedSwitchName(value);
            // An alias match wins over a library shape of the same name. Without one, the name is
            // stored even if the lookup yields null, so the link can still be made later from the
            // name.
            if (Shape* imported = ShapeLibraryServices().FindShapeByAlias(value)) {
                d->shapeLink = nullptr;
                d->SetShapeLink(imported);
            } else {
                d->shapeName.Set(value);
                d->shapeLink = FindShapeForDefinition(value);
            }
        } else if (!std::strcmp(key, "AUTORECT")) {
            int16_t v[4];
            cs_FourShorts(value, v);
            d->SetAutoRect(v[0], v[1], v[2], v[3]);
        } else if (!std::strcmp(key, "COST")) {
            d->cost = std::strtod(value, nullptr);
        } else if (!std::strcmp(key, "POWER")) {
            d->power = std::strtod(value, nullptr);
        } else if (!std::strcmp(key, "GROUP") && group) {
            *group = value;
            for (char& c : *group)
                if (c == '\\') c = '\n';
        }
    }
    // Data1 is left out of the file when it is 0, so a missing line and a zero look alike here; a
    // four-pin N-port then gets 2.
    if (d->type == kTypeNPort && d->data1 == 0 && d->pinCount == 4) d->data1 = 2;
    return file.error;
}

// ---- the circuit file's sections -----------------------------------------------------------

ComponentDef* FindImportRename(CircuitFile& file, const char* name) {
    // The first matching entry wins, compared without case, and a null name is treated as an empty
    // one.
    for (auto& [read, definition] : file.importRenames)
        if (CompareNoCase(read.c_str(), name ? name : "") == 0) return definition;
    return nullptr;
}

// Returns a definition owned by a library, never d itself, so the caller may discard d afterwards.
// When no copy can be made, the result is the same-named library definition, or null if there was
// none.
ComponentDef* ImportEmbeddedDefinition(CircuitFile& file, ComponentDef* d) {
    const char* name = d->Name();
    ComponentDef* found = FindComponentByName(name, nullptr, true);
    if (!found && file.componentLibrary < 0) {
        EnsureImportLibrary();
        found = FindComponentByName(name, nullptr, true);
    }
    std::string newName;
    if (found) {
        if (!cs_Differ(d, found)) return found;
        EnsureImportLibrary();
        // Tries the name with 1, 2, 3 and so on appended. If "LM" and "LM1" are held by different
        // definitions and "LM2" is free, the copy becomes "LM2"; had "LM1" been equal, it would be
        // reused and only a rename recorded. This way, opening the same circuit again does not
        // pile up copies.
        for (int n = 1; n <= kMaxImportSuffix; ++n) {
            const std::string candidate = cs_NameWithNumber(name, n);
            ComponentDef* other = FindComponentByName(candidate.c_str());
            if (!other) {
                newName = candidate;
                break;
            }
            if (!cs_Differ(d, other)) {
                cs_AddRename(file, name, other);
                return other;
            }
        }
        if (newName.empty()) return found;
    }
    ComponentLibrary* library = cs_ImportLibrary(file);
    if (!library) return found;
    library->root.name = "Component";
    char base[kPathSize] = "";
    GetBaseName(base, file.path ? file.path : "");
    ComponentGroup* group = FindOrCreateGroupPath(library, (std::string("Import\n") + base).c_str());
    ComponentDef* added = library->AddCopy(*d);
    if (!added) return found;
    // The copy takes over d's whole mask, and a written mark in it would describe the circuit's
    // definition rather than this new one.
    added->mask &= static_cast<uint16_t>(~kDefWrittenMark);
    if (!newName.empty()) {
        added->SetName(newName.c_str());
        cs_AddRename(file, name, added);
    }
    const int entry = file.addedComponents.TokenCount();
    if (!file.addedComponents.Grow(entry + 2)) file.addedComponents.SetEntry(entry, added->Name(), static_cast<int>(std::strlen(added->Name())));
    // Without a group the definition is filed under -1, the id of the library's root.
    added->groupId = group ? group->id : -1;
    library->modified = true;
    return added;
}

int CompDefSectionIO(CircuitFile& file) {
    if (file.IsWriting()) {
        if (!file.AtLeast(kCirVersion700) || !file.document) return 0;
        std::unordered_set<const ComponentDef*> written;
        for (PoolItem* item = file.document->objects.first; item; item = item->next) {
            if (item->type == kPoolItemDead) continue;
            auto* object = static_cast<SchematicObject*>(item);
            const ComponentDef* d = object->objectKind == kObjectComponent ? object->definition : nullptr;
            // Stand-ins for missing parts carry nothing worth importing.
            if (!d || d == ComponentNotFound() || IsMissingComponentPlaceholder(d)) continue;
            // Parts share definitions by pointer, so ten resistors using one definition produce a
            // single section, placed where the first of them occurs.
            if (!written.insert(d).second) continue;
            file.WriteSectionHeader("compdef");
            WriteCompDefKeys(file, *d);
        }
        return file.error;
    }
    ComponentDef d;
    // This type remains if the section names no known definition type. A section without a name is
    // read to its end but not imported.
    d.type = kTypeNull;
    ReadCompDefKeys(file, file.version, &d, nullptr);
    if (!d.Memo()[0]) d.SetMemo("");
    if (d.Name()[0]) ImportEmbeddedDefinition(file, &d);
    return file.error;
}

void FinishCompDefImport(CircuitFile& file) {
    ComponentLibrary* library = ComponentLibraryAt(file.componentLibrary);
    // Both conditions are needed: the library may carry changes from elsewhere, and this read
    // saves it only if it added a definition itself.
    if (library && library->modified && file.addedComponents.TokenCount()) {
        library->BuildNameIndex();
        SaveComponentFile(library, kCmpVersionCurrent);
    }
    // Cleared whether or not anything was saved, since the entries belong to this read and point
    // at definitions the libraries own.
    file.importRenames.clear();
}

/*
 * Carries a new part from its name to a finished library entry. A working ComponentDef passes
 * through the steps: its name is checked, its pins are read from a .SUBCKT statement, a shape is
 * linked and the result is copied into a library. The pins must be in place before shapes are
 * listed or applied, because subcircuits are matched by pin names. The shape lists hold plain
 * pointers into the loaded libraries and own nothing.
 */
#include "library/addpart.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/chars.h"
#include "core/paths.h"
#include "core/result.h"
#include "core/textinput.h"
#include "document/component_defs.h"
#include "library/compimport.h"
#include "library/component_library.h"
#include "library/shapelib.h"

namespace {

// For a subcircuit the pin count and names must agree too, since a shape drawn for other pins
// would not fit; other types match on type alone.
bool ap_Like(const ComponentDef& d, const ComponentDef& working) {
    if (working.type == kTypeSubckt)
        return d.type == kTypeSubckt && d.pinCount == working.pinCount && d.SamePinNames(working);
    return d.type == working.type;
}

}  // namespace

bool TypeHasFile(int type) { return type == kTypeSubckt || type == kTypeMacro || HasModelType(type); }

int CheckNewComponentName(const char* name) {
    if (!name || !*name) return kMsgMustHaveName;
    return FindComponentByName(name) ? kMsgNameAlreadyUsed : 0;
}

// Returns 0 even when no subcircuit has that name, so callers must test for an empty statement; a
// nonzero code means the file could not be read.
int ReadSubcktStatement(const char* file, const char* name, std::string* statement) {
    statement->clear();
    char path[kPathSize];
    CopyTextBounded(path, file ? file : "", sizeof path);
    FindFileOnPaths(path, kPathLibrary);
    std::string text;
    if (const int code = ReadTextInput(path, &text); code != 0) return code;
    for (const std::string& s : SpiceStatements(text)) {
        if (s.empty() || s[0] != '.') continue;
        ComponentDef probe;
        probe.type = kTypeSubckt;
        std::string flat = s;
        // Joins continuation lines: the newline becomes a blank, then a plus after a blank does
        // too, so "1 2\n+ 3" ends up with the pins 1, 2 and 3 on one line.
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        for (size_t i = 0; i + 1 < flat.size(); ++i)
            if (flat[i] == ' ' && flat[i + 1] == '+') flat[i + 1] = ' ';
        // At exactly seven characters flat[7] is the terminator, which is not a space, so a bare
        // .SUBCKT is skipped, as is .SUBCKTX.
        if (CompareNoCaseN(flat.c_str(), ".SUBCKT", 7) != 0 || !isspace(static_cast<unsigned char>(flat[7]))) continue;
        if (probe.SetPinsFromSubcktLine(flat.c_str()) == 0 && CompareNoCase(probe.Name(), name) == 0) {
            *statement = flat;
            return 0;
        }
    }
    return 0;
}

int ApplyComponentFile(ComponentDef& working, const char* file, std::string* path) {
    // Old pins and data go first, so an empty file name returns 0 with a pinless definition and
    // leaves *path untouched.
    working.data1 = working.data2 = 0;
    working.ResizePins(0);
    char found[kPathSize];
    CopyTextBounded(found, file ? file : "", sizeof found);
    if (!found[0]) return 0;
    const int missing = FindFileOnPaths(found, kPathLibrary);
    *path = found;
    if (working.type == kTypeSubckt) {
        std::string statement;
        if (const int code = ReadSubcktStatement(found, working.Name(), &statement); code != 0) return code;
        // A file without the subcircuit leaves the definition without pins.
        if (!statement.empty()) return working.SetPinsFromSubcktLine(statement.c_str());
        return 0;
    }
    return missing;
}

// *preselected is also 0 when no row has the working shape. With like definitions using shapes A,
// B, A, C and C linked, the rows are A, B, C and the index is 2.
std::vector<ShapeChoice> LikeDefinitionShapes(const ComponentDef& working, int* preselected) {
    std::vector<ShapeChoice> rows;
    std::set<const Shape*> seen;
    *preselected = 0;
    for (int i = 0; i < ComponentLibraryCount(); ++i)
        for (ComponentDef* d = ComponentLibraryAt(i)->First(); d; d = d->Next()) {
            if (!d->shapeLink || d->IsAutoMacro() || seen.count(d->shapeLink) || !ap_Like(*d, working)) continue;
            // Marked only after the likeness test, so a shape first met on an unlike definition
            // can still be listed through a later one.
            seen.insert(d->shapeLink);
            if (d->shapeLink == working.shapeLink) *preselected = static_cast<int>(rows.size());
            rows.push_back({d->shapeLink, d});
        }
    return rows;
}

std::vector<ShapeChoice> AllShapeChoices() {
    std::vector<ShapeChoice> rows;
    std::set<const Shape*> seen;
    for (int i = 0; i < ComponentLibraryCount(); ++i)
        for (ComponentDef* d = ComponentLibraryAt(i)->First(); d; d = d->Next())
            if (d->shapeLink && !d->IsAutoMacro() && seen.insert(d->shapeLink).second)
                rows.push_back({d->shapeLink, d});
    // Shapes no listed definition uses follow with a null definition; names containing a dot are
    // left out.
    for (int i = 0; i < ShapeLibraries().Count(); ++i)
        for (const auto& shape : ShapeLibraries().At(i)->shapes)
            if (!seen.count(shape.get()) && shape->name.find('.') == std::string::npos) {
                seen.insert(shape.get());
                rows.push_back({shape.get(), nullptr});
            }
    return rows;
}

void ApplyShapeChoice(ComponentDef& working, Shape* shape) {
    Shape* placeholder = ShapeLibraryServices().PlaceholderShape();
    working.SetShapeLink(shape ? shape : placeholder);
    if (!shape || ComponentLibraryCount() == 0) return;
    // The first subcircuit in the first library with this shape and the same pin names supplies
    // the pin layout and label positions.
    for (ComponentDef* d = ComponentLibraryAt(0)->First(); d; d = d->Next())
        if (d->type == kTypeSubckt && d->type == working.type && d->shapeLink == shape && d->SamePinNames(working)) {
            working.CopyPinsFrom(*d);
            working.labelOffsets[0] = d->labelOffsets[0];
            working.labelOffsets[1] = d->labelOffsets[1];
            return;
        }
}

ComponentDef* AddWizardPart(ComponentLibrary& library, const ComponentGroup* group, const ComponentDef& working) {
    ComponentDef* d = library.AddCopy(working);
    if (!d) return nullptr;
    // -1 stands for no group, and also for a group without a parent.
    d->groupId = static_cast<int16_t>(group && group->parent ? group->id : -1);
    if (d->pinCount == 0 && ComponentLibraryCount() > 0 && d->shapeLink) {
        for (ComponentDef* other = ComponentLibraryAt(0)->First(); other; other = other->Next()) {
            if (other == d || other->shapeLink != d->shapeLink || other->pinCount == 0) continue;
            const ComponentType* row = d->TypeRow();
            if (!row || row->pinCount < 0) {
                d->CopyPinsFrom(*other);
            } else {
                // A fixed count: the first pins of the like definition.
                const int n = std::min<int>(row->pinCount, other->pinCount);
                // With a fixed count of 3, a like definition of 5 pins gives its first 3; one of 2
                // pins fills only the first 2.
                if (d->ResizePins(row->pinCount) == 0)
                    for (int i = 0; i < n; ++i) {
                        d->pins[i].x = other->pins[i].x;
                        d->pins[i].y = other->pins[i].y;
                        d->pins[i].nameX = other->pins[i].nameX;
                        d->pins[i].nameY = other->pins[i].nameY;
                        // The first character is dropped; the test for empty text keeps text + 1
                        // from stepping past the terminator.
                        const char* text = other->PinText(i);
                        d->SetPin(i, other->PinKind(i), text[0] ? text + 1 : "", nullptr);
                    }
            }
            d->labelOffsets[0] = other->labelOffsets[0];
            d->labelOffsets[1] = other->labelOffsets[1];
            break;
        }
    }
    // Still pinless here means no like definition supplied pins, so the type decides them. The
    // stimulus count below must follow, as it stores the final number.
    if (d->pinCount == 0) d->FitPinsToType(true);
    if (d->type == kTypeStim) d->data2 = d->pinCount;
    library.modified = true;
    return d;
}

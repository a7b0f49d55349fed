/*
 * Builds a delimited listing as one string in memory and only then writes it to disk and asks for
 * a text window on it. The header and the rows test the same option flags in the same order, and
 * that is what keeps titles above their values. A listing either walks a group tree in library
 * order or takes the whole library sorted by name. Apart from that, a cost and power change goes
 * through the loaded libraries and marks those it writes to as modified.
 */
#include "library/partslist.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/chars.h"
#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/filestream.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/component_defs.h"
#include "library/component_library.h"

namespace {

constexpr int kTextDocumentKind = 2;

// Spaces leave the switch by break, so a value outside the enumeration gives a space as well.
char pl_Delimiter(const PartsListOptions& o) {
    switch (o.delimiter) {
    case PartsListOptions::kTabs: return '\t';
    case PartsListOptions::kSemicolon: return ';';
    case PartsListOptions::kCommas: return ',';
    case PartsListOptions::kSpaces: break;
    }
    return ' ';
}

void pl_Qualified(std::string& out, const PartsListOptions& o, const char* text) {
    // A zero character stands for no qualifier, and both tests below then add nothing around the
    // text.
    const char q = o.qualifier == PartsListOptions::kDoubleQuotes   ? '"'
                   : o.qualifier == PartsListOptions::kSingleQuotes ? '\''
                                                                    : '\0';
    if (q) out += q;
    out += text;
    if (q) out += q;
}

void pl_Number(std::string& out, double value) {
    char buffer[64];
    // %g keeps six significant digits and drops trailing zeros: 0.250 is written as 0.25 and
    // 1234567 as 1.23457e+06.
    snprintf(buffer, sizeof buffer, "%g", value);
    out += buffer;
}

// The order decides: an auto macro gets the fixed name even when it has a shape link, and a link
// that yields no name falls back to the definition's own shape name.
const char* pl_ShapeName(const ComponentDef& d) {
    if (d.IsAutoMacro()) return kAutoMacroShapeName;
    if (d.shapeLink) {
        const char* name = ShapeLibraryServices().ShapeName(d.shapeLink);
        if (name) return name;
    }
    return d.ShapeName();
}

// Columns always go Shape, Definition, Cost, Power, Memo.
void pl_Header(std::string& out, const PartsListOptions& o) {
    const char delimiter = pl_Delimiter(o);
    pl_Qualified(out, o, "Name");
    // The comma operator puts the delimiter and the title under one if. With commas, double
    // quotes, shape and cost, the line is "Name","Shape",Cost; number columns go without
    // qualifiers here and in the rows.
    if (o.shape) out += delimiter, pl_Qualified(out, o, "Shape");
    if (o.definition) out += delimiter, pl_Qualified(out, o, "Definition");
    if (o.cost) out += delimiter, out += "Cost";
    if (o.power) out += delimiter, out += "Power";
    if (o.memo) out += delimiter, pl_Qualified(out, o, "Memo");
    out += '\n';
}

void pl_Row(std::string& out, const PartsListOptions& o, const ComponentDef& d) {
    const char delimiter = pl_Delimiter(o);
    pl_Qualified(out, o, d.Name());
    if (o.shape) out += delimiter, pl_Qualified(out, o, pl_ShapeName(d));
    if (o.definition) {
        const ComponentType* row = d.TypeRow();
        // A missing type row or name still writes an empty field, so the later columns keep their
        // places.
        out += delimiter, pl_Qualified(out, o, row && row->name ? row->name : "");
    }
    if (o.cost) out += delimiter, pl_Number(out, d.cost);
    if (o.power) out += delimiter, pl_Number(out, d.power);
    if (o.memo) out += delimiter, pl_Qualified(out, o, d.Memo());
    out += '\n';
}

// Writes the group's heading and definitions, then calls itself for each child, so a parent comes
// before its sub-groups. A group with an empty path gets no heading.
void pl_Group(std::string& out, const PartsListOptions& o, ComponentLibrary& library, const ComponentGroup& group) {
    const std::string path = group.GroupPathText("");
    if (!path.empty()) {
        out += '\n';
        pl_Qualified(out, o, path.c_str());
        out += '\n';
    }
    // Definitions directly under the root carry group id -1, so a group without a parent is
    // matched by -1 and not by its own id.
    const int groupId = group.parent ? group.id : -1;
    for (ComponentDef* d = library.First(); d; d = d->Next())
        if (d->groupId == groupId) pl_Row(out, o, *d);
    for (const auto& child : group.children) pl_Group(out, o, library, *child);
}

}  // namespace

PartsListOptions& PartsListSettings() {
    static PartsListOptions settings;
    return settings;
}

std::string FormatPartsList(ComponentLibrary& library, const ComponentGroup* group, const PartsListOptions& options) {
    std::string out;
    pl_Header(out, options);
    // With selectedGroupOnly set but no group given, the whole library is listed.
    if (options.selectedGroupOnly && group) {
        pl_Group(out, options, library, *group);
        return out;
    }
    // A sorted copy: the library's own name index serves lookups and stays as
    // it is.
    std::vector<const ComponentDef*> sorted;
    for (const ComponentDef* d = library.First(); d; d = d->Next()) sorted.push_back(d);
    // The stable sort keeps names that compare equal in library order, so repeated listings come
    // out the same.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ComponentDef* a, const ComponentDef* b) {
        return CompareNoCase(a->Name(), b->Name()) < 0;
    });
    for (const ComponentDef* d : sorted) pl_Row(out, options, *d);
    return out;
}

int WritePartsList(ComponentLibrary& library, const ComponentGroup* group, const PartsListOptions& options,
                   const char* path) {
    if (!path || !*path) {
        Reporter().Report(Message(kResultNoFileName));
        return kResultShown;
    }
    BusyCursor busy;
    const std::string text = FormatPartsList(library, group, options);
    // kResultShown means the user has already seen the failure, so it is not reported a second
    // time; other codes are reported here with the path.
    if (const int code = ReplaceFileContents(path, text); code != 0) {
        if (code != kResultShown) Reporter().Report(Message(code).Args(path));
        return kResultShown;
    }
    const int code = DocumentOpener().OpenFileOfKind(path, kTextDocumentKind);
    // Without a text window the written file is the whole answer.
    return code == kResultNotBuilt ? 0 : code;
}

bool IsListedComponentType(int type) {
    const ComponentType* row = GetComponentType(type);
    return row && row->name && row->name[0] && !(row->digitalFlags & kDigArrayGate);
}

bool SetCostAndPower(const CostPowerChange& change) {
    // Nothing is touched unless a value is chosen and the type is valid; a default
    // CostPowerChange, with type -1 and neither flag set, returns false.
    if ((!change.setCost && !change.setPower) || !IsValidComponentType(change.type)) return false;
    bool changed = false;
    for (int i = 0; i < ComponentLibraryCount(); ++i) {
        ComponentLibrary* library = ComponentLibraryAt(i);
        for (ComponentDef* d = library->First(); d; d = d->Next()) {
            if (d->type != change.type) continue;
            bool written = false;
            // The zero test is made for each value by itself: with onlyZero, a definition of cost
            // 0 and power 5 takes the new cost and keeps power 5.
            if (change.setCost && (!change.onlyZero || d->cost == 0)) {
                d->cost = change.cost;
                written = true;
            }
            if (change.setPower && (!change.onlyZero || d->power == 0)) {
                d->power = change.power;
                written = true;
            }
            // The library is saved with the others when the program ends.
            if (written) changed = library->modified = true;
        }
    }
    return changed;
}

/*
 * Replaces the selected box of a schematic page by a single macro part and writes what the box
 * held to a circuit file of its own. MakeMacro numbers the source circuit, keeps a snapshot and an
 * undo step, and runs mm_Make, which moves the objects, finds the pins where the two circuits
 * meet, fills the library definition, places the part and saves both files. An mm_Run carries the
 * circuits, box and pins through these steps. A nonzero code on the way makes MakeMacro put
 * circuit and definition back. The dialogs supply the file name and settle pin names.
 */
#include "schematic/makemacro.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "core/chars.h"
#include "core/cmdline.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/edit.h"
#include "document/nodes.h"
#include "document/pages.h"
#include "document/partnames.h"
#include "document/parts.h"
#include "document/undo.h"
#include "library/component_file.h"
#include "library/component_library.h"
#include "library/pinbox.h"
#include "platform/ui/commondlg.h"
#include "platform/dialog.h"
#include "schematic/boxops.h"
#include "schematic/cirview.h"
#include "schematic/move.h"
#include "schematic/wires.h"
#include "shell/report.h"

namespace {

constexpr const char* kMmLibrary = "Macro.cmp";
constexpr const char* kMmGroup = "Macros";
constexpr int kMmFileEdit = 115, kMmBrowse = 1363, kMmNames = 100;
constexpr unsigned kMmDialogId = 17224, kMmPinDialogId = 17226;

const MessageRow kMmMessages[] = {
    {kMsgWireOnMacroBoundary, "%ECircuit wire can't be coincident with a macro box boundary."},
    {kMsgOverwriteMacroComponent,
     "%WYou are attempting to create a macro by the name of %s,\nand there is already a component of that name in the "
     "library.\nDo you want to overwrite it?"},
    {kMsgMacroBoxTooSmall, "%ESelect Box to Small."},
    {kMsgMacroSameAsSource, "%EMacro file name can't be same as source file name."},
};

// Tests the four edge lines without regard to their ends, so a point beyond a corner on a
// prolonged edge passes too.
bool mm_OnEdge(const platform::Rect& box, int x, int y) {
    return x == box.left || x == box.right || y == box.top || y == box.bottom;
}
bool mm_OnOrOutside(const platform::Rect& box, int x, int y) {
    return x <= box.left || x >= box.right || y <= box.top || y >= box.bottom;
}

// text is a grid text of the macro circuit and gives the pin's place and name. The index in
// mm_Run::pins becomes the pin number of the definition.
struct mm_Pin {
    GridTextObject* text;
    bool digital;
};

// The box is a copy, so it keeps its value when the document's selection is cleared. chooser may
// be null; several names for one node then leave the pin without any.
struct mm_Run {
    CCirDoc* source;
    CCirDoc* macro;
    platform::Rect box;
    int page;
    MacroPinNameChooser* chooser;
    std::vector<mm_Pin> pins;
};

// A pin where the macro circuit meets the outside: not at an inner junction,
// and, when nothing of the source circuit connects there, only on the box.
int mm_AddPin(mm_Run& run, int x, int y, int node, bool digital) {
    // More than one connection in the macro circuit means the point is already joined there and
    // needs no pin.
    if (CountConnectionsAt(run.macro, x, y, 0) > 1) return 0;
    if (CountConnectionsAt(run.source, x, y, run.page) == 0 && !mm_OnEdge(run.box, x, y)) return 0;
    // One point gives one pin. The first candidate wins, and its digital flag with it.
    for (const mm_Pin& p : run.pins)
        if (p.text->x == x && p.text->y == y) return 0;
    GridTextObject* text = run.macro->NewGridText();
    if (!text) return kResultNoMemory;
    text->x = x;
    text->y = y;
    text->page = 0;
    // The pin is listed before its name is known; one that leaves here nameless is named by
    // mm_CollectPins.
    run.pins.push_back({text, digital});
    if (node == -1) return 0;
    std::vector<GridTextObject*> names;
    for (PoolItem* item = run.source->gridTexts.first; item; item = item->next) {
        auto* t = static_cast<GridTextObject*>(item);
        if (t->page == run.page && (t->flags & kGridTextNamesNode) && t->node == node && t->text) names.push_back(t);
    }
    // One name is taken as it is, several go to the chooser, and none, or a chooser that answers
    // null, leaves the text empty.
    GridTextObject* chosen = names.size() == 1                 ? names[0]
                             : names.size() > 1 && run.chooser ? run.chooser->Choose(names)
                                                               : nullptr;
    if (chosen) {
        SetString(&text->text, chosen->text);
        // The pin's text takes over the name. Left selected, the original would also be copied
        // into the macro by mm_Make and name the node twice.
        chosen->state &= static_cast<uint8_t>(~kObjectSelected);
    }
    text->UpdateNodeNameFlag();
    return 0;
}

// Moves the boxed components, graphics and wire pieces into the macro circuit.
int mm_MoveObjects(mm_Run& run) {
    const platform::Rect& box = run.box;
    // The list's end is fixed before the loop: outside pieces of split wires are added to the same
    // list while it runs, and need no visit.
    PoolItem* const last = run.source->objects.last;
    for (PoolItem* item = run.source->objects.first; item;) {
        PoolItem* next = item == last ? nullptr : item->next;
        auto* o = static_cast<SchematicObject*>(item);
        if (item->type == kPoolItemDead || o->page != run.page || !o->IsSelected()) {
            item = next;
            continue;
        }
        if (o->IsWire()) {
            const bool vertical = o->x1 == o->x2, horizontal = o->y1 == o->y2;
            // A wire lying along an edge is neither inside nor outside. Returning here leaves
            // earlier objects already moved, which MakeMacro undoes.
            if ((vertical && (o->x1 == box.left || o->x1 == box.right)) ||
                (horizontal && (o->y1 == box.top || o->y1 == box.bottom)))
                return kMsgWireOnMacroBoundary;
            platform::Rect first{}, second{};
            // first and second receive the pieces outside the box. A count of 0 means the whole
            // wire is inside; a negative one leaves the wire where it is.
            const int pieces = CutWireAtBox(o, box, &first, &second);
            if (pieces < 0) {
                item = next;
                continue;
            }
            SchematicObject* copy = run.macro->NewSchematicObject();
            if (!copy || CopyComponentRecord(copy, o) != 0) return kResultNoMemory;
            copy->page = 0;
            copy->state = 0;
            // copy becomes the inside piece. For a box from x 10 to 20, a wire from 0 to 15 has
            // the outside piece 0 to 10, so copy runs from 10 to 15; a wire from 0 to 30 has 0 to
            // 10 and 20 to 30, which leaves 10 to 20.
            if (pieces == 1 && !(first.left == o->x1 && first.top == o->y1)) {
                copy->x2 = first.left, copy->y2 = first.top;  // the outside piece ends the wire
            } else if (pieces == 1) {
                copy->x1 = first.right, copy->y1 = first.bottom;
            } else if (pieces == 2) {
                copy->x1 = first.right, copy->y1 = first.bottom;
                copy->x2 = second.left, copy->y2 = second.top;
            }
            if (pieces == 0) {
                run.source->objects.Delete(item);
            } else {
                // The outside pieces stay in the source circuit.
                o->x1 = first.left, o->y1 = first.top, o->x2 = first.right, o->y2 = first.bottom;
                // Deselected before rest is copied from it, so both outside pieces end up
                // unselected.
                o->state &= static_cast<uint8_t>(~kObjectSelected);
                if (pieces == 2) {
                    SchematicObject* rest = run.source->NewSchematicObject();
                    if (!rest || CopyComponentRecord(rest, o) != 0) return kResultNoMemory;
                    rest->x1 = second.left, rest->y1 = second.top, rest->x2 = second.right, rest->y2 = second.bottom;
                }
            }
        } else {
            SchematicObject* copy = run.macro->NewSchematicObject();
            if (!copy || CopyComponentRecord(copy, o) != 0) return kResultNoMemory;
            copy->page = 0;
            copy->state = 0;
            run.source->objects.Delete(item);
        }
        item = next;
    }
    return 0;
}

// Node numbers are the source circuit's, which the moved records carry.
int mm_CollectPins(mm_Run& run) {
    struct Candidate {
        int x, y, node;
        bool digital;
    };
    // Component pins are collected before wire ends, and the pins of the macro are numbered in
    // that order.
    std::vector<Candidate> candidates;
    const platform::Rect& box = run.box;
    for (PoolItem* item = run.macro->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (!o->IsComponent() || !o->definition) continue;
        const int count = std::min<int>(GetComponentPinCount(o), o->definition->pinCount);
        for (int i = 0; i < count; ++i) {
            const SchPoint p = GetPinPosition(o, i);
            if (!mm_OnOrOutside(box, p.x, p.y)) continue;
            // The source circuit numbered this pin's node before the move.
            const int node = o->pinNodes && i < o->pinCount ? o->pinNodes[i] : -1;
            candidates.push_back({p.x, p.y, node, IsDigitalPin(o, i) != 0});
        }
    }
    for (PoolItem* item = run.macro->objects.first; item; item = item->next) {
        auto* w = static_cast<SchematicObject*>(item);
        if (!w->IsWire()) continue;
        const bool end1 = mm_OnEdge(box, w->x1, w->y1), end2 = mm_OnEdge(box, w->x2, w->y2);
        if (!end1 && !end2) continue;
        // (x, y) is the end on the box and becomes the pin; (ox, oy) is the far end.
        const int x = end2 ? w->x2 : w->x1, y = end2 ? w->y2 : w->y1;
        const int ox = end2 ? w->x1 : w->x2, oy = end2 ? w->y1 : w->y2;
        bool digital = false;
        // A wire end has no signal kind of its own, so it is digital when a component pin at the
        // far end is; with no pin there it counts as analog.
        for (PoolItem* p = run.macro->objects.first; p; p = p->next) {
            auto* o = static_cast<SchematicObject*>(p);
            if (!o->IsComponent()) continue;
            for (int i = 0; i < GetComponentPinCount(o); ++i) {
                const SchPoint at = GetPinPosition(o, i);
                if (at.x == ox && at.y == oy) digital = IsDigitalPin(o, i) != 0;
            }
        }
        candidates.push_back({x, y, w->wireNode, digital});
    }
    for (const Candidate& c : candidates)
        if (const int code = mm_AddPin(run, c.x, c.y, c.node, c.digital); code != 0) return code;
    // Pins without a node name get "Pin<n>"; a name another pin has is dropped.
    int counter = 1;
    for (size_t i = 0; i < run.pins.size(); ++i) {
        GridTextObject* t = run.pins[i].text;
        // With two pins called OUT, the first finds its twin, loses the name, counter goes to 2
        // and it becomes "Pin2"; the second has no twin any more and keeps OUT. The loop repeats
        // because the made name can itself belong to another pin. The counter also moves on for
        // pins that have names, so numbers can be skipped.
        for (;;) {
            if (!t->text || !*t->text) {
                char name[32];
                snprintf(name, sizeof name, "Pin%d", counter);
                SetString(&t->text, name);
            }
            bool twin = false;
            for (size_t j = 0; j < run.pins.size() && !twin; ++j)
                twin = j != i && run.pins[j].text->text && CompareNoCase(run.pins[j].text->text, t->text) == 0;
            if (!twin) break;
            SetString(&t->text, "");
            ++counter;
        }
        ++counter;
        t->UpdateNodeNameFlag();
    }
    return 0;
}

ComponentDef* mm_Definition(const char* name, ComponentDef* existing, size_t pinCount, int* code) {
    ComponentDef* d = existing;
    if (d) {
        // The group is carried over Clear, so an overwritten macro stays in the group it was in.
        const int16_t group = d->groupId;
        d->Clear();
        d->groupId = group;
    } else {
        // A new definition goes into the group "Macros" of Macro.cmp, which FindOrAddChildGroup
        // adds when needed.
        const int index = GetLibraryForFile(kMmLibrary);
        ComponentLibrary* library = index >= 0 ? ComponentLibraryAt(index) : nullptr;
        ComponentGroup* group = library ? FindOrAddChildGroup(&library->root, kMmGroup) : nullptr;
        d = library && group ? library->AddNew() : nullptr;
        if (!d) {
            *code = kResultNoMemory;
            return nullptr;
        }
        d->groupId = group->id;
    }
    d->labelOffsets[0] = LabelOffset{24, 24};
    d->labelOffsets[1] = LabelOffset{-24, 24};
    d->SetName(name);
    d->SetMemo("");
    d->mask |= kDefCopyNameToAttribute;
    d->type = kTypeMacro;
    d->SetShapeLink(AutoMacroShape());
    // The pin slots must exist before mm_Make fills them and writes their positions.
    if (d->ResizePins(static_cast<int>(pinCount)) != 0) *code = kResultNoMemory;
    return d;
}

// The .MODEL and .DEFINE statements outside .SUBCKT blocks of the text pages,
// and the boxed-out grid texts that hold one.
void mm_CopyStatements(mm_Run& run) {
    std::string kept;
    for (int page = 0; page < run.source->PageCount(); ++page) {
        if (run.source->PageKind(page) != kPageText) continue;
        char* text = CopyTextPageText(run.source, page);
        if (!text) continue;
        // Both start afresh on each text page, so an open .SUBCKT does not reach into the next
        // one.
        int depth = 0;
        std::string statement;
        // Runs on a complete statement, when the next one starts or the page ends. depth counts
        // nested blocks, so a .MODEL between .SUBCKT and its .ENDS is left out.
        auto flush = [&] {
            if (statement.empty() || statement[0] != '.') return;
            if (CompareNoCaseN(statement.c_str(), ".SUBCKT", 7) == 0)
                ++depth;
            else if (CompareNoCaseN(statement.c_str(), ".ENDS", 5) == 0)
                --depth;
            else if (depth <= 0 && (CompareNoCaseN(statement.c_str(), ".MODEL", 6) == 0 ||
                                    CompareNoCaseN(statement.c_str(), ".DEFINE", 7) == 0))
                kept += statement + "\r\n";
        };
        for (const char* line = text; *line;) {
            const char* end = strpbrk(line, "\r\n");
            std::string one(line, end ? static_cast<size_t>(end - line) : strlen(line));
            // A line that starts with "+" continues the statement, so the statement can be judged
            // only when a line without it arrives.
            if (!one.empty() && one[0] == '+') {
                statement += "\r\n" + one;
            } else {
                flush();
                statement = one;
            }
            if (!end) break;
            // CR LF counts as one line end; taking it as two would yield an empty line and flush
            // the statement before its "+" lines.
            line = end + ((end[0] == '\r' && end[1] == '\n') ? 2 : 1);
        }
        flush();
        FreeString(&text);
    }
    const int textPage = run.macro->GetTextPageIndex();
    if (!kept.empty() && textPage >= 0) StoreTextPageText(run.macro, textPage, kept.c_str());
    for (PoolItem* item = run.source->gridTexts.first; item; item = item->next) {
        auto* t = static_cast<GridTextObject*>(item);
        // Selected texts were copied into the macro by the loop in mm_Make already.
        if (t->IsSelected() || !t->text) continue;
        if (CompareNoCaseN(t->text, ".MODEL", 6) != 0 && CompareNoCaseN(t->text, ".DEFINE", 7) != 0) continue;
        GridTextObject* copy = run.macro->NewGridText();
        if (copy && CopyTextRecord(copy, t) == 0) copy->page = 0;
    }
}

// `made` is a definition this run added; `replaced` one it reset, whose former
// content `former` keeps for a failed run.
int mm_Make(CCirDoc* doc, const char* fileName, MacroPinNameChooser* chooser, ComponentDef** made,
            ComponentDef** replaced, ComponentDef* former) {
    char path[kPathSize];
    if (const int code = ResolveMacroFileName(path, fileName); code != 0) return code;
    // Saving would otherwise overwrite the source circuit's own file.
    if (doc->PathName() && CompareNoCase(path, doc->PathName()) == 0) return kMsgMacroSameAsSource;
    char name[kPathSize] = "";
    GetBaseName(name, path);
    ComponentDef* existing = FindComponentByName(name);
    if (!existing) {
        // After Macro.cmp has been asked for, the name may be found in it, so the search is
        // repeated.
        GetLibraryForFile(kMmLibrary);
        existing = FindComponentByName(name);
    }
    // Asked before anything moves. A refusal returns kResultShown, for which MakeMacroFromBox
    // shows no further message.
    if (existing &&
        Reporter().Report(
            Message(kMsgOverwriteMacroComponent).Args(name).Style(mbstyle::YesNo | mbstyle::IconQuestion)) !=
            platform::dlgid::Yes)
        return kResultShown;

    std::unique_ptr<CCirDoc> macro = std::make_unique<CCirDoc>();
    mm_Run run{doc, macro.get(), doc->selectBox, EditPage(doc), chooser, {}};
    if (const int code = mm_MoveObjects(run); code != 0) return code;
    if (const int code = mm_CollectPins(run); code != 0) return code;

    // The part that takes the box's place, and the definition it shows.
    const platform::Rect& box = run.box;
    // The symbol's rectangle, relative to the box. A side that carries pins is drawn in by 2: a
    // box 10 wide with pins left and right gets 2 to 8, and one 4 wide gets 2 to 2, which has no
    // width and is refused.
    platform::Rect rect{0, 0, box.right - box.left, box.bottom - box.top};
    for (const mm_Pin& p : run.pins) {
        if (p.text->x <= box.left) rect.left = 2;
        if (p.text->x >= box.right) rect.right = box.right - box.left - 2;
        if (p.text->y <= box.top) rect.top = 2;
        if (p.text->y >= box.bottom) rect.bottom = box.bottom - box.top - 2;
    }
    if (rect.right - rect.left <= 0 || rect.bottom - rect.top <= 0) return kMsgMacroBoxTooSmall;
    int code = 0;
    // former must hold the old content before mm_Definition clears it; *replaced is set only once
    // that copy exists, so a rollback never restores from an empty one.
    if (existing) {
        if (former->CopyDefinition(*existing, true) != 0) return kResultNoMemory;
        *replaced = existing;
    }
    ComponentDef* d = mm_Definition(name, existing, run.pins.size(), &code);
    if (!d || code) return code ? code : kResultNoMemory;
    if (!existing) *made = d;
    for (size_t i = 0; i < run.pins.size(); ++i) {
        const int index = static_cast<int>(i);
        if (d->SetPin(index, run.pins[i].digital ? 'd' : 'a', run.pins[i].text->text, nullptr) != 0)
            return kResultNoMemory;
        // Pin positions are relative to the box corner, where the part is placed below, so each
        // pin lands on its old point: a pin at 25 in a box from 10 gets x 15, and 10 + 15 is 25
        // again.
        d->pins[i].x = static_cast<int16_t>(run.pins[i].text->x - box.left);
        d->pins[i].y = static_cast<int16_t>(run.pins[i].text->y - box.top);
    }
    d->SetAutoRect(rect.left, rect.top, rect.right, rect.bottom);

    SchematicObject* part = doc->NewSchematicObject();
    if (!part) return kResultNoMemory;
    part->objectKind = kObjectComponent;
    part->definition = d;
    part->x1 = part->x2 = box.left;
    part->y1 = part->y2 = box.top;
    part->page = run.page;
    if (!BuildPinBox(part) || SetNewPartDefaults(doc, part, nullptr, nullptr, nullptr, nullptr, nullptr, d, 0) != 0)
        return kResultNoMemory;
    char file[kPathSize] = "";
    GetFileName(file, path);
    if (!SetAttribute(doc, part, kAttrFile, file) || !doc->AssignNextPartName(part)) return kResultNoMemory;
    part->LayoutAttributeTexts();

    // Grid texts: the boxed ones go with the circuit, those strictly inside leave the source.
    for (PoolItem* item = doc->gridTexts.first; item;) {
        PoolItem* next = item->next;
        auto* t = static_cast<GridTextObject*>(item);
        if (t->page == run.page && t->IsSelected()) {
            GridTextObject* copy = macro->NewGridText();
            if (!copy || CopyTextRecord(copy, t) != 0) return kResultNoMemory;
            copy->page = 0;
            copy->state = 0;
        }
        // A selected text lying on the border is thus copied to the macro and stays in the source
        // as well.
        if (t->page == run.page && t->x > box.left && t->x < box.right && t->y > box.top && t->y < box.bottom)
            doc->gridTexts.Delete(item);
        item = next;
    }
    mm_CopyStatements(run);

    // The macro circuit from grid (6, 6), titled, numbered and written.
    KeepCircuitInRange(macro.get(), 0, false);
    for (PoolItem* item = macro->gridTexts.first; item; item = item->next)
        static_cast<GridTextObject*>(item)->state = 0;
    if (GridTextObject* title = macro->NewGridText()) {
        char stamp[64] = "";
        const time_t now = time(nullptr);
        strftime(stamp, sizeof stamp, "%m/%d/%Y %H:%M:%S", localtime(&now));
        std::string text = std::string(name) + " Macro\r\nCreated on " + stamp;
        SetString(&title->text, text.c_str());
        title->x = 1;
        title->y = 2;
        title->page = 0;
    }
    // The macro gets numbers of its own here; until now its records carried the source circuit's.
    NumberNodes(macro.get());
    // The circuit first: a library written for a macro that failed to save
    // would name a file that is not there.
    if (const int saved = SaveCircuitFile(macro.get(), path, kCirVersion801); saved != 0) return saved;
    ComponentLibrary* library = LibraryOfDefinition(d);
    if (library) {
        library->modified = true;
        if (const int saved = SaveComponentFile(library, kCmpVersionCurrent); saved != 0) return saved;
        library->BuildNameIndex();
    }
    // The steps from here on report no failure, so the selection goes only when the macro is
    // complete.
    doc->ClearBox();
    doc->OnObjectsChanged();
    MarkRewireNeeded(doc);
    return 0;
}

}  // namespace

void RegisterMakeMacroMessages() { RegisterMessages(kMmMessages, static_cast<int>(std::size(kMmMessages))); }

// A document without a path name gives "Macro.MAC", one called "amp.cir" gives "amp.MAC"; both are
// completed with the library path.
std::string DefaultMacroFileName(const CCirDoc* document) {
    char name[kPathSize] = "";
    GetBaseName(name, document && document->PathName() ? document->PathName() : "");
    if (!name[0]) CopyTextBounded(name, "Macro", sizeof name);
    ChangeExtension(name, "MAC", sizeof name);
    CompleteFilePath(name, kPathLibrary);
    return name;
}

int MakeMacro(CCirDoc* doc, const char* fileName, MacroPinNameChooser* chooser) {
    // A left side of -1 means no box. Both early returns give 0, the same as success.
    if (!doc || doc->selectBox.left == -1) return 0;
    const int page = EditPage(doc);
    bool any = false;
    for (PoolItem* item = doc->objects.first; item && !any; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        any = o->page == page && o->IsSelected();
    }
    if (!any) return 0;
    // Pins are named from the source circuit's node numbers, window or not.
    if (const int code = NumberNodes(doc); code != 0) return code;
    // Numbering has just been done, and the moved records must keep these numbers until the pins
    // are named.
    doc->needsNumbering = 0;
    // A snapshot of our own restores a failed run when the circuit keeps no
    // undo history (no window).
    CircuitUndoEntry snapshot;
    if (CopyObjectLists(*doc, &snapshot.objects, &snapshot.gridTexts) != 0) return kResultNoMemory;
    // Remembers the undo step, so the failure path can tell whether SaveUndoState really added
    // one.
    const UndoEntry* before = doc->currentUndo;
    SaveUndoState(doc, "Make Macro");
    ComponentDef* made = nullptr;
    ComponentDef* replaced = nullptr;
    ComponentDef former;
    const int code = mm_Make(doc, fileName, chooser, &made, &replaced, &former);
    if (code == 0) {
        // The part in the box's place has its pins on the cut wires: they
        // join its nodes at the next numbering.
        doc->needsNumbering = 1;
        return 0;
    }
    // A definition added by this run is removed again; the current component is reset first if it
    // points to it, since the record is about to go.
    if (made)
        if (ComponentLibrary* library = LibraryOfDefinition(made)) {
            if (CurrentComponent() == made) SetCurrentComponent(nullptr);
            library->pool.Delete(made);
            library->modified = true;
        }
    if (replaced) replaced->CopyDefinition(former, true);
    if (doc->currentUndo != before) {
        // The undo step restores the records and repoints the older steps.
        doc->PopUndo(true);
    } else {
        // The swap puts the old lists back and leaves the half-moved ones to the snapshot, which
        // ends with this call.
        std::swap(doc->objects, snapshot.objects);
        std::swap(doc->gridTexts, snapshot.gridTexts);
    }
    doc->RecountPartNumbers();
    doc->OnObjectsChanged();
    return code;
}

// ---- the dialogs and the command --------------------------------------------------------------

namespace {

platform::Point mm_dialogPosition{-1, -1};
platform::Point mm_pinPosition{-1, -1};

class mm_DialogChooser final : public MacroPinNameChooser {
public:
    explicit mm_DialogChooser(platform::Window* parent) : parent_(parent) {}
    // Cancel gives null, and the pin then gets a "Pin<n>" name.
    GridTextObject* Choose(const std::vector<GridTextObject*>& names) override {
        CSelectPinNameDlg dialog(names, parent_);
        return dialog.DoModal() == 1 ? dialog.Chosen() : nullptr;
    }

private:
    platform::Window* parent_;
};

}  // namespace

CMakeMacroDlg::CMakeMacroDlg(std::string fileName, platform::Window* parent)
    : CDialog2(kMmDialogId, &mm_dialogPosition, parent), fileName_(std::move(fileName)) {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Make Macro";
    desc.cx = 260, desc.cy = 60;
    desc.controls = {
        ControlDesc{ControlKind::Static, -1, "Macro File Name", 7, 7, 120, 10, 0},
        ControlDesc{ControlKind::Edit, kMmFileEdit, "", 7, 19, 180, 12, 0},
        ControlDesc{ControlKind::Button, kMmBrowse, "Browse...", 193, 18, 60, 14, 0},
        ControlDesc{ControlKind::DefaultButton, 1, "OK", 137, 40, 55, 14, 0},
        ControlDesc{ControlKind::Button, 2, "Cancel", 198, 40, 55, 14, 0},
    };
    SetDescription(desc);
}

bool CMakeMacroDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    char name[kPathSize];
    CopyTextBounded(name, fileName_.c_str(), sizeof name);
    // Whatever extension came in is replaced: "amp.cir" shows as "amp.MAC".
    if (char* dot = FindExtension(name)) *dot = '\0';
    ChangeExtension(name, "MAC", sizeof name);
    SetLimitText(kMmFileEdit, static_cast<int>(kPathSize));
    SetText(kMmFileEdit, name);
    return true;
}

void CMakeMacroDlg::OnControl(int id, platform::Notify what) {
    if (id != kMmBrowse || what != platform::Notify::Clicked) return;
    platform::FileDialog dialog(platform::FileDialog::Mode::Open);
    dialog.SetFilter("Macro (*.MAC)|*.MAC|Circuit (*.CIR)|*.CIR|");
    dialog.SetInitialPath(GetText(kMmFileEdit));
    if (dialog.DoModal(this) == 1 && !dialog.Path().empty()) SetText(kMmFileEdit, dialog.Path());
}

void CMakeMacroDlg::OnOK() {
    std::string text = GetText(kMmFileEdit);
    fileName_ = TrimWhitespace(text.data());
    EndDialogSavingRect(1);
}

CSelectPinNameDlg::CSelectPinNameDlg(std::vector<GridTextObject*> names, platform::Window* parent)
    : CDialog2(kMmPinDialogId, &mm_pinPosition, parent), names_(std::move(names)) {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Select a Pin Name";
    desc.cx = 170, desc.cy = 100;
    desc.controls = {
        ControlDesc{ControlKind::ListBox, kMmNames, "", 7, 7, 100, 86, 0},
        ControlDesc{ControlKind::DefaultButton, 1, "OK", 115, 7, 48, 14, 0},
        ControlDesc{ControlKind::Button, 2, "Cancel", 115, 25, 48, 14, 0},
    };
    SetDescription(desc);
}

bool CSelectPinNameDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    // Every name gets a line, also an empty one, so that a line number is an index into names_.
    for (GridTextObject* t : names_) Add(kMmNames, t->text ? t->text : "");
    SetSel(kMmNames, 0);
    return true;
}

void CSelectPinNameDlg::OnOK() {
    const int row = GetSel(kMmNames);
    chosen_ = row >= 0 && row < static_cast<int>(names_.size()) ? names_[static_cast<size_t>(row)] : nullptr;
    EndDialogSavingRect(1);
}

void MakeMacroFromBox(CCirView* view) {
    CCirDoc* doc = view ? view->GetCirDoc() : nullptr;
    if (!doc || doc->selectBox.left == -1) return;
    CMakeMacroDlg dialog(DefaultMacroFileName(doc), view);
    if (dialog.DoModal() != 1) return;
    mm_DialogChooser chooser(view);
    // MakeMacro also returns 0 when the box held nothing; the box then still stands, and the last
    // test below uses that to open no file.
    const int code = MakeMacro(doc, dialog.FileName().c_str(), &chooser);
    char path[kPathSize] = "";
    // The dialog's name may be incomplete, so it is resolved again here, as in mm_Make, for the
    // message and the window.
    ResolveMacroFileName(path, dialog.FileName().c_str());
    if (code != 0 && code != kResultShown) Reporter().Report(Message(code).Args(path));
    view->AfterEdit();
    // The new macro circuit shows in a window of its own.
    if (code == 0 && doc->selectBox.left == -1) OpenNamedFile(path);
}

/*
 * Keeps the wires of a circuit cut and joined so that they meet at their ends. RewireCircuit is
 * the full pass: it orders wire ends, drops zero-length wires, builds an index, cuts wires at
 * pins, wire ends and node names, then joins collinear wires where no third connection holds them
 * apart. Edits such as AddWire only leave a request in the document, which reaches RewireCircuit
 * through the editor port at the end. The index must follow each cut and join, since it holds
 * plain pointers to pool objects.
 */
#include "schematic/wires.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "core/desktop.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "document/nodes.h"
#include "schematic/attrdlg.h"
#include "schematic/cirview.h"
#include "schematic/geometry.h"
#include "schematic/runvalues.h"
#include "shell/report.h"

namespace {

bool wr_Live(const PoolItem* item) { return item && item->type != kPoolItemDead; }

bool wr_IsWire(const PoolItem* item) {
    return wr_Live(item) && static_cast<const SchematicObject*>(item)->IsWire();
}
// A zero-length wire counts as both vertical and horizontal, which is why wr_Index::Add tests for
// one without the other.
bool wr_Vertical(const SchematicObject* w) { return w->x1 == w->x2; }
bool wr_Horizontal(const SchematicObject* w) { return w->y1 == w->y2; }

// Orthogonal wires by column (vertical, key x) and by row (horizontal, key y).
// A slot whose wire was joined away holds null.
struct wr_Index {
    std::map<int, std::vector<SchematicObject*>> columns;
    std::map<int, std::vector<SchematicObject*>> rows;

    // Diagonal and zero-length wires go into neither map, so they are never cut or joined. Wires
    // of all pages share the buckets; users of the index must compare pages themselves.
    void Add(SchematicObject* w) {
        if (wr_Vertical(w) && !wr_Horizontal(w))
            columns[w->x1].push_back(w);
        else if (wr_Horizontal(w) && !wr_Vertical(w))
            rows[w->y1].push_back(w);
    }
    // Slots are emptied, not erased, so that the positions used by the loops in wr_JoinBucket stay
    // valid. It has to run before the wire is deleted, or the index would keep a pointer to a dead
    // object.
    void Forget(SchematicObject* w) {
        for (auto* half : {&columns, &rows})
            for (auto& [key, bucket] : *half)
                for (SchematicObject*& slot : bucket)
                    if (slot == w) slot = nullptr;
    }
};

// Ends first-to-second in increasing order for orthogonal wires.
void wr_Normalise(CCirDoc* document) {
    // Cutting and joining compare coordinates as start < point < end, which only works on ordered
    // ends. A wire from (5,9) to (5,2) becomes (5,2) to (5,9); diagonal wires are left as they
    // are.
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        if (!wr_IsWire(item)) continue;
        auto* w = static_cast<SchematicObject*>(item);
        if ((wr_Vertical(w) && w->y1 > w->y2) || (wr_Horizontal(w) && w->x1 > w->x2)) {
            std::swap(w->x1, w->x2);
            std::swap(w->y1, w->y2);
        }
    }
}

// Zero-length wires go; the rest are indexed.
bool wr_BuildIndex(CCirDoc* document, wr_Index* index) {
    bool deleted = false;
    for (PoolItem* item = document->objects.first; item;) {
        // The successor is read first because the item may be deleted below.
        PoolItem* next = item->next;
        if (wr_IsWire(item)) {
            auto* w = static_cast<SchematicObject*>(item);
            if (wr_Vertical(w) && wr_Horizontal(w)) {
                document->objects.Delete(item);
                deleted = true;
            } else {
                index->Add(w);
            }
        }
        item = next;
    }
    return deleted;
}

// Connection entries per (page, x, y).
using wr_Counts = std::map<std::tuple<int, int, int>, int>;

// Counts what ends at each grid point: wire ends, part pins and node names. Two wires meeting at a
// pin give 3. A wire merely passing through a point adds nothing there.
wr_Counts wr_BuildConnections(CCirDoc* document) {
    wr_Counts counts;
    for (PoolItem* item = document->gridTexts.first; item; item = item->next) {
        auto* t = static_cast<GridTextObject*>(item);
        if (wr_Live(item) && (t->flags & kGridTextNamesNode)) ++counts[{t->page, t->x, t->y}];
    }
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        if (!wr_Live(item)) continue;
        auto* o = static_cast<SchematicObject*>(item);
        if (o->IsWire()) {
            ++counts[{o->page, o->x1, o->y1}];
            ++counts[{o->page, o->x2, o->y2}];
        } else if (o->IsComponent()) {
            const int pins = GetComponentPinCount(o);
            for (int pin = 0; pin < pins; ++pin) {
                const SchPoint p = GetPinPosition(o, pin);
                ++counts[{o->page, p.x, p.y}];
            }
        }
    }
    return counts;
}

// Makes the cut-off part of a wire with the look, state and page of the original. The caller must
// add it to the index. Returns null when no wire could be made.
SchematicObject* wr_Piece(CCirDoc* document, const SchematicObject* from, int x1, int y1, int x2, int y2) {
    SchematicObject* piece = NewWire(document, x1, y1, x2, y2);
    if (!piece) return nullptr;
    piece->lineWeight = from->lineWeight;
    piece->borderColor = from->borderColor;
    piece->state = from->state;
    piece->page = from->page;
    piece->styleFlags = from->styleFlags;
    return piece;
}

// Cuts every wire on the page that runs through the point, both in its column and in its row. Ends
// do not count as inside: a vertical wire from 2 to 9 cut at 5 becomes 2 to 5 and 5 to 9, and
// cutting at 5 again does nothing. The wire in skip is left whole.
bool wr_SplitAt(CCirDoc* document, wr_Index& index, int x, int y, int page, SchematicObject* skip) {
    bool split = false;
    if (auto it = index.columns.find(x); it != index.columns.end()) {
        std::vector<SchematicObject*>& bucket = it->second;
        for (size_t i = 0; i < bucket.size(); ++i) {
            SchematicObject* w = bucket[i];
            if (!w || w == skip || w->page != page || !(w->y1 < y && y < w->y2)) continue;
            // The piece is made before the wire is shortened, so if memory runs out the wire keeps
            // its full length.
            SchematicObject* piece = wr_Piece(document, w, x, y, x, w->y2);
            if (!piece) break;
            w->y2 = y;
            MarkBoundsStale(w);
            // This appends to the bucket being walked, which is why the loop uses positions and
            // reads size() each time. The new piece starts at the cut point, so it is not cut
            // again.
            index.columns[x].push_back(piece);
            split = true;
        }
    }
    if (auto it = index.rows.find(y); it != index.rows.end()) {
        std::vector<SchematicObject*>& bucket = it->second;
        for (size_t i = 0; i < bucket.size(); ++i) {
            SchematicObject* w = bucket[i];
            if (!w || w == skip || w->page != page || !(w->x1 < x && x < w->x2)) continue;
            SchematicObject* piece = wr_Piece(document, w, x, y, w->x2, y);
            if (!piece) break;
            w->x2 = x;
            MarkBoundsStale(w);
            index.rows[y].push_back(piece);
            split = true;
        }
    }
    return split;
}

bool wr_SplitAtObject(CCirDoc* document, wr_Index& index, SchematicObject* o, bool walk) {
    bool split = false;
    if (o->IsComponent()) {
        const int pins = GetComponentPinCount(o);
        for (int pin = 0; pin < pins; ++pin) {
            const SchPoint p = GetPinPosition(o, pin);
            // The call stands before the ||, so that an earlier cut does not stop the later pins
            // from being handled. The same order is used throughout.
            split = wr_SplitAt(document, index, p.x, p.y, o->page, nullptr) || split;
        }
    } else if (o->IsWire()) {
        // Without walk, a wire cuts others only where its ends touch them, so two wires that
        // merely cross stay whole. With walk, every grid point along the wire is tried, and
        // crossings are cut as well.
        if (walk && (wr_Vertical(o) || wr_Horizontal(o))) {
            // The wire may itself be cut while walking: walk its first extent.
            const int x1 = std::min(o->x1, o->x2), x2 = std::max(o->x1, o->x2);
            const int y1 = std::min(o->y1, o->y2), y2 = std::max(o->y1, o->y2);
            // The wire is orthogonal, so one of these two loops runs just once.
            for (int x = x1; x <= x2; ++x)
                for (int y = y1; y <= y2; ++y) split = wr_SplitAt(document, index, x, y, o->page, o) || split;
        } else {
            const int x1 = o->x1, y1 = o->y1, x2 = o->x2, y2 = o->y2;
            split = wr_SplitAt(document, index, x1, y1, o->page, o) || split;
            split = wr_SplitAt(document, index, x2, y2, o->page, o) || split;
        }
    }
    return split;
}

// Joins within one bucket; `along` picks the coordinate that runs along it.
bool wr_JoinBucket(CCirDoc* document, wr_Index& index, std::vector<SchematicObject*>& bucket, SchematicObject* only,
                   const wr_Counts& counts, bool horizontal) {
    bool joined = false;
    auto start = [&](const SchematicObject* w) { return horizontal ? w->x1 : w->y1; };
    auto end = [&](const SchematicObject* w) { return horizontal ? w->x2 : w->y2; };
    for (size_t i = 0; i < bucket.size(); ++i) {
        SchematicObject* w = bucket[i];
        if (!w || (only && w != only)) continue;
        for (size_t j = 0; j < bucket.size(); ++j) {
            SchematicObject* v = bucket[j];
            if (!v || v == w || v->page != w->page) continue;
            // a is the wire that starts first and b the other, so the tests below need only
            // compare b's start with a's end.
            const SchematicObject* a = start(w) <= start(v) ? w : v;
            const SchematicObject* b = a == w ? v : w;
            // Overlapping wires are joined whatever else is connected there: 2 to 6 and 4 to 9
            // become 2 to 9.
            bool join = start(b) < end(a);
            if (!join && start(b) == end(a)) {
                const int x = horizontal ? end(a) : a->x1, y = horizontal ? a->y1 : end(a);
                auto it = counts.find({a->page, x, y});
                // The two ends that touch already account for 2. A third entry, such as a pin, a
                // node name or another wire's end, makes the point a real junction, and the wires
                // stay apart.
                join = it == counts.end() || it->second < 3;
            }
            if (!join) continue;
            // Taking the outermost ends also covers a wire that lies wholly inside the other. The
            // survivor w keeps its own width and colour.
            const int lo = std::min(start(w), start(v)), hi = std::max(end(w), end(v));
            if (horizontal) {
                w->x1 = lo;
                w->x2 = hi;
            } else {
                w->y1 = lo;
                w->y2 = hi;
            }
            MarkBoundsStale(w);
            index.Forget(v);
            document->objects.Delete(v);
            joined = true;
        }
    }
    return joined;
}

// Connections are counted once, before anything is joined. With a wire given, only its own row or
// column is searched, and only for partners of that wire; a diagonal one has none.
bool wr_Join(CCirDoc* document, wr_Index& index, SchematicObject* only) {
    const wr_Counts counts = wr_BuildConnections(document);
    bool joined = false;
    if (only) {
        if (wr_Horizontal(only))
            joined = wr_JoinBucket(document, index, index.rows[only->y1], only, counts, true);
        else if (wr_Vertical(only))
            joined = wr_JoinBucket(document, index, index.columns[only->x1], only, counts, false);
        return joined;
    }
    for (auto& [y, bucket] : index.rows) joined = wr_JoinBucket(document, index, bucket, nullptr, counts, true) || joined;
    for (auto& [x, bucket] : index.columns)
        joined = wr_JoinBucket(document, index, bucket, nullptr, counts, false) || joined;
    return joined;
}

}  // namespace

// Creates a wire with default look and reports a lack of memory itself, so callers need only check
// for null. Page and selection state are left for the caller to set.
SchematicObject* NewWire(CCirDoc* document, int x1, int y1, int x2, int y2) {
    SchematicObject* w = document ? document->NewSchematicObject() : nullptr;
    if (!w) {
        if (document) ReportMessage(Message(kResultNoMemory));
        return nullptr;
    }
    w->objectKind = kObjectWire;
    w->x1 = x1;
    w->y1 = y1;
    w->x2 = x2;
    w->y2 = y2;
    w->lineWeight = 1;
    w->borderColor = 74;
    w->fillColor = 74;
    w->showCurrent = w->showPower = w->showCondition = 1;
    return w;
}

// Refuses a wire of zero length. The new wire is selected and a rewire is requested, but no
// cutting or joining happens in this call.
SchematicObject* AddWire(CCirDoc* document, int x1, int y1, int x2, int y2, int page) {
    if (!document || (x1 == x2 && y1 == y2)) return nullptr;
    SchematicObject* w = NewWire(document, x1, y1, x2, y2);
    if (!w) return nullptr;
    w->state = kObjectSelected;
    w->page = page;
    document->OnObjectsChanged();
    MarkRewireNeeded(document);
    return w;
}

void MarkRewireNeeded(CCirDoc* document) {
    // Only an empty request is filled in, so a pending request of 3, which asks for walking, is
    // not lowered to 1.
    if (document && document->rewireRequest == 0) document->rewireRequest = 1;
}

// Builds a fresh index for this one cut. The ends are not ordered here, so the wires must already
// run in increasing order. The result is 1 when something was cut, and telling the document is
// left to the caller.
int SplitWiresAt(CCirDoc* document, int x, int y, int page, SchematicObject* skip) {
    if (!document) return 0;
    wr_Index index;
    for (PoolItem* item = document->objects.first; item; item = item->next)
        if (wr_IsWire(item)) index.Add(static_cast<SchematicObject*>(item));
    return wr_SplitAt(document, index, x, y, page, skip) ? 1 : 0;
}

// Joins the given wire with its neighbours, or all wires when it is null. As with SplitWiresAt,
// ends must be in order already.
int JoinCollinearWires(CCirDoc* document, SchematicObject* wire) {
    if (!document) return 0;
    wr_Index index;
    for (PoolItem* item = document->objects.first; item; item = item->next)
        if (wr_IsWire(item)) index.Add(static_cast<SchematicObject*>(item));
    return wr_Join(document, index, wire) ? 1 : 0;
}

// Counts the whole document for each call, so it is costly inside a loop.
int CountConnectionsAt(CCirDoc* document, int x, int y, int page) {
    if (!document) return 0;
    const wr_Counts counts = wr_BuildConnections(document);
    auto it = counts.find({page, x, y});
    return it == counts.end() ? 0 : it->second;
}

// Rewires around one object, or the whole circuit when object is null. The order matters: ends are
// put in order before indexing, and all cuts come before the joins, so that the connection counts
// see every new end.
void RewireCircuit(CCirDoc* document, SchematicObject* object, bool walk) {
    if (!document || document->Kind() != kDocCircuit) return;
    const std::string previous = StatusBar().StatusText();
    StatusBar().SetStatusText("Rewiring.");
    wr_Normalise(document);
    wr_Index index;
    bool changed = wr_BuildIndex(document, &index);
    // The object may just have been deleted as a zero-length wire, in which case the whole circuit
    // is rewired instead.
    if (object && !wr_Live(object)) object = nullptr;
    if (object) changed = wr_SplitAtObject(document, index, object, walk) || changed;
    // For a part, cutting at its pins is enough. A wire can also be cut by objects already there,
    // so all of them are gone through.
    if (!object || object->IsWire()) {
        for (PoolItem* item = document->objects.first; item;) {
            // Pieces appended behind are visited too: the next item is taken first.
            PoolItem* next = item->next;
            if (wr_Live(item) && item != object)
                changed = wr_SplitAtObject(document, index, static_cast<SchematicObject*>(item), walk) || changed;
            item = next;
        }
        for (PoolItem* item = document->gridTexts.first; item; item = item->next) {
            auto* t = static_cast<GridTextObject*>(item);
            if (wr_Live(item) && (t->flags & kGridTextNamesNode))
                changed = wr_SplitAt(document, index, t->x, t->y, t->page, nullptr) || changed;
        }
        // With a wire given, the rest of the circuit is joined only if that wire itself was
        // joined. The second pass counts connections anew, so it sees the result of the first.
        if (wr_Join(document, index, object && object->IsWire() ? object : nullptr)) {
            wr_Join(document, index, nullptr);
            changed = true;
        }
    }
    StatusBar().SetStatusText(previous.c_str());
    // The document is told once, after all cuts and joins are finished.
    if (changed) document->OnObjectsChanged();
}

// ---- the document's editor port -------------------------------------------------------------

namespace {

// Connects the document's editor port to the functions of the schematic editor. Views and
// documents arrive as base types and are cast dynamically, so one of another type is ignored by
// the methods for rewiring and the cross hair.
class wr_EditorPort final : public SchematicEditorPort {
public:
    void Rewire(CDoc* circuit, int request) override {
        auto* document = dynamic_cast<CCirDoc*>(circuit);
        if (!document || request == 0) return;
        // Cleared first: the rewiring's own objects-changed must not start another.
        document->rewireRequest = 0;
        // Request 3 also cuts wires where they merely cross; any other non-zero request cuts at
        // ends, pins and names only.
        RewireCircuit(document, nullptr, request == 3);
    }
    void HideCrossHair(CMDIView* view) override {
        if (auto* v = dynamic_cast<CCirView*>(view)) v->HideCrossHair();
    }
    void ShowCrossHair(CMDIView* view) override {
        if (auto* v = dynamic_cast<CCirView*>(view)) v->ShowCrossHair();
    }
    // The mouse has dragged the part already (a press placed it, the release
    // finishes it).
    bool TrackNewPart(CMDIView*, SchematicObject*) override { return true; }
    // The new part's "Add" step covers the dialog: no step of its own. Parts
    // without a dialog keep what placement gave them.
    int EditAttributes(CMDIView* view, SchematicObject* component) override {
        // The document is taken from the view, so a null view or one on another kind of document
        // gives a null document here.
        auto* document = view ? dynamic_cast<CCirDoc*>(view->GetDocument()) : nullptr;
        const int result = EditPartAttributes(document, component, 2, true);
        return result == 0 ? 1 : result;
    }
    bool FirstLedColor(const char**, int*) override { return false; }
    void PopUndo(CCirDoc* document, bool undoFirst) override {
        if (document) document->PopUndo(undoFirst);
    }
    bool SwapValueOffset(CCirDoc* document, CircuitUndoEntry& entry) override {
        return document && SwapRunValueOffset(*document, entry);
    }
};

}  // namespace

SchematicEditorPort* InstallSchematicEditing() {
    // The port is static because its address is handed over and must stay valid after this
    // function returns.
    static wr_EditorPort port;
    return InstallSchematicEditor(&port);
}

/*
 * Keeps what analysis documents share: the objects drawn over a plot, the curves they are tied to,
 * and the text that is filled in from the circuit. An object remembers its curve twice, by index
 * and by identifier. After a run rebuilds the curves, RebindObjects renews the indexes from the
 * identifiers and hides the objects it cannot place. Hidden objects then drop out of selecting and
 * reordering. The order of the objects has its own undo record, taken when a selection step begins
 * and exchanged with the present order when that step is undone or redone.
 */
#include "plots/andoc.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "compiler/defines.h"
#include "compiler/session.h"
#include "core/settings.h"
#include "document/ctdoc.h"
#include "plots/plotobjectkinds.h"
#include "expr/runstate.h"

namespace {}  // namespace

std::string CircuitTitleName(const CCTDoc* circuit) {
    if (!circuit) return "";
    // The path stands in while fileName is empty. Both kinds of slash count as separators, so
    // "C:\work/amp.cir" gives "amp.cir".
    std::string name = circuit->fileName[0] ? circuit->fileName : circuit->PathName();
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

namespace {

bool ad_SameNoCase(const std::string& text, size_t at, const char* word, size_t length) {
    if (at + length > text.size()) return false;
    // The casts matter: toupper is undefined for a negative char, which letters outside ASCII can
    // be.
    for (size_t i = 0; i < length; ++i)
        if (std::toupper(static_cast<unsigned char>(text[at + i])) != std::toupper(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// Replaces every `token` (compared without case) by `value`.
void ad_ReplaceAllNoCase(std::string& text, const std::string& token, const std::string& value) {
    // An empty token would match at every position without using up any text, and the loop would
    // not end.
    if (token.empty()) return;
    for (size_t at = 0; at + token.size() <= text.size();) {
        if (ad_SameNoCase(text, at, token.c_str(), token.size())) {
            text.replace(at, token.size(), value);
            // Stepping over the inserted value keeps a value that contains its own token from
            // being replaced again without end.
            at += value.size();
        } else {
            ++at;
        }
    }
}

// Title variables of the circuit; the longer names first so that $name never
// eats into $nameext.
void ad_ExpandTitleVariables(std::string& text, const CCTDoc* circuit) {
    const std::string name = CircuitTitleName(circuit);
    // The last dot counts: "amp.v2.cir" gives "amp.v2" for $name and the whole of it for $nameext.
    const size_t dot = name.rfind('.');
    const char* user = UserName();
    const char* company = CompanyName();
    ad_ReplaceAllNoCase(text, "$nameext", name);
    ad_ReplaceAllNoCase(text, "$name", dot == std::string::npos ? name : name.substr(0, dot));
    ad_ReplaceAllNoCase(text, "$user", user ? user : "");
    ad_ReplaceAllNoCase(text, "$company", company ? company : "");
    ad_ReplaceAllNoCase(text, "$TW", "Tarnwick");
}

}  // namespace

CANDoc::CANDoc(int kind) : CDoc(kind) {}

CANDoc::~CANDoc() {
    ClearUndo();
    Objects.clear();
    FreeCurves();
    CircuitDoc = nullptr;
}

void CANDoc::SetModifiedFlag(bool modified) {
    CDoc::SetModifiedFlag(modified);
    // Clearing the flag stops here, so it leaves the circuit's own unsaved changes marked.
    if (!modified) return;
    if (auto* circuit = dynamic_cast<CCTDoc*>(CurrentRunContext().circuitDocument)) circuit->MarkDirty();
}

bool CANDoc::HasData() const { return CurvesHaveData(Curves, PlottedCount); }

CCTDoc* CANDoc::Circuit() const {
    // The cast is repeated only when CircuitDoc points elsewhere. A failed cast is kept as well,
    // as null.
    if (CircuitDoc != castFrom_) {
        castTo_ = dynamic_cast<CCTDoc*>(CircuitDoc);
        castFrom_ = CircuitDoc;
    }
    return castTo_;
}

std::optional<std::string> CANDoc::ExpandKeywords(const std::string& text, bool, bool) {
    try {
        std::string out = text;
        CCTDoc* circuit = Circuit();
        // Without a circuit the text comes back unchanged, title variables included. An empty text
        // is a valid result; nullopt is kept for lack of memory.
        if (!circuit || out.empty()) return out;
        // Defines of the circuit written between two dollar signs.
        if (CompileSession* session = FindCompileSession(circuit)) {
            DefineTable* table = &session->defines;
            // The library's scope and the circuit's own.
            for (int scope = 0; scope <= 1; ++scope) {
                // Each entry searches the text left by those before it, so a value that names a
                // later define is expanded too. A name in both scopes takes its value from scope
                // 0, which has used up the token by then.
                for (int i = 0; i < table->EntryCount(scope); ++i) {
                    const DefineEntry* entry = table->Entry(scope, i);
                    // A define with parameters is passed over, because the $NAME$ form has no
                    // place for arguments.
                    if (!entry || !entry->name || entry->IsFunctionLike()) continue;
                    // The value as written in the source is preferred: with RL defined as 10k,
                    // "R=$rl$" becomes "R=10k". A define with neither value is replaced by
                    // nothing.
                    ad_ReplaceAllNoCase(out, std::string("$") + entry->name + "$",
                                        entry->sourceValue ? entry->sourceValue : (entry->value ? entry->value : ""));
                }
            }
        }
        // This comes after the defines, so title variables inside a define's value are expanded as
        // well.
        ad_ExpandTitleVariables(out, circuit);
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

void CANDoc::OnCloseDocument() {
    if (KeepOnWindowClose) return;
    CDoc::OnCloseDocument();
}

// The list owns the object and the caller only borrows it. It is added at the back, so it is drawn
// last, and AddPlotLabel counts on that place when it has to take the object out again.
PlotObject* CANDoc::NewGraphicObject() {
    try {
        auto object = std::make_unique<PlotObject>();
        object->type = 3;  // text
        if (const CCTDoc* circuit = Circuit()) object->font = circuit->textPageFont;
        object->style.width = 1;
        object->style.color = 74;
        object->style.fillColor = 74;
        object->style.pattern = 10;
        object->flags = 0;
        Objects.push_back(std::move(object));
        return Objects.back().get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

// Files and older objects write 0 where no curve identifier was given.
bool ad_HasCurveId(int32_t id) { return id != 0 && id != -1; }

}  // namespace

void CANDoc::ReleaseForClose() {
    ClearUndo();
    DeleteGraphicObjects(true);
}

bool CANDoc::DeleteGraphicObjects(bool onlyKindZero) {
    const size_t before = Objects.size();
    std::erase_if(Objects, [&](const std::unique_ptr<PlotObject>& o) { return !onlyKindZero || !o || o->type == 0; });
    // When nothing went, the circuit is not marked changed.
    if (Objects.size() == before) return false;
    SetModifiedFlag(true);
    return true;
}

// The first match wins. The identifier is not tested here, so callers first rule out 0 and -1,
// which stand for "none given".
int CANDoc::FindCurveById(int32_t id) const {
    for (int i = 0; i < CurveCount(); ++i)
        if (Curves[static_cast<size_t>(i)].CurveId == id) return i;
    return -1;
}

void CANDoc::RebindObjects() {
    const int count = CurveCount();
    for (auto& object : Objects) {
        PlotObject& o = *object;
        bool found = false;
        // The identifier decides over the index. An object with alias1 7 and plot 2 moves to plot
        // 0 when curve 7 is now first. If curve 7 is gone, plot becomes -1 but alias1 stays 7, so
        // a later call can find the curve again.
        if (ad_HasCurveId(o.alias1)) {
            o.plot = FindCurveById(o.alias1);
            found = o.plot >= 0;
        } else if (o.plot >= 0 && o.plot < count) {
            // An object that has only an index adopts the identifier of the curve there, so that
            // it can follow this curve through the next rebuild.
            found = true;
            const int32_t id = Curves[static_cast<size_t>(o.plot)].CurveId;
            if (ad_HasCurveId(id)) o.alias1 = id;
        } else {
            o.plot = -1;  // window-relative
        }
        bool visible = found || !ad_HasCurveId(o.alias1);
        // The second curve of a dimension keeps its old index when it went;
        // the dimension cannot be drawn without it.
        if (ad_HasCurveId(o.alias2)) {
            const int second = FindCurveById(o.alias2);
            if (second >= 0)
                o.plot2 = second;
            else if (o.type == kObjMeasureV || o.type == kObjMeasureH)
                visible = false;
        } else if (o.plot2 >= 0 && o.plot2 < count) {
            const int32_t id = Curves[static_cast<size_t>(o.plot2)].CurveId;
            if (ad_HasCurveId(id)) o.alias2 = id;
        }
        // Only the hidden bit changes; the selection bit lives in the same byte and has to
        // survive.
        if (visible)
            o.style.spare = static_cast<uint8_t>(o.style.spare & ~kPlotObjectHidden);
        else
            o.style.spare = static_cast<uint8_t>(o.style.spare | kPlotObjectHidden);
    }
}

void CANDoc::FreeCurves() {
    // The counts go back to 0 together with the array. CurrentCurve is then 0 with no curve behind
    // it, so its users check it against CurveCount().
    Curves.clear();
    PlottedCount = 0;
    CurrentCurve = 0;
}

void CANDoc::ResetPointIndices() { ::ResetPointIndices(Curves, PlottedCount); }

namespace {

bool ad_Reachable(const CANDoc& doc, const PlotObject& o) {
    return !(o.style.spare & kPlotObjectHidden) &&
           (o.plot < 0 || o.plot >= doc.CurveCount() || doc.Curves[static_cast<size_t>(o.plot)].IsShown());
}

bool ad_Selected(const CANDoc& doc, const std::unique_ptr<PlotObject>& o) {
    return o && (o->style.spare & kPlotObjectSelected) && ad_Reachable(doc, *o);
}

}  // namespace

int CANDoc::CountSelected(int kindMask, PoolItem** last) {
    if (last) *last = nullptr;
    if (!(kindMask & 4)) return 0;
    return static_cast<int>(
        std::count_if(Objects.begin(), Objects.end(), [&](const auto& o) { return ad_Selected(*this, o); }));
}

void CANDoc::ReorderSelected(int where) {
    // The list is drawn first to last: the back is its head, the front its tail.
    const auto selected = [&](const std::unique_ptr<PlotObject>& o) { return ad_Selected(*this, o); };
    // With b and d selected in A b C d, 1 gives b d A C and 2 gives A C b d. The stable form keeps
    // the order within both groups; other values of `where` change nothing.
    if (where == 1)
        std::stable_partition(Objects.begin(), Objects.end(), selected);
    else if (where == 2)
        std::stable_partition(Objects.begin(), Objects.end(), [&](const auto& o) { return !selected(o); });
}

void CANDoc::PushUndoWithSelection(const char* label) {
    // The base goes first, so that currentUndo is the new entry when it is noted as the owner of
    // the held order.
    CDoc::PushUndoWithSelection(label);
    OrderUndoEntry = currentUndo;
    OrderUndoHeld.clear();
    for (const std::unique_ptr<PlotObject>& o : Objects) OrderUndoHeld.push_back(o.get());
}

void CANDoc::SwapUndoState() {
    // The held order comes back when the objects are still the same ones
    // (a step that added or removed objects has its own undo).
    if (currentUndo && currentUndo == OrderUndoEntry) {
        std::vector<const PlotObject*> now;
        for (const std::unique_ptr<PlotObject>& o : Objects) now.push_back(o.get());
        // This form of is_permutation compares the lengths too. The held pointers are only
        // compared, not followed, so objects deleted meanwhile do no harm.
        if (std::is_permutation(now.begin(), now.end(), OrderUndoHeld.begin(), OrderUndoHeld.end())) {
            std::vector<std::unique_ptr<PlotObject>> reordered;
            for (const PlotObject* want : OrderUndoHeld) {
                auto found = std::find_if(Objects.begin(), Objects.end(), [&](const auto& o) { return o.get() == want; });
                // The permutation test guarantees a match. The move leaves a null behind in the
                // old list, which no later search can hit.
                reordered.push_back(std::move(*found));
            }
            Objects = std::move(reordered);
            // The order just replaced is now the held one, so the next swap of the same entry
            // brings it back.
            OrderUndoHeld = std::move(now);
        }
    }
    CDoc::SwapUndoState();
}

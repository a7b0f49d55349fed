/*
 * Keeps an open document consistent with everything that points at it: its views, the document
 * list, the run context, the initial-circuit slot and its close listeners. Closing and plain
 * deletion both undo those links, but only closing destroys the windows. Undo is a pool of entries
 * in time order with one current pointer: entries up to it can be undone, entries after it redone,
 * and a step exchanges state instead of replaying edits. The rest is per-thread lookup of the run
 * context, placement conversion, and ports through which the allocator and the desktop are
 * reached.
 */
#include "shell/document.h"

#include <algorithm>
#include <utility>

#include "core/cmdline.h"
#include "core/memory.h"
#include "core/port.h"
#include "core/properties.h"
#include "core/runenv.h"

bool gColorOutput = false;

namespace {

// Borrowed pointer. Both OnCloseDocument and the destructor clear it when it names the document
// that is going, so it does not outlive that document.
CDoc* doc_initialCircuit = nullptr;

}  // namespace

// ---- undo entries ----------------------------------------------------------------------

void DestroyUndoEntry(PoolItem* item) {
    auto* entry = static_cast<UndoEntry*>(item);
    if (entry) FreeString(&entry->label);
}

// ---- the document ------------------------------------------------------------------------

CDoc::CDoc(int documentKind) : kind(documentKind) {
    backgroundStyle.color = kFirstSystemColorRow;
    selectStyle.color = kColorBlack;
    undoPool.Init();
    // PushUndo casts what AddNew returns to UndoEntry, so a document that sets another item size
    // must keep it at least this large.
    undoPool.itemSize = sizeof(UndoEntry);
    undoPool.ReleasesWith<&DestroyUndoEntry>();
}

void CDoc::BuildLocalToolBar(int mask) {
    const DefaultButtonList list = DefaultToolBars().List(kind, mask);
    localToolBar.top = list.top;
    localToolBar.CopyButtonList(list.entries);
}

void CDoc::RebuildLocalToolBar(int mask) {
    localToolBar.FreeButtonList();
    BuildLocalToolBar(mask);
}

CDoc::~CDoc() {
    // After a normal close the listeners were already told and taken off the list, so this tells
    // only those still registered, as when the document is deleted directly.
    TellCloseListeners(false);
    // A document deleted without OnCloseDocument must not stay reachable.
    DocumentList().RemoveDocument(this);
    if (doc_initialCircuit == this) doc_initialCircuit = nullptr;
    RunContext& rc = CurrentRunContext();
    if (rc.circuitDocument == this) rc.circuitDocument = nullptr;
    if (rc.analysisDocument == this) rc.analysisDocument = nullptr;
    // The views are not destroyed here. They lose their back pointer, so GetDocument returns null
    // from now on instead of a deleted document.
    for (CMDIView* view : views_) view->document_ = nullptr;
    if (mainView && mainView->document_ == this) mainView->document_ = nullptr;
    ClearUndo();
}

void CDoc::SetTitle(const char* title) {
    if (!title) title = "";
    CopyTextBounded(pathName, title, sizeof pathName);
    if (mainView) mainView->ShowFrameTitle(pathName);
}

bool CDoc::CanCloseFrame(CMDIFrame* /*frame*/) { return true; }

// Turns the yes or no of CanCloseFrame into the walk's code: 0 lets the closing go on, 1 stops it.
// The base uses neither argument.
int CDoc::QueryClose(int* /*answer*/, int /*changedCount*/) { return CanCloseFrame(MainFrameWindow()) ? 0 : 1; }

void CDoc::AddCloseListener(DocumentCloseListener* listener) {
    // Null and repeated registrations are ignored, so a listener hears of the closing once however
    // often it was added.
    if (listener && std::find(closeListeners_.begin(), closeListeners_.end(), listener) == closeListeners_.end())
        closeListeners_.push_back(listener);
}

void CDoc::RemoveCloseListener(DocumentCloseListener* listener) {
    closeListeners_.erase(std::remove(closeListeners_.begin(), closeListeners_.end(), listener), closeListeners_.end());
}

void CDoc::TellCloseListeners(bool intact) {
    // A listener may remove itself or others while it is told: each is taken
    // off the list before it hears, and only those still listed are told.
    while (!closeListeners_.empty()) {
        DocumentCloseListener* listener = closeListeners_.front();
        closeListeners_.erase(closeListeners_.begin());
        listener->DocumentGoing(this, intact);
    }
}

void CDoc::OnCloseDocument() {
    // Destroying the last window closes its document, so the DestroyWindow calls below can lead
    // back here. The flag makes that inner call return at once; it is never reset, so a document
    // with autoDelete off cannot be closed a second time.
    if (closing_) return;
    closing_ = true;
    // Comes before any unlinking, while the views, the list entry and the run context are still in
    // place, because listeners told true may still use the document.
    TellCloseListeners(true);
    if (doc_initialCircuit == this) doc_initialCircuit = nullptr;
    DocumentList().RemoveDocument(this);
    RunContext& rc = CurrentRunContext();
    if (rc.circuitDocument == this) rc.circuitDocument = nullptr;
    if (rc.analysisDocument == this) rc.analysisDocument = nullptr;
    // Taking the windows away; each view's destroy step leaves views_.
    const std::vector<CMDIView*> views = views_;
    // Walks the copy, since views take themselves out of views_ as they are destroyed and would
    // invalidate an iterator over the member.
    for (CMDIView* view : views) view->DestroyWindow();
    for (CMDIView* view : views_) view->document_ = nullptr;  // views that had no window
    views_.clear();
    mainView = nullptr;
    // Must stay the last statement: after it no member may be touched, here or by the caller. The
    // destructor repeats the unlinking, which by then finds nothing left to clear.
    if (autoDelete) delete this;
}

CMDIFrame* CDoc::MainFrameWindow() const { return mainView ? mainView->frame : nullptr; }

void CDoc::CopyPathName(char* out, size_t size) const {
    if (out && size) CopyTextBounded(out, pathName, size);
}

void CDoc::ClearUndo() {
    undoPool.DeleteAll();
    currentUndo = nullptr;
}

void CDoc::ReleaseUndoMemory() {
    // A suspended history may be in the middle of a step that holds entries.
    if (undoSuspended) return;
    // With one or two entries the whole history goes, the current entry included, so neither Undo
    // nor Redo has a step afterwards.
    if (undoPool.count <= 2) {
        ClearUndo();
        return;
    }
    // Keep the entry the next Undo (or, with none current, Redo) would use, so
    // the current pointer never dangles.
    PoolItem* keep = currentUndo ? static_cast<PoolItem*>(currentUndo) : undoPool.first;
    // Delete hands back the entry to go on with, so the walk never reads a freed one. With entries
    // A, B, C, D and B current, only B stays: it can still be undone, but the redo steps C and D
    // are lost. With none current, A stays and currentUndo remains null, so Redo finds A.
    for (PoolItem* p = undoPool.first; p;) p = (p == keep) ? p->next : undoPool.Delete(p);
}

int CDoc::PushUndo(int undoKind, const char* label) {
    if (undoSuspended) return undoSuspended;
    if (!mainView) return 0;
    // The steps before the current one stay where a history is kept, so that
    // Undo can walk back; what was undone can no longer be redone.
    if (DemoPlaying() || KeepsUndoHistory())
        DropRedoTail();
    else
        ClearUndo();
    auto* entry = static_cast<UndoEntry*>(undoPool.AddNew(kUndoEntryType));
    currentUndo = entry;
    if (!entry) return 0;
    entry->kind = undoKind;
    entry->object = nullptr;
    return SetString(&entry->label, label ? label : "") ? 1 : 0;
}

void CDoc::PushUndoWithSelection(const char* label) {
    // Needed although PushUndo tests the same field: while suspended, PushUndo returns that
    // nonzero value, which would pass the check below, and the select box would overwrite an entry
    // this call did not start.
    if (undoSuspended) return;
    if (!PushUndo(12, label) || !currentUndo) return;
    currentUndo->selectBox[0] = selectBox.left;
    currentUndo->selectBox[1] = selectBox.top;
    currentUndo->selectBox[2] = selectBox.right;
    currentUndo->selectBox[3] = selectBox.bottom;
}

// Exchanges the select boxes of entry and document. If the entry holds (10, 10, 50, 40) and the
// document has no box (-1 in each side), Undo gives the document the held box and leaves the -1
// values in the entry; Redo runs the same exchange and puts both back. Running it an odd number of
// extra times would therefore reverse the step.
void CDoc::SwapUndoState() {
    OnObjectsChanged();
    if (UndoEntry* entry = currentUndo) {
        const platform::Rect held{entry->selectBox[0], entry->selectBox[1], entry->selectBox[2], entry->selectBox[3]};
        entry->selectBox[0] = selectBox.left;
        entry->selectBox[1] = selectBox.top;
        entry->selectBox[2] = selectBox.right;
        entry->selectBox[3] = selectBox.bottom;
        selectBox = held;
    }
    if (mainView) mainView->Redraw(0x10438);
}

bool CDoc::RunUndoStep(UndoEntry& entry) {
    switch (entry.kind) {
    case 7:
        UndoObjectChange(entry.object);
        OnObjectsChanged();
        if (mainView) mainView->Redraw(0x30438);
        return true;
    case 12: SwapUndoState(); return true;
    // An override with further kinds must also return false for those it does not know, because
    // UndoRedo then leaves the current pointer where it was.
    default: return false;
    }
}

// Deletes from the end of the pool backwards until the current entry is last: with A, B, C, D and
// B current, D goes first, then C. With no current entry every step is a redo step, so the whole
// pool is emptied.
void CDoc::DropRedoTail() {
    if (!currentUndo) {
        ClearUndo();
        return;
    }
    while (undoPool.last && undoPool.last != currentUndo) undoPool.Delete(undoPool.last);
}

void CDoc::PopUndo(bool undoFirst) {
    if (undoSuspended || !currentUndo) return;
    UndoEntry* entry = currentUndo;
    // Read before the step runs and before the entry is deleted, as its links cannot be used
    // afterwards.
    auto* previous = static_cast<UndoEntry*>(entry->prev);
    if (undoFirst) UndoDocument(this);
    // Set explicitly because UndoDocument moves the pointer back only when the step ran; if it was
    // refused or not asked for, currentUndo would still name the entry deleted next.
    currentUndo = previous;
    undoPool.Delete(entry);
}

namespace {

// The entry the next Undo (redo false) or Redo would run; null when none.
UndoEntry* doc_NextUndoEntry(const CDoc* document, bool redo) {
    if (!document) return nullptr;
    if (!redo) return document->currentUndo;
    // No current entry means that everything has been undone, so Redo starts again at the oldest
    // entry.
    PoolItem* next = document->currentUndo ? document->currentUndo->next : document->undoPool.first;
    return static_cast<UndoEntry*>(next);
}

}  // namespace

// Redo moves the current pointer forward before its step, Undo moves it back after. With A, B, C
// and C current, Undo runs C and makes B current; Redo then makes C current and runs C again.
// Undoing A leaves the pointer null.
void UndoRedo(CDoc* document, int flag) {
    if (!document || !document->UndoAllowed()) return;
    if (flag == 0) {
        UndoEntry* next = doc_NextUndoEntry(document, true);
        if (!next) return;
        // Has to precede the step: SwapUndoState works on currentUndo, not on the entry passed to
        // RunUndoStep, and would otherwise exchange state with the wrong entry.
        document->currentUndo = next;
    }
    UndoEntry* entry = document->currentUndo;
    if (!entry) return;
    const bool ran = document->RunUndoStep(*entry);
    // A step the document could not take leaves the history where it was.
    if (!ran) {
        if (flag == 0) document->currentUndo = static_cast<UndoEntry*>(entry->prev);
        return;
    }
    if (flag == 1) document->currentUndo = static_cast<UndoEntry*>(entry->prev);
}

void UndoDocument(CDoc* document) { UndoRedo(document, 1); }

std::string UndoMenuText(const CDoc* document, bool redo, bool* enabled) {
    const UndoEntry* entry = doc_NextUndoEntry(document, redo);
    const bool on = entry && entry->kind != 0 && document->UndoAllowed();
    if (enabled) *enabled = on;
    std::string text;
    if (on) {
        text = std::string(redo ? "&Redo " : "&Undo ") + (entry->label ? entry->label : "");
        // Cut before the shortcut is added, so a long label cannot push it out. "&Undo " takes 6
        // of the 90 characters, which leaves 84 for the label.
        if (text.size() > 90) text.resize(90);
        text += redo ? "\tCtrl+Y" : "\tCtrl+Z";
    } else {
        text = redo ? "Can't Redo\tCtrl+Y" : "Can't Undo\tCtrl+Z";
    }
    return text;
}

CDoc* CDoc::NextDocument() const { return DocumentOfNode(documentLink.next); }
CDoc* CDoc::PreviousDocument() const { return DocumentOfNode(documentLink.prev); }

platform::CommandTarget* CDoc::NextCommandTarget() {
    if (platform::CommandTarget* next = platform::CommandTarget::NextCommandTarget()) return next;
    // Commands reach a document through one of its views; from there the
    // chain ends in the main frame's tail.
    return mainView ? mainView->MainFrameCommandTail() : nullptr;
}

// ---- the document list ----------------------------------------------------------------------

ObjectList& DocumentList() {
    static ObjectList list;
    return list;
}

// The cast holds only while each node on the list is a CDoc. ListNode is the second base, so its
// address differs from the document's and a reinterpreting cast would be wrong.
CDoc* DocumentOfNode(ListNode* node) { return node ? static_cast<CDoc*>(node) : nullptr; }

CDoc* FirstDocument() { return DocumentOfNode(DocumentList().first); }

void CloseAllDocuments() {
    // Starts from the head each time instead of following links, because closing a document
    // usually deletes it and may take others off the list.
    while (CDoc* doc = FirstDocument()) {
        doc->OnCloseDocument();
        // An override that kept it listed must not stall the walk.
        if (FirstDocument() == doc) DocumentList().RemoveDocument(doc);
    }
}

void ReleaseUndoMemory() {
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument()) doc->ReleaseUndoMemory();
}

namespace {

class UndoMemoryRelief final : public MemoryReliefPort {
public:
    // The leading :: picks the free function; without it the method would call itself without end.
    void ReleaseUndoMemory() override { ::ReleaseUndoMemory(); }
};
UndoMemoryRelief doc_undoRelief;

}  // namespace

void InstallUndoMemoryRelief() { InstallMemoryRelief(&doc_undoRelief); }

// ---- shared state ----------------------------------------------------------------------------

RunContext& CurrentRunContext() {
    // Shared by every thread whose environment has no context of its own.
    static RunContext context;
    RunContext* own = core::CurrentEnvironment().runContext;
    return own ? *own : context;
}

// Tests the same pointer as CurrentRunContext, so it is true exactly when that function returns
// the shared context.
bool InProgramRunContext() { return core::CurrentEnvironment().runContext == nullptr; }

void ClearRunContext() {
    // The workers a run may use are a setting of the context, not of its
    // circuit; the limit errors stay for whoever asks what failed, until the
    // next run starts.
    RunContext& context = CurrentRunContext();
    const int workers = context.caseWorkers;
    RunContext::LimitErrors errors = std::move(context.limitErrors);
    // Assigns in place, so the context keeps its address and references or scopes that point to it
    // stay valid. The error texts were moved out above because this would wipe them.
    context = RunContext{};
    context.caseWorkers = workers;
    context.limitErrors = std::move(errors);
}

CDoc* GetInitialCircuitDocument() { return doc_initialCircuit; }
void SetInitialCircuitDocument(CDoc* document) { doc_initialCircuit = document; }

// ---- placements ----------------------------------------------------------------------------

platform::Placement ToPlatformPlacement(const WindowPlacement& stored) {
    platform::Placement p;
    p.length = stored.length;
    p.flags = static_cast<unsigned>(stored.flags);
    p.showCode = stored.showCmd;
    p.minPosition = platform::Point{stored.minX, stored.minY};
    p.maxPosition = platform::Point{stored.maxX, stored.maxY};
    p.normal = platform::Rect{stored.left, stored.top, stored.right, stored.bottom};
    return p;
}

WindowPlacement FromPlatformPlacement(const platform::Placement& placement) {
    WindowPlacement stored;
    stored.length = placement.length;
    stored.flags = static_cast<int32_t>(placement.flags);
    stored.showCmd = placement.showCode;
    stored.minX = placement.minPosition.x;
    stored.minY = placement.minPosition.y;
    stored.maxX = placement.maxPosition.x;
    stored.maxY = placement.maxPosition.y;
    stored.left = placement.normal.left;
    stored.top = placement.normal.top;
    stored.right = placement.normal.right;
    stored.bottom = placement.normal.bottom;
    return stored;
}

// ---- the desktop around the documents --------------------------------------------------

namespace {

// Stands in while no desktop is installed, so callers can use the port without testing it. They
// must still test MainWindow for null and accept a scroll bar width of 0.
class doc_NoDesktop final : public DocumentDesktopPort {
public:
    platform::Window* MainWindow() override { return nullptr; }
    void RedrawDocumentWindows() override {}
    void RedrawMainWindow() override {}
    int ScrollBarWidth() override { return 0; }
};

PortSlot<DocumentDesktopPort, doc_NoDesktop> doc_desktop{"DocumentDesktopPort", PortFill::kWithApplication};

}  // namespace

DocumentDesktopPort& DocumentDesktop() { return doc_desktop.Get(); }
DocumentDesktopPort* InstallDocumentDesktop(DocumentDesktopPort* port) { return doc_desktop.Install(port); }

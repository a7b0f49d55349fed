// The circuit document: its set-up, defaults, release, and the document
// operations a circuit overrides.
#include "document/cirdoc.h"
#include "document/circuitfile.h"
#include "document/cirio.h"

#include <cstring>
#include <memory>

#include "core/memory.h"
#include "core/port.h"
#include "core/preferences.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/docmessages.h"
#include "document/parts.h"
#include "shell/runstate.h"
#include "shell/report.h"

// ---- title block ------------------------------------------------------------------------------

TitleBlockSettings& DefaultTitleBlock() {
    // Built on the first call, with five null text pointers rather than empty strings, so code
    // that reads the fields directly has to allow for null.
    static TitleBlockSettings block;
    return block;
}

// Releases the five texts but not the block itself, which is a member of a document or the static
// default.
void FreeTitleBlock(TitleBlockSettings* block) {
    if (!block) return;
    for (char*& f : block->fields) FreeString(&f);
}

namespace {

// Each text is duplicated through SetString, so the two blocks do not share storage. A null source
// text arrives as an empty one, which covers a default block nobody has filled yet.
void cd_CopyTitleBlock(TitleBlockSettings* to, const TitleBlockSettings& from) {
    if (to == &from) return;
    for (int i = 0; i < 5; ++i) SetString(&to->fields[i], from.fields[i] ? from.fields[i] : "");
    to->oneTitle = from.oneTitle;
    to->border = from.border;
    to->show = from.show;
}

}  // namespace

void LoadDefaultTitleBlock(TitleBlockSettings* block) {
    if (block) cd_CopyTitleBlock(block, DefaultTitleBlock());
}

void StoreDefaultTitleBlock(const TitleBlockSettings& block) { cd_CopyTitleBlock(&DefaultTitleBlock(), block); }

// ---- construction and release -------------------------------------------------------------------

CCirDoc::CCirDoc() : CCTDoc(kDocCircuit) {
    for (char*& f : titleBlock.fields) f = SharedEmptyString();
    paneCount = kMaxPanes;
    fileVersion = kCircuitFileVersion;
    // Does not touch fonts.zoom, which is why the zoom is set separately below.
    ApplyDefaultFontsAndColors();
    LoadDefaultTitleBlock(&titleBlock);
    splitterX = splitterY = 0;
    // A circuit's own pages replace the text document's two.
    FreePages();
    // Main comes first, so the fallback search of GetActiveSchematicPage finds it at index 0 in a
    // new circuit.
    AppendPage(kPageSchematic, "Main");
    AppendPage(kPageText, "Text");
    AppendPage(kPageText, "Models");
    AppendPage(kPageInfo, "Info");
    printerScale = 1.0;
    fonts.zoom = 1.0;
    displayFlags = kDefaultDisplayFlags;
    gridType = kCmdNoGrid;
    userGrid = Prefs().gridUser;
    needsNumbering = 1;
    // Entry 0 is an index into nodeLabels, so "nothing selected" has to be -1 and not 0.
    for (int32_t& w : selectionWords) w = -1;
    modeCommand = kCmdModeComponent;
}

CCirDoc::~CCirDoc() {
    // A Step or Mirror Box copy left unfinished must not leak its table.
    EndUniqueTextSession(this);
    ClearUndo();
    // Needs pages and pageCount, which are still intact here because the base class destructor
    // runs after this body.
    FreeStoredTexts();
    MemFree(nodeLabels);
    nodeLabels = nullptr;
    nodeLabelCount = 0;
    MemFree(connectionPoints);
    connectionPoints = nullptr;
    connectionPointCount = 0;
    MemFree(valueTable);
    valueTable = nullptr;
    FreeKeptSections(this);
    FreeAnalysisSettings(this);
    FreeTitleBlock(&titleBlock);
}

// Frees the text stored with each page; the page records and pageCount stay as they are.
void CCirDoc::FreeStoredTexts() {
    for (int i = 0; i < pageCount; ++i) FreeString(&pages[i].storedText);
}

// Styles are copied by value, so a later change of the program defaults reaches this document only
// when this runs again. The zoom is left alone, so a repeated call keeps the current scale.
void CCirDoc::ApplyDefaultFontsAndColors() {
    const FontSpec* s = ItemStyleTable;
    backgroundStyle = s[kItemCircuitBackground];
    selectStyle = s[kItemSelect];
    selectBoxStyle = s[kItemSelectBox];
    defaultObject = Prefs().objectDefaults;
    textPageFont = s[kItemTextArea];
    textCommentColor = s[kItemTextAreaComment];
    textBackgroundColor = s[kItemTextAreaBackground];
    fonts.digitalPath = s[kItemDigitalPath];
    fonts.blockSelect = s[kItemBlockSelect];
    fonts.nodeHighlight = s[kItemNodeHighlight];
    // Relies on the six digital items having consecutive numbers in the order of digitalState: i =
    // 3 takes kItemDigital0 + 3, the style of state 1.
    for (int i = 0; i < 6; ++i) fonts.digitalState[i] = s[kItemDigital0 + i];
    fonts.nodeNumber = s[kItemNodeNumber];
    fonts.nodeVoltage = s[kItemNodeVoltage];
    fonts.dynamicAcVoltage = s[kItemDynamicAcVoltage];
    fonts.current = s[kItemCurrent];
    fonts.powerCondition = s[kItemPower];
    fonts.pinConnection = s[kItemPin];
    fonts.component = s[kItemComponent];
    fonts.wire = s[kItemWire];
    fonts.attributeText = s[kItemAttributeText];
    fonts.gridText = s[kItemGridText];
    fonts.titleBlock = s[kItemTitleBlock];
    fonts.textBanner = s[kItemTextBannerText];
    fonts.titleBlockBackground = s[kItemTextBannerBackground];
}

// ---- overridden operations ------------------------------------------------------------------------

void CCirDoc::OnObjectsChanged() {
    MarkDirty();
    needsNumbering = 1;
    const RunStateValues& run = RunState();
    // While an analysis is active, an edit leaves just the dirty mark and the numbering request;
    // save files, selection and shown values are not touched.
    if (run.activeAnalysis != -1) return;
    // The simulation save files no longer describe this circuit.
    for (int32_t& stale : build.forceNewRun) stale = 1;
    // The Dynamic mode's owner takes over from here, so the selected label and the displayed node
    // values are kept instead of being cleared below.
    if (run.dynamicMode) {
        DynamicRerun().CircuitEdited(*this);
        return;
    }
    // Wires are split and joined lazily, before the next numbering (an edit
    // in the middle of a drag must not delete the wires the drag holds).
    selectionWords[0] = selectionWords[1] = -1;
    SchematicView().DropRunValues(this);
    // For example, flags of 50 (the default 48 plus 2) drop to 48 and the view is repainted; with
    // the bit already off, no repaint is asked for here. A circuit without a window has no
    // mainView.
    if (displayFlags & kShowNodeValues) {
        // Values of the last run no longer belong to the drawing.
        displayFlags &= ~kShowNodeValues;
        if (mainView) mainView->RepaintView();
    }
}

namespace {

// Moves the selected records of a pool to its end (front of the drawing) or
// its start (back), keeping their relative order.
template <class T>
void cd_ReorderPool(ObjectPool& pool, bool toFront) {
    // The taken records form a separate chain through their own next and prev links, so the pool
    // can be walked to its end before anything is put back.
    PoolItem* selected[2] = {nullptr, nullptr};  // head and tail of the taken records
    for (PoolItem* i = pool.first; i;) {
        // Read before the record is unlinked, because its next link is cleared when it joins the
        // taken chain.
        PoolItem* next = i->next;
        // Dead records are skipped before the cast, so IsSelected is asked of live records only,
        // and dead ones keep their place.
        if (i->type != kPoolItemDead && static_cast<T*>(i)->IsSelected()) {
            pool.Unlink(i);
            i->next = nullptr;
            i->prev = selected[1];
            if (selected[1])
                selected[1]->next = i;
            else
                selected[0] = i;
            selected[1] = i;
        }
        i = next;
    }
    // With A and C selected in A b C d, bringing to front appends A, then C, and gives b d A C.
    if (toFront) {
        for (PoolItem* i = selected[0]; i;) {
            PoolItem* next = i->next;
            pool.InsertAfter(nullptr, i);
            i = next;
        }
    } else {
        // Walks from the tail because each insertion at the start lands ahead of the one before:
        // C, then A, gives A C b d. Walking from the head would reverse the selection.
        for (PoolItem* i = selected[1]; i;) {
            PoolItem* prev = i->prev;
            pool.InsertBefore(nullptr, i);
            i = prev;
        }
    }
}

}  // namespace

void CCirDoc::ReorderSelected(int where) {
    // Any value other than 2 sends the selection to the back.
    const bool toFront = where == 2;
    // The two lists are reordered independently, so this cannot move a grid text past a graphic
    // object. No undo step or dirty mark is made here.
    cd_ReorderPool<SchematicObject>(objects, toFront);
    cd_ReorderPool<GridTextObject>(gridTexts, toFront);
}

// The version is fixed, whatever fileVersion the document holds.
int CCirDoc::SaveInCurrentVersion(const char* path) { return SaveCircuitFile(this, path, kCirVersion801); }

// Goes through the virtual call, so a class that overrides SaveInCurrentVersion changes ordinary
// saves too.
int CCirDoc::SaveToFile(const char* path) { return SaveInCurrentVersion(path); }

CIODoc* CCirDoc::ReloadFromFile() { return ReloadCircuitDocument(this); }

long CCirDoc::GetPageTextLength(int page) { return CCTDoc::GetPageTextLength(page); }

GridTextObject* CCirDoc::NewGridText() {
    GridTextObject* g = CCTDoc::NewGridText();
    if (!g) return nullptr;
    g->font = fonts.gridText;
    // May be -1 when the circuit has no schematic page.
    g->page = GetActiveSchematicPage();
    return g;
}

SchematicObject* CCirDoc::NewSchematicObject() {
    SchematicObject* o = CCTDoc::NewSchematicObject();
    if (!o) return nullptr;
    o->page = GetActiveSchematicPage();
    o->borderColor = kColorNone;
    o->fillColor = kColorNone;
    o->lineWeight = 1;
    o->showCurrent = o->showPower = o->showCondition = 1;
    return o;
}

// Checks the kind of the remembered page because its index can come to name another kind of page.
// The fallback is returned without being remembered, so activeSchematicPage keeps its old value.
int CCirDoc::GetActiveSchematicPage() const {
    if (PageKind(activeSchematicPage) == kPageSchematic) return activeSchematicPage;
    for (int i = 0; i < pageCount; ++i)
        if (pages[i].kind == kPageSchematic) return i;
    return -1;
}

int CCirDoc::GetActiveTextPage() const {
    const int k = PageKind(activeTextPage);
    // An info page counts when it is the remembered one; otherwise the choice is left to
    // GetFirstTextPage.
    if (k == kPageText || k == kPageInfo) return activeTextPage;
    return GetFirstTextPage();
}

// ---- creation -----------------------------------------------------------------------------------

namespace {

// Stands in until a real port is installed; both calls answer null, so callers have to check the
// document they get.
class cd_NoCircuitWindows final : public CircuitWindowsPort {
public:
    CCirDoc* NewDocument() override { return nullptr; }
    CCirDoc* OpenWindow(const char*) override { return nullptr; }
};

PortSlot<CircuitWindowsPort, cd_NoCircuitWindows> cd_circuitWindows{"CircuitWindowsPort", PortFill::kAtStartup};

// Does nothing, which lets OnObjectsChanged call the port without testing whether a Dynamic mode
// owner exists.
class cd_NoDynamicRerun final : public DynamicRerunPort {
public:
    void CircuitEdited(CCirDoc&) override {}
};

PortSlot<DynamicRerunPort, cd_NoDynamicRerun> cd_dynamicRerun{"DynamicRerunPort", PortFill::kAtStartup};

}  // namespace

CircuitWindowsPort& CircuitWindows() { return cd_circuitWindows.Get(); }
CircuitWindowsPort* InstallCircuitWindows(CircuitWindowsPort* port) { return cd_circuitWindows.Install(port); }

CCirDoc* NewCircuitDocument() { return CircuitWindows().NewDocument(); }

DynamicRerunPort& DynamicRerun() { return cd_dynamicRerun.Get(); }
DynamicRerunPort* InstallDynamicRerun(DynamicRerunPort* port) { return cd_dynamicRerun.Install(port); }
